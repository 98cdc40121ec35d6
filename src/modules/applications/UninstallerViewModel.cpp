/*
 * Runs the Applications screen: it keeps the application list, the ticked rows, the options, the
 * open removal question and the last result, and passes leftovers, installers and updates on to
 * helper objects. Slow work goes to worker threads with copies of what it needs, and whenDone()
 * callbacks put the answers into the members. loadApps() is the hub, since a finished uninstall
 * and some undos end there and it starts the follow-up scans. A removal goes from askRemoval()
 * through the ticks in the question to runUninstall(), which reads them before closing it.
 * Generation counters drop answers that a newer request has overtaken.
 */
#include "modules/applications/UninstallerViewModel.h"

#include "engine/RemovalQuestion.h"
#include "engine/Reveal.h"
#include "engine/TrashUndo.h"
#include "modules/applications/AppEnumerator.h"
#include "modules/applications/AppInventory.h"
#include "modules/applications/AppUninstall.h"
#include "modules/applications/ItemRemoval.h"
#include "modules/applications/LeftoverFinder.h"
#include "modules/applications/QueuedResult.h"
#include "modules/applications/SystemUpdates.h"
#include "modules/applications/UninstallerNames.h"
#include "modules/applications/UninstallerRows.h"
#include "navigation/ViewModelRegistry.h"
#include "platform/Timers.h"
#include "settings/ByteCount.h"
#include "settings/DemoMode.h"
#include "settings/Localization.h"
#include "settings/Texts.h"

#include <QCollator>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using AppInventory::isSystemApp;
using AppInventory::nameCollator;
using AppInventory::removalsOf;
using AppUninstall::UninstallOutcome;
using QueuedResult::whenDone;
using namespace UninstallerNames;

// ---- Construction -----------------------------------------------------------------------

UninstallerViewModel::Services UninstallerViewModel::Services::standard()
{
    // The two demo functions are not set here; registerModule() adds them, and code that uses them
    // tests for them first.
    Services s;
    s.appURLs = [] {
        // One reading of the desktop's records of use and of dpkg's records per inventory.
        AppEnumerator::readUsageRecords();
        const QList<QUrl> urls = AppEnumerator::appURLs();
        // Comes after the listing because it takes the listed URLs, and inside appURLs so that one
        // inventory reads the records once, before appInfo is called for the single applications.
        AppEnumerator::readPackageRecords(urls);
        return urls;
    };
    s.appInfo = [](const QUrl &url) { return AppEnumerator::appInfo(url); };
    s.findLeftovers = [](const InstalledApp &app) { return LeftoverFinder::findLeftovers(app); };
    s.removal = [](const InstalledApp &app) { return AppInventory::standardRemoval(app); };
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
    // A caller may pass just the services it wants to replace; the gaps are filled from the
    // standard set. The rest of the class calls these functions without testing them, so a service
    // added later needs its line here too.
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

    // The helpers receive their service functions when they are built, so they come after the
    // defaults have been filled in. They are children of this object and go with it.
    m_detail = new AppDetail(m_services.findLeftovers, this);
    connect(m_detail, &AppDetail::appChanged, this, &UninstallerViewModel::selectedAppChanged);
    connect(m_detail, &AppDetail::appChanged, this, &UninstallerViewModel::assistantSummaryChanged);
    connect(m_detail, &AppDetail::leftoversChanged, this, &UninstallerViewModel::leftoversChanged);
    connect(m_detail, &AppDetail::leftoversChanged, this, &UninstallerViewModel::assistantSummaryChanged);
    m_orphanList = new OrphanedLeftovers(m_services.findOrphans, this);
    m_orphanList->setActors(m_services.actors);
    // The helpers do their own removals and report here, where the result is tagged with its kind.
    // The undo handler below reads that kind to decide which list to scan again.
    connect(m_orphanList, &OrphanedLeftovers::removalFinished, this,
            [this](const QVariantMap &result) { showResult(QStringLiteral("leftovers"), result); });
    // One change of the items touches two properties, the whole list and the filtered one, so both
    // signals have to follow it.
    connect(m_orphanList, &OrphanedLeftovers::itemsChanged, this, &UninstallerViewModel::orphansChanged);
    connect(m_orphanList, &OrphanedLeftovers::itemsChanged, this, &UninstallerViewModel::filteredOrphansChanged);
    connect(m_orphanList, &OrphanedLeftovers::scanChanged, this, &UninstallerViewModel::orphanScanChanged);
    connect(m_orphanList, &OrphanedLeftovers::deleted, this, &UninstallerViewModel::orphansDeleted);
    m_installerList = new DownloadedInstallers(m_services.findInstallers, this);
    m_installerList->setActors(m_services.actors);
    connect(m_installerList, &DownloadedInstallers::removalFinished, this,
            [this](const QVariantMap &result) { showResult(QStringLiteral("installers"), result); });
    connect(m_installerList, &DownloadedInstallers::itemsChanged, this, &UninstallerViewModel::installersChanged);
    connect(m_installerList, &DownloadedInstallers::deleted, this, &UninstallerViewModel::installersDeleted);
    // One after the other: the store, the feeds, the Flatpak remotes, the packages.
    m_updateChecks = new UpdateChecks(
        {m_services.storeUpdates, m_services.feedUpdates, m_services.flatpakUpdates, m_services.packageUpdates}, this);
    connect(m_updateChecks, &UpdateChecks::updatesChanged, this, &UninstallerViewModel::updatesChanged);
    connect(m_updateChecks, &UpdateChecks::messagesChanged, this, &UninstallerViewModel::updateMessagesChanged);

    // An undo asked from this screen shows its text and the lists as they are after it.
    // Its line is TrashUndo's, taken again when the language changes.
    connect(Texts::shared(), &Texts::languageChanged, this, [this] {
        // The check on the kind leaves other results alone when the language changes. While an
        // undo is running the line is left too, because undoFinished will bring the new text.
        if (m_removalResult.value(QStringLiteral("kind")).toString() == QLatin1String("undo") && !m_undoing)
            showResult(QStringLiteral("undo"), {{QStringLiteral("message"), TrashUndo::shared().message()}});
    });
    // TrashUndo is shared, so undos started elsewhere arrive here as well; m_undoing is set by
    // undoRemoval() alone and singles out the ones asked from this screen.
    connect(&TrashUndo::shared(), &TrashUndo::undoFinished, this, [this](const QString &message) {
        if (!m_undoing)
            return;
        m_undoing = false;
        // Has to be read before showResult(), which replaces the result and its kind with "undo";
        // afterwards an undone installer removal could not be told from an uninstall.
        const QString kind = m_removalResult.value(QStringLiteral("kind")).toString();
        showResult(QStringLiteral("undo"), {{QStringLiteral("message"), message}});
        if (kind == QLatin1String("installers"))
            scanInstallers();
        else if (kind == QLatin1String("leftovers"))
            scanOrphans();
        else
            loadApps();
    });

    // Stays last: seeding writes to the detail and the orphan list, and its signals need the
    // connections above.
    if (demoMode())
        seedDemo();
}

