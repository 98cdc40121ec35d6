#include "AsNobody.h"
#include "FixtureTree.h"
#include "HomeOnlyTrashBin.h"
#include "ScriptedFolderChooser.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "engine/ProgressTracker.h"
#include "engine/TrashUndo.h"
#include "modules/diskspace/largefiles/LargeFilesListModel.h"
#include "modules/diskspace/largefiles/LargeFilesViewModel.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/TrashBin.h"
#include "settings/AppSettings.h"
#include "settings/ByteCount.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <unistd.h>

namespace {

using VM = LargeFilesViewModel;

// A fixed "now" for every test: noon in local time.
const QDateTime fixedNow(QDate(2026, 6, 15), QTime(12, 0), Qt::LocalTime);

FoundFile found(const QString &name, qint64 size, std::optional<QDateTime> modified = fixedNow,
                const QString &folder = QStringLiteral("/nowhere"))
{
    return {QUuid::createUuid(), folder + '/' + name, name, size, modified};
}

QStringList names(const QList<FoundFile> &files)
{
    QStringList out;
    for (const FoundFile &f : files)
        out << f.name;
    return out;
}

// The names as the sorted list model gives them, row by row.
QStringList modelNames(const QAbstractItemModel *model)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->data(model->index(row, 0), LargeFilesListModel::NameRole).toString();
    return out;
}

QString idOf(const VM &vm, const QString &name)
{
    for (const FoundFile &f : vm.results())
        if (f.name == name)
            return f.id.toString(QUuid::WithoutBraces);
    return {};
}

VM::Services scripted(QList<FoundFile> files)
{
    VM::Services s;
    s.find = [files](const QString &, qint64, const std::optional<QDateTime> &, int) { return files; };
    return s;
}

// Both list models checked on every change for the whole test.
struct Testers
{
    explicit Testers(VM &vm)
        : results(vm.resultList(), QAbstractItemModelTester::FailureReportingMode::QtTest)
        , sorted(vm.sortedList(), QAbstractItemModelTester::FailureReportingMode::QtTest)
    {
    }
    QAbstractItemModelTester results;
    QAbstractItemModelTester sorted;
};

void scanAndWait(VM &vm, const QString &folder = QStringLiteral("/anywhere"))
{
    // A quick search may apply its result before scan() returns.
    vm.scan(folder);
    QTRY_VERIFY(!vm.isScanning());
}

} // namespace

