/*
 * Drives the view models behind the screens through their state-changing actions in demo mode and
 * proves that nothing real changed. Before each row, init() rebuilds a sandbox home with real
 * files, Trash, undo record, quarantine and statistics, then switches demo mode on and stores a
 * snapshot of the home. nothingChanges() sends the row's screen and action to a helper, which
 * points the view model at real fixture paths, checks that there is something to act on and
 * performs the action. A second snapshot, the statistics and the calls recorded by the fakes are
 * then compared with their earlier state. The fakes, the fixture paths and the first snapshot are
 * members shared by all helpers, so the order inside init() matters: real changes first, demo mode
 * next, snapshot last.
 */
#include "FakeCommandRunner.h"
#include "FakeServices.h"
#include "FixtureTree.h"
#include "HomeOnlyTrashBin.h"
#include "ScriptedFolderChooser.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "app/MainWindowModel.h"
#include "app/ModuleRegistration.h"
#include "engine/ProgressTracker.h"
#include "engine/ScanModels.h"
#include "engine/ShredQueue.h"
#include "engine/TrashUndo.h"
#include "menubar/MenuBarViewModel.h"
#include "menubar/sheets/SuccessViewModel.h"
#include "modules/applications/UninstallerViewModel.h"
#include "modules/folders/AIDataViewModel.h"
#include "modules/folders/FolderCleanerViewModel.h"
#include "modules/optimization/OptimizationScanner.h"
#include "modules/optimization/OptimizationViewModel.h"
#include "modules/protection/PrivacyViewModel.h"
#include "modules/protection/QuarantineStore.h"
#include "modules/smartscan/SmartScanViewModel.h"
#include "navigation/ViewModelRegistry.h"
#include "platform/CommandRunner.h"
#include "platform/FolderChooser.h"
#include "platform/Folders.h"
#include "platform/TrashBin.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settings/Localization.h"
#include "settingsui/SettingsViewModel.h"

#include <QAbstractItemModel>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QThreadPool>
#include <QUrl>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The sandbox's home Trash; the desktop's own emptying tool is never started.
class FixtureTrashBin : public HomeOnlyTrashBin
{
public:
    // Counts the request and reports failure without touching a file. nothingChanges() expects the
    // count to be 0 after every row.
    ToolResult emptyWithDesktopTool() override
    {
        ++toolRuns;
        return ToolResult::failed;
    }
    int toolRuns = 0;
};

// Every entry below `root` (links not followed): its kind, size, modification time and,
// for a file, a hash of its bytes.
QMap<QString, QString> snapshot(const QString &root)
{
    QMap<QString, QString> out;
    // Hidden entries must be listed, because the Trash and the caches lie in dot folders. System
    // adds entries such as broken links and sockets, which would otherwise appear or vanish
    // unnoticed.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        // lstat() describes a link itself, not its target. An entry that disappears between
        // listing and stat is left out, so it turns up as "gone" in difference().
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        // The mode is written in octal with its file type bits, so a file replaced by a link or a
        // folder differs even at equal size. A plain file with permissions 644 and 8192 bytes
        // starts with "100644 8192". Nanoseconds catch a rewrite within the same second.
        QString line = QStringLiteral("%1 %2 %3.%4")
                           .arg(st.st_mode, 0, 8)
                           .arg(qint64(st.st_size))
                           .arg(qint64(st.st_mtim.tv_sec))
                           .arg(qint64(st.st_mtim.tv_nsec));
        // Only regular files are opened; reading a named pipe could block forever. A file that
        // can't be opened keeps its line without a hash, so becoming readable or unreadable also
        // counts as a change.
        if (S_ISREG(st.st_mode)) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                QCryptographicHash hash(QCryptographicHash::Sha256);
                hash.addData(&file);
                line += QLatin1Char(' ') + QString::fromLatin1(hash.result().toHex());
            }
        }
        // Keys are relative to the root and keep the leading slash: with root "/h", the file
        // "/h/Projects/report.txt" gets the key "/Projects/report.txt". Lookups in init() cut the
        // home off in the same way.
        out.insert(path.mid(root.size()), line);
    }
    return out;
}

// Returns an empty string when both snapshots agree, otherwise one line per path. A moved file
// gives two lines, "gone" for its old path and "new" for its new one, so the failure message shows
// where it went.
QString difference(const QMap<QString, QString> &before, const QMap<QString, QString> &after)
{
    QStringList lines;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            lines.append(QStringLiteral("gone: ") + it.key());
        else if (after.value(it.key()) != it.value())
            lines.append(QStringLiteral("changed: ") + it.key());
    }
    // The first loop walks only the earlier paths, so entries that were added need this second
    // pass.
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            lines.append(QStringLiteral("new: ") + it.key());
    return lines.join(QLatin1Char('\n'));
}

// Values of `key` anywhere in nested lists and maps.
void collect(const QVariant &value, const QString &key, QStringList *out)
{
    if (value.canConvert<QVariantMap>() && value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // A non-empty value under the key is taken and not searched further. An empty one, or
            // a list or map whose toString() is empty, goes through the recursion, so keys nested
            // below it are still found.
            if (it.key() == key && !it.value().toString().isEmpty())
                out->append(it.value().toString());
            else
                collect(it.value(), key, out);
        }
    } else if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &element : value.toList())
            collect(element, key, out);
    }
}

