#include "FixtureTree.h"
#include "ScriptedFolderChooser.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "engine/ProgressTracker.h"
#include "engine/TrashUndo.h"
#include "engine/TrashUsage.h"
#include "modules/folders/FolderCleanerViewModel.h"
#include "modules/folders/ShredderViewModel.h"
#include "platform/Clock.h"
#include "platform/TrashBin.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settings/ByteCount.h"
#include "settingsui/DemoData.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <atomic>

namespace {

// The home Trash only, counting what it is asked to move.
class CountingTrashBin : public FreedesktopTrashBin
{
public:
    QList<Volume> volumes() override { return {}; }
    bool moveToTrash(const QString &path, QString *pathInTrash) override
    {
        asked.append(path);
        return FreedesktopTrashBin::moveToTrash(path, pathInTrash);
    }
    QStringList asked;
};

CountingTrashBin &trashBin() { return dynamic_cast<CountingTrashBin &>(TrashBin::shared()); }

GrantedFolder granted(const QString &path)
{
    GrantedFolder f;
    f.id = path;
    f.url = QUrl::fromLocalFile(path);
    f.name = path.section(QLatin1Char('/'), -1);
    return f;
}

// A walk whose calls each wait until the test lets that call go, then answer with the
// list given for it. Each call reports one progress step before it waits and one after.
struct HeldWalk
{
    static constexpr int calls = 3;
    QSemaphore started;
    QSemaphore release[calls];
    QList<FolderCleanItem> answers[calls];
    std::atomic_int next{0};

    FolderCleanerViewModel::Walk walk()
    {
        return [this](const QList<GrantedFolder> &, const std::function<void(int, const QString &)> &progress,
                      const FolderCleanCancellation *) {
            const int call = next++;
            progress(200 * (call + 1), QStringLiteral("/held/%1").arg(call));
            started.release();
            release[call].acquire();
            progress(1000 + call, QStringLiteral("/late/%1").arg(call));
            return answers[call];
        };
    }
};

FolderCleanItem item(const QString &path, qint64 size, CleanCategory category = CleanCategory::archive)
{
    FolderCleanItem i;
    i.id = path;
    i.url = QUrl::fromLocalFile(path);
    i.name = path.section(QLatin1Char('/'), -1);
    i.size = size;
    i.category = category;
    return i;
}

bool inHomeTrash(const QString &name)
{
    return QFileInfo::exists(TestSandbox::current()->path(QStringLiteral(".local/share/Trash/files/") + name));
}

} // namespace

