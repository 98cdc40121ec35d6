/*
 * Checks disk-size totals, the large-file search and the folder walker against real trees on disk.
 * Tests build a small tree, run a scan over it and compare the answer with block counts read
 * independently through lstat, or with the names and paths they expect. Tests about protected or
 * excluded folders build inside the sandbox home, because those rules depend on where a folder
 * lies; the others use trees of their own. The sandbox and the shared scan activity outlive a
 * single test, so both are reset before each one. Cases that depend on being root, or on not being
 * root, branch or skip.
 */
#include "AsNobody.h"
#include "TestMain.h"

#include "FixtureTree.h"
#include "engine/FileScanner.h"
#include "engine/ScanActivity.h"
#include "engine/ScanExclusions.h"
#include "platform/DirectoryWalker.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives the expected value for the size tests without going through the scanner. lstat measures a
// link itself rather than its target, and -1 on failure keeps a missing fixture from passing as a
// size of 0.
qint64 blocksOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // st_blocks counts units of 512 bytes on Linux, whatever the file system's own block size: 8
    // blocks are 4096 bytes.
    return qint64(st.st_blocks) * 512;
}

// A file of a logical size with (almost) no blocks on disk.
QString sparseFile(FixtureTree &tree, const QString &relative, qint64 size)
{
    // The file is created first and then opened without truncation; resize only moves its end, so
    // the added range is a hole that takes up no data blocks. If the open fails the path is still
    // returned, and the caller's size checks show the failure.
    const QString path = tree.file(relative);
    QFile f(path);
    if (f.open(QIODevice::ReadWrite))
        f.resize(size);
    return path;
}

// The effective id is the one that decides file access, so it tells whether a chmod can lock this
// process out.
bool runningAsRoot() { return ::geteuid() == 0; }

// Root reads a chmod-000 folder anyway: measure as an unprivileged user instead.
qint64 allocatedSizeAsNobody(const QString &path)
{
    // The measurement itself runs inside runAsNobody, and only the number comes back. The caller
    // must first open the fixture's root folder to others, or the walk may fail before it reaches
    // the part under test.
    return runAsNobody([&path] { return FileScanner::allocatedSize(path); });
}

} // namespace

