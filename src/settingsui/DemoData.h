#pragma once

#include "engine/AIData.h"
#include "engine/DuplicateRecords.h"
#include "engine/FolderRecords.h"
#include "engine/OptimizationItem.h"
#include "engine/ScanModels.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QUrl>

// The fixed, made-up results that demo mode shows in place of real scans, and the one
// place they come from. Plain functions on the main thread: they read nothing from the
// disk and remove nothing. Every sample path lies below the sample home folder
// "/Users/jex", except the sample applications in "/Applications" and the sample drive
// "/Volumes/Studio"; none of them is a path of this machine. Dates count back from
// Clock::now(); records whose id is a UUID get new ones at every call.

// The sample home folder ("/Users/jex"), made once.
const QUrl &demoHomeURL();

// The moment `daysAgo` calendar days before now, on the local calendar; now when that
// date cannot be formed.
QDateTime demoDate(int daysAgo);

// Nineteen Smart Scan findings in a fixed order (only the first twelve when `scanning`);
// every one but the iPhone backup is safe to delete.
QList<ScanItem> demoScanItems(bool scanning);
// The ids of the given items that are safe to delete.
QSet<QString> demoSafeItemIDs(const QList<ScanItem> &items);

// Twenty applications in "/Applications", "PixelForge" first.
QList<InstalledApp> demoInstalledApps();
// Five leftovers of an application: the first named after it, the other four those of
// the sample identifier "com.pixelforge.app".
QList<LeftoverItem> demoLeftovers(const InstalledApp &app);

// Four groups of identical sample files, no keeper chosen.
QList<DuplicateGroup> demoDuplicateGroups();

// The Darud Orod entries of a level, largest first, each directly below the sample home
// folder: level 0 the home level (10 entries), level 1 a first sub-folder (4), any other
// level a second one (6).
QList<DiskEntry> demoDiskEntries(int level);

// Seven AI data locations, in a fixed order (not sorted).
QList<AIDataItem> demoAIDataItems();

// The Optimization screen's four lists, in this order: launch agents, heavy CPU
// consumers, login items, background items. No item has a path.
QList<QList<OptimizationItem>> demoOptimizationItems();

// Nine findings in the sample Downloads folder, in category order.
QList<FolderCleanItem> demoFolderCleanItems();
// The built-in Downloads entry, Desktop and Documents of the sample home folder, and the
// sample drive; none carries a bookmark.
QList<GrantedFolder> demoGrantedFolders();

// Adds three sample files to the shared shred queue when it is empty; a queue that holds
// anything is left as it is.
void seedDemoShredQueue();