// Reads the ids a view model publishes as nested lists and maps, in the order they stand there. A
// property that doesn't exist yields an invalid variant and so an empty list, which callers catch
// by checking the list before they act.
QStringList idsIn(QObject *vm, const char *property, const QString &key = QStringLiteral("id"))
{
    QStringList ids;
    collect(vm->property(property), key, &ids);
    return ids;
}

// Counterpart of idsIn() for properties that hold an item model: it returns one string per
// top-level row. A property without a model gives an empty list.
QStringList rowsOf(QObject *vm, const char *property, const QByteArray &role)
{
    auto *model = qvariant_cast<QAbstractItemModel *>(vm->property(property));
    QStringList ids;
    if (!model)
        return ids;
    // The role number is looked up by its name, as QML does, so the test needs no role enum of the
    // model's class.
    const int r = model->roleNames().key(role, -1);
    for (int row = 0; row < model->rowCount(); ++row)
        ids.append(model->index(row, 0).data(r).toString());
    return ids;
}

// Lets every queued reply and every worker of the global pool finish.
void settle()
{
    // One pass isn't enough, because a delivered reply may start another worker, whose reply again
    // has to be delivered. Waiting for the pool comes first in each round so that the replies its
    // workers post are already queued when events are processed.
    for (int round = 0; round < 20; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

bool call(QObject *target, const char *method, QGenericArgument a = {}, QGenericArgument b = {})
{
    // A direct connection runs the method before invokeMethod() returns, and settle() then
    // finishes the work it queued, so callers can read properties on the next line. The result is
    // false if no invokable method matches the name and argument types.
    const bool ok = QMetaObject::invokeMethod(target, method, Qt::DirectConnection, a, b);
    settle();
    return ok;
}

// Answers yes to the question a view model asks before emptying the Trash, if it asks one.
void confirmEmptying(QObject *owner)
{
    // The question may appear only after a queued reply, so pending work is finished before the
    // property is read. If no question is shown, nothing is confirmed and the row goes on.
    settle();
    auto *question = qvariant_cast<QObject *>(owner->property("emptyTrashConfirmation"));
    if (question && question->property("shown").toBool())
        call(question, "confirm");
}

// Waits (through the event loop, never a sleep) for a scan flag to drop.
void waitIdle(QObject *vm, const char *flag)
{
    // On a timeout the macro records a failure and returns from this helper only. The calling code
    // continues, which is one reason nothingChanges() asks currentTestFailed() before it compares
    // anything.
    QTRY_VERIFY_WITH_TIMEOUT(!vm->property(flag).toBool(), 20000);
    settle();
}

} // namespace

// Demo mode over a home with real files and a real Trash: every action of every screen
// that removes, moves, empties, restores or records is run, one action per row on a fresh
// fixture, and afterwards not a byte of the home, the Trash, the undo log, the quarantine,
// the history or the statistics differs. Where a screen shows samples, its samples are made
// to stand at real paths of the fixture, so an action that reached the disk would show; and
// each row first checks that its screen has something to act on.
class TestDemoWalk : public QObject
{
    Q_OBJECT

    FixtureTrashBin *m_bin = nullptr;
    // The Service slot owns each fake after set(); these pointers only give access to what it
    // recorded or should answer. The two runners live for the whole test run, while the Trash and
    // the chooser are replaced before each row.
    RecordingPrivilegedRunner *m_root = nullptr;
    ScriptedCommandRunner *m_commands = nullptr;
    ScriptedFolderChooser *m_chooser = nullptr;
    // Parent of the view models a row creates. Deleting it in cleanup() destroys them together,
    // before the next row resets the shared objects they may use.
    QObject *m_owner = nullptr;
    // State of the home just before the action. addToFixture() replaces it when a row adds files
    // of its own.
    QMap<QString, QString> m_before;
    QStringList m_junk;        // files a scan of the home finds
    QString m_trashed;         // an item in the fixture Trash
    QString m_undoable;        // where the recorded undo would put a file back
    QString m_quarantineId;    // a quarantined file, recorded before demo mode
    QString m_unit;            // a user unit the Optimization screen can disable
    QString m_app;             // an application folder the Applications screen can delete

    QString home() const { return TestSandbox::current()->home(); }

    // Creates the view model through the registry, so a factory replaced by registerModule() takes
    // effect only if it was registered before this call. Work started by the constructor is
    // finished before the object is returned.
    QObject *module(Module m)
    {
        QObject *vm = ViewModelRegistry::create(m, m_owner);
        settle();
        return vm;
    }

    // Files made for one row only; the comparison starts from them.
    void addToFixture(const std::function<void(FixtureTree &)> &make)
    {
        // Must run before the action under test: the new snapshot would otherwise take in the
        // action's changes and hide them from the comparison.
        FixtureTree tree(home());
        make(tree);
        m_before = snapshot(home());
    }

    void smartScan(const QString &action);
    void trayPopup(const QString &action);
    void applications(const QString &action);
    void diskSpace(const QString &action);
    void folders(const QString &action);
    void protection(const QString &action);
    void optimization(const QString &action);
    void undo(const QString &action);

private Q_SLOTS:
    void initTestCase()
    {
        // The general fakes go in first, so the two recording runners set afterwards are the ones
        // in place. They are installed once and only have their call lists cleared between rows.
        TestSandbox::installFakeServices();
        auto commands = std::make_unique<ScriptedCommandRunner>();
        m_commands = commands.get();
        Service<CommandRunner>::set(std::move(commands));
        auto root = std::make_unique<RecordingPrivilegedRunner>();
        m_root = root.get();
        Service<PrivilegedRunner>::set(std::move(root));
    }

    void init()
    {
        // Work left from the previous row must end before the shared objects and the sandbox are
        // reset; a late worker could otherwise write into the new fixture.
        settle();
        TrashUndo::resetShared();
        ProgressTracker::resetShared();
        ShredQueue::resetShared();
        TestSandbox::current()->reset();
        // A new bin for each row starts with toolRuns at 0.
        auto bin = std::make_unique<FixtureTrashBin>();
        m_bin = bin.get();
        Service<TrashBin>::set(std::move(bin));
        auto chooser = std::make_unique<ScriptedFolderChooser>();
        m_chooser = chooser.get();
        Service<FolderChooser>::set(std::move(chooser));
        // The runners outlive a row, so calls recorded by the previous one would otherwise be
        // counted against this one.
        m_root->calls.clear();
        m_commands->calls.clear();
        // Every row starts from the program's own factories; a row may replace one.
        registerModuleViewModels();
        // A fixed language keeps text matching stable, for example the English query that
        // trayPopup() types into the command palette.
        AppSettings::shared().setLanguage(QStringLiteral("en"));

        FixtureTree tree(home());
        // The order is relied on elsewhere: first() is the 64 KiB cache file used as a sample by
        // several helpers, and at(4) is the .deb used as installer and malware finding. Insert new
        // files at the end. The last two have the same bytes.
        m_junk = {tree.sizedFile(".cache/junk/blob.bin", 64 * 1024),
                  tree.sizedFile(".cache/thunderbird/profile/cache2/entry", 32 * 1024),
                  tree.sizedFile(".cache/google-chrome/Default/Cache/data_1", 32 * 1024),
                  tree.sizedFile("Library/Internet Plug-Ins/Viewer.plugin", 16 * 1024),
                  tree.sizedFile("Downloads/tool_1.0_amd64.deb", 48 * 1024),
                  tree.file("Projects/report.txt", "quarterly figures\n"),
                  tree.file("Projects/report copy.txt", "quarterly figures\n")};
        // The browser is installed, so its cache is a trace the privacy scan lists.
        tree.file(".local/share/applications/google-chrome.desktop", "[Desktop Entry]\nName=Chrome\n");
        m_trashed = tree.sizedFile(".local/share/Trash/files/old.txt", 8192);
        // A Trash entry is a pair: the file under "files" and a record of the same name plus
        // ".trashinfo" under "info", which holds the original path and the deletion time.
        tree.file(".local/share/Trash/info/old.txt.trashinfo",
                  "[Trash Info]\nPath=" + home().toUtf8() + "/old.txt\nDeletionDate=2026-01-01T10:00:00\n");
        // FixtureTree takes paths relative to the home, so the home and the slash after it are cut
        // off: with home "/h", the folder "/h/units" becomes "units". This requires the folder to
        // lie inside the sandbox home.
        m_unit = tree.path(OptimizationScanner::launchAgentFolder().mid(home().size() + 1) + "/sync.service");
        tree.file(m_unit.mid(home().size() + 1), "[Service]\nExecStart=/usr/bin/true\n");
        m_app = tree.folder("Applications/Atlas.app");
        tree.sizedFile("Applications/Atlas.app/atlas", 4096);

        // An undoable move, a quarantined file and a disabled unit, all made before demo
        // mode starts.
        m_undoable = tree.file("Projects/kept.png", "png");
        // This move is real, so the snapshot holds kept.png in the Trash and not in Projects. If
        // an undo in demo mode acted on the disk, the comparison would report "new:
        // /Projects/kept.png".
        QVERIFY(TrashUndo::moveToTrash(m_undoable, QStringLiteral("Smart Scan")));
        settle();
        // The operation has to be on record before the row starts: the undo rows need something to
        // undo, and nothingChanges() checks at the end that the record still exists.
        TrashUndo::shared().commitPending();
        QVERIFY(TrashUndo::shared().lastOperation().has_value());
        const auto quarantined =
            QuarantineStore::quarantine(tree.file("Downloads/dropper.bin", "payload"), QStringLiteral("Test"));
        QVERIFY(quarantined.has_value());
        // Kept in the form without braces, which protection() passes to the restore and delete
        // calls.
        m_quarantineId = quarantined->id.toString(QUuid::WithoutBraces);
        QDir().mkpath(OptimizationViewModel::disabledFolder());
        // This unit gives the restore row its single entry, while sync.service above serves the
        // disable row.
        FixtureTree(OptimizationViewModel::disabledFolder()).file("backup.service", "[Service]\n");
        // Figures already in the statistics.
        ProgressTracker::shared().record(123456, 3);

        // Demo mode is switched on only after the move, the quarantine and the statistics above,
        // which have to be real for the rows to have something to lose.
        UserDefaults::standard().setValue(QStringLiteral("demo.mode"), true);
        settle();
        delete m_owner;
        m_owner = new QObject(this);
        // Taken after all of the setup, so none of init()'s own changes is reported as a change
        // made by the action.
        m_before = snapshot(home());
        // Proves that the snapshot reaches into the Trash and the folder of disabled units. If
        // either lay outside the compared tree, changes there would pass unnoticed.
        QVERIFY(m_before.contains(m_trashed.mid(home().size())));
        QVERIFY(m_before.contains(OptimizationViewModel::disabledFolder().mid(home().size()) + "/backup.service"));
    }

    void cleanup()
    {
        // Pending replies are delivered while the view models still exist. The second settle()
        // below finishes work that their destruction sets off, and demo mode stays on until then
        // so that late work doesn't run for real.
        settle();
        delete m_owner;
        m_owner = nullptr;
        settle();
        UserDefaults::standard().setValue(QStringLiteral("demo.mode"), false);
    }

    // Builds one row per pair of screen and action, named like "duplicates: shred one". A new
    // screen needs a branch in nothingChanges(), and a new action needs one in that screen's
    // helper.
    void nothingChanges_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("action");
        const QList<QPair<const char *, QStringList>> screens = {
            {"smart scan", {"move to trash", "delete", "shred", "empty trash"}},
            {"tray pop-up", {"free memory", "empty trash", "empty trash at once"}},
            {"command palette", {"empty trash"}},
            {"applications",
             {"uninstall", "uninstall selected", "uninstall dropped", "delete leftovers", "shred leftovers",
              "trash installer", "delete installers", "shred installers", "delete chosen installers"}},
            {"darud orod", {"move to trash"}},
            {"large files", {"trash one", "trash selected"}},
            {"duplicates", {"delete one", "shred one", "remove all copies"}},
            {"shredder", {"shred", "empty trash"}},
            {"clean folders", {"trash selected"}},
            {"ai data", {"move to trash"}},
            {"ai scanner", {"move to trash"}},
            {"mail and photos", {"remove"}},
            {"extensions", {"remove"}},
            {"protection",
             {"trash trace", "remove malware", "confirm malware", "restore quarantined", "delete quarantined"}},
            {"optimization", {"disable", "run tasks", "restore"}},
            {"settings", {"undo"}},
            {"progress sheet", {"undo", "free memory"}},
        };
        for (const auto &[screen, actions] : screens)
            for (const QString &action : actions)
                QTest::addRow("%s: %s", screen, qPrintable(action)) << QString::fromLatin1(screen) << action;
    }
    void nothingChanges()
    {
        QFETCH(QString, screen);
        QFETCH(QString, action);
        // The snapshot covers files only, so the counters are remembered separately. init()
        // recorded 123456 bytes and 3 items, so a reset to zero would show up as well as an
        // increase.
        const qint64 freedBefore = ProgressTracker::shared().totalFreed();
        const qint64 itemsBefore = ProgressTracker::shared().itemsRemoved();
        const qint64 ramBefore = ProgressTracker::shared().ramFreed();

        // Helpers that serve several screens get both names joined, such as "large files: trash
        // one", and pick the case from the start and end of that text. The palette passes the word
        // "palette" in place of its action.
        if (screen == "smart scan")
            smartScan(action);
        else if (screen == "tray pop-up" || screen == "command palette")
            trayPopup(screen == "command palette" ? QStringLiteral("palette") : action);
        else if (screen == "applications")
            applications(action);
        else if (screen == "darud orod" || screen == "large files" || screen == "duplicates")
            diskSpace(screen + QStringLiteral(": ") + action);
        else if (screen == "shredder" || screen == "clean folders" || screen == "ai data" || screen == "ai scanner"
                 || screen == "mail and photos")
            folders(screen + QStringLiteral(": ") + action);
        else if (screen == "protection")
            protection(action);
        else if (screen == "optimization" || screen == "extensions")
            optimization(screen + QStringLiteral(": ") + action);
        else if (screen == "settings" || screen == "progress sheet")
            undo(screen + QStringLiteral(": ") + action);
        else
            QFAIL("unknown screen");
        // A failed QVERIFY or QFAIL in a helper returns from that helper only. Without this check
        // the comparison would run after an action that never took place and blur the real cause.
        if (QTest::currentTestFailed())
            return;
        // The action's queued work must be finished before the second snapshot, or a late change
        // to the disk would be missed.
        settle();

        const QString changed = difference(m_before, snapshot(home()));
        QVERIFY2(changed.isEmpty(), qPrintable(changed));
        QCOMPARE(ProgressTracker::shared().totalFreed(), freedBefore);
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), itemsBefore);
        QCOMPARE(ProgressTracker::shared().ramFreed(), ramBefore);
        QCOMPARE(m_bin->toolRuns, 0);
        QCOMPARE(m_root->calls, QList<QStringList>());
        // File comparison can't tell whether the undo was used up in memory, so the recorded
        // operation itself must still be there.
        QVERIFY(TrashUndo::shared().lastOperation().has_value());
    }
};

