// Disabling and restoring startup items cut short at every step, as a kill would cut
// them: the next start (the Optimization screen's first scan) finds each item whole,
// never a service without its timer, never an autostart entry both listed and hidden,
// never a hiding copy written in part.
#include "TestMain.h"

#include "FakeCommandRunner.h"
#include "FakeServices.h"
#include "FixtureTree.h"
#include "engine/TrashUndo.h"
#include "modules/optimization/AutostartEntryMover.h"
#include "modules/optimization/LaunchItemMoveRecord.h"
#include "modules/optimization/OptimizationScanner.h"
#include "modules/optimization/OptimizationViewModel.h"
#include "modules/optimization/UnitFileMover.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Thrown by the step hook where the move is to stop, as a kill would stop it.
struct Stopped
{
};

// Runs `move` stopped at its step number `at` (0 the first); false when it ran through
// without reaching that step.
bool runStoppedAt(int at, const std::function<void()> &move)
{
    int step = 0;
    LaunchItemMoveRecord::setStepHook([&](const char *) {
        if (step++ == at)
            throw Stopped{};
    });
    bool stopped = false;
    try {
        move();
    } catch (const Stopped &) {
        stopped = true;
    }
    LaunchItemMoveRecord::setStepHook({});
    return stopped;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entriesOf(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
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

const QByteArray serviceText = "[Service]\nExecStart=/usr/bin/backup-tool\n";
const QByteArray timerText = "[Timer]\nOnCalendar=daily\n\n[Install]\nWantedBy=timers.target\n";
const QByteArray systemEntry = "[Desktop Entry]\nType=Application\nName=App\nExec=app --tray\n";
const QByteArray ownEntry = "[Desktop Entry]\nName=App\nExec=app --mine\n";

} // namespace

class TestLaunchItemMoves : public QObject
{
    Q_OBJECT

    std::unique_ptr<FixtureTree> m_systemRoot;

    // The next start: a view model over the real unit and autostart folders, scanned.
    static std::unique_ptr<OptimizationViewModel> nextStart()
    {
        OptimizationViewModel::Services s;
        s.launchAgents = &OptimizationScanner::launchAgents;
        s.loginItems = &OptimizationScanner::loginItems;
        auto vm = std::make_unique<OptimizationViewModel>(s);
        vm->scan();
        if (!QTest::qWaitFor([&] { return vm->isIdle(); }, 30000))
            return nullptr;
        return vm;
    }

    static QString units() { return OptimizationScanner::launchAgentFolder(); }
    static QString aside() { return OptimizationViewModel::disabledFolder(); }
    static QString autostart() { return OptimizationScanner::autostartFolder(); }

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        TestSandbox::current()->reset();
        TrashUndo::resetShared();
        Service<CommandRunner>::set(std::make_unique<ScriptedCommandRunner>());
        m_systemRoot = std::make_unique<FixtureTree>();
        qputenv("XDG_CONFIG_DIRS", m_systemRoot->path("xdg").toUtf8());
    }
    void cleanup()
    {
        LaunchItemMoveRecord::setStepHook({});
        Service<CommandRunner>::set(nullptr);
        qunsetenv("XDG_CONFIG_DIRS");
        m_systemRoot.reset();
    }

    // A service and its timer, disabled or restored and stopped at each step: the next
    // start shows the pair whole, both active (a disable undone, a restore finished),
    // byte for byte; no record is left.
    void aServiceAndItsTimerAreNeverSplit_data()
    {
        QTest::addColumn<bool>("restoring");
        QTest::newRow("disable") << false;
        QTest::newRow("restore") << true;
    }
    void aServiceAndItsTimerAreNeverSplit()
    {
        QFETCH(bool, restoring);
        int stops = 0;
        for (int at = 0;; ++at) {
            QDir(units()).removeRecursively();
            QDir(aside()).removeRecursively();
            QDir(LaunchItemMoveRecord::folder()).removeRecursively();
            FixtureTree unitFolder(units());
            unitFolder.file("backup.service", serviceText);
            unitFolder.file("backup.timer", timerText);
            unitFolder.file("other.service", "[Service]\nExecStart=/bin/true\n");
            if (restoring)
                QVERIFY(UnitFileMover::disableUnitFile(unitFolder.path("backup.service"), "Optimization"));

            const bool stopped = runStoppedAt(at, [&] {
                if (restoring)
                    UnitFileMover::restoreUnitFile("backup.service", "Optimization");
                else
                    UnitFileMover::disableUnitFile(unitFolder.path("backup.service"), "Optimization");
            });
            if (!stopped)
                break;
            ++stops;

            const auto vm = nextStart();
            QVERIFY(vm);
            QCOMPARE(readAll(unitFolder.path("backup.service")), serviceText);
            QCOMPARE(readAll(unitFolder.path("backup.timer")), timerText);
            QCOMPARE(entriesOf(aside()), QStringList());
            QVERIFY2(namesOf(vm->agents()).contains("backup"), qPrintable(QString::number(at)));
            QVERIFY(vm->disabledItems().isEmpty());
            QCOMPARE(entriesOf(LaunchItemMoveRecord::folder()), QStringList());
        }
        // The record, then each of the two files.
        QCOMPARE(stops, 3);
    }

    // The same for autostart entries: a system entry hidden by a copy, and the user's own
    // entry over the system's (moved aside and hidden). After every stop the next start
    // lists the entry active only, with no hiding copy and nothing half written in the
    // autostart folder, and the user's own entry back byte for byte.
    void anAutostartEntryIsNeverBothListedAndHidden_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("restoring");
        QTest::addColumn<int>("steps");
        QTest::newRow("system entry, disable") << false << false << 4;
        QTest::newRow("system entry, restore") << false << true << 2;
        QTest::newRow("own entry over the system's, disable") << true << false << 5;
        QTest::newRow("own entry over the system's, restore") << true << true << 3;
    }
    void anAutostartEntryIsNeverBothListedAndHidden()
    {
        QFETCH(bool, own);
        QFETCH(bool, restoring);
        QFETCH(int, steps);
        FixtureTree system(m_systemRoot->folder("xdg/autostart"));
        system.file("app.desktop", systemEntry);
        int stops = 0;
        for (int at = 0;; ++at) {
            QDir(autostart()).removeRecursively();
            QDir(OptimizationViewModel::disabledAutostartFolder()).removeRecursively();
            QDir(LaunchItemMoveRecord::folder()).removeRecursively();
            FixtureTree user(autostart());
            user.file("other.desktop", "[Desktop Entry]\nName=Other\nExec=other\n");
            if (own)
                user.file("app.desktop", ownEntry);
            const QString shown = own ? user.path("app.desktop") : system.path("app.desktop");
            if (restoring)
                QVERIFY(AutostartEntryMover::disableAutostartEntry(shown, "Optimization"));

            const bool stopped = runStoppedAt(at, [&] {
                if (restoring)
                    AutostartEntryMover::restoreAutostartEntry("app.desktop", "Optimization");
                else
                    AutostartEntryMover::disableAutostartEntry(shown, "Optimization");
            });
            if (!stopped)
                break;
            ++stops;

            const auto vm = nextStart();
            QVERIFY(vm);
            QCOMPARE(namesOf(vm->loginItems()), (QStringList{"App", "Other"}));
            QCOMPARE(vm->loginItems().first().path, std::optional<QString>(shown));
            QVERIFY2(vm->disabledItems().isEmpty(), qPrintable(disabledNames(*vm).join(',')));
            QCOMPARE(entriesOf(autostart()), own ? (QStringList{"app.desktop", "other.desktop"})
                                                 : QStringList{"other.desktop"});
            if (own)
                QCOMPARE(readAll(user.path("app.desktop")), ownEntry);
            QCOMPARE(entriesOf(LaunchItemMoveRecord::folder()), QStringList());
            QVERIFY(!TrashUndo::shared().pending()); // nothing of the user's went to the Trash
        }
        QCOMPARE(stops, steps);
    }

    // A move of an item whose earlier move is still under way, or was cut short and not
    // yet put right, does not start; once the next scan put it right, it does.
    void aMoveWaitsForTheEarlierOne()
    {
        FixtureTree unitFolder(units());
        unitFolder.file("backup.service", serviceText);
        unitFolder.file("backup.timer", timerText);
        QVERIFY(runStoppedAt(1, [&] { UnitFileMover::disableUnitFile(unitFolder.path("backup.service"), "Optimization"); }));
        QVERIFY(!UnitFileMover::disableUnitFile(unitFolder.path("backup.service"), "Optimization"));
        QVERIFY(!UnitFileMover::restoreUnitFile("backup.service", "Optimization"));
        QVERIFY(nextStart());
        QVERIFY(UnitFileMover::disableUnitFile(unitFolder.path("backup.service"), "Optimization"));
        QCOMPARE(entriesOf(aside()), (QStringList{"backup.service", "backup.timer"}));

        // A move under way holds its record: the next start's repair leaves it alone.
        auto record = LaunchItemMoveRecord::begin({LaunchItemMoveRecord::Kind::unit,
                                                   LaunchItemMoveRecord::Direction::restore, "backup.service",
                                                   {"backup.service", "backup.timer"}});
        QVERIFY(record);
        QCOMPARE(LaunchItemMoveRecord::mendUnfinished({}), 0);
        QCOMPARE(entriesOf(aside()), (QStringList{"backup.service", "backup.timer"}));
        record->finish();
        QCOMPARE(entriesOf(LaunchItemMoveRecord::folder()), QStringList());
    }

    // What an earlier version left when killed while writing a hiding copy (an empty
    // file in the user's autostart folder): Restore takes it away.
    void anEmptyHidingCopyLeftByAnEarlierVersionIsRestored()
    {
        FixtureTree system(m_systemRoot->folder("xdg/autostart"));
        system.file("app.desktop", systemEntry);
        FixtureTree user(autostart());
        QVERIFY(AutostartEntryMover::disableAutostartEntry(system.path("app.desktop"), "Optimization"));
        QVERIFY(QFile::resize(user.path("app.desktop"), 0));
        QCOMPARE(AutostartEntryMover::restoreAutostartEntry("app.desktop", "Optimization"),
                 AutostartEntryMover::RestoreOutcome::restored);
        QVERIFY(!QFileInfo::exists(user.path("app.desktop")));
        const auto vm = nextStart();
        QVERIFY(vm);
        QCOMPARE(namesOf(vm->loginItems()), QStringList{"App"});
        QVERIFY(vm->disabledItems().isEmpty());
    }

    // Records are outside input: a damaged or foreign one is dropped, never acted on.
    void recordsAreReadWithCare_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("cut short") << QByteArray("{\"kind\":\"unit\",\"direction\":\"disable\",\"name\":\"a.ser");
        QTest::newRow("a path for a name") << QByteArray(R"({"kind":"unit","direction":"disable","name":"../x","files":[]})");
        QTest::newRow("a path among the files")
            << QByteArray(R"({"kind":"unit","direction":"restore","name":"a.service","files":["a.service","../../b"]})");
        QTest::newRow("unknown kind") << QByteArray(R"({"kind":"x","direction":"disable","name":"a","files":[]})");
        QTest::newRow("unknown direction") << QByteArray(R"({"kind":"unit","direction":"x","name":"a","files":[]})");
    }
    void recordsAreReadWithCare()
    {
        QFETCH(QByteArray, json);
        QVERIFY(!LaunchItemMoveRecord::fromJson(json));
        FixtureTree records(LaunchItemMoveRecord::folder());
        records.file("0123456789abcdef0123456789abcdef.json", json);
        int mended = 0;
        QCOMPARE(LaunchItemMoveRecord::mendUnfinished([&](const LaunchItemMoveRecord::Move &) { ++mended; }), 0);
        QCOMPARE(mended, 0);
        QCOMPARE(entriesOf(records.root()), QStringList());
    }
};

BRINMOOR_TEST_MAIN(TestLaunchItemMoves)
#include "tst_launch_item_moves.moc"
