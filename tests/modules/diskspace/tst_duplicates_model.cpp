/*
 * Exercises the duplicate finder's view model, from scanning and choosing what to keep to removal
 * and its totals. Most cases hand it a table of service functions that answer from prepared lists
 * and note each request, so the view model's own threading and event delivery run while the
 * results stay known. A case fills the tables, scans them in, acts, waits for the idle flags or
 * the removal signal, then compares the lists, the noted requests and the shared progress totals.
 * The scripted services must outlive the view model, so they are declared before it. Shared stores
 * are reset before each case because the totals are checked as absolute numbers.
 */
#include "BindMount.h"
#include "FixtureTree.h"
#include "ScriptedFolderChooser.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "engine/ProgressTracker.h"
#include "engine/Shredder.h"
#include "modules/diskspace/duplicates/DuplicateFinder.h"
#include "modules/diskspace/duplicates/DuplicateFinderViewModel.h"
#include "settings/ByteCount.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settingsui/DemoData.h"

#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <map>
#include <memory>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using VM = DuplicateFinderViewModel;

// Makes a record without touching the disk, so the path may be invented. Each call draws a new id:
// two calls with one path give two records of the same file, which the tests use to tell matching
// by path from matching by id. The name is the text after the last slash, so "/x/eight" gives
// "eight". Leaving out the time makes the copy undated.
DuplicateFile member(const QString &path, qint64 size, std::optional<QDateTime> modified = std::nullopt)
{
    DuplicateFile f;
    f.id = QUuid::createUuid();
    f.path = path;
    f.name = path.section('/', -1);
    f.sizeBytes = size;
    f.modified = modified;
    return f;
}

// A member as a scan reads an existing file.
DuplicateFile onDisk(const QString &path)
{
    // lstat describes a link itself, not its target. Callers pass a path they have just created,
    // since the structure is filled only when the call succeeds.
    struct stat st;
    ::lstat(QFile::encodeName(path).constData(), &st);
    // Seconds and nanoseconds become whole milliseconds, the remainder cut off: 12 s and
    // 345,678,901 ns give 12,345. The seconds are widened before the multiplication so that it is
    // done in 64 bits.
    const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
    return member(path, qint64(st.st_size), QDateTime::fromMSecsSinceEpoch(ms));
}

// The caller picks the id, so two folders can report groups under the same one. No keeper is set,
// which leaves the choice to the view model's own rule until a test calls setKeeper.
DuplicateGroup exactGroup(const QString &id, const QList<DuplicateFile> &files)
{
    DuplicateGroup g;
    g.id = id;
    // The first member speaks for the group, so callers pass files of equal size. An empty list
    // gives 0 instead of reading a first element that is not there.
    g.sizeBytes = files.isEmpty() ? 0 : files.first().sizeBytes;
    g.files = files;
    return g;
}

// The id is random, so a test that needs it reads it back from the view model. No size is set for
// the group, because similar files may differ in length.
SimilarFileFinder::Group similarGroup(const QList<DuplicateFile> &files)
{
    SimilarFileFinder::Group g;
    g.id = QUuid::createUuid();
    g.files = files;
    return g;
}

// Finders answering from tables per folder, removals that record what they were asked
// and do it (or fail), on the worker threads the view model uses.
struct Script
{
    // Guards the tables and the records while finders and removals run on pool threads. It is held
    // for each lookup or note, but not while a finder waits at its gate.
    QMutex mutex;
    // Keyed by the scanned folder. A folder without an entry answers with an empty list, which
    // counts as a scan that found nothing.
    QHash<QString, QList<DuplicateGroup>> exact;
    QHash<QString, QList<SimilarFileFinder::Group>> similar;
    QStringList exactAsked;
    QStringList similarAsked;
    QStringList trashed;
    QStringList shredded;
    QStringList labels;
    // Paths for which both the move and the shred report failure and leave the file alone. They
    // can be added after the scan, since the set is looked at when the removal runs.
    QSet<QString> failing;
    // Per folder: the finder waits for one release before it answers.
    std::map<QString, std::unique_ptr<QSemaphore>> gates;
    // Creates the folder's gate with no permits, so a finder that reaches it blocks until the test
    // releases it. Call this before starting the scan: the finders only look a gate up and run
    // straight through when there is none. The reference stays valid as more gates are added,
    // because the map holds pointers. Exact and similar scans of one folder share a gate.
    QSemaphore &gate(const QString &root)
    {
        QMutexLocker lock(&mutex);
        auto &g = gates[root];
        if (!g)
            g = std::make_unique<QSemaphore>();
        return *g;
    }
    // A test that stops early still lets every finder finish before the gates go.
    ~Script()
    {
        // The gates open before the wait below, or a finder still blocked at one would keep the
        // pool busy for good. The count is far above the number of finders any test starts on a
        // gate.
        for (auto &g : gates)
            g.second->release(1000);
        // The finders use this object's mutex and tables, so its members may be destroyed only
        // after the pool has run dry. A destructor's body runs before its members go, which gives
        // that order.
        QThreadPool::globalInstance()->waitForDone();
    }

    // The functions capture this object by pointer. Copies of the table, such as the one a test
    // alters before building its view model, therefore still read and write the same lists.
    VM::Services services()
    {
        VM::Services s;
        s.findExact = [this](const QString &root) {
            QSemaphore *gate = nullptr;
            {
                // The request is noted before any waiting, so a test can tell that a finder has
                // started while it is still held at its gate.
                QMutexLocker lock(&mutex);
                exactAsked << root;
                const auto found = gates.find(root);
                gate = found == gates.end() ? nullptr : found->second.get();
            }
            // The wait happens with the mutex free. Holding it here would stop a second finder
            // from noting its own request, and the overlapping-scan tests need two finders waiting
            // at once.
            if (gate)
                gate->acquire();
            QMutexLocker lock(&mutex);
            // Counted just before the answer is returned, so the number says that the finder is
            // done, not that the view model has received the result. Tests that rely on it wait a
            // little longer for delivery.
            ++answered;
            return exact.value(root);
        };
        // Works like the exact finder, gate included, but does not add to the answered count.
        s.findSimilar = [this](const QString &root) {
            QSemaphore *gate = nullptr;
            {
                QMutexLocker lock(&mutex);
                similarAsked << root;
                const auto found = gates.find(root);
                gate = found == gates.end() ? nullptr : found->second.get();
            }
            if (gate)
                gate->acquire();
            QMutexLocker lock(&mutex);
            return similar.value(root);
        };
        s.moveToTrash = [this](const QString &path, const QString &label) {
            QMutexLocker lock(&mutex);
            // The label is noted before the failure check, so a refused move leaves a label but no
            // entry among the trashed paths.
            labels << label;
            if (failing.contains(path))
                return false;
            trashed << path;
            // The file really goes, so later existence checks and the view model's own look at the
            // disk see the effect. The return value does not depend on it: an invented path still
            // counts as moved.
            QFile::remove(path);
            return true;
        };
        s.shred = [this](const QString &path) {
            QMutexLocker lock(&mutex);
            if (failing.contains(path))
                return false;
            shredded << path;
            QFile::remove(path);
            return true;
        };
        // Answers before it returns, on the calling thread, so a test can check right after the
        // call that scanning has begun. An empty list plays the part of a cancelled dialog.
        s.chooseFolders = [this](QObject *, std::function<void(const QStringList &)> answer) {
            answer(chosen);
        };
        return s;
    }
    QStringList chosen;
    // Atomic because the test thread polls it without taking the mutex. Only exact finders count.
    std::atomic_int answered{0};
};

