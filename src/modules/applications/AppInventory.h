#pragma once

#include "modules/applications/UninstallerViewModel.h"

#include <QCollator>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <tuple>

// The installed applications as the Applications screen lists them: the system's own,
// how each would be removed, which of them came with the distribution, their order and
// the filtered list.
namespace AppInventory {

using Removal = UninstallerViewModel::Removal;
using FilterOption = UninstallerViewModel::FilterOption;
using SortOption = UninstallerViewModel::SortOption;

bool isSystemApp(const InstalledApp &app);

// Names compare in the language's order, whatever their case.
QCollator nameCollator();

// How an application is removed, read from its entry where it has one.
Removal standardRemoval(const InstalledApp &app);

QHash<QString, Removal> removalsOf(const QList<InstalledApp> &apps, const std::function<Removal(const InstalledApp &)> &removal);

// The applications that pass the filter and whose names contain the search text (any
// case), in the order chosen.
QList<InstalledApp> filtered(const QList<InstalledApp> &apps, FilterOption filter, const QString &searchText, SortOption sort);

// The applications in name order, how each is removed, and the ids of the packaged ones
// that came with the distribution.
using Listing = std::tuple<QList<InstalledApp>, QHash<QString, Removal>, QSet<QString>>;

// Lists and reads the installed applications on a pool of its own. Worker threads only.
Listing listOnWorker(const std::function<QList<QUrl>()> &appURLs, const std::function<InstalledApp(const QUrl &)> &appInfo,
                     const std::function<Removal(const InstalledApp &)> &removal);

} // namespace AppInventory