void TestDemoWalk::smartScan(const QString &action)
{
    // The demo samples stand at real paths here: a clean that acted would show.
    SmartScanViewModel::Services services;
    services.demoItems = [this](bool) {
        ScanItem cache;
        cache.id = cache.path = m_junk.first();
        cache.name = QStringLiteral("blob.bin");
        cache.category = ScanCategory::userCache;
        cache.sizeBytes = 64 * 1024;
        ScanItem trashed;
        trashed.id = trashed.path = m_trashed;
        trashed.name = QStringLiteral("old.txt");
        trashed.category = ScanCategory::trash;
        trashed.sizeBytes = 8192;
        return QList<ScanItem>{cache, trashed};
    };
    // Marking both samples as safe makes them selected from the start, which the count of 2 below
    // confirms. Without a selection the clean would have nothing to do and the row would prove
    // nothing.
    services.demoSafeIDs = [](const QList<ScanItem> &items) {
        QSet<QString> ids;
        for (const ScanItem &item : items)
            ids.insert(item.id);
        return ids;
    };
    auto *vm = new SmartScanViewModel(services, m_owner);
    QCOMPARE(vm->selectedCount(), 2);
    if (action == "move to trash") {
        // The argument chooses the kind of removal: false moves the selection to the Trash, true
        // in the next branch deletes it outright.
        vm->clean(false);
        settle();
        // The demo shows its outcome, the Trash's part named as deleted for good.
        QCOMPARE(vm->stateName(), QStringLiteral("done"));
        // One of the two selected items: old.txt already lies in the Trash and can't be moved
        // there again, while blob.bin counts as moved.
        QCOMPARE(vm->purgedCount(), 1);
    } else if (action == "delete") {
        vm->clean(true);
    } else if (action == "shred") {
        vm->shred();
    } else if (action == "empty trash") {
        call(vm, "emptyTrash");
        confirmEmptying(vm);
    }
}

