/*
 * Exercises UninstallerViewModel from scan to removal, partly on scripted app lists and partly on
 * real bundles and files written under the sandbox home. Scripted tests fill a ScriptedApps, build
 * the view model from its services() and start a scan; tests on real bundles take
 * Services::standard() and replace its update sources. The view model answers asynchronously, so a
 * test starts an action, waits with waitReady() or a QTRY macro, and then compares lists, signals
 * and files. Freed bytes and undo records live in process-wide objects that have to be reset
 * between tests, or counts from one would show up in the next.
 */
#include "FixtureTree.h"
#include "TestMain.h"

#include "AppFixtures.h"
#include "FakeClock.h"
#include "FakeTimers.h"
#include "FakeServices.h"
#include "engine/HistoryLog.h"
#include "engine/ProgressTracker.h"
#include "engine/TrashUndo.h"
#include "platform/UserDefaults.h"
#include "settings/ByteCount.h"
#include "settings/Localization.h"
#include "settingsui/DemoData.h"

#include <QDirIterator>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

#include <atomic>
#include <memory>

#include <sys/stat.h>

namespace {

// The id and the path are the same string, which is why tests can select or tick an app by writing
// its path. Nothing is created on disk, so these records suit scripted scans and not removals that
// must find a bundle.
InstalledApp record(const QString &name, qint64 size = 1000, std::optional<QDateTime> installed = std::nullopt,
                    bool store = false)
{
    InstalledApp a;
    a.id = a.path = "/fixture/" + name + ".app";
    a.name = name;
    // Lower-cased and stripped of spaces, so "Photo Studio" gets com.example.photostudio while its
    // path keeps the capitals and the space.
    a.bundleID = "com.example." + name.toLower().remove(' ');
    a.sizeBytes = size;
    a.installDate = installed;
    a.isFromAppStore = store;
    return a;
}

// As with record(), the id doubles as the path. Without an explicit path the item points below
// /fixture/Library and serves list tests; tests that really remove something pass a path they have
// written before.
LeftoverItem orphan(const QString &name, qint64 size, bool ai, const QString &path = {})
{
    LeftoverItem l;
    l.id = l.path = path.isEmpty() ? "/fixture/Library/" + name : path;
    l.name = name;
    l.sizeBytes = size;
    l.isAI = ai;
    return l;
}

QStringList names(const QList<InstalledApp> &apps)
{
    QStringList out;
    for (const auto &a : apps)
        out.append(a.name);
    return out;
}

// Creates the missing parent folders first, since opening a file for writing does not. The file is
// flushed and closed when f goes out of scope, so a caller can measure it right after the call. A
// failed QVERIFY leaves just this helper: the test is marked failed, but its caller runs on.
void writeFile(const QString &path, const QByteArray &bytes = QByteArray(5000, 'x'))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// exists() follows links and reports a dangling one as missing, so the link itself is asked about
// separately. That matters after removals, where a leftover link must count as still present.
bool there(const QString &path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

// What the disk holds for the paths, as du counts it: the allocated bytes of the regular
// files at or below them, links never followed.
qint64 onDisk(const QStringList &paths)
{
    qint64 total = 0;
    const auto add = [&total](const QString &file) {
        struct stat st;
        // lstat looks at a link itself, which is not a regular file and so adds nothing. st_blocks
        // is in units of 512 bytes whatever the file system's block size: 5000 bytes stored in two
        // 4096-byte blocks give 16 units, 8192 bytes. A path that cannot be read adds 0.
        if (::lstat(QFile::encodeName(file).constData(), &st) == 0 && S_ISREG(st.st_mode))
            total += qint64(st.st_blocks) * 512;
    };
    for (const QString &path : paths) {
        add(path);
        // isDir() follows links, so a link to a folder has to be ruled out first or its target
        // would be counted. A regular file is finished here too, as add() has already taken it.
        if (QFileInfo(path).isSymLink() || !QFileInfo(path).isDir())
            continue;
        // Hidden is needed for dot files to be counted. Subdirectories is given without
        // FollowSymlinks, so linked folders below the path are not entered.
        QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            add(it.next());
    }
    return total;
}

} // namespace

// Qt Test runs the private slots as tests, in the order they are declared; a slot named like
// another with _data appended supplies that one's rows. Helpers therefore stay outside the slots
// section, or they would be run as tests themselves.
class TestUninstallerModel : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }

    // The state can be "ready" while a leftover search still runs, so the two search flags are
    // waited for as well, each step with its own ten seconds. It works after loadApps() or an
    // uninstall because those leave "ready" before they return; otherwise the old state would
    // satisfy the wait at once. On a timeout the test is marked failed, but the caller continues.
    static void waitReady(UninstallerViewModel &vm)
    {
        QTRY_COMPARE_WITH_TIMEOUT(vm.stateName(), QString("ready"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.isLoadingLeftovers() && !vm.isScanningLeftovers(), 10000);
    }

private slots:
    void initTestCase() { TestSandbox::installFakeServices(); }

    // Called by Qt Test before each test function and again before each data row, so the rows of
    // one test do not see each other's files, sessions or undo operations. Tests that expect
    // sessions() to be 0 or 1 depend on it.
    void init()
    {
        TestSandbox::current()->reset();
        ProgressTracker::resetShared();
        TrashUndo::resetShared();
    }

    // ---- Scan and state ---------------------------------------------------------------

    void stateTable()
    {
        ScriptedApps fx;
        fx.records = {record("beta"), record("Alpha"), record("gamma")};
        fx.leftovers["/fixture/Alpha.app"] = {orphan("Caches", 10, false)};
        UninstallerViewModel vm(fx.services());
        QCOMPARE(vm.stateName(), QString("idle"));
        // Given with a capital and read back in lower case: the setter accepts the name in either
        // form, while modeName() reports one form.
        vm.setModeName("Leftovers");
        QCOMPARE(vm.modeName(), QString("leftovers"));
        // Attached after the mode was changed, so that the count at the end covers what loadApps()
        // caused and nothing before it.
        QSignalSpy states(&vm, &UninstallerViewModel::stateChanged);
        vm.loadApps();
        // Compared without a wait, which pins down that the state changes before loadApps()
        // returns.
        QCOMPARE(vm.stateName(), QString("loading"));
        waitReady(vm);
        QCOMPARE(vm.modeName(), QString("apps")); // a finished scan returns to the Apps tab
        QCOMPARE(names(vm.apps()), (QStringList{"Alpha", "beta", "gamma"}));
        // Nothing was selected by the test. The scan shows the first app in sorted order, Alpha,
        // although beta came first in the records, and the one leftover below is the one scripted
        // for Alpha.
        QCOMPARE(vm.selectedApp()->name, QString("Alpha"));
        QCOMPARE(vm.leftovers().size(), 1);
        QVERIFY(vm.hasScannedLeftovers());
        QCOMPARE(states.count(), 2); // loading, ready
    }

    void emptyScanStillReachesReady()
    {
        ScriptedApps fx;
        UninstallerViewModel vm(fx.services());
        vm.loadApps();
        waitReady(vm);
        QVERIFY(!vm.selectedApp());
        // With no app to show there is nothing to search leftovers for, so the counter stays at 0
        // even though the scan ran to its end.
        QCOMPARE(fx.leftoverSearches.load(), 0);
        QVERIFY(vm.hasScannedLeftovers()); // the follow-ups still ran
        QVERIFY(!vm.isCheckingUpdates());
    }

    void rescanKeepsOrMovesSelection()
    {
        ScriptedApps fx;
        fx.records = {record("Alpha", 1), record("Beta", 2), record("Gamma", 3)};
        fx.leftovers["/fixture/Beta.app"] = {orphan("Beta cache", 10, false)};
        UninstallerViewModel vm(fx.services());
        vm.loadApps();
        waitReady(vm);
        vm.selectApp("/fixture/Beta.app");
        QTRY_COMPARE(vm.leftovers().size(), 1);
        vm.setSelectedAppIDList({"/fixture/Beta.app", "/fixture/Gamma.app"});
        // Read after Beta's leftover has arrived, so the search that found it is already included.
        // Any later difference from this number comes from the rescans below.
        const int searches = fx.leftoverSearches;

        // Still installed (and grown): the fresh record, the same leftovers, no new search.
        fx.records[1].sizeBytes = 99;
        vm.loadApps();
        waitReady(vm);
        QCOMPARE(vm.selectedApp()->sizeBytes, 99);
        QCOMPARE(vm.leftovers().size(), 1);
        QCOMPARE(fx.leftoverSearches.load(), searches);

        // Gone: the first app is shown with a fresh search, and its tick is dropped.
        fx.records.removeAt(1);
        vm.loadApps();
        waitReady(vm);
        QCOMPARE(vm.selectedApp()->name, QString("Alpha"));
        QVERIFY(vm.leftovers().isEmpty());
        QCOMPARE(fx.leftoverSearches.load(), searches + 1);
        // The shown app and the ticked apps are separate selections. Beta was both; once it is
        // gone the shown app moves to Alpha, while the ticks lose Beta and keep Gamma instead of
        // following the shown app.
        QCOMPARE(vm.selectedAppIDList(), QStringList{"/fixture/Gamma.app"});
        QCOMPARE(names(vm.selectedApps()), QStringList{"Gamma"});
    }

    void selectingTheShownAppDoesNotSearch()
    {
        ScriptedApps fx;
        fx.records = {record("Alpha"), record("Beta")};
        UninstallerViewModel vm(fx.services());
        vm.loadApps();
        waitReady(vm);
        const int searches = fx.leftoverSearches;
        // Alpha is shown already, because the scan picked it. Selecting Beta afterwards proves
        // that the counter does move when the shown app really changes.
        vm.selectApp("/fixture/Alpha.app");
        QCOMPARE(fx.leftoverSearches.load(), searches);
        vm.selectApp("/fixture/Beta.app");
        QTRY_COMPARE(fx.leftoverSearches.load(), searches + 1);
    }

    void lateLeftoversOfAnEarlierSelectionAreDropped()
    {
        ScriptedApps fx;
        fx.records = {record("Alpha"), record("Beta")};
        fx.leftovers["/fixture/Alpha.app"] = {orphan("alpha-1", 1, false), orphan("alpha-2", 2, false)};
        fx.leftovers["/fixture/Beta.app"] = {orphan("beta-1", 1, false)};
        UninstallerViewModel vm(fx.services());
        vm.loadApps();
        waitReady(vm);
        // Set after the scan has finished, or the scan's own leftover search would block on the
        // semaphore and waitReady() would time out.
        QSemaphore hold;
        fx.hold = &hold;
        vm.selectApp("/fixture/Beta.app");
        vm.selectApp("/fixture/Alpha.app");
        QTRY_COMPARE(fx.leftoverSearches.load(), 3); // the scan's, then Beta's and Alpha's, both held
        // One permit for each held search; with a single one the other search would stay blocked.
        // The two may finish in either order, and the sizes tell whose answer was kept: Alpha has
        // two leftovers and Beta has one.
        hold.release(2);
        QTRY_VERIFY(!vm.isLoadingLeftovers());
        QCOMPARE(vm.selectedApp()->name, QString("Alpha"));
        QCOMPARE(vm.leftovers().size(), 2);
        QCOMPARE(vm.leftovers()[0].name, QString("alpha-1"));
    }

    // ---- Filter, search and sort ------------------------------------------------------

    void appList_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("by name") << "" << "all" << "name" << QStringList{"Atlas", "maps", "Photo Studio", "Zebra"};
        QTest::newRow("search PHOTO") << "PHOTO" << "all" << "name" << QStringList{"Photo Studio"};
        // The text "example" is in the bundleID that record() gives each app and in none of the
        // four names, so an empty list shows that names alone are searched.
        QTest::newRow("search never matches the identifier") << "example" << "all" << "name" << QStringList{};
        // Photo Studio is the one name with a space in it. If the search text were trimmed, the
        // row would return all four apps.
        QTest::newRow("a space is a search") << " " << "all" << "name" << QStringList{"Photo Studio"};
        // Zebra has 500 bytes and the other three have 100 each, so the larger size leads and the
        // tie falls back to the order by name.
        QTest::newRow("size, ties in name order") << "" << "all" << "size" << QStringList{"Zebra", "Atlas", "maps", "Photo Studio"};
        // Newest first: Photo Studio is dated t0, Atlas one day earlier and Zebra five days
        // earlier. maps has no date and goes to the end.
        QTest::newRow("install date, undated last") << "" << "all" << "installDate" << QStringList{"Photo Studio", "Atlas", "Zebra", "maps"};
        // Atlas and Zebra are the two records created with store set to true. The filter is given
        // here as the label "App Store", the next row's in lower case.
        QTest::newRow("store only") << "" << "App Store" << "name" << QStringList{"Atlas", "Zebra"};
        QTest::newRow("downloaded only") << "" << "downloaded" << "name" << QStringList{"maps", "Photo Studio"};
        // record() leaves the last used date unset, so all four tie and the order by name decides.
        QTest::newRow("last used, none dated") << "" << "all" << "lastUsed" << QStringList{"Atlas", "maps", "Photo Studio", "Zebra"};
    }

    void appList()
    {
        QFETCH(QString, search);
        QFETCH(QString, filter);
        QFETCH(QString, sort);
        QFETCH(QStringList, expected);
        const QDateTime t0(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        ScriptedApps fx;
        // The input order matches none of the expected orders, so a sort that did nothing could
        // not pass a row with more than one app.
        fx.records = {record("Zebra", 500, t0.addDays(-5), true), record("Photo Studio", 100, t0),
                      record("maps", 100, std::nullopt), record("Atlas", 100, t0.addDays(-1), true)};
        UninstallerViewModel vm(fx.services());
        vm.loadApps();
        waitReady(vm);
        QSignalSpy changed(&vm, &UninstallerViewModel::filteredAppsChanged);
        vm.setSearchText(search);
        vm.setFilterName(filter);
        vm.setSortName(sort);
        // Compared without a wait: search, filter and sort act on the list already loaded and take
        // effect before the setters return.
        QCOMPARE(names(vm.filteredApps()), expected);
        QCOMPARE(vm.filteredAppsForView().size(), expected.size());
    }

    void ticksAndSizes()
    {
        ScriptedApps fx;
        fx.records = {record("Alpha", 100), record("Beta", 50)};
        // The size of 7 is there to be noticed: if this app could be ticked, the selected size
        // below would be 157 instead of 150.
        InstalledApp system = record("Finder", 7);
        system.bundleID = "com.apple.finder";
        fx.records.append(system);
        UninstallerViewModel vm(fx.services());
        vm.loadApps();
        waitReady(vm);
        QCOMPARE(vm.maxAppSize(), 100);
        vm.toggleApp("/fixture/Alpha.app");
        vm.toggleApp("/fixture/Beta.app");
        vm.toggleApp(system.id); // cannot be ticked
        vm.toggleApp("/fixture/Nowhere.app");
        QCOMPARE(vm.selectedSize(), 150);
        // Two ticks are left from four calls, since the system app and the unknown path are
        // ignored without an error. Toggling Beta once more then takes its tick away.
        QCOMPARE(vm.selectedCount(), 2);
        vm.toggleApp("/fixture/Beta.app");
        QCOMPARE(vm.selectedAppIDList(), QStringList{"/fixture/Alpha.app"});
    }

    // The info panel names where an app came from by what installed it: a distribution
    // package is no download. The source's name and its text key say the same thing.
    void sourceFollowsWhatInstalledTheApp_data()
    {
        QTest::addColumn<QString>("removal");
        QTest::addColumn<bool>("store");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("text");
        QTest::newRow("system") << "system" << false << "distribution" << "Distribution package";
        // A package entry that no distribution package lists (/usr/local) is the user's.
        QTest::newRow("package, not the distribution's") << "packaged" << false << "own" << "Installed by you";
        QTest::newRow("snap") << "snap" << false << "snap" << "Snap";
        QTest::newRow("flatpak") << "flatpak" << false << "flatpak" << "Flatpak";
        // The store flag makes a difference for a bundle alone. A flatpak stays "flatpak" with the
        // flag set, while the same flag turns a bundle from "downloaded" into "appStore" in the
        // last row.
        QTest::newRow("flatpak with a store receipt") << "flatpak" << true << "flatpak" << "Flatpak";
        QTest::newRow("own program") << "program" << false << "own" << "Installed by you";
        QTest::newRow("own launcher") << "launcher" << false << "own" << "Installed by you";
        QTest::newRow("own copy") << "ownCopy" << false << "own" << "Installed by you";
        QTest::newRow("bundle") << "bundle" << false << "downloaded" << "Downloaded";
        QTest::newRow("bundle from the store") << "bundle" << true << "appStore" << "Software center";
    }
    void sourceFollowsWhatInstalledTheApp()
    {
        QFETCH(QString, removal);
        QFETCH(bool, store);
        QFETCH(QString, source);
        QFETCH(QString, text);
        // Each position is cast to UninstallerViewModel::Removal, so the list has to follow the
        // order of that enum: "flatpak" at index 4 becomes the value 4. A value inserted into the
        // enum must be inserted here and in uninstallPlan() at the same place, or the rows test
        // the wrong kind.
        const QStringList all{"system", "packaged", "snap", "bundle", "flatpak", "program", "launcher", "ownCopy"};
        ScriptedApps fx;
        fx.records.append(record(removal, 1000, std::nullopt, store));
        auto services = fx.services();
        services.removal = [all](const InstalledApp &app) { return UninstallerViewModel::Removal(all.indexOf(app.name)); };
        UninstallerViewModel vm(services);
        vm.loadApps();
        waitReady(vm);
        QCOMPARE(vm.apps().size(), 1);
        const QVariantMap view = vm.appForView(vm.apps().first());
        QCOMPARE(view.value("source").toString(), source);
        // Ties the three together: source "own" must come with the key apps.info.own, and that key
        // must yield the text of the row.
        QCOMPARE(view.value("sourceKey").toString(), "apps.info." + source);
        QCOMPARE(localized(view.value("sourceKey").toString()), text);
    }

    // What cannot be uninstalled here is not offered, and the confirmation says what
    // happens to each kind of application it removes.
    void uninstallPlan_data()
    {
        QTest::addColumn<QStringList>("removals"); // one app each, named after its removal
        QTest::addColumn<int>("offered");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("lines");
        // A bundle is deleted for good, so title and button speak of deleting; the leftovers get a
        // line of their own because they are handled apart from the app.
        QTest::newRow("bundle") << QStringList{"bundle"} << 1 << "apps.confirm.deleteAppsTitle"
                                << "apps.confirm.deleteAppsButton" << QStringList{"apps.plan.delete", "apps.plan.leftovers"};
        // The copy is moved to the Trash, so the title and button change with it. There is no line
        // for leftovers, since the system's entry stays installed.
        QTest::newRow("user's copy of a system entry")
            << QStringList{"ownCopy"} << 1 << "apps.confirm.trashAppsTitle" << "action.moveToTrash" << QStringList{"apps.plan.ownCopy"};
        // The lines have a fixed order that does not depend on the apps: launcher is given first,
        // and sorts first by name, yet the line for the program leads and the leftovers stand
        // between the two.
        QTest::newRow("launcher and own program")
            << QStringList{"launcher", "program"} << 2 << "apps.confirm.trashAppsTitle" << "action.moveToTrash"
            << QStringList{"apps.plan.program", "apps.plan.leftovers", "apps.plan.launcher"};
        // One app that is not simply moved to the Trash is enough to change the question for the
        // whole selection: the title is that of a deletion, and the button says uninstall because
        // the kinds differ.
        QTest::newRow("flatpak and copy") << QStringList{"flatpak", "ownCopy"} << 2 << "apps.confirm.deleteAppsTitle"
                                          << "apps.confirm.uninstallButton"
                                          << QStringList{"apps.plan.flatpak", "apps.plan.leftovers", "apps.plan.ownCopy"};
        // Title and button are left empty because they are not compared when nothing is offered.
        // What counts here is that the plan has no ids and no lines.
        QTest::newRow("package, snap and the system's: nothing") << QStringList{"packaged", "snap", "system"} << 0 << ""
                                                                << "" << QStringList{};
    }

    void uninstallPlan()
    {
        QFETCH(QStringList, removals);
        QFETCH(int, offered);
        QFETCH(QString, title);
        QFETCH(QString, button);
        QFETCH(QStringList, lines);
        const QStringList all{"system", "packaged", "snap", "bundle", "flatpak", "program", "launcher", "ownCopy"};
        ScriptedApps fx;
        // The size depends on the kind: bundle gets 4000, flatpak 5000, ownCopy 8000. With
        // different sizes, a line that reported another kind's total would be caught below.
        for (const QString &r : removals)
            fx.records.append(record(r, 1000 * (all.indexOf(r) + 1)));
        auto services = fx.services();
        services.removal = [all](const InstalledApp &app) { return UninstallerViewModel::Removal(all.indexOf(app.name)); };
        UninstallerViewModel vm(services);
        vm.loadApps();
        waitReady(vm);
        QStringList ids;
        for (const InstalledApp &a : vm.apps()) {
            ids.append(a.id);
            vm.toggleApp(a.id);
            // Ticking is tried on each app, and the tick sticks exactly where the view offers an
            // uninstall. The two answers must agree, or the screen would show a button for an app
            // that cannot be ticked.
            QCOMPARE(vm.appForView(a).value("canUninstall").toBool(), vm.isTicked(a.id));
        }
        QCOMPARE(vm.selectedCount(), offered);
        // Gets the ids of all apps, including those that cannot be uninstalled, so the plan has to
        // filter for itself and cannot rely on its caller having done so.
        const QVariantMap plan = vm.uninstallPlan(ids);
        QCOMPARE(plan.value("count").toInt(), offered);
        QCOMPARE(plan.value("ids").toStringList().size(), offered);
        QStringList keys;
        for (const QVariant &line : plan.value("lines").toList()) {
            keys.append(line.toMap().value("key").toString());
            // Each kind's count and size are its own.
            const QVariantList args = line.toMap().value("args").toList();
            // A line without arguments has no count or size to check. Where there are arguments,
            // the first is the number of apps of that kind, 1 here because each kind occurs once,
            // and the second is their size as text.
            if (!args.isEmpty()) {
                QCOMPARE(args.value(0).toInt(), 1);
                // Drops the first two parts of the key, so "apps.plan.flatpak" becomes "flatpak".
                // The bundle's line is named "delete" and is mapped back below: index 3, and so
                // the text for 4000 bytes.
                const QString kind = keys.last().section('.', 2);
                const QString expectedSize = UninstallerViewModel::sizeText(1000 * (all.indexOf(kind == "delete" ? "bundle" : kind) + 1));
                QCOMPARE(args.value(1).toString(), expectedSize);
            }
        }
        QCOMPARE(keys, lines);
        if (offered > 0) {
            QCOMPARE(plan.value("titleKey").toString(), title);
            QCOMPARE(plan.value("buttonKey").toString(), button);
            for (const QString &key : lines + QStringList{title, button})
                QVERIFY2(localized(key) != key, qPrintable(key)); // every key has its text
        }
    }

    // ---- Orphans and installers -------------------------------------------------------

    void orphanList()
    {
        ScriptedApps fx;
        fx.orphans = {orphan("b-same", 10, false), orphan("A-same", 10, false), orphan("big", 90, false),
                      orphan("a-same", 10, false)};
        UninstallerViewModel vm(fx.services());
        // Raised by hand as the screen would do it before a scan, to check that scanOrphans()
        // lowers the flag again when it is done.
        vm.setScanningLeftovers(true);
        vm.scanOrphans();
        QTRY_VERIFY(vm.hasScannedLeftovers());
        QVERIFY(!vm.isScanningLeftovers());
        // Reads the filtered list afresh at each call, so the same lambda shows the effect of each
        // change of sort, filter or scan.
        auto orphanNames = [&] {
            QStringList out;
            for (const auto &o : vm.filteredOrphans())
                out.append(o.name);
            return out;
        };
        QCOMPARE(orphanNames(), (QStringList{"big", "b-same", "A-same", "a-same"})); // ties keep scan order
        vm.setLeftoverSortName("name");
        QCOMPARE(orphanNames(), (QStringList{"A-same", "a-same", "b-same", "big"}));
        vm.setLeftoverFilterName("ai");
        QVERIFY(vm.filteredOrphans().isEmpty());
        // The filter narrows what filteredOrphans() returns and leaves the full list alone: four
        // orphans are still known while none of them is shown.
        QCOMPARE(vm.orphanedLeftovers().size(), 4);
        QCOMPARE(vm.aiOrphanCount(), 0);

        fx.orphans.append(orphan("claude", 5, true));
        // The filter "ai" is still set from before, so after the second scan the full list has
        // five entries and the filtered one has just the new item.
        vm.scanOrphans();
        QTRY_COMPARE(vm.orphanedLeftovers().size(), 5);
        QCOMPARE(orphanNames(), QStringList{"claude"});
        vm.setLeftoverFilter(UninstallerViewModel::LeftoverFilter::other);
        QCOMPARE(vm.aiOrphanCount(), 1); // the filter does not change the count
        QCOMPARE(vm.filteredOrphans().size(), 4);
    }

    void orphanRemoval()
    {
        // The two files differ in their folder: Library/Preferences may be cleaned, while
        // Documents is protected. Both are really written, so a removal that ignored the
        // protection would be seen on disk.
        const QString movable = home() + "/Library/Preferences/gone.plist";
        const QString protectedOne = home() + "/Documents/kept.plist";
        writeFile(movable);
        writeFile(protectedOne);
        ScriptedApps fx;
        fx.orphans = {orphan("gone.plist", 4096, false, movable), orphan("kept.plist", 4096, false, protectedOne)};
        UninstallerViewModel vm(fx.services());
        vm.scanOrphans();
        QTRY_COMPARE(vm.orphanedLeftovers().size(), 2);

        // Nothing asked: nothing recorded, nothing changed.
        QSignalSpy done(&vm, &UninstallerViewModel::orphansDeleted);
        // The signal comes even for an empty request, so a caller that waits for it does not hang.
        vm.deleteOrphans({}, false);
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(vm.orphanedLeftovers().size(), 2);
        QCOMPARE(ProgressTracker::shared().sessions(), 0);

        // A protected orphan shredded stays and counts nothing.
        vm.deleteOrphanIDs({protectedOne}, /*shred=*/true);
        QTRY_COMPARE(done.count(), 2);
        QCOMPARE(vm.orphanedLeftovers().size(), 2);
        QVERIFY(QFile::exists(protectedOne));
        QCOMPARE(ProgressTracker::shared().sessions(), 0);

        // To the Trash under the module's label, counted once by its blocks.
        const qint64 onDisk = FixtureTree::allocated(movable);
        // Both orphans are handed over. The protected one is skipped and stays in the list, so one
        // item and one session are counted and not two.
        vm.deleteOrphans(vm.filteredOrphans(), /*shred=*/false);
        QTRY_COMPARE(done.count(), 3);
        QCOMPARE(vm.orphanedLeftovers().size(), 1);
        QCOMPARE(vm.orphanedLeftovers()[0].path, protectedOne);
        QVERIFY(!there(movable));
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 1);
        QCOMPARE(ProgressTracker::shared().totalFreed(), onDisk);
        QCOMPARE(ProgressTracker::shared().sessions(), 1);
        // The counted clean is one undo operation that knows its figures.
        QTRY_VERIFY(TrashUndo::shared().lastOperation().has_value());
        QCOMPARE(TrashUndo::shared().lastOperation()->label, QString("module.Applications"));
        QCOMPARE(TrashUndo::shared().lastOperation()->freed, onDisk);
        QCOMPARE(TrashUndo::shared().lastOperation()->items, 1);
    }

    void installersWithAnUnmovableSecond()
    {
        ScriptedApps fx;
        // The file in the middle lies in a protected folder. With one removable file before it and
        // one after it, the test shows that a refusal does not end the batch.
        const QStringList paths{home() + "/Downloads/a.dmg", home() + "/Documents/b.pkg", home() + "/Downloads/c.deb"};
        for (int i = 0; i < 3; ++i) {
            writeFile(paths[i]);
            // Listed sizes run 3000, 2000, 1000, while each file really holds 5000 bytes. A total
            // made from the list would be 4000 for the two removed files and would miss the
            // allocated size compared below.
            fx.installers.append({QUuid::createUuid(), paths[i], QFileInfo(paths[i]).fileName(), 1000 * (3 - i)});
        }
        UninstallerViewModel vm(fx.services());
        vm.scanInstallers();
        QTRY_COMPARE(vm.installers().size(), 3);
        QSignalSpy done(&vm, &UninstallerViewModel::installersDeleted);
        const qint64 onDisk = FixtureTree::allocated(paths[0]) + FixtureTree::allocated(paths[2]);
        vm.deleteInstallers(/*shred=*/false);
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(vm.installers().size(), 1);
        QCOMPARE(vm.installers()[0].path, paths[1]);
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 2);
        QCOMPARE(ProgressTracker::shared().totalFreed(), onDisk);
        QCOMPARE(ProgressTracker::shared().sessions(), 1);
        QVERIFY(!there(paths[0]) && there(paths[1]) && !there(paths[2]));
    }

    void installerIDsActOnThoseStillListed()
    {
        ScriptedApps fx;
        const QString path = home() + "/Downloads/a.dmg";
        writeFile(path);
        fx.installers.append({QUuid::createUuid(), path, "a.dmg", 5000});
        UninstallerViewModel vm(fx.services());
        vm.scanInstallers();
        QTRY_COMPARE(vm.installers().size(), 1);
        QSignalSpy done(&vm, &UninstallerViewModel::installersDeleted);
        // A new random id matches no listed installer, so nothing is removed, yet the signal still
        // arrives. The second call uses the id exactly as the view receives it.
        vm.deleteInstallerIDs({QUuid::createUuid().toString(QUuid::WithoutBraces)}, false);
        QTRY_COMPARE(done.count(), 1);
        QVERIFY(there(path));
        vm.deleteInstallerIDs({vm.installersForView()[0].toMap()["id"].toString()}, false);
        QTRY_COMPARE(done.count(), 2);
        QVERIFY(!there(path));
        QVERIFY(vm.installers().isEmpty());
    }

    // ---- Updates ----------------------------------------------------------------------

    void updatesJoinStoreFirst()
    {
        ScriptedApps fx;
        fx.records = {record("Same")};
        auto services = fx.services();
        // The suffix of the id records which source an update came from. It is needed because
        // "same" and "Same" differ by a capital alone and the final order has to tell them apart.
        auto make = [](const QString &name, UpdateSource source) {
            AppUpdate u;
            u.id = name + (source == UpdateSource::appStore ? "-s" : "-f");
            u.name = name;
            u.source = source;
            return u;
        };
        // Returns a future that is complete already. The future is taken before the promise goes
        // out of scope, and finish() must be called, as a QPromise destroyed unfinished cancels
        // its future.
        services.storeUpdates = [&](const QList<InstalledApp> &) {
            QPromise<QList<AppUpdate>> p;
            auto f = p.future();
            p.start();
            p.addResult(QList<AppUpdate>{make("same", UpdateSource::appStore), make("Zed", UpdateSource::appStore)});
            p.finish();
            return f;
        };
        services.feedUpdates = [&](const QList<InstalledApp> &) {
            QPromise<QList<AppUpdate>> p;
            auto f = p.future();
            p.start();
            p.addResult(QList<AppUpdate>{make("Alpha", UpdateSource::independent), make("Same", UpdateSource::independent)});
            p.finish();
            return f;
        };
        UninstallerViewModel vm(services);
        QList<bool> flags;
        // Notes the flag at the moment of each signal, so the list shows both how often the view
        // is told and what it would read then: once at the start with true, and once at the end
        // with false, not once for each source that answers.
        connect(&vm, &UninstallerViewModel::updatesChanged, this, [&] { flags.append(vm.isCheckingUpdates()); });
        vm.checkUpdates();
        QTRY_VERIFY(!vm.isCheckingUpdates());
        QCOMPARE(flags, (QList<bool>{true, false}));
        QStringList ids;
        for (const auto &u : vm.updates())
            ids.append(u.id);
        // The order ignores case, since a plain comparison would put Zed before same. For the
        // equal names the store's entry comes before the feed's.
        QCOMPARE(ids, (QStringList{"Alpha-f", "same-s", "Same-f", "Zed-s"}));
    }

    void openUpdate_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("appPath");
        QTest::addColumn<bool>("store");
        QTest::addColumn<QString>("message"); // null: none stored
        // A null QString stands for no message at all, and the test derives from it whether
        // anything may have been opened.
        QTest::newRow("nothing to open") << "" << "" << true << QString();
        QTest::newRow("store page") << "https://store.example/a" << "" << true << "Opened the software center — press Update there";
        QTest::newRow("download page") << "http://example.org/a.zip" << "" << false << "Opened the download page";
        // The http and https links above are opened; a file link is neither opened nor given a
        // message.
        QTest::newRow("other scheme never opened") << "file:///etc/passwd" << "" << false << QString();
        QTest::newRow("app path without link") << "" << "/nowhere/X.app" << false << QString();
    }

    void openUpdate()
    {
        QFETCH(QString, url);
        QFETCH(QString, appPath);
        QFETCH(bool, store);
        QFETCH(QString, message);
        // The list of opened links belongs to a shared fake, so it is emptied here to let the size
        // below count this row's links alone.
        fake<FakeDesktopServices>().opened.clear();
        ScriptedApps fx;
        UninstallerViewModel vm(fx.services());
        AppUpdate u;
        u.id = "u1";
        u.source = store ? UpdateSource::appStore : UpdateSource::independent;
        // Left unset when the row has no link, which is a different case from an update that
        // carries an empty URL. The path is treated the same way.
        if (!url.isEmpty())
            u.downloadURL = QUrl(url);
        if (!appPath.isEmpty())
            u.appPath = appPath;
        vm.openUpdate(u);
        QCOMPARE(vm.updateMessages().value("u1"), message);
        // QCOMPARE treats a null and an empty string as equal, so the comparison above cannot tell
        // a missing message from an empty one. This one checks that no entry was stored.
        QCOMPARE(vm.updateMessages().contains("u1"), !message.isNull());
        QCOMPARE(fake<FakeDesktopServices>().opened.size(), message.isNull() ? 0 : 1);
    }

    // ---- Assistant summary ------------------------------------------------------------

    void assistantSummary()
    {
        ScriptedApps fx;
        // The number is padded to three digits, so the order by name is also the order by number
        // and App 000 comes first. Without the padding, "App 10" would sort before "App 2".
        for (int i = 0; i < 120; ++i)
            fx.records.append(record(QString("App %1").arg(i, 3, 10, QChar('0')), i == 0 ? 0 : 1'500'000));
        UninstallerViewModel vm(fx.services());
        vm.loadApps();
        waitReady(vm);
        QVERIFY(vm.hasSelectedApp()); // the scan shows the first app
        QCOMPARE(vm.assistantSummary(), QString::fromUtf8("App: App 000 (0 KB)\nLeftover files: none"));

    }

    void assistantSummaryLines()
    {
        ScriptedApps fx;
        for (int i = 0; i < 120; ++i)
            fx.records.append(record(QString("App %1").arg(i, 3, 10, QChar('0')), i == 0 ? 0 : 1'500'000));
        fx.records[0].bundleID = "com.apple.x"; // ticked but never removed
        UninstallerViewModel vm(fx.services());
        vm.loadApps();
        waitReady(vm);
        // An uninstall of only a system app clears the selection and rescans.
        // The summary while the rescan runs, with no app selected.
        QString summary;
        // The list summary can be read just for a moment: once the rescan is over, the first app
        // is shown again and the summary describes that app instead. The handler therefore takes
        // the text while the state is "loading" and no app is selected.
        connect(&vm, &UninstallerViewModel::stateChanged, this, [&] {
            if (vm.stateName() == "loading" && !vm.hasSelectedApp())
                summary = vm.assistantSummary();
        });
        vm.setSelectedAppIDList({fx.records[0].id});
        // The sole ticked app is a system app and is not removed. The run still passes through
        // "uninstalling", clears the selection and rescans, and it leaves no session in the
        // statistics.
        vm.uninstallSelected();
        QCOMPARE(vm.stateName(), QString("uninstalling"));
        QTRY_VERIFY(!summary.isEmpty());
        const QStringList lines = summary.split('\n');
        // The list is cut at 50 lines although 120 apps are installed. Sizes are decimal:
        // 1,500,000 bytes read as 1.5 MB.
        QCOMPARE(lines.size(), 50);
        QCOMPARE(lines[0], QString::fromUtf8("App 000 \u2014 0 KB"));
        QCOMPARE(lines[1], QString::fromUtf8("App 001 \u2014 1.5 MB"));
        waitReady(vm);
        QCOMPARE(ProgressTracker::shared().sessions(), 0);
        QVERIFY(vm.selectedAppIDList().isEmpty());
    }

    void assistantSummaryWithLeftovers()
    {
        ScriptedApps fx;
        fx.records = {record("Alpha", 2'000'000)};
        fx.leftovers["/fixture/Alpha.app"] = {orphan("Caches", 3000, false), orphan("prefs.plist", 0, false)};
        UninstallerViewModel vm(fx.services());
        vm.loadApps();
        waitReady(vm);
        // Leftovers follow in the order the search returned them, each with its size. One of 0
        // bytes is still named, as "0 KB".
        QCOMPARE(vm.assistantSummary(), QString("App: Alpha (2 MB)\nLeftover files: Caches (3 KB), prefs.plist (0 KB)"));
    }

    // ---- Demo mode --------------------------------------------------------------------

    void demoScenes_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("selected"); // empty: none
        QTest::newRow("default") << "" << "PixelForge";
        QTest::newRow("another scene") << "video-scan" << "PixelForge";
        QTest::newRow("apps-full") << "apps-full" << "";
        QTest::newRow("video-uninstall") << "video-uninstall" << "Atlas";
    }

    void demoScenes()
    {
        QFETCH(QString, scene);
        QFETCH(QString, selected);
        // Has to exist before the view model is built, so that the timers the demo scene starts
        // are the fake ones and time moves by advance() alone. The two settings below must also be
        // in place by then, as the state is already "ready" when the constructor returns.
        FakeTimers timers;
        UserDefaults::standard().setBool("demo.mode", true);
        if (!scene.isEmpty())
            UserDefaults::standard().setString("demo.scene", scene);
        ScriptedApps fx;
        UninstallerViewModel::Services services = fx.services();
        services.demoApps = &demoInstalledApps;
        services.demoLeftovers = &demoLeftovers;
        UninstallerViewModel vm(services);
        QCOMPARE(vm.stateName(), QString("ready"));
        QCOMPARE(vm.apps().size(), 20);
        QCOMPARE(vm.selectedApp() ? vm.selectedApp()->name : QString(), selected);
        QCOMPARE(vm.leftovers().size(), selected.isEmpty() ? 0 : 5);
        QCOMPARE(vm.hasScannedLeftovers(), !selected.isEmpty());
        if (!selected.isEmpty())
            QVERIFY(vm.leftovers().first().path.endsWith("/.local/share/" + selected));

        // 4499 and 1 stand on both sides of the 4500 at which the video-uninstall scene starts its
        // uninstall. It ends 1500 later, and afterwards no timer may be pending; in the other
        // scenes nothing happens at these points.
        timers.advance(4499);
        QCOMPARE(vm.stateName(), QString("ready"));
        timers.advance(1);
        QCOMPARE(vm.stateName(), scene == "video-uninstall" ? QString("uninstalling") : QString("ready"));
        timers.advance(1500);
        QCOMPARE(vm.stateName(), QString("ready"));
        QCOMPARE(timers.pendingCount(), 0);
        if (scene == "video-uninstall") {
            // The scene takes Atlas from the list of 20 and leaves no app shown. The apps' details
            // are gone with it, so the leftovers must be empty as well.
            QCOMPARE(vm.apps().size(), 19);
            QVERIFY(!names(vm.apps()).contains("Atlas"));
            QVERIFY(!vm.hasSelectedApp());
            QVERIFY(vm.leftovers().isEmpty());
        } else {
            QCOMPARE(vm.apps().size(), 20);
        }

        // A demo scan and uninstall never reach the disk.
        vm.setSelectedAppIDList({"/Applications/PixelForge.app"});
        vm.uninstallSelected();
        QCOMPARE(vm.stateName(), QString("uninstalling"));
        QTRY_COMPARE(vm.stateName(), QString("ready"));
        // 20 again even in the scene that had gone down to 19: the scan after the uninstall loads
        // the demo list anew. The two counters below stay at 0 because the scripted services were
        // never asked.
        QCOMPARE(vm.apps().size(), 20);
        QCOMPARE(fx.listings.load(), 0);
        QCOMPARE(fx.leftoverSearches.load(), 0);
        QCOMPARE(ProgressTracker::shared().sessions(), 0);
        // Both keys are taken out again so that a view model built by a later test does not start
        // in demo mode.
        UserDefaults::standard().remove("demo.mode");
        UserDefaults::standard().remove("demo.scene");
    }

    void demoRecords()
    {
        // Fixes the current time before the records are made. Their dates are counted back from
        // now, so with a running clock the exact comparisons below could miss.
        FakeClock clock;
        const auto apps = demoInstalledApps();
        QCOMPARE(apps.size(), 20);
        QCOMPARE(apps[0].path, QString("/usr/share/applications/com.pixelforge.app.desktop"));
        QCOMPARE(apps[0].installDate, clock.now().addDays(-90));
        // Install dates go back 90 days plus 23 for each position in the list: the first app is at
        // 90, the last, at index 19, at 90 + 437 = 527 days.
        QCOMPARE(apps[19].installDate, clock.now().addDays(-(90 + 23 * 19)));
        QCOMPARE(apps[19].lastUsedDate, clock.now().addDays(-21));
        QCOMPARE(apps[11].name, QString("Atlas"));
        const auto leftovers = demoLeftovers(apps[11]);
        QCOMPARE(leftovers[0].path, QString("/home/jex/.local/share/Atlas"));
        QCOMPARE(leftovers[1].path, QString("/home/jex/.cache/pixelforge"));
        QCOMPARE(leftovers[4].parentName, std::optional<QString>("Atlas"));
    }

    // ---- Uninstalling on a temporary home ---------------------------------------------

    // Fixture bundles in two roots of the sandbox home, their leftovers in its Library.
    void uninstall_data()
    {
        QTest::addColumn<QString>("caseName");
        QTest::newRow("ticked app and its leftovers") << "plain";
        QTest::newRow("undeletable bundle keeps its leftovers") << "undeletable";
        QTest::newRow("system app untouched") << "system";
        QTest::newRow("second copy keeps shared leftovers") << "copies";
        QTest::newRow("leftover swapped for a link") << "link";
    }

    void uninstall()
    {
        QFETCH(QString, caseName);
        const QString homeRoot = home() + "/Applications";
        const QString otherRoot = home() + "/Documents/Apps"; // a protected folder
        AppRootsFixture roots(otherRoot, homeRoot);
        roots.defaultSize = 700'000;
        const QString library = home() + "/Library";

        QString id = "com.example.tool";
        // The com.apple prefix is what makes this bundle a system app; in everything else it
        // equals the plain case.
        if (caseName == "system")
            id = "com.apple.tool";
        // The undeletable bundle is placed in the protected folder. Being protected is not enough
        // to stop the removal, which is why the root list is changed further down as well.
        const QString root = caseName == "undeletable" ? otherRoot : homeRoot;
        const QString bundle = makeBundle(root, "Tool.app", infoPlist(id, "Tool", {}, "1.0"));
        makeBundle(homeRoot, "Other.app", infoPlist("com.example.other", "Other", {}, "1.0"));
        // A second bundle with the same identifier, in the other root. Its leftovers are matched
        // by that identifier, so they still belong to an installed app after the first copy is
        // gone and have to stay.
        if (caseName == "copies")
            makeBundle(otherRoot, "Tool.app", infoPlist(id, "Tool", {}, "1.0"));
        const QString cache = library + "/Caches/" + id;
        const QString prefs = library + "/Preferences/" + id + ".plist";
        const QString elsewhere = home() + "/elsewhere";
        writeFile(elsewhere + "/keep.bin");
        if (caseName == "link") {
            // QFile::link does not create parent folders, and here no writeFile() call has made
            // Caches yet. The link carries the name of the cache folder, so it is matched as a
            // leftover while its target holds a file that must survive.
            QDir().mkpath(library + "/Caches");
            QVERIFY(QFile::link(elsewhere, cache));
        } else {
            writeFile(cache + "/blob");
        }
        writeFile(prefs);
        writeFile(library + "/Caches/com.example.other/blob");

        // The real scan and the real removal are used here, on the sandbox home. Just the update
        // sources are replaced, so the result does not depend on any update check.
        auto services = UninstallerViewModel::Services::standard();
        services.storeUpdates = noUpdates;
        services.feedUpdates = noUpdates;
        services.flatpakUpdates = noUpdates;
        services.packageUpdates = noUpdates;
        // The bundle is still listed, as the count of two below shows, but it now lies in a
        // protected folder that is no root. The exception tested in protectedRootBundleIsRemoved()
        // does not apply, and the removal is refused.
        if (caseName == "undeletable")
            services.appRoots = [homeRoot] { return QStringList{homeRoot}; }; // its folder is no inventory root here
        UninstallerViewModel vm(services);
        vm.loadApps();
        waitReady(vm);
        QCOMPARE(vm.apps().size(), caseName == "copies" ? 3 : 2);
        // Both totals are taken before the uninstall, while the files exist. In the link case the
        // cache adds 0 because onDisk() does not follow it, so the leftover bytes are those of the
        // preferences file, although two items are counted.
        const qint64 bundleBytes = onDisk({bundle});
        const qint64 leftoverBytes = onDisk({cache, prefs});
        vm.setSelectedAppIDList({bundle});
        vm.uninstallSelected();
        QCOMPARE(vm.stateName(), QString("uninstalling"));
        waitReady(vm);

        // Plain and link lose the bundle and both leftovers, copies loses the bundle alone, and
        // undeletable and system lose nothing. When a bundle stays, its leftovers stay too, as the
        // app would still need them.
        const bool bundleGone = caseName == "plain" || caseName == "copies" || caseName == "link";
        const bool leftoversGone = caseName == "plain" || caseName == "link";
        QCOMPARE(there(bundle), !bundleGone);
        QCOMPARE(there(cache), !leftoversGone);
        QCOMPARE(there(prefs), !leftoversGone);
        QVERIFY(QFile::exists(elsewhere + "/keep.bin")); // a link's target is never entered
        QVERIFY(QFile::exists(homeRoot + "/Other.app/Contents/Info.plist"));
        QVERIFY(QFile::exists(library + "/Caches/com.example.other/blob"));
        // Leftovers are matched by name: they go to the Trash, never for good.
        QCoreApplication::processEvents();
        QStringList trashed;
        QList<TrashUndoEntry> entries;
        // The operation can be filed already or still be open, so the entries of both are
        // gathered; reading one of them alone would make the result depend on timing.
        for (const auto &op : TrashUndo::shared().operations())
            entries += op.entries;
        if (const auto pending = TrashUndo::shared().pending())
            entries += pending->entries;
        for (const auto &e : entries)
            trashed.append(e.original);
        // The order in which the items reached the Trash is not part of the test. Sorted, the path
        // below Caches comes before the one below Preferences, as in the expected list.
        trashed.sort();
        QCOMPARE(trashed, leftoversGone ? (QStringList{cache, prefs}) : QStringList{});
        // One record of what went, as the disk counts it: the bundle and its leftovers.
        QCOMPARE(ProgressTracker::shared().totalFreed(), (bundleGone ? bundleBytes : 0) + (leftoversGone ? leftoverBytes : 0));
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), (bundleGone ? 1 : 0) + (leftoversGone ? 2 : 0));
        QCOMPARE(ProgressTracker::shared().sessions(), bundleGone ? 1 : 0);
        QCOMPARE(vm.removalResult().value("removed").toInt(), (bundleGone ? 1 : 0) + (leftoversGone ? 2 : 0));
        // The bundle is deleted and not trashed, so it cannot be brought back. In the copies case
        // something was removed, yet there is nothing to undo.
        QCOMPARE(vm.removalResult().value("canUndo").toBool(), leftoversGone);
        QVERIFY(vm.selectedAppIDList().isEmpty());
        QCOMPARE(vm.apps().size(), (caseName == "copies" ? 3 : 2) - (bundleGone ? 1 : 0));
    }

    void protectedRootBundleIsRemoved()
    {
        // The one exception: a bundle directly in an inventory root that is protected.
        const QString systemRoot = home() + "/Documents/Apps";
        // The protected folder is passed as one of the two inventory roots and, unlike in the
        // undeletable case, the services keep it as a root. That difference alone allows the
        // removal.
        AppRootsFixture roots(systemRoot, home() + "/Applications");
        const QString bundle = makeBundle(systemRoot, "Tool.app", infoPlist("com.example.tool", "Tool", {}, "1.0"));
        writeFile(home() + "/Library/Caches/com.example.tool/blob");
        auto services = UninstallerViewModel::Services::standard();
        services.storeUpdates = noUpdates;
        services.feedUpdates = noUpdates;
        services.flatpakUpdates = noUpdates;
        services.packageUpdates = noUpdates;
        UninstallerViewModel vm(services);
        vm.loadApps();
        waitReady(vm);
        // Takes the ids directly, without ticks; for a scanned bundle the id is its path.
        vm.uninstallApps({bundle});
        waitReady(vm);
        QVERIFY(!there(bundle));
        QVERIFY(!there(home() + "/Library/Caches/com.example.tool"));
    }

    // A drop is treated as the rows it stands for: a listed bundle is handed to the
    // screen to ask about, as the Uninstall button does, and then goes that road. A
    // bundle that is no row (one lying in Downloads) is never removed, and the drop says
    // so; the system's own row cannot be uninstalled here.
    void drop_data()
    {
        QTest::addColumn<QStringList>("dropped"); // below the sandbox home
        QTest::addColumn<bool>("matches");
        QTest::addColumn<QString>("message");
        QTest::newRow("document only") << QStringList{"Downloads/notes.txt"} << false << QString();
        // The suffix is compared with its case, so Upper.APP is passed over like a document: no
        // question and no message, in contrast to Loose.app below.
        QTest::newRow("upper-case APP") << QStringList{"Applications/Upper.APP"} << false << QString();
        // The path ends in a slash, as a dropped folder may, and must still match its row. The
        // document dropped along with it is ignored without a word.
        QTest::newRow("listed bundle and a document") << QStringList{"Downloads/notes.txt", "Applications/Dropped.app/"}
                                                      << true << QString();
        QTest::newRow("bundle that is no row")
            << QStringList{"Downloads/Loose.app"} << false
            << "1 dropped item matches no listed application, so nothing was removed: Loose.app";
        QTest::newRow("system bundle") << QStringList{"Applications/System.app"} << false
                                       << "System can't be uninstalled here: the system or its package manager owns it.";
    }

    void drop()
    {
        QFETCH(QStringList, dropped);
        QFETCH(bool, matches);
        QFETCH(QString, message);
        AppRootsFixture roots(home() + "/none", home() + "/Applications");
        const QString bundle = makeBundle(home() + "/Applications", "Dropped.app", infoPlist("com.example.dropped", "Dropped", {}, "1.0"));
        makeBundle(home() + "/Applications", "Upper.APP", infoPlist("com.example.upper", "Upper", {}, "1.0"));
        makeBundle(home() + "/Applications", "System.app", infoPlist("com.apple.system", "System", {}, "1.0"));
        makeBundle(home() + "/Downloads", "Loose.app", infoPlist("com.example.loose", "Loose", {}, "1.0"));
        writeFile(home() + "/Downloads/notes.txt");
        const QString cache = home() + "/Library/Caches/com.example.dropped";
        // Each of the four bundles gets a cache folder, including those that must not be touched,
        // so a leftover search run for the wrong app would show as a missing file.
        for (const char *id : {"com.example.dropped", "com.example.upper", "com.apple.system", "com.example.loose"})
            writeFile(home() + "/Library/Caches/" + QString(id) + "/blob");
        const QStringList everything{"Applications/Dropped.app", "Applications/Upper.APP", "Applications/System.app",
                                     "Downloads/Loose.app", "Downloads/notes.txt", "Library/Caches/com.example.dropped",
                                     "Library/Caches/com.example.upper", "Library/Caches/com.apple.system",
                                     "Library/Caches/com.example.loose"};

        auto services = UninstallerViewModel::Services::standard();
        services.storeUpdates = noUpdates;
        services.feedUpdates = noUpdates;
        services.flatpakUpdates = noUpdates;
        services.packageUpdates = noUpdates;
        UninstallerViewModel vm(services);
        vm.loadApps();
        waitReady(vm);
        QSignalSpy matched(&vm, &UninstallerViewModel::dropMatched);
        QList<QUrl> urls;
        for (const QString &r : dropped)
            urls.append(QUrl::fromLocalFile(home() + "/" + r));
        vm.uninstallDropped(urls);
        QCOMPARE(vm.stateName(), QString("ready")); // the drop itself starts nothing
        // Gives background work time to end and delivers its queued results, so that a removal
        // wrongly started by the drop would be seen by the checks that follow.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(matched.size(), matches ? 1 : 0);
        QCOMPARE(vm.removalResult().value("message").toString(), message);
        for (const QString &r : everything)
            QVERIFY2(there(home() + "/" + r), qPrintable(r));
        QCOMPARE(ProgressTracker::shared().sessions(), 0);
        // The rows without a match end here, having shown that nothing was removed, asked or
        // counted.
        if (!matches)
            return;

        // The row's own road: the question with its leftovers, then the uninstall.
        const QStringList ids = matched.first().first().toStringList();
        // The id comes back without the trailing slash of the dropped path, which is what lets it
        // be used as a row's id in the calls below.
        QCOMPARE(ids, QStringList{bundle});
        // Asking searches for the leftovers and removes nothing, so the question is "loading"
        // until the search is done. The list must then name the cache of this bundle and none of
        // the other three.
        vm.askRemoval("apps", ids, false);
        QTRY_VERIFY(!vm.removalQuestion().value("loading").toBool());
        QCOMPARE(vm.removalQuestion().value("count").toInt(), 1);
        const QVariantList leftovers = vm.removalQuestion().value("leftovers").toList();
        QCOMPARE(leftovers.size(), 1);
        QCOMPARE(leftovers.first().toMap().value("path").toString(), cache);
        vm.uninstallApps(ids);
        waitReady(vm);
        QVERIFY(!there(bundle));
        QVERIFY(!there(cache));
        QCOMPARE(ProgressTracker::shared().sessions(), 1);
        QVERIFY(vm.removalResult().value("canUndo").toBool());
    }

    // Installers and orphaned leftovers take the removal road: one record in the
    // statistics and the history of what the disk got back, the result with Undo where
    // the items went to the Trash, the list without what went; Undo puts them back and
    // takes the record back out.
    void listedItemsTakeTheRoad_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("how"); // "row": one from its row; "trash" or "shred": all
        QTest::newRow("installer from its row") << "installers" << "row";
        QTest::newRow("all installers to the Trash") << "installers" << "trash";
        QTest::newRow("all installers shredded") << "installers" << "shred";
        QTest::newRow("leftover from its row") << "leftovers" << "row";
        QTest::newRow("all leftovers to the Trash") << "leftovers" << "trash";
    }

    void listedItemsTakeTheRoad()
    {
        QFETCH(QString, kind);
        QFETCH(QString, how);
        ScriptedApps fx;
        QStringList paths;
        if (kind == "installers") {
            for (const QString n : {"Setup.dmg", "tool.deb"}) {
                const QString path = home() + "/Downloads/" + n;
                writeFile(path, QByteArray(n == QString("Setup.dmg") ? 9000 : 3000, 'x'));
                fx.installers.append({QUuid::createUuid(), path, n, 1}); // the listed size is not what is counted
                paths.append(path);
            }
        } else {
            // This leftover is a folder with a file two levels down. It counts as one item, while
            // its bytes are those of the files inside, which is why onDisk() walks the tree.
            writeFile(home() + "/.var/app/org.gone.App/data/blob", QByteArray(12000, 'x'));
            writeFile(home() + "/.config/gone.conf", QByteArray(100, 'x'));
            fx.orphans = {orphan("org.gone.App", 1, false, home() + "/.var/app/org.gone.App"),
                          orphan("gone.conf", 1, false, home() + "/.config/gone.conf")};
            for (const LeftoverItem &o : fx.orphans)
                paths.append(o.path);
        }
        UninstallerViewModel vm(fx.services());
        vm.loadApps();
        waitReady(vm);
        // The test calls neither scanInstallers() nor scanOrphans(); both lists are filled by the
        // scan that loadApps() started, possibly after the state is ready, so they are waited for.
        QTRY_COMPARE(kind == "installers" ? vm.installers().size() : vm.orphanedLeftovers().size(), 2);
        // The row cases below act on the first entry of the view model's list, so that entry has
        // to be the first path written here. Both entries are listed with size 1, so size gives no
        // reason to reorder them.
        const QStringList chosen = how == "row" ? paths.mid(0, 1) : paths;
        const qint64 bytes = onDisk(chosen);
        QSignalSpy results(&vm, &UninstallerViewModel::removalResultChanged);
        if (kind == "installers" && how == "row")
            vm.trashInstaller(vm.installers().first().id.toString(QUuid::WithoutBraces));
        else if (kind == "installers")
            vm.deleteInstallers(how == "shred");
        else if (how == "row")
            vm.deleteOrphanIDs({vm.orphanedLeftovers().first().id}, false);
        else
            vm.deleteOrphanIDs({paths}, false);
        QTRY_COMPARE(results.size(), 1);
        QCoreApplication::processEvents();

        for (const QString &path : paths)
            QCOMPARE(there(path), !chosen.contains(path));
        // What was removed leaves the list without a new scan being asked for: one entry remains
        // after a row's removal, and none after a removal of all.
        QCOMPARE(kind == "installers" ? vm.installers().size() : vm.orphanedLeftovers().size(), int(paths.size() - chosen.size()));
        QCOMPARE(ProgressTracker::shared().sessions(), 1);
        QCOMPARE(ProgressTracker::shared().totalFreed(), bytes);
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), chosen.size());
        const QList<HistoryLog::Entry> history = HistoryLog::read();
        QCOMPARE(history.size(), 1);
        QCOMPARE(history.first().freed, bytes);
        const QVariantMap result = vm.removalResult();
        QCOMPARE(result.value("kind").toString(), kind);
        const bool shredded = how == "shred";
        QCOMPARE(result.value("canUndo").toBool(), !shredded);
        // For one item it reads "Moved 1 item (...) to the Trash.", for two "2 items". The size in
        // brackets is the measured one, not the listed 1.
        const QString expected = QString(shredded ? "Shredded %1 %2 (%3)." : "Moved %1 %2 (%3) to the Trash.")
                                     .arg(chosen.size())
                                     .arg(chosen.size() == 1 ? "item" : "items")
                                     .arg(byteCountText(bytes));
        QCOMPARE(result.value("message").toString(), expected);
        if (shredded)
            return;

        // Undone after a change of language: the screen still knows the batch as its
        // own, and the line follows the language in use.
        UserDefaults::standard().setValue("app.language", "de");
        // Undo has to restore the files and also take the freed bytes back out of the statistics,
        // so the total returns to 0 and the removal is no longer counted as space gained.
        vm.undoRemoval();
        QTRY_VERIFY(there(chosen.first()));
        for (const QString &path : chosen)
            QVERIFY(there(path));
        QCOMPARE(ProgressTracker::shared().totalFreed(), 0);
        QCOMPARE(vm.removalResult().value("kind").toString(), QString("undo"));
        // One restored item has its own sentence. For two, the text also gives the number that
        // could not be restored, which is 0 here.
        const QString german = chosen.size() == 1
                                   ? QString("1 Objekt aus „Apps“ wiederhergestellt.")
                                   : QString("%1 Objekte aus „Apps“ wiederhergestellt. 0 konnten nicht wiederhergestellt "
                                             "werden.").arg(chosen.size());
        QCOMPARE(vm.removalResult().value("message").toString(), german);
        UserDefaults::standard().setValue("app.language", "en");
        // No second undo has taken place: the same result now reads in English, so the text is
        // made when it is read and not stored. The first nine characters, "Restored " with its
        // space, are enough to tell the language.
        QCOMPARE(vm.removalResult().value("message").toString().left(9), QString("Restored "));
        // The list is read again and shows them.
        QTRY_COMPARE(kind == "installers" ? vm.installers().size() : vm.orphanedLeftovers().size(), 2);
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so the generated moc
// file has to be included after it; without that include its meta-object code would be missing at
// link time.
BRINMOOR_TEST_MAIN(TestUninstallerModel)
#include "tst_uninstaller_model.moc"
