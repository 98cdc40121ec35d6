#pragma once

#include "modules/optimization/OptimizationViewModel.h"

#include <QList>

// What the Optimization screen has put aside, as it lies now: the user units in the
// DisabledLaunchItems folder (a timer, path or socket unit with the service of its
// name), and the autostart entries moved aside or hidden by a copy.
namespace DisabledLaunchItems {

// Every item put aside, by name as the current language sorts, with a new id each.
QList<OptimizationViewModel::DisabledLaunchItem> list();

} // namespace DisabledLaunchItems