UninstallerViewModel::~UninstallerViewModel() = default;

// The demo functions are captured by copy, so the factory can be called long after this returns,
// and each view model it makes gets a Services of its own.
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
    // Worked out before the list is moved into setApps(); after the move there would be nothing
    // left to classify.
    QHash<QString, Removal> removals = removalsOf(demo, m_services.removal);
    setApps(std::move(demo), std::move(removals));
    setState(State::ready);
    const QString scene = DemoMode::scene();
    // This scene shows the list with no application chosen, so it stops before the detail is
    // filled.
    if (scene == QLatin1String("apps-full"))
        return;
    // The uninstall scene looks for its application by name; other scenes, and this one when the
    // name is missing, take the first application. With no samples at all nothing is chosen and
    // the detail stays empty.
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
        m_detail->setApp(chosen);
        m_detail->setLeftovers(m_services.demoLeftovers ? m_services.demoLeftovers(*chosen) : QList<LeftoverItem>(), false);
        m_orphanList->markScanned();
    }
    if (scene == QLatin1String("video-uninstall"))
        scheduleDemoUninstall();
}

// The scene's uninstall only takes the app out of the list: nothing on the disk is
// touched and nothing reaches the statistics.
void UninstallerViewModel::scheduleDemoUninstall()
{
    // Both timers start now, so the two delays count from the same moment and not one from the
    // other; the removal has to have the longer delay for the uninstalling state to be seen first.
    Timers::singleShot(demoUninstallingMs, this, [this] { setState(State::uninstalling); });
    Timers::singleShot(demoRemovedMs, this, [this] {
        // The selection is read when the timer fires, so the application shown at that moment is
        // the one that goes. Its id is copied before the list is replaced.
        if (selectedApp()) {
            const QString id = selectedApp()->id;
            QList<InstalledApp> left;
            for (const InstalledApp &app : std::as_const(m_apps)) {
                if (app.id != id)
                    left.append(app);
            }
            // The removals are passed on whole. The entry of the removed application stays behind,
            // but entries are looked up for an application at hand, so it has no effect.
            setApps(std::move(left), m_removals);
        }
        m_detail->setApp(std::nullopt);
        m_detail->setLeftovers({}, false);
        setState(State::ready);
    });
}

// ---- Names ------------------------------------------------------------------------------

QStringList UninstallerViewModel::modeRawValues() { return modeRaw; }
QStringList UninstallerViewModel::filterRawValues() { return filterRaw; }
QStringList UninstallerViewModel::sortRawValues() { return sortRaw; }
QStringList UninstallerViewModel::leftoverSortRawValues() { return leftoverSortRaw; }
QStringList UninstallerViewModel::leftoverFilterRawValues() { return leftoverFilterRaw; }

QString UninstallerViewModel::stateName() const { return UninstallerNames::stateName(m_state); }

