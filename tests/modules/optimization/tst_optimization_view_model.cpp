#include "TestMain.h"

#include "FakeCommandRunner.h"
#include "FakeServices.h"
#include "FixtureTree.h"
#include "engine/TrashUndo.h"
#include "modules/optimization/OptimizationViewModel.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "settingsui/DemoData.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

#include <atomic>

#include <sys/stat.h>

namespace {

// A gate a worker waits at; whatever way the test ends, it opens, so no worker is left
// blocked when the program exits.
class Gate
{
public:
    ~Gate() { m_semaphore.release(1000); }
    void acquire() { m_semaphore.acquire(); }
    void release() { m_semaphore.release(); }

private:
    QSemaphore m_semaphore;
};

OptimizationItem item(const QString &name, const QString &detail = QString(),
                      std::optional<QString> path = std::nullopt)
{
    OptimizationItem i;
    i.name = name;
    i.detail = detail;
    i.path = std::move(path);
    return i;
}

QStringList namesOf(const QList<OptimizationItem> &items)
{
    QStringList names;
    for (const OptimizationItem &i : items)
        names.append(i.name);
    return names;
}

QStringList disabledNames(const OptimizationViewModel &vm)
{
    QStringList names;
    for (const auto &d : vm.disabledItems())
        names.append(d.name);
    return names;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Services whose readers give fixed lists, with nothing read from the machine.
OptimizationViewModel::Services fixedServices(QList<OptimizationItem> agents = {},
                                              QList<OptimizationItem> consumers = {},
                                              QList<OptimizationItem> login = {},
                                              QList<OptimizationItem> background = {})
{
    OptimizationViewModel::Services s;
    s.launchAgents = [agents] { return agents; };
    s.heavyProcesses = [consumers] { return consumers; };
    s.loginItems = [login] { return login; };
    s.backgroundItems = [background] { return background; };
    s.runTask = [](const MaintenanceTask &t) { return OptimizationScanner::TaskOutcome{"done " + t.id, true}; };
    s.demoItems = &demoOptimizationItems;
    return s;
}

const QStringList daemonReload{"systemctl", "--user", "daemon-reload"};

} // namespace

class TestOptimizationViewModel : public QObject
{
    Q_OBJECT

    ScriptedCommandRunner *m_runner = nullptr;

    QList<QStringList> commands() const
    {
        QList<QStringList> list;
        for (const auto &c : m_runner->calls)
            list.append(QStringList{c.program} + c.arguments);
        return list;
    }

    // A view model over the real unit folder of the sandbox, scanned once.
    std::unique_ptr<OptimizationViewModel> scannedOverUnitFolder()
    {
        OptimizationViewModel::Services s = fixedServices();
        s.launchAgents = &OptimizationScanner::launchAgents;
        auto vm = std::make_unique<OptimizationViewModel>(s);
        vm->scan();
        if (!QTest::qWaitFor([&] { return vm->isIdle(); }, 30000))
            return nullptr;
        return vm;
    }

    static bool waitIdle(const OptimizationViewModel &vm)
    {
        return QTest::qWaitFor([&] { return vm.isIdle(); }, 30000);
    }

    static QString idOf(const OptimizationViewModel &vm, const QString &name)
    {
        for (const OptimizationItem &i : vm.agents())
            if (i.name == name)
                return i.idText();
        return {};
    }

    static QString disabledIdOf(const OptimizationViewModel &vm, const QString &name)
    {
        for (const auto &d : vm.disabledItems())
            if (d.name == name)
                return d.id.toString(QUuid::WithoutBraces);
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestSandbox::installFakeServices();
        // The gated tests hold two passes on worker threads at once.
        QThreadPool::globalInstance()->setMaxThreadCount(std::max(4, QThreadPool::globalInstance()->maxThreadCount()));
    }
    void init()
    {
        TestSandbox::current()->reset();
        TrashUndo::resetShared();
        auto runner = std::make_unique<ScriptedCommandRunner>();
        m_runner = runner.get();
        Service<CommandRunner>::set(std::move(runner));
    }
    void cleanup() { Service<CommandRunner>::set(nullptr); }

