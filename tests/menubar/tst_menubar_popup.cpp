/*
 * Drives the menu bar pop-up at two levels: the view model through its methods, and the QML view
 * through simulated clicks and lookups by object name. The view model's outside work goes to a
 * PopupServices fake that keeps each request in a list, so a test decides when a measurement,
 * purge or emptying run ends and with what result. Alerts, routed module requests, settings and
 * stored defaults are process-wide, so they are put back before every test and data row. The last
 * test swaps the fakes for the app delegate's own panel, to check how view, view model and host
 * are joined there.
 */
#include "FakeNotificationCenter.h"
#include "FakeServices.h"
#include "FakeVolumeSource.h"
#include "GermanScreenCheck.h"
#include "SystemFixture.h"
#include "MenuBarFixtures.h"
#include "QmlHarness.h"
#include "QuickTree.h"
#include "TestMain.h"

#include "app/AppDelegate.h"
#include "app/Application.h"
#include "modules/protection/PrivacyViewModel.h"
#include "monitor/AlertCenter.h"
#include "navigation/AppRouter.h"
#include "platform/DesktopCompositor.h"
#include "platform/FanSource.h"
#include "platform/SystemPower.h"
#include "platform/SystemSources.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settings/Localization.h"
#include "ui/Theme.h"

#include <QAbstractItemModelTester>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

namespace {

// Wraps the view so that the two initial properties handed to createFromSource reach it as vm and
// host. The height follows the view's implicitHeight, so a test can read from the root how tall
// the pop-up wants to be, and the alias lets a test reach the view itself.
const QByteArray popupSource = R"(
import QtQuick
import Brinmoor
Item {
    id: root
    width: 452
    height: view.implicitHeight
    required property MenuBarViewModel model
    required property QtObject hostObject
    property alias view: view
    MenuBarView { id: view; anchors.fill: parent; vm: root.model; host: root.hostObject }
}
)";

SystemStats busySample()
{
    SystemStats s = sampleOf(500'000'000'000, 58'000'000'000, 14'100'000'000, 16'000'000'000, 0.379);
    s.batteryLevel = 0.876;
    s.batteryCharging = true;
    s.batteryTimeRemaining = QStringLiteral("1:05 until full");
    s.networkConnected = true;
    s.networkDown = 1'200'000;
    s.networkUp = 340'000;
    TemperatureReadings t;
    t.cpu = 61.5;
    t.ssd = 38.2;
    t.battery = 30.2;
    t.hottest = 61.5;
    t.sensorCount = 3;
    s.temperatures = t;
    return s;
}

// Forty points of smooth waves with a different period for each figure: processor between 0.05 and
// 0.35, memory 0.75 to 0.85, network 100'000 to 700'000, temperature 49 to 61. Nothing is random,
// so screenshots of the charts come out alike from run to run.
QList<SparkPoint> history()
{
    QList<SparkPoint> points;
    for (int i = 0; i < 40; ++i) {
        SparkPoint p;
        p.cpu = 0.2 + 0.15 * std::sin(i / 3.0);
        p.memory = 0.8 + 0.05 * std::cos(i / 5.0);
        p.network = 400'000 + 300'000 * std::sin(i / 2.0);
        p.temp = 55 + 6 * std::sin(i / 4.0);
        points.append(p);
    }
    return points;
}

// Leaves the accessible flag at its default, which the tests count as a readable Trash; the locked
// case has to clear it itself.
TrashUsage trash(int items, qint64 bytes)
{
    TrashUsage t;
    t.items = items;
    t.bytes = bytes;
    return t;
}

} // namespace

// The pop-up's behaviour and its screen: alerts, Trash, memory, module requests, the
// switches, the delegates that live on between samples, and how it looks.
class TestMenuBarPopup : public QObject
{
    Q_OBJECT

    void fireThreeAlerts()
    {
        // The alerts go to the shared centre and not to a view model, so a pop-up learns of them
        // as it would in the app. The order matters to alertsThenRecommendation: disk and cpu are
        // the two it expects to be listed, temperature the one that only the badge and tooltip
        // show.
        AlertCenter &alerts = AlertCenter::shared();
        alerts.fire(AlertKind::disk, QStringLiteral("Only 8 GB left on the home volume."));
        alerts.fire(AlertKind::cpu, QStringLiteral("The processor has been above 85 % for two minutes."));
        alerts.fire(AlertKind::temperature, QStringLiteral("The processor reached 97 °C."));
    }

    // An empty machine: the real pop-up's monitor, fans and volume read nothing real.
    SystemFixture m_machine;

private Q_SLOTS:
    void initTestCase()
    {
        // The general fakes go in first; the services set after them are then the ones left in
        // force, whatever the general install put in place.
        TestSandbox::installFakeServices();
        // These three are the Linux implementations, given the fixture's directory as their root,
        // so the hardware of the computer running the tests has no part in the results.
        Service<SystemSources>::set(std::make_unique<LinuxSystemSources>(m_machine.root()));
        Service<FanSource>::set(std::make_unique<HwmonFanSource>(m_machine.root()));
        Service<SystemPower>::set(std::make_unique<SysfsSystemPower>(m_machine.root()));
        Service<VolumeSource>::set(std::make_unique<FakeVolumeSource>());
        Service<NotificationCenter>::set(std::make_unique<RecordingNotificationCenter>());
        Service<DesktopCompositor>::set(std::make_unique<FixedDesktopCompositor>(true));
        auto machine = std::make_unique<FixedMachineName>();
        // Filled in before the move, since the pointer is empty afterwards. The screenshots test
        // expects this exact text in the subtitle.
        machine->processor = QStringLiteral("AMD Ryzen 7 7840U w/ Radeon 780M Graphics");
        Service<MachineName>::set(std::move(machine));
    }
    void init()
    {
        // Qt Test calls this before every test function and again before each data row. Tests put
        // the language or compact height back at their end, but a failed check returns early and
        // skips that, so the next test must not depend on it. The language is set last so that it
        // holds whatever the sandbox reset does to the settings.
        AlertCenter::resetShared();
        AppRouter::resetShared();
        TestSandbox::current()->reset();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }
    // init clears the alerts before a test, not after it, so those fired by the last test would
    // otherwise still be there at exit.
    void cleanupTestCase() { AlertCenter::resetShared(); }

