#pragma once

#include "engine/DuplicateRecords.h"

#include <QDateTime>
#include <QList>

// The made-up sample results that demo mode shows instead of scanning. Plain builders:
// they read nothing from the disk and keep no state.

// The moment `daysAgo` calendar days before now (local calendar); now when that date
// cannot be formed.
QDateTime demoDate(int daysAgo);

// Four groups of identical sample files under the sample home "/Users/jex", no keeper
// chosen; every call makes new file ids.
QList<DuplicateGroup> demoDuplicateGroups();
