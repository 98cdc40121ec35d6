#include "FakeCommandRunner.h"
#include "FakeServices.h"
#include "FixtureTree.h"
#include "HomeOnlyTrashBin.h"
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
#include "modules/protection/QuarantineStore.h"
#include "modules/smartscan/SmartScanViewModel.h"
#include "navigation/ViewModelRegistry.h"
#include "platform/CommandRunner.h"
#include "platform/Folders.h"
#include "platform/TrashBin.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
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
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        QString line = QStringLiteral("%1 %2 %3.%4")
                           .arg(st.st_mode, 0, 8)
                           .arg(qint64(st.st_size))
                           .arg(qint64(st.st_mtim.tv_sec))
                           .arg(qint64(st.st_mtim.tv_nsec));
        if (S_ISREG(st.st_mode)) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                QCryptographicHash hash(QCryptographicHash::Sha256);
                hash.addData(&file);
                line += QLatin1Char(' ') + QString::fromLatin1(hash.result().toHex());
            }
        }
        out.insert(path.mid(root.size()), line);
    }
    return out;
}

QString difference(const QMap<QString, QString> &before, const QMap<QString, QString> &after)
{
    QStringList lines;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            lines.append(QStringLiteral("gone: ") + it.key());
        else if (after.value(it.key()) != it.value())
            lines.append(QStringLiteral("changed: ") + it.key());
    }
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

QStringList idsIn(QObject *vm, const char *property, const QString &key = QStringLiteral("id"))
{
    QStringList ids;
    collect(vm->property(property), key, &ids);
    return ids;
}

QStringList rowsOf(QObject *vm, const char *property, const QByteArray &role)
{
    auto *model = qvariant_cast<QAbstractItemModel *>(vm->property(property));
    QStringList ids;
    if (!model)
        return ids;
    const int r = model->roleNames().key(role, -1);
    for (int row = 0; row < model->rowCount(); ++row)
        ids.append(model->index(row, 0).data(r).toString());
    return ids;
}