// Qt Test calls init before each test function and before each data row, so rows do not see files
// left behind by the row before them.
class TestFileScanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TestSandbox::current()->reset();
        // Must come before the reset below: a report delivered after it would show up in the next
        // test's list of recent files.
        QCoreApplication::processEvents(); // reports still queued by the previous test
        ScanActivity::resetShared();
    }

    void oneByteFileMeasuresItsBlocks()
    {
        FixtureTree tree;
        const QString f = tree.file("d/one", "x");
        const qint64 blocks = blocksOf(f);
        // Rules out an empty comparison: with a block count of 0 or -1 here, the checks below
        // would not prove that anything was measured.
        QVERIFY(blocks >= 512);
        QCOMPARE(FileScanner::allocatedSize(tree.path("d")), blocks);
        QCOMPARE(FileScanner::allocatedSize(f), blocks);
        // The URL overload must agree with the one that takes a path.
        QCOMPARE(FileScanner::allocatedSize(QUrl::fromLocalFile(f)), blocks);
    }

    // A file and its hard links measure once, as du counts them: beside it, in another
    // folder, inside a bundle, on one thread or several; two separate files count twice.
    void hardLinkedFileMeasuresOnce_data()
    {
        // The thread count matters because several workers can meet names of the same inode at the
        // same time and must still add its blocks once between them.
        QTest::addColumn<int>("threads");
        QTest::newRow("one thread") << 1;
        QTest::newRow("eight threads") << 8;
    }
    void hardLinkedFileMeasuresOnce()
    {
        QFETCH(int, threads);
        FixtureTree tree;
        // Two files of equal size but with different inodes. A scanner that matched files by size
        // instead of identity would count only one of them.
        const QString film = tree.sizedFile("h/film.bin", 10'000'000);
        const QString other = tree.sizedFile("h/other/copy.bin", 10'000'000);
        for (const char *name : {"h/film-link.bin", "h/other/deeper/film-link.bin", "h/Tool.app/Contents/film.bin"}) {
            // link() does not create folders, so the parent of each new name is made first, for
            // example h/other/deeper for the second one.
            tree.folder(QFileInfo(tree.path(name)).path());
            QCOMPARE(::link(QFile::encodeName(film).constData(), QFile::encodeName(tree.path(name)).constData()), 0);
        }
        // All the names share one inode, so the blocks read through any of them are the same
        // number.
        const qint64 once = blocksOf(film);
        // Shows that the fixture wrote real data and not a hole; counting the film twice would
        // then be off by at least 10,000,000 bytes.
        QVERIFY(once >= 10'000'000);
        for (bool includeProtected : {false, true})
            QCOMPARE(FileScanner::allocatedSize(tree.path("h"), includeProtected, nullptr, threads), once + blocksOf(other));
        // Only the link lies below this folder, while the first name is outside it. The film still
        // counts in full here: the rule is once per walk, not once per disk or only at the
        // original name.
        QCOMPARE(FileScanner::allocatedSize(tree.path("h/other"), false, nullptr, threads), once + blocksOf(other));
        QCOMPARE(FileScanner::allocatedSize(film), once);
        // The bundle walk too: its own name and the one outside count once.
        tree.folder("h/Tool.app/Contents/MacOS");
        // The bundle now holds two names of the same inode, Contents/film.bin and MacOS/again.bin,
        // so a walk that forgot what it had counted would give twice the size.
        QCOMPARE(::link(QFile::encodeName(film).constData(),
                        QFile::encodeName(tree.path("h/Tool.app/Contents/MacOS/again.bin")).constData()),
                 0);
        QCOMPARE(FileScanner::bundleSize(tree.path("h/Tool.app")), once);
    }

    // Puts one ordinary file beside everything the walk is meant to pass over. The sizes differ,
    // so a wrong total hints at which entry slipped in.
    void whatTheSizeWalkLeavesOut()
    {
        FixtureTree tree;
        const QString counted = tree.sizedFile("m/keep.bin", 10000);
        tree.sizedFile("m/.DS_Store", 9000);
        tree.sizedFile("m/.git/objects/pack", 50000);
        const QString inApp = tree.sizedFile("m/Tool.app/Contents/MacOS/tool", 70000);
        const QString inFramework = tree.sizedFile("m/Tool.app/Contents/Frameworks/Kit.framework/Kit", 30000);
        tree.sizedFile("m/Tool.app/.hidden", 30000);
        // Lies outside the measured folder, so its blocks can reach the total only if one of the
        // two links below is followed.
        const QString big = tree.sizedFile("elsewhere/big.bin", 200000);
        tree.symlink("m/link-to-file", big);
        tree.symlink("m/link-to-folder", tree.path("elsewhere"));
        // Opening a FIFO for reading waits for a writer, so a scanner that opened entries to
        // measure them would hang here.
        tree.fifo("m/pipe");

        QCOMPARE(FileScanner::allocatedSize(tree.path("m")), blocksOf(counted));
        // The flag opens protected places only; hidden files and packages stay out, so the total
        // does not move.
        QCOMPARE(FileScanner::allocatedSize(tree.path("m"), true), blocksOf(counted));
        // The bundle walk enters packages (nested frameworks too) but still skips hidden files.
        QCOMPARE(FileScanner::bundleSize(tree.path("m/Tool.app")), blocksOf(inApp) + blocksOf(inFramework));
        // Links measure nothing, wherever they point.
        QCOMPARE(FileScanner::allocatedSize(tree.path("m/link-to-file")), 0);
        QCOMPARE(FileScanner::allocatedSize(tree.path("m/link-to-folder")), 0);
        QCOMPARE(FileScanner::bundleSize(tree.path("m/link-to-folder")), 0);
        // Here the two measurements differ on purpose: a plain file has a size for allocatedSize,
        // but it is no bundle and gives 0.
        QCOMPARE(FileScanner::bundleSize(counted), 0);
        QCOMPARE(FileScanner::allocatedSize(tree.path("m/pipe")), 0);
        // A path that does not exist and an empty path both give 0, not a negative error value, so
        // callers can add up results directly.
        QCOMPARE(FileScanner::allocatedSize(tree.path("missing")), 0);
        QCOMPARE(FileScanner::allocatedSize(QString()), 0);
    }

    void protectedPartsOfTheHome()
    {
        // Builds inside the sandbox's home folder, because the same folder names in any other
        // place would not be protected.
        FixtureTree home(Folders::home());
        const QString dl = home.sizedFile("Downloads/a.bin", 20000);
        const QString cache = home.sizedFile("Library/Caches/c.bin", 20000);
        const QString mailCache = home.sizedFile("Library/Containers/com.apple.mail/Data/Library/Caches/m", 20000);
        // Sums the blocks of all nine files below, including the hidden keyring, which is taken
        // off again in the expectation.
        qint64 secret = 0;
        for (const char *p : {"Documents/d.txt", "Desktop/e.txt", "Music/f.mp3", "Movies/g.mov", "Pictures/h.jpg",
                              "Library/Mail/V10/i", "Library/Keychains/login", ".local/share/keyrings/k",
                              "Library/Containers/com.apple.mail/Data/Library/Preferences/p"})
            secret += blocksOf(home.sizedFile(p, 20000));
        const qint64 open = blocksOf(dl) + blocksOf(cache);
        // The hidden keyring folder is skipped either way; the released mail cache sits
        // below the protected mail container, which is not entered.
        const qint64 hiddenKeyring = blocksOf(home.path(".local/share/keyrings/k"));
        Q_UNUSED(mailCache);

        QCOMPARE(FileScanner::allocatedSize(home.root()), open);
        // If each 20,000-byte file takes 20,480 bytes, open is 40,960 and secret is 184,320. Less
        // the hidden keyring and plus the mail cache, that makes 225,280, against 40,960 without
        // the flag.
        QCOMPARE(FileScanner::allocatedSize(home.root(), true), open + secret - hiddenKeyring + blocksOf(mailCache));
        // A protected file measures 0 unless asked for; a protected folder's contents too.
        QCOMPARE(FileScanner::allocatedSize(home.path("Documents/d.txt")), 0);
        // Naming the file as the starting point is not enough to unlock it, as the line above
        // shows; the caller has to pass the flag.
        QCOMPARE(FileScanner::allocatedSize(home.path("Documents/d.txt"), true), blocksOf(home.path("Documents/d.txt")));
        QCOMPARE(FileScanner::allocatedSize(home.path("Documents")), 0);
        // The released cache is measured when asked for directly.
        QCOMPARE(FileScanner::allocatedSize(home.path("Library/Containers/com.apple.mail/Data/Library/Caches")),
                 blocksOf(mailCache));
        // A link from Downloads into Documents is not a way in.
        home.symlink("Downloads/docs", home.path("Documents"));
        // The link was added after the totals above were taken, so it affects only this check.
        // Only a.bin counts, with and without the link beside it.
        QCOMPARE(FileScanner::allocatedSize(home.path("Downloads")), blocksOf(dl));
    }

    // Collects entries that can stop, trap or block a careless walk in one tree, and expects the
    // total of the readable files all the same.
    void hostileTreesLeaveTheWalkRunning()
    {
        FixtureTree tree;
        const QString a = tree.sizedFile("t/a.bin", 5000);
        const QString deep = tree.sizedFile("t/x/y/z.bin", 7000);
        const QString locked = tree.sizedFile("t/locked/inside.bin", 9000);
        // Mode 0 denies both listing and entering to ordinary users, so inside.bin cannot be
        // counted by them.
        tree.chmod("t/locked", 0);
        // These two links point at each other and resolve to nothing, while the one named up leads
        // back to the top and would make a walk that follows links descend without end.
        tree.symlink("t/loop1", tree.path("t/loop2"));
        tree.symlink("t/loop2", tree.path("t/loop1"));
        tree.symlink("t/x/up", tree.path("t"));
        tree.symlink("t/dangling", tree.path("t/nothing"));
        tree.fifo("t/x/fifo");
        // A socket in the tree.
        const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray sockPath = QFile::encodeName(tree.path("t/x/sock"));
        // sun_path is a short fixed array. With a long temporary folder the socket is simply left
        // out and the rest of the test still holds; the strict comparison keeps room for the
        // closing zero byte.
        if (sockPath.size() < qsizetype(sizeof(addr.sun_path))) {
            qstrncpy(addr.sun_path, sockPath.constData(), sizeof(addr.sun_path));
            ::bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
        }

        const qint64 readable = blocksOf(a) + blocksOf(deep);
        if (runningAsRoot()) {
            // Root reads the locked folder anyway; an unprivileged user cannot.
            QCOMPARE(FileScanner::allocatedSize(tree.path("t")), readable + blocksOf(locked));
            QCOMPARE(FileScanner::bundleSize(tree.path("t")), readable + blocksOf(locked));
            // Opens the fixture's root folder, so that t/locked is what keeps the unprivileged
            // user out and not the folder above it.
            QVERIFY(::chmod(QFile::encodeName(tree.root()).constData(), 0755) == 0);
            QCOMPARE(allocatedSizeAsNobody(tree.path("t")), readable);
        } else {
            QCOMPARE(FileScanner::allocatedSize(tree.path("t")), readable);
            QCOMPARE(FileScanner::bundleSize(tree.path("t")), readable);
        }
        // Gives the permissions back before the tree is removed, since an ordinary user could not
        // list the folder and empty it otherwise.
        tree.chmod("t/locked", 0755);
        ::close(sock);
    }

    // Changes the tree from inside the walk's own callback, which makes the race repeatable: the
    // entries disappear after the walk has started and before it reaches them.
    void entriesVanishingMidWalk()
    {
        FixtureTree tree;
        for (int i = 0; i < 20; ++i)
            tree.sizedFile(QStringLiteral("v/f%1").arg(i), 4096);
        tree.sizedFile("v/sub/inner", 4096);
        // The first entry seen removes every other one before the walk reads it.
        int seen = 0;
        int files = 0;
        bool removed = false;
        DirectoryWalker::walk(tree.path("v"), {}, [&](const DirectoryWalker::Entry &e) {
            ++seen;
            // Deletes on the first call only; later calls just count.
            if (!removed) {
                removed = true;
                // NoDotAndDotDot is essential here. Without it the list would hold the parent
                // folder, and the loop below would remove that recursively.
                for (const QString &n : QDir(tree.path("v")).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
                    // Spares the entry being visited, whichever one the file system lists first.
                    if (n != QString::fromStdString(std::string(e.name)))
                        QFileInfo(tree.path("v/" + n)).isDir() ? (void)QDir(tree.path("v/" + n)).removeRecursively()
                                                               : (void)QFile::remove(tree.path("v/" + n));
                }
            }
            if (e.kind == DirectoryWalker::Kind::regular)
                ++files;
            return DirectoryWalker::Action::descend;
        });
        QVERIFY(removed);
        // Only the first entry itself survived; nothing that vanished was reported as a file.
        QVERIFY(files <= 1);
        // If a file came first, files is 1 and seen is 1 or 2. If sub came first, it survives with
        // its inner file, which gives one file and two entries.
        QVERIFY(seen <= 2); // the removed subfolder may still appear as a folder entry
    }

    void treesDeeperThanTheDescriptorBudget()
    {
        // 1500 levels with a small descriptor budget; a few levels hold a second branch so
        // the walk returns to folders whose descriptors it had to let go.
        FixtureTree tree;
        const QString rootPath = tree.folder("deep");
        // The chain is built relative to an open folder, so no call has to resolve a path that
        // grows with each level.
        int fd = ::open(QFile::encodeName(rootPath).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(fd >= 0);
        int expectedFiles = 0;
        for (int level = 0; level < 1500; ++level) {
            const int f = ::openat(fd, "file", O_CREAT | O_WRONLY, 0644);
            QVERIFY(f >= 0);
            QCOMPARE(::write(f, "abc", 3), 3);
            ::close(f);
            ++expectedFiles;
            // True for levels 0, 100 and so on up to 1400, which is 15 side branches. With one
            // file per level, expectedFiles ends at 1500 + 15 = 1515.
            if (level % 100 == 0) {
                QCOMPARE(::mkdirat(fd, "side", 0755), 0);
                const int s = ::openat(fd, "side/leaf", O_CREAT | O_WRONLY, 0644);
                QVERIFY(s >= 0);
                ::close(s);
                ++expectedFiles;
            }
            QCOMPARE(::mkdirat(fd, "d", 0755), 0);
            // The child is opened before its parent is closed, because the parent's descriptor is
            // the only handle on it. Just one level stays open between rounds.
            const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
            ::close(fd);
            QVERIFY(next >= 0);
            fd = next;
        }
        ::close(fd);

        int files = 0;
        int maxDepth = 0;
        DirectoryWalker::Options options;
        // Far fewer than the 1500 nested folders, so the walk has to close parents on the way down
        // and find them again on the way back up.
        options.maxOpenFolders = 16;
        QVERIFY(DirectoryWalker::walk(rootPath, options, [&](const DirectoryWalker::Entry &e) {
            if (e.kind == DirectoryWalker::Kind::regular)
                ++files;
            // Entries directly in the starting folder have depth 1, so the last empty folder d,
            // 1500 steps down, gives the maximum expected below.
            maxDepth = std::max(maxDepth, e.depth);
            return DirectoryWalker::Action::descend;
        }));
        QCOMPARE(files, expectedFiles);
        QCOMPARE(maxDepth, 1500);
        QVERIFY(FileScanner::allocatedSize(rootPath) > 0);

        // Flatten the chain so that removing the fixture stays quick.
        QString top = rootPath;
        // Each round moves the next link of the chain out to a sibling folder and goes on from
        // there. The folder just moved holds the rest of the chain, and the loop ends at the last
        // one, which has no d inside.
        for (int i = 0; QFileInfo(top + "/d").isDir(); ++i) {
            const QString flat = tree.path(QStringLiteral("flat%1").arg(i));
            QCOMPARE(::rename(QFile::encodeName(top + "/d").constData(), QFile::encodeName(flat).constData()), 0);
            top = flat;
        }
    }

    // Covers the three answers a callback can give. Skip still reports the folder itself but
    // nothing below it, and stop ends the walk at once.
    void walkerStopsAndSkips()
    {
        FixtureTree tree;
        tree.file("w/a/1");
        tree.file("w/a/2");
        tree.file("w/b/3");
        QStringList visited;
        DirectoryWalker::walk(tree.path("w"), {}, [&](const DirectoryWalker::Entry &e) {
            // The extra 1 drops the slash after the root, which leaves paths such as b/3.
            visited << e.filePath().mid(tree.path("w").size() + 1);
            return e.name == "a" ? DirectoryWalker::Action::skip : DirectoryWalker::Action::descend;
        });
        // Folder entries come in whatever order the file system gives, so only the sorted list can
        // be compared.
        visited.sort();
        QCOMPARE(visited, QStringList({"a", "b", "b/3"}));
        int count = 0;
        DirectoryWalker::walk(tree.path("w"), {}, [&](const DirectoryWalker::Entry &) {
            ++count;
            return DirectoryWalker::Action::stop;
        });
        QCOMPARE(count, 1);
        // A walk that starts at a file has no folder to open and reports that by returning false.
        QVERIFY(!DirectoryWalker::walk(tree.path("w/a/1"), {}, [](const DirectoryWalker::Entry &) {
            return DirectoryWalker::Action::descend;
        }));
    }

    // The two measurements must disagree about a sparse file: the size on disk is nearly nothing,
    // yet the large-file search goes by the logical length and lists it.
    void sparseFileSizes()
    {
        FixtureTree tree;
        const QString sparse = sparseFile(tree, "s/disk.img", 300LL * 1000 * 1000);
        const qint64 allocated = FileScanner::allocatedSize(sparse);
        // The bound is loose because a file system may still use a few blocks for such a file; the
        // failure message prints the actual number.
        QVERIFY2(allocated < 1000 * 1000, qPrintable(QString::number(allocated)));
        const auto found = FileScanner::largeFiles(tree.path("s"), 100LL * 1000 * 1000, std::nullopt, 10);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().sizeBytes, 300LL * 1000 * 1000);
        QCOMPARE(found.first().name, "disk.img");
        QCOMPARE(found.first().path, sparse);
    }

    void largeFileRules()
    {
        FixtureTree tree;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Files last modified before this moment count as old: 400 and 60 days ago are on the old
        // side, one day ago is not.
        const QDateTime cutoff = now.addDays(-30);
        sparseFile(tree, "l/mid-old.bin", 50LL * 1000 * 1000);
        tree.touch("l/mid-old.bin", now.addDays(-400));
        sparseFile(tree, "l/huge-new.bin", 200LL * 1000 * 1000);
        tree.touch("l/huge-new.bin", now.addDays(-1));
        tree.sizedFile("l/small-old.txt", 1000);
        tree.touch("l/small-old.txt", now.addDays(-60));
        tree.sizedFile("l/small-new.txt", 1000);
        // These two are the largest files in the tree, so they would head the lists below if
        // hidden files or package contents were searched.
        sparseFile(tree, "l/.hidden-huge", 500LL * 1000 * 1000);
        sparseFile(tree, "l/Big.app/Contents/huge", 500LL * 1000 * 1000);

        auto names = [](const QList<FoundFile> &files) {
            QStringList out;
            for (const auto &f : files)
                out << f.name;
            return out;
        };
        const qint64 hundredMB = 100LL * 1000 * 1000;
        QCOMPARE(names(FileScanner::largeFiles(tree.path("l"), hundredMB, std::nullopt, 10)),
                 QStringList({"huge-new.bin"}));
        // With a cutoff, size or age is enough: huge-new.bin qualifies by size, the two old files
        // by age, and small-new.txt by neither. The result runs from largest to smallest.
        QCOMPARE(names(FileScanner::largeFiles(tree.path("l"), hundredMB, cutoff, 10)),
                 QStringList({"huge-new.bin", "mid-old.bin", "small-old.txt"}));
        const auto withDates = FileScanner::largeFiles(tree.path("l"), hundredMB, cutoff, 10);
        QVERIFY(withDates.last().modified.has_value());
        QVERIFY(*withDates.last().modified < cutoff);
        // Each result needs an id of its own, even within one search.
        QVERIFY(withDates.first().id != withDates.last().id);
        // The limit keeps the largest matches, not the first ones met.
        QCOMPARE(names(FileScanner::largeFiles(tree.path("l"), 1, std::nullopt, 2)),
                 QStringList({"huge-new.bin", "mid-old.bin"}));
        // A limit of 0 means no results, not an unlimited number. Starting at a single file finds
        // nothing either, even though its 1000 bytes are above the minimum.
        QVERIFY(FileScanner::largeFiles(tree.path("l"), 1, std::nullopt, 0).isEmpty());
        QVERIFY(FileScanner::largeFiles(tree.path("l/small-new.txt"), 1, std::nullopt, 5).isEmpty());
    }

    void equalSizesKeepWalkOrderAmongTheLargest()
    {
        FixtureTree tree;
        for (int i = 0; i < 6; ++i)
            tree.sizedFile(QStringLiteral("e/f%1").arg(i), 2048);
        // A limit equal to the number of files drops nothing, so this list shows the full order
        // among equals. The shorter search must return its beginning, whichever order the folder
        // happens to list.
        const auto all = FileScanner::largeFiles(tree.path("e"), 1, std::nullopt, 6);
        const auto firstThree = FileScanner::largeFiles(tree.path("e"), 1, std::nullopt, 3);
        QCOMPARE(firstThree.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(firstThree.at(i).path, all.at(i).path);
    }

    void excludedAndProtectedFolders()
    {
        FixtureTree home(Folders::home());
        home.sizedFile("Downloads/keep.bin", 5000);
        home.sizedFile("Movies/film.mov", 5000);
        home.sizedFile("Downloads/Old/skip.bin", 5000);
        home.sizedFile("Downloads/OldStuff/keep2.bin", 5000);
        // The exclusion is stored with a trailing slash and must still match the folder. It must
        // match as a whole name too: Old is left out, while OldStuff, which only starts the same
        // way, is searched.
        UserDefaults::standard().setValue(ScanExclusions::defaultsKey,
                                          QStringList({home.path("Downloads/Old") + "/", ""}));
        QStringList names;
        for (const auto &f : FileScanner::largeFiles(home.root(), 1000, std::nullopt, 50))
            names << f.name;
        names.sort();
        // skip.bin is missing because of the setting, film.mov because Movies is a protected
        // folder.
        QCOMPARE(names, QStringList({"keep.bin", "keep2.bin"}));
    }

    // ~/Downloads kept on another disk through a link: the search of the home folder and
    // the search of ~/Downloads itself find its large files at their real place, when the
    // target is a folder of the user's own that no one else may write. Links below it are
    // never followed.
    void largeFilesInALinkedDownloadsFolder_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("found");
        QTest::newRow("own folder") << "own" << true;
        QTest::newRow("someone else's folder") << "foreign" << false;
        QTest::newRow("others may write") << "0757" << false;
        QTest::newRow("its group may write") << "0775" << false;
        QTest::newRow("a link loop") << "loop" << false;
    }
    void largeFilesInALinkedDownloadsFolder()
    {
        QFETCH(QString, target);
        QFETCH(bool, found);
        FixtureTree home(Folders::home());
        FixtureTree disk;
        home.sizedFile("Projects/local.bin", 6000);
        // Cuts the last path component, so that .../Downloads/big.iso becomes the folder
        // .../Downloads that the link will point to.
        const QString real = disk.sizedFile("Downloads/big.iso", 9000).section('/', 0, -2);
        disk.sizedFile("elsewhere/not-followed.bin", 8000);
        disk.symlink("Downloads/inner-link", disk.path("elsewhere"));
        // Rows starting with 0 carry an octal mode: 0757 lets others write, 0775 the group. Either
        // bit alone is enough to have the target refused.
        if (target.startsWith('0'))
            QVERIFY(disk.chmod("Downloads", target.toUInt(nullptr, 8)));
        // The test on the name comes first, so chown is tried in this one row only. Without root
        // it fails and the row is skipped.
        if (target == "foreign" && ::chown(QFile::encodeName(real).constData(), 65534, 65534) != 0)
            QSKIP("only the administrator can give a folder to another user");
        // Two links that name each other: neither leads to a folder, and the search must end with
        // just the local file.
        if (target == "loop") {
            home.symlink("Downloads", home.path("Downloads-2"));
            home.symlink("Downloads-2", home.path("Downloads"));
        } else {
            home.symlink("Downloads", real);
        }

        auto paths = [](const QList<FoundFile> &files) {
            QStringList out;
            for (const FoundFile &f : files)
                out << f.path;
            out.sort();
            return out;
        };
        // local.bin is expected in every row, which shows that a refused link does not end the
        // search of the rest of the home. The big file is expected under its real path, not
        // through the link.
        QStringList expected{home.path("Projects/local.bin")};
        if (found)
            expected.prepend(disk.path("Downloads/big.iso"));
        expected.sort();
        QCOMPARE(paths(FileScanner::largeFiles(home.root(), 1000, std::nullopt, 50)), expected);
        // Starting at the link itself applies the same checks as meeting it on the way down from
        // the home folder.
        QCOMPARE(paths(FileScanner::largeFiles(home.path("Downloads"), 1000, std::nullopt, 50)),
                 found ? QStringList{disk.path("Downloads/big.iso")} : QStringList{});
    }

    void walksReportToTheActivity()
    {
        FixtureTree tree;
        tree.sizedFile("r/one.bin", 100);
        FileScanner::allocatedSize(tree.path("r"));
        // The report arrives through the event loop, so the check is repeated while events are
        // processed instead of being made once, right after the measurement.
        QTRY_COMPARE(ScanActivity::shared().recent(), QStringList({tree.path("r/one.bin")}));
    }
};

BRINMOOR_TEST_MAIN(TestFileScanner)
#include "tst_file_scanner.moc"