    // --- Scanning -------------------------------------------------------------------

    void scanFillsTheListsInTheBackground()
    {
        OptimizationViewModel vm(fixedServices({item("agent")}, {item("busy", "CPU 9.0% · Mem 1.0%")},
                                               {item("Login A"), item("Login B")}, {item("bg")}));
        QVERIFY(!vm.isScanning());
        QVERIFY(!vm.hasScanned());
        QCOMPARE(vm.foundCount(), 0);
        QSignalSpy scanning(&vm, &OptimizationViewModel::isScanningChanged);
        vm.scan();
        QVERIFY(vm.isScanning());
        QVERIFY(!vm.hasScanned());
        QVERIFY(vm.agents().isEmpty()); // nothing assigned before the pass ends
        QVERIFY(waitIdle(vm));
        QVERIFY(!vm.isScanning());
        QVERIFY(vm.hasScanned());
        QCOMPARE(scanning.count(), 2);
        QCOMPARE(namesOf(vm.agents()), QStringList{"agent"});
        QCOMPARE(namesOf(vm.consumers()), QStringList{"busy"});
        QCOMPARE(namesOf(vm.loginItems()), (QStringList{"Login A", "Login B"}));
        QCOMPARE(namesOf(vm.backgroundItems()), QStringList{"bg"});
        QCOMPARE(vm.foundCount(), 5);
        QCOMPARE(vm.property("foundCount").toInt(), 5);
        QCOMPARE(vm.property("agents").toList().first().toMap().value("state").toString(), QStringLiteral("none"));
    }

    // A scan started while one runs: the newest pass's lists win, and the screen stays
    // in the scanning state until that pass ends.
    void newestScanWins()
    {
        std::atomic<int> calls{0};
        Gate firstGate, secondGate;
        OptimizationViewModel::Services s = fixedServices();
        s.launchAgents = [&] {
            const int n = ++calls;
            (n == 1 ? firstGate : secondGate).acquire();
            return QList<OptimizationItem>{item(n == 1 ? "old" : "new")};
        };
        OptimizationViewModel vm(s);
        vm.scan();
        QTRY_COMPARE(calls.load(), 1); // the first pass waits inside its first reader
        vm.scan();
        QTRY_COMPARE(calls.load(), 2);
        firstGate.release();
        QTest::qWait(50);
        QCoreApplication::processEvents();
        QVERIFY(vm.isScanning());
        QVERIFY(vm.agents().isEmpty()); // the older pass's lists were dropped
        QVERIFY(!vm.hasScanned());
        secondGate.release();
        QVERIFY(waitIdle(vm));
        QVERIFY(!vm.isScanning());
        QCOMPARE(namesOf(vm.agents()), QStringList{"new"});
    }

    void demoModeAtCreationAndAtEachScan()
    {
        UserDefaults::standard().setBool("demo.mode", true);
        std::atomic<int> reads{0};
        OptimizationViewModel::Services s = fixedServices();
        s.launchAgents = [&] { ++reads; return QList<OptimizationItem>{}; };
        OptimizationViewModel vm(s);
        QVERIFY(vm.hasScanned());
        QCOMPARE(namesOf(vm.agents()), (QStringList{"Nimbus Sync Agent", "PixelForge Helper", "Aurora Update Agent"}));
        QCOMPARE(namesOf(vm.backgroundItems()), (QStringList{"Orbit Updater", "Mosaic Helper"}));
        const QString firstId = vm.agents().first().idText();

        QSignalSpy scanning(&vm, &OptimizationViewModel::isScanningChanged);
        vm.scan();
        QVERIFY(vm.isIdle());
        QCOMPARE(scanning.count(), 0); // never shows the scanning state
        QCOMPARE(vm.foundCount(), 11);
        QVERIFY(vm.agents().first().idText() != firstId);
        QCOMPARE(reads.load(), 0);
        QVERIFY(vm.disabledItems().isEmpty());
    }