// The Clean Folders view model: scanning, cancelling, selecting and moving to the Trash.
class TestFolderCleaner : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }

    // Runs a real scan of the folders and waits for its result.
    static void scanNow(FolderCleanerViewModel &vm, const QList<GrantedFolder> &folders)
    {
        vm.scan(folders);
        QTRY_VERIFY(!vm.isScanning());
    }

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        FolderAccessStore::resetShared();
        ProgressTracker::resetShared();
        TrashUndo::resetShared();
        TestSandbox::current()->reset();
        Service<TrashBin>::set(std::make_unique<CountingTrashBin>());
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }
    void cleanupTestCase()
    {
        FolderAccessStore::resetShared();
        ProgressTracker::resetShared();
        TrashUndo::resetShared();
    }

    // What a clean freed is counted once, by its blocks: an undo takes its own batch
    // back out, and emptying or shredding the Trash afterwards adds only what lay in
    // the Trash before the clean.
    void freedIsCountedOnce_data()
    {
        QTest::addColumn<QString>("after");
        QTest::newRow("undone") << "undo";
        QTest::newRow("Trash emptied") << "empty";
        QTest::newRow("Trash shredded") << "shred";
    }
    void freedIsCountedOnce()
    {
        QFETCH(QString, after);
        FixtureTree tree(home());
        const QString a = tree.sizedFile("D/a.zip", 20000);
        const QString b = tree.sizedFile("D/b.deb", 9000);
        // An item put in the Trash by someone else: freed when the Trash goes.
        const QString foreign = tree.sizedFile(".local/share/Trash/files/old.iso", 12000);
        tree.file(".local/share/Trash/info/old.iso.trashinfo",
                  "[Trash Info]\nPath=/x/old.iso\nDeletionDate=2026-01-01T00:00:00\n");
        const qint64 foreignBytes = FixtureTree::allocated(foreign);
        const qint64 cleaned = FixtureTree::allocated(a) + FixtureTree::allocated(b);
        QVERIFY(foreignBytes >= 12000 && cleaned >= 29000);
        const QString today = ProgressTracker::dayKey(Clock::now());

        FolderCleanerViewModel vm;
        scanNow(vm, {granted(tree.path("D"))});
        QCOMPARE(vm.itemCount(), 2);
        vm.trashSelected(QList<GrantedFolder>{granted(tree.path("D"))});
        QCOMPARE(ProgressTracker::shared().totalFreed(), cleaned);
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 2);
        QCOMPARE(ProgressTracker::shared().dailyFreed().value(today), cleaned);
        QCoreApplication::sendPostedEvents(); // the moves reach the undo store

        if (after == "undo") {
            QCOMPARE(TrashUndo::shared().undoLast(),
                     QStringLiteral("Restored 2 items of \u201cClean Folders\u201d. 0 could not be restored."));
            QVERIFY(QFile::exists(a) && QFile::exists(b));
            QCOMPARE(ProgressTracker::shared().totalFreed(), 0);
            QCOMPARE(ProgressTracker::shared().itemsRemoved(), 0);
            QCOMPARE(ProgressTracker::shared().dailyFreed().value(today), 0);
            QCOMPARE(ProgressTracker::shared().monthFreed(), 0);
            QCOMPARE(ProgressTracker::shared().sessions(), 1);
            return;
        }
        if (after == "empty") {
            const EmptyTrashResult emptied = emptyTrash();
            QVERIFY(emptied.success);
            QCOMPARE(emptied.freed, cleaned + foreignBytes); // the message names all it removed
            QCoreApplication::sendPostedEvents(); // the statistics hear of it on the main thread
        } else {
            ShredderViewModel shredder;
            QSignalSpy done(&shredder, &ShredderViewModel::jobFinished);
            shredder.emptyMacBin();
            QTRY_COMPARE(done.count(), 1);
        }
        QVERIFY(!QFile::exists(foreign));
        QCOMPARE(ProgressTracker::shared().totalFreed(), cleaned + foreignBytes);
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 2);
        QCOMPARE(ProgressTracker::shared().dailyFreed().value(today), cleaned + foreignBytes);
        // The clean's items left the Trash: Undo is no longer offered for them, and an
        // undo takes nothing out.
        QVERIFY(!TrashUndo::shared().canUndo());
        QCOMPARE(TrashUndo::shared().undoLast(), QStringLiteral("Nothing to undo yet."));
        QCOMPARE(ProgressTracker::shared().totalFreed(), cleaned + foreignBytes);
    }

    // The message and the statistics say what the disk gets back: a sparse file's
    // blocks, and nothing for a file whose other name outside the folder stays.
    void freedIsWhatTheDiskGetsBack()
    {
        FixtureTree tree(home());
        const QString image = tree.file("D/backup.zip", QByteArray(32 * 1024, 'i'));
        ::truncate(QFile::encodeName(image).constData(), 2'000'000'000);
        const QString video = tree.sizedFile("D/trip.zip", 120000);
        const QString kept = tree.path("Projects/trip.zip");
        QDir().mkpath(tree.path("Projects"));
        QVERIFY(::link(QFile::encodeName(video).constData(), QFile::encodeName(kept).constData()) == 0);
        const qint64 imageOnDisk = FixtureTree::allocated(image);
        QVERIFY(imageOnDisk > 0 && imageOnDisk < 1'000'000);

        FolderCleanerViewModel vm;
        scanNow(vm, {granted(tree.path("D"))});
        QCOMPARE(vm.itemCount(), 2);
        vm.selectAll();
        vm.trashSelected(QList<GrantedFolder>{granted(tree.path("D"))});
        QCOMPARE(vm.itemCount(), 0);
        QCOMPARE(vm.message(), std::optional<QString>(QStringLiteral("Moved 2 items (%1) to Trash.").arg(byteCountText(imageOnDisk))));
        QCOMPARE(ProgressTracker::shared().totalFreed(), imageOnDisk);
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 2);
        QCOMPARE(QFileInfo(kept).size(), 120000);
    }

    void scanSelectsEverythingFound()
    {
        FixtureTree tree(home());
        tree.file("D/a.zip", "12");
        tree.file("D/b.deb", "1");
        tree.file("D/c.txt", "1");
        FolderCleanerViewModel vm;
        QAbstractItemModelTester tester(vm.list(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(!vm.hasScanned());

        scanNow(vm, {granted(tree.path("D"))});
        QVERIFY(vm.hasScanned());
        QCOMPARE(vm.itemCount(), 2);
        QCOMPARE(vm.examined(), 2);
        QCOMPARE(vm.selectedCount(), 2);
        QCOMPARE(vm.selectedSize(), 3);
        QCOMPARE(vm.list()->rowCount(), 4); // two sections of one file each
        QCOMPARE(vm.list()->index(0).data(FolderCleanListModel::KindRole).toString(), QStringLiteral("section"));
        QCOMPARE(vm.list()->index(0).data(FolderCleanListModel::CategoryRole).toString(), QStringLiteral("installer"));
        QCOMPARE(vm.list()->index(3).data(FolderCleanListModel::NameRole).toString(), QStringLiteral("a.zip"));

        vm.toggleItem(tree.path("D/a.zip"));
        QCOMPARE(vm.selectedSize(), 1);
        QVERIFY(!vm.list()->index(3).data(FolderCleanListModel::SelectedRole).toBool());
        vm.selectAll();
        QCOMPARE(vm.selectedCount(), 2);
        vm.deselectAll();
        QCOMPARE(vm.selectedSize(), 0);

        // The assistant's list names each item with its category.
        const QVariantMap first = vm.zelvieItems().first().toMap();
        QCOMPARE(first.value("category").toString(), QStringLiteral("installer"));
        QCOMPARE(first.value("path").toString(), tree.path("D/b.deb"));

        // A scan again starts from nothing and finds the same.
        tree.file("D/new.7z", "1");
        scanNow(vm, {granted(tree.path("D"))});
        QCOMPARE(vm.itemCount(), 3);
        QCOMPARE(vm.selectedCount(), 3);
    }

    // A second scan while one runs changes nothing; cancelling drops the running scan's
    // result and progress, also when a newer scan has started meanwhile.
    void cancelAndLateResults()
    {
        HeldWalk held;
        held.answers[0] = {item(QStringLiteral("/late/old.zip"), 5)};
        held.answers[1] = {item(QStringLiteral("/new/a.zip"), 7), item(QStringLiteral("/new/b.zip"), 3)};
        FolderCleanerViewModel vm(held.walk());
        QAbstractItemModelTester tester(vm.list(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        vm.cancel(); // nothing runs: harmless
        QVERIFY(!vm.isScanning());

        vm.scan(QList<GrantedFolder>{});
        QVERIFY(vm.isScanning());
        QVERIFY(held.started.tryAcquire(1, 5000));
        QTRY_COMPARE(vm.examined(), 200);
        QCOMPARE(vm.currentPath(), QStringLiteral("/held/0"));

        vm.scan(QList<GrantedFolder>{}); // ignored while one runs
        QCOMPARE(held.next.load(), 1);

        vm.cancel();
        QVERIFY(!vm.isScanning());
        QVERIFY(!vm.hasScanned());

        // A newer scan starts before the first one's result comes back; the first one's
        // result and its late progress never reach it.
        vm.scan(QList<GrantedFolder>{});
        QVERIFY(held.started.tryAcquire(1, 5000));
        QTRY_COMPARE(vm.examined(), 400);
        held.release[0].release();
        QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 1);
        QCoreApplication::processEvents();
        QVERIFY(vm.isScanning());
        QCOMPARE(vm.itemCount(), 0);
        QCOMPARE(vm.examined(), 400);
        QCOMPARE(vm.currentPath(), QStringLiteral("/held/1"));

        held.release[1].release();
        QTRY_VERIFY(!vm.isScanning());
        QVERIFY(vm.hasScanned());
        QCOMPARE(vm.itemCount(), 2);
        QCOMPARE(vm.examined(), 2);
        QCOMPARE(vm.items().first().id, QStringLiteral("/new/a.zip"));
    }

    // Three files: one moved, one whose place a link took after the scan, one empty.
    // The failure text is replaced by the summary once bytes were moved; the link and
    // its target stay where they are.
    void partialFailure()
    {
        FixtureTree tree(home());
        tree.file("D/a.zip", "12345");
        tree.file("D/b.dmg", "123");
        tree.file("D/empty.7z");
        const QString outside = tree.file("secret.txt", "keep me");
        FolderCleanerViewModel vm;
        scanNow(vm, {granted(tree.path("D"))});
        QCOMPARE(vm.itemCount(), 3);

        // After the scan, b.dmg is swapped for a link to a file outside.
        QVERIFY(QFile::remove(tree.path("D/b.dmg")));
        tree.symlink("D/b.dmg", outside);

        const qint64 onDisk = FixtureTree::allocated(tree.path("D/a.zip"));
        vm.trashSelected(QList<GrantedFolder>{granted(tree.path("D"))});
        QCOMPARE(vm.itemCount(), 1);
        QCOMPARE(vm.items().first().name, QStringLiteral("b.dmg"));
        QCOMPARE(vm.selectedIDs(), QSet<QString>{tree.path("D/b.dmg")});
        // The message and the statistics name what the disk gets back: the blocks.
        QCOMPARE(vm.message(), std::optional<QString>(QStringLiteral("Moved 2 items (%1) to Trash.").arg(byteCountText(onDisk))));
        // Read after a change of language, the message speaks the new one.
        {
            QSignalSpy changed(&vm, &FolderCleanerViewModel::messageChanged);
            AppSettings::shared().setLanguage(QStringLiteral("de"));
            const QString german = QStringLiteral("2 Objekte (%1) in den Papierkorb gelegt.").arg(byteCountText(onDisk));
            const std::optional<QString> read = vm.message();
            AppSettings::shared().setLanguage(QStringLiteral("en"));
            QCOMPARE(read, std::optional<QString>(german));
            QCOMPARE(changed.count(), 2);
        }
        QCOMPARE(ProgressTracker::shared().totalFreed(), onDisk);
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 2);
        QVERIFY(inHomeTrash("a.zip"));
        QVERIFY(inHomeTrash("empty.7z"));
        QVERIFY(QFileInfo(tree.path("D/b.dmg")).isSymLink());
        QCOMPARE(QFileInfo(outside).size(), 7);
        QVERIFY(!trashBin().asked.contains(tree.path("D/b.dmg")));

        // Only the failing file left: its message stays, nothing more is recorded.
        vm.trashSelected(QList<GrantedFolder>{});
        QCOMPARE(vm.message(), std::optional<QString>(QStringLiteral("Couldn't move b.dmg to Trash.")));
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        const std::optional<QString> read = vm.message();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        QCOMPARE(read, std::optional<QString>(QStringLiteral("b.dmg konnte nicht in den Papierkorb gelegt werden.")));
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 2);
    }

    void emptyFilesAndNothingSelected()
    {
        FixtureTree tree(home());
        tree.file("D/one.zip");
        tree.file("D/two.zip");
        FolderCleanerViewModel vm;
        scanNow(vm, {granted(tree.path("D"))});

        vm.deselectAll();
        vm.trashSelected(QList<GrantedFolder>{});
        QCOMPARE(vm.itemCount(), 2);
        QVERIFY(!vm.hasMessage());
        QVERIFY(trashBin().asked.isEmpty());

        vm.selectAll();
        vm.trashSelected(QList<GrantedFolder>{});
        QCOMPARE(vm.itemCount(), 0);
        QCOMPARE(vm.selectedCount(), 0);
        QVERIFY(!vm.hasMessage());
        QCOMPARE(ProgressTracker::shared().sessions(), 0);
        QVERIFY(inHomeTrash("one.zip"));
    }

    // A folder withdrawn after the scan: its files are still moved.
    void folderWithdrawnAfterTheScan()
    {
        FixtureTree tree(home());
        tree.file("Granted/a.zip", "12");
        auto &access = FolderAccessStore::shared();
        QVERIFY(access.add(tree.path("Granted")));
        FolderCleanerViewModel vm;
        vm.scan();
        QTRY_VERIFY(vm.hasScanned());
        QCOMPARE(vm.itemCount(), 1);

        access.removeFolder(tree.path("Granted"));
        vm.trashSelected();
        QCOMPARE(vm.itemCount(), 0);
        QVERIFY(inHomeTrash("a.zip"));
    }

    // Protected folders (Desktop, Documents, a folder inside them, the system's) are
    // never granted: nothing inside them would ever be listed. The screen does not offer
    // them, asking for one says why without opening the chooser, and one chosen in the
    // chooser is named and left out while the others are granted.
    void protectedFoldersAreNotGranted()
    {
        FixtureTree tree(home());
        const QString documents = tree.folder("Documents");
        const QString inside = tree.folder("Documents/Invoices");
        tree.folder("Desktop");
        const QString work = tree.folder("Work");
        QVERIFY(!FolderCleanerViewModel::offersHomeFolder(QStringLiteral("Desktop")));
        QVERIFY(!FolderCleanerViewModel::offersHomeFolder(QStringLiteral("Documents")));
        QVERIFY(FolderCleanerViewModel::offersHomeFolder(QStringLiteral("Work")));
        auto chooser = std::make_unique<ScriptedFolderChooser>();
        chooser->answers = {{documents, work, inside, QStringLiteral("/etc")}};
        ScriptedFolderChooser &script = *chooser;
        Service<FolderChooser>::set(std::move(chooser));
        FolderCleanerViewModel vm;

        vm.grantHomeFolder(QStringLiteral("Desktop"));
        QCoreApplication::processEvents();
        QVERIFY(script.requests.isEmpty());
        QCOMPARE(vm.message(), std::optional<QString>(QStringLiteral(
                                   "Desktop was not added: Brinmoor never cleans inside your personal folders or the "
                                   "system's folders.")));
        QCOMPARE(vm.shownFolders().size(), 1); // Downloads

        QStringList messages;
        connect(&vm, &FolderCleanerViewModel::messageChanged, this, [&] { messages << vm.messageText(); });
        vm.grantAccess(QString());
        QTRY_COMPARE(vm.shownFolders().size(), 2);
        QCOMPARE(vm.shownFolders().last().path(), work);
        QCOMPARE(messages.size(), 3);
        QVERIFY(messages[0].startsWith(QStringLiteral("Documents was not added")));
        QVERIFY(messages[1].startsWith(QStringLiteral("Invoices was not added")));
        QVERIFY(messages[2].startsWith(QStringLiteral("etc was not added")));
        Service<FolderChooser>::set(nullptr);
    }

    // The chooser opens for several folders with the grant label, where it was asked
    // to; each chosen folder is granted, and one that cannot be kept is named.
    void grantingThroughTheChooser()
    {
        FixtureTree tree(home());
        const QString a = tree.folder("A");
        const QString c = tree.folder("C");
        auto chooser = std::make_unique<ScriptedFolderChooser>();
        chooser->answers = {{a, tree.path("Gone"), c}, {}};
        ScriptedFolderChooser &script = *chooser;
        Service<FolderChooser>::set(std::move(chooser));
        FolderCleanerViewModel vm;
        QSignalSpy folders(&vm, &FolderCleanerViewModel::foldersChanged);

        vm.grantHomeFolder(QStringLiteral("Projects"));
        QTRY_COMPARE(vm.shownFolders().size(), 3);
        QCOMPARE(script.requests.size(), 1);
        const FolderChooser::Request &request = script.requests.first();
        QCOMPARE(request.mode, FolderChooser::Mode::Folders);
        QVERIFY(request.multiple);
        QCOMPARE(request.acceptLabel, QStringLiteral("Grant access"));
        QCOMPARE(request.startFolder, home() + QStringLiteral("/Projects"));
        QCOMPARE(vm.message(), std::optional<QString>(QStringLiteral("Couldn't keep access to Gone.")));
        QVERIFY(folders.count() >= 2);

        // Dismissing the chooser changes nothing.
        vm.grantAccess(QString());
        QTRY_COMPARE(script.requests.size(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(vm.shownFolders().size(), 3);
        QVERIFY(script.requests.last().startFolder.isEmpty());
        Service<FolderChooser>::set(nullptr);
    }

    // Demo mode: the samples at once, all selected; the trash action touches no file,
    // says nothing and records nothing.
    void demoMode()
    {
        UserDefaults::standard().setBool(QStringLiteral("demo.mode"), true);
        FolderCleanerViewModel vm(FolderCleanerViewModel::Walk{}, {&demoFolderCleanItems, &demoGrantedFolders});
        QAbstractItemModelTester tester(vm.list(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(vm.hasScanned());
        QCOMPARE(vm.itemCount(), 9);
        QCOMPARE(vm.selectedCount(), 9);
        QCOMPARE(vm.examined(), 9);
        QCOMPARE(vm.items().first().name, QStringLiteral("pixelforge_3.8_amd64.deb"));
        QCOMPARE(vm.items().last().category, CleanCategory::large);
        QCOMPARE(vm.shownFolders().size(), 4);
        QVERIFY(vm.shownFolders().last().isExternal);

        vm.deselectAll();
        vm.scan(QList<GrantedFolder>{});
        QVERIFY(!vm.isScanning());
        QCOMPARE(vm.selectedCount(), 9);

        vm.trashSelected();
        QVERIFY(trashBin().asked.isEmpty());
        QCOMPARE(vm.itemCount(), 9);
        QCOMPARE(vm.message(), std::optional<QString>());
        QCOMPARE(ProgressTracker::shared().sessions(), 0);
    }
};

BRINMOOR_TEST_MAIN(TestFolderCleaner)
#include "tst_folder_cleaner.moc"
