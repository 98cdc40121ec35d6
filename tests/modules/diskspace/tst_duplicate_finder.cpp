#include "AsNobody.h"
#include "BindMount.h"
#include "FixtureTree.h"
#include "SanitizerBuild.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "engine/ScanActivity.h"
#include "engine/ScanExclusions.h"
#include "modules/diskspace/duplicates/DuplicateFinder.h"
#include "platform/Folders.h"
#include "platform/MemoryRelease.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QRegularExpression>
#include <QTest>
#include <QtConcurrent>

#include <algorithm>
#include <array>
#include <atomic>
#include <fcntl.h>
#include <thread>
#include <vector>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Content of `size` bytes drawn from `seed`; `tail` changes only the last byte.
QByteArray content(qint64 size, char seed, char tail = 0)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed * 7) % 251);
    if (tail && size > 0)
        bytes[size - 1] = tail;
    return bytes;
}

// A fixture is built below the root it returns (the folder the finder walks).
using Build = std::function<QString(FixtureTree &home)>;

// Each group as its members' paths relative to the root, sorted; groups in result order.
QList<QStringList> shape(const QList<DuplicateGroup> &groups, const QString &root)
{
    QList<QStringList> out;
    for (const auto &g : groups) {
        QStringList members;
        for (const auto &f : g.files)
            members << QDir(root).relativeFilePath(f.path);
        members.sort();
        out << members;
    }
    return out;
}

} // namespace

Q_DECLARE_METATYPE(Build)