// The row maps of the first exact or similar card, by path.
QHash<QString, QVariantMap> rowsByPath(const QVariantList &cards)
{
    // Reads the first card only, so there must be at least one. Rows are keyed by their shown
    // path, and a second row with the same path would replace the first.
    QHash<QString, QVariantMap> out;
    for (const QVariant &file : cards.first().toMap().value("files").toList())
        out.insert(file.toMap().value("path").toString(), file.toMap());
    return out;
}

// A missing or unreadable file gives an empty array, so comparing the result with non-empty
// content also proves that the file is still there.
QByteArray readBack(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList pathsOf(const QList<DuplicateFile> &files)
{
    QStringList out;
    for (const auto &f : files)
        out << f.path;
    return out;
}

// Each group is named by its first member, so groups need at least one. The fixtures give a
// group's first member a name that tells it from the others, which turns an order of groups into a
// list of words.
QStringList firstNames(const QList<DuplicateGroup> &groups)
{
    QStringList out;
    for (const auto &g : groups)
        out << g.files.first().name;
    return out;
}

} // namespace

// Qt Test runs the private slots as tests and takes rows for them from the slots ending in _data.
// The helpers stay outside that section so that they are not run as tests themselves.
class TestDuplicatesModel : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }

    void waitIdle(VM &vm)
    {
        // Polls while the event loop runs, which a plain blocking wait would not do: results reach
        // the view model through that loop. The three flags must be clear at the same moment, so
        // this covers both kinds of scan and a removal.
        QTRY_VERIFY(!vm.isScanning() && !vm.isScanningSimilar() && !vm.isRemoving());
    }
    // Scans the given exact and similar groups into the view model.
    void load(VM &vm, Script &script, const QList<DuplicateGroup> &exact,
              const QList<SimilarFileFinder::Group> &similar = {})
    {
        // The folder is only a key into the tables and is never opened. Both scans run even when
        // one list is empty, so afterwards each counts as done. The tables are filled first
        // because the finders may read them as soon as the scans start.
        script.exact.insert("/fixture", exact);
        script.similar.insert("/fixture", similar);
        vm.scanExact({"/fixture"});
        vm.scanSimilar("/fixture");
        waitIdle(vm);
    }