// Lets every queued reply and every worker of the global pool finish.
void settle()
{
    for (int round = 0; round < 20; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

bool call(QObject *target, const char *method, QGenericArgument a = {}, QGenericArgument b = {})
{
    const bool ok = QMetaObject::invokeMethod(target, method, Qt::DirectConnection, a, b);
    settle();
    return ok;
}

// Answers yes to the question a view model asks before emptying the Trash, if it asks one.
void confirmEmptying(QObject *owner)
{
    settle();
    auto *question = qvariant_cast<QObject *>(owner->property("emptyTrashConfirmation"));
    if (question && question->property("shown").toBool())
        call(question, "confirm");
}

// Waits (through the event loop, never a sleep) for a scan flag to drop.
void waitIdle(QObject *vm, const char *flag)
{
    QTRY_VERIFY_WITH_TIMEOUT(!vm->property(flag).toBool(), 20000);
    settle();
}

} // namespace

// Demo mode over a home with real files and a real Trash: every action of every screen
// that removes, moves, empties, restores or records is run, and afterwards not a byte of
// the home, the Trash, the history or the statistics differs.
class TestDemoWalk : public QObject
{
    Q_OBJECT

    FixtureTrashBin *m_bin = nullptr;
    RecordingPrivilegedRunner *m_root = nullptr;
    QObject *m_owner = nullptr;
    QMap<QString, QString> m_before;
    QStringList m_junk;        // files a scan of the home finds
    QString m_trashed;         // an item in the fixture Trash
    QString m_undoable;        // where the recorded undo would put a file back
    QString m_quarantineId;    // a quarantined file, recorded before demo mode

    QString home() const { return TestSandbox::current()->home(); }

    QObject *module(Module m)
    {
        QObject *vm = ViewModelRegistry::create(m, m_owner);
        settle();
        return vm;
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestSandbox::installFakeServices();
        Service<CommandRunner>::set(std::make_unique<ScriptedCommandRunner>());
        auto root = std::make_unique<RecordingPrivilegedRunner>();
        m_root = root.get();
        Service<PrivilegedRunner>::set(std::move(root));
        registerModuleViewModels();
    }

    void init()
    {
        settle();
        TrashUndo::resetShared();
        ProgressTracker::resetShared();
        ShredQueue::resetShared();
        TestSandbox::current()->reset();
        auto bin = std::make_unique<FixtureTrashBin>();
        m_bin = bin.get();
        Service<TrashBin>::set(std::move(bin));
        m_root->calls.clear();
        AppSettings::shared().setLanguage(QStringLiteral("en"));

        FixtureTree tree(home());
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
        tree.file(".local/share/Trash/info/old.txt.trashinfo",
                  "[Trash Info]\nPath=" + home().toUtf8() + "/old.txt\nDeletionDate=2026-01-01T10:00:00\n");

        // An undoable move and a quarantined file, both made before demo mode starts.
        m_undoable = tree.file("Projects/kept.png", "png");
        QVERIFY(TrashUndo::moveToTrash(m_undoable, QStringLiteral("Smart Scan")));
        settle();
        TrashUndo::shared().commitPending();
        QVERIFY(TrashUndo::shared().lastOperation().has_value());
        const auto quarantined =
            QuarantineStore::quarantine(tree.file("Downloads/dropper.bin", "payload"), QStringLiteral("Test"));
        QVERIFY(quarantined.has_value());
        m_quarantineId = quarantined->id.toString(QUuid::WithoutBraces);
        // Figures already in the statistics.
        ProgressTracker::shared().record(123456, 3);

        UserDefaults::standard().setValue(QStringLiteral("demo.mode"), true);
        settle();
        delete m_owner;
        m_owner = new QObject(this);
        m_before = snapshot(home());
        QVERIFY(m_before.contains(m_trashed.mid(home().size())));
    }

    void cleanup()
    {
        settle();
        delete m_owner;
        m_owner = nullptr;
        settle();
        UserDefaults::standard().setValue(QStringLiteral("demo.mode"), false);
    }

    void nothingChanges_data()
    {
        QTest::addColumn<QString>("screen");
        for (const char *screen : {"smart scan", "tray pop-up", "command palette", "applications", "darud orod",
                                   "large files", "duplicates", "shredder", "clean folders", "ai data",
                                   "mail and photos", "extensions", "protection", "optimization", "undo"})
            QTest::newRow(screen) << QString::fromLatin1(screen);
    }
    void nothingChanges()
    {
        QFETCH(QString, screen);
        const qint64 freedBefore = ProgressTracker::shared().totalFreed();
        const qint64 itemsBefore = ProgressTracker::shared().itemsRemoved();
        const qint64 ramBefore = ProgressTracker::shared().ramFreed();
        const QStringList everything = m_junk + QStringList{m_trashed};

        if (screen == "smart scan") {
            // The demo samples stand at real paths here: a clean that acted would show.
            SmartScanViewModel::Services services;
            services.demoItems = [this](bool) {
                return QList<ScanItem>{
                    [&] {
                        ScanItem item;
                        item.id = item.path = m_junk.first();
                        item.name = QStringLiteral("blob.bin");
                        item.category = ScanCategory::userCache;
                        item.sizeBytes = 64 * 1024;
                        return item;
                    }(),
                    [&] {
                        ScanItem item;
                        item.id = item.path = m_trashed;
                        item.name = QStringLiteral("old.txt");
                        item.category = ScanCategory::trash;
                        item.sizeBytes = 8192;
                        return item;
                    }()};
            };
            services.demoSafeIDs = [](const QList<ScanItem> &items) {
                QSet<QString> ids;
                for (const ScanItem &item : items)
                    ids.insert(item.id);
                return ids;
            };
            auto *vm = new SmartScanViewModel(services, m_owner);
            QCOMPARE(vm->selectedCount(), 2);
            vm->clean(false);
            settle();
            vm->scan();
            vm->clean(true);
            settle();
            vm->scan();
            vm->shred();
            settle();
            call(vm, "emptyTrash");
            confirmEmptying(vm);
        } else if (screen == "tray pop-up") {
            MenuBarViewModel::Services services = MenuBarViewModel::Services::production();
            services.purgeMemory = [] { return QtFuture::makeReadyFuture(0); };
            services.nextSample = [](QObject *, std::function<void(const SystemStats &)> answer) {
                SystemStats after;
                after.memoryUsed = 2'000'000'000;
                answer(after);
            };
            services.postDelayed = [](int, QObject *, std::function<void()>) {};
            services.startMonitoring = [] {};
            services.openMainWindow = [] {};
            services.quit = [] {};
            auto *vm = new MenuBarViewModel(services, m_owner);
            SystemStats before;
            before.memoryUsed = 6'000'000'000;
            vm->setSample(before, {});
            vm->refreshTrash();
            settle();
            vm->freeMemory();
            settle();
            call(vm, "askToEmptyTrash");
            confirmEmptying(vm);
            vm->startEmptyingTrash();
            settle();
        } else if (screen == "command palette") {
            auto *window = new MainWindowModel(m_owner);
            window->openPalette();
            window->palette()->setQuery(QStringLiteral("empty trash"));
            window->runPaletteItem(0);
            confirmEmptying(window);
        } else if (screen == "applications") {
            QObject *vm = module(Module::applications);
            call(vm, "loadApps");
            call(vm, "uninstallApps", Q_ARG(QStringList, idsIn(vm, "filteredApps")));
            call(vm, "uninstallDropped",
                 Q_ARG(QList<QUrl>, QList<QUrl>{QUrl::fromLocalFile(home() + "/Projects/report.txt")}));
            call(vm, "scanOrphans");
            waitIdle(vm, "isScanningLeftovers");
            for (bool shred : {false, true})
                call(vm, "deleteOrphanIDs", Q_ARG(QStringList, idsIn(vm, "orphanedLeftovers")), Q_ARG(bool, shred));
            call(vm, "scanInstallers");
            settle();
            QVERIFY(!idsIn(vm, "installers").isEmpty());
            for (const QString &id : idsIn(vm, "installers"))
                call(vm, "trashInstaller", Q_ARG(QString, id));
            for (bool shred : {false, true})
                call(vm, "deleteInstallers", Q_ARG(bool, shred));
        } else if (screen == "darud orod") {
            QObject *vm = module(Module::darudOrod);
            call(vm, "scan");
            for (const QString &path : everything)
                call(vm, "moveToTrash", Q_ARG(QString, path));
        } else if (screen == "large files") {
            // An old file past the size the oldest-files view lists, made for this case only.
            FixtureTree tree(home());
            tree.sizedFile("Projects/film.mkv", 11LL * 1024 * 1024);
            QVERIFY(tree.touch("Projects/film.mkv", QDateTime::currentDateTime().addYears(-2)));
            m_before = snapshot(home());
            QObject *vm = module(Module::largeFiles);
            vm->setProperty("mode", QStringLiteral("Oldest"));
            call(vm, "scanHome");
            waitIdle(vm, "isScanning");
            const QStringList found = rowsOf(vm, "results", "fileId");
            QVERIFY(!found.isEmpty()); // the film is found: its move is really asked for
            for (const QString &id : found)
                call(vm, "trash", Q_ARG(QString, id));
            call(vm, "selectAll");
            call(vm, "trashSelected");
        } else if (screen == "duplicates") {
            QObject *vm = module(Module::duplicates);
            call(vm, "scanHome");
            waitIdle(vm, "isScanning");
            const QStringList ids = idsIn(vm, "sortedGroups");
            for (const QString &id : ids) {
                call(vm, "requestDelete", Q_ARG(QString, id), Q_ARG(bool, false));
                call(vm, "confirmPendingDelete", Q_ARG(bool, false));
            }
            call(vm, "trashAllDuplicates");
        } else if (screen == "shredder") {
            QObject *vm = module(Module::shredder);
            QList<QUrl> dropped;
            for (const QString &path : everything)
                dropped.append(QUrl::fromLocalFile(path));
            call(vm, "addDropped", Q_ARG(QList<QUrl>, dropped));
            waitIdle(vm, "isAdding");
            call(vm, "shred");
            waitIdle(vm, "isShredding");
            call(vm, "emptyMacBin");
            waitIdle(vm, "isShredding");
        } else if (screen == "clean folders") {
            QObject *vm = module(Module::folderCleaner);
            call(vm, "scan");
            waitIdle(vm, "isScanning");
            call(vm, "selectAll");
            call(vm, "trashSelected");
        } else if (screen == "ai data") {
            for (Module m : {Module::aiData, Module::aiScanner}) {
                QObject *vm = module(m);
                call(vm, "scan");
                waitIdle(vm, "isScanning");
                for (const QString &id : rowsOf(vm, "items", "itemId"))
                    call(vm, "moveToTrash", Q_ARG(QString, id));
            }
        } else if (screen == "mail and photos") {
            QObject *vm = module(Module::mailPhoto);
            call(vm, "startScan");
            waitIdle(vm, "isScanning");
            QVERIFY(!rowsOf(vm, "items", "itemId").isEmpty());
            for (const QString &id : rowsOf(vm, "items", "itemId"))
                call(vm, "remove", Q_ARG(QString, id));
        } else if (screen == "extensions") {
            QObject *vm = module(Module::extensions);
            call(vm, "startScan");
            waitIdle(vm, "isScanning");
            QVERIFY(!rowsOf(vm, "items", "itemId").isEmpty());
            for (const QString &id : rowsOf(vm, "items", "itemId"))
                call(vm, "remove", Q_ARG(QString, id));
        } else if (screen == "protection") {
            QObject *vm = module(Module::privacy);
            call(vm, "startScan");
            waitIdle(vm, "isScanning");
            QVERIFY(!rowsOf(vm, "items", "itemId").isEmpty());
            for (const QString &id : rowsOf(vm, "items", "itemId"))
                call(vm, "trash", Q_ARG(QString, id));
            call(vm, "startMalwareScan", Q_ARG(QString, QStringLiteral("quick")));
            waitIdle(vm, "malwareScanning");
            for (const QString &id : rowsOf(vm, "malware", "findingId")) {
                call(vm, "setPendingMalware", Q_ARG(QString, id));
                call(vm, "confirmPendingMalware");
                call(vm, "removeMalware", Q_ARG(QString, id));
            }
            call(vm, "reloadQuarantine");
            call(vm, "restoreQuarantinedItem", Q_ARG(QString, m_quarantineId));
            call(vm, "deleteQuarantinedItem", Q_ARG(QString, m_quarantineId));
        } else if (screen == "optimization") {
            QObject *vm = module(Module::optimization);
            call(vm, "scan");
            waitIdle(vm, "isScanning");
            for (const QString &id : idsIn(vm, "agents"))
                call(vm, "disable", Q_ARG(QString, id));
            for (const QString &id : idsIn(vm, "maintenanceTasks")) {
                call(vm, "runTask", Q_ARG(QString, id));
                QTRY_VERIFY_WITH_TIMEOUT(vm->property("runningTask").toString().isEmpty(), 20000);
            }
            call(vm, "loadDisabled");
            for (const QString &id : idsIn(vm, "disabledItems"))
                call(vm, "restore", Q_ARG(QString, id));
        } else if (screen == "undo") {
            auto *settings = new SettingsViewModel(m_owner);
            call(settings, "undoLast");
            SuccessViewModel::Services services = SuccessViewModel::Services::production();
            services.purgeMemory = [] { return QtFuture::makeReadyFuture(0); };
            services.nextSample = [](QObject *, std::function<void(const SystemStats &)> answer) {
                SystemStats after;
                after.memoryUsed = 2'000'000'000;
                answer(after);
            };
            services.startMonitoring = [] {};
            auto *sheet = new SuccessViewModel(services, m_owner);
            SystemStats before;
            before.memoryUsed = 7'600'000'000;
            before.memoryTotal = 8'000'000'000;
            sheet->setSample(before);
            call(sheet, "undo");
            // Every recommendation of the sheet, freeing memory among them.
            for (const QString &kind : rowsOf(sheet, "recommendations", "key"))
                call(sheet, "perform", Q_ARG(QString, kind));
        } else {
            QFAIL("unknown screen");
        }
        settle();

        const QString changed = difference(m_before, snapshot(home()));
        QVERIFY2(changed.isEmpty(), qPrintable(changed));
        QCOMPARE(ProgressTracker::shared().totalFreed(), freedBefore);
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), itemsBefore);
        QCOMPARE(ProgressTracker::shared().ramFreed(), ramBefore);
        QCOMPARE(m_bin->toolRuns, 0);
        QCOMPARE(m_root->calls, QList<QStringList>());
        QVERIFY(TrashUndo::shared().lastOperation().has_value());
    }
};

BRINMOOR_TEST_MAIN(TestDemoWalk)
#include "tst_demo_walk.moc"