class TestDuplicateFinder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { TestSandbox::current()->reset(); }

    void groups_data()
    {
        QTest::addColumn<Build>("build");
        QTest::addColumn<qint64>("maxFiles");
        QTest::addColumn<QList<QStringList>>("expected");

        QTest::newRow("three copies before two larger ones") << Build([](FixtureTree &t) {
            for (const char *n : {"a/one", "a/two", "b/three"})
                t.file(QStringLiteral("Work/") + n, content(5'000'000, 1));
            t.file("Work/c/big1", content(8'000'000, 2));
            t.file("Work/c/big2", content(8'000'000, 2));
            return t.path("Work");
        }) << qint64(3000)
           << QList<QStringList>{{"a/one", "a/two", "b/three"}, {"c/big1", "c/big2"}};

        QTest::newRow("same size, other first block or only another last byte") << Build([](FixtureTree &t) {
            t.file("Work/x1", content(2'000'000, 3));
            t.file("Work/x2", content(2'000'000, 4));
            t.file("Work/y1", content(2'000'000, 5, 'a'));
            t.file("Work/y2", content(2'000'000, 5, 'b'));
            return t.path("Work");
        }) << qint64(3000) << QList<QStringList>{};

        QTest::newRow("999,999 bytes are too small, 1,000,000 count") << Build([](FixtureTree &t) {
            t.file("Work/s1", content(999'999, 6));
            t.file("Work/s2", content(999'999, 6));
            t.file("Work/m1", content(1'000'000, 6));
            t.file("Work/m2", content(1'000'000, 6));
            t.file("Work/e1");
            t.file("Work/e2");
            return t.path("Work");
        }) << qint64(3000) << QList<QStringList>{{"m1", "m2"}};

        QTest::newRow("hidden folders, bundles and links are not copies") << Build([](FixtureTree &t) {
            const QByteArray c = content(1'200'000, 7);
            t.file("Work/photo.raw", c);
            t.file("Work/.stash/photo.raw", c);
            t.file("Work/Viewer.app/Contents/photo.raw", c);
            t.symlink("Work/link.raw", t.path("Work/photo.raw"));
            return t.path("Work");
        }) << qint64(3000) << QList<QStringList>{};

        QTest::newRow("hard links group like copies") << Build([](FixtureTree &t) {
            const QString a = t.file("Work/a.bin", content(1'500'000, 8));
            QDir().mkpath(t.path("Work/b"));
            ::link(QFile::encodeName(a).constData(), QFile::encodeName(t.path("Work/b/a-link.bin")).constData());
            return t.path("Work");
        }) << qint64(3000) << QList<QStringList>{{"a.bin", "b/a-link.bin"}};

        QTest::newRow("an excluded Backup leaves Backups alone") << Build([](FixtureTree &t) {
            const QByteArray c = content(1'100'000, 9);
            t.file("Work/Backup/x.bin", c);
            t.file("Work/Backup/y.bin", c);
            t.file("Work/Backups/x.bin", c);
            t.file("Work/Backups/y.bin", c);
            UserDefaults::standard().setValue(ScanExclusions::defaultsKey, QStringList{t.path("Work/Backup") + "/"});
            return t.path("Work");
        }) << qint64(3000) << QList<QStringList>{{"Backups/x.bin", "Backups/y.bin"}};

        QTest::newRow("a protected root gives nothing") << Build([](FixtureTree &t) {
            t.file("Documents/x.bin", content(1'100'000, 10));
            t.file("Documents/y.bin", content(1'100'000, 10));
            return t.path("Documents");
        }) << qint64(3000) << QList<QStringList>{};

        QTest::newRow("the home scan never enters Documents") << Build([](FixtureTree &t) {
            t.file("Documents/x.bin", content(1'100'000, 11));
            t.file("Downloads/x.bin", content(1'100'000, 11));
            return t.root();
        }) << qint64(3000) << QList<QStringList>{};

        QTest::newRow("maxFiles 1 ends the walk at the first candidate") << Build([](FixtureTree &t) {
            t.file("Work/x.bin", content(1'100'000, 12));
            t.file("Work/y.bin", content(1'100'000, 12));
            return t.path("Work");
        }) << qint64(1) << QList<QStringList>{};
    }

    void groups()
    {
        QFETCH(Build, build);
        QFETCH(qint64, maxFiles);
        QFETCH(QList<QStringList>, expected);
        FixtureTree home(Folders::home());
        const QString root = build(home);
        const QList<DuplicateGroup> found = findDuplicates(root, 1'000'000, maxFiles);
        QCOMPARE(shape(found, root), expected);
        QSet<QUuid> ids;
        QSet<QString> groupIds;
        for (const auto &g : found) {
            QVERIFY(!g.keeperID);
            QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(g.id).hasMatch());
            groupIds.insert(g.id);
            for (const auto &f : g.files) {
                QCOMPARE(f.sizeBytes, g.sizeBytes);
                QCOMPARE(f.name, f.path.section('/', -1));
                QVERIFY(f.modified.has_value());
                ids.insert(f.id);
            }
        }
        // Every row is a new record.
        qsizetype members = 0;
        for (const auto &g : found)
            members += g.files.size();
        QCOMPARE(ids.size(), members);
        // Every group has a name of its own.
        QCOMPARE(groupIds.size(), found.size());
    }

    // The members keep walk order: the root's own files come before those of its folders.
    void walkOrder()
    {
        FixtureTree tree;
        const QByteArray c = content(1'300'000, 13);
        tree.file("z-last/copy.bin", c);
        tree.file("top.bin", c);
        const auto found = findDuplicates(tree.root(), 1'000'000, 3000);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().files.first().name, QStringLiteral("top.bin"));
        QCOMPARE(found.first().files.last().path, tree.path("z-last/copy.bin"));
    }

    // Files alike in size, first and last blocks but not in between never group, on one
    // thread or several: a few side by side, a large set of look-alikes (split by a
    // content hash first), and large files compared in parts (differing only in a part
    // far from both ends).
    void lookAlikesThatDifferInTheMiddle_data()
    {
        QTest::addColumn<Build>("build");
        QTest::addColumn<QList<QStringList>>("expected");

        // Same size, same first and last 64 KiB; `middle` (when set) changes one byte halfway.
        const auto lookAlike = [](char middle) {
            QByteArray bytes = content(1'500'000, 21);
            if (middle)
                bytes[750'000] = middle;
            return bytes;
        };
        QTest::newRow("one byte halfway") << Build([lookAlike](FixtureTree &t) {
            t.file("Work/a.bin", lookAlike(0));
            t.file("Work/b.bin", lookAlike('x'));
            t.file("Work/c.bin", lookAlike(0));
            t.file("Work/d.bin", lookAlike('y'));
            return t.path("Work");
        }) << QList<QStringList>{{"a.bin", "c.bin"}};

        QTest::newRow("a large set of look-alikes") << Build([lookAlike](FixtureTree &t) {
            for (int i = 0; i < 18; ++i)
                t.file(QStringLiteral("Work/same%1.bin").arg(i, 2, 10, QLatin1Char('0')), lookAlike(0));
            t.file("Work/other1.bin", lookAlike('x'));
            t.file("Work/other2.bin", lookAlike('x'));
            t.file("Work/odd.bin", lookAlike('z'));
            const QString first = t.path("Work/same00.bin");
            ::link(QFile::encodeName(first).constData(), QFile::encodeName(t.path("Work/same00-link.bin")).constData());
            return t.path("Work");
        }) << QList<QStringList>{{"same00-link.bin", "same00.bin", "same01.bin", "same02.bin", "same03.bin",
                                  "same04.bin", "same05.bin", "same06.bin", "same07.bin", "same08.bin",
                                  "same09.bin", "same10.bin", "same11.bin", "same12.bin", "same13.bin",
                                  "same14.bin", "same15.bin", "same16.bin", "same17.bin"},
                                 {"other1.bin", "other2.bin"}};

        QTest::newRow("large files, one byte in a middle part") << Build([](FixtureTree &t) {
            // Sparse: 100 MB each, all zeros but for one byte 50 MB in.
            const qint64 size = 100'000'000;
            t.sparseFile("Work/zeros1.img", size);
            t.sparseFile("Work/zeros2.img", size);
            const QString marked = t.sparseFile("Work/marked.img", size);
            QFile f(marked);
            if (f.open(QIODevice::ReadWrite) && f.seek(50'000'000))
                f.write("!");
            return t.path("Work");
        }) << QList<QStringList>{{"zeros1.img", "zeros2.img"}};
    }
    void lookAlikesThatDifferInTheMiddle()
    {
        QFETCH(Build, build);
        QFETCH(QList<QStringList>, expected);
        FixtureTree home(Folders::home());
        const QString root = build(home);
        for (int threads : {1, 4}) {
            DuplicateSearchOptions options;
            options.threads = threads;
            QCOMPARE(shape(findDuplicates(root, 1'000'000, 3000, options), root), expected);
        }
    }

    // A copy that cannot be read only leaves the group; the others still group.
    void unreadableCopy()
    {
        FixtureTree tree;
        QVERIFY(tree.chmod(".", 0755));
        const QByteArray c = content(1'100'000, 14);
        for (const char *n : {"a.bin", "b.bin", "c.bin"}) {
            tree.file(n, c);
            QVERIFY(tree.chmod(n, 0644));
        }
        QVERIFY(tree.chmod("c.bin", 0000));
        const QString root = tree.root();
        // Members of the one group, or 0 when there is none.
        auto count = [root] {
            const auto found = findDuplicates(root, 1'000'000, 3000);
            return found.size() == 1 ? qint64(found.first().files.size()) : qint64(0);
        };
        const qint64 members = ::geteuid() == 0 ? runAsNobody(count) : count();
        QCOMPARE(members, qint64(2));
    }

    // A candidate swapped for a FIFO after the walk is never waited on: it only leaves
    // its group.
    void fifoInPlaceOfACandidate()
    {
        FixtureTree tree;
        const QByteArray c = content(1'100'000, 15);
        for (const char *n : {"a.bin", "b.bin", "c.bin"})
            tree.file(n, c);
        DuplicateSearchOptions options;
        options.beforeReading = [&tree] {
            QFile::remove(tree.path("b.bin"));
            tree.fifo("b.bin");
        };
        QFuture<QList<DuplicateGroup>> future =
            QtConcurrent::run([&] { return findDuplicates(tree.root(), 1'000'000, 3000, options); });
        QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 10000);
        const auto found = future.result();
        QCOMPARE(shape(found, tree.root()), (QList<QStringList>{{"a.bin", "c.bin"}}));
    }

    // A copy whose name is not valid text is listed with its group: its bytes kept for
    // acting on it, its text only for showing it.
    void copyWithANameThatIsNotText()
    {
        FixtureTree tree;
        const QByteArray c = content(1'100'000, 16);
        for (const char *n : {"a.bin", "b.bin", "c.bin"})
            tree.file(n, c);
        const QByteArray odd = QFile::encodeName(tree.root()) + "/copy-\xff\xfe.bin";
        QFile out;
        const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QVERIFY(out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        QCOMPARE(out.write(c), qint64(c.size()));
        out.close();

        const auto found = findDuplicates(tree.root(), 1'000'000, 3000);
        QCOMPARE(found.size(), 1);
        const DuplicateGroup &g = found.first();
        QCOMPARE(g.files.size(), 4);
        QCOMPARE(g.reclaimableBytes(), 3 * qint64(c.size()));
        int raw = 0;
        for (const DuplicateFile &f : g.files) {
            if (f.hasTextPath()) {
                QVERIFY(QFile::exists(f.path));
                continue;
            }
            ++raw;
            QCOMPARE(f.rawPath, odd);
            QVERIFY(QFile::encodeName(f.path) != odd); // its text names no file
            QVERIFY(f.name.startsWith(QStringLiteral("copy-")));
        }
        QCOMPARE(raw, 1);
    }

    // One file seen twice, under a second name or through a bind mount of its folder,
    // is one file: its members carry one device and inode, and it frees nothing.
    void oneFileSeenTwice_data()
    {
        QTest::addColumn<bool>("bindMount");
        QTest::newRow("hard link") << false;
        QTest::newRow("bind mount") << true;
    }
    void oneFileSeenTwice()
    {
        QFETCH(bool, bindMount);
        FixtureTree tree;
        const QByteArray c = content(1'200'000, 17);
        const QString photo = tree.file("photos/x.bin", c);
        tree.file("elsewhere/copy.bin", c);
        std::unique_ptr<BindMount> mount;
        QString twin;
        if (bindMount) {
            mount = std::make_unique<BindMount>(tree.path("photos"), tree.path("photos-view"));
            if (!mount->isMounted())
                QSKIP(mount->skipReason().constData());
            twin = tree.path("photos-view/x.bin");
        } else {
            twin = tree.path("photos/x-link.bin");
            QCOMPARE(::link(QFile::encodeName(photo).constData(), QFile::encodeName(twin).constData()), 0);
        }
        const auto found = findDuplicates(tree.root(), 1'000'000, 3000);
        QCOMPARE(found.size(), 1);
        const DuplicateGroup &g = found.first();
        QCOMPARE(g.files.size(), 3);
        const auto member = [&](const QString &path) {
            for (const DuplicateFile &f : g.files)
                if (f.path == path)
                    return f;
            return DuplicateFile{};
        };
        QVERIFY(member(photo).sameFileAs(member(twin)));
        QVERIFY(!member(photo).sameFileAs(member(tree.path("elsewhere/copy.bin"))));
        // Three members, two files: one copy's worth of space.
        QCOMPARE(g.reclaimableBytes(), qint64(c.size()));
    }

    // More threads find the same groups as one.
    void threadsDoNotChangeTheResult()
    {
        FixtureTree tree;
        for (int i = 0; i < 12; ++i)
            for (int copy = 0; copy < 1 + i % 3; ++copy)
                tree.file(QStringLiteral("d%1/f%2.bin").arg(copy).arg(i), content(1'000'000 + (i % 4) * 10, char(i)));
        DuplicateSearchOptions one;
        one.threads = 1;
        DuplicateSearchOptions many;
        many.threads = 6;
        const auto a = shape(findDuplicates(tree.root(), 1'000'000, 3000, one), tree.root());
        const auto b = shape(findDuplicates(tree.root(), 1'000'000, 3000, many), tree.root());
        QCOMPARE(a.size(), 8);
        QCOMPARE(b, a);
    }

    // Each worker index names one thread for all its tasks (the finder keeps a thread's
    // reading buffers under it): indices stay below the thread count, every task runs
    // once, and no index is on two threads.
    void workersKeepTheirIndex()
    {
        constexpr int threads = 4;
        constexpr qsizetype tasks = 2000;
        std::vector<std::atomic<int>> runs(tasks);
        std::array<std::atomic<std::thread::id>, threads> owner{};
        std::atomic<bool> outOfRange{false};
        std::atomic<bool> shared{false};
        DuplicateSearch::runOnWorkers(tasks, threads, [&](qsizetype i, int worker) {
            if (worker < 0 || worker >= threads) {
                outOfRange = true;
                return;
            }
            std::thread::id none;
            const std::thread::id self = std::this_thread::get_id();
            if (!owner[size_t(worker)].compare_exchange_strong(none, self) && none != self)
                shared = true;
            ++runs[size_t(i)];
        });
        QVERIFY(!outOfRange);
        QVERIFY(!shared);
        QVERIFY(std::all_of(runs.begin(), runs.end(), [](const std::atomic<int> &n) { return n == 1; }));
    }

    // Searches one after another keep nothing: no file stays open (a reading thread's
    // folder included) and, once the allocator's free memory went back, the resident set
    // does not grow with the number of searches (a generous bound: far below what
    // keeping each search's reading buffers would add).
    void repeatedSearchesKeepNothing()
    {
        FixtureTree tree;
        for (int i = 0; i < 24; ++i)
            tree.file(QStringLiteral("d%1/f%2.bin").arg(i % 3).arg(i), content(300'000 + (i % 6), char(i % 12)));
        DuplicateSearchOptions options;
        options.threads = 4;
        auto openFiles = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(); };
        auto residentKiB = [] {
            QFile statm(QStringLiteral("/proc/self/statm"));
            return statm.open(QIODevice::ReadOnly) ? statm.readAll().split(' ').value(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
        };
        const auto expected = shape(findDuplicates(tree.root(), 1, 3000, options), tree.root());
        QCOMPARE(expected.size(), 12);
        for (int run = 0; run < 4; ++run)
            findDuplicates(tree.root(), 1, 3000, options);
        MemoryRelease::now();
        const qsizetype filesBefore = openFiles();
        const qint64 before = residentKiB();
        for (int run = 0; run < 40; ++run)
            QCOMPARE(shape(findDuplicates(tree.root(), 1, 3000, options), tree.root()), expected);
        MemoryRelease::now();
        QCOMPARE(openFiles(), filesBefore);
        if (SanitizerBuild::holdsFreedMemory)
            QSKIP("the sanitizer keeps freed memory aside: the resident figure says nothing here");
        QVERIFY2(residentKiB() - before < 8 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(residentKiB() - before)));
    }

    // The walk shows where it is on the scanning screens (through the activity store).
    void walkReportsToTheActivity()
    {
        QCoreApplication::sendPostedEvents(); // what earlier walks reported
        ScanActivity::resetShared();
        FixtureTree tree;
        tree.file("r/one.bin", content(10, 'a'));
        findDuplicates(tree.path("r"), 1'000'000, 3000);
        QTRY_COMPARE(ScanActivity::shared().recent(), QStringList({tree.path("r/one.bin")}));
    }
};

BRINMOOR_TEST_MAIN(TestDuplicateFinder)
#include "tst_duplicate_finder.moc"
