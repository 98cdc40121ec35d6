#pragma once

#include "modules/optimization/LaunchItemMoveRecord.h"

#include <QString>

// Puts an autostart entry aside and back: the user's own entry moved into the
// DisabledAutostart folder, a system entry hidden by a copy with Hidden=true in the
// user's autostart folder, and what was written kept to know it again.
namespace AutostartEntryMover {

enum class RestoreOutcome { restored, failed, leftAsItIs };

// A plain file name of a desktop entry ("….desktop").
bool isDesktopEntryName(const QString &name);

// The folder keeping the bytes of each hiding copy written into the user's autostart
// folder.
QString writtenCopiesFolder();

// Disables the autostart entry at `path`, a file of the user's autostart folder or of a
// system autostart folder. The user's own entry is moved into the DisabledAutostart
// folder (its bytes, mode and times untouched); when a system entry of its name exists,
// which would start in its place, or when the entry is the system's, a copy of the
// system's entry with Hidden=true is written into the user's autostart folder and what
// was written is kept in the "written" folder. A system entry is never hidden over an
// entry the user has in the autostart folder. Worker thread.
bool disableAutostartEntry(const QString &path, const QString &label);

// Puts a disabled autostart entry back: the hiding copy goes while it holds exactly
// what was written (anything else there is the user's), then the user's own entry moves
// back; something the user put in its place since goes to the Trash first. A hiding
// copy the user changed, with no entry of theirs to put back, is left as it is.
// Worker thread.
RestoreOutcome restoreAutostartEntry(const QString &name, const QString &label);

// Puts right a disable or restore that the program's end cut short (its record): the
// entry ends restored, never both hidden and listed, and a hiding copy half written is
// never left behind.
void finishInterrupted(const LaunchItemMoveRecord::Move &move, const QString &label);

} // namespace AutostartEntryMover
