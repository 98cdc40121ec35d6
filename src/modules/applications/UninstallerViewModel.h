#pragma once

#include "engine/RemovalService.h"
#include "engine/ScanModels.h"
#include "modules/applications/AppDetail.h"
#include "modules/applications/AppUpdate.h"
#include "modules/applications/DownloadedInstallers.h"
#include "modules/applications/InstallerFinder.h"
#include "modules/applications/OrphanedLeftovers.h"
#include "modules/applications/UpdateChecks.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

// Everything the Applications screen knows: the installed applications with their
// sizes and dates, the one shown in detail with its leftovers, the ticked ones, the
// updates of other applications, the installers in Downloads and the leftovers of
// applications removed earlier.
//
// Lives on the main thread. Listing, reading, searching and every deletion run on
// worker threads and report back here. Every scan, search and check carries a
// generation: only the newest result is published, and the leftovers shown always
// belong to the selected application.
//
// The screen's facade: the application shown with its leftovers (AppDetail), the
// orphaned leftovers (OrphanedLeftovers), the installers (DownloadedInstallers) and the
// updates (UpdateChecks) are kept by helpers it owns; listing and filtering
// (AppInventory), uninstalling (AppUninstall), the rows (UninstallerRows) and the
// names of its options (UninstallerNames) are done by free functions.
class UninstallerViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")

    Q_PROPERTY(QString state READ stateName NOTIFY stateChanged)
    Q_PROPERTY(QString mode READ modeName WRITE setModeName NOTIFY modeChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString sort READ sortName WRITE setSortName NOTIFY sortChanged)
    Q_PROPERTY(QString filter READ filterName WRITE setFilterName NOTIFY filterChanged)
    Q_PROPERTY(QString leftoverFilter READ leftoverFilterName WRITE setLeftoverFilterName NOTIFY leftoverFilterChanged)
    Q_PROPERTY(QString leftoverSort READ leftoverSortName WRITE setLeftoverSortName NOTIFY leftoverSortChanged)
    Q_PROPERTY(int appCount READ appCount NOTIFY appsChanged)
    Q_PROPERTY(QVariantList filteredApps READ filteredAppsForView NOTIFY filteredAppsChanged)
    Q_PROPERTY(qint64 maxAppSize READ maxAppSize NOTIFY appsChanged)
    Q_PROPERTY(QStringList selectedAppIDs READ selectedAppIDList WRITE setSelectedAppIDList NOTIFY selectedAppIDsChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedAppIDsChanged)
    Q_PROPERTY(qint64 selectedSize READ selectedSize NOTIFY selectedAppIDsChanged)
    Q_PROPERTY(QVariantMap selectedApp READ selectedAppForView NOTIFY selectedAppChanged)
    Q_PROPERTY(bool hasSelectedApp READ hasSelectedApp NOTIFY selectedAppChanged)
    Q_PROPERTY(QVariantList leftovers READ leftoversForView NOTIFY leftoversChanged)
    Q_PROPERTY(bool isLoadingLeftovers READ isLoadingLeftovers NOTIFY leftoversChanged)
    Q_PROPERTY(QVariantList orphanedLeftovers READ orphansForView NOTIFY orphansChanged)
    Q_PROPERTY(QVariantList filteredOrphans READ filteredOrphansForView NOTIFY filteredOrphansChanged)
    Q_PROPERTY(int aiOrphanCount READ aiOrphanCount NOTIFY orphansChanged)
    Q_PROPERTY(bool isScanningLeftovers READ isScanningLeftovers WRITE setScanningLeftovers NOTIFY orphanScanChanged)
    Q_PROPERTY(bool hasScannedLeftovers READ hasScannedLeftovers NOTIFY orphanScanChanged)
    Q_PROPERTY(QVariantList updates READ updatesForView NOTIFY updatesChanged)
    Q_PROPERTY(bool isCheckingUpdates READ isCheckingUpdates NOTIFY updatesChanged)
    Q_PROPERTY(QVariantMap updateMessages READ updateMessagesForView NOTIFY updateMessagesChanged)
    Q_PROPERTY(QVariantList installers READ installersForView NOTIFY installersChanged)
    Q_PROPERTY(QString assistantSummary READ assistantSummary NOTIFY assistantSummaryChanged)
    Q_PROPERTY(bool demoMode READ demoMode CONSTANT)
    // The names of the applications the last uninstall could not remove.
    Q_PROPERTY(QStringList notRemoved READ notRemoved NOTIFY notRemovedChanged)
    // The question before a removal, built from its plan (see askRemoval()); empty when
    // none is asked.
    Q_PROPERTY(QVariantMap removalQuestion READ removalQuestion NOTIFY removalQuestionChanged)
    // What the last removal did (RemovalService::forView: message, removed, bytes,
    // failed, refused, canUndo, problems) with its "kind"; empty before the first.
    Q_PROPERTY(QVariantMap removalResult READ removalResult NOTIFY removalResultChanged)

