/*
 * Tests a view model that scans for privacy traces, malware findings, app permissions and
 * quarantined files and then acts on the results. A test fills a set of fakes, takes the service
 * functions from it, swaps some for gated or real ones, and builds the view model on them. It then
 * starts a scan, waits through the event loop for the flags to change, and compares the published
 * lists, texts and counters. Scan work runs off the test's thread, so gates hold it at a known
 * point while the intermediate state is checked. Undo, progress and settings are shared by the
 * whole process and are prepared again before each run.
 */
#include "FixtureTree.h"
#include "ProtectionFixtures.h"
#include "HomeOnlyTrashBin.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "engine/ProgressTracker.h"
#include "engine/TrashUndo.h"
#include "modules/protection/MalwareFindingListModel.h"
#include "modules/protection/MalwareScanner.h"
#include "modules/protection/PrivacyItemListModel.h"
#include "modules/protection/PrivacyViewModel.h"
#include "modules/protection/QuarantineListModel.h"
#include "platform/TrashBin.h"
#include "settings/AppSettings.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

#include <sys/wait.h>
#include <unistd.h>

using namespace ProtectionFixtures;

namespace {

// Runs the event loop for 30 ms so that a late result could arrive. It serves checks that
// something did not happen: a QTRY macro would pass on its first look, before the unwanted result
// had a chance to show up.
void settle() { QTest::qWait(30); }

} // namespace