void TestDemoWalk::trayPopup(const QString &action)
{
    if (action == "palette") {
        auto *window = new MainWindowModel(m_owner);
        window->openPalette();
        window->palette()->setQuery(QStringLiteral("empty trash"));
        // Row 0 is run next, so the query must have matched at least one command.
        QVERIFY(window->palette()->rowCount() > 0);
        window->runPaletteItem(0);
        confirmEmptying(window);
        return;
    }
    // The production services stay in place for the Trash, while those that would purge memory,
    // wait for a timer, start monitoring, open a window or quit are replaced.
    MenuBarViewModel::Services services = MenuBarViewModel::Services::production();
    services.purgeMemory = [] { return QtFuture::makeReadyFuture(0); };
    // Answers at once with 4 GB in use. Together with the 6 GB set as the earlier sample, freeing
    // memory appears to gain 2 GB, yet the total of freed memory in the statistics must not move.
    services.nextSample = [](QObject *, std::function<void(const SystemStats &)> answer) {
        SystemStats after;
        after.memoryUsed = 4'000'000'000;
        after.memoryTotal = 8'000'000'000;
        after.memoryCache = 400'000'000;
        answer(after);
    };
    // Delayed callbacks are dropped, so nothing they would do can happen during or after the row.
    services.postDelayed = [](int, QObject *, std::function<void()>) {};
    services.startMonitoring = [] {};
    services.openMainWindow = [] {};
    services.quit = [] {};
    auto *vm = new MenuBarViewModel(services, m_owner);
    SystemStats before;
    before.memoryUsed = 6'000'000'000;
    before.memoryTotal = 8'000'000'000;
    vm->setSample(before, {});
    vm->refreshTrash();
    settle();
    QVERIFY(vm->property("trashBytes").toLongLong() > 0); // the card shows the fixture's Trash
    if (action == "free memory") {
        vm->freeMemory();
    } else if (action == "empty trash") {
        call(vm, "askToEmptyTrash");
        confirmEmptying(vm);
    } else if (action == "empty trash at once") {
        // Starts the emptying directly, without the question that the branch above has to confirm.
        vm->startEmptyingTrash();
    }
}

