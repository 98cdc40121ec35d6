/*
 * Turns the enumerated applications into what a list needs: sorted records, a way of removal for
 * each, and a filtered view. listOnWorker() does the blocking part through the functions passed to
 * it: it fetches the paths, reads the records on a pool, sorts them by name, and then works out
 * the removals and which applications came with the distribution. filtered() works on records
 * already in memory, so it can run again for each change of filter, search text or order. Nothing
 * is kept between calls.
 */
#include "modules/applications/AppInventory.h"

#include "modules/applications/AppEnumerator.h"
#include "modules/applications/DesktopEntries.h"
#include "settings/Localization.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <limits>

namespace AppInventory {

namespace {

const QString applePrefix = QStringLiteral("com.apple.");

} // namespace

// An application without a bundle id does not count as the system's.
bool isSystemApp(const InstalledApp &app) { return app.bundleID && app.bundleID->startsWith(applePrefix); }

QCollator nameCollator()
{
    // The locale is asked for at each call, so a collator follows the language in force when it is
    // made.
    QCollator collator(localizationLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

Removal standardRemoval(const InstalledApp &app)
{
    // Tested first, so an application with the system's prefix is reported as such whatever its
    // path.
    if (isSystemApp(app))
        return Removal::system;
    if (!DesktopEntries::isDesktopApplication(app.path))
        return Removal::bundle;
    switch (DesktopEntries::removalPlan(app.path).removal) {
    case DesktopEntries::Removal::packaged: return Removal::packaged;
    case DesktopEntries::Removal::snap: return Removal::snap;
    case DesktopEntries::Removal::flatpak: return Removal::flatpak;
    case DesktopEntries::Removal::ownCopy: return Removal::ownCopy;
    case DesktopEntries::Removal::launcher: return Removal::launcher;
    case DesktopEntries::Removal::program: return Removal::program;
    }
    // Reached only by a value outside the cases above, which is then treated as packaged.
    return Removal::packaged;
}

QHash<QString, Removal> removalsOf(const QList<InstalledApp> &apps, const std::function<Removal(const InstalledApp &)> &removal)
{
    QHash<QString, Removal> out;
    // The map is keyed by id; if two applications shared one, the later one's removal would stay.
    for (const InstalledApp &app : apps)
        out.insert(app.id, removal(app));
    return out;
}

QList<InstalledApp> filtered(const QList<InstalledApp> &apps, FilterOption filter, const QString &searchText, SortOption sort)
{
    QList<InstalledApp> out;
    for (const InstalledApp &app : apps) {
        // The two options split the list on the same flag; with any other option both kinds pass.
        if (filter == FilterOption::appStore && !app.isFromAppStore)
            continue;
        if (filter == FilterOption::downloaded && app.isFromAppStore)
            continue;
        if (!searchText.isEmpty() && !app.name.contains(searchText, Qt::CaseInsensitive))
            continue;
        out.append(app);
    }
    // A missing date counts as the most distant past.
    auto dateKey = [](const std::optional<QDateTime> &d) { return d ? d->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(); };
    // The sorts are stable, so equal keys keep the order of the input. For a list from
    // listOnWorker(), which is in name order, applications of equal size therefore stay sorted by
    // name. Sizes and dates run downwards: the largest or newest comes first, and a missing date
    // comes last.
    switch (sort) {
    case SortOption::name: {
        const QCollator collator = nameCollator();
        std::stable_sort(out.begin(), out.end(),
                         [&](const InstalledApp &a, const InstalledApp &b) { return collator.compare(a.name, b.name) < 0; });
        break;
    }
    case SortOption::size:
        std::stable_sort(out.begin(), out.end(), [](const InstalledApp &a, const InstalledApp &b) { return a.sizeBytes > b.sizeBytes; });
        break;
    case SortOption::installDate:
        std::stable_sort(out.begin(), out.end(), [&](const InstalledApp &a, const InstalledApp &b) {
            return dateKey(a.installDate) > dateKey(b.installDate);
        });
        break;
    case SortOption::lastUsed:
        std::stable_sort(out.begin(), out.end(), [&](const InstalledApp &a, const InstalledApp &b) {
            return dateKey(a.lastUsedDate) > dateKey(b.lastUsedDate);
        });
        break;
    }
    return out;
}

Listing listOnWorker(const std::function<QList<QUrl>()> &appURLs, const std::function<InstalledApp(const QUrl &)> &appInfo,
                     const std::function<Removal(const InstalledApp &)> &removal)
{
    const QList<QUrl> urls = appURLs();
    QThreadPool pool;
    pool.setMaxThreadCount(AppEnumerator::maximumThreads());
    QList<InstalledApp> apps;
    // Several threads call appInfo at once, so the function passed in must allow that. The usage
    // and package records are not read again here, as they are in AppEnumerator::appInfos().
    if (!urls.isEmpty())
        apps = QtConcurrent::blockingMapped<QList<InstalledApp>>(&pool, urls, [appInfo](const QUrl &u) { return appInfo(u); });
    const QCollator collator = nameCollator();
    std::stable_sort(apps.begin(), apps.end(),
                     [&](const InstalledApp &a, const InstalledApp &b) { return collator.compare(a.name, b.name) < 0; });
    QHash<QString, Removal> removals = removalsOf(apps, removal);
    QSet<QString> distributed;
    // Only packaged applications are looked up as distribution entries, and their removal comes
    // from the map just built instead of being worked out twice.
    for (const InstalledApp &app : std::as_const(apps))
        if (removals.value(app.id) == Removal::packaged && DesktopEntries::isDesktopApplication(app.path)
            && DesktopEntries::isDistributionEntry(app.path))
            distributed.insert(app.id);
    return std::make_tuple(apps, removals, distributed);
}

} // namespace AppInventory