// These getters use the enum value as an index, and at() requires it to be in range; an enum case
// without an entry in its list would break that.
QString UninstallerViewModel::modeName() const { return modeNames.at(int(m_mode)); }
QString UninstallerViewModel::sortName() const { return sortNames.at(int(m_sort)); }
QString UninstallerViewModel::filterName() const { return filterNames.at(int(m_filter)); }
QString UninstallerViewModel::leftoverFilterName() const { return leftoverFilterNames.at(int(m_leftoverFilter)); }
QString UninstallerViewModel::leftoverSortName() const { return leftoverSortNames.at(int(m_leftoverSort)); }

// Takes a case name or a shown text: "updates" and "Updates" both give index 1 and so Mode(1). An
// unknown name gives -1 and leaves the mode as it was. The four setters below work alike.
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
    // Setting the same value again sends no signal, here and in the setters below, so a QML
    // binding that writes back what it read does not start a loop.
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
    // The filtered list is computed when read and not stored, so its signal has to be sent by hand
    // with each thing it depends on: the text, the sort, the filter and the applications.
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
    // Both members are replaced before the first signal, since a listener may at once ask for rows
    // and with them for the removal of each application. List and removals must come from the same
    // scan.
    m_apps = std::move(apps);
    m_removals = std::move(removals);
    Q_EMIT appsChanged();
    Q_EMIT filteredAppsChanged();
    // The set of ticked ids is unchanged here, but the ticked rows and their total size are
    // derived from the application list and may differ now.
    Q_EMIT selectedAppIDsChanged();
    Q_EMIT assistantSummaryChanged();
}

void UninstallerViewModel::setNotRemoved(const QStringList &names)
{
    if (m_notRemoved == names)
        return;
    m_notRemoved = names;
    Q_EMIT notRemovedChanged();
}

void UninstallerViewModel::setScanningLeftovers(bool scanning) { m_orphanList->setScanning(scanning); }

void UninstallerViewModel::setSelectedAppIDs(const QSet<QString> &ids)
{
    if (m_selectedAppIDs == ids)
        return;
    m_selectedAppIDs = ids;
    Q_EMIT selectedAppIDsChanged();
}

QStringList UninstallerViewModel::selectedAppIDList() const
{
    // Built from the applications and not from the set, so the ids come in list order and an id
    // without an application is left out.
    QStringList out;
    for (const InstalledApp &app : selectedApps())
        out.append(app.id);
    return out;
}

// Replaces the whole selection without asking whether the rows can be uninstalled;
// uninstallTargets() sorts those out before anything is removed.
void UninstallerViewModel::setSelectedAppIDList(const QStringList &ids) { setSelectedAppIDs(QSet<QString>(ids.cbegin(), ids.cend())); }

void UninstallerViewModel::toggleApp(const QString &id)
{
    QSet<QString> ids = m_selectedAppIDs;
    // remove() returns false when the id was not ticked, which makes this call a tick and brings
    // the check below. Unticking needs no check, so a row that has since become unremovable can
    // still be cleared.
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
    // Computed anew on each call from the four members, with nothing cached; a caller that needs
    // the list more than once should keep the result.
    return AppInventory::filtered(m_apps, m_filter, m_searchText, m_sort);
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
    // A negative size counts as nothing instead of lowering the total: sizes 300, -1 and 200 give
    // 500.
    for (const InstalledApp &app : selectedApps())
        sum += std::max<qint64>(0, app.sizeBytes);
    return sum;
}

qint64 UninstallerViewModel::maxAppSize() const
{
    // Taken over the whole list, so searching or filtering does not change it. It starts at 0,
    // which is also the answer for an empty list.
    qint64 most = 0;
    for (const InstalledApp &app : m_apps)
        most = std::max(most, app.sizeBytes);
    return most;
}

QList<LeftoverItem> UninstallerViewModel::filteredOrphans() const
{
    QList<LeftoverItem> out;
    for (const LeftoverItem &item : orphanedLeftovers()) {
        // "ai" drops what is not AI, "other" drops what is, and "all" meets neither condition and
        // keeps everything.
        if ((m_leftoverFilter == LeftoverFilter::ai && !item.isAI) || (m_leftoverFilter == LeftoverFilter::other && item.isAI))
            continue;
        out.append(item);
    }
    if (m_leftoverSort == LeftoverSort::size) {
        // Largest first. The stable sort keeps leftovers of equal size in the order of the scan,
        // so rows do not swap places between two calls.
        std::stable_sort(out.begin(), out.end(), [](const LeftoverItem &a, const LeftoverItem &b) { return a.sizeBytes > b.sizeBytes; });
    } else {
        // Made once for the whole sort and shared by reference, as building a collator for each
        // comparison would be costly.
        const QCollator collator = nameCollator();
        std::stable_sort(out.begin(), out.end(),
                         [&](const LeftoverItem &a, const LeftoverItem &b) { return collator.compare(a.name, b.name) < 0; });
    }
    return out;
}

