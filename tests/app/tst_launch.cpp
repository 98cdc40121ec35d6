/*
 * Checks how the program starts, quits and shows its main window, mostly by running an AppDelegate
 * on recorded services instead of real ones. ServiceRecorder hands the delegate a set of lambdas
 * that note each call, and the tests compare those notes with the order, the stored settings or
 * the quit rule they expect. Two tests use the production services instead, with the scan function
 * or the folder events replaced. The last two load the QML window and follow a key press through
 * the router to the window's content. Settings have to be stored before the delegate launches, and
 * effects that come on a later turn of the event loop are polled for.
 */
#include "TestMain.h"

#include "FakeClock.h"
#include "FakeFolderEvents.h"
#include "app/AppDelegate.h"
#include "app/LaunchServices.h"
#include "engine/AutoScanScheduler.h"
#include "modules/protection/MalwareMonitor.h"
#include "app/AppShell.h"
#include "app/MainWindowModel.h"
#include "app/Application.h"
#include "app/StatusItem.h"
#include "navigation/AppRouter.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"

#include <QDir>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>

// Records every call the launch sequence and the quit hook make to the services.
struct ServiceRecorder
{
    // Service calls in the order they came. The launch order test empties it at each step, so what
    // it holds there belongs to the step announced last.
    QStringList calls;
    // Read through the recorder whenever the delegate asks, so a test can set it at any time
    // before the quit hook runs.
    bool boosting = false;
    // Action, percent and duration of each write, in that order.
    QList<std::tuple<QString, double, int>> fanWrites;
    // The callback the delegate subscribed with. It is empty until the subscription step has run;
    // calling it plays a change signal of the monitor.
    std::function<void()> monitorChanged;

    // The lambdas hold a pointer to this recorder, so it must stay where it is and outlive the
    // delegate. The tests get that by declaring the recorder before the delegate.
    LaunchServices services()
    {
        LaunchServices s;
        s.startSystemMonitor = [this] { calls << "monitor.start"; };
        // No real signal stands behind the subscription, so an empty connection is returned and
        // the callback is kept for the test to call.
        s.subscribeToMonitor = [this](QObject *, std::function<void()> onChange) {
            calls << "monitor.subscribe";
            monitorChanged = std::move(onChange);
            return QMetaObject::Connection();
        };
        s.seedDemoShredQueue = [this] { calls << "demo.seed"; };
        s.startScheduledScan = [this] { calls << "scheduler.start"; };
        s.checkForUpdatesIfDue = [this] { calls << "updater.checkIfDue"; };
        s.startMalwareMonitor = [this] { calls << "malware.start"; };
        s.fanBoosting = [this] { return boosting; };
        s.writeFanControl = [this](const QString &action, double percent, int duration) {
            fanWrites.append({action, percent, duration});
        };
        return s;
    }
};

// Qt Test runs each private slot as a test, apart from init() and the slots ending in _data, which
// supply the rows for the slot of the same name.
class TestLaunch : public QObject
{
    Q_OBJECT

private:
    // The same store the delegate reads and observes, so a value written here acts as the user's
    // stored choice.
    UserDefaults &defaults() { return UserDefaults::standard(); }

private Q_SLOTS:
    // Runs before each test and each data row. Rows that expect a key to be absent, or no request
    // on the router, rely on it.
    void init()
    {
        TestSandbox::current()->reset();
        AppRouter::resetShared();
    }