class TestLargeFiles : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        TrashUndo::resetShared();
        TestSandbox::current()->reset();
        ProgressTracker::resetShared();
        Service<TrashBin>::set(std::make_unique<HomeOnlyTrashBin>());
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        Clock::setSource([] { return fixedNow; });
    }
    void cleanup() { Clock::setSource({}); }
    void cleanupTestCase() { TrashUndo::resetShared(); }

    // The search on a temporary HOME through the real walk: sizes from sparse files,
    // dates set on the files.
    void search_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("files");     // "relative path:bytes:days old"
        QTest::addColumn<QString>("folder");        // "", "empty" or "unreadable"
        QTest::addColumn<QStringList>("expected");  // names, as returned

        const QStringList youngAndOld{"Downloads/recent.mov:20971520:1", "Projects/old.txt:1000:365"};
        QTest::newRow("empty folder") << "Largest" << QStringList() << "empty" << QStringList();
        QTest::newRow("unreadable folder") << "Oldest" << QStringList{"locked/big.iso:209715200:400"} << "unreadable"
                                           << QStringList();
        QTest::newRow("oldest: 20 MiB of yesterday and 1 KB of a year ago")
            << "Oldest" << youngAndOld << "" << QStringList{"recent.mov", "old.txt"};
        QTest::newRow("largest: neither") << "Largest" << youngAndOld << "" << QStringList();
        QTest::newRow("largest: exactly 100 MiB qualifies, one byte less does not")
            << "Largest" << QStringList{"a/exact.bin:104857600:1", "a/short.bin:104857599:1"} << ""
            << QStringList{"exact.bin"};
        QTest::newRow("oldest: 180 days by the calendar, a day less is not old")
            << "Oldest" << QStringList{"b/day181.txt:10:181", "b/day179.txt:10:179", "b/tenmib.bin:10485760:0"} << ""
            << QStringList{"tenmib.bin", "day181.txt"};
    }
    void search()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, files);
        QFETCH(QString, folder);
        QFETCH(QStringList, expected);
        FixtureTree tree(home());
        for (const QString &entry : std::as_const(files)) {
            const QStringList parts = entry.split(':');
            tree.sparseFile(parts[0], parts[1].toLongLong());
            QVERIFY(tree.touch(parts[0], fixedNow.addDays(-parts[2].toInt())));
        }
        QString root = home();
        if (folder == "empty")
            root = tree.folder("nothing-here");
        VM::Services services = VM::defaultServices();
        if (folder == "unreadable") {
            root = tree.path("locked");
            QVERIFY(tree.chmod("locked", 0));
            if (::geteuid() == 0) {
                // Root reads every folder: the walk runs first as an unprivileged user, and
                // the view model gets what it found.
                const auto walk = VM::defaultServices().find;
                const std::optional<QDateTime> before = VM::cutoff(VM::Mode::oldest, fixedNow);
                const qint64 count = runAsNobody(
                    [&] { return qint64(walk(root, VM::oldestMinimumBytes, before, VM::resultLimit).size()); });
                QCOMPARE(count, 0);
                services.find = [](const QString &, qint64, const std::optional<QDateTime> &, int) {
                    return QList<FoundFile>();
                };
            }
        }

        VM vm(services);
        Testers testers(vm);
        vm.setModeRaw(mode);
        scanAndWait(vm, root);
        if (folder == "unreadable")
            tree.chmod("locked", 0700);
        QVERIFY(vm.hasScanned());
        QVERIFY(!vm.isScanning());
        QCOMPARE(names(vm.results()), expected);
    }

    void parameters()
    {
        QCOMPARE(VM::minimumBytes(VM::Mode::largest), 104857600);
        QCOMPARE(VM::minimumBytes(VM::Mode::oldest), 10485760);
        QVERIFY(!VM::cutoff(VM::Mode::largest, fixedNow));
        // Across the change to summer time the local time of day stays.
        const QDateTime cut = *VM::cutoff(VM::Mode::oldest, fixedNow);
        QCOMPARE(cut.date(), QDate(2025, 12, 17));
        QCOMPARE(cut.time(), QTime(12, 0));
        QCOMPARE(VM::modeFromRaw("Oldest"), VM::Mode::oldest);
        QVERIFY(!VM::modeFromRaw("oldest"));
        QCOMPARE(VM::sortFromRaw("Name"), VM::SortOption::name);
        QVERIFY(!VM::sortFromRaw("Type"));
    }

    // The orders, on the C++ list and on the list model the screen shows.
    void sorting_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("size keeps equal sizes in the scanner's order")
            << "Size" << "All types" << QStringList{"big.iso", "Banana.iso", "apple.dmg", "undated.mov", "notes.txt"};
        QTest::newRow("date: newest first, equal dates in order, undated last")
            << "Date" << "All types" << QStringList{"notes.txt", "big.iso", "Banana.iso", "apple.dmg", "undated.mov"};
        QTest::newRow("name: apple.dmg before Banana.iso")
            << "Name" << "All types" << QStringList{"apple.dmg", "Banana.iso", "big.iso", "notes.txt", "undated.mov"};
        QTest::newRow("video filter") << "Name" << "Videos" << QStringList{"undated.mov"};
        QTest::newRow("a filter matching nothing") << "Size" << "Code" << QStringList();
    }
    void sorting()
    {
        QFETCH(QString, sort);
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        // The scanner's order: largest first, equal sizes in walk order.
        VM vm(scripted({found("big.iso", 900, fixedNow.addDays(-3)), found("Banana.iso", 500, fixedNow.addDays(-5)),
                        found("apple.dmg", 500, fixedNow.addDays(-5)), found("undated.mov", 200, std::nullopt),
                        found("notes.txt", 100, fixedNow.addDays(-1))}));
        Testers testers(vm);
        scanAndWait(vm);
        vm.setSortRaw(sort);
        vm.setTypeFilterRaw(filter);
        QCOMPARE(names(vm.sortedResults()), expected);
        QCOMPARE(modelNames(vm.sortedList()), expected);
        QCOMPARE(vm.filteredCount(), expected.size());
        QCOMPARE(vm.resultCount(), 5);
        // Changing the order or the filter neither scans nor drops the ticks.
        QCOMPARE(names(vm.results()), (QStringList{"big.iso", "Banana.iso", "apple.dmg", "undated.mov", "notes.txt"}));
    }

    void totals()
    {
        VM vm(scripted({found("a.mov", std::numeric_limits<qint64>::max()), found("b.mov", 10), found("c.txt", 7)}));
        Testers testers(vm);
        QCOMPARE(vm.filteredTotalBytes(), 0);
        scanAndWait(vm);
        QCOMPARE(vm.filteredTotalBytes(), std::numeric_limits<qint64>::max());
        vm.setTypeFilter(FileTypeFilter::documents);
        QCOMPARE(vm.filteredTotalBytes(), 7);
    }

    // Ticks: selectAll follows the filter; toggling; a new result clears them; setting
    // the mode changes nothing until the next search.
    void ticks()
    {
        std::atomic_int calls = 0;
        std::optional<QDateTime> lastCutoff;
        qint64 lastMinimum = 0;
        QMutex lock;
        VM::Services s;
        s.find = [&](const QString &, qint64 minimum, const std::optional<QDateTime> &before, int limit) {
            QMutexLocker locked(&lock);
            ++calls;
            lastMinimum = minimum;
            lastCutoff = before;
            return limit == 500 ? QList<FoundFile>{found("a.mov", 300), found("b.iso", 200), found("c.mp4", 100)}
                                : QList<FoundFile>();
        };
        VM vm(s);
        Testers testers(vm);
        scanAndWait(vm);
        QCOMPARE(lastMinimum, 104857600);
        QVERIFY(!lastCutoff);

        vm.toggleSelection(idOf(vm, "b.iso"));
        vm.setTypeFilter(FileTypeFilter::video);
        vm.selectAll();
        QCOMPARE(vm.selectedFileIDList(), (QStringList{idOf(vm, "a.mov"), idOf(vm, "c.mp4")}));
        vm.toggleSelection(idOf(vm, "a.mov"));
        QCOMPARE(vm.selectedFileIDList(), QStringList{idOf(vm, "c.mp4")});
        const QModelIndex c = vm.sortedList()->index(1, 0);
        QCOMPARE(vm.sortedList()->data(c, LargeFilesListModel::NameRole).toString(), QStringLiteral("c.mp4"));
        QVERIFY(vm.sortedList()->data(c, LargeFilesListModel::SelectedRole).toBool());

        const QList<FoundFile> before = vm.results();
        vm.setModeRaw("Oldest");
        QCOMPARE(vm.mode(), VM::Mode::oldest);
        QCOMPARE(vm.results().size(), before.size());
        QCOMPARE(vm.results().first().id, before.first().id);
        QCOMPARE(vm.selectedCount(), 1);
        QCOMPARE(calls.load(), 1);

        scanAndWait(vm);
        QCOMPARE(lastMinimum, 10485760);
        QCOMPARE(lastCutoff, fixedNow.addDays(-180));
        QCOMPARE(vm.selectedCount(), 0);
        QVERIFY(vm.results().first().id != before.first().id);
    }

    // Moves with the real Trash of the sandboxed HOME: the ticked files go, hidden by
    // the filter or not, under the module's label, recorded once; undo brings them back.
    void trashSelected()
    {
        FixtureTree tree(home());
        // Below folders that are not protected (Movies and Pictures are).
        const QString movie = tree.sparseFile("Downloads/trip.mov", 300'000);
        const QString image = tree.sparseFile("Downloads/setup.dmg", 200'000);
        const QString photo = tree.sparseFile("Projects/sea.jpg", 100'000);
        QStringList asked;
        QMutex lock;
        VM::Services s = scripted({found("trip.mov", 300'000, fixedNow, tree.path("Downloads")),
                                   found("setup.dmg", 200'000, fixedNow, tree.path("Downloads")),
                                   found("sea.jpg", 100'000, fixedNow, tree.path("Projects"))});
        s.moveToTrash = [&](const QString &path, const QString &label) {
            {
                QMutexLocker locked(&lock);
                asked << path;
            }
            return TrashUndo::moveToTrash(path, label);
        };
        VM vm(s);
        Testers testers(vm);
        scanAndWait(vm);
        QSignalSpy finished(&vm, &VM::trashFinished);

        // Nothing ticked: nothing moves, nothing is recorded, the list stays.
        vm.trashSelected();
        QVERIFY(!vm.isTrashing());
        QCOMPARE(finished.count(), 0);
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 0);

        vm.toggleSelection(idOf(vm, "trip.mov"));
        vm.toggleSelection(idOf(vm, "setup.dmg"));
        vm.setTypeFilter(FileTypeFilter::images); // hides both ticked files
        QCOMPARE(names(vm.sortedResults()), QStringList{"sea.jpg"});
        // Sparse files: 500,000 bytes long, far less on disk, and only that is freed.
        const qint64 onDisk = FixtureTree::allocated(movie) + FixtureTree::allocated(image);
        QVERIFY(onDisk < 500'000);
        vm.trashSelected();
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!vm.isTrashing());
        QCOMPARE(finished.first().at(0).toInt(), 2);
        QCOMPARE(finished.first().at(1).toLongLong(), onDisk);
        QCOMPARE(asked, (QStringList{movie, image}));
        QVERIFY(!QFileInfo::exists(movie));
        QVERIFY(!QFileInfo::exists(image));
        QVERIFY(QFileInfo::exists(photo));
        QCOMPARE(names(vm.results()), QStringList{"sea.jpg"});
        QCOMPARE(vm.selectedCount(), 0);
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 2);
        QCOMPARE(ProgressTracker::shared().totalFreed(), onDisk);

        QCoreApplication::sendPostedEvents(); // the moves are recorded on the next turn
        TrashUndo::shared().commitPending();
        const auto operation = TrashUndo::shared().lastOperation();
        QVERIFY(operation.has_value());
        QCOMPARE(operation->label, QStringLiteral("module.Large & Old Files"));
        QCOMPARE(operation->entries.size(), 2);
        TrashUndo::shared().undoLast();
        QTRY_VERIFY(QFileInfo::exists(movie) && QFileInfo::exists(image));
        QCOMPARE(QFileInfo(movie).size(), 300'000);
        // The undo took its own batch back out of the statistics.
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 0);
        QCOMPARE(ProgressTracker::shared().totalFreed(), 0);
    }

    // The total, the question and the freed figure count what the disk holds: a sparse
    // file its blocks, a file listed under two names once, and one name of a file whose
    // other name stays frees nothing.
    void diskFiguresCountEachFileOnce()
    {
        FixtureTree tree(home());
        const QString image = tree.file("Downloads/disk.img", QByteArray(64 * 1024, 'i'));
        ::truncate(QFile::encodeName(image).constData(), 2'000'000'000); // 2 GB long, 64 KiB written
        const QString clip = tree.file("Projects/clip.mp4", QByteArray(256 * 1024, 'v'));
        ::truncate(QFile::encodeName(clip).constData(), 150'000'000);
        const QString copy = tree.path("Projects/clip copy.mp4");
        QVERIFY(::link(QFile::encodeName(clip).constData(), QFile::encodeName(copy).constData()) == 0);
        const qint64 imageOnDisk = FixtureTree::allocated(image);
        const qint64 clipOnDisk = FixtureTree::allocated(clip);
        QVERIFY(imageOnDisk > 0 && clipOnDisk > 0);

        VM vm(VM::defaultServices());
        Testers testers(vm);
        scanAndWait(vm, home());
        QStringList listed = names(vm.results());
        listed.sort();
        QCOMPARE(listed, (QStringList{"clip copy.mp4", "clip.mp4", "disk.img"}));
        QCOMPARE(vm.filteredTotalBytes(), imageOnDisk + clipOnDisk);

        // Both names of the clip and the image: each file once.
        vm.selectAll();
        QVariantMap question = vm.selectionQuestion();
        QCOMPARE(question.value("count").toInt(), 3);
        QCOMPARE(question.value("bytes").toLongLong(), imageOnDisk + clipOnDisk);
        QVERIFY(question.value("body").toString().contains(QStringLiteral("3 items (%1) will be moved to the Trash")
                                                               .arg(byteCountText(imageOnDisk + clipOnDisk))));

        // One name of the clip: its other name keeps the data, so nothing is freed.
        vm.setSelectedFileIDList({idOf(vm, "clip.mp4")});
        question = vm.selectionQuestion();
        QCOMPARE(question.value("bytes").toLongLong(), 0);
        QVERIFY(question.value("body").toString().contains(QStringLiteral("other names that stay")));
        QSignalSpy finished(&vm, &VM::trashFinished);
        vm.trashSelected();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).toInt(), 1);
        QCOMPARE(finished.first().at(1).toLongLong(), 0);
        QVERIFY(!QFileInfo::exists(clip));
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 1);
        QCOMPARE(ProgressTracker::shared().totalFreed(), 0);
    }

    // One file: it leaves, its tick stays, it is recorded once and the result line
    // offers Undo; a later trashSelected
    // finds nothing for the tick. A failed move keeps the row and counts nothing; a
    // failed move of a file that is gone drops the row.
    void trashOneAndFailures()
    {
        FixtureTree tree(home());
        const QString kept = tree.sparseFile("a/kept.iso", 1000);
        const QString stuck = tree.sparseFile("a/stuck.iso", 900);
        VM::Services s = scripted({found("kept.iso", 1000, fixedNow, tree.path("a")),
                                   found("stuck.iso", 900, fixedNow, tree.path("a")),
                                   found("vanished.iso", 800, fixedNow, tree.path("a"))});
        std::atomic_int moves = 0;
        s.moveToTrash = [&](const QString &path, const QString &) {
            ++moves;
            return path == kept && QFile::remove(path);
        };
        VM vm(s);
        Testers testers(vm);
        scanAndWait(vm);
        QSignalSpy finished(&vm, &VM::trashFinished);

        const QString keptId = idOf(vm, "kept.iso");
        vm.toggleSelection(keptId);
        vm.trash(keptId);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(names(vm.results()), (QStringList{"stuck.iso", "vanished.iso"}));
        QCOMPARE(vm.selectedFileIDList(), QStringList{keptId});
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 1);
        QVERIFY(vm.lastRemoval().value("message").toString().startsWith(QStringLiteral("Moved 1 item")));

        vm.trashSelected(); // the tick names no result any more
        QCOMPARE(moves.load(), 1);
        QVERIFY(!vm.isTrashing());

        vm.setSelectedFileIDs({});
        vm.selectAll();
        vm.trashSelected();
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(finished.last().at(0).toInt(), 0);
        QCOMPARE(names(vm.results()), QStringList{"stuck.iso"});
        QVERIFY(QFileInfo::exists(stuck));
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 1); // the failed ones add nothing
        // The failed move keeps its row and says why.
        QVERIFY(vm.lastRemoval().value("message").toString().contains(QStringLiteral("stuck.iso (")));
    }

    // A failed move drops the row only when nothing is left at the path; a file that can
    // merely no longer be seen (a link looping on the way) keeps its row and counts nothing.
    void failedMoveOfAFileOutOfSight_data()
    {
        QTest::addColumn<QString>("afterwards");
        QTest::addColumn<bool>("stays");
        QTest::newRow("file removed") << "removed" << false;
        QTest::newRow("folder replaced by a file") << "folderIsFile" << false;
        QTest::newRow("folder replaced by a looping link") << "loop" << true;
    }
    void failedMoveOfAFileOutOfSight()
    {
        QFETCH(QString, afterwards);
        QFETCH(bool, stays);
        FixtureTree tree(home());
        const QString file = tree.sparseFile("a/b/stuck.iso", 900);
        VM::Services s = scripted({found("stuck.iso", 900, fixedNow, tree.path("a/b"))});
        s.moveToTrash = [&](const QString &, const QString &) {
            if (afterwards == "removed") {
                QFile::remove(file);
            } else {
                QDir(tree.path("a")).rename("b", "b-aside");
                if (afterwards == "folderIsFile")
                    tree.file("a/b", "plain");
                else
                    tree.symlink("a/b", tree.path("a/b"));
            }
            return false;
        };
        VM vm(s);
        Testers testers(vm);
        scanAndWait(vm);
        QSignalSpy finished(&vm, &VM::trashFinished);
        vm.selectAll();
        vm.trashSelected();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).toInt(), 0);
        QCOMPARE(names(vm.results()), stays ? QStringList{"stuck.iso"} : QStringList());
        QCOMPARE(ProgressTracker::shared().totalFreed(), 0);
    }

    // A folder that became unreadable hides its file but did not remove it.
    void unreadableFolderIsNotGone()
    {
        FixtureTree tree(home());
        const QString file = tree.sparseFile("locked/stuck.iso", 900);
        QVERIFY(tree.chmod("locked", 0));
        const auto gone = [&] { return qint64(VM::isGone(file)); };
        const qint64 seen = ::geteuid() == 0 ? runAsNobody(gone) : gone();
        tree.chmod("locked", 0700);
        QCOMPARE(seen, 0);
        QVERIFY(!VM::isGone(file));
        QVERIFY(VM::isGone(tree.path("locked/other.iso")));
    }

    // Only the newest search applies its result; isScanning holds until then; a file
    // moved while a search ran does not come back with its result.
    void newestSearchWins()
    {
        FixtureTree tree(home());
        const QString movie = tree.sparseFile("m/trip.mov", 4000);
        // Each search waits at its own gate.
        QSemaphore gates[3];
        std::atomic_int calls = 0;
        VM::Services s;
        s.find = [&](const QString &folder, qint64, const std::optional<QDateTime> &, int) {
            gates[calls++].acquire();
            return QList<FoundFile>{found("trip.mov", 4000, fixedNow, tree.path("m")),
                                    found(folder.section('/', -1) + ".iso", 10)};
        };
        s.moveToTrash = [](const QString &path, const QString &) { return QFile::remove(path); };
        VM vm(s);
        Testers testers(vm);
        vm.scan("/first");
        QTRY_COMPARE(calls.load(), 1);
        vm.scan("/second");
        QTRY_COMPARE(calls.load(), 2);
        gates[1].release();
        QTRY_VERIFY(vm.hasScanned());
        QVERIFY(!vm.isScanning());
        QCOMPARE(names(vm.results()), (QStringList{"trip.mov", "second.iso"}));

        // A third search starts, the movie moves, then the search's result arrives.
        QSignalSpy finished(&vm, &VM::trashFinished);
        vm.scan("/third");
        QTRY_COMPARE(calls.load(), 3);
        vm.trash(idOf(vm, "trip.mov"));
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!QFileInfo::exists(movie));
        QVERIFY(vm.isScanning());
        gates[2].release();
        QTRY_VERIFY(!vm.isScanning());
        QCOMPARE(names(vm.results()), QStringList{"third.iso"});

        // The slow first search ends last and changes nothing.
        gates[0].release();
        QTest::qWait(50);
        QCOMPARE(names(vm.results()), QStringList{"third.iso"});
        QVERIFY(!vm.isScanning());
    }

    void chooseFolder()
    {
        auto chooser = std::make_unique<ScriptedFolderChooser>();
        ScriptedFolderChooser *dialog = chooser.get();
        dialog->answers.append({QStringLiteral("/media/disk/Projects")});
        Service<FolderChooser>::set(std::move(chooser));
        QStringList searched;
        QMutex lock;
        VM::Services s = VM::defaultServices();
        s.find = [&](const QString &folder, qint64, const std::optional<QDateTime> &, int) {
            QMutexLocker locked(&lock);
            searched << folder;
            return QList<FoundFile>();
        };
        VM vm(s);
        vm.chooseFolderAndScan();
        QTRY_VERIFY(vm.hasScanned());
        QCOMPARE(searched, QStringList{"/media/disk/Projects"});
        QCOMPARE(dialog->requests.size(), 1);
        QVERIFY(!dialog->requests.first().multiple);
        QCOMPARE(dialog->requests.first().mode, FolderChooser::Mode::Folders);
        QCOMPARE(dialog->requests.first().acceptLabel, QStringLiteral("Scan"));

        vm.chooseFolderAndScan(); // dismissed: nothing starts
        QTRY_COMPARE(dialog->requests.size(), 2);
        QCoreApplication::processEvents();
        QVERIFY(!vm.isScanning());
        QCOMPARE(searched.size(), 1);
    }

    // The assistant's text names only junk-like files.
    void summary_data()
    {
        QTest::addColumn<int>("junk");
        QTest::addColumn<int>("personal");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("tail");

        QTest::newRow("45 junk-like among 60") << 45 << 15 << 40 << "(15 other large files";
        QTest::newRow("nothing") << 0 << 0 << 0 << "(0 other large files";
        QTest::newRow("only personal files") << 0 << 3 << 0 << "(3 other large files";
    }
    void summary()
    {
        QFETCH(int, junk);
        QFETCH(int, personal);
        QFETCH(int, lines);
        QFETCH(QString, tail);
        QList<FoundFile> files;
        for (int i = 0; i < junk; ++i)
            files << found(QStringLiteral("setup-%1.dmg").arg(i), 2'000'000);
        for (int i = 0; i < personal; ++i)
            files << found(QStringLiteral("Thesis draft %1.pdf").arg(i), 1'000'000);
        VM vm(scripted(files));
        scanAndWait(vm);
        const QString text = vm.assistantSummary();
        const QString closing = tail + " were withheld because they are personal documents.)";
        QVERIFY(text.endsWith("\n\n" + closing));
        const QString head = text.left(text.size() - closing.size() - 2);
        QCOMPARE(head.isEmpty() ? 0 : head.split('\n').size(), lines);
        QVERIFY(!text.contains("Thesis"));
        if (lines > 0)
            QCOMPARE(head.split('\n').first(), QStringLiteral("setup-0.dmg \u2014 2 MB \u2014 installer"));
        if (junk == 0 && personal == 0)
            QCOMPARE(text, "\n\n" + closing);
    }

    void summaryZeroBytes()
    {
        VM vm(scripted({found("empty.dmg", 0), found("run.log", 1500)}));
        scanAndWait(vm);
        QCOMPARE(vm.assistantSummary(),
                 QStringLiteral("empty.dmg \u2014 0 KB \u2014 installer\nrun.log \u2014 2 KB \u2014 log\n\n(0 other "
                                "large files were withheld because they are personal documents.)"));
    }
};

BRINMOOR_TEST_MAIN(TestLargeFiles)
#include "tst_largefiles.moc"