int UninstallerViewModel::aiOrphanCount() const
{
    // Counts over all orphans, whatever filter is chosen, so the number does not move when the
    // filter does.
    const QList<LeftoverItem> &orphans = orphanedLeftovers();
    return int(std::count_if(orphans.cbegin(), orphans.cend(), [](const LeftoverItem &i) { return i.isAI; }));
}

// ---- Views ------------------------------------------------------------------------------

QString UninstallerViewModel::sizeText(qint64 bytes) { return bytes == 0 ? QStringLiteral("0 KB") : byteCountText(bytes); }

QString UninstallerViewModel::removalName(Removal removal) { return UninstallerNames::removalName(removal); }

UninstallerViewModel::Removal UninstallerViewModel::removalOf(const InstalledApp &app) const
{
    // Asked first, so a system application stays one even if the scan stored another removal for
    // it.
    if (isSystemApp(app))
        return Removal::system;
    // An application the scan did not classify is left alone.
    return m_removals.value(app.id, Removal::packaged);
}

QVariantMap UninstallerViewModel::uninstallPlan(const QStringList &ids) const
{
    // The plan gets removalOf() as a function, so it judges an application by the same rule as the
    // tick boxes and uninstallTargets().
    return AppUninstall::plan(m_apps, ids, [this](const InstalledApp &app) { return removalOf(app); });
}

QVariantMap UninstallerViewModel::appForView(const InstalledApp &app) const
{
    const Removal removal = removalOf(app);
    const QString source = sourceOf(app);
    return UninstallerRows::app(app, removal, source);
}

QString UninstallerViewModel::sourceOf(const InstalledApp &app) const
{
    // The distribution flag is looked up for any application, but it makes a difference for
    // packaged ones alone.
    return UninstallerRows::source(app, removalOf(app), m_distributed.contains(app.id));
}

QVariantMap UninstallerViewModel::leftoverForView(const LeftoverItem &item) { return UninstallerRows::leftover(item); }

// With nothing selected the view gets an empty map, not a map of empty fields.
QVariantMap UninstallerViewModel::selectedAppForView() const { return selectedApp() ? appForView(*selectedApp()) : QVariantMap(); }

QVariantList UninstallerViewModel::leftoversForView() const { return UninstallerRows::leftovers(leftovers()); }
QVariantList UninstallerViewModel::orphansForView() const { return UninstallerRows::leftovers(orphanedLeftovers()); }
QVariantList UninstallerViewModel::filteredOrphansForView() const { return UninstallerRows::leftovers(filteredOrphans()); }
QVariantList UninstallerViewModel::updatesForView() const { return UninstallerRows::updates(updates()); }
QVariantMap UninstallerViewModel::updateMessagesForView() const { return UninstallerRows::updateMessages(updateMessages()); }
QVariantList UninstallerViewModel::installersForView() const { return UninstallerRows::installers(installers()); }

QString UninstallerViewModel::assistantSummary() const
{
    const std::optional<InstalledApp> &shown = selectedApp();
    // Without a selected application the summary lists the applications, one per line with its
    // size; with one it describes that application and its leftovers, as in "App: Atlas (0 KB)"
    // followed by "Leftover files: none".
    if (!shown) {
        QStringList lines;
        for (const InstalledApp &app : m_apps) {
            // Stops at 50 lines to bound the text. They are the first 50 of the full list, not the
            // largest and not the filtered ones.
            if (lines.size() == 50)
                break;
            lines.append(app.name + QStringLiteral(" \u2014 ") + sizeText(app.sizeBytes));
        }
        return lines.join(QLatin1Char('\n'));
    }
    QStringList files;
    for (const LeftoverItem &item : leftovers())
        files.append(item.name + QStringLiteral(" (") + sizeText(item.sizeBytes) + QLatin1Char(')'));
    return QStringLiteral("App: ") + shown->name + QStringLiteral(" (") + sizeText(shown->sizeBytes)
           + QStringLiteral(")\nLeftover files: ") + (files.isEmpty() ? QStringLiteral("none") : files.join(QStringLiteral(", ")));
}

// ---- Scan of installed applications -----------------------------------------------------

