#pragma once

#include "modules/folders/FolderAccessStore.h"
#include "modules/folders/FolderScan.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The made-up results that demo mode shows instead of scanning. The builders read
// nothing from the disk; every path lies below the sample home folder or on the sample
// drive, and none of them needs to exist.
namespace DemoSamples {

// The sample home folder.
QString homePath();
// The sample external drive.
QString drivePath();
// The moment `days` calendar days before now.
QDateTime daysAgo(int days);

} // namespace DemoSamples

// Nine findings in the sample Downloads folder: three installers, two archives, two
// screenshots and two large videos, in category order.
QList<FolderCleanItem> demoFolderCleanItems();
// The built-in Downloads entry, Desktop and Documents of the sample home folder, and one
// external drive; none carries a bookmark.
QList<GrantedFolder> demoGrantedFolders();