    void demoListsAreTheSampleRows()
    {
        const QList<QList<OptimizationItem>> a = demoOptimizationItems();
        const QList<QList<OptimizationItem>> b = demoOptimizationItems();
        struct Row
        {
            const char *name;
            const char *detail;
            std::optional<bool> enabled;
        };
        const QList<QList<Row>> expected{
            {{"Nimbus Sync Agent", "Runs at login · 14 MB", {}},
             {"PixelForge Helper", "Runs at login · 6 MB", {}},
             {"Aurora Update Agent", "Weekly check · 9 MB", {}}},
            {{"Photo Indexer", "48% CPU · 1.2 GB", {}},
             {"Cloud Sync", "22% CPU · 640 MB", {}},
             {"Backup Daemon", "11% CPU · 210 MB", {}}},
            {{"Nimbus Notes", "Opens at login", true},
             {"Orbit Mail", "Opens at login", true},
             {"Aurora Player", "Opens at login", false}},
            {{"Orbit Updater", "Background item", true}, {"Mosaic Helper", "Background item", true}},
        };
        QCOMPARE(a.size(), 4);
        QSet<QUuid> ids;
        for (int l = 0; l < 4; ++l) {
            QCOMPARE(a[l].size(), expected[l].size());
            for (int r = 0; r < expected[l].size(); ++r) {
                QCOMPARE(a[l][r].name, QString::fromUtf8(expected[l][r].name));
                QCOMPARE(a[l][r].detail, QString::fromUtf8(expected[l][r].detail));
                QCOMPARE(a[l][r].enabled, expected[l][r].enabled);
                QVERIFY(!a[l][r].path);
                QCOMPARE(b[l][r].name, a[l][r].name);
                QCOMPARE(b[l][r].detail, a[l][r].detail);
                QCOMPARE(b[l][r].enabled, a[l][r].enabled);
                QVERIFY(b[l][r].id != a[l][r].id);
                ids.insert(a[l][r].id);
            }
        }
        QCOMPARE(ids.size(), 11);
        QVERIFY(a[1][0].detail.contains(QStringLiteral(" \u00B7 ")));
    }

    // --- Maintenance tasks ----------------------------------------------------------

    void oneTaskAtATime()
    {
        QStringList started;
        QMutex mutex;
        std::atomic<bool> succeed{true};
        Gate gate;
        OptimizationViewModel::Services s = fixedServices();
        s.runTask = [&](const MaintenanceTask &t) {
            {
                QMutexLocker lock(&mutex);
                started.append(t.id);
            }
            gate.acquire();
            return OptimizationScanner::TaskOutcome{"result of " + t.id, succeed.load()};
        };
        OptimizationViewModel vm(s);
        QVERIFY(!vm.runningTask());

        vm.runTask("flushDNS");
        QCOMPARE(vm.runningTask(), std::optional<QString>("flushDNS"));
        gate.release();
        QTRY_VERIFY(!vm.runningTask());
        QCOMPARE(vm.taskResults().value("flushDNS"), QStringLiteral("result of flushDNS"));

        vm.runTask("spotlight");
        QCOMPARE(vm.runningTask(), std::optional<QString>("spotlight"));
        QVERIFY(!vm.taskResults().contains("spotlight"));
        vm.runTask("flushDNS"); // ignored while another runs
        vm.runTask("spotlight");
        QCOMPARE(vm.runningTask(), std::optional<QString>("spotlight"));
        QCOMPARE(vm.taskResults().value("flushDNS"), QStringLiteral("result of flushDNS"));
        gate.release();
        QVERIFY(waitIdle(vm));
        QCOMPARE(started, (QStringList{"flushDNS", "spotlight"}));
        QVERIFY(!vm.runningTask());
        QCOMPARE(vm.property("runningTask").toString(), QString());
        QCOMPARE(vm.taskResults().value("spotlight"), QStringLiteral("result of spotlight"));
        QVERIFY(vm.failedTasks().isEmpty());

        // A rerun drops the old result at once; a failure is marked as one.
        succeed = false;
        vm.runTask("flushDNS");
        QVERIFY(!vm.taskResults().contains("flushDNS"));
        QCOMPARE(vm.property("taskResults").toMap().value("spotlight").toString(), QStringLiteral("result of spotlight"));
        gate.release();
        QVERIFY(waitIdle(vm));
        QCOMPARE(vm.taskResults().value("flushDNS"), QStringLiteral("result of flushDNS"));
        QCOMPARE(vm.property("failedTasks").toStringList(), QStringList{"flushDNS"});

        vm.runTask("no-such-task");
        QVERIFY(!vm.runningTask());
    }