void UninstallerViewModel::loadApps()
{
    // Each call takes a new number, in demo mode too, so a listing still running from an earlier
    // call finds a different number and is thrown away.
    const quint64 generation = ++m_appsGeneration;
    if (demoMode()) {
        QList<InstalledApp> demo = m_services.demoApps ? m_services.demoApps() : QList<InstalledApp>();
        QHash<QString, Removal> removals = removalsOf(demo, m_services.removal);
        // The samples are not on this disk: what the system packaged is the distribution's.
        m_distributed.clear();
        // Filled before setApps() sends its signals, because the rows read it through sourceOf().
        for (auto it = removals.cbegin(); it != removals.cend(); ++it)
            if (it.value() == Removal::packaged)
                m_distributed.insert(it.key());
        setApps(std::move(demo), std::move(removals));
        setState(State::ready);
        return;
    }
    setState(State::loading);
    // The functions are copied into locals so that the worker captures no pointer to this object,
    // which may be gone before the listing ends.
    const auto appURLs = m_services.appURLs;
    const auto appInfo = m_services.appInfo;
    const auto removal = m_services.removal;
    auto listing = QtConcurrent::run([appURLs, appInfo, removal] { return AppInventory::listOnWorker(appURLs, appInfo, removal); });
    whenDone(this, listing, [this, generation](AppInventory::Listing listed) {
        if (generation != m_appsGeneration)
            return;
        // Goes in ahead of setApps(), whose signals make the views ask where each application came
        // from; otherwise they would see the previous scan's answer.
        m_distributed = std::move(std::get<2>(listed));
        setApps(std::move(std::get<0>(listed)), std::move(std::get<1>(listed)));
        // Ticks survive a reload for applications that are still listed. With a, b and c ticked
        // and b gone from the disk, a and c stay ticked.
        QSet<QString> kept;
        for (const InstalledApp &app : std::as_const(m_apps)) {
            if (m_selectedAppIDs.contains(app.id))
                kept.insert(app.id);
        }
        setSelectedAppIDs(kept);

        // The shown application is matched by id and copied out first, because setApp() replaces
        // the very record that selectedApp() returns.
        std::optional<InstalledApp> fresh;
        if (selectedApp()) {
            for (const InstalledApp &app : std::as_const(m_apps)) {
                if (app.id == selectedApp()->id) {
                    fresh = app;
                    break;
                }
            }
        }
        if (fresh) {
            // Still installed: the refreshed record, the same leftovers.
            m_detail->setApp(fresh);
        } else if (m_apps.isEmpty()) {
            m_detail->clear();
        } else {
            // The shown application is gone or there was none, so the first one takes its place.
            // Its leftovers are loaded as well, since those in the detail belong to another
            // application.
            m_detail->setApp(m_apps.first());
            loadLeftovers(m_apps.first());
        }
        setState(State::ready);
        // A finished scan brings the user back to the applications, also when it followed an
        // uninstall or an undo.
        setMode(Mode::apps);
        startFollowUps();
    });
}

void UninstallerViewModel::startFollowUps()
{
    // Runs after setApps(), because the update check is given m_apps as it is now; earlier it
    // would ask about the previous list. Demo mode returns from loadApps() before reaching this,
    // so its samples start no checks.
    checkUpdates();
    scanInstallers();
    setScanningLeftovers(true);
    scanOrphans();
}

void UninstallerViewModel::selectApp(const QString &id)
{
    // An id that is not in the list changes nothing, so a row that a reload has just removed can
    // be clicked without effect.
    for (const InstalledApp &app : std::as_const(m_apps)) {
        if (app.id == id) {
            select(app);
            return;
        }
    }
}

void UninstallerViewModel::select(const InstalledApp &app) { m_detail->select(app); }

void UninstallerViewModel::loadLeftovers(const InstalledApp &app) { m_detail->loadLeftovers(app); }

// ---- Uninstalling -----------------------------------------------------------------------

QList<InstalledApp> UninstallerViewModel::uninstallTargets(const QStringList &ids) const
{
    // The result follows the order of the application list and holds an application once, even if
    // its id was given twice. Unknown ids and applications that cannot be uninstalled drop out
    // silently; both ways to uninstall pass through here.
    const QSet<QString> wanted(ids.cbegin(), ids.cend());
    QList<InstalledApp> targets;
    for (const InstalledApp &app : m_apps) {
        if (wanted.contains(app.id) && canUninstall(removalOf(app)))
            targets.append(app);
    }
    return targets;
}

void UninstallerViewModel::uninstallSelected()
{
    if (m_selectedAppIDs.isEmpty())
        return;
    // Goes through the list of ticked rows, so a ticked id without an application is dropped
    // before the targets are looked up.
    runUninstall(uninstallTargets(selectedAppIDList()));
}

void UninstallerViewModel::uninstallApps(const QStringList &ids)
{
    if (ids.isEmpty())
        return;
    runUninstall(uninstallTargets(ids));
}