void TestDemoWalk::applications(const QString &action)
{
    // Demo mode's sample app, its leftover and an orphan stand at real paths here.
    const QString leftover = m_junk.first();
    InstalledApp atlas;
    atlas.id = atlas.path = m_app;
    atlas.name = QStringLiteral("Atlas");
    atlas.sizeBytes = 4096;
    UninstallerViewModel::Services services = UninstallerViewModel::Services::standard();
    services.appRoots = [this] { return QStringList{home() + QStringLiteral("/Applications")}; };
    services.demoApps = [atlas] { return QList<InstalledApp>{atlas}; };
    services.demoLeftovers = [leftover](const InstalledApp &) {
        LeftoverItem item;
        item.id = item.path = leftover;
        item.name = QStringLiteral("blob.bin");
        item.sizeBytes = 64 * 1024;
        return QList<LeftoverItem>{item};
    };
    // The regular search returns the same sample as the demo one, so whichever path the view model
    // takes, it is offered a real file of the fixture.
    services.findLeftovers = services.demoLeftovers;
    // The lambda keeps a copy of the services as they are at this line, so demoLeftovers has to be
    // assigned before it.
    services.findOrphans = [services] { return services.demoLeftovers({}); };
    auto *vm = new UninstallerViewModel(services, m_owner);
    settle();
    const QStringList apps = idsIn(vm, "filteredApps");
    // The sample app's id is its path, so this also shows that the actions below are aimed at the
    // real Atlas.app folder.
    QCOMPARE(apps, QStringList{m_app});

    if (action == "uninstall") {
        call(vm, "uninstallApps", Q_ARG(QStringList, apps));
    } else if (action == "uninstall selected") {
        call(vm, "toggleApp", Q_ARG(QString, m_app));
        QCOMPARE(vm->selectedCount(), 1);
        call(vm, "uninstallSelected");
    } else if (action == "uninstall dropped") {
        call(vm, "uninstallDropped", Q_ARG(QList<QUrl>, QList<QUrl>{QUrl::fromLocalFile(m_app)}));
    } else if (action == "delete leftovers" || action == "shred leftovers") {
        call(vm, "scanOrphans");
        waitIdle(vm, "isScanningLeftovers");
        const QStringList orphans = idsIn(vm, "orphanedLeftovers");
        QVERIFY(!orphans.isEmpty());
        // The second argument selects shredding; with false the same call deletes the orphans
        // without it.
        call(vm, "deleteOrphanIDs", Q_ARG(QStringList, orphans), Q_ARG(bool, action == "shred leftovers"));
    } else {
        // The installer in the fixture's Downloads, found by the real finder.
        call(vm, "scanInstallers");
        const QStringList installers = idsIn(vm, "installers");
        QVERIFY(!installers.isEmpty());
        if (action == "trash installer")
            call(vm, "trashInstaller", Q_ARG(QString, installers.first()));
        else if (action == "delete chosen installers")
            call(vm, "deleteInstallerIDs", Q_ARG(QStringList, installers), Q_ARG(bool, false));
        else
            call(vm, "deleteInstallers", Q_ARG(bool, action == "shred installers"));
    }
    // These actions may finish in the background. The view model has to be back in its resting
    // state before nothingChanges() takes its snapshot.
    QTRY_COMPARE_WITH_TIMEOUT(vm->stateName(), QStringLiteral("ready"), 20000);
}

