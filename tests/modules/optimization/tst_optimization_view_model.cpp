/*
 * Exercises an optimization view model from the outside: background scans, maintenance tasks, and
 * moving startup entries aside and back. The view model gets its readers as functions, so a test
 * hands it fixed lists, readers that wait at a gate, or the real scanner working on sandbox
 * folders. A call such as scan() or disable() starts work, the test then turns the event loop
 * until the model is idle, and after that it compares lists, feedback, recorded commands and files
 * on disk. init() and cleanup() replace the shared services around each test, because commands,
 * the Trash and the statistics are reached through process-wide objects.
 */
#include "TestMain.h"

#include "FakeCommandRunner.h"
#include "FakeServices.h"
#include "FixtureTree.h"
#include "engine/ProgressTracker.h"
#include "engine/TrashUndo.h"
#include "modules/optimization/OptimizationViewModel.h"
#include "platform/Folders.h"
#include "platform/TrashBin.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settings/Localization.h"
#include "settingsui/DemoData.h"

#include <QCoreApplication>
#include <QDirIterator>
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
    // Permits are counted, so a release that comes before the worker reaches acquire() is kept.
    // Tests can therefore release without knowing whether the worker already waits.
    void release() { m_semaphore.release(); }

private:
    QSemaphore m_semaphore;
};

// A row made without a path cannot be disabled, which disableEdgeCases relies on. The enabled
// state stays unset, so such a row reports the state "none".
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

// Keeps the order the view model gives, so comparing with a list of names checks the sorting too.
QStringList disabledNames(const OptimizationViewModel &vm)
{
    QStringList names;
    for (const auto &d : vm.disabledItems())
        names.append(d.name);
    return names;
}

// A file that cannot be opened gives an empty array, the same as an empty file. Comparisons with
// non-empty text therefore fail on a missing file, but absence has to be tested separately.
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
    // The lambdas hold copies of the lists because the readers run on worker threads after this
    // function has returned. Fields not set here, such as unavailableTasks, keep their defaults.
    OptimizationViewModel::Services s;
    s.launchAgents = [agents] { return agents; };
    s.heavyProcesses = [consumers] { return consumers; };
    s.loginItems = [login] { return login; };
    s.backgroundItems = [background] { return background; };
    // The outcome holds the text, whether the task succeeded, and the localization key the text
    // came from. The key is empty here because "done flushDNS" and the like are plain text.
    s.runTask = [](const MaintenanceTask &t) { return OptimizationScanner::TaskOutcome{"done " + t.id, true, {}}; };
    s.demoItems = &demoOptimizationItems;
    return s;
}

// The command expected once unit files have been moved in either direction, so that systemd drops
// what it knew of the old layout.
const QStringList daemonReload{"systemctl", "--user", "daemon-reload"};

// What a round trip must give back: each entry below a folder with its bytes (a link:
// its target), mode and modification time; folders with their mode.
struct EntryState
{
    QByteArray bytes;
    // The full st_mode with its file type bits, so a file replaced by a link to equal content
    // still counts as a change.
    mode_t mode = 0;
    qint64 mtimeNs = -1; // folders: not compared (adding and removing entries moves it)
    bool operator==(const EntryState &) const = default;
};

// Keys are paths relative to the root: with root /a/b the file /a/b/c.service is stored as
// /c.service. The root itself is not recorded, and a missing root gives an empty map, so a test
// that cares about a folder being created must snapshot its parent.
QMap<QString, EntryState> snapshot(const QString &root)
{
    QMap<QString, EntryState> out;
    // Hidden brings in dot files, and System brings in links whose target is missing. Linked
    // folders are not entered, since the iterator is not told to follow links.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        // lstat describes the link itself, where stat would describe its target and fail on a
        // dangling one. An entry that has vanished since it was listed is skipped.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        // For a link the bytes hold the target as Qt resolves it, in absolute form, so
        // ../backup.timer is compared as a full path rather than by its relative text.
        EntryState e;
        e.mode = st.st_mode;
        if (S_ISLNK(st.st_mode))
            e.bytes = QFile::encodeName(QFile::symLinkTarget(path));
        else if (!S_ISDIR(st.st_mode))
            e.bytes = readAll(path);
        // The cast comes before the multiplication so that it is done in 64 bits. 2024-03-01 08:00
        // UTC is 1709280000 seconds and becomes 1709280000000000000, which still fits. Folders
        // keep -1 and so compare equal here.
        if (!S_ISDIR(st.st_mode))
            e.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        out.insert(path.mid(root.size()), e);
    }
    return out;
}

// A picky Trash: refuses the paths that end in `refused`.
class RefusingTrashBin : public FreedesktopTrashBin
{
public:
    // The end of the path is matched, so a bare file name is enough wherever the sandbox lies.
    // Passing "backup.timer" refuses that file in whichever folder it stands.
    explicit RefusingTrashBin(const QString &refused) : m_refused(refused) {}
    bool moveToTrash(const QString &path, QString *pathInTrash) override
    {
        // A refusal leaves the file where it is and pathInTrash unwritten, as a Trash that cannot
        // take the file would.
        if (path.endsWith(m_refused))
            return false;
        return FreedesktopTrashBin::moveToTrash(path, pathInTrash);
    }

private:
    QString m_refused;
};

} // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each one. A slot
// ending in _data supplies the rows for the test of the same name, which then runs once per row.
class TestOptimizationViewModel : public QObject
{
    Q_OBJECT

    ScriptedCommandRunner *m_runner = nullptr;