    // Three alerts: the card lists two, the badge counts three and its tooltip names
    // all; dismissing them puts the recommendation in the same place at once.
    void alertsThenRecommendation()
    {
        // Order of declaration counts here and in the tests below: locals are destroyed in
        // reverse, so the QML tree goes first, then the view model it is bound to, and last the
        // host and the services that the view model calls.
        PopupServices fake;
        RecordingHost host;
        MenuBarViewModel vm(fake.services());
        // Checks the model's signals and indexes at each change and turns a mistake into a test
        // failure. A wrong insert or remove signal would otherwise show only as odd rows in the
        // view.
        QAbstractItemModelTester tester(vm.listedAlerts(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(popupSource, {{"model", QVariant::fromValue(&vm)},
                                                              {"hostObject", QVariant::fromValue<QObject *>(&host)}},
                                                QSize(452, 660));
        QVERIFY2(root, qPrintable(qml.report()));
        // Sets the starting point: with a sample and no alerts the recommendation card holds the
        // place that the alerts card takes over below.
        vm.setSample(busySample(), history());
        QVERIFY(shownNamed(root, "recommendationCard"));
        QVERIFY(!shownNamed(root, "alertBadge"));

        fireThreeAlerts();
        qml.settle();
        QCOMPARE(vm.alertCount(), 3);
        QCOMPARE(vm.listedAlerts()->rowCount(), 2);
        QVERIFY(shownNamed(root, "alertsCard"));
        QVERIFY(!shownNamed(root, "recommendationCard"));
        QCOMPARE(findNamed(root, "alertBadgeCount")->property("text").toString(), QStringLiteral("3"));
        // The tooltip has one line for each alert and no alert text contains a line break, so
        // splitting gives three parts, including the alert that the card leaves out.
        QCOMPARE(vm.alertTooltip().split('\n').size(), 3);
        // The two rows are the first two fired, in that order; the temperature alert is the one
        // that finds no room.
        QCOMPARE(vm.listedAlerts()->rows().at(0).value("mark").toString(), QStringLiteral("internaldrive"));
        QCOMPARE(vm.listedAlerts()->rows().at(1).value("mark").toString(), QStringLiteral("cpu"));
        qml.screenshot(root, QStringLiteral("popup-alerts-before-dismiss"));

        // The button has to empty the shared centre, not just hide the card. There is no settle
        // between the click and the checks, so the view model and both cards must have changed by
        // the time the click returns.
        clickCentre(findNamed(root, "dismissAlerts"));
        QVERIFY(AlertCenter::shared().active().isEmpty());
        QCOMPARE(vm.alertCount(), 0);
        QVERIFY(!shownNamed(root, "alertsCard"));
        QVERIFY(shownNamed(root, "recommendationCard"));
        QVERIFY(!shownNamed(root, "alertBadge"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // A double press starts one run; the result clears after 5 s unless a newer text
    // took its place; the figures are measured again after the run.
    void emptyTrashOnceAndKeepNewerText()
    {
        PopupServices fake;
        RecordingHost host;
        MenuBarViewModel vm(fake.services());
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(popupSource, {{"model", QVariant::fromValue(&vm)},
                                                              {"hostObject", QVariant::fromValue<QObject *>(&host)}},
                                                QSize(452, 660));
        QVERIFY2(root, qPrintable(qml.report()));
        QCOMPARE(fake.trashMeasurements.size(), 1); // on appear
        QCOMPARE(vm.trashSummary(), QStringLiteral("Empty"));
        QVERIFY(!findNamed(root, "trashCardButton")->isEnabled()); // nothing to empty yet
        // Finishing a request leaves it in the list. The list is thus a log of all measurements
        // asked for, and the count of 2 checked further down is this one plus the one made after
        // the emptying run.
        PopupServices::finish(fake.trashMeasurements.first(), trash(4, 2'500'000));
        // Results arrive through the event loop, so checks that follow a finished request keep
        // trying for a while in place of comparing once.
        QTRY_COMPARE(vm.trashItems(), 4);
        QCOMPARE(vm.trashSummary(), QString::fromUtf8("4 items · 2.5 MB"));

        // Emptying asks first, with what the card shows; nothing is emptied before the answer.
        QQuickItem *footerButton = findNamed(root, "emptyTrashButton");
        QQuickItem *question = findNamed(root, "emptyTrashConfirm");
        clickCentre(footerButton);
        QTRY_VERIFY(question->isVisible());
        QCOMPARE(fake.emptyRuns.size(), 0);
        // The question repeats the figures on the card, 4 items and 2.5 MB, so the user agrees to
        // the amount they have just seen.
        QCOMPARE(question->property("message").toString(),
                 QStringLiteral("4 items in the Trash, 2.5 MB in all, will be deleted for good. This can't be undone."));
        qml.settle();
        clickCentre(findNamed(root, "choice_cancel"));
        QVERIFY(!question->isVisible());
        QCOMPARE(fake.emptyRuns.size(), 0);
        // The first round used the footer button and cancelled; this one starts from the card's
        // button. Both ways in must lead to the same question, and only the confirming choice may
        // start a run.
        clickCentre(findNamed(root, "trashCardButton"));
        QTRY_VERIFY(question->isVisible());
        qml.settle();
        clickCentre(findNamed(root, "choice_empty"));
        QVERIFY(!question->isVisible());
        clickCentre(footerButton);
        // Two more attempts while the first run is still open: the click above tries the footer
        // button, and this call goes round the view to the view model, whose own guard must refuse
        // it too. Disabling the buttons alone would not pass.
        vm.startEmptyingTrash();
        QCOMPARE(fake.emptyRuns.size(), 1);
        QCOMPARE(vm.emptyRuns(), 1);
        QVERIFY(vm.isEmptying());
        QCOMPARE(vm.feedback(), QString::fromUtf8("Emptying…"));
        QVERIFY(!footerButton->isEnabled());
        QVERIFY(!findNamed(root, "trashCardButton")->isEnabled());

        EmptyTrashResult result;
        result.success = true;
        // The result carries a text key and a byte count, not a finished sentence. The same
        // 2'500'000 bytes can therefore read as 2.5 MB in English and 2,5 MB in German without
        // another run.
        result.message = LocalizedText(QStringLiteral("trash.emptiedBytes"), {LocalizedText::bytesArgument(2'500'000)});
        result.freed = 2'500'000;
        PopupServices::finish(fake.emptyRuns.first(), result);
        QTRY_VERIFY(!vm.isEmptying());
        QCOMPARE(vm.feedback(), QStringLiteral("Emptied 2.5 MB"));
        QCOMPARE(vm.feedbackKind(), QStringLiteral("success"));
        // The line is kept as its words: shown after a change to German, it reads in German.
        qml.settle();
        qml.screenshot(root, QStringLiteral("popup-feedback-en"));
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        qml.settle();
        QCOMPARE(findNamed(root, "feedback")->property("text").toString(), QStringLiteral("Geleert: 2,5 MB"));
        qml.screenshot(root, QStringLiteral("popup-feedback-then-de"));
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        QCOMPARE(fake.trashMeasurements.size(), 2); // measured again
        // The fake keeps each delayed call as a pair of milliseconds and function and does not
        // wait. Just one is pending here: changing the language twice re-read the line but
        // scheduled no further clear.
        QCOMPARE(fake.delayed.size(), 1);
        QCOMPARE(fake.delayed.first().first, 5000);

        // A newer text before the 5 s are over stays.
        vm.freeMemory();
        // Runs the clear left by the Trash run. It finds another text in place of its own and must
        // leave it alone; the purge is never finished in this test, so the progress line is what
        // remains.
        fake.runDelayed();
        QCOMPARE(vm.feedback(), QString::fromUtf8("Freeing memory…"));

        // A failed run is not shown in the success colour.
        vm.startEmptyingTrash();
        // The success flag is not touched, so this also shows that a result counts as failed
        // unless it says otherwise.
        EmptyTrashResult failed;
        failed.message = LocalizedText(QStringLiteral("trash.failed"));
        // The first entry in the list is the finished run from above, so the new one is the last.
        PopupServices::finish(fake.emptyRuns.last(), failed);
        QTRY_COMPARE(vm.feedback(), localized(QStringLiteral("trash.failed")));
        QCOMPARE(vm.feedbackKind(), QStringLiteral("failure"));
        qml.settle();
        QVERIFY(findNamed(root, "feedback")->property("color").value<QColor>() != Theme::shared().systemGreen());
        // The run's own clear removes its text.
        fake.runDelayed();
        QCOMPARE(vm.feedback(), QString());
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // A Trash that cannot be listed offers "Grant" only where the system has a pane
    // that grants access, and there it opens it; a readable Trash always offers Empty.
    void unreadableTrashOffersGrantOnlyWithAPane_data()
    {
        QTest::addColumn<bool>("pane");
        QTest::newRow("no pane") << false;
        QTest::newRow("pane") << true;
    }
    void unreadableTrashOffersGrantOnlyWithAPane()
    {
        QFETCH(bool, pane);
        // The reference is taken before the local variable named fake is declared, because that
        // name then hides the function template used here.
        FakeSystemFeatures &system = fake<FakeSystemFeatures>();
        // The fake is shared by all tests, so it starts from its defaults in each row; the check
        // for exactly one opened pane relies on the counter beginning at zero.
        system = FakeSystemFeatures();
        system.privacySettings = pane;
        PopupServices fake;
        RecordingHost host;
        MenuBarViewModel vm(fake.services());
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(popupSource, {{"model", QVariant::fromValue(&vm)},
                                                              {"hostObject", QVariant::fromValue<QObject *>(&host)}},
                                                QSize(452, 660));
        QVERIFY2(root, qPrintable(qml.report()));
        TrashUsage locked = trash(0, 0);
        // No items and no bytes would also describe an empty Trash; this flag alone tells the two
        // apart.
        locked.accessible = false;
        PopupServices::finish(fake.trashMeasurements.first(), locked);
        QTRY_VERIFY(!vm.trashAccessible());
        qml.settle();
        // Without a pane the button is gone and not merely disabled, so the expected visibility is
        // the column's value itself.
        QCOMPARE(shownNamed(root, "trashCardButton"), pane);
        if (pane) {
            QQuickItem *button = findNamed(root, "trashCardButton");
            QCOMPARE(button->property("text").toString(), QStringLiteral("Grant"));
            clickCentre(button);
            QCOMPARE(system.privacySettingsOpened, 1);
        }
        // The way back: once a measurement can read the Trash again, the same button returns as
        // Empty in both rows, even where it was hidden before.
        vm.refreshTrash();
        PopupServices::finish(fake.trashMeasurements.last(), trash(2, 1000));
        QTRY_VERIFY(vm.trashAccessible());
        qml.settle();
        QVERIFY(shownNamed(root, "trashCardButton"));
        QCOMPARE(findNamed(root, "trashCardButton")->property("text").toString(), QStringLiteral("Empty"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        // Gives the shared fake its defaults again, so the pane offered by the second row does not
        // carry over into later tests.
        system = FakeSystemFeatures();
    }

    // Two measurements that finish out of order: the older never overwrites the newer.
    void olderTrashMeasurementIsDropped()
    {
        PopupServices fake;
        MenuBarViewModel vm(fake.services());
        // No view is created here, so there is no measurement on appear: entry 0 comes from this
        // call and entry 1 from the application becoming active.
        vm.refreshTrash();
        vm.applicationBecameActive();
        QCOMPARE(fake.trashMeasurements.size(), 2);
        // The newer request is answered first, with 5 items; the older one then reports 9. Taking
        // results in order of arrival would end at 9, so staying at 5 shows that the order of
        // asking decides.
        PopupServices::finish(fake.trashMeasurements.at(1), trash(5, 0));
        QTRY_COMPARE(vm.trashItems(), 5);
        PopupServices::finish(fake.trashMeasurements.at(0), trash(9, 0));
        // The late result should change nothing, so there is no condition to wait for. A short
        // fixed wait gives it time to arrive, without which the check could pass before it was
        // even delivered.
        QTest::qWait(20);
        QCoreApplication::processEvents();
        QCOMPARE(vm.trashItems(), 5);
        // A later one still lands.
        vm.refreshTrash();
        PopupServices::finish(fake.trashMeasurements.at(2), trash(0, 0));
        QTRY_COMPARE(vm.trashItems(), 0);
    }

    // What came free is recorded only after a purge that worked, from a sample read
    // after it: the page cache it gave back (memory "in use" never counts that cache).
    // The result line tells a dismissed prompt, a system without the means and a failed
    // command apart; it clears after 4 s.
    void freeMemoryRecordsFromAFreshSample_data()
    {
        QTest::addColumn<int>("status");
        // A variant, so that an invalid value can mean that the cache size is not known, which is
        // a different case from a size of zero.
        QTest::addColumn<QVariant>("freshCache");
        QTest::addColumn<QList<qint64>>("recorded");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("german"); // the same line after a change to German
        QTest::addColumn<QString>("kind");
        const QString unavailable =
            "Freeing memory is not available here: it needs pkexec and a password agent (polkit).";
        const QString unavailableDe = "Arbeitsspeicher freigeben ist hier nicht verfügbar: Dafür werden pkexec und ein "
                                      "Passwortdienst (polkit) benötigt.";
        // The cache was 6'000'000'000 bytes before the purge and is 3'900'000'000 after it. The
        // difference of 2'100'000'000 is what gets recorded and what the line shows as 2.1 GB.
        QTest::newRow("purged, cache released") << 0 << QVariant(qint64(3'900'000'000)) << QList<qint64>{2'100'000'000}
                                                << "Released 2.1 GB of cached file data."
                                                << "2,1 GB zwischengespeicherte Dateidaten freigegeben." << "success";
        // The cache went from 6.0 up to 6.5 GB, a difference below zero. The purge still counts as
        // a success, but nothing is recorded and the line names no amount.
        QTest::newRow("purged, cache no smaller") << 0 << QVariant(qint64(6'500'000'000)) << QList<qint64>{}
                                                  << "Cached file data released."
                                                  << "Zwischengespeicherte Dateidaten freigegeben." << "success";
        QTest::newRow("purged, cache not known") << 0 << QVariant() << QList<qint64>{} << "Cached file data released."
                                                 << "Zwischengespeicherte Dateidaten freigegeben." << "success";
        // In this row and those below the status is not zero, so no fresh sample is asked for and
        // the cache column stays unset. Dismissing the prompt has a text of its own, while 127 and
        // -1 share the one that says the means are missing.
        QTest::newRow("prompt dismissed")
            << 126 << QVariant() << QList<qint64>{} << "Memory was not freed: the password prompt was cancelled."
            << "Arbeitsspeicher wurde nicht freigegeben: Die Passwortabfrage wurde abgebrochen." << "failure";
        QTest::newRow("no password agent") << 127 << QVariant() << QList<qint64>{} << unavailable << unavailableDe
                                           << "failure";
        QTest::newRow("could not start") << -1 << QVariant() << QList<qint64>{} << unavailable << unavailableDe
                                         << "failure";
        QTest::newRow("command failed")
            << 1 << QVariant() << QList<qint64>{} << "Couldn't free memory: the system command failed."
            << "Arbeitsspeicher konnte nicht freigegeben werden: Der Systembefehl ist fehlgeschlagen." << "failure";
    }
    void freeMemoryRecordsFromAFreshSample()
    {
        QFETCH(int, status);
        QFETCH(QVariant, freshCache);
        QFETCH(QList<qint64>, recorded);
        QFETCH(QString, text);
        QFETCH(QString, german);
        QFETCH(QString, kind);
        PopupServices fake;
        MenuBarViewModel vm(fake.services());
        SystemStats start = busySample(); // 14.1 GB in use
        // The last sample shown before the purge is requested gives the figure to subtract from.
        start.memoryCache = 6'000'000'000;
        vm.setSample(start, {});
        vm.freeMemory();
        QCOMPARE(vm.feedback(), QString::fromUtf8("Freeing memory…"));
        QCOMPARE(vm.feedbackKind(), QStringLiteral("progress"));
        // A sample shown while the prompt is open does not count.
        SystemStats during = start;
        // Both figures are chosen to give wrong answers if this sample were used. Taken as the
        // state after the purge it would record 6.0 - 1.0 = 5.0 GB; taken as the state before it,
        // the cache would seem to have grown and nothing would be recorded.
        during.memoryUsed = 9'000'000'000;
        during.memoryCache = 1'000'000'000;
        vm.setSample(during, {});
        PopupServices::finish(fake.purges.first(), status);
        // A waiter for a fresh sample is added only when the command succeeded; after a failure
        // there is nothing to measure.
        QCOMPARE(fake.sampleWaiters.size(), status == 0 ? 1 : 0);
        if (status == 0) {
            // The plain line shows as soon as the command succeeds and stays until the fresh
            // sample comes, which may then replace it with a line that names the amount.
            QTRY_COMPARE(vm.feedback(), QStringLiteral("Cached file data released."));
            SystemStats fresh = start;
            // Memory in use falls from 14.1 to 14.0 GB, so a figure worked out from it would be
            // 100 MB instead of the expected 2.1 GB.
            fresh.memoryUsed = 14'000'000'000; // "in use" hardly moves when the cache goes
            fresh.memoryCache = freshCache.isValid() ? std::optional<qint64>(freshCache.toLongLong()) : std::nullopt;
            fake.sampleWaiters.first()(fresh);
        }
        QTRY_COMPARE(vm.feedback(), text);
        QCOMPARE(vm.feedbackKind(), kind);
        // The line is kept as its words: a change of language while it shows re-reads it.
        QSignalSpy changed(&vm, &MenuBarViewModel::feedbackChanged);
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        // Text bound in QML is read again only when a change is signalled, so a view model that
        // merely returned the new words would leave the old line on screen. More than one signal
        // does no harm.
        QVERIFY(changed.count() >= 1);
        QCOMPARE(vm.feedback(), german);
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        QCOMPARE(vm.feedback(), text);
        QCOMPARE(fake.recorded, recorded);
        // A single clear is scheduled even in the row where the line changes from the plain text
        // to the one with the amount.
        QCOMPARE(fake.delayed.size(), 1);
        QCOMPARE(fake.delayed.first().first, 4000);
        fake.runDelayed();
        QCOMPARE(vm.feedback(), QString());
    }

    // Module buttons close the pop-up unless it is pinned; the settings button always
    // closes it; the recommendation frees memory or opens Smart Scan.
    void moduleRequests()
    {
        PopupServices fake;
        RecordingHost host;
        MenuBarViewModel vm(fake.services());
        // There is no view in this test to hand over the host, so it is set directly.
        vm.setHost(&host);

        vm.openModule(QStringLiteral("Smart Scan"));
        QCOMPARE(host.calls, QStringList{"close"});
        QCOMPARE(AppRouter::shared().requestedModule(), std::optional<Module>(Module::smartScan));
        QCOMPARE(fake.mainWindowOpens, 1);

        // Takes the first request away, so that the next check cannot be met by what is left of
        // it.
        AppRouter::shared().setRequestedModule(std::nullopt);
        vm.togglePinned();
        QCOMPARE(UserDefaults::standard().boolValue("app.menuBarPinned"), std::optional<bool>(true));
        // Pinning is itself reported to the host; clearing the log leaves only what the next
        // request causes, which for a pinned pop-up is nothing.
        host.calls.clear();
        vm.openModule(QStringLiteral("Zelvie"));
        QCOMPARE(host.calls, QStringList{});
        QCOMPARE(AppRouter::shared().requestedModule(), std::optional<Module>(Module::assistant));
        QVERIFY(!AppRouter::shared().requestZelvie()); // the module, not the answer panel

        // The pop-up is still pinned from above, so this close shows that settings do not follow
        // the rule for modules.
        vm.openSettings();
        QCOMPARE(host.calls, QStringList{"close"});
        QVERIFY(AppRouter::shared().showSettings());

        // The file cache fills the memory: the advice frees memory and requests no module.
        AppRouter::shared().setRequestedModule(std::nullopt);
        // Small round numbers do as well as real ones, since the advice depends on proportions: 40
        // of 100 in use plus 50 of cache leaves little memory over.
        vm.setSample(sampleOf(1000, 500, 40, 100, 0, 50), {});
        vm.performRecommendation();
        QCOMPARE(fake.purges.size(), 1);
        QVERIFY(!AppRouter::shared().requestedModule());
        // Only the storage figure changes, from 500 to 100 of 1000. The cache is as full as
        // before, yet the advice now opens Smart Scan and the purge count stays at 1, so short
        // storage comes before memory.
        vm.setSample(sampleOf(1000, 100, 40, 100, 0, 50), {});
        vm.performRecommendation();
        QCOMPARE(AppRouter::shared().requestedModule(), std::optional<Module>(Module::smartScan));
        QCOMPARE(fake.purges.size(), 1);

        vm.quit();
        QCOMPARE(fake.quits, 1);
    }

    // After a malware scan with findings the pop-up shows a warning shield, their count
    // and the way to them, never "System Health: Excellent", however healthy the
    // figures; once every finding is resolved the green shield and the health are back.
    void popupAfterScanWithFindings()
    {
        PopupServices fake;
        RecordingHost host;
        MenuBarViewModel popup(fake.services());
        popup.setHost(&host);
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(popupSource, {{"model", QVariant::fromValue(&popup)},
                                                              {"hostObject", QVariant::fromValue<QObject *>(&host)}},
                                                QSize(452, 660));
        QVERIFY2(root, qPrintable(qml.report()));
        // The healthy figures are the point: when the title changes later, only the findings can
        // be the cause. The sample is not set again, so the pop-up has to react without one.
        popup.setSample(sampleOf(1000, 900, 10, 100, 0.05), history()); // every figure healthy
        QCOMPARE(popup.healthTitle(), QStringLiteral("System Health: Excellent"));
        QCOMPARE(popup.protectionSymbol(), QStringLiteral("checkmark.shield.fill"));

        // The Protection screen's scan finds eight items.
        QList<MalwareFinding> findings;
        // Eight different paths, agent-0 to agent-7, make eight separate findings.
        for (int i = 0; i < 8; ++i)
            findings.append(MalwareFinding::launchItem(QStringLiteral("/tmp/agent-%1.desktop").arg(i), QStringLiteral("x")));
        PrivacyViewModel::Services services;
        // Stands in for the scanner and returns its report straight away, with the scope it was
        // asked for. The list is captured by value, so the function does not depend on the local
        // variable whenever it is called.
        services.malwareScan = [findings](MalwareScanScope scope, const MalwareScanner::Progress &,
                                          const std::shared_ptr<MalwareScanCancellation> &) {
            MalwareScanReport report;
            report.scope = scope;
            report.findings = findings;
            return report;
        };
        // Nothing here connects this view model to the pop-up's. The count has to get there
        // through state the two share, as it does between the two screens in the app.
        PrivacyViewModel protection(services);
        protection.startMalwareScan(MalwareScanScope::quick);
        QTRY_COMPARE(protection.malwareCount(), 8);
        qml.settle();

        QVERIFY(!popup.healthTitle().contains(QStringLiteral("Excellent")));
        QVERIFY2(popup.healthTitle().contains(QStringLiteral("8")), qPrintable(popup.healthTitle()));
        QVERIFY(popup.healthScore() < 3);
        QCOMPARE(popup.protectionSymbol(), QStringLiteral("exclamationmark.shield.fill"));
        QCOMPARE(popup.protectionValue(), QStringLiteral("8 findings to review"));
        QCOMPARE(findNamed(root, "healthTitle")->property("text").toString(), popup.healthTitle());
        QVERIFY(popup.recommendationTitle().contains(QStringLiteral("8")));
        // The findings take over the recommendation as well: its title names the eight and its
        // target is the screen that lists them, where healthy figures alone lead to Smart Scan.
        QCOMPARE(popup.recommendationTarget(), std::optional<Module>(Module::privacy));
        popup.performRecommendation();
        QCOMPARE(AppRouter::shared().requestedModule(), std::optional<Module>(Module::privacy));
        qml.screenshot(root, QStringLiteral("popup-after-scan-with-findings"));

        // Each one ignored: resolved, the shield is green again.
        for (const MalwareFinding &finding : protection.malware())
            protection.ignore(finding.id.toString(QUuid::WithoutBraces));
        // There is no wait here or in the checks that follow, so title, shield and recommendation
        // must be up to date by the time the last finding has been ignored.
        QCOMPARE(protection.malwareCount(), 0);
        QCOMPARE(popup.healthTitle(), QStringLiteral("System Health: Excellent"));
        QCOMPARE(popup.protectionSymbol(), QStringLiteral("checkmark.shield.fill"));
        QCOMPARE(popup.recommendationTarget(), std::optional<Module>(Module::smartScan));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The switches: stored at once, the host told, a change from elsewhere shown.
    void pinAndCompactSwitches()
    {
        PopupServices fake;
        RecordingHost host;
        MenuBarViewModel vm(fake.services());
        vm.setHost(&host);
        // With the sandbox reset and nothing stored, both switches start off.
        QVERIFY(!vm.pinned());
        QVERIFY(!vm.compact());
        vm.toggleCompact();
        // Read both as the stored key and through the settings object below, since a change made
        // from either side has to reach the other.
        QCOMPARE(UserDefaults::standard().boolValue("app.menuBarCompact"), std::optional<bool>(true));
        QVERIFY(AppSettings::shared().menuBarCompact());
        vm.togglePinned();
        vm.togglePinned();
        // The host hears of each change with its new state, 1 or 0, and in order. The extra
        // parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(host.calls, (QStringList{"compact:1", "pin:1", "pin:0"}));
        // These two changes bypass the view model, one through the settings object and one through
        // the stored key, and reach it by way of the event loop.
        AppSettings::shared().setMenuBarCompact(false);
        QTRY_VERIFY(!vm.compact());
        UserDefaults::standard().setBool("app.menuBarPinned", true);
        QTRY_VERIFY(vm.pinned());
    }

    // At compact height the cards go and the footer stays; the view re-renders every
    // sample without making its cells anew.
    void compactAndLivingDelegates()
    {
        PopupServices fake;
        RecordingHost host;
        MenuBarViewModel vm(fake.services());
        // Watches the model of the pulse cells through all the samples below; a reset with every
        // sample would make the view build its cells anew.
        QAbstractItemModelTester tester(vm.pulseCells(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(popupSource, {{"model", QVariant::fromValue(&vm)},
                                                              {"hostObject", QVariant::fromValue<QObject *>(&host)}},
                                                QSize(452, 660));
        QVERIFY2(root, qPrintable(qml.report()));
        vm.setSample(busySample(), history());
        fireThreeAlerts();
        qml.settle();
        // Guarded pointers turn null when their item is destroyed. A cell that was rebuilt
        // therefore fails the comparison below, even if the new one were given the old address.
        QPointer<QQuickItem> cpuCell = findNamed(root, "pulse_cpu");
        QPointer<QQuickItem> tempCell = findNamed(root, "pulse_sensors");
        QVERIFY(cpuCell && tempCell);
        for (int i = 0; i < 3; ++i) {
            SystemStats next = busySample();
            // The usage goes 0, 0.1, 0.2, so the 20% read afterwards comes from the last sample:
            // the cell was kept and its value still moved on.
            next.cpuUsage = 0.1 * i;
            vm.setSample(next, history());
            qml.settle(5);
        }
        QCOMPARE(findNamed(root, "pulse_cpu"), cpuCell.data());
        QCOMPARE(findNamed(root, "pulse_sensors"), tempCell.data());
        QCOMPARE(findNamed(cpuCell, "pulseValue")->property("text").toString(), QStringLiteral("20%"));

        QVERIFY(shownNamed(root, "alertsCard"));
        QVERIFY(shownNamed(root, "trashCard"));
        QVERIFY(shownNamed(root, "protectionCard"));
        clickCentre(findNamed(root, "heightButton"));
        QVERIFY(vm.compact());
        QCOMPARE(host.calls, QStringList{"compact:1"});
        qml.settle();
        // The root takes its height from the view's implicit height, so 392 here means that the
        // view itself asks for the compact size.
        QCOMPARE(qvariant_cast<QQuickItem *>(root->property("view"))->height(), 392.0);
        for (const char *gone : {"alertsCard", "recommendationCard", "trashCard", "protectionCard", "sensorsTile"})
            QVERIFY2(!shownNamed(root, gone), gone);
        for (const char *kept : {"alertBadge", "pulseStrip", "storageTile", "cpuTile", "emptyTrashButton"})
            QVERIFY2(shownNamed(root, kept), kept);

        // A tap on a tile or cell chooses its monitor; the free-up button only frees.
        clickCentre(findNamed(root, "memoryTile"));
        // The button is looked up inside its own tile so that no other tile's button can be hit.
        // Its click must not count as a tap on the tile as well, which is why the log below has
        // select:memory once and not twice.
        clickCentre(findNamed(findNamed(root, "memoryTile"), "tileAction"));
        clickCentre(findNamed(root, "pulse_network"));
        QCOMPARE(host.calls, (QStringList{"compact:1", "select:memory", "select:network"}));
        QCOMPARE(fake.purges.size(), 1);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The pop-up in its forms, light and dark.
    void screenshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("alerts");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<QString>("section");
        // The last column is the raw name of the monitor selected beside the pop-up. An empty one
        // gives no section, so no tile is drawn as selected.
        QTest::newRow("light-full-alerts-pinned") << "Light" << false << true << true << "memory";
        QTest::newRow("light-full") << "Light" << false << false << false << "";
        QTest::newRow("dark-full-alerts") << "Dark" << false << true << false << "network";
        QTest::newRow("dark-full-pinned") << "Dark" << false << false << true << "";
        QTest::newRow("light-compact-alerts") << "Light" << true << true << false << "";
        QTest::newRow("dark-compact") << "Dark" << true << false << true << "cpu";
    }
    void screenshots()
    {
        QFETCH(QString, theme);
        QFETCH(bool, compact);
        QFETCH(bool, alerts);
        QFETCH(bool, pinned);
        QFETCH(QString, section);
        // Theme, height and pin are stored before the view model is created, so it has to pick
        // them up at the start and not through a change.
        AppSettings::shared().setThemeRaw(theme);
        AppSettings::shared().setMenuBarCompact(compact);
        UserDefaults::standard().setBool("app.menuBarPinned", pinned);
        PopupServices fake;
        RecordingHost host;
        MenuBarSelection selection;
        if (const auto m = MonitorDetailState::fromRawValue(section))
            selection.setSection(*m);
        MenuBarViewModel vm(fake.services());
        vm.setSelection(&selection);
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(popupSource, {{"model", QVariant::fromValue(&vm)},
                                                              {"hostObject", QVariant::fromValue<QObject *>(&host)}},
                                                QSize(452, compact ? 392 : 660));
        QVERIFY2(root, qPrintable(qml.report()));
        vm.setSample(busySample(), history());
        PopupServices::finish(fake.trashMeasurements.first(), trash(12, 845'200'000));
        VolumeInfo home;
        home.name = QStringLiteral("Home");
        PopupServices::finish(fake.volumes.first(), std::optional<VolumeInfo>(home));
        // Rows without alerts swap the busy sample for a calm one, so the screenshots cover both a
        // loaded and a quiet machine.
        if (alerts)
            fireThreeAlerts();
        else
            vm.setSample(sampleOf(500'000'000'000, 40'000'000'000, 6'000'000'000, 16'000'000'000, 0.12), history());
        QTRY_COMPARE(vm.trashItems(), 12);
        QTRY_COMPARE(vm.storageTitle(), QStringLiteral("Home"));
        qml.settle(100);
        // The wrapper does not fix this height; it comes from the view, so each form must ask for
        // exactly one size whatever it contains.
        QCOMPARE(root->height(), compact ? 392.0 : 660.0);
        QCOMPARE(findNamed(root, "pinButton")->property("symbol").toString(), pinned ? QStringLiteral("pin.fill")
                                                                                     : QStringLiteral("pin"));
        // Everything after the dot is the processor name set in initTestCase.
        QCOMPARE(findNamed(root, "subtitle")->property("text").toString(),
                 QString::fromUtf8("Brinmoor Korvi · AMD Ryzen 7 7840U w/ Radeon 780M Graphics"));
        qml.screenshot(root, QStringLiteral("popup-") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // At its busiest (three long alerts, a long volume name, a full Trash, a result line
    // over the footer) the pop-up stays inside the fixed window it is shown in: every
    // footer control whole and in the window, side by side without overlapping, the body
    // above the footer and its last row (the Trash) within reach, no label cut short.
    void busyPopupFitsItsWindow_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("compact");
        QTest::newRow("en-full") << "en" << false;
        QTest::newRow("de-full") << "de" << false;
        QTest::newRow("en-compact") << "en" << true;
        QTest::newRow("de-compact") << "de" << true;
    }
    void busyPopupFitsItsWindow()
    {
        QFETCH(QString, language);
        QFETCH(bool, compact);
        AppSettings::shared().setLanguage(language);
        AppSettings::shared().setMenuBarCompact(compact);
        // The same size is used for the view, for its window and for the limits checked below, so
        // the three cannot drift apart.
        const QSize window(452, compact ? 392 : 660);
        PopupServices fake;
        RecordingHost host;
        MenuBarViewModel vm(fake.services());
        QmlHarness qml;
        // The panel window gives the view its own fixed size.
        const QByteArray fixedSource = "import QtQuick\nimport Brinmoor\n"
                                       "MenuBarView { width: " + QByteArray::number(window.width())
                                       + "; height: " + QByteArray::number(window.height()) + " }\n";
        // Unlike in popupSource the height is given and does not follow the content, so anything
        // that needs more room has to scroll or would stick out. The view is the root here, so its
        // own vm and host are set directly.
        QQuickItem *root = qml.createFromSource(fixedSource, {{"vm", QVariant::fromValue(&vm)},
                                                              {"host", QVariant::fromValue<QObject *>(&host)}},
                                                window);
        QVERIFY2(root, qPrintable(qml.report()));
        vm.setSample(busySample(), history());
        PopupServices::finish(fake.trashMeasurements.first(), trash(4'812, 37'845'200'000));
        // Used three times: as the volume's name, inside an alert, and at the end as the one text
        // that may be cut short.
        const QString volumeName = QStringLiteral("Daten und Sicherungen (verschlüsselt)");
        PopupServices::finish(fake.volumes.first(),
                              std::optional<VolumeInfo>(volume(volumeName, 2'000'000'000'000, 61'000'000'000)));
        AlertCenter &alerts = AlertCenter::shared();
        alerts.fire(AlertKind::disk, QStringLiteral("Only 61 GB left on “Daten und Sicherungen (verschlüsselt)”: "
                                                    "large downloads and updates may fail until space is freed."));
        alerts.fire(AlertKind::cpu, QStringLiteral("The processor has been above 85 % for two minutes, mostly "
                                                   "“tracker-miner-fs-3” and “chromium --type=renderer”."));
        alerts.fire(AlertKind::temperature, QStringLiteral("The processor reached 97 °C."));
        vm.freeMemory();
        QTRY_COMPARE(fake.purges.size(), 1);
        // The fresh sample is never delivered and the delayed clear is never run, so a result line
        // stays over the footer while everything is measured.
        PopupServices::finish(fake.purges.first(), 0);
        QTRY_VERIFY(!vm.feedback().isEmpty());
        QTRY_COMPARE(vm.trashItems(), 4'812);
        qml.settle(100);
        qml.screenshot(root, QStringLiteral("popup-busy-") + QString::fromLatin1(QTest::currentDataTag()));

        // In coordinates of the root: 0 to 452 across and down to 660 or 392. Less the margin, a
        // control has to lie between 16 and 436 across.
        const QRectF inside(QPointF(0, 0), QSizeF(window));
        // The pop-up keeps a margin of 16 points around its content.
        const QRectF content = inside.adjusted(16, 16, -16, -16);
        // Items sit in different parents, so their own positions cannot be compared; mapped to the
        // root they can.
        const auto sceneRect = [&](QQuickItem *item) {
            return item->mapRectToItem(root, QRectF(0, 0, item->width(), item->height()));
        };
        const auto describe = [](const char *name, const QRectF &r) {
            return QStringLiteral("%1 at (%2, %3) %4 × %5").arg(QLatin1String(name)).arg(r.x()).arg(r.y())
                .arg(r.width()).arg(r.height());
        };
        // Left to right as the footer shows them.
        const char *footerControls[] = {"logoButton", "openButton", "pinButton", "heightButton", "askButton",
                                        "emptyTrashButton", "settingsButton", "quitButton"};
        // Empty for the first control, which has no neighbour to its left to be compared with.
        QRectF previous;
        for (const char *name : footerControls) {
            auto *item = qobject_cast<QQuickItem *>(findNamed(root, name));
            QVERIFY2(item && item->isVisible(), name);
            const QRectF r = sceneRect(item);
            // Half a point of slack allows for fractional positions from the layout; here and
            // below it keeps rounding from being taken for an overflow.
            QVERIFY2(content.adjusted(-0.5, -0.5, 0.5, 0.5).contains(r), qPrintable(describe(name, r)));
            // A control squeezed below its implicit width could still be in the window and clear
            // of its neighbours, but its label would not be whole.
            QVERIFY2(r.width() >= item->implicitWidth() - 0.5, qPrintable(describe(name, r)));
            if (!previous.isNull())
                QVERIFY2(r.left() >= previous.right() - 0.5, qPrintable(describe(name, r)));
            previous = r;
        }
        auto *caption = qobject_cast<QQuickItem *>(findNamed(root, "openCaption"));
        QVERIFY(content.adjusted(-0.5, -0.5, 0.5, 0.5).contains(sceneRect(caption)));
        auto *feedback = qobject_cast<QQuickItem *>(findNamed(root, "feedback"));
        // The result line is held to the window only and not to the inner margin, since it lies
        // over the footer and is not one of its controls.
        QVERIFY(feedback->isVisible() && inside.contains(sceneRect(feedback)));

        // The body ends above the footer; its last row is inside the window, or comes
        // into the body's view when scrolled to the end.
        auto *body = qobject_cast<QQuickItem *>(findNamed(root, "body"));
        auto *footer = qobject_cast<QQuickItem *>(findNamed(root, "footer"));
        QVERIFY(body && footer);
        QVERIFY2(sceneRect(body).bottom() <= sceneRect(footer).top(),
                 qPrintable(describe("body", sceneRect(body)) + " over " + describe("footer", sceneRect(footer))));
        // At compact height the Trash card is gone, so a tile is the last thing in the body.
        auto *last = qobject_cast<QQuickItem *>(findNamed(root, compact ? "cpuTile" : "trashCard"));
        QVERIFY(last && last->isVisible());
        // The furthest scroll position is the content height less the visible height: content of
        // 700 in a body of 500 gives 200. Content that fits would give a negative number, so it is
        // held at 0 and the body stays where it is.
        body->setProperty("contentY", std::max(0.0, body->property("contentHeight").toReal() - body->height()));
        qml.settle();
        const QRectF view = sceneRect(body);
        // Both conditions are needed: a row can be in the window and yet be hidden beyond the edge
        // of the body, and a body that is itself too tall could hold a row outside the window.
        QVERIFY2(view.adjusted(-0.5, -0.5, 0.5, 0.5).contains(sceneRect(last))
                     && inside.contains(sceneRect(last)),
                 qPrintable(describe("last row", sceneRect(last)) + " outside " + describe("body", view)));

        // Goes through every item in the view and not a list of names, so labels added later are
        // checked too. Items without a truncated property give an invalid value, which reads as
        // false and passes.
        QList<QQuickItem *> all;
        visualTree(root, all);
        QStringList cut;
        for (QQuickItem *item : std::as_const(all)) {
            // The volume's own name may be cut in its tile: it is the user's, of any length.
            if (item->isVisible() && item->property("truncated").toBool() && item->property("text").toString() != volumeName)
                cut << item->objectName() + QStringLiteral(": ") + item->property("text").toString();
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
        AppSettings::shared().setMenuBarCompact(false);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The open button's line under it says in a few words what opens, whole, in either
    // language and in either height of the pop-up, without making the footer larger.
    void openButtonSaysWhatItOpens_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("compact");
        QTest::newRow("en-full") << "en" << false;
        QTest::newRow("de-full") << "de" << false;
        QTest::newRow("de-compact") << "de" << true;
    }
    void openButtonSaysWhatItOpens()
    {
        QFETCH(QString, language);
        QFETCH(bool, compact);
        AppSettings::shared().setLanguage(language);
        AppSettings::shared().setMenuBarCompact(compact);
        PopupServices fake;
        RecordingHost host;
        MenuBarViewModel vm(fake.services());
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(popupSource, {{"model", QVariant::fromValue(&vm)},
                                                              {"hostObject", QVariant::fromValue<QObject *>(&host)}},
                                                QSize(452, compact ? 392 : 660));
        QVERIFY2(root, qPrintable(qml.report()));
        vm.setSample(busySample(), history());
        qml.settle(100);
        qml.screenshot(root, QStringLiteral("popup-open-caption-") + QString::fromLatin1(QTest::currentDataTag()));
        auto *caption = qobject_cast<QQuickItem *>(findNamed(root, "openCaption"));
        auto *button = qobject_cast<QQuickItem *>(findNamed(root, "openButton"));
        auto *pin = qobject_cast<QQuickItem *>(findNamed(root, "pinButton"));
        QVERIFY(caption && button && pin);
        QVERIFY(caption->isVisible());
        // Compared with the translation for the current language, so one check serves every row.
        QCOMPARE(caption->property("text").toString(), localized(QStringLiteral("mb.open.caption")));
        QVERIFY2(!caption->property("truncated").toBool(), qPrintable(caption->property("text").toString()));
        // Under the label, and taking neither more width than the label nor more height
        // than the buttons beside it: the footer keeps its size.
        const QRectF line = caption->mapRectToItem(root, QRectF(0, 0, caption->width(), caption->height()));
        const QRectF label = button->mapRectToItem(root, QRectF(0, 0, button->width(), button->height()));
        const QRectF next = pin->mapRectToItem(root, QRectF(0, 0, pin->width(), pin->height()));
        // The caption has to start in the lowest quarter of the button or below it: for a button
        // 40 high with its top at 600, at 630 or further down.
        QVERIFY(line.top() >= label.top() + label.height() * 0.75);
        // Measures the text as painted, not the item, because an item can be narrower than the
        // text it holds.
        QVERIFY2(caption->property("contentWidth").toReal() <= label.width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(caption->property("contentWidth").toReal()).arg(label.width())));
        // The pin button stands for the row of buttons: the caption may end at most one point
        // below it, otherwise the footer would have to grow.
        QVERIFY2(line.bottom() <= next.bottom() + 1, qPrintable(QStringLiteral("%1 > %2").arg(line.bottom()).arg(next.bottom())));
        // This looks for shortened labels in the whole pop-up, where the check above covers only
        // the caption.
        if (language == QLatin1String("de")) {
            const QStringList cut = GermanScreenCheck::elidedLabels(root, QStringLiteral("pop-up"));
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
        }
        AppSettings::shared().setMenuBarCompact(false);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The real panel: the tray's pop-up hosts this view, and a tile opens the detail
    // panel beside it.
    void hostedByTheTrayPanel()
    {
        // Declared before the delegate, which is given a pointer to it, so the engine is destroyed
        // after the delegate.
        QQmlEngine engine;
        setupQmlEngine(engine);
        LaunchServices none;
        AppDelegate delegate(&engine, none);
        // The environment is replaced before the status item and panel are set up, so their
        // placing does not depend on the desktop the test runs on. The screen area starts at y 25
        // and ends at 1000, and the tray icon reports an empty rectangle for its place.
        delegate.environment().screenArea = [] { return QRect(0, 25, 1600, 975); };
        delegate.environment().iconGeometry = [] { return QRect(); };
        // Drops whatever is to run later, so no delayed action can change the panels while the
        // test clicks.
        delegate.environment().postDelayed = [](int, std::function<void()>) {};
        delegate.setUpStatusItem();
        delegate.toggleMenuBarPanel();
        QVERIFY(delegate.menuPanelVisible());
        auto *view = delegate.menuPanel()->property("content").value<QQuickItem *>();
        QVERIFY(view);
        auto *vm = view->property("vm").value<MenuBarViewModel *>();
        QVERIFY(vm);
        // The delegate is itself the host that the fakes replace in the other tests, and the
        // selection is its own object and not a copy. That is how a tap on a tile can open the
        // detail panel.
        QCOMPARE(vm->host(), &delegate);
        QCOMPARE(vm->selection(), &delegate.menuSelection());
        // The window has to be on screen before a click is sent to it.
        QVERIFY(QTest::qWaitForWindowExposed(delegate.menuPanel()));
        clickCentre(findNamed(view, "batteryTile"));
        QVERIFY(delegate.detailPanelVisible());
        QCOMPARE(delegate.menuSelection().sectionRaw(), QStringLiteral("battery"));
        QTRY_VERIFY(findNamed(view, "batteryTile")->property("selected").toBool());
        // A second tap on the selected tile undoes the first: the detail panel closes and the
        // selection is emptied, so no tile stays marked for a panel that is gone.
        clickCentre(findNamed(view, "batteryTile"));
        QVERIFY(!delegate.detailPanelVisible());
        QVERIFY(!delegate.menuSelection().section());
    }
};

// The test class is declared in a source file and not a header, so its generated meta-object code
// has to be included below, after the class is complete.
BRINMOOR_TEST_MAIN(TestMenuBarPopup)
#include "tst_menubar_popup.moc"