void TestDemoWalk::diskSpace(const QString &action)
{
    if (action == "darud orod: move to trash") {
        QObject *vm = module(Module::darudOrod);
        call(vm, "scan");
        // Asks for all eight paths, the seven files of m_junk and the item already in the Trash,
        // so both kinds of source are covered.
        for (const QString &path : m_junk + QStringList{m_trashed})
            call(vm, "moveToTrash", Q_ARG(QString, path));
    } else if (action.startsWith("large files")) {
        // An old file past the size the oldest-files view lists, made for this case only.
        addToFixture([](FixtureTree &tree) {
            // 11 * 1024 * 1024 is 11,534,336 bytes. The age is set in the next line, since a file
            // just written would not count as old.
            tree.sizedFile("Projects/film.mkv", 11LL * 1024 * 1024);
            QVERIFY(tree.touch("Projects/film.mkv", QDateTime::currentDateTime().addYears(-2)));
        });
        QObject *vm = module(Module::largeFiles);
        // The mode is chosen before the scan, so the result list read below belongs to the
        // oldest-files view.
        vm->setProperty("mode", QStringLiteral("Oldest"));
        call(vm, "scanHome");
        waitIdle(vm, "isScanning");
        const QStringList found = rowsOf(vm, "results", "fileId");
        QVERIFY(!found.isEmpty()); // the film is found: its move is really asked for
        if (action.endsWith("trash one")) {
            call(vm, "trash", Q_ARG(QString, found.first()));
        } else {
            call(vm, "selectAll");
            call(vm, "trashSelected");
        }
    } else {
        // Folders chosen in the dialog are scanned for real in demo mode too: two copies
        // of a file past the size the exact finder looks at.
        addToFixture([](FixtureTree &tree) {
            tree.sizedFile("Projects/backup/disk.img", 1'100'000);
            tree.sizedFile("Projects/disk.img", 1'100'000);
        });
        // The answer must be queued before chooseFoldersAndScan(), which asks the chooser as soon
        // as it is called.
        m_chooser->answers.append({home() + QStringLiteral("/Projects")});
        QObject *vm = module(Module::duplicates);
        call(vm, "chooseFoldersAndScan");
        // Both flags are needed: isScanning is also false before the scan begins, and only
        // hasScanned tells that one has run.
        QTRY_VERIFY_WITH_TIMEOUT(vm->property("hasScanned").toBool() && !vm->property("isScanning").toBool(), 20000);
        settle();
        QStringList files;
        for (const QVariant &group : vm->property("sortedGroups").toList())
            for (const QVariant &file : group.toMap().value(QStringLiteral("files")).toList())
                if (file.toMap().value(QStringLiteral("path")).toString().startsWith(home()))
                    files.append(file.toMap().value(QStringLiteral("id")).toString());
        // Just the two copies of disk.img, 1,100,000 bytes each. The two reports in the same
        // folder are equal as well, but have only 18 bytes and stay below the finder's size limit.
        // Groups outside the home are skipped by the loop above.
        QCOMPARE(files.size(), 2);
        if (action.endsWith("remove all copies")) {
            call(vm, "trashAllDuplicates");
        } else {
            // Deleting takes two steps: this call only records the request, as the next check
            // shows, and confirmPendingDelete() carries it out. Its argument decides between
            // shredding and plain deletion.
            call(vm, "requestDelete", Q_ARG(QString, files.first()), Q_ARG(bool, false));
            QVERIFY(!vm->property("pendingDelete").toMap().isEmpty());
            call(vm, "confirmPendingDelete", Q_ARG(bool, action.endsWith("shred one")));
        }
    }
}