    // Which tasks cannot run here is read with each scan; such a task is not run, the
    // others are, and a later scan's answer replaces the earlier one.
    void unavailableTasksAreNotRun()
    {
        QHash<QString, QString> unavailable{{"mail", "no index"}, {"flushDNS", "resolvectl missing"}};
        QMutex mutex;
        OptimizationViewModel::Services s = fixedServices();
        s.unavailableTasks = [&] {
            QMutexLocker lock(&mutex);
            return unavailable;
        };
        OptimizationViewModel vm(s);
        QSignalSpy tasks(&vm, &OptimizationViewModel::tasksChanged);
        vm.scan();
        QVERIFY(waitIdle(vm));
        QCOMPARE(vm.unavailableTasks(), unavailable);
        QCOMPARE(vm.property("unavailableTasks").toMap().value("flushDNS").toString(), QStringLiteral("resolvectl missing"));
        QVERIFY(tasks.count() >= 1);

        vm.runTask("flushDNS");
        QVERIFY(!vm.runningTask());
        QVERIFY(vm.taskResults().isEmpty());
        vm.runTask("spotlight");
        QVERIFY(waitIdle(vm));
        QCOMPARE(vm.taskResults().value("spotlight"), QStringLiteral("done spotlight"));

        {
            QMutexLocker lock(&mutex);
            unavailable.remove("flushDNS");
        }
        vm.scan();
        QVERIFY(waitIdle(vm));
        QCOMPARE(vm.unavailableTasks().keys(), QList<QString>{"mail"});
        vm.runTask("flushDNS");
        QVERIFY(waitIdle(vm));
        QCOMPARE(vm.taskResults().value("flushDNS"), QStringLiteral("done flushDNS"));
    }

    // --- Disable and restore --------------------------------------------------------

    void disableStopsAndMovesTheUnit()
    {
        FixtureTree units(OptimizationScanner::launchAgentFolder());
        const QString unit = units.file("sync.service", "[Service]\nExecStart=/usr/bin/sync-tool\n");
        QVERIFY(QFile::setPermissions(unit, QFile::ReadOwner | QFile::WriteOwner));
        units.file("other.service", "[Service]\nExecStart=/bin/true\n");
        auto vm = scannedOverUnitFolder();
        QVERIFY(vm);
        QCOMPARE(vm->foundCount(), 2);
        QSignalSpy busy(vm.get(), &OptimizationViewModel::busyChanged);

        const QString id = idOf(*vm, "sync");
        vm->disable(id);
        QVERIFY(vm->busyIds().contains(id));
        QVERIFY(waitIdle(*vm));
        QVERIFY(!vm->busyIds().contains(id));
        QCOMPARE(busy.count(), 2);

        const QString saved = OptimizationViewModel::disabledFolder() + "/sync.service";
        QVERIFY(!QFileInfo::exists(unit));
        QCOMPARE(readAll(saved), QByteArray("[Service]\nExecStart=/usr/bin/sync-tool\n"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(saved).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0600)); // keeps its mode
        QCOMPARE(commands(), (QList<QStringList>{{"systemctl", "--user", "stop", "--", "sync.service"}, daemonReload}));
        for (const auto &call : m_runner->calls)
            QCOMPARE(call.timeout, 8.0);
        QCOMPARE(namesOf(vm->agents()), QStringList{"other"});
        QCOMPARE(vm->foundCount(), 1);
        QCOMPARE(vm->feedback(), std::optional<QString>("Disabled sync — restore it below any time."));
        QVERIFY(!vm->feedbackIsFailure());
        QCOMPARE(disabledNames(*vm), QStringList{"sync.service"});
        QCOMPARE(vm->disabledItems().first().savedPath, saved);
        QCOMPARE(vm->disabledItems().first().originalPath, unit);
    }