    // Joins program and arguments into one list per call, in call order, so that a whole command
    // sequence can be compared at once. Timeouts are left out and need a check of their own.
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
        // The other three readers stay fixed and empty, so foundCount() counts units alone. Unit
        // files have to be written before this call, since the scan takes place inside it. After
        // 30 seconds without idling the result is null, and callers must check for that.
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
        // Waits by processing events, because a plain sleep would hold back results that are
        // delivered through this thread's event loop. A timeout returns false, so callers wrap the
        // call in QVERIFY and stop there instead of checking half-finished state.
        return QTest::qWaitFor([&] { return vm.isIdle(); }, 30000);
    }

    // Searches the launch agents and takes the first match. An unknown name gives an empty string,
    // so a mistake in a test shows up as a disable() that finds no row.
    static QString idOf(const OptimizationViewModel &vm, const QString &name)
    {
        for (const OptimizationItem &i : vm.agents())
            if (i.name == name)
                return i.idText();
        return {};
    }

    // Returns the id without braces, the form restore() is given throughout these tests. Call it
    // before the file operation, while the row is still listed.
    static QString disabledIdOf(const OptimizationViewModel &vm, const QString &name)
    {
        for (const auto &d : vm.disabledItems())
            if (d.name == name)
                return d.id.toString(QUuid::WithoutBraces);
        return {};
    }

