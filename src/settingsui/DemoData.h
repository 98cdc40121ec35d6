#pragma once

#include "engine/DuplicateRecords.h"
#include "engine/OptimizationItem.h"
#include "engine/ScanModels.h"

#include <QDateTime>
#include <QList>
#include <QUrl>

// The fixed, made-up results that demo mode shows in place of real scans. Plain
// functions: they read nothing from the disk and remove nothing.

// The sample home folder of demo mode ("/Users/jex"), made once.
const QUrl &demoHomeURL();

// The sample entries of a Darud Orod level, largest first, every one directly below
// the sample home folder: level 0 the home level (10 entries), level 1 a first
// sub-folder (4), any other level a second one (6).
QList<DiskEntry> demoDiskEntries(int level);

// The sample records shown in demo mode in place of what is really on the machine.
// Dates count back from Clock::now(). Nothing here touches the disk.
namespace DemoData {

// Twenty fictional applications in "/Applications", "PixelForge" first.
QList<InstalledApp> demoInstalledApps();

// Five leftovers of an application: the first named after it, the other four those of
// the sample identifier "com.pixelforge.app".
QList<LeftoverItem> demoLeftovers(const InstalledApp &app);

} // namespace DemoData

// The moment `daysAgo` calendar days before now (local calendar); now when that date
// cannot be formed.
QDateTime demoDate(int daysAgo);

// Four groups of identical sample files under the sample home "/Users/jex", no keeper
// chosen; every call makes new file ids.
QList<DuplicateGroup> demoDuplicateGroups();

// The Optimization screen's four lists, in this order: launch agents, heavy CPU
// consumers, login items, background items. Every call makes new ids; no item has a path.
QList<QList<OptimizationItem>> demoOptimizationItems();