void UninstallerViewModel::runUninstall(const QList<InstalledApp> &targets)
{
    // Names left from an earlier run are cleared at the start; this run's own names come with its
    // outcome.
    setNotRemoved({});
    // The leftovers the question showed for exactly these applications, as ticked there;
    // a question still looking for them showed none, so none go.
    std::optional<QSet<QString>> chosen;
    // `chosen` has three meanings: no value when no question was open for these applications, an
    // empty set when one was but nothing in it was ticked, and otherwise the paths of the ticked
    // leftovers. The first two must not be merged.
    if (m_removalQuestion.value(QStringLiteral("kind")).toString() == QLatin1String("apps")) {
        const QStringList asked = m_removalQuestion.value(QStringLiteral("ids")).toStringList();
        QStringList ids;
        for (const InstalledApp &app : targets)
            ids.append(app.id);
        // Compared as sets, so order does not matter: a question for a and b fits targets b and a.
        // One for a, b and c does not fit targets a and b, and its ticks are then not used.
        if (QSet<QString>(asked.cbegin(), asked.cend()) == QSet<QString>(ids.cbegin(), ids.cend())) {
            chosen = QSet<QString>();
            for (const QVariant &row : m_removalQuestion.value(QStringLiteral("leftovers")).toList()) {
                const QVariantMap leftover = row.toMap();
                if (leftover.value(QStringLiteral("ticked")).toBool())
                    chosen->insert(leftover.value(QStringLiteral("path")).toString());
            }
        }
    }
    // Comes after the ticks have been read, as it empties the question. It also moves the
    // question's generation on, so a leftover search still running cannot reopen it during the
    // uninstall.
    dismissRemovalQuestion();
    setState(State::uninstalling);
    // The demo's end is queued and not called directly, so this function returns in the
    // uninstalling state before the list is loaded again.
    if (demoMode()) {
        // The sample records stand for nothing on this disk: nothing is touched or recorded.
        QMetaObject::invokeMethod(this, [this] { finishUninstall(); }, Qt::QueuedConnection);
        return;
    }
    // From here on the worker needs copies: it captures no pointer to this object, and m_apps may
    // be replaced by a reload while the job runs.
    const QList<InstalledApp> listed = m_apps;
    const QStringList roots = m_services.appRoots();
    const auto find = m_services.findLeftovers;
    const QString label = QStringLiteral("module.Applications");
    const RemovalService::Actors actors = m_services.actors;
    // How each target is to be removed is settled now and travels with the job, since removalOf()
    // reads members that must not be touched from the worker.
    QHash<QString, Removal> confirmed;
    for (const InstalledApp &app : targets)
        confirmed.insert(app.id, removalOf(app));
    whenDone(this, QtConcurrent::run([targets, listed, roots, find, label, confirmed, chosen, actors] {
        return AppUninstall::uninstallOnWorker(targets, listed, roots, find, label, confirmed, chosen, actors);
    }), [this](const UninstallOutcome &outcome) {
            // One record of everything the uninstall removed: the applications' own
            // files and their leftovers.
            RemovalService::record(outcome.result);
            // A run that attempted nothing leaves the previous result standing instead of showing
            // an empty one.
            if (!outcome.result.outcomes.isEmpty())
                showResult(QStringLiteral("apps"), RemovalService::forView(outcome.result));
            setNotRemoved(outcome.notRemoved);
            // Runs whether or not everything could be removed; the new scan, not this outcome,
            // decides which applications are still listed.
            finishUninstall();
        });
}

void UninstallerViewModel::finishUninstall()
{
    // Selection and detail are emptied before the reload, so its callback finds no shown
    // application to keep and chooses the first one.
    setSelectedAppIDs({});
    m_detail->clear();
    loadApps();
}

void UninstallerViewModel::uninstallDropped(const QList<QUrl> &urls)
{
    // A drop without any program ends here, before the counter moves, so it does not cancel an
    // earlier drop that is still being matched.
    const QList<QUrl> programs = AppUninstall::droppedPrograms(urls);
    if (programs.isEmpty())
        return;
    // If a second drop arrives while the first is still being matched, the first one's answer is
    // discarded.
    const quint64 generation = ++m_dropGeneration;
    const QList<InstalledApp> listed = m_apps;
    using Match = QPair<QStringList, QStringList>; // rows, names without a row
    whenDone(this, QtConcurrent::run([programs, listed] {
        QStringList unmatched;
        const QStringList ids = AppUninstall::rowsForDrop(programs, listed, &unmatched);
        return Match(ids, unmatched);
    }), [this, generation](const Match &match) {
            if (generation != m_dropGeneration)
                return;
            QStringList said;
            // Up to two sentences are collected, one for programs without a row and one for rows
            // that cannot be uninstalled, and shown as one message. A drop that matched cleanly
            // shows none.
            if (!match.second.isEmpty())
                said.append(localized(QStringLiteral("apps.drop.noRow"),
                                      {int(match.second.size()), match.second.join(QStringLiteral(", "))}));
            // A row that cannot be uninstalled here (the system's, a package's) is named.
            QStringList rows;
            QStringList notHere;
            // Goes through the list as it is now, not the copy the worker had, so an application
            // that vanished in between is neither offered nor named.
            for (const InstalledApp &app : std::as_const(m_apps)) {
                if (!match.first.contains(app.id))
                    continue;
                if (canUninstall(removalOf(app)))
                    rows.append(app.id);
                else
                    notHere.append(app.name);
            }
            if (!notHere.isEmpty())
                said.append(localized(QStringLiteral("apps.drop.notHere"), {notHere.join(QStringLiteral(", "))}));
            if (!said.isEmpty())
                showResult(QStringLiteral("drop"), {{QStringLiteral("message"), said.join(QLatin1Char(' '))}});
            // Nothing is removed here. The rows go out with the signal, and uninstalling them
            // takes a separate call.
            if (!rows.isEmpty())
                Q_EMIT dropMatched(rows);
        });
}

// ---- The question and the result --------------------------------------------------------

