// The size walk spread over several threads: the same entries, each once, the same
// bytes as one thread, the rules of a single walk (links, hidden entries, protected
// folders, a stop) on every thread.
#include "TestMain.h"

#include "FixtureTree.h"
#include "engine/FileScanner.h"
#include "platform/DirectoryWalker.h"
#include "platform/Folders.h"

#include <QFileInfo>
#include <QMutex>

#include <atomic>
#include <sys/stat.h>

namespace {

qint64 blocksOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : 0;
}

// A tree of uneven folders: one deep chain, one wide folder, many small ones, hidden
// entries and links that must count nothing. Returns the bytes a walk must count.
qint64 buildTree(FixtureTree &t, QStringList *counted)
{
    qint64 bytes = 0;
    auto add = [&](const QString &relative, qint64 size) {
        const QString path = t.sizedFile(relative, size);
        counted->append(path);
        bytes += blocksOf(path);
    };
    for (int a = 0; a < 12; ++a) {
        for (int b = 0; b < 6; ++b) {
            for (int f = 0; f < 4; ++f)
                add(QStringLiteral("top%1/mid%2/f%3").arg(a).arg(b).arg(f), 100 + 37 * f + a);
        }
    }
    QString deep = QStringLiteral("chain");
    for (int d = 0; d < 150; ++d) {
        deep += QStringLiteral("/d%1").arg(d);
        if (d % 10 == 0)
            add(deep + QStringLiteral("/f"), 5000);
    }
    for (int f = 0; f < 300; ++f)
        add(QStringLiteral("wide/f%1").arg(f), 700);
    t.sizedFile("top0/.hidden/inside", 90000);
    t.sizedFile("top1/.dotfile", 90000);
    t.folder("App.app/Contents");
    t.sizedFile("App.app/Contents/binary", 90000); // a package: listed, never entered
    t.symlink("top2/link-to-wide", t.path("wide"));
    t.symlink("top3/link-to-file", t.path("wide/f0"));
    return bytes;
}

} // namespace

class TestParallelWalk : public QObject
{
    Q_OBJECT

    // One tree for the tests that only read it.
    std::unique_ptr<FixtureTree> m_tree;
    qint64 m_treeBytes = 0;
    QStringList m_counted;

private Q_SLOTS:
    void initTestCase()
    {
        m_tree = std::make_unique<FixtureTree>();
        m_treeBytes = buildTree(*m_tree, &m_counted);
    }
    void init() { TestSandbox::current()->reset(); }