public:
    enum class State { idle, loading, ready, uninstalling };
    enum class Mode { apps, updates, installers, leftovers };
    enum class FilterOption { all, appStore, downloaded };
    enum class SortOption { name, size, installDate, lastUsed };
    enum class LeftoverSort { size, name };
    enum class LeftoverFilter { all, ai, other };
    // What uninstalling an application takes away. The first three cannot be uninstalled
    // here: the system's own, an entry of the system's package manager, a snap.
    enum class Removal {
        system,
        packaged,
        snap,
        bundle,   // the bundle is deleted permanently
        flatpak,  // Flatpak uninstalls it
        program,  // the user's entry and its program in the home folder go to the Trash
        launcher, // the user's entry goes to the Trash; its program stays installed
        ownCopy,  // the user's copy of a system entry goes to the Trash; the system's returns
    };
    static bool canUninstall(Removal removal) { return removal > Removal::snap; }
    static QString removalName(Removal removal);

    // How the parts that reach outside are done; tests replace some of them. The
    // blocking ones run on worker threads; the update checks are called on this thread.
    struct Services
    {
        std::function<QList<QUrl>()> appURLs;
        std::function<InstalledApp(const QUrl &)> appInfo;
        std::function<QList<LeftoverItem>(const InstalledApp &)> findLeftovers;
        // How an application would be removed (blocking: it may read its entry).
        std::function<Removal(const InstalledApp &)> removal;
        std::function<QList<LeftoverItem>()> findOrphans;
        std::function<QList<InstallerItem>()> findInstallers;
        std::function<QFuture<QList<AppUpdate>>(const QList<InstalledApp> &)> storeUpdates;
        std::function<QFuture<QList<AppUpdate>>(const QList<InstalledApp> &)> feedUpdates;
        // The Flatpak remotes' and the distribution's package manager's updates.
        std::function<QFuture<QList<AppUpdate>>(const QList<InstalledApp> &)> flatpakUpdates;
        std::function<QFuture<QList<AppUpdate>>(const QList<InstalledApp> &)> packageUpdates;
        // The folders whose bundles may be deleted although the folder is protected.
        std::function<QStringList()> appRoots;
        // Demo mode's sample apps and the sample leftovers of one of them; the program
        // hands in demo data's builders. Without them demo mode lists nothing.
        std::function<QList<InstalledApp>()> demoApps;
        std::function<QList<LeftoverItem>(const InstalledApp &)> demoLeftovers;
        // How removals move to the Trash, delete and shred; the engine's own when unset.
        RemovalService::Actors actors;
        static Services standard();
    };

    // The scene steps of the "video-uninstall" demo, after creation.
    static constexpr int demoUninstallingMs = 4500;
    static constexpr int demoRemovedMs = 6000;

    explicit UninstallerViewModel(QObject *parent = nullptr);
    UninstallerViewModel(Services services, QObject *parent = nullptr);
    ~UninstallerViewModel() override;

    // Registers the factory with the main window (called once at start-up); the demo
    // builders go into every view model it makes.
    static void registerModule(std::function<QList<InstalledApp>()> demoApps,
                               std::function<QList<LeftoverItem>(const InstalledApp &)> demoLeftovers);

    // Raw values, as the screen's tab bar and menus show them, in case order.
    static QStringList modeRawValues();
    static QStringList filterRawValues();
    static QStringList sortRawValues();
    static QStringList leftoverSortRawValues();
    static QStringList leftoverFilterRawValues();

    State state() const { return m_state; }
    QString stateName() const;
    Mode mode() const { return m_mode; }
    QString modeName() const;
    void setMode(Mode mode);
    void setModeName(const QString &name);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    SortOption sort() const { return m_sort; }
    QString sortName() const;
    void setSort(SortOption sort);
    void setSortName(const QString &name);
    FilterOption filter() const { return m_filter; }
    QString filterName() const;
    void setFilter(FilterOption filter);
    void setFilterName(const QString &name);
    LeftoverFilter leftoverFilter() const { return m_leftoverFilter; }
    QString leftoverFilterName() const;
    void setLeftoverFilter(LeftoverFilter filter);
    void setLeftoverFilterName(const QString &name);
    LeftoverSort leftoverSort() const { return m_leftoverSort; }
    QString leftoverSortName() const;
    void setLeftoverSort(LeftoverSort sort);
    void setLeftoverSortName(const QString &name);

    const QList<InstalledApp> &apps() const { return m_apps; }
    int appCount() const { return int(m_apps.size()); }
    QList<InstalledApp> filteredApps() const;
    QVariantList filteredAppsForView() const;
    QList<InstalledApp> selectedApps() const;
    qint64 selectedSize() const;
    int selectedCount() const { return int(selectedApps().size()); }
    qint64 maxAppSize() const;

    const QSet<QString> &selectedAppIDs() const { return m_selectedAppIDs; }
    void setSelectedAppIDs(const QSet<QString> &ids);
    QStringList selectedAppIDList() const;
    void setSelectedAppIDList(const QStringList &ids);
    Q_INVOKABLE void toggleApp(const QString &id);
    Q_INVOKABLE bool isTicked(const QString &id) const { return m_selectedAppIDs.contains(id); }

    const std::optional<InstalledApp> &selectedApp() const { return m_detail->app(); }
    bool hasSelectedApp() const { return m_detail->app().has_value(); }
    QVariantMap selectedAppForView() const;
    const QList<LeftoverItem> &leftovers() const { return m_detail->leftovers(); }
    QVariantList leftoversForView() const;
    bool isLoadingLeftovers() const { return m_detail->isLoadingLeftovers(); }

    const QList<LeftoverItem> &orphanedLeftovers() const { return m_orphanList->items(); }
    QVariantList orphansForView() const;
    QList<LeftoverItem> filteredOrphans() const;
    QVariantList filteredOrphansForView() const;
    int aiOrphanCount() const;
    bool isScanningLeftovers() const { return m_orphanList->isScanning(); }
    void setScanningLeftovers(bool scanning);
    bool hasScannedLeftovers() const { return m_orphanList->hasScanned(); }

    const QList<AppUpdate> &updates() const { return m_updateChecks->updates(); }
    QVariantList updatesForView() const;
    bool isCheckingUpdates() const { return m_updateChecks->isChecking(); }
    QHash<QString, QString> updateMessages() const { return m_updateChecks->messages(); }
    QVariantMap updateMessagesForView() const;

    const QList<InstallerItem> &installers() const { return m_installerList->items(); }
    QVariantList installersForView() const;

    QString assistantSummary() const;
    bool demoMode() const;
    const QStringList &notRemoved() const { return m_notRemoved; }
    const QVariantMap &removalQuestion() const { return m_removalQuestion; }
    const QVariantMap &removalResult() const { return m_removalResult; }

    // Lists the installed applications, then checks for updates and scans installers and
    // orphaned leftovers without waiting for them.
    Q_INVOKABLE void loadApps();
    // Shows an application with its leftovers (nothing happens for the one shown).
    void select(const InstalledApp &app);
    Q_INVOKABLE void selectApp(const QString &id);
    // Searches the leftovers of an application for the detail list.
    void loadLeftovers(const InstalledApp &app);

    // How a listed application would be removed, as the last scan found it.
    Removal removalOf(const InstalledApp &app) const;
    // What uninstalling the listed applications among `ids` does, for the confirmation:
    // "ids" (those that can be uninstalled), "count", "titleKey", "buttonKey" and
    // "buttonArgs", and "lines", each a text key with its "args".
    Q_INVOKABLE QVariantMap uninstallPlan(const QStringList &ids) const;
    // Removes the ticked applications that can be uninstalled, on the removal road: one
    // record, the result in removalResult, the list scanned again. Leftover files go to
    // the Trash, and only with an application whose own files were removed; where the
    // question (askRemoval) listed them for these applications, only those it left ticked.
    Q_INVOKABLE void uninstallSelected();
    // The same for the listed applications among `ids` (what a confirmation showed).
    Q_INVOKABLE void uninstallApps(const QStringList &ids);
    // Dropped programs are treated as their rows: a bundle (a name ending exactly in
    // ".app"), a desktop entry or an AppImage is matched to the listed application it
    // stands for, and dropMatched() hands those rows to the screen, which asks as for
    // the Uninstall button. Nothing is removed here; a drop that matches no row says so
    // in removalResult.
    Q_INVOKABLE void uninstallDropped(const QList<QUrl> &urls);

    // Builds the question before a removal from its plan, off the main thread, and
    // publishes it in removalQuestion: `kind` "apps" (what uninstallPlan() says, with
    // every leftover folder the uninstall would take, each with its size and its own
    // tick), "leftovers" or "installers" (RemovalQuestion::forView of the items among
    // `ids`, to the Trash or, with `shred`, shredded). The map keeps "kind", "ids",
    // "shred" and "loading" (true until the plan is made).
    Q_INVOKABLE void askRemoval(const QString &kind, const QStringList &ids, bool shred);
    // Ticks or unticks one leftover of the uninstall question: an unticked one stays.
    Q_INVOKABLE void setQuestionLeftoverTicked(const QString &path, bool ticked);
    // The question was answered or closed.
    Q_INVOKABLE void dismissRemovalQuestion();
    // Puts back what the last removal moved to the Trash, then shows the lists again.
    Q_INVOKABLE void undoRemoval();

    // Orphaned leftovers: a new scan; removal to the Trash or by shredding, recorded once,
    // its result in removalResult.
    Q_INVOKABLE void scanOrphans();
    void deleteOrphans(const QList<LeftoverItem> &items, bool shred);
    // The listed orphans among `ids`.
    Q_INVOKABLE void deleteOrphanIDs(const QStringList &ids, bool shred);

    // Installers in Downloads: a new scan; removal of all, or of those among `ids`.
    Q_INVOKABLE void scanInstallers();
    Q_INVOKABLE void deleteInstallers(bool shred);
    Q_INVOKABLE void deleteInstallerIDs(const QStringList &ids, bool shred);

    // Moves one installer to the Trash at once, without a question: its row goes only
    // when it moved, the removal is recorded, and the result offers Undo.
    Q_INVOKABLE void trashInstaller(const QString &id);
    // Shows a path in the file manager; opens an application or a file.
    Q_INVOKABLE void revealPath(const QString &path);
    Q_INVOKABLE void openPath(const QString &path);

    // Updates of other applications.
    Q_INVOKABLE void checkUpdates();
    void openUpdate(const AppUpdate &update);
    Q_INVOKABLE void openUpdateID(const QString &id);

    // The summary's size text: "0 KB" for nothing.
    static QString sizeText(qint64 bytes);
    QVariantMap appForView(const InstalledApp &app) const;
    // Where an app came from, for its panel: "flatpak", "snap", "distribution", "own",
    // or for a bundle "appStore" / "downloaded". The view's "source" is this name and its
    // "sourceKey" the text "apps.info.<name>".
    QString sourceOf(const InstalledApp &app) const;
    static QVariantMap leftoverForView(const LeftoverItem &item);

