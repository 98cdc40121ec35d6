#include "TestMain.h"

#include "FakeMountTable.h"
#include "FixtureTree.h"
#include "engine/FileScanner.h"
#include "platform/Folders.h"

#include <QFutureWatcher>
#include <QSignalSpy>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Pair = QPair<QString, QString>; // category, path below the fixture root

QList<Pair> pairsOf(const QList<ScanItem> &items, const QString &root)
{
    QList<Pair> out;
    for (const ScanItem &i : items)
        out.append({i.category.rawValue(), i.path.mid(root.size() + 1)});
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

class TestJunkScanner : public QObject
{
    Q_OBJECT

    QString m_volumes; // the fixture's mounted volumes live under here
    std::unique_ptr<FixtureTree> m_volumeTree;

    // Lays out a home folder and three volumes the way the scan expects to find them.
    void buildFixture()
    {
        FixtureTree h(Folders::home());
        h.sizedFile("Library/Caches/SomeApp/blob", 11000);
        h.sizedFile("Library/Caches/com.apple.Safari/f", 12000);
        h.sizedFile("Library/Caches/Google/Chrome/f", 13000);
        h.sizedFile("Library/Caches/Firefox/Profiles/abc.default/cache2/f", 14000);
        h.sizedFile("Library/Caches/COM.APPLE.Thing/f", 15000);
        h.sizedFile("Library/Caches/Claude/f", 16000);
        h.folder("Library/Caches/EmptyApp");
        h.sizedFile("Library/Application Support/Google/Chrome/Default/Cache/f", 17000);
        h.sizedFile("Library/Application Support/Google/Chrome/Profile 1/GPUCache/f", 18000);
        h.sizedFile("Library/Application Support/Google/Chrome/Local State", 1000);
        h.sizedFile("Library/Application Support/Google/Chrome/.hidden/Cache/f", 1000);
        h.sizedFile("Library/Logs/app.log", 19000);
        h.sizedFile("Library/Logs/com.apple.xpc/f", 1000);
        h.sizedFile(".local/share/Trash/files/old.txt", 20000);
        h.sizedFile(".local/share/Trash/files/.hidden-old", 21000);
        h.sizedFile(".local/share/Trash/files/com.apple.junk", 1000);
        h.sizedFile(".local/share/Trash/info/old.txt.trashinfo", 1000);
        h.sizedFile("Downloads/Setup.DMG", 22000);
        h.sizedFile("Downloads/.old.pkg", 23000);
        h.sizedFile("Downloads/a.zip", 1000);
        h.sizedFile("Library/Saved Application State/org.app.savedState/w", 24000);
        h.sizedFile("Library/Saved Application State/com.apple.Terminal.savedState/w", 1000);
        h.sizedFile("Library/Developer/Xcode/DerivedData/f", 25000);
        h.sizedFile("Library/Application Support/MobileSync/Backup/abc/f", 26000);
        h.sizedFile(".cache/pip/f", 27000);
        h.sizedFile(".cache/huggingface/m", 28000);
        h.sizedFile("Library/Application Support/Dropbox/Cache/f", 29000);
        h.sizedFile("Documents/Library/Caches/x", 30000);
        h.symlink("Library/Caches/docs", h.path("Documents"));

        m_volumeTree = std::make_unique<FixtureTree>();
        FixtureTree &v = *m_volumeTree;
        const QString uid = QString::number(::getuid());
        v.sizedFile("vol1/.Trash-" + uid + "/files/v.bin", 31000);
        v.sizedFile("vol1/.Trash-" + uid + "/files/com.apple.x", 1000);
        v.sizedFile("vol2/.Trash/" + uid + "/files/w.bin", 32000);
        v.chmod("vol2/.Trash", 01777);
        v.sizedFile("vol3/.Trash/" + uid + "/files/not-sticky.bin", 33000);
        v.chmod("vol3/.Trash", 0777);
        v.sizedFile("elsewhere/" + uid + "/files/linked.bin", 34000);
        v.chmod("elsewhere", 01777);
        v.folder("vol4");
        v.symlink("vol4/.Trash", v.path("elsewhere"));
        Service<MountTable>::set(std::make_unique<FakeMountTable>(
            QStringList{v.path("vol1"), v.path("vol2"), v.path("vol3"), v.path("vol4")}));
        m_volumes = v.root();
    }

private Q_SLOTS:
    void init() { TestSandbox::current()->reset(); }
    void cleanup() { Service<MountTable>::set(nullptr); }

    void emptyCategorySetGivesNothing()
    {
        buildFixture();
        QVERIFY(FileScanner::scanBlocking(QSet<ScanCategory>{}).isEmpty());
        // The gathering itself still found candidates.
        QVERIFY(FileScanner::gatherCandidates().size() > 55);
    }

    void trashCategoryIsTheTrashOnly()
    {
        buildFixture();
        const auto items = FileScanner::scanBlocking(QSet<ScanCategory>{ScanCategory::trash});
        QStringList paths;
        for (const auto &i : items) {
            QCOMPARE(i.category, ScanCategory(ScanCategory::trash));
            paths << i.path;
        }
        paths.sort();
        const QString uid = QString::number(::getuid());
        QStringList expected{Folders::home() + "/.local/share/Trash/files/.hidden-old",
                             Folders::home() + "/.local/share/Trash/files/old.txt",
                             m_volumes + "/vol1/.Trash-" + uid + "/files/v.bin",
                             m_volumes + "/vol2/.Trash/" + uid + "/files/w.bin"};
        expected.sort();
        QCOMPARE(paths, expected);
    }

    void everyCategoryOnTheFixtureHome()
    {
        buildFixture();
        const QString home = Folders::home();
        const auto items = FileScanner::scanBlocking(std::nullopt);
        QList<Pair> expected = {
            {"userCache", "Library/Caches/SomeApp"},
            {"browserCache", "Library/Caches/com.apple.Safari"},
            {"browserCache", "Library/Caches/Google/Chrome"},
            {"browserCache", "Library/Caches/Firefox"},
            {"browserCache", "Library/Caches/Firefox/Profiles/abc.default/cache2"},
            {"browserCache", "Library/Application Support/Google/Chrome/Default/Cache"},
            {"browserCache", "Library/Application Support/Google/Chrome/Profile 1/GPUCache"},
            {"logs", "Library/Logs/app.log"},
            {"trash", ".local/share/Trash/files/old.txt"},
            {"trash", ".local/share/Trash/files/.hidden-old"},
            {"dmgInstallers", "Downloads/Setup.DMG"},
            {"dmgInstallers", "Downloads/.old.pkg"},
            {"appState", "Library/Saved Application State/org.app.savedState"},
            {"xcodeCaches", "Library/Developer/Xcode"},
            {"iosBackups", "Library/Application Support/MobileSync/Backup/abc"},
            {"toolCaches", ".cache/pip"},
            {"cloudCache", "Library/Application Support/Dropbox/Cache"},
            {"aiData", "Library/Caches/Claude"},
            {"aiData", ".cache/huggingface"},
        };
        std::sort(expected.begin(), expected.end());
        QList<ScanItem> homeItems;
        for (const auto &i : items) {
            if (i.path.startsWith(home + "/"))
                homeItems.append(i);
        }
        QCOMPARE(pairsOf(homeItems, home), expected);
        QCOMPARE(items.size(), homeItems.size() + 2); // the two volume Trash entries

        for (int n = 0; n < items.size(); ++n) {
            const ScanItem &i = items.at(n);
            QVERIFY(i.sizeBytes > 0);
            QCOMPARE(i.id, i.path);
            QCOMPARE(i.name, i.path.section('/', -1));
            QVERIFY(!i.name.toLower().startsWith("com.apple.") || i.category == ScanCategory::browserCache);
            QCOMPARE(i.isSafeToDelete, i.category != ScanCategory::iosBackups && i.category != ScanCategory::aiData);
            QVERIFY(i.lastModified.has_value());
            if (n > 0)
                QVERIFY(items.at(n - 1).sizeBytes >= i.sizeBytes);
        }
        const auto dmg = std::find_if(items.begin(), items.end(), [](const ScanItem &i) { return i.name == "Setup.DMG"; });
        QVERIFY(!dmg->isDirectory);
        QCOMPARE(dmg->sizeBytes, FileScanner::allocatedSize(dmg->path));
        const auto firefox = std::find_if(items.begin(), items.end(), [](const ScanItem &i) { return i.name == "Firefox"; });
        QVERIFY(firefox->isDirectory);
    }

    void candidatesThatVanishOrNeverWere()
    {
        buildFixture();
        const FileScanner::ScanCandidate missing{ScanCategory::toolCaches, Folders::home() + "/.npm"};
        const ScanItem item = FileScanner::makeItem(missing);
        QCOMPARE(item.sizeBytes, 0);
        QVERIFY(!item.isDirectory);
        QVERIFY(!item.lastModified);
        QVERIFY(item.isSafeToDelete);
        // A candidate deleted between gathering and measuring measures 0 and is dropped.
        const auto candidates = FileScanner::gatherCandidates();
        const auto log = std::find_if(candidates.begin(), candidates.end(),
                                      [](const auto &c) { return c.path.endsWith("/Library/Logs/app.log"); });
        QVERIFY(log != candidates.end());
        QVERIFY(QFile::remove(log->path));
        QCOMPARE(FileScanner::makeItem(*log).sizeBytes, 0);
        QVERIFY(FileScanner::scanBlocking(QSet<ScanCategory>{ScanCategory::logs}).isEmpty());
        // A symbolic link as a candidate measures nothing.
        FixtureTree h(Folders::home());
        h.symlink("Library/Logs/big-link", h.path("Library/Developer"));
        QVERIFY(FileScanner::scanBlocking(QSet<ScanCategory>{ScanCategory::logs}).isEmpty());
    }

    void userVolumes_data()
    {
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("isVolume");
        QTest::newRow("start-up volume") << "/" << "/dev/vda" << "ext4" << true;
        QTest::newRow("overlay root") << "/" << "overlay" << "overlay" << true;
        QTest::newRow("usb stick") << "/run/media/u/STICK" << "/dev/sdb1" << "vfat" << true;
        QTest::newRow("media") << "/media/u/Backup" << "/dev/sdc1" << "ext4" << true;
        QTest::newRow("home partition") << "/home" << "/dev/vda2" << "ext4" << true;
        QTest::newRow("nfs share") << "/mnt/share" << "server:/export" << "nfs4" << true;
        QTest::newRow("proc") << "/proc" << "proc" << "proc" << false;
        QTest::newRow("tmpfs") << "/dev/shm" << "tmpfs" << "tmpfs" << false;
        QTest::newRow("runtime folder") << "/run/user/1000" << "tmpfs" << "tmpfs" << false;
        QTest::newRow("boot") << "/boot/efi" << "/dev/vda1" << "vfat" << false;
        QTest::newRow("snap") << "/snap/core/1" << "/dev/loop0" << "squashfs" << false;
        QTest::newRow("docker") << "/var/lib/docker/overlay2/x" << "/dev/vda" << "ext4" << false;
        QTest::newRow("hidden") << "/mnt/.private" << "/dev/sdd1" << "ext4" << false;
        QTest::newRow("bind-mounted file") << "/etc/hosts" << "/dev/vda" << "ext4" << false;
    }

    void userVolumes()
    {
        QFETCH(QString, mountPoint);
        QFETCH(QString, device);
        QFETCH(QString, type);
        QFETCH(bool, isVolume);
        QCOMPARE(MountTable::isUserVolume({mountPoint, device, type}), isVolume);
    }

    void widthDoesNotChangeTheResult()
    {
        buildFixture();
        const auto one = FileScanner::scanBlocking(std::nullopt, 1);
        const auto many = FileScanner::scanBlocking(std::nullopt, 8);
        QCOMPARE(pairsOf(one, "/"), pairsOf(many, "/"));
    }

    void runsOffTheMainThreadAndCanBeCancelled()
    {
        buildFixture();
        QFuture<QList<ScanItem>> future = FileScanner::scan(QSet<ScanCategory>{ScanCategory::logs});
        QFutureWatcher<QList<ScanItem>> watcher;
        QSignalSpy finished(&watcher, &QFutureWatcher<QList<ScanItem>>::finished);
        watcher.setFuture(future);
        QVERIFY(finished.wait(10000));
        QCOMPARE(future.result().size(), 1);
        QCOMPARE(future.result().first().name, "app.log");

        // Cancelled before and during measuring: no result at all.
        QVERIFY(FileScanner::scanBlocking(std::nullopt, 2, [] { return true; }).isEmpty());
        std::atomic_int asked{0};
        QVERIFY(FileScanner::scanBlocking(std::nullopt, 2, [&asked] { return ++asked > 1; }).isEmpty());
        QFuture<QList<ScanItem>> cancelled = FileScanner::scan(std::nullopt);
        cancelled.cancel();
        cancelled.waitForFinished();
        QCOMPARE(cancelled.resultCount(), 0);
    }
};

BRINMOOR_TEST_MAIN(TestJunkScanner)
#include "tst_junk_scanner.moc"