private Q_SLOTS:
    // Runs before each test and before each row of a test with data. The progress store must start
    // from nothing because tests compare its totals directly, and the language is fixed because
    // several of them compare English wording.
    void init()
    {
        TestSandbox::current()->reset();
        ProgressTracker::resetShared();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }

    void demoMode()
    {
        // Set before the view model is built, since the samples must already be there at the first
        // check, with no scan having run.
        UserDefaults::standard().setValue(QStringLiteral("demo.mode"), true);
        Script script;
        script.chosen = {"/chosen"};
        VM vm(script.services(), &demoDuplicateGroups);
        QVERIFY(vm.hasScanned());
        QCOMPARE(vm.groups().size(), 4);
        QCOMPARE(vm.groups().first().id, QStringLiteral("sha256:9f2c41b7e8a0"));
        int members = 0;
        for (const auto &g : vm.groups())
            members += int(g.files.size());
        QCOMPARE(members, 11);
        vm.scan("/somewhere");
        QVERIFY(!vm.isScanning());
        QCOMPARE(vm.groups().size(), 4);
        // The chooser and the similar scan look at the real disk.
        vm.chooseFoldersAndScan();
        vm.scanSimilar("/pictures");
        waitIdle(vm);
        // The folder passed to scan() above is missing from the requests: in demo mode that call
        // reaches no finder and leaves the four samples in place, while a folder picked by the
        // user is really searched.
        QCOMPARE(script.exactAsked, QStringList{"/chosen"});
        QCOMPARE(script.similarAsked, QStringList{"/pictures"});
    }

    // The result keeps the order of choosing and drops a folder that lies inside another,
    // whichever came first. With "/a/x/in", "/b", "/a/x" the first entry falls to the third, which
    // keeps its own place after "/b". "/a/xy" is not inside "/a/x", so the comparison has to
    // respect the separator and not just the leading characters.
    void outermostFolders_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("scanned");
        QTest::newRow("two apart") << QStringList{"/a/x", "/a/y"} << QStringList{"/a/x", "/a/y"};
        QTest::newRow("the same twice") << QStringList{"/a/x", "/a/x/"} << QStringList{"/a/x"};
        QTest::newRow("inner first") << QStringList{"/a/x/in", "/b", "/a/x"} << QStringList{"/b", "/a/x"};
        QTest::newRow("a name that only begins alike") << QStringList{"/a/x", "/a/xy"} << QStringList{"/a/x", "/a/xy"};
        QTest::newRow("everything under the root") << QStringList{"/srv", "/"} << QStringList{"/"};
        QTest::newRow("relative left out") << QStringList{"rel", "/z"} << QStringList{"/z"};
    }
    void outermostFolders()
    {
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, scanned);
        QCOMPARE(VM::outermostFolders(chosen), scanned);
    }

    // Chosen folders are scanned one after another, their groups in folder order; a
    // folder inside another is not scanned again.
    void chosenFoldersScannedInOrder()
    {
        Script script;
        script.exact.insert("/one", {exactGroup("d", {member("/one/a", 5), member("/one/b", 5)})});
        script.exact.insert("/two", {exactGroup("d", {member("/two/a", 5), member("/two/b", 5)})});
        // The third folder lies inside the first, so two requests are expected, not three. "/two"
        // comes before "/one" to tell the order of choosing from an alphabetical one.
        script.chosen = {"/two", "/one", "/two/inner"};
        VM vm(script.services(), {});
        // Watches the whole run: two folders are scanned, yet the change is announced once, not
        // once per folder.
        QSignalSpy scanned(&vm, &VM::hasScannedChanged);
        vm.chooseFoldersAndScan();
        QVERIFY(vm.isScanning());
        waitIdle(vm);
        QCOMPARE(script.exactAsked, (QStringList{"/two", "/one"}));
        QCOMPARE(vm.groups().size(), 2);
        QCOMPARE(vm.groups()[0].files.first().path, QStringLiteral("/two/a"));
        QCOMPARE(vm.groups()[1].files.first().path, QStringLiteral("/one/a"));
        QVERIFY(vm.hasScanned());
        QCOMPARE(scanned.size(), 1);
        // A group id found under two folders: the keeper goes to the first only.
        const QUuid second = vm.groups()[0].files[1].id;
        vm.setKeeper(QStringLiteral("d"), second);
        QCOMPARE(vm.groups()[0].keeperID, std::optional<QUuid>(second));
        QVERIFY(!vm.groups()[1].keeperID);
        // A cancelled chooser starts nothing.
        script.chosen.clear();
        vm.chooseFoldersAndScan();
        QVERIFY(!vm.isScanning());
    }

    // Through the desktop's chooser and the real finder: a chosen folder inside another
    // chosen one is scanned once, so its copies form one group with one keeper.
    void nestedChosenFolderScannedOnce()
    {
        FixtureTree tree(home());
        const QByteArray content(1'200'000, 'q');
        tree.file("Work/a.bin", content);
        tree.file("Work/Inner/b.bin", content);
        auto chooser = std::make_unique<ScriptedFolderChooser>();
        // The reference is taken before the pointer is handed over. The object itself does not
        // move, so the test can still read its requests until the service is cleared at the end.
        ScriptedFolderChooser &scripted = *chooser;
        // The inner folder is answered first, so the outer one has to displace an entry already
        // taken. If both were scanned, the same pair of files could not end up as one group of
        // two.
        scripted.answers.append({tree.path("Work/Inner"), tree.path("Work")});
        Service<FolderChooser>::set(std::move(chooser));
        VM vm(VM::defaultServices(), {});
        // Connected before the scan starts, so the signal cannot be missed.
        QSignalSpy scanned(&vm, &VM::hasScannedChanged);
        vm.chooseFoldersAndScan();
        QVERIFY(scanned.wait(10000));
        QCOMPARE(scripted.requests.size(), 1);
        QCOMPARE(scripted.requests.first().mode, FolderChooser::Mode::Folders);
        QVERIFY(scripted.requests.first().multiple);
        QCOMPARE(scripted.requests.first().acceptLabel, QStringLiteral("Scan"));
        QCOMPARE(vm.groups().size(), 1);
        QCOMPARE(vm.groups().first().files.size(), 2);
        Service<FolderChooser>::set(nullptr);
    }

    // A group is shown when at least one member passes the filter. The photo group pairs a .jpg
    // with a .bak, so it appears under both "Images" and "Other", while the .zip group appears
    // under neither.
    void typeFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("all") << "All types" << QStringList{"clip.mov", "photo.jpg", "notes.zip"};
        QTest::newRow("images") << "Images" << QStringList{"photo.jpg"};
        QTest::newRow("video") << "Videos" << QStringList{"clip.mov"};
        QTest::newRow("other") << "Other" << QStringList{"photo.jpg"};
        QTest::newRow("code: nothing") << "Code" << QStringList{};
    }
    void typeFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        Script script;
        VM vm(script.services(), {});
        load(vm, script,
             {exactGroup("m", {member("/f/clip.mov", 8), member("/g/clip.mov", 8)}),
              exactGroup("p", {member("/f/photo.jpg", 4), member("/f/photo.jpg.bak", 4)}),
              exactGroup("z", {member("/f/notes.zip", 2), member("/g/notes.zip", 2), member("/h/notes.zip", 2)})});
        vm.setTypeFilterRaw(filter);
        QCOMPARE(firstNames(vm.filteredGroups()), shown);
        // The totals follow the filter, so they are summed again from the groups shown.
        // Unfiltered, the clips can free 8 bytes, the photos 4 and the three archives 2 × 2 = 4:
        // 16 in all, with 8 as the largest.
        qint64 wasted = 0, largest = 0;
        for (const auto &g : vm.filteredGroups()) {
            wasted += g.reclaimableBytes();
            largest = std::max(largest, g.reclaimableBytes());
        }
        QCOMPARE(vm.wastedBytes(), wasted);
        QCOMPARE(vm.largestGroupWaste(), largest);
        // A shown group keeps its members that do not pass.
        for (const auto &g : vm.filteredGroups())
            if (g.id == "p")
                QCOMPARE(g.files.size(), 2);
        // The view's list holds the same groups.
        QCOMPARE(vm.sortedGroupsForView().size(), shown.size());
    }

    void sorting_data()
    {
        const QDateTime now = QDateTime::currentDateTime();
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QList<DuplicateGroup>>("groups");
        QTest::addColumn<QStringList>("order");
        // Waste is what removing the spare copies gives back, not the size of one file: three
        // files of 5 MB free 10 MB, two of 8 MB free 8 MB, so "five" leads.
        QTest::newRow("largest waste") << "Largest Waste"
            << QList<DuplicateGroup>{exactGroup("a", {member("/x/eight", 8'000'000), member("/y/eight", 8'000'000)}),
                                     exactGroup("b", {member("/x/five", 5'000'000), member("/y/five", 5'000'000),
                                                      member("/z/five", 5'000'000)})}
            << QStringList{"five", "eight"};
        // A group is as old as its latest copy. "mixed" holds a ten-year-old copy and one from
        // yesterday, so it counts as yesterday's and comes last under "Oldest". A group without
        // dates goes first there and last under "Newest".
        const auto dated = QList<DuplicateGroup>{
            exactGroup("a", {member("/x/lastyear", 1, now.addYears(-1)), member("/y/lastyear", 1, now.addYears(-1))}),
            exactGroup("b", {member("/x/undated", 1), member("/y/undated", 1)}),
            exactGroup("c", {member("/x/mixed", 1, now.addYears(-10)), member("/y/mixed", 1, now.addDays(-1))}),
            exactGroup("d", {member("/x/twoyears", 1, now.addYears(-2)), member("/y/twoyears", 1, now.addYears(-2))})};
        QTest::newRow("oldest: by the latest copy, undated first") << "Oldest" << dated
            << QStringList{"undated", "twoyears", "lastyear", "mixed"};
        QTest::newRow("newest: undated last") << "Newest" << dated
            << QStringList{"mixed", "lastyear", "twoyears", "undated"};
        // "Alpha" and "alpha" are equal once case is ignored, so their order can only come from
        // the stored list. The sort has to be stable for this row to hold.
        QTest::newRow("name: case ignored, ties keep order") << "Name"
            << QList<DuplicateGroup>{exactGroup("1", {member("/x/beta", 1), member("/y/beta", 1)}),
                                     exactGroup("2", {member("/x/Alpha", 1), member("/y/Alpha", 1)}),
                                     exactGroup("3", {member("/x/alpha", 1), member("/z/alpha", 1)})}
            << QStringList{"Alpha", "alpha", "beta"};
    }
    void sorting()
    {
        QFETCH(QString, sort);
        QFETCH(QList<DuplicateGroup>, groups);
        QFETCH(QStringList, order);
        Script script;
        VM vm(script.services(), {});
        load(vm, script, groups);
        // Set after the scan, so the order must be worked out from the stored groups when asked
        // for, not fixed when the results arrive.
        vm.setSortRaw(sort);
        QCOMPARE(vm.sortRaw(), sort);
        QCOMPARE(firstNames(vm.sortedGroups()), order);
        // The stored list keeps the finder's order.
        QCOMPARE(vm.groups().first().id, groups.first().id);
    }

    void similarSortComparesTotals()
    {
        Script script;
        VM vm(script.services(), {});
        // Three files of 1 MB total 3 MB and two of 3 MB total 6 MB, so the pair comes first
        // although it has fewer members and was found later.
        load(vm, script, {},
             {similarGroup({member("/s/small", 1'000'000), member("/s/small2", 1'000'000), member("/s/small3", 1'000'000)}),
              similarGroup({member("/s/large", 3'000'000), member("/s/large2", 3'000'000)})});
        const auto sorted = vm.sortedSimilarGroups();
        QCOMPARE(sorted.first().files.first().name, QStringLiteral("large"));
    }

    void assistantTexts()
    {
        Script script;
        VM vm(script.services(), {});
        QList<DuplicateGroup> many;
        // Zero-byte files free nothing, yet this group heads both texts below, so the texts follow
        // the stored order here. With the 49 groups added next there are 50, more than either text
        // lists: the summary stops at 40 lines and the context at 30 blocks.
        many << exactGroup("empty", {member("/x/empty.txt", 0), member("/y/empty.txt", 0), member("/z/empty.txt", 0)});
        for (int i = 1; i < 50; ++i)
            many << exactGroup(QString::number(i), {member(home() + QStringLiteral("/d/f%1.bin").arg(i), 2'000'000),
                                                    member(QStringLiteral("/srv/f%1.bin").arg(i), 2'000'000)});
        // Before any scan the summary is an empty string, not a heading over nothing.
        QCOMPARE(vm.assistantSummary(), QString());
        load(vm, script, many);
        const QStringList lines = vm.assistantSummary().split('\n');
        QCOMPARE(lines.size(), 40);
        QCOMPARE(lines.first(), QString::fromUtf8("3 copies (0 KB each) — empty.txt"));
        QCOMPARE(lines[1], QString::fromUtf8("2 copies (2 MB each) — f1.bin"));

        const QStringList blocks = vm.attributionContext().split("\n\n");
        QCOMPARE(blocks.size(), 30);
        QCOMPARE(blocks[0], QStringLiteral("3 copies of \"empty.txt\" (0 KB each):\n    /x/empty.txt\n    /y/empty.txt\n    /z/empty.txt"));
        // Paths below the home folder leave the machine as "~/…".
        QCOMPARE(blocks[1], QStringLiteral("2 copies of \"f1.bin\" (2 MB each):\n    ~/d/f1.bin\n    /srv/f1.bin"));
        QVERIFY(!vm.attributionContext().contains(home()));
    }

    void singleDelete_data()
    {
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("shred");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("groupsLeft");
        QTest::newRow("two copies: the group goes") << 2 << false << false << 0;
        QTest::newRow("three copies: two stay") << 3 << false << false << 1;
        QTest::newRow("shredded") << 2 << true << false << 0;
        QTest::newRow("a failed move stays") << 2 << false << true << 1;
        QTest::newRow("a refused shred stays") << 2 << true << true << 1;
    }
    void singleDelete()
    {
        QFETCH(int, copies);
        QFETCH(bool, shred);
        QFETCH(bool, fails);
        QFETCH(int, groupsLeft);
        FixtureTree tree(home());
        QList<DuplicateFile> files;
        for (int i = 0; i < copies; ++i)
            files << onDisk(tree.sizedFile(QStringLiteral("c%1/data.bin").arg(i), 1000));
        Script script;
        VM vm(script.services(), {});
        // The same file in a similar group is another record.
        load(vm, script, {exactGroup("g", files)}, {similarGroup({member(files[0].path, 1000), member(files[1].path, 1000)})});
        const DuplicateFile target = vm.groups().first().files.first();
        // Added after the scan and before the confirmation: the record is listed as usual, and the
        // failure shows only when the removal is tried.
        if (fails)
            script.failing.insert(target.path);
        // Measured now because the file is gone afterwards. A 1,000-byte file takes whole blocks,
        // for instance 4,096 bytes where blocks are 4 KiB, so this usually differs from its
        // length. From here on the name hides the helper function of the same name.
        const qint64 onDisk = FixtureTree::allocated(target.path);
        vm.requestDelete(target.id.toString(QUuid::WithoutBraces), false);
        QCOMPARE(vm.pendingDelete()->id, target.id);
        QCOMPARE(vm.pendingDeleteForView().value("name").toString(), QStringLiteral("data.bin"));
        QSignalSpy finished(&vm, &VM::removalFinished);
        vm.confirmPendingDelete(shred);
        // The question is closed as soon as it is confirmed, before the worker has finished, so it
        // cannot be confirmed twice.
        QVERIFY(!vm.pendingDelete());
        QVERIFY(finished.wait());
        // A single copy left over is no duplicate, so two copies minus one means no group, while
        // three minus one still leaves a group of two.
        QCOMPARE(vm.groups().size(), groupsLeft);
        QCOMPARE((shred ? script.shredded : script.trashed), fails ? QStringList{} : QStringList{target.path});
        QCOMPARE((shred ? script.trashed : script.shredded), QStringList{});
        if (!shred)
            QCOMPARE(script.labels, QStringList{"module.Duplicates"});
        QCOMPARE(ProgressTracker::shared().totalFreed(), fails ? 0 : onDisk); // its blocks, not its length
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), fails ? 0 : 1);
        if (groupsLeft == 1)
            QCOMPARE(vm.groups().first().files.size(), fails ? copies : copies - 1);
        // The similar list is another list: its record of the file stays.
        QCOMPARE(vm.similarGroups().size(), 1);
        QCOMPARE(vm.similarGroups().first().files.size(), 2);
    }

    void deleteWithNothingPendingOrCancelled()
    {
        Script script;
        VM vm(script.services(), {});
        load(vm, script, {exactGroup("g", {member("/x/a", 10), member("/y/a", 10)})});
        QSignalSpy finished(&vm, &VM::removalFinished);
        // Nothing has been asked for yet, so this must do nothing. The confirmation after the
        // cancelled request must do the same, even though it asks for a shred.
        vm.confirmPendingDelete(false);
        vm.requestDelete(vm.groups().first().files.first().id.toString(QUuid::WithoutBraces), false);
        vm.cancelPendingDelete();
        QVERIFY(!vm.pendingDelete());
        vm.confirmPendingDelete(true);
        // Gives a removal started by mistake a chance to deliver its signal before the count of
        // signals is checked.
        QCoreApplication::processEvents();
        QVERIFY(!vm.isRemoving());
        QCOMPARE(finished.size(), 0);
        QCOMPARE(vm.groups().first().files.size(), 2);
        QCOMPARE(ProgressTracker::shared().sessions(), 0);
    }

    // Three exact copies of 1,000 bytes, and a similar pair of 300 and 500 bytes whose
    // second image is kept: 2,300 bytes shown, their blocks counted, three items, recorded once.
    void removeAllExample()
    {
        FixtureTree tree(home());
        QList<DuplicateFile> exact;
        for (const char *n : {"a/doc.bin", "b/doc.bin", "c/doc.bin"})
            exact << onDisk(tree.sizedFile(n, 1000));
        const DuplicateFile small = onDisk(tree.sizedFile("p/small.png", 300));
        const DuplicateFile large = onDisk(tree.sizedFile("p/large.png", 500));
        Script script;
        VM vm(script.services(), {});
        load(vm, script, {exactGroup("e", exact)}, {similarGroup({small, large})});
        vm.setSimilarKeeper(vm.similarGroups().first().id, large.id);
        // Listens to the shared store, to show that exact and similar removals made in one go are
        // recorded as a single session.
        QSignalSpy sessions(&ProgressTracker::shared(), &ProgressTracker::sessionsChanged);
        QSignalSpy finished(&vm, &VM::removalFinished);
        const qint64 onDisk =
            FixtureTree::allocated(exact[1].path) + FixtureTree::allocated(exact[2].path) + FixtureTree::allocated(small.path);
        // The question before it names the count and what the disk gets back.
        const QVariantMap question = vm.removeAllQuestion();
        QCOMPARE(question.value("count").toInt(), 3);
        QCOMPARE(question.value("bytes").toLongLong(), onDisk);
        vm.trashAllDuplicates();
        QVERIFY(finished.wait());
        QCOMPARE(finished.first().at(0).toInt(), 3);
        // The signal carries the lengths of the files, 1,000 + 1,000 + 300, while the progress
        // store below gets their blocks.
        QCOMPARE(finished.first().at(1).toLongLong(), 2300);
        // Exact groups are worked through before similar ones, members in list order. The first
        // exact copy and the chosen image are missing because they are the ones kept.
        QCOMPARE(script.trashed, (QStringList{exact[1].path, exact[2].path, small.path}));
        QVERIFY(QFile::exists(exact[0].path) && QFile::exists(large.path));
        QCOMPARE(ProgressTracker::shared().totalFreed(), onDisk);
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 3);
        QCOMPARE(sessions.size(), 1);
        QVERIFY(vm.groups().isEmpty() && vm.similarGroups().isEmpty());
        QVERIFY(vm.hasScanned() && vm.hasScannedSimilar());
        // With every group gone the screen still says what happened, with Undo.
        QVERIFY2(vm.lastRemoval().value("message").toString().startsWith(
                     QStringLiteral("Moved 3 items (%1) to the Trash.").arg(byteCountText(onDisk))),
                 qPrintable(vm.lastRemoval().value("message").toString()));
        QVERIFY(vm.lastRemoval().value("canUndo").toBool());

        // With nothing left, nothing is moved or recorded.
        vm.trashAllDuplicates();
        // The signal comes even when there was nothing to remove, so callers can always wait for
        // it.
        QVERIFY(finished.wait());
        QCOMPARE(script.trashed.size(), 3);
        QCOMPARE(sessions.size(), 1);
    }

    // Only what really left the disk leaves the lists and counts; a kept copy that
    // changed or vanished since the scan stops its group; a changed copy is not moved.
    void removeAllMends_data()
    {
        QTest::addColumn<QString>("mishap");
        QTest::addColumn<QStringList>("moved");     // names of the b group moved
        QTest::addColumn<int>("bMembersLeft");      // 0: the group is gone
        // The first copy, b1, is the one kept. If b2 cannot be moved, b3 still goes and two stay.
        // If b3 changed, b2 goes and two stay. If b1 itself can no longer be vouched for, removing
        // the others could lose the last good copy, so all three stay.
        QTest::newRow("all well") << "" << QStringList{"b2", "b3"} << 0;
        QTest::newRow("a failed move") << "fail b2" << QStringList{"b3"} << 2;
        QTest::newRow("keeper deleted behind our back") << "delete b1" << QStringList{} << 3;
        QTest::newRow("keeper rewritten") << "grow b1" << QStringList{} << 3;
        QTest::newRow("keeper turned into a link") << "link b1" << QStringList{} << 3;
        QTest::newRow("a copy rewritten since") << "grow b3" << QStringList{"b2"} << 2;
    }
    void removeAllMends()
    {
        QFETCH(QString, mishap);
        QFETCH(QStringList, moved);
        QFETCH(int, bMembersLeft);
        FixtureTree tree(home());
        // The first group is untouched by the mishaps: its spare copy has to go in each row, which
        // shows that trouble in one group does not stop the next.
        const QList<DuplicateFile> a{onDisk(tree.sizedFile("a1", 700)), onDisk(tree.sizedFile("a2", 700))};
        const QList<DuplicateFile> b{onDisk(tree.sizedFile("b1", 900)), onDisk(tree.sizedFile("b2", 900)),
                                     onDisk(tree.sizedFile("b3", 900))};
        Script script;
        VM vm(script.services(), {});
        load(vm, script, {exactGroup("a", a), exactGroup("b", b)});
        // The part after the blank names the file: "fail b2" gives "b2". The empty mishap gives an
        // empty name and enters no branch below. Changes to the disk come after the scan, so the
        // view model still holds the earlier state.
        const QString target = mishap.section(' ', 1);
        if (mishap.startsWith("fail"))
            script.failing.insert(tree.path(target));
        else if (mishap.startsWith("delete"))
            QFile::remove(tree.path(target));
        else if (mishap.startsWith("grow"))
            tree.sizedFile(target, 901);
        else if (mishap.startsWith("link")) {
            // The link points to a regular file that exists, so a check that followed it would
            // find a file there. The row passes only if the change of the kept path itself is
            // noticed.
            QFile::remove(tree.path(target));
            tree.symlink(target, tree.path("a1"));
        }
        QHash<QString, qint64> blocks; // what each copy takes on disk, before it goes
        for (const char *name : {"a2", "b2", "b3"})
            blocks.insert(QString::fromLatin1(name), FixtureTree::allocated(tree.path(name)));
        QSignalSpy finished(&vm, &VM::removalFinished);
        vm.trashAllDuplicates();
        QVERIFY(finished.wait());
        // The trashed list mixes both groups, so only names beginning with "b" are compared with
        // the row.
        QStringList movedB;
        for (const QString &p : std::as_const(script.trashed))
            if (p.section('/', -1).startsWith('b'))
                movedB << p.section('/', -1);
        QCOMPARE(movedB, moved);
        QVERIFY(script.trashed.contains(tree.path("a2")));
        qint64 onDisk = blocks.value("a2"); // the blocks of what went
        for (const QString &name : std::as_const(moved))
            onDisk += blocks.value(name);
        QCOMPARE(ProgressTracker::shared().totalFreed(), onDisk);
        // The extra one is the spare copy of the first group.
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 1 + moved.size());
        const QList<DuplicateGroup> left = vm.groups();
        QCOMPARE(left.size(), bMembersLeft ? 1 : 0);
        if (bMembersLeft)
            QCOMPARE(left.first().files.size(), bMembersLeft);
    }

    // The similar image kept by default is the one with the most pixels, then the larger
    // file, then the older; only a full tie keeps the first met. The card shows the same.
    void similarKeeperIsTheBestImage_data()
    {
        QTest::addColumn<QList<qint64>>("pixels");
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<QList<int>>("ageDays");
        QTest::addColumn<int>("kept");
        // In each row the rules before the deciding one are tied or point the other way. Here 1600
        // × 1200 = 1,920,000 pixels beat 1024 × 768 = 786,432, although the other file is larger
        // and older. The next row ties the pixels, and the larger file wins although it is newer.
        QTest::newRow("more pixels beat the first met and a larger file")
            << QList<qint64>{1024 * 768, 1600 * 1200} << QList<qint64>{500, 400} << QList<int>{9, 1} << 1;
        QTest::newRow("same pixels: the larger file")
            << QList<qint64>{4800, 4800} << QList<qint64>{300, 500} << QList<int>{9, 1} << 1;
        QTest::newRow("same pixels and size: the older")
            << QList<qint64>{4800, 4800} << QList<qint64>{300, 300} << QList<int>{1, 9} << 1;
        QTest::newRow("a full tie: the first met")
            << QList<qint64>{4800, 4800} << QList<qint64>{300, 300} << QList<int>{5, 5} << 0;
    }
    void similarKeeperIsTheBestImage()
    {
        QFETCH(QList<qint64>, pixels);
        QFETCH(QList<qint64>, sizes);
        QFETCH(QList<int>, ageDays);
        QFETCH(int, kept);
        FixtureTree tree(home());
        QList<DuplicateFile> images;
        for (int i = 0; i < 2; ++i) {
            const QString name = QStringLiteral("p/image%1.jpg").arg(i);
            tree.sizedFile(name, sizes[i]);
            // The time is set before the record is read from the disk. Otherwise the record would
            // not match the file when the removal checks it again.
            QVERIFY(tree.touch(name, QDateTime::currentDateTime().addDays(-ageDays[i])));
            images << onDisk(tree.path(name));
            // Filled in by hand, since the helper reads only size and time and the files hold no
            // real picture.
            images.last().pixels = pixels[i];
        }
        Script script;
        VM vm(script.services(), {});
        load(vm, script, {}, {similarGroup(images)});
        const auto rows = rowsByPath(vm.sortedSimilarGroupsForView());
        QVERIFY(rows.value(images[kept].path).value("isKeeper").toBool());
        QVERIFY(!rows.value(images[1 - kept].path).value("isKeeper").toBool());
        QSignalSpy finished(&vm, &VM::removalFinished);
        vm.trashAllDuplicates();
        QVERIFY(finished.wait());
        QCOMPARE(script.trashed, QStringList{images[1 - kept].path});
        QVERIFY(QFile::exists(images[kept].path));
    }

    // A copy whose name is not valid text is listed but never acted on by path: it
    // cannot be removed (its row says so); as the kept copy it is checked by its bytes.
    // Where the user has not chosen, the original stays: the oldest copy, then a name
    // without a copy mark, then the shortest path; the similar-images tab keeps the same
    // file of a set of identical pictures.
    void unchosenKeeperIsTheOriginal_data()
    {
        QTest::addColumn<QStringList>("paths"); // in the finder's order
        QTest::addColumn<QList<int>>("ageDays"); // -1: undated
        QTest::addColumn<QString>("kept");
        const QList<int> sameDay{5, 5};
        QTest::newRow("(1)") << QStringList{"/d/report-2023 (1).pdf", "/d/report-2023.pdf"} << sameDay << "report-2023.pdf";
        QTest::newRow("(copy)") << QStringList{"/p/PXL_20240601 (copy).jpg", "/p/PXL_20240601.jpg"} << sameDay << "PXL_20240601.jpg";
        QTest::newRow("- Copy") << QStringList{"/d/notes - Copy.txt", "/d/notes.txt"} << sameDay << "notes.txt";
        QTest::newRow("Copy of") << QStringList{"/d/Copy of plan.odt", "/d/plan.odt"} << sameDay << "plan.odt";
        QTest::newRow("Kopie") << QStringList{"/d/plan - Kopie.odt", "/d/plan.odt"} << sameDay << "plan.odt";
        // The rules apply in turn: the marked name is kept here because it is 30 days old against
        // 2, and the mark is not consulted. In the row after it a dated copy beats an undated one
        // in the same way.
        QTest::newRow("older wins over the mark") << QStringList{"/d/a.txt", "/d/a (1).txt"} << QList<int>{2, 30} << "a (1).txt";
        QTest::newRow("dated before undated") << QStringList{"/d/x.bin", "/d/y (2).bin"} << QList<int>{-1, 9} << "y (2).bin";
        QTest::newRow("shorter path") << QStringList{"/home/me/backup/old/photo.jpg", "/home/me/photo.jpg"} << sameDay << "photo.jpg";
        // Neither name carries a copy mark, although both begin with letters that occur in one, so
        // with equal dates the shorter path decides.
        QTest::newRow("a name like a mark is no copy") << QStringList{"/d/Kopierer.pdf", "/d/Kopierer-handbuch.pdf"} << sameDay << "Kopierer.pdf";
    }
    void unchosenKeeperIsTheOriginal()
    {
        QFETCH(QStringList, paths);
        QFETCH(QList<int>, ageDays);
        QFETCH(QString, kept);
        // Read once for all members, so equal day counts give exactly equal times and the later
        // rules get their turn.
        const QDateTime now = QDateTime::currentDateTime();
        QList<DuplicateFile> files;
        for (int i = 0; i < paths.size(); ++i)
            files.append(member(paths[i], 4000, ageDays[i] < 0 ? std::optional<QDateTime>() : now.addDays(-ageDays[i])));
        Script script;
        VM vm(script.services(), {});
        // The same records go into both lists, to show that the two tabs settle on the same file.
        load(vm, script, {exactGroup("g", files)}, {similarGroup(files)});
        // Collects the names of all rows flagged as kept. Comparing with a list of one name
        // therefore also proves that no second row is flagged.
        const auto keeperOf = [](const QVariantList &cards) {
            QStringList names;
            for (const QVariant &file : cards.first().toMap().value("files").toList())
                if (file.toMap().value("isKeeper").toBool())
                    names << file.toMap().value("path").toString().section('/', -1);
            return names;
        };
        QCOMPARE(keeperOf(vm.sortedGroupsForView()), QStringList{kept});
        QCOMPARE(keeperOf(vm.sortedSimilarGroupsForView()), QStringList{kept});
    }

    void copyWithANameThatIsNotText_data()
    {
        QTest::addColumn<bool>("oddIsKept");
        QTest::addColumn<QStringList>("moved");
        QTest::addColumn<QStringList>("left");
        // With the odd copy kept, both others go and a group of one is dropped. With a.bin kept,
        // only b.bin can go: the odd copy stays listed because it cannot be removed by its path.
        QTest::newRow("kept") << true << QStringList{"a.bin", "b.bin"} << QStringList{};
        QTest::newRow("not kept") << false << QStringList{"b.bin"} << QStringList{"odd", "a.bin"};
    }
    void copyWithANameThatIsNotText()
    {
        QFETCH(bool, oddIsKept);
        QFETCH(QStringList, moved);
        QFETCH(QStringList, left);
        FixtureTree tree(home());
        const DuplicateFile a = onDisk(tree.sizedFile("d/a.bin", 1000));
        const DuplicateFile b = onDisk(tree.sizedFile("d/b.bin", 1000));
        // The byte 0xff never occurs in valid UTF-8, so turning this name into text and back does
        // not give the same bytes.
        const QByteArray raw = QFile::encodeName(tree.path("d")) + "/odd-\xff.bin";
        QFile::copy(a.path, tree.path("d/plain-odd.bin"));
        // The system call takes the raw bytes. A name passed as a QString could not spell this
        // file, so it is first made under a plain name.
        QCOMPARE(::rename(QFile::encodeName(tree.path("d/plain-odd.bin")).constData(), raw.constData()), 0);
        DuplicateFile odd = member(QFile::decodeName(raw), 1000, a.modified);
        odd.rawPath = raw;
        struct stat st;
        QCOMPARE(::lstat(raw.constData(), &st), 0);
        // Replaces the time borrowed from the first copy with the file's own, because a kept copy
        // is compared with the disk before the others may go.
        odd.modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000);
        // A file that the text would name, to catch an action on the text.
        const QString decoy = tree.file("d/odd-\uFFFD.bin", QByteArray(1000, 'x'));
        // Confirms that the decoy really is the file the text leads to. Without this, its survival
        // at the end would prove nothing.
        QCOMPARE(QFile::encodeName(odd.path), QFile::encodeName(decoy));

        Script script;
        VM vm(script.services(), {});
        load(vm, script, {exactGroup("g", {odd, a, b})});
        const QString groupId = vm.groups().first().id;
        vm.setKeeper(groupId, oddIsKept ? odd.id : a.id);
        const QVariantMap row = rowsByPath(vm.sortedGroupsForView()).value(odd.path);
        QCOMPARE(row.value("pathIsText").toBool(), false);
        QCOMPARE(row.value("removable").toBool(), false);
        QVERIFY(rowsByPath(vm.sortedGroupsForView()).value(a.path).value("removable").toBool());

        vm.requestDelete(odd.id.toString(QUuid::WithoutBraces), false);
        QVERIFY(!vm.pendingDelete());
        QSignalSpy finished(&vm, &VM::removalFinished);
        vm.trashAllDuplicates();
        QVERIFY(finished.wait());
        QStringList movedNames;
        for (const QString &p : std::as_const(script.trashed))
            movedNames << p.section('/', -1);
        QCOMPARE(movedNames, moved);
        // The moved files are gone and can no longer be measured. The decoy has the same length of
        // 1,000 bytes, so its blocks stand for each of them.
        QCOMPARE(ProgressTracker::shared().totalFreed(), FixtureTree::allocated(decoy) * moved.size());
        QCOMPARE(::lstat(raw.constData(), &st), 0);
        QVERIFY(QFile::exists(decoy));
        QStringList leftNames;
        // The odd copy is listed under a fixed word, since its shown text is not the real name.
        for (const DuplicateGroup &g : vm.groups())
            for (const DuplicateFile &f : g.files)
                leftNames << (f.hasTextPath() ? f.name : QStringLiteral("odd"));
        QCOMPARE(leftNames, left);
    }

    // One file seen twice, as a hard link or through a bind mount of its folder, is one
    // file: no row offers it for removal on its own, a shred asked for anyway leaves it,
    // and "Remove All" never removes the kept file under its other name. Space freed is
    // counted once per file.
    void oneFileSeenTwiceIsNotACopy_data()
    {
        QTest::addColumn<bool>("bindMount");
        QTest::addColumn<bool>("keepPhoto"); // else the copy elsewhere is kept
        QTest::newRow("hard link, photo kept") << false << true;
        QTest::newRow("hard link, copy kept") << false << false;
        QTest::newRow("bind mount, photo kept") << true << true;
        QTest::newRow("bind mount, copy kept") << true << false;
    }
    void oneFileSeenTwiceIsNotACopy()
    {
        QFETCH(bool, bindMount);
        QFETCH(bool, keepPhoto);
        FixtureTree tree(home());
        const QByteArray c(4000, 'p');
        const QString photo = tree.file("Projects/photos/x.jpg", c);
        const QString copy = tree.file("Projects/elsewhere/x.jpg", c);
        // Declared after the tree, so it is destroyed first and the folders it refers to are still
        // there at that moment.
        std::unique_ptr<BindMount> mount;
        QString twin;
        if (bindMount) {
            mount = std::make_unique<BindMount>(tree.path("Projects/photos"), tree.path("Projects/photos-view"));
            if (!mount->isMounted())
                QSKIP(mount->skipReason().constData());
            twin = tree.path("Projects/photos-view/x.jpg");
        } else {
            twin = tree.path("Projects/photos/x-other-name.jpg");
            QCOMPARE(::link(QFile::encodeName(photo).constData(), QFile::encodeName(twin).constData()), 0);
        }
        Script script;
        VM::Services services = script.services();
        // The real finder and the real shredder are used here, because recognising one file under
        // two names depends on what the disk says. The minimum size of 1 lets the 4,000-byte files
        // count. Moving to the Trash stays scripted, so the paths it is asked for can be compared.
        services.findExact = [](const QString &root) { return findDuplicates(root, 1, 3000); };
        services.shred = [](const QString &path) { return secureShred(path).ok(); };
        VM vm(services, {});
        vm.scanExact({tree.path("Projects")});
        waitIdle(vm);
        QCOMPARE(vm.groups().size(), 1);
        QCOMPARE(vm.groups().first().files.size(), 3);
        // Three rows but only two files, so one copy of 4,000 bytes is to be gained.
        QCOMPARE(vm.wastedBytes(), qint64(c.size()));
        auto rows = rowsByPath(vm.sortedGroupsForView());
        QCOMPARE(rows.value(twin).value("removable").toBool(), false);
        QCOMPARE(rows.value(twin).value("sameFileAs").toString(), photo);
        // Neither name of the photo is offered, since removing one would free nothing while the
        // other remains. The separate copy is offered.
        QCOMPARE(rows.value(photo).value("removable").toBool(), false);
        QCOMPARE(rows.value(copy).value("removable").toBool(), true);
        QCOMPARE(rows.value(copy).value("sameFileAs").toString(), QString());

        // Looks in the current list on each call, because removals change it. An unknown path
        // gives an empty record.
        const auto memberAt = [&vm](const QString &path) {
            for (const DuplicateFile &f : vm.groups().first().files)
                if (f.path == path)
                    return f;
            return DuplicateFile{};
        };
        // Not offered; and a shred asked for past the screen leaves the photo whole.
        vm.requestDelete(memberAt(twin).id.toString(QUuid::WithoutBraces), false);
        QVERIFY(!vm.pendingDelete());
        QSignalSpy finished(&vm, &VM::removalFinished);
        // Sets the pending file directly, past the check in requestDelete, so the removal itself
        // must refuse. The signal then reports 0 items and both names still read back in full.
        vm.setPendingDelete(memberAt(twin), false);
        vm.confirmPendingDelete(true);
        QVERIFY(finished.wait());
        QCOMPARE(finished.last().at(0).toInt(), 0);
        QCOMPARE(readBack(photo), c);
        QCOMPARE(readBack(twin), c);

        vm.setKeeper(vm.groups().first().id, memberAt(keepPhoto ? photo : copy).id);
        const qint64 blocks = FixtureTree::allocated(copy); // a copy's blocks, as the photo's
        vm.trashAllDuplicates();
        QVERIFY(finished.wait());
        // With the photo kept, the separate copy counts 4,000. With the copy kept, the photo goes
        // under two names but counts once, again 4,000.
        QCOMPARE(finished.last().at(1).toLongLong(), qint64(c.size()));
        // Two names of one file free its blocks once.
        QCOMPARE(ProgressTracker::shared().totalFreed(), blocks);
        if (keepPhoto) {
            QCOMPARE(script.trashed, QStringList{copy});
            QCOMPARE(readBack(photo), c);
            QCOMPARE(readBack(twin), c);
            QCOMPARE(vm.groups().size(), 1);
            // The group stays because it still has two members, but they are one file, so there is
            // nothing more to gain from it.
            QCOMPARE(vm.groups().first().reclaimableBytes(), 0);
        } else {
            // Both names of the photo go (through a bind mount the second is gone with
            // the first); the copy stays.
            QVERIFY(!QFile::exists(photo) && !QFile::exists(twin));
            // A hard link is a second directory entry and has to be moved on its own. A bind mount
            // shows the same entry again, so one move empties both views.
            QCOMPARE(script.trashed.size(), bindMount ? 1 : 2);
            QCOMPARE(readBack(copy), c);
            QVERIFY(vm.groups().isEmpty() || vm.groups().first().files.size() == 2);
        }
    }

    // Demo samples do not exist here: nothing moves, nothing counts, they stay.
    void demoSamplesCountNothing()
    {
        UserDefaults::standard().setValue(QStringLiteral("demo.mode"), true);
        VM vm(VM::defaultServices(), &demoDuplicateGroups);
        QSignalSpy finished(&vm, &VM::removalFinished);
        vm.trashAllDuplicates();
        QVERIFY(finished.wait());
        // The signal still arrives, with a count of 0, so a removal that finds no file ends like
        // one that does.
        QCOMPARE(finished.first().at(0).toInt(), 0);
        QCOMPARE(vm.groups().size(), 4);
        QCOMPARE(ProgressTracker::shared().sessions(), 0);
    }

    // Two overlapping scans: only the newest applies, and the flag clears with it.
    void newestScanWins()
    {
        Script script;
        // Both gates exist before the scans start, so neither finder can answer until the test
        // lets it.
        QSemaphore &first = script.gate("/first");
        QSemaphore &second = script.gate("/second");
        script.exact.insert("/first", {exactGroup("old", {member("/x/old", 1), member("/y/old", 1)})});
        script.exact.insert("/second", {exactGroup("new", {member("/x/new", 1), member("/y/new", 1)})});
        VM vm(script.services(), {});
        vm.scan("/first");
        vm.scan("/second");
        // Waits until both finders have started. Only then are the scans known to overlap,
        // whatever order the pool runs them in.
        QTRY_COMPARE(script.exactAsked.size(), 2);
        // The newer scan answers first, so its result is in place when the older one arrives and
        // could overwrite it.
        second.release();
        QTRY_VERIFY(!vm.isScanning());
        QCOMPARE(vm.groups().first().id, QStringLiteral("new"));
        first.release();
        QTRY_COMPARE(script.answered.load(), 2);
        // Its result would arrive through the event queue.
        QTest::qWait(100);
        QCOMPARE(vm.groups().first().id, QStringLiteral("new"));
        QVERIFY(!vm.isScanning());
    }

    // The later result of the earlier scan is dropped even while the newer one runs.
    void olderScanFinishingFirstKeepsTheFlag()
    {
        Script script;
        QSemaphore &first = script.gate("/first");
        QSemaphore &second = script.gate("/second");
        // The second folder has no entry, so the newer scan ends with an empty result. Any group
        // that turns up could only come from the scan that was overtaken.
        script.exact.insert("/first", {exactGroup("old", {member("/x/old", 1), member("/y/old", 1)})});
        VM vm(script.services(), {});
        vm.scan("/first");
        vm.scan("/second");
        QTRY_COMPARE(script.exactAsked.size(), 2);
        first.release();
        QTRY_COMPARE(script.answered.load(), 1);
        QTest::qWait(100);
        QVERIFY(vm.isScanning());
        // The dropped result leaves no trace at all: no groups, no mark that a scan was done, and
        // scanning still shown for the newer one.
        QVERIFY(!vm.hasScanned());
        QVERIFY(vm.groups().isEmpty());
        second.release();
        QTRY_VERIFY(!vm.isScanning());
        QVERIFY(vm.hasScanned());
    }

    // A file removed while a scan ran does not come back with that scan's result.
    void removedDuringScanStaysGone()
    {
        FixtureTree tree(home());
        const QList<DuplicateFile> files{onDisk(tree.sizedFile("r1", 100)), onDisk(tree.sizedFile("r2", 100)),
                                         onDisk(tree.sizedFile("r3", 100))};
        Script script;
        VM vm(script.services(), {});
        load(vm, script, {exactGroup("r", files)});
        QSemaphore &gate = script.gate("/again");
        // The second result has the same paths under new ids, so a removed file has to be
        // recognised by its path when this result comes in.
        script.exact.insert("/again", {exactGroup("r", {member(files[0].path, 100), member(files[1].path, 100),
                                                        member(files[2].path, 100)})});
        vm.scan("/again");
        QSignalSpy finished(&vm, &VM::removalFinished);
        // The groups of the earlier scan stay listed while the new one runs, so a copy can be
        // removed in the meantime. The gate opens only after that removal has finished.
        vm.requestDelete(vm.groups().first().files[1].id.toString(QUuid::WithoutBraces), false);
        vm.confirmPendingDelete(false);
        QVERIFY(finished.wait());
        gate.release();
        QTRY_VERIFY(!vm.isScanning());
        // The late result still names three files. The middle one is filtered out, and the other
        // two keep their order.
        QCOMPARE(pathsOf(vm.groups().first().files), (QStringList{files[0].path, files[2].path}));
    }
};

// Supplies the program's entry point for this class. The generated meta-object source is included
// after it because the class is declared here and not in a header.
BRINMOOR_TEST_MAIN(TestDuplicatesModel)
#include "tst_duplicates_model.moc"