    // The nine steps in their order, each service started inside its own step.
    void launchStepsRunInOrder_data()
    {
        // The expected log mixes step names and service calls, so a service started in the wrong
        // step fails as surely as one not started.
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QStringList>("expected");
        // Ends with the demo step, so that the demo row can append "demo.seed" directly behind it.
        // The second list ends with the malware step for the same reason.
        const QStringList head = {"step:dockPresence", "step:statusItem", "step:systemMonitor", "monitor.start",
                                  "step:monitorSubscription", "monitor.subscribe", "step:defaultsObserver",
                                  "step:mainWindowStyling", "step:demoData"};
        const QStringList scan = {"step:scheduledScanAndUpdates", "scheduler.start", "updater.checkIfDue",
                                  "step:malwareMonitor"};
        QTest::newRow("defaults: malware monitor on")
            << QVariantMap{} << (head + scan + QStringList{"malware.start"});
        QTest::newRow("demo mode seeds the shred queue")
            << QVariantMap{{"demo.mode", true}}
            << (QStringList(head) << "demo.seed") + scan + QStringList{"malware.start"};
        QTest::newRow("demo mode stored as text is off")
            << QVariantMap{{"demo.mode", "yes"}} << (head + scan + QStringList{"malware.start"});
        // The step is still announced when the monitor is off: the choice is made inside the step,
        // so only "malware.start" is absent.
        QTest::newRow("monitoring off: no malware monitor")
            << QVariantMap{{"app.malwareMonitor", false}} << (head + scan);
        // Either of the two settings being false is enough to keep the monitor from starting.
        QTest::newRow("scanning off: no malware monitor")
            << QVariantMap{{"app.malwareScanning", false}} << (head + scan);
    }
    void launchStepsRunInOrder()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QStringList, expected);
        for (auto it = stored.begin(); it != stored.end(); ++it)
            defaults().setValue(it.key(), it.value());
        // Comes after the values are stored and before the delegate exists, so settings read
        // earlier cannot stand in for those of this row.
        AppSettings::resetShared();

        ServiceRecorder recorder;
        QQmlEngine engine;
        AppDelegate delegate(&engine, recorder.services());
        QStringList log;
        // Each announcement first moves the calls made so far into the log, then adds the step's
        // name. At "step:monitorSubscription" the recorder holds "monitor.start", which so lands
        // behind "step:systemMonitor", the step that made it.
        delegate.setStepObserver([&](const QString &step) {
            log << recorder.calls;
            recorder.calls.clear();
            log << "step:" + step;
        });
        delegate.applicationDidFinishLaunching();
        // No announcement follows the last step, so its calls, such as "malware.start", are
        // collected here.
        log << recorder.calls;
        QCOMPARE(log, expected);
        QVERIFY(delegate.statusItem());

        // Launching twice starts nothing twice.
        recorder.calls.clear();
        delegate.applicationDidFinishLaunching();
        QVERIFY(recorder.calls.isEmpty());
    }

    // The program's own launch services start the shared scheduled scan: a scan that
    // is due runs at once, a second launch step starts nothing twice.
    void productionLaunchStartsTheScheduledScan()
    {
        FakeClock clock;
        AutoScanScheduler::resetShared();
        AppSettings::shared().setScheduledScanEnabled(true);
        AppSettings::shared().setScheduledScanFrequency("daily");
        // Two days back with a daily frequency makes the scan due. It has to be stored before the
        // start, which looks for a due scan at once.
        AppSettings::shared().setLastScheduledScan(clock.now().addSecs(-2 * 86400));
        int scans = 0;
        // Counts the scan and returns a finished future with no items, so nothing on the disk is
        // read.
        AutoScanScheduler::shared().setScanFunction([&scans](const std::optional<QSet<ScanCategory>> &) {
            ++scans;
            return QtFuture::makeReadyFuture(QList<ScanItem>{});
        });
        const LaunchServices services = LaunchServices::production();
        services.startScheduledScan();
        QVERIFY(AutoScanScheduler::shared().isStarted());
        // In milliseconds: 1,800,000, which is half an hour between two looks at the schedule.
        QCOMPARE(AutoScanScheduler::shared().timer()->interval(), 1800 * 1000);
        // Compared without waiting: the due scan must begin inside the start call itself.
        QCOMPARE(scans, 1);
        // The time of the scan need not be stored when the start call returns, so it is waited
        // for. It must equal the fake clock's time, not the machine's.
        QTRY_COMPARE(AppSettings::shared().lastScheduledScan(), clock.now());
        services.startScheduledScan();
        QCOMPARE(scans, 1);
        // The scan function refers to the local counter, so the shared scheduler is reset before
        // the counter goes out of scope.
        AutoScanScheduler::resetShared();
    }

    // The program's own launch step starts the shared malware monitor on the folders
    // that exist; a second start watches nothing twice.
    void productionLaunchStartsTheMalwareMonitor()
    {
        auto events = std::make_unique<FakeFolderEvents>();
        // Fetched before the move, which leaves the pointer above empty; the test reads the watch
        // count through it.
        const auto state = events->state();
        Service<FolderEvents>::set(std::move(events));
        MalwareMonitor::resetShared();
        // The folder has to exist before the start, as a missing one would not be watched and the
        // check below would fail.
        QVERIFY(QDir().mkpath(TestSandbox::current()->path("Downloads")));
        const LaunchServices services = LaunchServices::production();
        services.startMalwareMonitor();
        QVERIFY(MalwareMonitor::shared().isWatching());
        QVERIFY(MalwareMonitor::shared().watchingFolders().contains(TestSandbox::current()->path("Downloads")));
        // The count after the first start is the measure, not a fixed number, because it depends
        // on which folders exist.
        const int watches = state->watchesMade;
        services.startMalwareMonitor();
        QCOMPARE(state->watchesMade, watches);
        // The monitor is reset first and the folder events are taken away after it, so that it
        // does not outlive the events it watches with.
        MalwareMonitor::resetShared();
        Service<FolderEvents>::set(nullptr);
    }

    // Only a stored Boolean false lets the program quit with its last window; the text "false" and
    // the number 0 count as no choice, which keeps it running. Without a tray it quits although
    // nothing is stored, since no icon would be left to reach it by.
    void lastWindowClosedQuitRule_data()
    {
        QTest::addColumn<QVariant>("keepInMenuBar");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("quits");
        QTest::newRow("absent") << QVariant() << true << false;
        QTest::newRow("true") << QVariant(true) << true << false;
        QTest::newRow("false") << QVariant(false) << true << true;
        QTest::newRow("text false") << QVariant(QStringLiteral("false")) << true << false;
        QTest::newRow("number 0") << QVariant(0) << true << false;
        QTest::newRow("no tray, absent") << QVariant() << false << true;
    }
    void lastWindowClosedQuitRule()
    {
        QFETCH(QVariant, keepInMenuBar);
        QFETCH(bool, tray);
        QFETCH(bool, quits);
        // An invalid variant stands for an absent key, so nothing is written for it.
        if (keepInMenuBar.isValid())
            defaults().setValue(QStringLiteral("app.keepInMenuBar"), keepInMenuBar);
        ServiceRecorder recorder;
        AppDelegate delegate(nullptr, recorder.services());
        // Replaces the question to the desktop, so the result does not depend on whether the
        // machine running the test has a tray.
        delegate.environment().trayAvailable = [tray] { return tray; };
        QCOMPARE(delegate.applicationShouldTerminateAfterLastWindowClosed(), quits);
    }

    void quittingReturnsBoostedFansToAutomatic_data()
    {
        QTest::addColumn<bool>("boosting");
        QTest::newRow("boost running") << true;
        QTest::newRow("no boost") << false;
    }
    // The quit hook is called without a launch before it, so it must not rely on anything the
    // launch steps set up. Fans that are not boosted get no write at all.
    void quittingReturnsBoostedFansToAutomatic()
    {
        QFETCH(bool, boosting);
        ServiceRecorder recorder;
        recorder.boosting = boosting;
        AppDelegate delegate(nullptr, recorder.services());
        delegate.applicationWillTerminate();
        if (boosting) {
            QCOMPARE(recorder.fanWrites.size(), 1);
            QCOMPARE(recorder.fanWrites.first(), std::make_tuple(QStringLiteral("auto"), 0.0, 0));
        } else {
            QVERIFY(recorder.fanWrites.isEmpty());
        }
    }

    // "app.keepInDock" is read at launch and followed through the defaults observer.
    void dockPresenceFollowsTheStoredChoice()
    {
        defaults().setBool(QStringLiteral("app.keepInDock"), false);
        ServiceRecorder recorder;
        AppDelegate delegate(nullptr, recorder.services());
        delegate.applicationDidFinishLaunching();
        QCOMPARE(delegate.activationPolicy(), AppDelegate::ActivationPolicy::accessory);
        defaults().setBool(QStringLiteral("app.keepInDock"), true);
        // The observer may report the change on a later turn, so the policy is polled for.
        QTRY_COMPARE(delegate.activationPolicy(), AppDelegate::ActivationPolicy::regular);
        defaults().remove(QStringLiteral("app.keepInDock"));
        // A polling comparison would pass at once here, as the policy is regular already. The
        // fixed wait gives the observer time to react to the removal, which must not turn the
        // policy back to accessory.
        QTest::qWait(20);
        QCOMPARE(delegate.activationPolicy(), AppDelegate::ActivationPolicy::regular);
    }

    // The title follows the stored metric and the monitor's change signal.
    void statusTitleFollowsMetricAndMonitor()
    {
        ServiceRecorder recorder;
        AppDelegate delegate(nullptr, recorder.services());
        delegate.applicationDidFinishLaunching();
        StatusItem *item = delegate.statusItem();
        QVERIFY(item && item->exists());
        // With no metric stored the title is empty and the tool tip holds the program's name
        // alone.
        QCOMPARE(item->title(), QString());
        QCOMPARE(item->toolTip(), QStringLiteral("Brinmoor"));

        // No sample yet: memory total 0 gives 0%.
        defaults().setString(QStringLiteral("app.menuBarMetric"), QStringLiteral("memory"));
        QTRY_COMPARE(item->title(), QStringLiteral("0%"));
        QCOMPARE(item->toolTip(), QStringLiteral("Brinmoor · 0%"));
        // This metric gives an empty title. It also clears the "0%" of the memory metric, so the
        // "0%" awaited for the CPU below is a real change.
        defaults().setString(QStringLiteral("app.menuBarMetric"), QStringLiteral("gpu"));
        QTRY_COMPARE(item->title(), QString());

        // A change signal refreshes on the next turn, not inside the signal.
        defaults().setString(QStringLiteral("app.menuBarMetric"), QStringLiteral("cpu"));
        QTRY_COMPARE(item->title(), QStringLiteral("0%"));
        // A marker that only a refresh can replace. No stored value changes after it, so the
        // refresh must come from the monitor's callback.
        item->setTitle(QStringLiteral("stale"));
        // Calling an empty std::function throws, so the subscription is checked first.
        QVERIFY(recorder.monitorChanged);
        recorder.monitorChanged();
        QCOMPARE(item->title(), QStringLiteral("stale"));
        QTRY_COMPARE(item->title(), QStringLiteral("0%"));
    }

    // Step 6 on the next turn: 1100 by 680, centred only when it is off every screen.
    void mainWindowIsStyledOnTheNextTurn_data()
    {
        // The window is 500 by 300, so from -6000 it ends far left of and above the origin, while
        // from 20, 30 it reaches into the primary screen.
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<bool>("centred");
        QTest::newRow("off every screen") << QPoint(-6000, -6000) << true;
        QTest::newRow("overlapping a screen") << QPoint(20, 30) << false;
    }
    void mainWindowIsStyledOnTheNextTurn()
    {
        QFETCH(QPoint, position);
        QFETCH(bool, centred);
        QQuickWindow main;
        // The name the program's own main window bears. The delegate is given no pointer to this
        // window, so it has to find it by itself.
        main.setObjectName(QStringLiteral("main"));
        main.setGeometry(QRect(position, QSize(500, 300)));
        main.show();

        ServiceRecorder recorder;
        AppDelegate delegate(nullptr, recorder.services());
        delegate.applicationDidFinishLaunching();
        QCOMPARE(main.size(), QSize(500, 300)); // not before the next turn
        QTRY_COMPARE(main.size(), QSize(1100, 680));
        if (centred) {
            // Rounding may shift the centre by a pixel or so: 1 across and 2 down add up to 3,
            // which passes.
            const QPoint offset = main.geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
            QVERIFY2(offset.manhattanLength() <= 4, "the window is not centred");
        }
        else
            QCOMPARE(main.position(), position);
    }

    // Ctrl+K, Ctrl+1..9 and the Go menu only raise requests on the router.
    void goCommandsRaiseRouterRequests()
    {
        // The order fixes the number keys: position 3 in this list is what Ctrl+3 opens.
        QCOMPARE(AppShell::goModules(),
                 QStringList({"Clean Folders", "Smart Scan", "Darud Orod", "Large & Old Files", "Duplicates",
                              "AI Scanner", "Protection", "Extensions", "Optimization"}));
        AppShell::shared().goTo(3);
        QCOMPARE(AppRouter::shared().requestedModuleRaw(), QStringLiteral("Darud Orod"));
        // No window is there to take the request, so it is cleared by hand; otherwise the check
        // after the two calls below would see it.
        AppRouter::shared().setRequestedModule(std::nullopt);
        // The numbers start at 1, so 10 and 0 lie just outside the nine entries and must raise
        // nothing.
        AppShell::shared().goTo(10);
        AppShell::shared().goTo(0);
        QVERIFY(!AppRouter::shared().requestedModule());
        AppShell::shared().showCommandPalette();
        QVERIFY(AppRouter::shared().showPalette());
    }

    // The real main window: it loads without a QML warning and its shortcuts work.
    void mainWindowShortcuts()
    {
        // Declared before the engine and so destroyed after it: the lambda below writes to this
        // list for as long as the engine can warn.
        QStringList warnings;
        QQmlApplicationEngine engine;
        setupQmlEngine(engine);
        QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError> &list) {
            for (const QQmlError &e : list)
                warnings << e.toString();
        });
        AppShell::shared().setEngine(&engine);
        // Past the first-run sheet, which holds the window's keys while it is open.
        AppSettings::shared().setOnboarded(true);
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Brinmoor/MainWindow.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QCOMPARE(window->objectName(), QStringLiteral("main"));
        QCOMPARE(AppShell::mainWindow(), window);
        QCOMPARE(window->minimumSize(), QSize(1024, 560));
        // The shortcuts answer only in the active window, so keys sent before it is active would
        // be lost.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));

        // The window's content takes each request and clears it.
        auto *content = window->findChild<MainWindowModel *>();
        QVERIFY(content);
        QTest::keyClick(window, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(content->selectionRaw(), QStringLiteral("Darud Orod"));
        // The window's content takes the request and clears it, so the same key can raise it again
        // later.
        QVERIFY(!AppRouter::shared().requestedModule());
        QTest::keyClick(window, Qt::Key_9, Qt::ControlModifier);
        QCOMPARE(content->selectionRaw(), QStringLiteral("Optimization"));
        QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(content->paletteShown());
        QVERIFY(!AppRouter::shared().showPalette());
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!content->paletteShown());

        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        QVERIFY(AppShell::shared().settingsWindow());
        QTRY_VERIFY(AppShell::shared().settingsWindow()->isVisible());
        AppShell::shared().settingsWindow()->close();
        // Closing only hides the window; the shell holds it until this call, after which the
        // pointer must be null.
        AppShell::shared().releaseWindows();
        QVERIFY(!AppShell::shared().settingsWindow());
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    // The content built before the main window (while the start waits for the choice of
    // scene graph) is the one the window shows: no second one is built, and the window's
    // keys reach it. Hidden, the window drops it; shown again, it builds a new one.
    // Content that no window takes is dropped.
    void mainWindowTakesTheContentBuiltBeforeIt()
    {
        QStringList warnings;
        QQmlApplicationEngine engine;
        setupQmlEngine(engine);
        QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError> &list) {
            for (const QQmlError &e : list)
                warnings << e.toString();
        });
        AppShell::shared().setEngine(&engine);
        AppSettings::shared().setOnboarded(true);

        QQmlComponent view(&engine, AppShell::viewUrl(QStringLiteral("ContentView")));
        // A QPointer turns null when its object is deleted, which is how the test sees that
        // content was dropped.
        QPointer<QQuickItem> untaken(qobject_cast<QQuickItem *>(view.create()));
        QVERIFY2(untaken, qPrintable(view.errorString()));
        AppShell::shared().setStartContent(untaken);
        AppShell::shared().dropStartContent();
        QVERIFY(untaken.isNull());

        QPointer<QQuickItem> early(qobject_cast<QQuickItem *>(view.create()));
        QVERIFY(early);
        QVERIFY(!early->window());
        // Kept to show later that the key press reached this very model, and that the model goes
        // when its content goes.
        QPointer<MainWindowModel> earlyModel = early->property("model").value<MainWindowModel *>();
        // Handed over before the window is loaded, since the window looks for it while it is being
        // built.
        AppShell::shared().setStartContent(early);
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Brinmoor/MainWindow.qml")));
        AppShell::shared().dropStartContent(); // as the start does: a taken one stays
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QVERIFY(early);
        QCOMPARE(early->window(), window);
        QObject *host = window->findChild<QObject *>("content");
        QVERIFY(host);
        QCOMPARE(host->property("item").value<QObject *>(), early.data());
        // Counts the models below the window: a second one would mean that content was built again
        // beside the early one.
        QCOMPARE(window->findChildren<MainWindowModel *>().size(), 1);
        QCOMPARE(early->size(), qobject_cast<QQuickItem *>(host)->size()); // it fills the window
        QCOMPARE(early->width(), window->width());

        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(earlyModel->selectionRaw(), QStringLiteral("Darud Orod"));

        window->close();
        // The window drops its content some time after it is closed, so the deletion is waited
        // for; the model has to be gone along with it.
        QTRY_VERIFY(early.isNull());
        QVERIFY(earlyModel.isNull());
        window->show();
        QTRY_VERIFY(host->property("item").value<QObject *>());
        QCOMPARE(window->findChildren<MainWindowModel *>().size(), 1);
        // The new content starts at Home: the selection made with Ctrl+3 belonged to the dropped
        // model and is not carried over.
        QCOMPARE(window->findChild<MainWindowModel *>()->selectionRaw(), QStringLiteral("Home"));
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }
};

// The moc output is included below because the class with Q_OBJECT stands in this source file and
// not in a header.
BRINMOOR_TEST_MAIN(TestLaunch)
#include "tst_launch.moc"
