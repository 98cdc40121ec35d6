/*
 * Builds the application inventory in two stages: appURLs() gathers the paths, bundles from the
 * roots first and desktop entries after them, and appInfos() turns them into records on a
 * short-lived thread pool. appInfo() chooses by path: a desktop application is read through
 * DesktopEntries, anything else as a bundle with an Info.plist. The usage and package records are
 * read again once before the pool starts, not once per application. The roots can be overridden,
 * and a mutex guards that override.
 */
#include "AppEnumerator.h"

#include "AppFiles.h"
#include "AppSizeCache.h"
#include "DesktopEntries.h"
#include "engine/PropertyList.h"
#include "platform/AppUsageSource.h"
#include "platform/Folders.h"

#include <QMutex>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <sys/stat.h>

namespace {

QMutex rootsMutex;
std::optional<QStringList> rootsOverride;

QString pathOf(const QUrl &url) { return url.toLocalFile(); }

} // namespace

QStringList AppEnumerator::appRoots()
{
    {
        // The lock covers only the copy of the override. The built list below needs none, because
        // a function-local static is initialised once even when threads race for it.
        QMutexLocker lock(&rootsMutex);
        if (rootsOverride)
            return *rootsOverride;
    }
    static const QStringList roots{QStringLiteral("/Applications"),
                                   AppFiles::join(Folders::home(), QStringLiteral("Applications"))};
    return roots;
}

void AppEnumerator::setAppRootsForTesting(const std::optional<QStringList> &roots)
{
    QMutexLocker lock(&rootsMutex);
    rootsOverride = roots;
}

QList<QUrl> AppEnumerator::appURLs()
{
    QList<QUrl> urls;
    for (const QString &root : appRoots()) {
        for (const QString &name : AppFiles::entryNames(root, /*includeHidden=*/false)) {
            if (AppFiles::pathExtension(name).compare(QLatin1String("app"), Qt::CaseInsensitive) == 0)
                urls.append(QUrl::fromLocalFile(AppFiles::join(root, name)));
        }
    }
    // The applications installed the Linux way, one per application path.
    QSet<QString> seen;
    for (const DesktopEntries::Entry &entry : DesktopEntries::entries()) {
        const QString path = DesktopEntries::applicationPath(entry);
        // Entries that share an application path count once, at the place of the first. Bundles
        // found in the roots are not entered in this set.
        if (seen.contains(path))
            continue;
        seen.insert(path);
        urls.append(QUrl::fromLocalFile(path));
    }
    return urls;
}

std::optional<QVariantMap> AppEnumerator::infoDictionary(const QString &bundlePath)
{
    if (bundlePath.isEmpty())
        return std::nullopt;
    return PropertyList::readDictionary(AppFiles::join(bundlePath, QStringLiteral("Contents/Info.plist")));
}

AppEnumerator::BundleInfo AppEnumerator::bundleInfo(const QString &bundlePath)
{
    BundleInfo info;
    const auto dict = infoDictionary(bundlePath);
    if (!dict)
        return info;
    info.identifier = PropertyList::stringValue(*dict, QStringLiteral("CFBundleIdentifier"));
    info.bundleName = PropertyList::stringValue(*dict, QStringLiteral("CFBundleName"));
    info.displayName = PropertyList::stringValue(*dict, QStringLiteral("CFBundleDisplayName"));
    info.shortVersion = PropertyList::stringValue(*dict, QStringLiteral("CFBundleShortVersionString"));
    return info;
}

QString AppEnumerator::fileNameWithoutExtension(const QString &bundlePath)
{
    QString path = bundlePath;
    // Trailing slashes go first, or the last component would be empty: "/Applications/Foo.app/" is
    // cut to "/Applications/Foo.app", which gives "Foo.app" and then "Foo". The size test keeps a
    // lone "/" from being emptied.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return AppFiles::deletingPathExtension(name);
}

std::optional<QDateTime> AppEnumerator::lastUsedDate(const QUrl &bundle)
{
    return AppUsageSource::shared().lastUsedDate(AppUsageKey{pathOf(bundle), {}, {}});
}

void AppEnumerator::readUsageRecords() { AppUsageSource::shared().reload(); }

void AppEnumerator::readPackageRecords(const QList<QUrl> &bundles)
{
    QStringList paths;
    for (const QUrl &url : bundles)
        paths.append(pathOf(url));
    DesktopEntries::readPackageRecords(paths);
}

InstalledApp AppEnumerator::appInfo(const QUrl &bundle)
{
    const QString path = pathOf(bundle);
    if (DesktopEntries::isDesktopApplication(path)) {
        // A desktop path that yields no record falls through to the bundle reading below, so the
        // caller gets a record either way.
        if (auto app = DesktopEntries::appInfo(path))
            return *app;
    }
    const BundleInfo info = bundleInfo(path);

    InstalledApp app;
    // The path doubles as the id, so an application keeps its id between inventories as long as it
    // does not move.
    app.id = path;
    app.path = path;
    // An empty display name is a name too: only a missing one falls through.
    if (info.displayName)
        app.name = *info.displayName;
    else if (info.bundleName)
        app.name = *info.bundleName;
    else
        app.name = fileNameWithoutExtension(path);
    app.bundleID = info.identifier;
    app.version = info.shortVersion;
    app.sizeBytes = AppSizeCache::size(path);
    if (const auto dates = AppFiles::dates(path))
        app.installDate = dates->created;
    app.lastUsedDate = lastUsedDate(bundle);
    app.isFromAppStore = AppFiles::exists(AppFiles::join(path, QStringLiteral("Contents/_MASReceipt")));
    return app;
}

// Between one and four threads: an ideal count of 2 gives 2, and 16 gives 4.
int AppEnumerator::maximumThreads() { return qBound(1, QThread::idealThreadCount(), 4); }

QList<InstalledApp> AppEnumerator::appInfos(const QList<QUrl> &bundles)
{
    if (bundles.isEmpty())
        return {};
    readUsageRecords();
    readPackageRecords(bundles);
    QThreadPool pool;
    pool.setMaxThreadCount(maximumThreads());
    // The call returns when the last record is built, so the local pool outlives its work, and the
    // results keep the order of the input.
    return QtConcurrent::blockingMapped<QList<InstalledApp>>(&pool, bundles, [](const QUrl &url) { return appInfo(url); });
}