Q_SIGNALS:
    void stateChanged();
    void modeChanged();
    void searchTextChanged();
    void sortChanged();
    void filterChanged();
    void leftoverFilterChanged();
    void leftoverSortChanged();
    void appsChanged();
    void filteredAppsChanged();
    void selectedAppIDsChanged();
    void selectedAppChanged();
    void leftoversChanged();
    void orphansChanged();
    void filteredOrphansChanged();
    void orphanScanChanged();
    void updatesChanged();
    void updateMessagesChanged();
    void installersChanged();
    void assistantSummaryChanged();
    void notRemovedChanged();
    void removalQuestionChanged();
    void removalResultChanged();
    // The listed applications (ids) a drop stands for; the screen asks before removing them.
    void dropMatched(const QStringList &ids);
    // A removal of orphans or installers finished (after its statistics were recorded).
    void orphansDeleted();
    void installersDeleted();

private:
    void setState(State state);
    void setApps(QList<InstalledApp> apps, QHash<QString, Removal> removals);
    void setNotRemoved(const QStringList &names);
    void startFollowUps();
    void runUninstall(const QList<InstalledApp> &targets);
    void setRemovalQuestion(const QVariantMap &question);
    void showResult(const QString &kind, QVariantMap result);
    QList<InstalledApp> uninstallTargets(const QStringList &ids) const;
    void finishUninstall();
    void seedDemo();
    void scheduleDemoUninstall();

    Services m_services;
    State m_state = State::idle;
    Mode m_mode = Mode::apps;
    // The application shown with its leftovers, the orphaned leftovers, the installers
    // and the updates, each with its searches (children of this object; their signals
    // are passed on as this one's).
    AppDetail *m_detail = nullptr;
    OrphanedLeftovers *m_orphanList = nullptr;
    DownloadedInstallers *m_installerList = nullptr;
    UpdateChecks *m_updateChecks = nullptr;
    LeftoverFilter m_leftoverFilter = LeftoverFilter::all;
    LeftoverSort m_leftoverSort = LeftoverSort::size;
    QList<InstalledApp> m_apps;
    QHash<QString, Removal> m_removals; // by app id, for the apps listed
    // The listed apps of the system's folders that came with the distribution, by id.
    QSet<QString> m_distributed;
    QString m_searchText;
    QSet<QString> m_selectedAppIDs;
    SortOption m_sort = SortOption::name;
    FilterOption m_filter = FilterOption::all;
    QStringList m_notRemoved;
    QVariantMap m_removalQuestion;
    QVariantMap m_removalResult;
    // An undo asked here is running: its end refreshes the lists.
    bool m_undoing = false;
    quint64 m_questionGeneration = 0;
    quint64 m_dropGeneration = 0;

    // The generation of the newest listing of applications, which can finish late.
    quint64 m_appsGeneration = 0;
};