void TestDemoWalk::folders(const QString &action)
{
    if (action == "shredder: shred" || action == "shredder: empty trash") {
        QObject *vm = module(Module::shredder);
        if (action.endsWith("shred")) {
            QList<QUrl> dropped;
            for (const QString &path : m_junk + QStringList{m_trashed})
                dropped.append(QUrl::fromLocalFile(path));
            call(vm, "addDropped", Q_ARG(QList<QUrl>, dropped));
            // Dropped files are added in the background; shredding before that ends could find an
            // empty queue.
            waitIdle(vm, "isAdding");
            QVERIFY(!ShredQueue::shared().items().isEmpty());
            call(vm, "shred");
        } else {
            call(vm, "emptyMacBin");
        }
        waitIdle(vm, "isShredding");
    } else if (action == "clean folders: trash selected") {
        // The samples stand at a real file, with its identity as a scan would list it.
        const QString path = m_junk.at(4);
        // Device and inode are read from the file itself, so a check that the file is still the
        // one that was scanned would pass and couldn't be what stops the removal.
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
        FolderCleanItem item;
        item.id = path;
        item.url = QUrl::fromLocalFile(path);
        item.name = QStringLiteral("tool_1.0_amd64.deb");
        item.size = st.st_size;
        item.category = CleanCategory::installer;
        item.device = st.st_dev;
        item.inode = st.st_ino;
        // Replaces the factory before module() creates the view model. The next init() registers
        // the program's own factories again.
        FolderCleanerViewModel::registerModule({[item] { return QList<FolderCleanItem>{item}; }, {}});
        QObject *vm = module(Module::folderCleaner);
        call(vm, "scan");
        call(vm, "selectAll");
        QCOMPARE(vm->property("selectedCount").toInt(), 1);
        call(vm, "trashSelected");
    } else if (action.startsWith("ai ")) {
        const QString path = m_junk.first();
        AIDataViewModel::registerModule([path] {
            AIDataItem item;
            // The id is random, so it is read back through the model's "itemId" role below.
            item.id = QUuid::createUuid();
            item.path = path;
            item.name = QStringLiteral("junk");
            item.sizeBytes = 64 * 1024;
            return QList<AIDataItem>{item};
        });
        QObject *vm = module(action.startsWith("ai data") ? Module::aiData : Module::aiScanner);
        call(vm, "scan");
        waitIdle(vm, "isScanning");
        const QStringList ids = rowsOf(vm, "items", "itemId");
        QVERIFY(!ids.isEmpty());
        // The ids were copied out beforehand, so rows that vanish during the loop don't disturb
        // it.
        for (const QString &id : ids)
            call(vm, "moveToTrash", Q_ARG(QString, id));
    } else if (action == "mail and photos: remove") {
        // No factory is replaced here: the screen runs on what the program itself supplies in demo
        // mode, and the list has to be non-empty for the row to count.
        QObject *vm = module(Module::mailPhoto);
        call(vm, "startScan");
        waitIdle(vm, "isScanning");
        const QStringList ids = rowsOf(vm, "items", "itemId");
        QVERIFY(!ids.isEmpty());
        for (const QString &id : ids)
            call(vm, "remove", Q_ARG(QString, id));
    } else {
        QFAIL("unknown action");
    }
}

void TestDemoWalk::protection(const QString &action)
{
    PrivacyViewModel::Services services = PrivacyViewModel::systemServices();
    // A finding at a real file of the fixture.
    services.malwareScan = [this](MalwareScanScope scope, const MalwareScanner::Progress &,
                                  const std::shared_ptr<MalwareScanCancellation> &) {
        MalwareScanReport report;
        report.scope = scope;
        MalwareFinding finding;
        finding.id = QUuid::createUuid();
        // The finding points at the .deb in Downloads, so a removal or quarantine that really ran
        // would show as "gone: /Downloads/tool_1.0_amd64.deb".
        finding.path = m_junk.at(4);
        finding.name = QStringLiteral("tool_1.0_amd64.deb");
        finding.kind = QStringLiteral("Trojan");
        finding.source = MalwareFinding::hashFeedSource;
        finding.strong = true;
        report.findings.append(finding);
        return report;
    };
    auto *vm = new PrivacyViewModel(services, m_owner);
    settle();
    if (action == "trash trace") {
        call(vm, "startScan");
        waitIdle(vm, "isScanning");
        const QStringList ids = rowsOf(vm, "items", "itemId");
        QVERIFY(!ids.isEmpty());
        for (const QString &id : ids)
            call(vm, "trash", Q_ARG(QString, id));
    } else if (action == "remove malware" || action == "confirm malware") {
        call(vm, "startMalwareScan", Q_ARG(QString, QStringLiteral("quick")));
        waitIdle(vm, "malwareScanning");
        const QStringList ids = rowsOf(vm, "malware", "findingId");
        // The replaced scan reports exactly one finding. Any other count would mean that its
        // result isn't what the screen shows.
        QCOMPARE(ids.size(), 1);
        if (action == "remove malware") {
            call(vm, "removeMalware", Q_ARG(QString, ids.first()));
        } else {
            // The second route to removal: the finding is first marked as pending, then confirmed
            // without naming it again.
            call(vm, "setPendingMalware", Q_ARG(QString, ids.first()));
            call(vm, "confirmPendingMalware");
        }
    } else {
        call(vm, "reloadQuarantine");
        // The one entry is dropper.bin, quarantined for real by init(); its stored id is what the
        // two actions below receive.
        QCOMPARE(vm->property("quarantinedCount").toInt(), 1);
        if (action == "restore quarantined")
            call(vm, "restoreQuarantinedItem", Q_ARG(QString, m_quarantineId));
        else
            call(vm, "deleteQuarantinedItem", Q_ARG(QString, m_quarantineId));
    }
}

