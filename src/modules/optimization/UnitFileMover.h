#pragma once

#include "modules/optimization/LaunchItemMoveRecord.h"

#include <QString>

// Puts a user unit aside into the folder of disabled units and back, with the timer,
// path or socket units of its name, and has the user's service manager reload. Worker
// thread.
namespace UnitFileMover {

// Stops the unit and moves its file into the folder of disabled units, with the timer,
// path or socket units of its name: they are stopped first, so that they cannot start
// the service again, and go aside with it, so that none is left enabled and pointing at
// a unit that is gone. The unit's name is the file's own, never anything read from it;
// a name systemctl may not be handed is moved without a stop. Either all of them go
// aside or none does.
bool disableUnitFile(const QString &path, const QString &label);

// Moves a disabled unit back into the user unit folder, then the timer, path or socket
// units put aside with it; they never go back without it.
bool restoreUnitFile(const QString &name, const QString &label);

// Puts right a move of units that the program's end cut short (its record): a disable
// is undone, a restore finished, so that a service and its triggers are never split.
void finishInterrupted(const LaunchItemMoveRecord::Move &move);

} // namespace UnitFileMover
