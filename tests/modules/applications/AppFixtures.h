#pragma once

#include "engine/PropertyList.h"
#include "modules/applications/AppEnumerator.h"
#include "modules/applications/AppSizeCache.h"
#include "modules/applications/DesktopEntries.h"
#include "modules/applications/UninstallerViewModel.h"
#include "platform/AppUsageSource.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPromise>
#include <QSemaphore>
#include <QThreadPool>
#include <QVariantMap>

#include <atomic>

// Writes an application bundle "<root>/<name>": a folder with Contents/Info.plist made
// of `info` in the given format (no Info.plist when `info` is empty) and one small
// executable file. Returns the bundle's path.
inline QString makeBundle(const QString &root, const QString &name, const QVariantMap &info = {},
                          PropertyList::Format format = PropertyList::Format::xml)
{
    const QString bundle = QDir(root).filePath(name);
    QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
    if (!info.isEmpty()) {
        QFile plist(bundle + QStringLiteral("/Contents/Info.plist"));
        if (plist.open(QIODevice::WriteOnly))
            plist.write(PropertyList::encode(info, format));
    }
    QFile exe(bundle + QStringLiteral("/Contents/Resources/main"));
    if (exe.open(QIODevice::WriteOnly))
        exe.write(QByteArray(100, 'x'));
    return bundle;
}

inline QVariantMap infoPlist(const QString &identifier, const QString &name = {}, const QString &displayName = {},
                             const QString &version = {})
{
    QVariantMap d;
    if (!identifier.isEmpty())
        d.insert(QStringLiteral("CFBundleIdentifier"), identifier);
    if (!name.isEmpty())
        d.insert(QStringLiteral("CFBundleName"), name);
    if (!displayName.isEmpty())
        d.insert(QStringLiteral("CFBundleDisplayName"), displayName);
    if (!version.isEmpty())
        d.insert(QStringLiteral("CFBundleShortVersionString"), version);
    return d;
}

// Puts the application roots and the size measure in place for a test and takes them
// away again: the measure answers a fixed size per bundle and counts its calls.
class AppRootsFixture
{
public:
    AppRootsFixture(const QString &systemRoot, const QString &homeRoot)
    {
        AppEnumerator::setAppRootsForTesting(QStringList{systemRoot, homeRoot});
        // No desktop entries of the machine: a test names its own.
        DesktopEntries::setLocationsForTesting(DesktopEntries::Locations{});
        AppSizeCache::resetForTesting();
        AppSizeCache::setMeasure([this](const QString &path) {
            walks.fetch_add(1);
            QMutexLocker lock(&m_mutex);
            return sizes.value(path, defaultSize);
        });
    }
    ~AppRootsFixture()
    {
        // Work still on the pool may measure through this fixture.
        QThreadPool::globalInstance()->waitForDone();
        AppEnumerator::setAppRootsForTesting(std::nullopt);
        DesktopEntries::setLocationsForTesting(std::nullopt);
        AppSizeCache::setMeasure({});
        AppSizeCache::resetForTesting();
    }
    AppRootsFixture(const AppRootsFixture &) = delete;
    AppRootsFixture &operator=(const AppRootsFixture &) = delete;

    void setSize(const QString &path, qint64 size)
    {
        QMutexLocker lock(&m_mutex);
        sizes.insert(path, size);
    }

    std::atomic_int walks{0};
    qint64 defaultSize = 4096;

private:
    QMutex m_mutex;
    QHash<QString, qint64> sizes;
};

// Last-used dates handed out per bundle path.
class FakeAppUsageSource : public AppUsageSource
{
public:
    std::optional<QDateTime> lastUsedDate(const AppUsageKey &app) override
    {
        QMutexLocker lock(&mutex);
        if (dates.contains(app.path))
            return dates.value(app.path);
        return std::nullopt;
    }
    QMutex mutex;
    QHash<QString, QDateTime> dates;
};

// No updates, at once.
inline QFuture<QList<AppUpdate>> noUpdates(const QList<InstalledApp> &)
{
    QPromise<QList<AppUpdate>> p;
    auto f = p.future();
    p.start();
    p.addResult(QList<AppUpdate>{});
    p.finish();
    return f;
}

// Services that answer from fixed records, count their calls and can hold the leftover
// search until the test lets it go.
struct ScriptedApps
{
    QList<InstalledApp> records;
    QHash<QString, QList<LeftoverItem>> leftovers; // by app id
    QList<LeftoverItem> orphans;
    QList<InstallerItem> installers;
    std::atomic_int listings{0};
    std::atomic_int leftoverSearches{0};
    QSemaphore *hold = nullptr; // when set, every leftover search waits for one permit
    QSemaphore *holdListing = nullptr; // when set, every listing waits for one permit

    // Work still running on the pool reads these records: it ends first.
    ~ScriptedApps() { QThreadPool::globalInstance()->waitForDone(); }

    UninstallerViewModel::Services services()
    {
        UninstallerViewModel::Services s;
        s.appURLs = [this] {
            ++listings;
            if (holdListing)
                holdListing->acquire();
            QList<QUrl> urls;
            for (const auto &r : records)
                urls.append(QUrl::fromLocalFile(r.path));
            return urls;
        };
        s.appInfo = [this](const QUrl &url) {
            for (const auto &r : records)
                if (r.path == url.toLocalFile())
                    return r;
            return InstalledApp{};
        };
        s.findLeftovers = [this](const InstalledApp &app) {
            ++leftoverSearches;
            if (hold)
                hold->acquire();
            return leftovers.value(app.id);
        };
        s.findOrphans = [this] { return orphans; };
        s.findInstallers = [this] { return installers; };
        s.storeUpdates = noUpdates;
        s.feedUpdates = noUpdates;
        s.flatpakUpdates = noUpdates;
        s.packageUpdates = noUpdates;
        s.appRoots = [] { return QStringList{}; };
        return s;
    }
};