void UninstallerViewModel::setRemovalQuestion(const QVariantMap &question)
{
    // Compares the whole map, rows and ticks included, so one changed tick is enough for a signal
    // and an identical question sends none.
    if (m_removalQuestion == question)
        return;
    m_removalQuestion = question;
    Q_EMIT removalQuestionChanged();
}

void UninstallerViewModel::dismissRemovalQuestion()
{
    // Clearing the map is not enough: a plan still being made would publish itself afterwards and
    // open the question again. The new number makes publish() drop it.
    ++m_questionGeneration;
    setRemovalQuestion({});
}

void UninstallerViewModel::showResult(const QString &kind, QVariantMap result)
{
    // The kind is added to the function's own copy of the map, replacing any kind in it. Unlike
    // the question, a result is signalled even if it equals the last one, so the same outcome
    // twice is shown twice.
    result.insert(QStringLiteral("kind"), kind);
    m_removalResult = result;
    Q_EMIT removalResultChanged();
}

void UninstallerViewModel::askRemoval(const QString &kind, const QStringList &ids, bool shred)
{
    // The question appears in two steps: at once with "loading" set, then complete when the worker
    // is done. A newer question or a dismissal in between changes the number, and the late answer
    // is dropped.
    const quint64 generation = ++m_questionGeneration;
    QVariantMap question;
    QVariantMap base{{QStringLiteral("kind"), kind}, {QStringLiteral("shred"), shred}, {QStringLiteral("loading"), true}};
    const auto publish = [this, generation](const QVariantMap &made) {
        if (generation == m_questionGeneration)
            setRemovalQuestion(made);
    };
    if (kind == QLatin1String("apps")) {
        question = uninstallPlan(ids);
        // Merges the base into the plan and overrides equal keys, so kind, shred and loading are
        // the ones set here.
        question.insert(base);
        question.insert(QStringLiteral("leftovers"), QVariantList());
        question.insert(QStringLiteral("leftoverBytes"), 0);
        setRemovalQuestion(question);
        // Uses the ids the plan returned, not the caller's, so the leftovers are searched for the
        // applications the question names.
        const QList<InstalledApp> targets = uninstallTargets(question.value(QStringLiteral("ids")).toStringList());
        QHash<QString, Removal> confirmed;
        for (const InstalledApp &app : targets)
            confirmed.insert(app.id, removalOf(app));
        // Demo mode's samples are not on this disk: their leftovers are the samples'.
        const auto find = demoMode() && m_services.demoLeftovers ? m_services.demoLeftovers : m_services.findLeftovers;
        // Read on this side and handed over as a value, so the worker does not ask for the mode
        // itself.
        const bool demo = demoMode();
        whenDone(this, QtConcurrent::run([targets, find, confirmed, demo] {
            const QList<LeftoverItem> found = AppUninstall::leftoversOnWorker(targets, find, confirmed);
            if (!demo)
                return AppUninstall::leftoverRows(found);
            // The rows carry the keys that are read later: path and ticked by runUninstall(),
            // reason and bytes by setQuestionLeftoverTicked(). The empty reason is what lets a
            // sample be unticked and ticked again.
            QVariantList rows;
            for (const LeftoverItem &item : found)
                rows.append(QVariantMap{{QStringLiteral("path"), item.path}, {QStringLiteral("name"), item.name},
                                        {QStringLiteral("owner"), item.parentName.value_or(QString())},
                                        {QStringLiteral("bytes"), item.sizeBytes},
                                        {QStringLiteral("sizeText"), sizeText(item.sizeBytes)},
                                        {QStringLiteral("ticked"), true}, {QStringLiteral("reason"), QString()}});
            return rows;
        }), [question, publish](const QVariantList &rows) mutable {
                // Counts ticked rows alone: 300 ticked, 500 unticked and 200 ticked make 500.
                // setQuestionLeftoverTicked() has to add up the same way, or the total would jump
                // at the first click.
                qint64 bytes = 0;
                for (const QVariant &row : rows)
                    if (row.toMap().value(QStringLiteral("ticked")).toBool())
                        bytes += row.toMap().value(QStringLiteral("bytes")).toLongLong();
                question.insert(QStringLiteral("leftovers"), rows);
                question.insert(QStringLiteral("leftoverBytes"), bytes);
                question.insert(QStringLiteral("loading"), false);
                publish(question);
            });
        return;
    }
    QList<RemovalPlan::Item> items;
    if (kind == QLatin1String("leftovers")) {
        for (const LeftoverItem &item : m_orphanList->withIDs(ids))
            items.append({item.path, item.name});
    } else if (kind == QLatin1String("installers")) {
        for (const InstallerItem &item : m_installerList->withIDs(ids))
            items.append({item.path, item.name});
    } else {
        // An unknown kind puts up no question and leaves the shown one in place.
        return;
    }
    // Added to the base and not just to the first question, so the ids are still there after the
    // base is merged into the finished plan.
    base.insert(QStringLiteral("ids"), ids);
    setRemovalQuestion(base);
    whenDone(this, QtConcurrent::run([items, shred] { return RemovalQuestion::forView(ItemRemoval::planOnWorker(items, shred)); }),
             [base, publish](QVariantMap made) {
                 // The base still says "loading" is true, so it has to be merged before the flag
                 // is set to false; the other way round the question would load forever.
                 made.insert(base);
                 made.insert(QStringLiteral("loading"), false);
                 publish(made);
             });
}

