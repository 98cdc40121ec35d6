#pragma once

#include "modules/optimization/OptimizationViewModel.h"

#include <QList>

// What the Optimization screen has put aside, as it lies now: the user units in the
// DisabledLaunchItems folder (a timer, path or socket unit with the service of its
// name), and the autostart entries moved aside or hidden by a copy.
namespace DisabledLaunchItems {

// Every item put aside, by name as the current language sorts, with a new id each.
QList<OptimizationViewModel::DisabledLaunchItem> list();

// Puts right every disable or restore that the program's end cut short (a unit split
// from its timer, an autostart entry both hidden and listed): a disable is undone, a
// restore finished. Moves under way are left alone. Worker thread (it may reload the
// user's service manager). Returns how many were put right.
int finishInterruptedMoves(const QString &label);

} // namespace DisabledLaunchItems