    void sameBytesOnAnyNumberOfThreads_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
        QTest::newRow("eight") << 8;
        QTest::newRow("one per core") << 0;
    }
    void sameBytesOnAnyNumberOfThreads()
    {
        QFETCH(int, threads);
        for (bool includeProtected : {true, false})
            QCOMPARE(FileScanner::allocatedSize(m_tree->root(), includeProtected, nullptr, threads), m_treeBytes);
    }

    // Every entry is visited once, its depth as a single walk gives it, and a folder's
    // entries before anything below it.
    void everyEntryOnceWithItsDepth()
    {
        const FixtureTree &t = *m_tree;
        auto collect = [&](int threads) {
            QMutex mutex;
            QHash<QString, int> seen; // path -> depth; doubles show as a depth of -1
            DirectoryWalker::Options options;
            DirectoryWalker::walkParallel(t.root(), options, threads, [&](const DirectoryWalker::Entry &e) {
                QMutexLocker lock(&mutex);
                const QString path = e.filePath();
                seen.insert(path, seen.contains(path) ? -1 : e.depth);
                return DirectoryWalker::Action::descend;
            });
            return seen;
        };
        const QHash<QString, int> single = collect(1);
        QVERIFY(single.size() > 800);
        QCOMPARE(single.value(t.path("chain/d0/d1/d2")), 4);
        QCOMPARE(collect(8), single);
        QCOMPARE(collect(3), single);
    }

    // A protected folder inside the tree counts nothing on any thread.
    void protectedFoldersOnEveryThread()
    {
        FixtureTree home(Folders::home());
        QStringList counted;
        const qint64 outside = buildTree(home, &counted);
        home.sizedFile("Documents/a/b/secret", 400000);
        home.sizedFile(".ssh/id", 400000); // hidden anyway
        home.sizedFile("top5/Pictures/p", 20000); // a "Pictures" below the home's own is not protected
        const qint64 expected = outside + blocksOf(home.path("top5/Pictures/p"));
        QCOMPARE(FileScanner::allocatedSize(Folders::home(), false, nullptr, 8), expected);
        QCOMPARE(FileScanner::allocatedSize(Folders::home(), true, nullptr, 8),
                 expected + blocksOf(home.path("Documents/a/b/secret")));
    }

    // A stop from the visitor, or from the caller's flag, ends the walks on every thread.
    void stopEndsEveryThread()
    {
        const FixtureTree &t = *m_tree;
        std::atomic_int visits{0};
        DirectoryWalker::Options options;
        const bool readable = DirectoryWalker::walkParallel(t.root(), options, 8, [&](const DirectoryWalker::Entry &) {
            return ++visits >= 20 ? DirectoryWalker::Action::stop : DirectoryWalker::Action::descend;
        });
        QVERIFY(readable);
        // Each of the other threads sees the stop at its next entry at the latest.
        QVERIFY2(visits.load() < 20 + 8, qPrintable(QString::number(visits.load())));

        std::atomic_bool stop{true};
        QCOMPARE(FileScanner::allocatedSize(t.root(), true, &stop, 8), qint64(0));
    }

    // Large & Old Files walks on several threads and finds the same files in the same
    // order as on one: equal sizes (the tree has many) in walk order, whatever the limit.
    void largeFilesTheSameOnAnyNumberOfThreads_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("cut among equal sizes at many depths") << 10;
        QTest::newRow("cut in a run of 300 equal sizes") << 160;
        QTest::newRow("all") << 100000;
    }
    void largeFilesTheSameOnAnyNumberOfThreads()
    {
        QFETCH(int, limit);
        auto paths = [&](int threads) {
            QStringList out;
            for (const FoundFile &f : FileScanner::largeFiles(m_tree->root(), 1, std::nullopt, limit, threads))
                out << f.path;
            return out;
        };
        const QStringList one = paths(1);
        QCOMPARE(one.size(), std::min<qsizetype>(limit, m_counted.size()));
        if (limit >= m_counted.size()) {
            QStringList all = one;
            all.sort();
            QStringList counted = m_counted;
            counted.sort();
            QCOMPARE(all, counted);
        }
        // Largest first; equal sizes in walk order.
        for (qsizetype i = 1; i < one.size(); ++i) {
            const qint64 before = QFileInfo(one[i - 1]).size(), after = QFileInfo(one[i]).size();
            QVERIFY(before >= after);
            if (before == after)
                QVERIFY2(FileScanner::walksBefore(QFile::encodeName(one[i - 1]).toStdString(),
                                                  QFile::encodeName(one[i]).toStdString()),
                         qPrintable(one[i - 1] + " / " + one[i]));
        }
        for (int threads : {2, 8, 0})
            QCOMPARE(paths(threads), one);
    }

    void walkOrderOfTwoFiles_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("aFirst");
        QTest::newRow("same folder, by name") << "/r/a/x" << "/r/a/y" << true;
        QTest::newRow("a folder's file before its subfolder's") << "/r/a/z" << "/r/a/b/c" << true;
        QTest::newRow("the root's file before any folder's") << "/r/zz" << "/r/a/x" << true;
        QTest::newRow("a deeper file after the folder's own") << "/r/a/b/c" << "/r/a/z" << false;
        QTest::newRow("folders by name") << "/r/b/x" << "/r/a/y/z" << false;
        QTest::newRow("a common beginning is no common folder") << "/r/ab/x" << "/r/a/x" << false;
        QTest::newRow("names as bytes") << "/r/a\xc3\xa9" << "/r/az" << false;
    }
    void walkOrderOfTwoFiles()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, aFirst);
        const std::string x = QFile::encodeName(a).toStdString(), y = QFile::encodeName(b).toStdString();
        QCOMPARE(FileScanner::walksBefore(x, y), aFirst);
        QCOMPARE(FileScanner::walksBefore(y, x), !aFirst);
    }

    void rootsThatAreNoFolder_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("missing") << "missing";
        QTest::newRow("link to a folder") << "link";
        QTest::newRow("file") << "file";
    }
    void rootsThatAreNoFolder()
    {
        QFETCH(QString, which);
        FixtureTree t;
        t.sizedFile("real/f", 4096);
        t.symlink("link", t.path("real"));
        t.sizedFile("file", 4096);
        int visits = 0;
        QVERIFY(!DirectoryWalker::walkParallel(t.path(which), {}, 4, [&](const DirectoryWalker::Entry &) {
            ++visits;
            return DirectoryWalker::Action::descend;
        }));
        QCOMPARE(visits, 0);
    }
};

BRINMOOR_TEST_MAIN(TestParallelWalk)
#include "tst_parallel_walk.moc"