void UninstallerViewModel::setQuestionLeftoverTicked(const QString &path, bool ticked)
{
    // While the leftover search is running this list is empty, so a tick finds no row and changes
    // nothing.
    QVariantList rows = m_removalQuestion.value(QStringLiteral("leftovers")).toList();
    qint64 bytes = 0;
    bool changed = false;
    for (QVariant &row : rows) {
        // toMap() returns a copy, so a changed tick has to be written back into the row or it
        // would be lost.
        QVariantMap leftover = row.toMap();
        // A leftover the plan keeps cannot be ticked.
        if (leftover.value(QStringLiteral("path")).toString() == path
            && leftover.value(QStringLiteral("reason")).toString().isEmpty()
            && leftover.value(QStringLiteral("ticked")).toBool() != ticked) {
            leftover.insert(QStringLiteral("ticked"), ticked);
            row = leftover;
            changed = true;
        }
        // The total is added up anew over all rows in the same pass, after the change, instead of
        // being adjusted by one row's size.
        if (leftover.value(QStringLiteral("ticked")).toBool())
            bytes += leftover.value(QStringLiteral("bytes")).toLongLong();
    }
    if (!changed)
        return;
    QVariantMap question = m_removalQuestion;
    question.insert(QStringLiteral("leftovers"), rows);
    question.insert(QStringLiteral("leftoverBytes"), bytes);
    // The ticks live in the question and nowhere else; runUninstall() takes its choice of
    // leftovers from there.
    setRemovalQuestion(question);
}

void UninstallerViewModel::undoRemoval()
{
    // A second call while an undo is running is ignored, as is a call when the shown result does
    // not offer one.
    if (m_undoing || !m_removalResult.value(QStringLiteral("canUndo")).toBool())
        return;
    // Only a batch of this screen is put back from here.
    TrashUndo &trash = TrashUndo::shared();
    // A pending batch with entries counts as the newest; without one the last recorded operation
    // does. If there is neither, the label is empty and does not match below.
    const std::optional<TrashUndoOperation> last = trash.lastOperation();
    const QString newest = trash.pending() && !trash.pending()->entries.isEmpty() ? trash.pending()->label
                           : last                                                 ? last->label
                                                                                  : QString();
    // Has to be the same text that runUninstall() gives its removals as a label, or uninstalls
    // could no longer be undone from here.
    if (newest != QStringLiteral("module.Applications"))
        return;
    // Set before the undo starts, because the undoFinished handler ignores the signal while the
    // flag is down. The handler lowers it again.
    m_undoing = true;
    // The text and the refresh come with TrashUndo::undoFinished.
    trash.undoLast();
}

// ---- Orphaned leftovers -----------------------------------------------------------------

void UninstallerViewModel::scanOrphans() { m_orphanList->scan(); }

// Returns nothing here: the outcome comes back through the helper's removalFinished signal and is
// shown from there, as it is for installers.
void UninstallerViewModel::deleteOrphans(const QList<LeftoverItem> &items, bool shred) { m_orphanList->remove(items, shred); }

void UninstallerViewModel::deleteOrphanIDs(const QStringList &ids, bool shred) { deleteOrphans(m_orphanList->withIDs(ids), shred); }

// ---- Installers -------------------------------------------------------------------------

void UninstallerViewModel::scanInstallers() { m_installerList->scan(); }

// Removes what the list holds at this moment, without regard to any ticks; for chosen rows there
// is deleteInstallerIDs().
void UninstallerViewModel::deleteInstallers(bool shred) { m_installerList->remove(m_installerList->items(), shred); }

void UninstallerViewModel::deleteInstallerIDs(const QStringList &ids, bool shred)
{
    m_installerList->remove(m_installerList->withIDs(ids), shred);
}

void UninstallerViewModel::trashInstaller(const QString &id) { m_installerList->trash(id); }

// ---- Updates ----------------------------------------------------------------------------

void UninstallerViewModel::checkUpdates() { m_updateChecks->check(m_apps); }

void UninstallerViewModel::openUpdate(const AppUpdate &update) { m_updateChecks->open(update); }

// For callers that hold no more than a row's id, as QML does; openUpdate() takes the whole record.
void UninstallerViewModel::openUpdateID(const QString &id) { m_updateChecks->openID(id); }

// ---- Files ------------------------------------------------------------------------------

void UninstallerViewModel::revealPath(const QString &path) { revealInFinder(path); }

void UninstallerViewModel::openPath(const QString &path)
{
    // An empty path is passed over in silence instead of being handed on.
    if (!path.isEmpty())
        openOrBeep(path);
}