    void disableEdgeCases()
    {
        // No path: nothing at all, not even a message.
        {
            OptimizationViewModel vm(fixedServices({item("No Path")}));
            vm.scan();
            QVERIFY(waitIdle(vm));
            vm.disable(vm.agents().first().idText());
            QVERIFY(vm.isIdle());
            QVERIFY(!vm.feedback());
            QCOMPARE(vm.agents().size(), 1);
            QVERIFY(m_runner->calls.isEmpty());
        }

        // A name systemctl may not be handed is moved without a stop.
        FixtureTree units(OptimizationScanner::launchAgentFolder());
        const QString odd = units.file("-odd.service", "[Service]\nExecStart=/bin/true\n");
        // A copy of the same name put aside before goes to the Trash, undoably.
        FixtureTree disabled(OptimizationViewModel::disabledFolder());
        disabled.file("again.service", "old copy\n");
        units.file("again.service", "new copy\n");
        auto vm = scannedOverUnitFolder();
        QVERIFY(vm);

        vm->disable(idOf(*vm, "-odd"));
        QVERIFY(waitIdle(*vm));
        QVERIFY(!QFileInfo::exists(odd));
        QVERIFY(QFileInfo::exists(OptimizationViewModel::disabledFolder() + "/-odd.service"));
        QCOMPARE(commands(), QList<QStringList>{daemonReload});

        vm->disable(idOf(*vm, "again"));
        QVERIFY(waitIdle(*vm));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(readAll(OptimizationViewModel::disabledFolder() + "/again.service"), QByteArray("new copy\n"));
        const auto &pending = TrashUndo::shared().pending();
        QVERIFY(pending);
        QCOMPARE(pending->label, QStringLiteral("Optimization"));
        QCOMPARE(pending->entries.size(), 1);
        QCOMPARE(pending->entries.first().original, OptimizationViewModel::disabledFolder() + "/again.service");
        QCOMPARE(readAll(pending->entries.first().trashed), QByteArray("old copy\n"));
        QCOMPARE(disabledNames(*vm), (QStringList{"-odd.service", "again.service"}));
    }

    void failedDisableKeepsTheRow()
    {
        FixtureTree units(OptimizationScanner::launchAgentFolder());
        const QString unit = units.file("sync.service", "[Service]\nExecStart=/bin/true\n");
        // The folder for disabled units cannot be made: a file has its name.
        FixtureTree program(Folders::programFolder());
        program.file("DisabledLaunchItems", "in the way");
        auto vm = scannedOverUnitFolder();
        QVERIFY(vm);
        vm->disable(idOf(*vm, "sync"));
        QVERIFY(waitIdle(*vm));
        QVERIFY(QFileInfo::exists(unit));
        QCOMPARE(namesOf(vm->agents()), QStringList{"sync"}); // still installed, still listed
        QCOMPARE(vm->feedback(), std::optional<QString>("Couldn't disable sync."));
        QVERIFY(vm->feedbackIsFailure());
        QVERIFY(vm->property("feedbackIsFailure").toBool());
        QVERIFY(vm->disabledItems().isEmpty());
    }