// Qt Test calls the private slots by name: a slot ending in _data supplies the rows for the slot
// it is named after, and init() runs again before each row.
class TestPrivacyViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, ahead of the first init(), so the fake services are in place before any test
    // builds a view model.
    void initTestCase() { TestSandbox::installFakeServices(); }
    // The counters have to start from zero because the tests compare absolute values, such as 3
    // items removed, and not differences.
    void init()
    {
        TrashUndo::resetShared();
        TestSandbox::current()->reset();
        ProgressTracker::resetShared();
        Service<TrashBin>::set(std::make_unique<HomeOnlyTrashBin>());
        // The expected texts are English, while some rows of reportLines() and traceNames() switch
        // the shared setting to German.
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }
    // init() resets the undo state only ahead of a test, so what the last test left is dropped
    // here.
    void cleanupTestCase() { TrashUndo::resetShared(); }

    // The screen scan's flags, before, during and after, with malware scanning on and off.
    void screenScanStates_data()
    {
        // QFETCH finds a column by this name and type; a change here has to be made in the test
        // function too.
        QTest::addColumn<bool>("malwareOn");
        QTest::newRow("malware scanning on") << true;
        QTest::newRow("malware scanning off") << false;
    }
    void screenScanStates()
    {
        QFETCH(bool, malwareOn);
        AppSettings::shared().setMalwareScanningEnabled(malwareOn);
        Fakes fakes;
        fakes.traces = {trace("Chrome History", 4096)};
        fakes.quick = {finding("Genieo.app")};
        fakes.permissions = {permission("Zoom", "us.zoom.xos", "kTCCServiceCamera", true)};
        fakes.manifest = {quarantined("bad.dmg")};
        Gate gate;
        gate.closed = true;
        auto services = fakes.services();
        auto traces = services.scanTraces;
        // Wraps the fake trace scan so that it stops at the gate first. The lambda holds
        // references to gate and traces, which are declared before the view model and so outlive
        // it.
        services.scanTraces = [&](bool leftovers) {
            gate.pass();
            return traces(leftovers);
        };
        PrivacyViewModel vm(services);
        // The testers check the row signals during the whole test and turn a broken model
        // contract, such as an insert without its begin and end calls, into a test failure. They
        // are attached before the first scan so that they see all of its changes.
        QAbstractItemModelTester t1(vm.itemList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester t2(vm.malwareList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester t3(vm.quarantineList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester t4(vm.ignoredPathList(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        // Not yet run; the quarantine is read at creation.
        QVERIFY(!vm.isScanning() && !vm.hasScanned() && !vm.hasScannedMalware() && !vm.hasLoadedPermissions());
        QCOMPARE(vm.quarantinedCount(), 1);
        QCOMPARE(vm.malwareStatusText(), malwareOn ? QStringLiteral("Checks known adware families and startup items (autostart "
                                                                    "entries, systemd units) that run from temporary folders.")
                                                   : QStringLiteral("Malware scanning is turned off in Settings → Scanning."));
        // Polled because the rule count need not be in the text as soon as the constructor
        // returns.
        QTRY_COMPARE(vm.sourcesText().contains("(7 rules"), true);

        // Running.
        fakes.manifest << quarantined("second.pkg");
        // The second entry joins the manifest after the view model read it, so the count can only
        // go from 1 to 2 if the scan reads the manifest again.
        vm.startScan();
        // Checked without running the event loop: the flag has to be set by the time startScan()
        // returns. The closed gate keeps the scan from ending first.
        QVERIFY(vm.isScanning());
        QVERIFY(!vm.hasScanned());
        if (malwareOn)
            QCOMPARE(vm.malwareStatusText(), QStringLiteral("Scanning startup items, apps, downloads and data folders…"));

        // Finished: everything published, the quarantine read again.
        QSignalSpy scanned(&vm, &PrivacyViewModel::hasScannedChanged);
        // The spy exists before the gate opens, so the one change from false to true cannot slip
        // past it.
        gate.open();
        QTRY_VERIFY(!vm.isScanning());
        QCOMPARE(scanned.count(), 1);
        // hasScannedMalware() becomes true with malware scanning off as well. It tells that the
        // screen scan is through with its malware step, not that a check ran; the quickChecks
        // comparison below covers that.
        QVERIFY(vm.hasScanned() && vm.hasScannedMalware() && vm.hasLoadedPermissions());
        QCOMPARE(names(vm.items()), QStringList{"Chrome History"});
        QCOMPARE(vm.permissionCount(), 1);
        QCOMPARE(vm.quarantinedCount(), 2);
        QCOMPARE(fakes.quickChecks.load(), malwareOn ? 1 : 0);
        QCOMPARE(names(vm.malware()), malwareOn ? QStringList{"Genieo.app"} : QStringList());
        QCOMPARE(vm.malwareStatusText(), malwareOn ? QStringLiteral("1 suspicious item found — review below.")
                                                   : QStringLiteral("Malware scanning is turned off in Settings → Scanning."));
        // Only findings and traces enter the caption: the one permission and the two quarantined
        // files add nothing to it. Zero takes the plural form.
        QCOMPARE(vm.phaseCaption(), malwareOn ? QStringLiteral("1 threat · 1 privacy item")
                                              : QStringLiteral("0 threats · 1 privacy item"));
        // These two lists carry the same results as variants; a privacy row is a map whose "name"
        // key holds the trace's name.
        QCOMPARE(vm.zelviePermissions().size(), 1);
        QCOMPARE(vm.zelviePrivacy().first().toMap().value("name").toString(), QStringLiteral("Chrome History"));
    }

    // Two screen scans overlap: the newer one's result is shown, the late older one is
    // dropped, and the screen keeps scanning until the newer one is done.
    void overlappingScreenScans()
    {
        Fakes fakes;
        Gate first, second;
        first.closed = second.closed = true;
        std::atomic_int call = 0;
        auto services = fakes.services();
        // The counter decides which scan is which: the first call waits at one gate and returns
        // "old", a later one waits at the other and returns "new". It is atomic because the calls
        // come from worker threads while the test reads it.
        services.scanTraces = [&](bool) {
            if (call++ == 0) {
                first.pass();
                return QList<PrivacyItem>{trace("old", 1)};
            }
            second.pass();
            return QList<PrivacyItem>{trace("new", 2)};
        };
        PrivacyViewModel vm(services);
        QAbstractItemModelTester tester(vm.itemList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        vm.startScan();
        // Waiting for the first call before starting again fixes the order. Without it the second
        // scan could reach the counter first and be given the "old" result.
        QTRY_COMPARE(call.load(), 1);
        vm.startScan();
        QTRY_COMPARE(call.load(), 2);
        // The older scan ends while the newer one is still held, so a wrongly accepted result
        // would show as one row named "old" and a cleared scanning flag.
        first.open();
        settle();
        QVERIFY(vm.isScanning());
        QVERIFY(!vm.hasScanned());
        QCOMPARE(vm.itemCount(), 0);
        second.open();
        QTRY_VERIFY(!vm.isScanning());
        QCOMPARE(names(vm.items()), QStringList{"new"});
    }

    // The on-demand scan: progress, the report, a second start while one runs; a cancel
    // keeps the earlier report and leaves the findings empty; the cancelled scan's late
    // progress and result never reach the scan started after it.
    void malwareScans()
    {
        Fakes fakes;
        ScriptedMalwareScans scans;
        auto services = fakes.services();
        scans.install(services);
        // The scripted scans are used in the order they are added, and each ends when its own gate
        // opens. The numbers are the file counts of their final reports: 120 and 40 reach the
        // report line, while 999 or late.app showing up would mean that the cancelled scan's
        // report got through.
        auto one = scans.add({finding("a.app"), finding("b.app")}, 120);
        auto two = scans.add({finding("late.app")}, 999);
        auto three = scans.add({}, 40);
        PrivacyViewModel vm(services);
        QAbstractItemModelTester tester(vm.malwareList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Taken after construction, so the read at creation is already in it and the finished scan
        // has to add exactly one.
        const int readsAtStart = fakes.manifestReads;

        vm.startMalwareScan(MalwareScanScope::quick);
        QVERIFY(vm.malwareScanning());
        QVERIFY(!vm.hasScannedMalware());
        vm.startMalwareScan(MalwareScanScope::full); // one runs: nothing new starts
        // Progress arrives while the scan is held at its gate. The 3 examined files come from that
        // progress call; the final report later replaces them with 120.
        QTRY_COMPARE(vm.malwareCurrentPath(), QStringLiteral("/scan/1"));
        QCOMPARE(vm.malwareExamined(), 3);
        QCOMPARE(scans.started.load(), 1);
        one->gate.open();
        QTRY_VERIFY(!vm.malwareScanning());
        QCOMPARE(names(vm.malware()), (QStringList{"a.app", "b.app"}));
        QVERIFY(vm.hasScannedMalware());
        QCOMPARE(vm.malwareExamined(), 120);
        QCOMPARE(vm.malwareReportText(), QStringLiteral("Quick scan · 120 files · 1.2 s · 2 findings"));
        QCOMPARE(fakes.manifestReads.load(), readsAtStart + 1);

        // Started, then cancelled: the earlier report stays, the findings are empty.
        vm.startMalwareScan(QStringLiteral("full"));
        // The start itself clears the earlier findings, before the new scan has reported anything.
        QVERIFY(vm.malware().isEmpty());
        // The cancel has to hit a scan that is really running, and the token checked below belongs
        // to that run.
        QTRY_COMPARE(scans.started.load(), 2);
        vm.cancelMalwareScan();
        // Cancelling takes effect in the view model at once, although the worker is still held at
        // its gate. The token merely asks the worker to stop, which is why its later calls have to
        // be ignored.
        QVERIFY(!vm.malwareScanning());
        QVERIFY(two->token->isCancelled());
        QVERIFY(!vm.hasScannedMalware());
        QVERIFY(vm.malware().isEmpty());
        QCOMPARE(vm.malwareReportText(), QStringLiteral("Quick scan · 120 files · 1.2 s · 2 findings"));

        // A new scan starts while the cancelled one still runs; the old one's late
        // progress and report do not reach it.
        vm.startMalwareScan(MalwareScanScope::full);
        QTRY_COMPARE(scans.started.load(), 3);
        QTRY_COMPARE(vm.malwareCurrentPath(), QStringLiteral("/scan/3"));
        // Calls the cancelled scan's own progress callback, then lets it finish. If either got
        // through, the examined count would jump from 3 to 500 or 999, or the running flag would
        // drop.
        two->progress(500, QStringLiteral("/late/progress"));
        two->gate.open();
        settle();
        QVERIFY(vm.malwareScanning());
        QCOMPARE(vm.malwareCurrentPath(), QStringLiteral("/scan/3"));
        QCOMPARE(vm.malwareExamined(), 3);
        QVERIFY(vm.malware().isEmpty());
        three->gate.open();
        QTRY_VERIFY(!vm.malwareScanning());
        QVERIFY(vm.hasScannedMalware());
        QCOMPARE(vm.malwareReportText(), QStringLiteral("Full scan · 40 files · 1.2 s · no findings"));
    }

    // A screen scan that ends while a malware scan runs shows the quick check's findings;
    // the malware scan's own end replaces them again.
    void screenScanDuringMalwareScan()
    {
        Fakes fakes;
        fakes.quick = {finding("quick.app")};
        ScriptedMalwareScans scans;
        auto services = fakes.services();
        scans.install(services);
        auto run = scans.add({finding("full.app")}, 10);
        PrivacyViewModel vm(services);
        // The malware scan starts first and stays at its gate, so the screen scan is sure to end
        // in the middle of it.
        vm.startMalwareScan(MalwareScanScope::full);
        vm.startScan();
        QTRY_VERIFY(!vm.isScanning());
        QVERIFY(vm.malwareScanning());
        QCOMPARE(names(vm.malware()), QStringList{"quick.app"});
        // True while malwareScanning() is true as well: the quick check's result counts as a scan,
        // so the two flags do not exclude each other.
        QVERIFY(vm.hasScannedMalware());
        run->gate.open();
        QTRY_VERIFY(!vm.malwareScanning());
        QCOMPARE(names(vm.malware()), QStringList{"full.app"});
    }

    void reportLines_data()
    {
        QTest::addColumn<int>("findings");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<qint64>("read");       // files whose bytes were read
        QTest::addColumn<qint64>("candidates"); // files the scan would have read without its budget
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        // With read equal to candidates, 12 of 12 here or 0 of 0 in the next row, the line leaves
        // the budget part out.
        QTest::newRow("clean") << 0 << false << qint64(12) << qint64(12) << "en" << "Full scan · 42 files · 3.0 s · no findings";
        QTest::newRow("findings") << 2 << false << qint64(0) << qint64(0) << "en" << "Full scan · 42 files · 3.0 s · 2 findings";
        QTest::newRow("cancelled") << 1 << true << qint64(5) << qint64(5) << "en"
                                   << "Full scan · 42 files · 3.0 s · 1 finding · cancelled";
        QTest::newRow("German") << 0 << true << qint64(3) << qint64(3) << "de"
                                << "Vollständige Prüfung · 42 Dateien · 3,0 s · keine Funde · abgebrochen";
        // The budget left files unread: how many were read of how many could have been.
        QTest::newRow("budget spent") << 0 << false << qint64(1500) << qint64(4210) << "en"
                                      << "Full scan · 42 files · 3.0 s · no findings · read 1500 of 4210 candidates";
        // One unread file is enough to bring in the budget part, 1500 of 1501. This row also fixes
        // the order of the parts: findings, then budget, then the cancelled mark at the end.
        QTest::newRow("budget spent, cancelled") << 3 << true << qint64(1500) << qint64(1501) << "en"
            << "Full scan · 42 files · 3.0 s · 3 findings · read 1500 of 1501 candidates · cancelled";
        QTest::newRow("budget spent, German") << 1 << false << qint64(1500) << qint64(60000) << "de"
            << "Vollständige Prüfung · 42 Dateien · 3,0 s · 1 Fund · 1500 von 60000 Kandidaten gelesen";
    }
    void reportLines()
    {
        QFETCH(int, findings);
        QFETCH(bool, cancelled);
        QFETCH(qint64, read);
        QFETCH(qint64, candidates);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        // Set before reportLine() runs, because the line is put together in the language in force
        // at the time of the call.
        AppSettings::shared().setLanguage(language);
        MalwareScanReport report;
        report.scope = MalwareScanScope::full;
        report.filesExamined = 42;
        // Shows that the duration is rounded to one decimal and not cut off: 2.96 becomes 3.0, or
        // 3,0 in German, where cutting would give 2.9.
        report.duration = 2.96;
        report.cancelled = cancelled;
        report.contentScanned = read;
        report.contentCandidates = candidates;
        // Just the number of findings reaches the line, so numbered names will do.
        for (int i = 0; i < findings; ++i)
            report.findings << finding(QString::number(i));
        // reportLine() is static and works from the report alone, so no view model or scan is
        // needed.
        QCOMPARE(PrivacyViewModel::reportLine(report), expected);
    }

    // A trace's name reads in the chosen language; whose it is and unknown names stay.
    void traceNames_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("en unchanged") << "en" << "Chromium History (Flatpak, Profile 2)"
                                      << "Chromium History (Flatpak, Profile 2)";
        QTest::newRow("history") << "de" << "Chromium History" << "Chromium-Verlauf";
        // The part in parentheses is set aside, the name before it is translated, and the part is
        // put back unchanged, "Profile 2" included.
        QTest::newRow("whose stays") << "de" << "Chromium History (Flatpak, Profile 2)"
                                     << "Chromium-Verlauf (Flatpak, Profile 2)";
        // This name ends in both "Site Data" and "Data", so the longer ending has to be tried
        // first. Otherwise the rule behind "Slack-Daten" would match and give "Firefox
        // Site-Daten". The form history row guards the same order for "History".
        QTest::newRow("site data before data") << "de" << "Firefox Site Data" << "Firefox-Websitedaten";
        QTest::newRow("form history before history") << "de" << "Firefox Form History" << "Firefox-Formularverlauf";
        QTest::newRow("data") << "de" << "Slack Data" << "Slack-Daten";
        QTest::newRow("recent documents") << "de" << "Recent Documents" << "Zuletzt verwendete Dokumente";
        // A name that matches no rule comes back as it is, not empty, so a new kind of trace still
        // has a readable row.
        QTest::newRow("unknown") << "de" << "Something Else" << "Something Else";
    }
    void traceNames()
    {
        QFETCH(QString, language);
        QFETCH(QString, name);
        QFETCH(QString, shown);
        AppSettings::shared().setLanguage(language);
        QCOMPARE(PrivacyItemListModel::nameText(name), shown);
    }

    // Ignoring drops the finding and lists the path; restoring it scans again at once.
    void ignoreAndUnignore()
    {
        Fakes fakes;
        // The findings get explicit paths because ignoring works by path: the row is picked by its
        // id, but what goes on the list is /x/a.app.
        const MalwareFinding a = finding("a.app", "/x/a.app");
        fakes.quick = {a, finding("b.app", "/x/b.app")};
        PrivacyViewModel vm(fakes.services());
        QAbstractItemModelTester tester(vm.ignoredPathList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        vm.startScan();
        QTRY_VERIFY(vm.hasScanned());
        vm.ignore(idOf(vm.malware().first()));
        // The fake quick check would still return both findings, so the row has to be dropped by
        // ignore() itself, without a new scan.
        QCOMPARE(names(vm.malware()), QStringList{"b.app"});
        QCOMPARE(vm.ignoredPaths(), QStringList{"/x/a.app"});
        // The scanner reads the same list through a static call, so the path is stored outside
        // this view model and applies to later scans too.
        QCOMPARE(MalwareScanner::ignoredPaths(), QStringList{"/x/a.app"});

        const int scans = fakes.traceScans;
        QList<bool> scanning; // a fast scan may end before unignore() returns
        // Connected after the first scan has ended, so the first recorded value belongs to
        // unignore(). It has to be true, which shows that the scan started inside the call.
        connect(&vm, &PrivacyViewModel::isScanningChanged, this, [&] { scanning << vm.isScanning(); });
        vm.unignore(QStringLiteral("/x/a.app"));
        QVERIFY(!scanning.isEmpty() && scanning.first()); // at once
        QVERIFY(vm.ignoredPaths().isEmpty());
        QTRY_VERIFY(!vm.isScanning());
        QCOMPARE(fakes.traceScans.load(), scans + 1);
    }

    // Removing a finding: the row leaves and one item counts only when the file went to
    // the Trash; a failed move keeps the row; a file already gone leaves uncounted.
    void removeMalware_data()
    {
        QTest::addColumn<QString>("file"); // "moves", "refused", "gone"
        QTest::addColumn<bool>("rowLeaves");
        QTest::addColumn<int>("counted");
        QTest::newRow("moved") << "moves" << true << 1;
        QTest::newRow("move refused, file there") << "refused" << false << 0;
        QTest::newRow("file already gone") << "gone" << true << 0;
    }
    void removeMalware()
    {
        QFETCH(QString, file);
        QFETCH(bool, rowLeaves);
        QFETCH(int, counted);
        FixtureTree tree(TestSandbox::current()->home());
        // In the "gone" row the path is put together but no file is created, so the finding points
        // at nothing.
        const QString path = file == "gone" ? TestSandbox::current()->path("Downloads/gone.app")
                                            : tree.file("Downloads/bad.app", "x");
        Fakes fakes;
        fakes.quick = {finding("bad.app", path)};
        // The move fails for "refused" and "gone" alike. What separates them is whether the file
        // still exists afterwards: if it does, the row stays and one failure is reported; if not,
        // the row leaves without being counted as removed or failed.
        if (file != "moves")
            fakes.refused << path;
        PrivacyViewModel vm(fakes.services());
        QAbstractItemModelTester tester(vm.malwareList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        vm.startScan();
        QTRY_VERIFY(vm.hasScanned());

        // The confirmation: a cancel changes nothing, the confirmed remove acts.
        vm.setPendingMalware(idOf(vm.malware().first()));
        QVERIFY(vm.hasPendingMalware());
        // An empty id withdraws the pending choice, which is how the confirmation is cancelled.
        vm.setPendingMalware(QString());
        QVERIFY(!vm.hasPendingMalware());
        QCOMPARE(vm.malwareCount(), 1);
        vm.setPendingMalware(idOf(vm.malware().first()));
        // Measured before the move, while the file is still at this path. The one-byte file can
        // take up a whole block on disk, so its length would be the wrong number to compare with.
        const qint64 onDisk = FixtureTree::allocated(path);
        vm.confirmPendingMalware();
        QVERIFY(!vm.hasPendingMalware());
        QCOMPARE(vm.malwareCount(), rowLeaves ? 0 : 1);
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), counted);
        QCOMPARE(ProgressTracker::shared().totalFreed(), counted ? onDisk : 0); // its blocks
        // The result line says what happened, with Undo only when the file went.
        const QVariantMap result = vm.lastRemoval();
        QVERIFY(!result.value("message").toString().isEmpty());
        QCOMPARE(result.value("canUndo").toBool(), counted == 1);
        QCOMPARE(result.value("failed").toInt(), file == "refused" ? 1 : 0);
    }

    // A trace that is a live database goes to the Trash with its companions under the
    // module's label, and one undo brings all of them back.
    void traceWithCompanions()
    {
        FixtureTree tree(TestSandbox::current()->home());
        const QString db = tree.file(".config/chromium/Default/History", "db");
        tree.file(".config/chromium/Default/History-wal", "wal");
        tree.file(".config/chromium/Default/History-shm", "shm");
        Fakes fakes;
        // The trace names just the main database file. The view model has to find the -wal and
        // -shm files next to it by itself.
        fakes.traces = {trace("Chromium History", 3, db), trace("Stuck", 1, tree.file("stuck", "s"))};
        auto services = fakes.services();
        const auto real = PrivacyViewModel::systemServices();
        // Moves go through the real service so that the files really leave and can be undone. The
        // path ending in "stuck" is turned down before that service is called, so its file stays
        // untouched.
        services.moveTraceToTrash = [&](const QStringList &paths) {
            return !paths.first().endsWith("stuck") && real.moveTraceToTrash(paths);
        };
        PrivacyViewModel vm(services);
        QAbstractItemModelTester tester(vm.itemList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        vm.startScan();
        QTRY_VERIFY(vm.hasScanned());

        // Rows keep the order of fakes.traces, so last() is the stuck trace and first() the
        // database.
        QVERIFY(!vm.trash(vm.items().last().id.toString(QUuid::WithoutBraces)));
        QCOMPARE(vm.itemCount(), 2); // a failed move keeps the row
        QCOMPARE(vm.lastRemoval().value("failed").toInt(), 1);
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 0);
        // Added up before the move, because none of the three files is at its path afterwards.
        const qint64 onDisk = FixtureTree::allocated(db) + FixtureTree::allocated(db + "-wal")
                              + FixtureTree::allocated(db + "-shm");
        QVERIFY(vm.trash(vm.items().first().id.toString(QUuid::WithoutBraces)));
        QCOMPARE(names(vm.items()), QStringList{"Stuck"});
        QVERIFY(!QFile::exists(db) && !QFile::exists(db + "-wal") && !QFile::exists(db + "-shm"));
        // Counted once with its companions, and the result line offers Undo.
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 3);
        QCOMPARE(ProgressTracker::shared().totalFreed(), onDisk);
        QVERIFY(vm.lastRemoval().value("canUndo").toBool());
        QVERIFY(vm.lastRemoval().value("message").toString().startsWith("Moved 3 items"));
        // The moves have to be committed before lastOperation() is read, so that they come back as
        // one operation with three entries.
        TrashUndo::shared().commitPending();
        const auto operation = TrashUndo::shared().lastOperation();
        QVERIFY(operation.has_value());
        QCOMPARE(operation->label, QStringLiteral("module.Protection"));
        QCOMPARE(operation->entries.size(), 3);
        TrashUndo::shared().undoLast();
        // The call is followed by polling, as the files may return after undoLast() has ended. All
        // three must be back, since a database without its -wal file can lack its latest changes.
        QTRY_VERIFY(QFile::exists(db) && QFile::exists(db + "-wal") && QFile::exists(db + "-shm"));
        // The undo takes its bytes back out of the statistics.
        QTRY_COMPARE(ProgressTracker::shared().totalFreed(), 0);
    }

    // A trace of a running browser stays where it is, with the reason; a lock left by a
    // browser that is gone, or by another computer, holds nothing.
    void runningBrowserKeepsItsTraces_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("holder"); // "us", "gone", "other host"
        QTest::addColumn<bool>("refused");
        QTest::newRow("Firefox running") << "firefox" << "us" << true;
        QTest::newRow("Chromium running") << "chromium" << "us" << true;
        QTest::newRow("Firefox crashed") << "firefox" << "gone" << false;
        QTest::newRow("Chromium on another host") << "chromium" << "other host" << false;
    }
    void runningBrowserKeepsItsTraces()
    {
        QFETCH(QString, family);
        QFETCH(QString, holder);
        QFETCH(bool, refused);
        FixtureTree tree(TestSandbox::current()->home());
        const bool firefox = family == "firefox";
        const QString profile = firefox ? QStringLiteral(".mozilla/firefox/ab12.default-esr") : QStringLiteral(".config/chromium");
        // The lock's place differs by family: for Firefox it is beside the cookie file, for
        // Chromium one folder above Default. The lookup therefore has to find the right folder
        // from the trace's path.
        const QString cookies = tree.file(profile + (firefox ? "/cookies.sqlite" : "/Default/Cookies"), "db");
        // The test's own process plays the running browser: its id is sure to belong to a live
        // process.
        qint64 pid = ::getpid();
        if (holder == "gone") {
            // Gives an id that was real a moment ago but has no process now. The child leaves
            // through _exit() so that it does not run the exit handlers copied from the test
            // process. It also has to be waited for: until then it stays a zombie, whose id still
            // looks alive to a signal check.
            const pid_t child = ::fork();
            if (child == 0)
                ::_exit(0);
            ::waitpid(child, nullptr, 0);
            pid = child;
        }
        // The "other host" row keeps the live process id and changes just the host name. The lock
        // is thus ignored because of its host, not because its process is gone.
        const QString host = holder == "other host" ? QStringLiteral("elsewhere") : QSysInfo::machineHostName();
        // The two families write the same facts differently: host "elsewhere" and id 4711 give
        // "elsewhere:+4711" for Firefox and "elsewhere-4711" for Chromium.
        const QString lock = firefox ? host + ":+" + QString::number(pid) : host + "-" + QString::number(pid);
        // The lock is a symbolic link whose target is this text and not a file. It has to be read
        // as a link, since QFile::exists() follows links and returns false for a dangling one.
        tree.symlink(profile + (firefox ? "/lock" : "/SingletonLock"), lock);

        Fakes fakes;
        fakes.traces = {trace(firefox ? "Firefox Cookies" : "Chromium Cookies", 2, cookies)};
        auto services = fakes.services();
        // Only the lookup of the running browser is real. Moves stay with the fakes, so
        // fakes.moved shows whether a move was tried at all.
        services.runningBrowser = PrivacyViewModel::systemServices().runningBrowser;
        PrivacyViewModel vm(services);
        QAbstractItemModelTester tester(vm.itemList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        vm.startScan();
        QTRY_VERIFY(vm.hasScanned());

        QCOMPARE(vm.trash(vm.items().first().id.toString(QUuid::WithoutBraces)), !refused);
        QCOMPARE(vm.itemCount(), refused ? 1 : 0);
        QCOMPARE(fakes.moved.isEmpty(), refused);
        QCOMPARE(vm.traceRefusal().isEmpty(), !refused);
        if (refused)
            QVERIFY2(vm.traceRefusal().startsWith(firefox ? "Quit Firefox first" : "Quit Chromium first"),
                     qPrintable(vm.traceRefusal()));
    }

    // A trace of several parts hands all of them to the move, not the folder they are
    // in; while one of them is still there after a failed move, the row stays.
    void traceOfSeveralParts()
    {
        FixtureTree tree(TestSandbox::current()->home());
        const QString session = tree.file("profile/sessionstore.jsonlz4", "s");
        // section() with 0 and -2 drops the last path component, so the part is the whole
        // sessionstore-backups folder and not the file inside it.
        const QString backups = tree.file("profile/sessionstore-backups/recovery.jsonlz4", "r").section('/', 0, -2);
        const QString storage = tree.file("profile/webappsstore.sqlite", "w");
        PrivacyItem sessionTrace = trace("Firefox Session", 2, tree.path("profile"));
        // The trace is built with the profile folder as its path, then given its two parts. Moving
        // the folder would take the rest of the profile along, which the comparison with
        // fakes.moved rules out.
        sessionTrace.paths = {session, backups};
        PrivacyItem stuckTrace = trace("Firefox Site Data", 1, tree.path("profile"));
        // One part does not exist and the other cannot be moved. A check of the first part alone
        // would take the trace for gone and drop the row while webappsstore.sqlite is still there.
        stuckTrace.paths = {tree.path("profile/gone"), storage};
        Fakes fakes;
        fakes.traces = {sessionTrace, stuckTrace};
        fakes.refused = {storage};
        PrivacyViewModel vm(fakes.services());
        QAbstractItemModelTester tester(vm.itemList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        vm.startScan();
        QTRY_VERIFY(vm.hasScanned());

        QVERIFY(!vm.trash(vm.items().last().id.toString(QUuid::WithoutBraces)));
        QCOMPARE(vm.itemCount(), 2);
        QVERIFY(vm.trash(vm.items().first().id.toString(QUuid::WithoutBraces)));
        QCOMPARE(fakes.moved, (QStringList{session, backups}));
        QCOMPARE(names(vm.items()), QStringList{"Firefox Site Data"});
    }

    // Marking a revoke: every entry of that client and service, with a new id.
    void markRevoked()
    {
        Fakes fakes;
        // Rows 0 and 1 are equal and both get marked. Row 2 differs in the service and row 3 in
        // the client's letter case, so both stay: the match is exact and case-sensitive.
        fakes.permissions = {permission("Zoom", "us.zoom.xos", "kTCCServiceCamera", true),
                             permission("Zoom", "us.zoom.xos", "kTCCServiceCamera", true),
                             permission("Zoom", "us.zoom.xos", "kTCCServiceMicrophone", true),
                             permission("Zoom", "US.ZOOM.XOS", "kTCCServiceCamera", true)};
        PrivacyViewModel vm(fakes.services());
        vm.startScan();
        QTRY_VERIFY(vm.hasLoadedPermissions());
        // A copy of the list as it was, needed to compare ids and flags row by row after the
        // change.
        const QList<PermissionEntry> before = vm.permissions();
        QSignalSpy changed(&vm, &PrivacyViewModel::permissionsChanged);
        vm.markRevoked(QStringLiteral("us.zoom.xos"), QStringLiteral("kTCCServiceCamera"));
        // One signal covers both changed rows, so views refresh once for a revoke.
        QCOMPARE(changed.count(), 1);
        const QList<PermissionEntry> after = vm.permissions();
        QCOMPARE(after.size(), 4);
        for (int i = 0; i < 4; ++i) {
            const bool marked = i < 2;
            QCOMPARE(after[i].allowed, !marked);
            // A changed entry gets a new id, so a view that tells rows apart by id sees it as
            // changed; the other rows keep theirs.
            QCOMPARE(after[i].id != before[i].id, marked);
            QCOMPARE(after[i].app, before[i].app);
        }
    }

    // The quarantine: read at creation, after each action and after each scan;
    // whatever the store did, the list is the manifest as it stands.
    void quarantineActions()
    {
        Fakes fakes;
        fakes.manifest = {quarantined("one.dmg"), quarantined("two.pkg")};
        PrivacyViewModel vm(fakes.services());
        QAbstractItemModelTester tester(vm.quarantineList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(vm.quarantinedCount(), 2);
        QCOMPARE(vm.quarantineCountText(), QStringLiteral("2 files held by Brinmoor — restore or delete them here."));
        const QList<QuarantineItem> items = vm.quarantined();

        // Restore and delete return a future. QTRY_VERIFY keeps the event loop running until it
        // has finished.
        auto restore = vm.restoreQuarantined(items.first().id.toString(QUuid::WithoutBraces));
        QTRY_VERIFY(restore.isFinished());
        QCOMPARE(fakes.restored, QList<QUuid>{items.first().id});
        // Compared without another wait: the list has to be read again by the time the future
        // counts as finished.
        QCOMPARE(vm.quarantinedCount(), 1);

        const int reads = fakes.manifestReads;
        // The second item is still in the manifest after the first was restored, so its earlier id
        // is valid here.
        auto remove = vm.deleteQuarantined(items.last().id.toString(QUuid::WithoutBraces));
        QTRY_VERIFY(remove.isFinished());
        QCOMPARE(fakes.deleted, QList<QUuid>{items.last().id});
        // The manifest is read once more although the delete failed. The list follows what the
        // manifest holds, not what the action was meant to do.
        QCOMPARE(fakes.manifestReads.load(), reads + 1);
        QCOMPARE(vm.quarantinedCount(), 1); // the delete failed: the entry is still there

        // Someone else changed the manifest: the next reload shows it.
        {
            // The block releases the mutex before reloadQuarantine() runs. That call reads the
            // manifest, and a reader locking the same non-recursive mutex on this thread would
            // hang.
            QMutexLocker lock(&fakes.mutex);
            fakes.manifest.clear();
        }
        vm.reloadQuarantine();
        // reloadQuarantine() updates the list before it returns, unlike the restore and delete
        // calls above.
        QCOMPARE(vm.quarantinedCount(), 0);
        // The first 19 characters are the kind, the separator and the date up to the third digit
        // of the year: 6 + 3 + 10. The end is checked on its own, so the text in between stays
        // open.
        QCOMPARE(QuarantineListModel::detailLine(items.first()).left(19), QStringLiteral("Adware · Dec 1, 202"));
        QVERIFY(QuarantineListModel::detailLine(items.first()).endsWith(QStringLiteral(" · 0 KB")));
    }
};

// The .moc include has to stay below: Q_OBJECT is used in a .cpp file here, so the class's
// meta-object code is compiled in through that include.
BRINMOOR_TEST_MAIN(TestPrivacyViewModel)
#include "tst_privacy_view_model.moc"