private Q_SLOTS:
    // Runs once, ahead of the first init(). On a machine where the pool would have two threads it
    // is widened to four, while a pool of sixteen stays as it is. With a single thread the second
    // gated scan could not start while the first one waits, and that test would time out.
    void initTestCase()
    {
        TestSandbox::installFakeServices();
        // The gated tests hold two passes on worker threads at once.
        QThreadPool::globalInstance()->setMaxThreadCount(std::max(4, QThreadPool::globalInstance()->maxThreadCount()));
    }
    // The newest batch of moves to the Trash, pending or committed.
    static std::optional<TrashUndoOperation> lastMove()
    {
        // Events still queued on this thread run first, so whatever they add is in before the
        // pending batch is committed and read back. The function stands among the slots but
        // returns a value, so Qt Test does not take it for a test.
        QCoreApplication::sendPostedEvents();
        TrashUndo::shared().commitPending();
        return TrashUndo::shared().lastOperation();
    }

    void init()
    {
        // Files and shared counters start afresh here because tests compare absolute numbers, such
        // as itemsRemoved() being 1, which would depend on the order of tests otherwise.
        TestSandbox::current()->reset();
        TrashUndo::resetShared();
        ProgressTracker::resetShared();
        auto runner = std::make_unique<ScriptedCommandRunner>();
        // Ownership goes to the service registry in the next step, so the plain pointer has to be
        // taken first. It serves to read the recorded calls and must not be used between cleanup()
        // and the next init().
        m_runner = runner.get();
        Service<CommandRunner>::set(std::move(runner));
    }
    void cleanup()
    {
        // Runs after a failed test as well, so replacements made in the middle of a test need no
        // undoing there.
        Service<CommandRunner>::set(nullptr);
        // One row of serviceGoesWithItsTrigger installs a Trash that refuses a file. Left in
        // place, it would make later tests fail.
        Service<TrashBin>::set(nullptr);
        // The autostart tests point this variable into a fixture folder that belongs to the
        // finished test.
        qunsetenv("XDG_CONFIG_DIRS");
    }

    // --- Scanning -------------------------------------------------------------------

    void scanFillsTheListsInTheBackground()
    {
        OptimizationViewModel vm(fixedServices({item("agent")}, {item("busy", "CPU 9.0% · Mem 1.0%")},
                                               {item("Login A"), item("Login B")}, {item("bg")}));
        QVERIFY(!vm.isScanning());
        QVERIFY(!vm.hasScanned());
        QCOMPARE(vm.foundCount(), 0);
        // Created before scan() so that it catches the change to scanning, which is made during
        // the call itself.
        QSignalSpy scanning(&vm, &OptimizationViewModel::isScanningChanged);
        vm.scan();
        QVERIFY(vm.isScanning());
        QVERIFY(!vm.hasScanned());
        QVERIFY(vm.agents().isEmpty()); // nothing assigned before the pass ends
        QVERIFY(waitIdle(vm));
        QVERIFY(!vm.isScanning());
        QVERIFY(vm.hasScanned());
        // One change when the scan starts and one when it ends. Assigning the four lists must not
        // add further ones.
        QCOMPARE(scanning.count(), 2);
        QCOMPARE(namesOf(vm.agents()), QStringList{"agent"});
        QCOMPARE(namesOf(vm.consumers()), QStringList{"busy"});
        QCOMPARE(namesOf(vm.loginItems()), (QStringList{"Login A", "Login B"}));
        QCOMPARE(namesOf(vm.backgroundItems()), QStringList{"bg"});
        // One agent, one consumer, two login items and one background item.
        QCOMPARE(vm.foundCount(), 5);
        QCOMPARE(vm.property("foundCount").toInt(), 5);
        // Reads the row through the property, as the user interface sees it. A row with no enabled
        // state has to appear there as "none", distinct from on and off.
        QCOMPARE(vm.property("agents").toList().first().toMap().value("state").toString(), QStringLiteral("none"));
    }

    // A scan started while one runs: the newest pass's lists win, and the screen stays
    // in the scanning state until that pass ends.
    void newestScanWins()
    {
        // Atomic because the readers raise it on worker threads while the test thread polls it.
        std::atomic<int> calls{0};
        // Declared before the view model and therefore destroyed after it. Separate gates let the
        // test choose which pass ends first.
        Gate firstGate, secondGate;
        OptimizationViewModel::Services s = fixedServices();
        s.launchAgents = [&] {
            // The number is kept in a local, so the first pass still returns "old" after the
            // second has raised the counter to 2.
            const int n = ++calls;
            (n == 1 ? firstGate : secondGate).acquire();
            return QList<OptimizationItem>{item(n == 1 ? "old" : "new")};
        };
        OptimizationViewModel vm(s);
        vm.scan();
        // Waiting here ties call 1 to the first scan. If both scans were started at once, either
        // worker could reach the reader first and the names "old" and "new" could change places.
        QTRY_COMPARE(calls.load(), 1); // the first pass waits inside its first reader
        vm.scan();
        QTRY_COMPARE(calls.load(), 2);
        firstGate.release();
        // The older pass ends without a visible effect, so there is no condition to wait for. The
        // pause gives its worker time to finish, and the events processed afterwards let a wrong
        // handover show up in the checks that follow.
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
        // Has to be set before the view model is made, because the constructor already fills the
        // lists in demo mode.
        UserDefaults::standard().setBool("demo.mode", true);
        std::atomic<int> reads{0};
        OptimizationViewModel::Services s = fixedServices();
        // Counts its calls so that the end of the test can prove that demo mode left the real
        // reader alone.
        s.launchAgents = [&] { ++reads; return QList<OptimizationItem>{}; };
        OptimizationViewModel vm(s);
        QVERIFY(vm.hasScanned());
        QCOMPARE(namesOf(vm.agents()), (QStringList{"Nimbus Sync Agent", "PixelForge Helper", "Aurora Update Agent"}));
        QCOMPARE(namesOf(vm.backgroundItems()), (QStringList{"Orbit Updater", "Mosaic Helper"}));
        const QString firstId = vm.agents().first().idText();

        QSignalSpy scanning(&vm, &OptimizationViewModel::isScanningChanged);
        vm.scan();
        // No waiting is needed: in demo mode scan() has finished when it returns.
        QVERIFY(vm.isIdle());
        QCOMPARE(scanning.count(), 0); // never shows the scanning state
        // Three agents, three consumers, three login items and two background items.
        QCOMPARE(vm.foundCount(), 11);
        // The names are the same after a scan, so the changed id is what shows that the rows were
        // made anew.
        QVERIFY(vm.agents().first().idText() != firstId);
        QCOMPARE(reads.load(), 0);
        QVERIFY(vm.disabledItems().isEmpty());
    }

    void demoListsAreTheSampleRows()
    {
        // Two separate calls, to show that the texts repeat from call to call while the ids do
        // not.
        const QList<QList<OptimizationItem>> a = demoOptimizationItems();
        const QList<QList<OptimizationItem>> b = demoOptimizationItems();
        struct Row
        {
            const char *name;
            const char *detail;
            // Has three values: empty means the row has no on or off state, which must not be
            // confused with false, as on the Aurora Player row.
            std::optional<bool> enabled;
        };
        // The outer order is a contract with the view model: agents, consumers, login items,
        // background items.
        const QList<QList<Row>> expected{
            {{"Nimbus Sync Agent", "From Nimbus Notes", {}},
             {"PixelForge Helper", "From PixelForge", {}},
             {"Aurora Update Agent", "Startup item", {}}},
            {{"Photo Indexer", "CPU 48.2% · Mem 7.5%", {}},
             {"Cloud Sync", "CPU 22.0% · Mem 3.9%", {}},
             {"Backup Daemon", "CPU 11.4% · Mem 1.3%", {}}},
            {{"Nimbus Notes", "Open at Login", true},
             {"Orbit Mail", "Open at Login", true},
             {"Aurora Player", "Open at Login", false}},
            {{"Orbit Updater", "Allow in Background", true}, {"Mosaic Helper", "Allow in Background", true}},
        };
        QCOMPARE(a.size(), 4);
        QSet<QUuid> ids;
        for (int l = 0; l < 4; ++l) {
            QCOMPARE(a[l].size(), expected[l].size());
            for (int r = 0; r < expected[l].size(); ++r) {
                QCOMPARE(a[l][r].name, QString::fromUtf8(expected[l][r].name));
                QCOMPARE(a[l][r].detail, QString::fromUtf8(expected[l][r].detail));
                QCOMPARE(a[l][r].enabled, expected[l][r].enabled);
                // Without a path, disable() has nothing to act on, so the sample rows cannot lead
                // to a file being moved.
                QVERIFY(!a[l][r].path);
                QCOMPARE(b[l][r].name, a[l][r].name);
                QCOMPARE(b[l][r].detail, a[l][r].detail);
                QCOMPARE(b[l][r].enabled, a[l][r].enabled);
                QVERIFY(b[l][r].id != a[l][r].id);
                // Collects the ids of the first call. Had two rows shared an id, the set would end
                // up smaller than the 11 rows.
                ids.insert(a[l][r].id);
            }
        }
        QCOMPARE(ids.size(), 11);
        // Checks the separator by its code point, a middle dot with a space on both sides, so a
        // look-alike character in the expected texts above would be noticed.
        QVERIFY(a[1][0].detail.contains(QStringLiteral(" \u00B7 ")));
    }

    // --- Maintenance tasks ----------------------------------------------------------

    void oneTaskAtATime()
    {
        // Written on worker threads under the mutex. The test reads it without the lock, but after
        // the model has become idle and no task is running.
        QStringList started;
        QMutex mutex;
        std::atomic<bool> succeed{true};
        Gate gate;
        OptimizationViewModel::Services s = fixedServices();
        s.runTask = [&](const MaintenanceTask &t) {
            {
                // The inner block gives the lock back before the task waits at the gate, so a
                // waiting task does not hold it.
                QMutexLocker lock(&mutex);
                started.append(t.id);
            }
            gate.acquire();
            // The success flag is read after the gate, so the value the test sets before release()
            // is the one that counts.
            return OptimizationScanner::TaskOutcome{"result of " + t.id, succeed.load(), {}};
        };
        OptimizationViewModel vm(s);
        QVERIFY(!vm.runningTask());

        vm.runTask("flushDNS");
        // The running task is set within runTask() itself, so the interface can show it before a
        // worker has started.
        QCOMPARE(vm.runningTask(), std::optional<QString>("flushDNS"));
        gate.release();
        QTRY_VERIFY(!vm.runningTask());
        QCOMPARE(vm.taskResults().value("flushDNS"), QStringLiteral("result of flushDNS"));

        vm.runTask("spotlight");
        QCOMPARE(vm.runningTask(), std::optional<QString>("spotlight"));
        QVERIFY(!vm.taskResults().contains("spotlight"));
        // Both requests are dropped, not queued, and the first must not clear the flushDNS result
        // either. Had one been queued, it would block at the gate, since a single permit follows,
        // and the wait for idle would time out.
        vm.runTask("flushDNS"); // ignored while another runs
        vm.runTask("spotlight");
        QCOMPARE(vm.runningTask(), std::optional<QString>("spotlight"));
        QCOMPARE(vm.taskResults().value("flushDNS"), QStringLiteral("result of flushDNS"));
        gate.release();
        QVERIFY(waitIdle(vm));
        QCOMPARE(started, (QStringList{"flushDNS", "spotlight"}));
        QVERIFY(!vm.runningTask());
        // With no task running the property gives an empty string in place of the empty optional.
        QCOMPARE(vm.property("runningTask").toString(), QString());
        QCOMPARE(vm.taskResults().value("spotlight"), QStringLiteral("result of spotlight"));
        QVERIFY(vm.failedTasks().isEmpty());

        // A rerun drops the old result at once; a failure is marked as one.
        succeed = false;
        vm.runTask("flushDNS");
        // Checked while the task still waits at the gate, so an old result is not shown beside a
        // running task.
        QVERIFY(!vm.taskResults().contains("flushDNS"));
        QCOMPARE(vm.property("taskResults").toMap().value("spotlight").toString(), QStringLiteral("result of spotlight"));
        gate.release();
        QVERIFY(waitIdle(vm));
        // A failed task keeps its text as well. The failure is shown by the id appearing in
        // failedTasks, not by a missing result.
        QCOMPARE(vm.taskResults().value("flushDNS"), QStringLiteral("result of flushDNS"));
        QCOMPARE(vm.property("failedTasks").toStringList(), QStringList{"flushDNS"});

        // An id that belongs to no known task is ignored, and the test sees at once that nothing
        // was started.
        vm.runTask("no-such-task");
        QVERIFY(!vm.runningTask());
    }

    // A task's result and the reasons a task cannot run follow a change of language:
    // they are not left in the language they were made in.
    void taskTextsFollowTheLanguage()
    {
        // Set explicitly because the test compares translated texts word for word.
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        OptimizationViewModel::Services s = fixedServices();
        // Gives the finished text together with its key. From the text alone the view model could
        // not produce the German version later.
        s.runTask = [](const MaintenanceTask &) {
            return OptimizationScanner::TaskOutcome{localized(QStringLiteral("maint.result.dnsOK")), true,
                                                    QStringLiteral("maint.result.dnsOK")};
        };
        // These reasons come as finished text without a key, so a new language reaches them when
        // this reader is asked again.
        s.unavailableTasks = [] {
            return QHash<QString, QString>{{"mail", localized(QStringLiteral("maint.unavailable.pkexec"))}};
        };
        OptimizationViewModel vm(s);
        vm.scan();
        QVERIFY(waitIdle(vm));
        vm.runTask("flushDNS");
        QVERIFY(waitIdle(vm));
        QCOMPARE(vm.property("taskResults").toMap().value("flushDNS").toString(), QStringLiteral("DNS cache flushed."));
        QVERIFY(vm.unavailableTasks().value("mail").startsWith(QStringLiteral("Not available")));

        QSignalSpy tasks(&vm, &OptimizationViewModel::tasksChanged);
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        // The number of signals is left open, because the results and the reasons may be updated
        // separately.
        QVERIFY(tasks.count() >= 1);
        // Checked without waiting, since the key is enough to translate the stored result. The
        // reasons below are checked after the model is idle again, as their reader has to run
        // first.
        QCOMPARE(vm.property("taskResults").toMap().value("flushDNS").toString(), QStringLiteral("DNS-Cache geleert."));
        QVERIFY(waitIdle(vm));
        QVERIFY2(vm.unavailableTasks().value("mail").startsWith(QStringLiteral("Nicht verfügbar")),
                 qPrintable(vm.unavailableTasks().value("mail")));
        // Other tests compare English feedback, so the language is put back. The wait lets the
        // work this sets off finish before the view model goes away.
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        QVERIFY(waitIdle(vm));
    }

    // Which tasks cannot run here is read with each scan; such a task is not run, the
    // others are, and a later scan's answer replaces the earlier one.
    void unavailableTasksAreNotRun()
    {
        // Shared by reference: the reader looks at it on a worker thread and the test changes it
        // later, hence the mutex.
        QHash<QString, QString> unavailable{{"mail", "no index"}, {"flushDNS", "resolvectl missing"}};
        QMutex mutex;
        OptimizationViewModel::Services s = fixedServices();
        s.unavailableTasks = [&] {
            // The returned copy is made while the lock is still held, so the worker does not copy
            // the map while the test changes it.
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
        // The refusal happens inside runTask(), so this can be checked without waiting.
        QVERIFY(!vm.runningTask());
        QVERIFY(vm.taskResults().isEmpty());
        vm.runTask("spotlight");
        QVERIFY(waitIdle(vm));
        QCOMPARE(vm.taskResults().value("spotlight"), QStringLiteral("done spotlight"));

        {
            // The inner block ends the lock before the next scan. Held any longer, it would block
            // the reader and the scan would not finish.
            QMutexLocker lock(&mutex);
            unavailable.remove("flushDNS");
        }
        vm.scan();
        QVERIFY(waitIdle(vm));
        // The later answer replaces the earlier one instead of being merged with it, otherwise
        // flushDNS would stay refused.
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
        // Mode 0600 is narrower than what new files usually get, so a unit that was rewritten
        // instead of moved would show at the mode check below.
        QVERIFY(QFile::setPermissions(unit, QFile::ReadOwner | QFile::WriteOwner));
        units.file("other.service", "[Service]\nExecStart=/bin/true\n");
        auto vm = scannedOverUnitFolder();
        QVERIFY(vm);
        QCOMPARE(vm->foundCount(), 2);
        // Made after the scan, so that its count covers the disable alone.
        QSignalSpy busy(vm.get(), &OptimizationViewModel::busyChanged);

        const QString id = idOf(*vm, "sync");
        vm->disable(id);
        // The id is marked busy within the call, before a worker has done anything, so the row can
        // be locked in the interface at once.
        QVERIFY(vm->busyIds().contains(id));
        QVERIFY(waitIdle(*vm));
        QVERIFY(!vm->busyIds().contains(id));
        // One signal when the id becomes busy and one when it is released.
        QCOMPARE(busy.count(), 2);

        const QString saved = OptimizationViewModel::disabledFolder() + "/sync.service";
        QVERIFY(!QFileInfo::exists(unit));
        QCOMPARE(readAll(saved), QByteArray("[Service]\nExecStart=/usr/bin/sync-tool\n"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(saved).constData(), &st), 0);
        // The mask removes the file type bits: 0100600 becomes 0600, while setuid, setgid and
        // sticky bits would remain visible.
        QCOMPARE(st.st_mode & 07777, mode_t(0600)); // keeps its mode
        // The stop comes before the move, while systemd still finds the unit under its name, and
        // the reload comes after it. The "--" ends the options, so the unit name cannot be read as
        // one.
        QCOMPARE(commands(), (QList<QStringList>{{"systemctl", "--user", "stop", "--", "sync.service"}, daemonReload}));
        for (const auto &call : m_runner->calls)
            QCOMPARE(call.timeout, 8.0);
        // The other unit stays listed, and the row of the disabled one leaves without the test
        // asking for a new scan.
        QCOMPARE(namesOf(vm->agents()), QStringList{"other"});
        QCOMPARE(vm->foundCount(), 1);
        QCOMPARE(vm->feedback(), std::optional<QString>("Disabled sync — restore it below any time."));
        QVERIFY(!vm->feedbackIsFailure());
        QCOMPARE(disabledNames(*vm), QStringList{"sync.service"});
        // Both paths are kept on the row: where the file is now and where a restore has to put it.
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
            // Still idle right after the call, so no work was started for a row without a path.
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
        // Takes the very name the unit will need in this folder, so the disable has to clear it
        // before it can move the new copy in.
        disabled.file("again.service", "old copy\n");
        units.file("again.service", "new copy\n");
        auto vm = scannedOverUnitFolder();
        QVERIFY(vm);

        vm->disable(idOf(*vm, "-odd"));
        QVERIFY(waitIdle(*vm));
        QVERIFY(!QFileInfo::exists(odd));
        QVERIFY(QFileInfo::exists(OptimizationViewModel::disabledFolder() + "/-odd.service"));
        // The list has one entry, the reload, so no stop was sent for the name with the leading
        // dash.
        QCOMPARE(commands(), QList<QStringList>{daemonReload});

        vm->disable(idOf(*vm, "again"));
        QVERIFY(waitIdle(*vm));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(readAll(OptimizationViewModel::disabledFolder() + "/again.service"), QByteArray("new copy\n"));
        // The earlier copy went to the Trash by the removal road: one undoable batch,
        // counted once in the statistics.
        const auto pending = lastMove();
        QVERIFY(pending);
        QCOMPARE(pending->label, QStringLiteral("module.Optimization"));
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 1);
        // The statistics must agree with the undo batch. Counting the move in two places would
        // double this figure.
        QCOMPARE(ProgressTracker::shared().totalFreed(), pending->entries.first().bytes);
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
        // A regular file under the folder's name makes creating the folder fail, and the failure
        // happens before the unit has been moved.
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
        // A failed disable must not leave a row offering a restore, since nothing was put aside.
        QVERIFY(vm->disabledItems().isEmpty());
    }

    void restoreMovesBackAndRescans()
    {
        FixtureTree disabled(OptimizationViewModel::disabledFolder());
        disabled.file(".stray", "hidden stray\n");
        disabled.file("Beta.service", "saved beta\n");
        disabled.file("alpha.service", "saved alpha\n");
        FixtureTree units(OptimizationScanner::launchAgentFolder());
        // A different file at the place one of the saved units has to return to, which the restore
        // must neither lose nor be stopped by.
        units.file("Beta.service", "put back meanwhile\n");

        OptimizationViewModel::Services s = fixedServices();
        s.launchAgents = &OptimizationScanner::launchAgents;
        OptimizationViewModel vm(s);
        // Reads the folder of disabled units without a scan. The check of hasScanned() after the
        // first restore depends on no scan having run before it.
        vm.loadDisabled();
        // The order ignores case: by character code "Beta" with B at 66 would come before "alpha"
        // with a at 97.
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
        QVERIFY(lastMove());
        // The second call of lastMove() finds nothing new to commit and returns the same batch.
        // The displaced file is in it, so putting the old unit back can itself be undone.
        QCOMPARE(readAll(lastMove()->entries.last().trashed), QByteArray("put back meanwhile\n"));
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 1);
        // The restored .stray lies in the unit folder too but is not a unit, so the scan leaves it
        // out.
        QCOMPARE(namesOf(vm.agents()), QStringList{"Beta"});
        QCOMPARE(disabledNames(vm), QStringList{"alpha.service"});
        // One reload for each of the two restores and no start command, in keeping with the
        // feedback that the entry starts again at the next login.
        QCOMPARE(commands(), (QList<QStringList>{daemonReload, daemonReload}));

        // A saved file that vanished meanwhile cannot be restored.
        QVERIFY(QFile::remove(disabled.path("alpha.service")));
        // The row is still listed because the file was removed without the view model being told.
        // The failed restore drops it, as there is nothing left to bring back.
        vm.restore(disabledIdOf(vm, "alpha.service"));
        QVERIFY(waitIdle(vm));
        QCOMPARE(vm.feedback(), std::optional<QString>("Couldn't restore alpha.service."));
        QVERIFY(vm.feedbackIsFailure());
        QVERIFY(vm.disabledItems().isEmpty());
    }

    // A service started by a timer, path or socket unit of its name goes aside with it
    // and comes back with it, byte for byte, links in the unit folder untouched; when
    // the trigger cannot go, neither does the service.
    void serviceGoesWithItsTrigger_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("wants"); // the folder of the link that enables the trigger
        QTest::addColumn<bool>("blocked");  // an earlier copy of the trigger cannot be cleared
        QTest::newRow("timer") << "backup.timer" << "timers.target.wants" << false;
        QTest::newRow("path") << "backup.path" << "paths.target.wants" << false;
        QTest::newRow("socket") << "backup.socket" << "sockets.target.wants" << false;
        // The same as the first row, except that the trigger cannot be put aside because the copy
        // in its way cannot be moved to the Trash.
        QTest::newRow("timer, blocked") << "backup.timer" << "timers.target.wants" << true;
    }
    void serviceGoesWithItsTrigger()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, wants);
        QFETCH(bool, blocked);
        FixtureTree units(OptimizationScanner::launchAgentFolder());
        units.file("backup.service", "[Service]\nType=oneshot\nExecStart=/usr/bin/backup-tool\n");
        units.file(trigger, "[Unit]\nDescription=Back up\n\n[Install]\nWantedBy=x.target\n");
        // A distinctive mode here and an old modification time below let the snapshot tell a moved
        // file from one written anew with the same text.
        QVERIFY(units.chmod(trigger, 0640));
        QVERIFY(units.touch(trigger, QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC)));
        // A relative link that dangles while the trigger is aside. It has to survive that, because
        // the trigger is enabled through it after the restore.
        units.symlink(wants + "/" + trigger, "../" + trigger);
        units.file("other.service", "[Service]\nExecStart=/bin/true\n");
        // Begins with "other" without being a trigger of other.service. A match by prefix would
        // wrongly tie the two together.
        units.file("other-helper.timer", "not other's: another name\n");
        if (blocked) {
            FixtureTree(OptimizationViewModel::disabledFolder()).file(trigger, "earlier copy\n");
            // Refuses the trigger's name and not the service's, so the pair cannot be put aside as
            // a whole, and neither file may end up moved.
            Service<TrashBin>::set(std::make_unique<RefusingTrashBin>(trigger));
        }
        // Taken after the fixture is complete. Both outcomes are measured against it: a blocked
        // disable and a finished round trip must each lead back to this state.
        const QMap<QString, EntryState> before = snapshot(units.root());

        auto vm = scannedOverUnitFolder();
        QVERIFY(vm);
        const OptimizationItem *row = nullptr;
        for (const OptimizationItem &i : vm->agents())
            if (i.name == QLatin1String("backup"))
                row = &i;
        QVERIFY(row);
        QCOMPARE(row->detail, "Startup item · Started by " + trigger + " — disabled and restored with it");
        for (const OptimizationItem &i : vm->agents())
            if (i.name == QLatin1String("other"))
                QCOMPARE(i.detail, QStringLiteral("Startup item"));

        vm->disable(row->idText());
        QVERIFY(waitIdle(*vm));
        // The trigger is stopped before its service, so it cannot start it again.
        QCOMPARE(commands().value(0), (QStringList{"systemctl", "--user", "stop", "--", trigger, "backup.service"}));
        if (blocked) {
            QCOMPARE(vm->feedback(), std::optional<QString>("Couldn't disable backup."));
            QCOMPARE(snapshot(units.root()), before);
            QCOMPARE(namesOf(vm->agents()), (QStringList{"backup", "other"}));
            QCOMPARE(readAll(OptimizationViewModel::disabledFolder() + "/" + trigger), QByteArray("earlier copy\n"));
            return;
        }
        QCOMPARE(commands().value(1), daemonReload);
        QVERIFY(!QFileInfo::exists(units.path("backup.service")));
        QVERIFY(!QFileInfo::exists(units.path(trigger)));
        // Asks whether it is a link, not whether it exists: exists() follows the link and would
        // say no while its target is aside.
        QVERIFY(QFileInfo(units.path(wants + "/" + trigger)).isSymLink()); // enabling links stay as they are
        QCOMPARE(namesOf(vm->agents()), QStringList{"other"});
        QCOMPARE(disabledNames(*vm), QStringList{"backup.service"}); // one row for the two
        // The row remembers which files went along, so the restore of one id can bring both back.
        QCOMPARE(vm->disabledItems().first().companions, QStringList{trigger});
        QCOMPARE(vm->disabledItems().first().note, "Disabled together with " + trigger);
        QCOMPARE(vm->property("disabledItems").toList().first().toMap().value("note").toString(),
                 "Disabled together with " + trigger);

        // Clears the commands of the disable, so the comparison at the end sees the restore alone.
        m_runner->calls.clear();
        vm->restore(vm->disabledItems().first().id.toString(QUuid::WithoutBraces));
        QVERIFY(waitIdle(*vm));
        QCOMPARE(vm->feedback(), std::optional<QString>("Restored backup.service. It will start again next login."));
        // Compares content, mode and modification time of both units as well as the untouched
        // link.
        QCOMPARE(snapshot(units.root()), before);
        QVERIFY(vm->disabledItems().isEmpty());
        QCOMPARE(namesOf(vm->agents()), (QStringList{"backup", "other"}));
        QCOMPARE(commands(), QList<QStringList>{daemonReload});
    }

    // An autostart entry goes aside and comes back byte for byte: a system entry is
    // hidden by a copy with Hidden=true in the user's folder, which the restore removes;
    // the user's own entry is moved aside, and hidden by such a copy as well when a
    // system entry of its name would start in its place.
    void autostartRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("systemEntry"); // empty: none
        QTest::addColumn<QByteArray>("userEntry");   // empty: none
        QTest::addColumn<QByteArray>("copy");        // the hiding copy; empty: none is written
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("userFolder"); // the user's autostart folder is there before
        const QByteArray system = "[Desktop Entry]\nType=Application\nName=App\nExec=app --tray\n";
        // The system entry's text with Hidden=true set in directly below the group header. The
        // other lines follow unchanged.
        const QByteArray hidden = "[Desktop Entry]\nHidden=true\nType=Application\nName=App\nExec=app --tray\n";
        const QString systemNote = "System autostart entry, hidden by a copy in your autostart folder";
        const QString ownNote = "Your autostart entry, moved aside";
        QTest::newRow("system entry") << system << QByteArray() << hidden << systemNote << true;
        QTest::newRow("system entry, no autostart folder yet") << system << QByteArray() << hidden << systemNote << false;
        // The copy drops Hidden=false from the [Desktop Entry] group and puts Hidden=true below
        // that header. The comment line above the header stays, and so does the Hidden=false in
        // the action group, which is another group. The input ends without a line break and the
        // copy gains one.
        QTest::newRow("system entry with a Hidden= of its own")
            << QByteArray("# shipped\n[Desktop Entry]\nName=App\nHidden=false\nExec=app\n[Desktop Action x]\nHidden=false")
            << QByteArray()
            << QByteArray("# shipped\n[Desktop Entry]\nHidden=true\nName=App\nExec=app\n[Desktop Action x]\nHidden=false\n")
            << systemNote << true;
        QTest::newRow("own entry") << QByteArray() << QByteArray("[Desktop Entry]\nName=App\nExec=mine\n") << QByteArray()
                                   << ownNote << true;
        // The hiding copy is made from the system entry and not from the user's, so it carries
        // Exec=app --tray while --my-flags is kept in the file moved aside.
        QTest::newRow("own entry over the system's")
            << system << QByteArray("[Desktop Entry]\nName=App\nExec=app --my-flags\n") << hidden << ownNote << true;
    }
    void autostartRoundTrip()
    {
        QFETCH(QByteArray, systemEntry);
        QFETCH(QByteArray, userEntry);
        QFETCH(QByteArray, copy);
        QFETCH(QString, note);
        QFETCH(bool, userFolder);
        FixtureTree systemRoot;
        // Replaces the system's search folders, so autostart entries of the machine running the
        // test do not get into the lists.
        qputenv("XDG_CONFIG_DIRS", systemRoot.path("xdg").toUtf8());
        FixtureTree system(systemRoot.folder("xdg/autostart"));
        // One level above the autostart folder, so the snapshot also notices whether that folder
        // itself was created or removed.
        FixtureTree config(Folders::configHome());
        FixtureTree user(OptimizationScanner::autostartFolder());
        if (userFolder)
            user.file("other.desktop", "[Desktop Entry]\nName=Other\nExec=other\n");
        else
            QVERIFY(QDir(user.root()).removeRecursively());
        system.file("unrelated.desktop", "[Desktop Entry]\nName=Unrelated\nExec=unrelated\n");
        if (!systemEntry.isEmpty())
            system.file("app.desktop", systemEntry);
        if (!userEntry.isEmpty()) {
            user.file("app.desktop", userEntry);
            // Mode and time are set apart from what a new file would get, so that the final
            // snapshot proves the entry was moved back and not rewritten.
            QVERIFY(user.chmod("app.desktop", 0600));
            QVERIFY(user.touch("app.desktop", QDateTime(QDate(2023, 5, 6), QTime(7, 8, 9), Qt::UTC)));
        }
        const QMap<QString, EntryState> userBefore = snapshot(config.root());
        const QStringList others = userFolder ? QStringList{"Other", "Unrelated"} : QStringList{"Unrelated"};
        const QMap<QString, EntryState> systemBefore = snapshot(system.root());
        // When both folders have an entry of this name, the user's one takes precedence, so its
        // path is the one listed.
        const QString shown = userEntry.isEmpty() ? system.path("app.desktop") : user.path("app.desktop");

        OptimizationViewModel::Services s = fixedServices();
        s.loginItems = &OptimizationScanner::loginItems;
        OptimizationViewModel vm(s);
        vm.scan();
        QVERIFY(waitIdle(vm));
        QCOMPARE(namesOf(vm.loginItems()), QStringList{"App"} + others);
        QCOMPARE(vm.loginItems().first().path, std::optional<QString>(shown));

        vm.disable(vm.loginItems().first().idText());
        QVERIFY(waitIdle(vm));
        QCOMPARE(vm.feedback(), std::optional<QString>("Disabled App — restore it below any time."));
        QCOMPARE(namesOf(vm.loginItems()), others);
        QCOMPARE(disabledNames(vm), QStringList{"app.desktop"});
        const auto &item = vm.disabledItems().first();
        QCOMPARE(item.note, note);
        // For a system entry too this is the place in the user's folder, since that is where the
        // hiding copy lies and what the restore works on.
        QCOMPARE(item.originalPath, user.path("app.desktop"));
        QCOMPARE(snapshot(system.root()), systemBefore); // the system's files are never touched
        if (copy.isEmpty())
            QVERIFY(!QFileInfo::exists(user.path("app.desktop")));
        else
            QCOMPARE(readAll(user.path("app.desktop")), copy);
        if (!userEntry.isEmpty()) {
            QCOMPARE(item.savedPath, OptimizationViewModel::disabledAutostartFolder() + "/app.desktop");
            QCOMPARE(readAll(item.savedPath), userEntry);
        }
        // The session no longer starts it: a fresh scan does not list it.
        vm.scan();
        QVERIFY(waitIdle(vm));
        QCOMPARE(namesOf(vm.loginItems()), others);
        // The new scan must not lose the row, otherwise the user could no longer undo the disable.
        QCOMPARE(disabledNames(vm), QStringList{"app.desktop"});

        vm.restore(disabledIdOf(vm, "app.desktop"));
        QVERIFY(waitIdle(vm));
        QCOMPARE(vm.feedback(), std::optional<QString>("Restored app.desktop. It will start again next login."));
        QCOMPARE(snapshot(config.root()), userBefore); // the autostart folder made for the copy is gone
        QCOMPARE(snapshot(system.root()), systemBefore);
        QVERIFY(vm.disabledItems().isEmpty());
        QCOMPARE(namesOf(vm.loginItems()), QStringList{"App"} + others);
        QCOMPARE(vm.loginItems().first().path, std::optional<QString>(shown));
        QVERIFY(m_runner->calls.isEmpty()); // autostart needs no systemctl
        // An unchanged hiding copy is removed without passing through the Trash, so a round trip
        // leaves no undo entry behind.
        QVERIFY(!lastMove());
    }

    // What the user has in the autostart folder is theirs: a system entry is never hidden
    // over it, and a hiding copy the user changed is never removed.
    void autostartNeverTakesTheUsersFile_data()
    {
        QTest::addColumn<bool>("ownEntry"); // the user's own entry stood over the system's
        QTest::newRow("system entry") << false;
        QTest::newRow("own entry over the system's") << true;
    }
    void autostartNeverTakesTheUsersFile()
    {
        QFETCH(bool, ownEntry);
        FixtureTree systemRoot;
        qputenv("XDG_CONFIG_DIRS", systemRoot.path("xdg").toUtf8());
        FixtureTree system(systemRoot.folder("xdg/autostart"));
        FixtureTree user(OptimizationScanner::autostartFolder());
        system.file("app.desktop", "[Desktop Entry]\nName=App\nExec=app\n");
        if (ownEntry)
            user.file("app.desktop", "[Desktop Entry]\nName=App\nExec=app --mine\n");
        OptimizationViewModel::Services s = fixedServices();
        s.loginItems = &OptimizationScanner::loginItems;
        OptimizationViewModel vm(s);
        vm.scan();
        QVERIFY(waitIdle(vm));

        // Applies to the system entry alone, because in the other row the user's file is already
        // there when the scan runs.
        if (!ownEntry) {
            // The user makes an entry of that name after the scan: the disable fails and
            // leaves it alone.
            user.file("app.desktop", "made meanwhile\n");
            // The row dates from the earlier scan and still refers to the system entry, so the
            // disable has to notice the new file when it is about to write.
            vm.disable(vm.loginItems().first().idText());
            QVERIFY(waitIdle(vm));
            QCOMPARE(vm.feedback(), std::optional<QString>("Couldn't disable App."));
            QCOMPARE(readAll(user.path("app.desktop")), QByteArray("made meanwhile\n"));
            QVERIFY(vm.disabledItems().isEmpty());
            // Clears the way again, and the new scan brings the list in line with the folder
            // before the disable that is meant to succeed.
            QVERIFY(QFile::remove(user.path("app.desktop")));
            vm.scan();
            QVERIFY(waitIdle(vm));
        }
        vm.disable(vm.loginItems().first().idText());
        QVERIFY(waitIdle(vm));
        QCOMPARE(disabledNames(vm), QStringList{"app.desktop"});

        // The user edits the hiding copy; the restore keeps that edit.
        QVERIFY(QFile::remove(user.path("app.desktop")));
        // Still hides the entry, yet its text differs from what was written. The comparison must
        // therefore be on the content, not on whether Hidden=true is present.
        user.file("app.desktop", "[Desktop Entry]\nName=App\nHidden=true\n# my own now\n");
        vm.restore(disabledIdOf(vm, "app.desktop"));
        QVERIFY(waitIdle(vm));
        QCoreApplication::sendPostedEvents();
        // The row goes in both cases. In the first one this holds although the feedback reports a
        // failure, since the file now belongs to the user and there is nothing left to restore.
        QVERIFY(vm.disabledItems().isEmpty());
        if (!ownEntry) {
            QCOMPARE(vm.feedback(), std::optional<QString>("app.desktop was changed in your autostart folder since it "
                                                           "was disabled; it was left as it is."));
            QVERIFY(vm.feedbackIsFailure());
            QCOMPARE(readAll(user.path("app.desktop")), QByteArray("[Desktop Entry]\nName=App\nHidden=true\n# my own now\n"));
        } else {
            // The user's own entry comes back; the edited copy waits in the Trash.
            QCOMPARE(readAll(user.path("app.desktop")), QByteArray("[Desktop Entry]\nName=App\nExec=app --mine\n"));
            const auto pending = lastMove();
            QVERIFY(pending);
            QCOMPARE(readAll(pending->entries.first().trashed),
                     QByteArray("[Desktop Entry]\nName=App\nHidden=true\n# my own now\n"));
        }
        // Nothing may stay behind under written/ for an entry that is no longer listed as
        // disabled.
        QVERIFY(!QFileInfo::exists(OptimizationViewModel::disabledAutostartFolder() + "/written/app.desktop"));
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
            // Lists without rows get no heading, so the text starts directly with the one list
            // that has some. The detail follows the name in brackets.
            QCOMPARE(vm.assistantSummary(),
                     QStringLiteral("Heavy CPU consumers:\n• a b (CPU 9.0% · Mem 1.0%)\n• c (CPU 3.0% · Mem 0.0%)"));
        }
        OptimizationViewModel vm(fixedServices({item("agent")}, {item("busy", "CPU 5.0% · Mem 2.0%")},
                                               {item("L1"), item("L2")}, {item("B1")}));
        vm.scan();
        QVERIFY(waitIdle(vm));
        // The order of the sections is login items, background items, agents, consumers, which
        // differs from the order fixedServices() takes them in. Sections are parted by a blank
        // line, and a row with an empty detail gets no brackets.
        QCOMPARE(vm.property("assistantSummary").toString(),
                 QStringLiteral("Login items:\n• L1\n• L2\n\nBackground items:\n• B1\n\nLaunch agents:\n• agent\n\n"
                                "Heavy CPU consumers:\n• busy (CPU 5.0% · Mem 2.0%)"));
    }

    void openLoginItemsSettingsOpensTheAutostartFolder()
    {
        // A cast to a reference throws if the installed service is not the fake, so the test
        // cannot go on to open a real window.
        auto &desktop = dynamic_cast<FakeDesktopServices &>(DesktopServices::shared());
        // The fake is installed once for the whole run, so addresses opened by earlier tests have
        // to be cleared first.
        desktop.opened.clear();
        OptimizationViewModel vm(fixedServices());
        // The autostart folder does not exist yet, and the folder above it is opened instead. The
        // second call, with the folder in place, has to open the folder itself.
        vm.openLoginItemsSettings();
        FixtureTree autostart(Folders::configHome() + "/autostart");
        vm.openLoginItemsSettings();
        QCOMPARE(desktop.opened, (QList<QUrl>{QUrl::fromLocalFile(Folders::configHome()),
                                              QUrl::fromLocalFile(autostart.root())}));
    }
};

// The class with Q_OBJECT stands in a source file and not in a header, so its .moc file has to be
// included here, after the class.
BRINMOOR_TEST_MAIN(TestOptimizationViewModel)
#include "tst_optimization_view_model.moc"