    void restoreMovesBackAndRescans()
    {
        FixtureTree disabled(OptimizationViewModel::disabledFolder());
        disabled.file(".stray", "hidden stray\n");
        disabled.file("Beta.service", "saved beta\n");
        disabled.file("alpha.service", "saved alpha\n");
        FixtureTree units(OptimizationScanner::launchAgentFolder());
        units.file("Beta.service", "put back meanwhile\n");

        OptimizationViewModel::Services s = fixedServices();
        s.launchAgents = &OptimizationScanner::launchAgents;
        OptimizationViewModel vm(s);
        vm.loadDisabled();
        QCOMPARE(disabledNames(vm), (QStringList{".stray", "alpha.service", "Beta.service"}));
        QCOMPARE(vm.property("disabledItems").toList().size(), 3);

        // A hidden stray is restorable like any other entry.
        vm.restore(disabledIdOf(vm, ".stray"));
        QVERIFY(waitIdle(vm));
        QCOMPARE(readAll(units.path(".stray")), QByteArray("hidden stray\n"));
        QCOMPARE(vm.feedback(), std::optional<QString>("Restored .stray. It will start again next login."));
        QVERIFY(vm.hasScanned()); // the restore rescanned
        QCOMPARE(disabledNames(vm), (QStringList{"alpha.service", "Beta.service"}));

        // A file put at the original place since goes to the Trash first.
        vm.restore(disabledIdOf(vm, "Beta.service"));
        QVERIFY(waitIdle(vm));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(readAll(units.path("Beta.service")), QByteArray("saved beta\n"));
        QVERIFY(TrashUndo::shared().pending());
        QCOMPARE(readAll(TrashUndo::shared().pending()->entries.last().trashed), QByteArray("put back meanwhile\n"));
        QCOMPARE(namesOf(vm.agents()), QStringList{"Beta"});
        QCOMPARE(disabledNames(vm), QStringList{"alpha.service"});
        QCOMPARE(commands(), (QList<QStringList>{daemonReload, daemonReload}));

        // A saved file that vanished meanwhile cannot be restored.
        QVERIFY(QFile::remove(disabled.path("alpha.service")));
        vm.restore(disabledIdOf(vm, "alpha.service"));
        QVERIFY(waitIdle(vm));
        QCOMPARE(vm.feedback(), std::optional<QString>("Couldn't restore alpha.service."));
        QVERIFY(vm.feedbackIsFailure());
        QVERIFY(vm.disabledItems().isEmpty());
    }

    // --- The assistant's summary ----------------------------------------------------

    void assistantSummary()
    {
        {
            OptimizationViewModel vm(fixedServices());
            vm.scan();
            QVERIFY(waitIdle(vm));
            QCOMPARE(vm.assistantSummary(), QString());
        }
        {
            OptimizationViewModel vm(fixedServices({}, {item("a b", "CPU 9.0% · Mem 1.0%"), item("c", "CPU 3.0% · Mem 0.0%")}));
            vm.scan();
            QVERIFY(waitIdle(vm));
            QCOMPARE(vm.assistantSummary(),
                     QStringLiteral("Heavy CPU consumers:\n• a b (CPU 9.0% · Mem 1.0%)\n• c (CPU 3.0% · Mem 0.0%)"));
        }
        OptimizationViewModel vm(fixedServices({item("agent")}, {item("busy", "CPU 5.0% · Mem 2.0%")},
                                               {item("L1"), item("L2")}, {item("B1")}));
        vm.scan();
        QVERIFY(waitIdle(vm));
        QCOMPARE(vm.property("assistantSummary").toString(),
                 QStringLiteral("Login items:\n• L1\n• L2\n\nBackground items:\n• B1\n\nLaunch agents:\n• agent\n\n"
                                "Heavy CPU consumers:\n• busy (CPU 5.0% · Mem 2.0%)"));
    }

    void openLoginItemsSettingsOpensTheAutostartFolder()
    {
        auto &desktop = dynamic_cast<FakeDesktopServices &>(DesktopServices::shared());
        desktop.opened.clear();
        OptimizationViewModel vm(fixedServices());
        vm.openLoginItemsSettings();
        FixtureTree autostart(Folders::configHome() + "/autostart");
        vm.openLoginItemsSettings();
        QCOMPARE(desktop.opened, (QList<QUrl>{QUrl::fromLocalFile(Folders::configHome()),
                                              QUrl::fromLocalFile(autostart.root())}));
    }
};

BRINMOOR_TEST_MAIN(TestOptimizationViewModel)
#include "tst_optimization_view_model.moc"