void TestDemoWalk::optimization(const QString &action)
{
    if (action == "extensions: remove") {
        QObject *vm = module(Module::extensions);
        call(vm, "startScan");
        waitIdle(vm, "isScanning");
        const QStringList ids = rowsOf(vm, "items", "itemId");
        QVERIFY(!ids.isEmpty());
        for (const QString &id : ids)
            call(vm, "remove", Q_ARG(QString, id));
        return;
    }
    // The sample unit is the fixture's real one.
    const QString unit = m_unit;
    OptimizationViewModel::registerModule([unit] {
        OptimizationItem item;
        item.name = QStringLiteral("sync.service");
        item.path = unit;
        item.enabled = true;
        // The result has four groups. The unit stands in the first, which the view model publishes
        // as "agents"; the other three stay empty.
        return QList<QList<OptimizationItem>>{{item}, {}, {}, {}};
    });
    QObject *vm = module(Module::optimization);
    call(vm, "scan");
    waitIdle(vm, "isScanning");
    if (action == "optimization: disable") {
        const QStringList ids = idsIn(vm, "agents");
        QCOMPARE(ids.size(), 1);
        call(vm, "disable", Q_ARG(QString, ids.first()));
    } else if (action == "optimization: run tasks") {
        const QStringList ids = idsIn(vm, "maintenanceTasks");
        QVERIFY(!ids.isEmpty());
        // Counted after the scan, which may have run commands of its own; only commands started by
        // the tasks would raise the number.
        const auto commandsBefore = m_commands->calls.size();
        for (const QString &id : ids) {
            call(vm, "runTask", Q_ARG(QString, id));
            // Tasks run one at a time, so the next starts only after the current one has cleared
            // its name.
            QTRY_VERIFY_WITH_TIMEOUT(vm->property("runningTask").toString().isEmpty(), 20000);
        }
        QCOMPARE(m_commands->calls.size(), commandsBefore); // no task ran a command
    } else if (action == "optimization: restore") {
        call(vm, "loadDisabled");
        const QStringList ids = idsIn(vm, "disabledItems");
        // The single entry is backup.service, which init() placed in the folder of disabled units.
        // A real restore would move it and show up in the comparison.
        QCOMPARE(ids.size(), 1);
        call(vm, "restore", Q_ARG(QString, ids.first()));
    } else {
        QFAIL("unknown action");
    }
}

void TestDemoWalk::undo(const QString &action)
{
    if (action == "settings: undo") {
        auto *settings = new SettingsViewModel(m_owner);
        call(settings, "undoLast");
        return;
    }
    // Only memory purging, sampling and monitoring are replaced. The production undo stays, so the
    // undo row goes through the real path with a real operation on record.
    SuccessViewModel::Services services = SuccessViewModel::Services::production();
    services.purgeMemory = [] { return QtFuture::makeReadyFuture(0); };
    services.nextSample = [](QObject *, std::function<void(const SystemStats &)> answer) {
        SystemStats after;
        after.memoryUsed = 4'000'000'000;
        after.memoryTotal = 8'000'000'000;
        after.memoryCache = 400'000'000;
        answer(after);
    };
    services.startMonitoring = [] {};
    auto *sheet = new SuccessViewModel(services, m_owner);
    // The file cache fills the memory: what Free RAM drops.
    SystemStats before;
    // Used memory is 4 GB here and in the later sample; only the cache falls, from 3.6 GB to 0.4
    // GB. The reported success therefore has to come from those 3.2 GB of cache.
    before.memoryUsed = 4'000'000'000;
    before.memoryTotal = 8'000'000'000;
    before.memoryCache = 3'600'000'000;
    sheet->setSample(before);
    if (action == "progress sheet: undo") {
        call(sheet, "undo");
        return;
    }
    // The recommendation that frees memory.
    QString freeing;
    // The row is found by its flag and not by a fixed key, so renaming or reordering
    // recommendations doesn't break the test. The check after the loop fails if none of them frees
    // memory.
    for (const QVariantMap &row : sheet->recommendations()->rows())
        if (row.value(QStringLiteral("freesRAM")).toBool())
            freeing = row.value(QStringLiteral("key")).toString();
    QVERIFY(!freeing.isEmpty());
    call(sheet, "perform", Q_ARG(QString, freeing));
    // The sheet shows the outcome as the tray pop-up does.
    QCOMPARE(sheet->memoryResult(), localized(QStringLiteral("maint.result.ramOK")));
}

// Supplies the program's main(). The .moc include after it is needed because the Q_OBJECT class is
// defined in a source file and not in a header.
BRINMOOR_TEST_MAIN(TestDemoWalk)
#include "tst_demo_walk.moc"
