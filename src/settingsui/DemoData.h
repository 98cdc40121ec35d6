#pragma once

#include "engine/OptimizationItem.h"

#include <QList>

// The sample data the screens show instead of real results while demo mode is on.

// The Optimization screen's four lists, in this order: launch agents, heavy CPU
// consumers, login items, background items. Every call makes new ids; no item has a path.
QList<QList<OptimizationItem>> demoOptimizationItems();
