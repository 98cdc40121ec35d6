#include "modules/applications/UninstallerViewModel.h"

#include "engine/FileRemoval.h"
#include "engine/ProgressTracker.h"
#include "engine/Reveal.h"
#include "engine/Shredder.h"
#include "engine/TrashUndo.h"
#include "engine/TrashUsage.h"
#include "modules/applications/AppEnumerator.h"
#include "modules/applications/DesktopEntries.h"
#include "modules/applications/SystemUpdates.h"
#include "modules/applications/LeftoverFinder.h"
#include "navigation/ViewModelRegistry.h"
#include "platform/Clock.h"
#include "platform/DesktopServices.h"
#include "platform/Folders.h"
#include "platform/Timers.h"
#include "platform/UserDefaults.h"
#include "settings/ByteCount.h"
#include "settings/DemoMode.h"
#include "settings/Localization.h"

#include <QCollator>
#include <QFile>
#include <QPointer>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include <sys/stat.h>

namespace {

const QString applePrefix = QStringLiteral("com.apple.");

const QStringList modeRaw{QStringLiteral("Apps"), QStringLiteral("Updates"), QStringLiteral("Installers"),
                          QStringLiteral("Leftovers")};
const QStringList modeNames{QStringLiteral("apps"), QStringLiteral("updates"), QStringLiteral("installers"),
                            QStringLiteral("leftovers")};
const QStringList filterRaw{QStringLiteral("All"), QStringLiteral("App Store"), QStringLiteral("Downloaded")};
const QStringList filterNames{QStringLiteral("all"), QStringLiteral("appStore"), QStringLiteral("downloaded")};
const QStringList sortRaw{QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Install Date"),
                          QStringLiteral("Last Used")};
const QStringList sortNames{QStringLiteral("name"), QStringLiteral("size"), QStringLiteral("installDate"),
                            QStringLiteral("lastUsed")};
const QStringList leftoverSortRaw{QStringLiteral("Size"), QStringLiteral("Name")};
const QStringList leftoverSortNames{QStringLiteral("size"), QStringLiteral("name")};
const QStringList leftoverFilterRaw{QStringLiteral("All"), QStringLiteral("AI apps"), QStringLiteral("Other")};
const QStringList leftoverFilterNames{QStringLiteral("all"), QStringLiteral("ai"), QStringLiteral("other")};

bool isSystemApp(const InstalledApp &app) { return app.bundleID && app.bundleID->startsWith(applePrefix); }

// The index of a name among the case names (or raw values); -1 for anything else.
int caseIndex(const QString &name, const QStringList &names, const QStringList &raw)
{
    const int i = int(names.indexOf(name));
    return i >= 0 ? i : int(raw.indexOf(name));
}

QCollator nameCollator()
{
    QCollator collator(localizationLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Something (a link included) is at the path.
bool somethingAt(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Two records stand for the same application: same identifier, or both without one and
// with the same name. Their leftovers are the same files.
bool sameApplication(const InstalledApp &a, const InstalledApp &b)
{
    if (a.bundleID && b.bundleID)
        return !a.bundleID->isEmpty() && *a.bundleID == *b.bundleID;
    return !a.bundleID && !b.bundleID && a.name == b.name;
}

using Removal = UninstallerViewModel::Removal;

// How an application is removed, read from its entry where it has one.
Removal standardRemoval(const InstalledApp &app)
{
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
    return Removal::packaged;
}

QHash<QString, Removal> removalsOf(const QList<InstalledApp> &apps, const std::function<Removal(const InstalledApp &)> &removal)
{
    QHash<QString, Removal> out;
    for (const InstalledApp &app : apps)
        out.insert(app.id, removal(app));
    return out;
}

struct UninstallOutcome
{
    qint64 freed = 0;
    int removed = 0;
    QStringList notRemoved; // the names of those that stayed
};

// Removes each application as its entry says right now; the leftovers of one go (to the
// Trash) only once its own files are gone and no other listed copy of it stays
// installed. A launcher whose program stays (the user's copy of a system entry, a
// launcher of a program installed elsewhere or used by another listed launcher) takes no
// leftovers: what matches its name belongs to that program. Nothing goes beyond what
// the confirmation said (`confirmed`, by id): an entry confirmed as a launcher keeps its
// program even when it now names one of the home folder. Worker threads only.
UninstallOutcome uninstallOnWorker(const QList<InstalledApp> &targets, const QList<InstalledApp> &listed,
                                   const QStringList &roots,
                                   const std::function<QList<LeftoverItem>(const InstalledApp &)> &findLeftovers,
                                   const QString &label, const QHash<QString, Removal> &confirmed)
{
    QList<InstalledApp> everyone = listed;
    for (const InstalledApp &app : targets) {
        if (std::none_of(everyone.cbegin(), everyone.cend(), [&](const InstalledApp &a) { return a.id == app.id; }))
            everyone.append(app);
    }
    UninstallOutcome outcome;
    QSet<QString> removed;
    // The leftovers of each application whose own files went, as the finder reported
    // them before anything was removed: once the entry is gone, nothing tells any more
    // what kind of launcher it was.
    QHash<QString, QList<LeftoverItem>> withLeftovers;
    for (const InstalledApp &app : targets) {
        if (isSystemApp(app) || removed.contains(app.id))
            continue;
        const QList<LeftoverItem> found = findLeftovers(app);
        bool gone = false;
        bool ownFilesGone = false;
        qint64 freed = 0;
        if (DesktopEntries::isDesktopApplication(app.path)) {
            DesktopEntries::RemovalPlan plan = DesktopEntries::removalPlan(app.path);
            if (plan.removal == DesktopEntries::Removal::program && confirmed.value(app.id) != Removal::program)
                plan = {DesktopEntries::Removal::launcher, QString()};
            if (plan.removal == DesktopEntries::Removal::program) {
                const bool shared = std::any_of(everyone.cbegin(), everyone.cend(), [&](const InstalledApp &other) {
                    return other.id != app.id && !removed.contains(other.id) && other.path.endsWith(QLatin1String(".desktop"))
                           && DesktopEntries::programPath(other.path) == plan.program;
                });
                if (shared)
                    plan = {DesktopEntries::Removal::launcher, QString()};
            }
            const DesktopEntries::Uninstalled result = DesktopEntries::uninstall(app, plan, label);
            gone = result.gone;
            ownFilesGone = result.programRemoved;
            freed = result.freed;
        } else {
            gone = FileRemoval::deleteBundleWithoutFollowing(app.path, roots);
            ownFilesGone = gone;
            freed = gone ? std::max<qint64>(0, app.sizeBytes) : 0;
        }
        if (!gone) {
            outcome.notRemoved.append(app.name);
            continue;
        }
        removed.insert(app.id);
        outcome.freed += freed;
        ++outcome.removed;
        if (ownFilesGone)
            withLeftovers.insert(app.id, found);
    }
    for (const InstalledApp &app : targets) {
        if (!withLeftovers.contains(app.id))
            continue;
        const bool sharedWithAnother = std::any_of(everyone.cbegin(), everyone.cend(), [&](const InstalledApp &other) {
            return other.id != app.id && !removed.contains(other.id) && sameApplication(app, other)
                   && somethingAt(other.path);
        });
        if (sharedWithAnother)
            continue;
        // Matched by name: recoverable from the Trash, never deleted for good.
        for (const LeftoverItem &leftover : withLeftovers.value(app.id))
            TrashUndo::moveToTrash(leftover.path, label);
    }
    return outcome;
}

struct RemovalOutcome
{
    QSet<QString> removedIDs;
    qint64 freed = 0;
};

struct RemovalTarget
{
    QString id;
    QString path;
    qint64 size = 0;
};

// Moves each item to the Trash under `label`, or shreds it. Worker threads only.
RemovalOutcome removeOnWorker(const QList<RemovalTarget> &targets, bool shred, const QString &label)
{
    RemovalOutcome outcome;
    for (const RemovalTarget &target : targets) {
        // What the disk gets back: the allocated size, measured before the item goes.
        const qint64 allocated = trashAllocatedSize(target.path);
        const bool ok = shred ? secureShred(target.path).ok() : TrashUndo::moveToTrash(target.path, label);
        if (!ok)
            continue;
        outcome.removedIDs.insert(target.id);
        outcome.freed += std::max<qint64>(0, allocated);
    }
    return outcome;
}

// Runs `fn` with the result on `context`'s thread, always through its event queue (never
// inside the call that started the work), and not at all once `context` is gone.
template <class T, class F>
void whenDone(QObject *context, QFuture<T> future, F fn)
{
    QPointer<QObject> guard(context);
    future.then([guard, fn](T value) mutable {
        if (guard)
            QMetaObject::invokeMethod(guard.data(), [fn, value = std::move(value)]() mutable { fn(std::move(value)); },
                                      Qt::QueuedConnection);
    });
}

QVariant dateOrNull(const std::optional<QDateTime> &date) { return date ? QVariant(*date) : QVariant(); }

// The folder a leftover lies in, the home folder written "~": leftovers of one program
// often share a name ("~/.config", "~/.cache", "~/.local/share").
QString leftoverFolder(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    const QString folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
    const QString home = Folders::home();
    if (!home.isEmpty() && home != QLatin1String("/")) {
        if (folder == home)
            return QStringLiteral("~");
        if (folder.startsWith(home + QLatin1Char('/')))
            return QStringLiteral("~") + folder.mid(home.size());
    }
    return folder;
}

} // namespace

// ---- Construction -----------------------------------------------------------------------

UninstallerViewModel::Services UninstallerViewModel::Services::standard()
{
    Services s;
    s.appURLs = [] {
        // One reading of the desktop's records of use and of dpkg's records per inventory.
        AppEnumerator::readUsageRecords();
        const QList<QUrl> urls = AppEnumerator::appURLs();
        AppEnumerator::readPackageRecords(urls);
        return urls;
    };
    s.appInfo = [](const QUrl &url) { return AppEnumerator::appInfo(url); };
    s.findLeftovers = [](const InstalledApp &app) { return LeftoverFinder::findLeftovers(app); };
    s.removal = [](const InstalledApp &app) { return standardRemoval(app); };
    s.findOrphans = [] { return LeftoverFinder::findOrphanedLeftovers(); };
    s.findInstallers = [] { return InstallerFinder::findInstallers(); };
    s.storeUpdates = [](const QList<InstalledApp> &apps) { return Updater::checkStoreUpdates(apps); };
    s.feedUpdates = [](const QList<InstalledApp> &apps) { return Updater::checkSparkleUpdates(apps); };
    s.flatpakUpdates = [](const QList<InstalledApp> &apps) { return Updater::checkFlatpakUpdates(apps); };
    s.packageUpdates = [](const QList<InstalledApp> &apps) { return Updater::checkPackageUpdates(apps); };
    s.appRoots = [] { return AppEnumerator::appRoots(); };
    return s;
}

UninstallerViewModel::UninstallerViewModel(QObject *parent)
    : UninstallerViewModel(Services::standard(), parent)
{
}

UninstallerViewModel::UninstallerViewModel(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    const Services defaults = Services::standard();
    if (!m_services.appURLs)
        m_services.appURLs = defaults.appURLs;
    if (!m_services.appInfo)
        m_services.appInfo = defaults.appInfo;
    if (!m_services.findLeftovers)
        m_services.findLeftovers = defaults.findLeftovers;
    if (!m_services.removal)
        m_services.removal = defaults.removal;
    if (!m_services.findOrphans)
        m_services.findOrphans = defaults.findOrphans;
    if (!m_services.findInstallers)
        m_services.findInstallers = defaults.findInstallers;
    if (!m_services.storeUpdates)
        m_services.storeUpdates = defaults.storeUpdates;
    if (!m_services.feedUpdates)
        m_services.feedUpdates = defaults.feedUpdates;
    if (!m_services.flatpakUpdates)
        m_services.flatpakUpdates = defaults.flatpakUpdates;
    if (!m_services.packageUpdates)
        m_services.packageUpdates = defaults.packageUpdates;
    if (!m_services.appRoots)
        m_services.appRoots = defaults.appRoots;

    if (demoMode())
        seedDemo();
}

UninstallerViewModel::~UninstallerViewModel() = default;

void UninstallerViewModel::registerModule(std::function<QList<InstalledApp>()> demoApps,
                                          std::function<QList<LeftoverItem>(const InstalledApp &)> demoLeftovers)
{
    ViewModelRegistry::registerFactory(Module::applications, [demoApps, demoLeftovers](QObject *parent) -> QObject * {
        Services services = Services::standard();
        services.demoApps = demoApps;
        services.demoLeftovers = demoLeftovers;
        return new UninstallerViewModel(std::move(services), parent);
    });
}

bool UninstallerViewModel::demoMode() const { return DemoMode::isOn(); }

void UninstallerViewModel::seedDemo()
{
    QList<InstalledApp> demo = m_services.demoApps ? m_services.demoApps() : QList<InstalledApp>();
    QHash<QString, Removal> removals = removalsOf(demo, m_services.removal);
    setApps(std::move(demo), std::move(removals));
    setState(State::ready);
    const QString scene = DemoMode::scene();
    if (scene == QLatin1String("apps-full"))
        return;
    std::optional<InstalledApp> chosen;
    if (scene == QLatin1String("video-uninstall")) {
        for (const InstalledApp &app : std::as_const(m_apps)) {
            if (app.name == QLatin1String("Atlas")) {
                chosen = app;
                break;
            }
        }
    }
    if (!chosen && !m_apps.isEmpty())
        chosen = m_apps.first();
    if (chosen) {
        setSelectedApp(chosen);
        setLeftovers(m_services.demoLeftovers ? m_services.demoLeftovers(*chosen) : QList<LeftoverItem>(), false);
        m_hasScannedLeftovers = true;
        Q_EMIT orphanScanChanged();
    }
    if (scene == QLatin1String("video-uninstall"))
        scheduleDemoUninstall();
}

// The scene's uninstall only takes the app out of the list: nothing on the disk is
// touched and nothing reaches the statistics.
void UninstallerViewModel::scheduleDemoUninstall()
{
    Timers::singleShot(demoUninstallingMs, this, [this] { setState(State::uninstalling); });
    Timers::singleShot(demoRemovedMs, this, [this] {
        if (m_selectedApp) {
            const QString id = m_selectedApp->id;
            QList<InstalledApp> left;
            for (const InstalledApp &app : std::as_const(m_apps)) {
                if (app.id != id)
                    left.append(app);
            }
            setApps(std::move(left), m_removals);
        }
        setSelectedApp(std::nullopt);
        setLeftovers({}, false);
        setState(State::ready);
    });
}

// ---- Names ------------------------------------------------------------------------------

QStringList UninstallerViewModel::modeRawValues() { return modeRaw; }
QStringList UninstallerViewModel::filterRawValues() { return filterRaw; }
QStringList UninstallerViewModel::sortRawValues() { return sortRaw; }
QStringList UninstallerViewModel::leftoverSortRawValues() { return leftoverSortRaw; }
QStringList UninstallerViewModel::leftoverFilterRawValues() { return leftoverFilterRaw; }

QString UninstallerViewModel::stateName() const
{
    switch (m_state) {
    case State::idle: return QStringLiteral("idle");
    case State::loading: return QStringLiteral("loading");
    case State::ready: return QStringLiteral("ready");
    case State::uninstalling: return QStringLiteral("uninstalling");
    }
    return {};
}

QString UninstallerViewModel::modeName() const { return modeNames.at(int(m_mode)); }
QString UninstallerViewModel::sortName() const { return sortNames.at(int(m_sort)); }
QString UninstallerViewModel::filterName() const { return filterNames.at(int(m_filter)); }
QString UninstallerViewModel::leftoverFilterName() const { return leftoverFilterNames.at(int(m_leftoverFilter)); }
QString UninstallerViewModel::leftoverSortName() const { return leftoverSortNames.at(int(m_leftoverSort)); }

void UninstallerViewModel::setModeName(const QString &name)
{
    if (const int i = caseIndex(name, modeNames, modeRaw); i >= 0)
        setMode(Mode(i));
}
void UninstallerViewModel::setSortName(const QString &name)
{
    if (const int i = caseIndex(name, sortNames, sortRaw); i >= 0)
        setSort(SortOption(i));
}
void UninstallerViewModel::setFilterName(const QString &name)
{
    if (const int i = caseIndex(name, filterNames, filterRaw); i >= 0)
        setFilter(FilterOption(i));
}
void UninstallerViewModel::setLeftoverFilterName(const QString &name)
{
    if (const int i = caseIndex(name, leftoverFilterNames, leftoverFilterRaw); i >= 0)
        setLeftoverFilter(LeftoverFilter(i));
}
void UninstallerViewModel::setLeftoverSortName(const QString &name)
{
    if (const int i = caseIndex(name, leftoverSortNames, leftoverSortRaw); i >= 0)
        setLeftoverSort(LeftoverSort(i));
}

// ---- Setters ----------------------------------------------------------------------------

void UninstallerViewModel::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void UninstallerViewModel::setMode(Mode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

void UninstallerViewModel::setSearchText(const QString &text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    Q_EMIT filteredAppsChanged();
}

void UninstallerViewModel::setSort(SortOption sort)
{
    if (m_sort == sort)
        return;
    m_sort = sort;
    Q_EMIT sortChanged();
    Q_EMIT filteredAppsChanged();
}

void UninstallerViewModel::setFilter(FilterOption filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    Q_EMIT filterChanged();
    Q_EMIT filteredAppsChanged();
}

void UninstallerViewModel::setLeftoverFilter(LeftoverFilter filter)
{
    if (m_leftoverFilter == filter)
        return;
    m_leftoverFilter = filter;
    Q_EMIT leftoverFilterChanged();
    Q_EMIT filteredOrphansChanged();
}

void UninstallerViewModel::setLeftoverSort(LeftoverSort sort)
{
    if (m_leftoverSort == sort)
        return;
    m_leftoverSort = sort;
    Q_EMIT leftoverSortChanged();
    Q_EMIT filteredOrphansChanged();
}

void UninstallerViewModel::setApps(QList<InstalledApp> apps, QHash<QString, Removal> removals)
{
    m_apps = std::move(apps);
    m_removals = std::move(removals);
    Q_EMIT appsChanged();
    Q_EMIT filteredAppsChanged();
    Q_EMIT selectedAppIDsChanged();
    Q_EMIT assistantSummaryChanged();
}

void UninstallerViewModel::setSelectedApp(const std::optional<InstalledApp> &app)
{
    if (m_selectedApp == app)
        return;
    m_selectedApp = app;
    Q_EMIT selectedAppChanged();
    Q_EMIT assistantSummaryChanged();
}

void UninstallerViewModel::setLeftovers(QList<LeftoverItem> items, bool loading)
{
    m_leftovers = std::move(items);
    m_isLoadingLeftovers = loading;
    Q_EMIT leftoversChanged();
    Q_EMIT assistantSummaryChanged();
}

void UninstallerViewModel::setNotRemoved(const QStringList &names)
{
    if (m_notRemoved == names)
        return;
    m_notRemoved = names;
    Q_EMIT notRemovedChanged();
}

void UninstallerViewModel::setOrphans(QList<LeftoverItem> items)
{
    m_orphans = std::move(items);
    Q_EMIT orphansChanged();
    Q_EMIT filteredOrphansChanged();
}

void UninstallerViewModel::setScanningLeftovers(bool scanning)
{
    if (m_isScanningLeftovers == scanning)
        return;
    m_isScanningLeftovers = scanning;
    Q_EMIT orphanScanChanged();
}

void UninstallerViewModel::setSelectedAppIDs(const QSet<QString> &ids)
{
    if (m_selectedAppIDs == ids)
        return;
    m_selectedAppIDs = ids;
    Q_EMIT selectedAppIDsChanged();
}

QStringList UninstallerViewModel::selectedAppIDList() const
{
    QStringList out;
    for (const InstalledApp &app : selectedApps())
        out.append(app.id);
    return out;
}

void UninstallerViewModel::setSelectedAppIDList(const QStringList &ids) { setSelectedAppIDs(QSet<QString>(ids.cbegin(), ids.cend())); }

void UninstallerViewModel::toggleApp(const QString &id)
{
    QSet<QString> ids = m_selectedAppIDs;
    if (!ids.remove(id)) {
        // What cannot be uninstalled here cannot be ticked.
        const auto it = std::find_if(m_apps.cbegin(), m_apps.cend(), [&](const InstalledApp &a) { return a.id == id; });
        if (it == m_apps.cend() || !canUninstall(removalOf(*it)))
            return;
        ids.insert(id);
    }
    setSelectedAppIDs(ids);
}

// ---- Derived lists ----------------------------------------------------------------------

QList<InstalledApp> UninstallerViewModel::filteredApps() const
{
    QList<InstalledApp> out;
    for (const InstalledApp &app : m_apps) {
        if (m_filter == FilterOption::appStore && !app.isFromAppStore)
            continue;
        if (m_filter == FilterOption::downloaded && app.isFromAppStore)
            continue;
        if (!m_searchText.isEmpty() && !app.name.contains(m_searchText, Qt::CaseInsensitive))
            continue;
        out.append(app);
    }
    // A missing date counts as the most distant past.
    auto dateKey = [](const std::optional<QDateTime> &d) { return d ? d->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(); };
    switch (m_sort) {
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

QVariantList UninstallerViewModel::filteredAppsForView() const
{
    QVariantList out;
    for (const InstalledApp &app : filteredApps())
        out.append(appForView(app));
    return out;
}

QList<InstalledApp> UninstallerViewModel::selectedApps() const
{
    QList<InstalledApp> out;
    for (const InstalledApp &app : m_apps) {
        if (m_selectedAppIDs.contains(app.id))
            out.append(app);
    }
    return out;
}

qint64 UninstallerViewModel::selectedSize() const
{
    qint64 sum = 0;
    for (const InstalledApp &app : selectedApps())
        sum += std::max<qint64>(0, app.sizeBytes);
    return sum;
}

qint64 UninstallerViewModel::maxAppSize() const
{
    qint64 most = 0;
    for (const InstalledApp &app : m_apps)
        most = std::max(most, app.sizeBytes);
    return most;
}

QList<LeftoverItem> UninstallerViewModel::filteredOrphans() const
{
    QList<LeftoverItem> out;
    for (const LeftoverItem &item : m_orphans) {
        if ((m_leftoverFilter == LeftoverFilter::ai && !item.isAI) || (m_leftoverFilter == LeftoverFilter::other && item.isAI))
            continue;
        out.append(item);
    }
    if (m_leftoverSort == LeftoverSort::size) {
        std::stable_sort(out.begin(), out.end(), [](const LeftoverItem &a, const LeftoverItem &b) { return a.sizeBytes > b.sizeBytes; });
    } else {
        const QCollator collator = nameCollator();
        std::stable_sort(out.begin(), out.end(),
                         [&](const LeftoverItem &a, const LeftoverItem &b) { return collator.compare(a.name, b.name) < 0; });
    }
    return out;
}

int UninstallerViewModel::aiOrphanCount() const
{
    return int(std::count_if(m_orphans.cbegin(), m_orphans.cend(), [](const LeftoverItem &i) { return i.isAI; }));
}

// ---- Views ------------------------------------------------------------------------------

QString UninstallerViewModel::sizeText(qint64 bytes) { return bytes == 0 ? QStringLiteral("0 KB") : byteCountText(bytes); }

QString UninstallerViewModel::removalName(Removal removal)
{
    switch (removal) {
    case Removal::system: return QStringLiteral("system");
    case Removal::packaged: return QStringLiteral("packaged");
    case Removal::snap: return QStringLiteral("snap");
    case Removal::bundle: return QStringLiteral("bundle");
    case Removal::flatpak: return QStringLiteral("flatpak");
    case Removal::program: return QStringLiteral("program");
    case Removal::launcher: return QStringLiteral("launcher");
    case Removal::ownCopy: return QStringLiteral("ownCopy");
    }
    return {};
}

UninstallerViewModel::Removal UninstallerViewModel::removalOf(const InstalledApp &app) const
{
    if (isSystemApp(app))
        return Removal::system;
    // An application the scan did not classify is left alone.
    return m_removals.value(app.id, Removal::packaged);
}

QVariantMap UninstallerViewModel::uninstallPlan(const QStringList &ids) const
{
    const QSet<QString> wanted(ids.cbegin(), ids.cend());
    struct Group
    {
        int count = 0;
        qint64 bytes = 0;
    };
    QHash<int, Group> groups;
    QStringList removable;
    for (const InstalledApp &app : m_apps) {
        if (!wanted.contains(app.id))
            continue;
        const Removal removal = removalOf(app);
        if (!canUninstall(removal))
            continue;
        removable.append(app.id);
        Group &g = groups[int(removal)];
        ++g.count;
        g.bytes += std::max<qint64>(0, app.sizeBytes);
    }
    QVariantList lines;
    auto line = [&](Removal removal, const QString &key) {
        const Group g = groups.value(int(removal));
        if (g.count > 0)
            lines.append(QVariantMap{{QStringLiteral("key"), key},
                                     {QStringLiteral("args"), QVariantList{g.count, sizeText(g.bytes)}}});
    };
    // The kinds whose own files go come first, followed by what happens to their
    // leftovers; the launchers that go alone, keeping their program's files, come last.
    line(Removal::bundle, QStringLiteral("apps.plan.delete"));
    line(Removal::flatpak, QStringLiteral("apps.plan.flatpak"));
    line(Removal::program, QStringLiteral("apps.plan.program"));
    const int permanent = groups.value(int(Removal::bundle)).count + groups.value(int(Removal::flatpak)).count;
    if (permanent + groups.value(int(Removal::program)).count > 0)
        lines.append(QVariantMap{{QStringLiteral("key"), QStringLiteral("apps.plan.leftovers")}, {QStringLiteral("args"), QVariantList{}}});
    line(Removal::launcher, QStringLiteral("apps.plan.launcher"));
    line(Removal::ownCopy, QStringLiteral("apps.plan.ownCopy"));
    const int count = int(removable.size());
    QString buttonKey = QStringLiteral("action.moveToTrash");
    if (permanent == count && count > 0)
        buttonKey = QStringLiteral("apps.confirm.deleteAppsButton");
    else if (permanent > 0)
        buttonKey = QStringLiteral("apps.confirm.uninstallButton");
    return {
        {QStringLiteral("ids"), removable},
        {QStringLiteral("count"), count},
        {QStringLiteral("titleKey"), permanent > 0 ? QStringLiteral("apps.confirm.deleteAppsTitle") : QStringLiteral("apps.confirm.trashAppsTitle")},
        {QStringLiteral("buttonKey"), buttonKey},
        {QStringLiteral("buttonArgs"), QVariantList{count}},
        {QStringLiteral("lines"), lines},
    };
}

QVariantMap UninstallerViewModel::appForView(const InstalledApp &app) const
{
    const Removal removal = removalOf(app);
    const QString source = sourceOf(app);
    return {
        {QStringLiteral("sourceKey"), QStringLiteral("apps.info.") + source},
        {QStringLiteral("removal"), removalName(removal)},
        {QStringLiteral("canUninstall"), canUninstall(removal)},
        {QStringLiteral("id"), app.id},
        {QStringLiteral("path"), app.path},
        {QStringLiteral("name"), app.name},
        {QStringLiteral("bundleID"), app.bundleID.value_or(QString())},
        {QStringLiteral("hasBundleID"), app.bundleID.has_value()},
        {QStringLiteral("version"), app.version.value_or(QString())},
        {QStringLiteral("hasVersion"), app.version.has_value()},
        {QStringLiteral("sizeBytes"), app.sizeBytes},
        {QStringLiteral("sizeText"), sizeText(app.sizeBytes)},
        {QStringLiteral("installDate"), dateOrNull(app.installDate)},
        {QStringLiteral("lastUsedDate"), dateOrNull(app.lastUsedDate)},
        {QStringLiteral("isFromAppStore"), app.isFromAppStore},
        {QStringLiteral("isSystemApp"), isSystemApp(app)},
        {QStringLiteral("source"), source},
    };
}

QString UninstallerViewModel::sourceOf(const InstalledApp &app) const
{
    switch (removalOf(app)) {
    case Removal::flatpak: return QStringLiteral("flatpak");
    case Removal::snap: return QStringLiteral("snap");
    case Removal::system: return QStringLiteral("distribution");
    case Removal::packaged:
        return m_distributed.contains(app.id) ? QStringLiteral("distribution") : QStringLiteral("own");
    case Removal::ownCopy:
    case Removal::launcher:
    case Removal::program: return QStringLiteral("own");
    case Removal::bundle: break;
    }
    return app.isFromAppStore ? QStringLiteral("appStore") : QStringLiteral("downloaded");
}

QVariantMap UninstallerViewModel::leftoverForView(const LeftoverItem &item)
{
    return {
        {QStringLiteral("id"), item.id},
        {QStringLiteral("path"), item.path},
        {QStringLiteral("name"), item.name},
        {QStringLiteral("folder"), leftoverFolder(item.path)},
        {QStringLiteral("sizeBytes"), item.sizeBytes},
        {QStringLiteral("sizeText"), sizeText(item.sizeBytes)},
        {QStringLiteral("isAI"), item.isAI},
        {QStringLiteral("created"), dateOrNull(item.created)},
        {QStringLiteral("lastUsed"), dateOrNull(item.lastUsed)},
        {QStringLiteral("parentName"), item.parentName.value_or(QString())},
        {QStringLiteral("parentInstalled"), item.parentInstalled},
    };
}

QVariantMap UninstallerViewModel::selectedAppForView() const { return m_selectedApp ? appForView(*m_selectedApp) : QVariantMap(); }

QVariantList UninstallerViewModel::leftoversForView() const
{
    QVariantList out;
    for (const LeftoverItem &item : m_leftovers)
        out.append(leftoverForView(item));
    return out;
}

QVariantList UninstallerViewModel::orphansForView() const
{
    QVariantList out;
    for (const LeftoverItem &item : m_orphans)
        out.append(leftoverForView(item));
    return out;
}

QVariantList UninstallerViewModel::filteredOrphansForView() const
{
    QVariantList out;
    for (const LeftoverItem &item : filteredOrphans())
        out.append(leftoverForView(item));
    return out;
}

QVariantList UninstallerViewModel::updatesForView() const
{
    QVariantList out;
    for (const AppUpdate &update : m_updates)
        out.append(update.toVariantMap());
    return out;
}

QVariantMap UninstallerViewModel::updateMessagesForView() const
{
    QVariantMap out;
    for (auto it = m_updateMessages.cbegin(); it != m_updateMessages.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

QVariantList UninstallerViewModel::installersForView() const
{
    QVariantList out;
    for (const InstallerItem &item : m_installers) {
        out.append(QVariantMap{
            {QStringLiteral("id"), item.id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("path"), item.path},
            {QStringLiteral("name"), item.name},
            {QStringLiteral("sizeBytes"), item.sizeBytes},
            {QStringLiteral("sizeText"), sizeText(item.sizeBytes)},
        });
    }
    return out;
}

QString UninstallerViewModel::assistantSummary() const
{
    if (!m_selectedApp) {
        QStringList lines;
        for (const InstalledApp &app : m_apps) {
            if (lines.size() == 50)
                break;
            lines.append(app.name + QStringLiteral(" \u2014 ") + sizeText(app.sizeBytes));
        }
        return lines.join(QLatin1Char('\n'));
    }
    QStringList files;
    for (const LeftoverItem &item : m_leftovers)
        files.append(item.name + QStringLiteral(" (") + sizeText(item.sizeBytes) + QLatin1Char(')'));
    return QStringLiteral("App: ") + m_selectedApp->name + QStringLiteral(" (") + sizeText(m_selectedApp->sizeBytes)
           + QStringLiteral(")\nLeftover files: ") + (files.isEmpty() ? QStringLiteral("none") : files.join(QStringLiteral(", ")));
}

// ---- Scan of installed applications -----------------------------------------------------

void UninstallerViewModel::loadApps()
{
    const quint64 generation = ++m_appsGeneration;
    if (demoMode()) {
        QList<InstalledApp> demo = m_services.demoApps ? m_services.demoApps() : QList<InstalledApp>();
        QHash<QString, Removal> removals = removalsOf(demo, m_services.removal);
        // The samples are not on this disk: what the system packaged is the distribution's.
        m_distributed.clear();
        for (auto it = removals.cbegin(); it != removals.cend(); ++it)
            if (it.value() == Removal::packaged)
                m_distributed.insert(it.key());
        setApps(std::move(demo), std::move(removals));
        setState(State::ready);
        return;
    }
    setState(State::loading);
    const auto appURLs = m_services.appURLs;
    const auto appInfo = m_services.appInfo;
    const auto removal = m_services.removal;
    auto listing = QtConcurrent::run([appURLs, appInfo, removal] {
        const QList<QUrl> urls = appURLs();
        QThreadPool pool;
        pool.setMaxThreadCount(AppEnumerator::maximumThreads());
        QList<InstalledApp> apps;
        if (!urls.isEmpty())
            apps = QtConcurrent::blockingMapped<QList<InstalledApp>>(&pool, urls, [appInfo](const QUrl &u) { return appInfo(u); });
        const QCollator collator = nameCollator();
        std::stable_sort(apps.begin(), apps.end(),
                         [&](const InstalledApp &a, const InstalledApp &b) { return collator.compare(a.name, b.name) < 0; });
        QHash<QString, Removal> removals = removalsOf(apps, removal);
        QSet<QString> distributed;
        for (const InstalledApp &app : std::as_const(apps))
            if (removals.value(app.id) == Removal::packaged && DesktopEntries::isDesktopApplication(app.path)
                && DesktopEntries::isDistributionEntry(app.path))
                distributed.insert(app.id);
        return std::make_tuple(apps, removals, distributed);
    });
    whenDone(this, listing, [this, generation](std::tuple<QList<InstalledApp>, QHash<QString, Removal>, QSet<QString>> listed) {
        if (generation != m_appsGeneration)
            return;
        m_distributed = std::move(std::get<2>(listed));
        setApps(std::move(std::get<0>(listed)), std::move(std::get<1>(listed)));
        QSet<QString> kept;
        for (const InstalledApp &app : std::as_const(m_apps)) {
            if (m_selectedAppIDs.contains(app.id))
                kept.insert(app.id);
        }
        setSelectedAppIDs(kept);

        std::optional<InstalledApp> fresh;
        if (m_selectedApp) {
            for (const InstalledApp &app : std::as_const(m_apps)) {
                if (app.id == m_selectedApp->id) {
                    fresh = app;
                    break;
                }
            }
        }
        if (fresh) {
            // Still installed: the refreshed record, the same leftovers.
            setSelectedApp(fresh);
        } else if (m_apps.isEmpty()) {
            ++m_leftoversGeneration;
            setSelectedApp(std::nullopt);
            setLeftovers({}, false);
        } else {
            setSelectedApp(m_apps.first());
            loadLeftovers(m_apps.first());
        }
        setState(State::ready);
        setMode(Mode::apps);
        startFollowUps();
    });
}

void UninstallerViewModel::startFollowUps()
{
    checkUpdates();
    scanInstallers();
    setScanningLeftovers(true);
    scanOrphans();
}

void UninstallerViewModel::selectApp(const QString &id)
{
    for (const InstalledApp &app : std::as_const(m_apps)) {
        if (app.id == id) {
            select(app);
            return;
        }
    }
}

void UninstallerViewModel::select(const InstalledApp &app)
{
    if (m_selectedApp && m_selectedApp->id == app.id)
        return;
    setSelectedApp(app);
    loadLeftovers(app);
}

void UninstallerViewModel::loadLeftovers(const InstalledApp &app)
{
    const quint64 generation = ++m_leftoversGeneration;
    setLeftovers({}, true);
    const auto find = m_services.findLeftovers;
    whenDone(this, QtConcurrent::run([find, app] { return find(app); }), [this, generation, id = app.id](QList<LeftoverItem> items) {
        // Only the newest search, and only for the application shown.
        if (generation != m_leftoversGeneration || !m_selectedApp || m_selectedApp->id != id)
            return;
        setLeftovers(std::move(items), false);
    });
}

// ---- Uninstalling -----------------------------------------------------------------------

void UninstallerViewModel::uninstallSelected()
{
    if (m_selectedAppIDs.isEmpty())
        return;
    QList<InstalledApp> targets;
    for (const InstalledApp &app : selectedApps()) {
        if (canUninstall(removalOf(app)))
            targets.append(app);
    }
    runUninstall(targets, /*recordStatistics=*/true);
}

void UninstallerViewModel::uninstallApps(const QStringList &ids)
{
    if (ids.isEmpty())
        return;
    const QSet<QString> wanted(ids.cbegin(), ids.cend());
    QList<InstalledApp> targets;
    for (const InstalledApp &app : std::as_const(m_apps)) {
        if (wanted.contains(app.id) && canUninstall(removalOf(app)))
            targets.append(app);
    }
    runUninstall(targets, /*recordStatistics=*/true);
}

void UninstallerViewModel::runUninstall(const QList<InstalledApp> &targets, bool recordStatistics)
{
    setNotRemoved({});
    setState(State::uninstalling);
    if (demoMode()) {
        // The sample records stand for nothing on this disk: nothing is touched or recorded.
        QMetaObject::invokeMethod(this, [this] { finishUninstall(); }, Qt::QueuedConnection);
        return;
    }
    const QList<InstalledApp> listed = m_apps;
    const QStringList roots = m_services.appRoots();
    const auto find = m_services.findLeftovers;
    const QString label = localized(QStringLiteral("module.Applications"));
    QHash<QString, Removal> confirmed;
    for (const InstalledApp &app : targets)
        confirmed.insert(app.id, removalOf(app));
    whenDone(this, QtConcurrent::run([targets, listed, roots, find, label, confirmed] {
        return uninstallOnWorker(targets, listed, roots, find, label, confirmed);
    }), [this, recordStatistics](const UninstallOutcome &outcome) {
            if (recordStatistics)
                ProgressTracker::shared().record(outcome.freed, outcome.removed);
            setNotRemoved(outcome.notRemoved);
            finishUninstall();
        });
}

void UninstallerViewModel::finishUninstall()
{
    setSelectedAppIDs({});
    ++m_leftoversGeneration;
    setSelectedApp(std::nullopt);
    setLeftovers({}, false);
    loadApps();
}

void UninstallerViewModel::uninstallDropped(const QList<QUrl> &urls)
{
    QList<QUrl> bundles;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        QString path = url.toLocalFile();
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        // Only the exact extension counts.
        if (name.size() > 4 && name.endsWith(QLatin1String(".app")))
            bundles.append(QUrl::fromLocalFile(path));
    }
    if (bundles.isEmpty())
        return;
    runDroppedUninstall(bundles);
}

void UninstallerViewModel::runDroppedUninstall(const QList<QUrl> &bundles)
{
    setState(State::uninstalling);
    if (demoMode()) {
        QMetaObject::invokeMethod(this, [this] { loadApps(); }, Qt::QueuedConnection);
        return;
    }
    const QList<InstalledApp> listed = m_apps;
    const QStringList roots = m_services.appRoots();
    const auto find = m_services.findLeftovers;
    const auto appInfo = m_services.appInfo;
    const QString label = localized(QStringLiteral("module.Applications"));
    auto removal = QtConcurrent::run([bundles, listed, roots, find, appInfo, label] {
        QList<InstalledApp> targets;
        for (const QUrl &url : bundles) {
            const InstalledApp app = appInfo(url);
            if (!isSystemApp(app))
                targets.append(app);
        }
        // Only bundles are dropped: no launcher among them.
        return uninstallOnWorker(targets, listed, roots, find, label, {});
    });
    setNotRemoved({});
    whenDone(this, removal, [this](const UninstallOutcome &outcome) {
        setNotRemoved(outcome.notRemoved);
        // A drop records no statistics; the rescan prunes the ticks and the selection.
        loadApps();
    });
}

// ---- Orphaned leftovers -----------------------------------------------------------------

void UninstallerViewModel::scanOrphans()
{
    const quint64 generation = ++m_orphansGeneration;
    const auto find = m_services.findOrphans;
    whenDone(this, QtConcurrent::run([find] { return find(); }), [this, generation](QList<LeftoverItem> items) {
        if (generation != m_orphansGeneration)
            return;
        setOrphans(std::move(items));
        m_isScanningLeftovers = false;
        m_hasScannedLeftovers = true;
        Q_EMIT orphanScanChanged();
    });
}

void UninstallerViewModel::deleteOrphans(const QList<LeftoverItem> &items, bool shred)
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (demoMode())
        return;
    QList<RemovalTarget> targets;
    for (const LeftoverItem &item : items)
        targets.append({item.id, item.path, item.sizeBytes});
    const QString label = localized(QStringLiteral("module.Applications"));
    whenDone(this, QtConcurrent::run([targets, shred, label] { return removeOnWorker(targets, shred, label); }), [this, shred, label](const RemovalOutcome &outcome) {
            if (!outcome.removedIDs.isEmpty()) {
                QList<LeftoverItem> left;
                for (const LeftoverItem &item : std::as_const(m_orphans)) {
                    if (!outcome.removedIDs.contains(item.id))
                        left.append(item);
                }
                setOrphans(std::move(left));
            }
            if (shred)
                ProgressTracker::shared().record(outcome.freed, outcome.removedIDs.size());
            else
                ProgressTracker::shared().record(outcome.freed, outcome.removedIDs.size(), label);
            Q_EMIT orphansDeleted();
        });
}

void UninstallerViewModel::deleteOrphanIDs(const QStringList &ids, bool shred)
{
    const QSet<QString> wanted(ids.cbegin(), ids.cend());
    QList<LeftoverItem> items;
    for (const LeftoverItem &item : std::as_const(m_orphans)) {
        if (wanted.contains(item.id))
            items.append(item);
    }
    deleteOrphans(items, shred);
}

// ---- Installers -------------------------------------------------------------------------

void UninstallerViewModel::scanInstallers()
{
    const quint64 generation = ++m_installersGeneration;
    const auto find = m_services.findInstallers;
    whenDone(this, QtConcurrent::run([find] { return find(); }), [this, generation](QList<InstallerItem> items) {
        if (generation != m_installersGeneration)
            return;
        m_installers = std::move(items);
        Q_EMIT installersChanged();
    });
}

void UninstallerViewModel::deleteInstallers(bool shred) { deleteInstallerList(m_installers, shred); }

void UninstallerViewModel::deleteInstallerIDs(const QStringList &ids, bool shred)
{
    const QSet<QString> wanted(ids.cbegin(), ids.cend());
    QList<InstallerItem> items;
    for (const InstallerItem &item : std::as_const(m_installers)) {
        if (wanted.contains(item.id.toString(QUuid::WithoutBraces)))
            items.append(item);
    }
    deleteInstallerList(items, shred);
}

void UninstallerViewModel::deleteInstallerList(const QList<InstallerItem> &items, bool shred)
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (demoMode())
        return;
    QList<RemovalTarget> targets;
    for (const InstallerItem &item : items)
        targets.append({item.id.toString(QUuid::WithoutBraces), item.path, item.sizeBytes});
    const QString label = localized(QStringLiteral("module.Applications"));
    whenDone(this, QtConcurrent::run([targets, shred, label] { return removeOnWorker(targets, shred, label); }), [this, shred, label](const RemovalOutcome &outcome) {
            if (!outcome.removedIDs.isEmpty()) {
                QList<InstallerItem> left;
                for (const InstallerItem &item : std::as_const(m_installers)) {
                    if (!outcome.removedIDs.contains(item.id.toString(QUuid::WithoutBraces)))
                        left.append(item);
                }
                m_installers = std::move(left);
                Q_EMIT installersChanged();
            }
            if (shred)
                ProgressTracker::shared().record(outcome.freed, outcome.removedIDs.size());
            else
                ProgressTracker::shared().record(outcome.freed, outcome.removedIDs.size(), label);
            Q_EMIT installersDeleted();
        });
}

// ---- Updates ----------------------------------------------------------------------------

void UninstallerViewModel::checkUpdates()
{
    const quint64 generation = ++m_updatesGeneration;
    m_isCheckingUpdates = true;
    Q_EMIT updatesChanged();
    // One after the other: the store, the feeds, the Flatpak remotes, the packages.
    runUpdateChecks(generation, m_apps,
                    {m_services.storeUpdates, m_services.feedUpdates, m_services.flatpakUpdates, m_services.packageUpdates},
                    {});
}

void UninstallerViewModel::runUpdateChecks(quint64 generation, const QList<InstalledApp> &apps, QList<UpdateCheck> checks,
                                           QList<AppUpdate> found)
{
    if (checks.isEmpty()) {
        // Stable: for equal names the earlier source's entry stays first.
        Updater::sortByName(found);
        m_updates = std::move(found);
        m_isCheckingUpdates = false;
        Q_EMIT updatesChanged();
        return;
    }
    const UpdateCheck check = checks.takeFirst();
    whenDone(this, check(apps), [this, generation, apps, checks, found](const QList<AppUpdate> &more) {
        if (generation != m_updatesGeneration)
            return;
        runUpdateChecks(generation, apps, checks, found + more);
    });
}

void UninstallerViewModel::openUpdate(const AppUpdate &update)
{
    // The system's updates are installed by the software center, never here.
    if (update.source == UpdateSource::flatpak || update.source == UpdateSource::packages) {
        bool opened = false;
        if (update.source == UpdateSource::flatpak) {
            // Only an address built for a Flatpak application ID leaves for the desktop.
            const QString id = update.downloadURL ? update.downloadURL->path() : QString();
            opened = update.downloadURL && update.downloadURL->scheme() == QLatin1String("appstream") && Updater::isFlatpakID(id)
                     && DesktopServices::shared().openUrl(Updater::appstreamURL(id));
        } else {
            opened = DesktopServices::shared().openSoftwareUpdates();
        }
        if (!opened)
            return;
        m_updateMessages.insert(update.id, localized(QStringLiteral("uninstall.update.openedStore")));
        Q_EMIT updateMessagesChanged();
        return;
    }
    if (!update.downloadURL) {
        if (update.appPath)
            openOrBeep(*update.appPath);
        return;
    }
    // Only web addresses leave for the desktop.
    const auto url = Updater::webURL(update.downloadURL->toString());
    if (!url || !DesktopServices::shared().openUrl(*url))
        return;
    m_updateMessages.insert(update.id, localized(update.source == UpdateSource::appStore
                                                     ? QStringLiteral("uninstall.update.openedStore")
                                                     : QStringLiteral("uninstall.update.openedDownload")));
    Q_EMIT updateMessagesChanged();
}

void UninstallerViewModel::openUpdateID(const QString &id)
{
    for (const AppUpdate &update : std::as_const(m_updates)) {
        if (update.id == id) {
            openUpdate(update);
            return;
        }
    }
}

void UninstallerViewModel::trashInstaller(const QString &id)
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (demoMode())
        return;
    QList<RemovalTarget> targets;
    for (const InstallerItem &item : std::as_const(m_installers)) {
        if (item.id.toString(QUuid::WithoutBraces) == id)
            targets.append({id, item.path, item.sizeBytes});
    }
    if (targets.isEmpty())
        return;
    const QString label = localized(QStringLiteral("module.Applications"));
    whenDone(this, QtConcurrent::run([targets, label] { return removeOnWorker(targets, false, label); }),
             [this](const RemovalOutcome &outcome) {
                 if (outcome.removedIDs.isEmpty())
                     return;
                 QList<InstallerItem> left;
                 for (const InstallerItem &item : std::as_const(m_installers)) {
                     if (!outcome.removedIDs.contains(item.id.toString(QUuid::WithoutBraces)))
                         left.append(item);
                 }
                 m_installers = std::move(left);
                 Q_EMIT installersChanged();
             });
}

void UninstallerViewModel::revealPath(const QString &path) { revealInFinder(path); }

void UninstallerViewModel::openPath(const QString &path)
{
    if (!path.isEmpty())
        openOrBeep(path);
}
