/*
 * Checks how capacity figures and a mount table become the volumes offered to the user. Tests of
 * VolumeInfo and mountedVolumeURLs() read from a FakeVolumeSource that init() installs as the
 * service and that source points to. Tests of LinuxVolumeSource give it a mount table file, a
 * label folder and a statvfs function of their own, so that a stalled share or exact block counts
 * can be played through. The last one runs it on the machine's real file systems.
 */
#include "FakeVolumeSource.h"
#include "TestMain.h"

#include "engine/VolumeInfo.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <semaphore>
#include <sys/statvfs.h>
#include <unistd.h>

// A mount table as a desktop machine shows it: pseudo file systems, the start-up
// volume, a separate /home, an EFI partition, snaps, a USB drive with a space in
// its label, an ISO image on a loop device, a network share, bind mounts, and a
// drive mounted twice.
static const char *desktopMountInfo =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "22 27 0:21 / /sys rw,relatime - sysfs sysfs rw\n"
    "23 27 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw\n"
    "27 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
    "28 27 259:3 / /home rw,relatime shared:2 - ext4 /dev/nvme0n1p3 rw\n"
    "29 27 259:1 / /boot/efi rw,relatime shared:3 - vfat /dev/nvme0n1p1 rw\n"
    "30 27 7:0 / /snap/core22/1380 ro,nodev,relatime shared:4 - squashfs /dev/loop0 ro\n"
    "31 27 0:30 / /run/user/1000 rw,nosuid - tmpfs tmpfs rw\n"
    "32 27 0:31 / /var/lib/docker/overlay2/abc/merged rw - overlay overlay rw\n"
    "33 31 0:32 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
    "34 27 8:17 / /run/media/ada/My\\040Drive rw,nosuid shared:5 - exfat /dev/sdb1 rw\n"
    "35 27 7:1 / /mnt/image rw shared:6 - iso9660 /dev/loop1 ro\n"
    "36 27 0:40 / /mnt/share rw shared:7 - cifs //server/share rw\n"
    "37 27 259:2 /srv/data /srv/data rw - ext4 /dev/nvme0n1p2 rw\n"
    "38 27 8:17 / /mnt/again rw - exfat /dev/sdb1 rw\n"
    "39 27 259:4 / /.snapshots rw - ext4 /dev/nvme0n1p4 rw\n"
    "garbage line\n";

class TestVolumeInfo : public QObject
{
    Q_OBJECT

    FakeVolumeSource *source = nullptr;

private Q_SLOTS:
    void init()
    {
        TestSandbox::current()->reset();
        auto fake = std::make_unique<FakeVolumeSource>();
        // Taken before the move: afterwards the service owns the object and the local pointer is
        // empty.
        source = fake.get();
        Service<VolumeSource>::set(std::move(fake));
    }
    void cleanupTestCase() { Service<VolumeSource>::set(nullptr); }

    void capacitiesBecomeVolumeInfo_data()
    {
        QTest::addColumn<VolumeCapacities>("capacities");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("free");
        QTest::addColumn<qint64>("purgeable");
        QTest::newRow("named, no opportunistic figure")
            << capacitiesOf("Data", 1000, 400) << true << "Data" << qint64(400) << qint64(0);
        QTest::newRow("nameless reads Disk") << capacitiesOf("", 1000, 400) << true << "Disk" << qint64(400) << qint64(0);
        // Purgeable is the opportunistic figure less the important one: 650 - 400 = 250. Free
        // stays at the important figure.
        QTest::newRow("opportunistic above important")
            << capacitiesOf("Data", 1000, 400, 650) << true << "Data" << qint64(400) << qint64(250);
        // 100 - 400 would be -300, which is held at 0.
        QTest::newRow("opportunistic below important is never negative")
            << capacitiesOf("Data", 1000, 400, 100) << true << "Data" << qint64(400) << qint64(0);
        // Without a total, or without the important figure as in the next row, there is no
        // VolumeInfo at all. The remaining columns are not looked at, since the test returns
        // early.
        QTest::newRow("no total") << capacitiesOf("Data", std::nullopt, 400) << false << "" << qint64(0) << qint64(0);
        QTest::newRow("no important figure")
            << capacitiesOf("Data", 1000, std::nullopt, 500) << false << "" << qint64(0) << qint64(0);
    }
    void capacitiesBecomeVolumeInfo()
    {
        QFETCH(VolumeCapacities, capacities);
        QFETCH(bool, reads);
        source->addVolume("/", capacities);
        // The path is not a mount point itself; it is answered by the volume it lies on, here "/".
        const std::optional<VolumeInfo> info = VolumeInfo::read(QStringLiteral("/some/file"));
        QCOMPARE(info.has_value(), reads);
        if (!reads)
            return;
        QTEST(info->name, "name");
        QCOMPARE(info->totalBytes, *capacities.totalBytes);
        QTEST(info->freeBytes, "free");
        QTEST(info->purgeableBytes, "purgeable");
    }

    void mountTableGivesTheUserVolumesOnce()
    {
        source->table = VolumeSource::parseMountInfo(desktopMountInfo);
        // Of the 17 lines only the malformed one is dropped. Pseudo file systems are still in the
        // table at this stage and are sorted out later, by mountedVolumeURLs().
        QCOMPARE(source->table.size(), 16);
        QCOMPARE(source->table.at(10).mountPoint, QStringLiteral("/run/media/ada/My Drive"));

        // The home folder below /home: that volume comes first in all() and is
        // not repeated; "/" is never listed here.
        Folders::setHomeOverride(QStringLiteral("/home/ada"));
        const QList<QUrl> urls = mountedVolumeURLs();
        // Cleared before the checks, because a failing one returns at once and would leave the
        // override in force for later tests.
        Folders::setHomeOverride({});
        QStringList paths;
        for (const QUrl &u : urls)
            paths << u.toLocalFile();
        // /dev/sdb1 is mounted in two places and listed under the first, so /mnt/again is missing.
        // The bind mount /srv/data, the EFI partition, the snap and /.snapshots are left out too,
        // while the ISO image stays although it is on a loop device.
        QCOMPARE(paths, (QStringList{"/run/media/ada/My Drive", "/mnt/image", "/mnt/share"}));
    }

    void homeOnTheStartUpVolume()
    {
        source->table = VolumeSource::parseMountInfo(desktopMountInfo);
        // Index 4 is the /home line of desktopMountInfo, counted from 0, so a line added above it
        // would shift this. The home folder then lies on "/".
        source->table.removeAt(4); // no separate /home
        Folders::setHomeOverride(QStringLiteral("/home/ada"));
        QStringList paths;
        for (const QUrl &u : mountedVolumeURLs())
            paths << u.toLocalFile();
        Folders::setHomeOverride({});
        QCOMPARE(paths.first(), QStringLiteral("/run/media/ada/My Drive"));
        QVERIFY(!paths.contains("/"));
        QVERIFY(!paths.contains("/home"));
    }

    void allListsHomeFirstThenReadableVolumes()
    {
        const QString home = TestSandbox::current()->home();
        // Nameless like the image further down, so it would read as a second "Disk" if the
        // start-up volume were listed beside a separate home volume.
        source->addVolume("/", capacitiesOf("", 500, 100));
        source->addVolume(home, capacitiesOf("Home", 900, 300, 350));
        source->addVolume("/media/usb", capacitiesOf("USB", 64, 32));
        source->addVolume("/media/broken", capacitiesOf("Broken", std::nullopt, 1)); // does not read
        source->addVolume("/media/image", capacitiesOf("", 10, 0));
        const QList<VolumeInfo> all = VolumeInfo::all();
        QStringList names;
        for (const VolumeInfo &v : all)
            names << v.name;
        // "Disk" is the nameless image at /media/image. Home leads although it was added second,
        // and the volume without a total is skipped.
        QCOMPARE(names, (QStringList{"Home", "USB", "Disk"}));
        // 350 - 300, the opportunistic figure less the important one.
        QCOMPARE(all.first().purgeableBytes, qint64(50));
    }

    void onlyTheHomeVolume()
    {
        source->addVolume("/", capacitiesOf("root", 500, 100));
        // The home folder has no volume of its own here, so it belongs to "/". That volume is then
        // listed as the home volume, while mountedVolumeURLs() still leaves it out.
        const QList<VolumeInfo> all = VolumeInfo::all();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().name, QStringLiteral("root"));
        QVERIFY(mountedVolumeURLs().isEmpty());
    }

    void emptyMountTable()
    {
        // Not even the home folder's volume can be found in an empty table; both calls answer with
        // an empty list.
        QVERIFY(mountedVolumeURLs().isEmpty());
        QVERIFY(VolumeInfo::all().isEmpty());
    }

    void laterReadsRunOffTheCallersThread()
    {
        // Filled before the calls below, as their reads may start on another thread straight away.
        source->addVolume("/", capacitiesOf("root", 500, 100));
        QFuture<std::optional<VolumeInfo>> one = VolumeInfo::readLater(QStringLiteral("/etc"));
        QFuture<QList<VolumeInfo>> all = VolumeInfo::allLater();
        QCOMPARE(one.result()->name, QStringLiteral("root"));
        QCOMPARE(all.result().size(), 1);
    }

    // A file system that does not answer (a hung network mount) costs the caller the
    // time limit once; later reads of it give nothing at once until it answers again.
    void hungMountIsGivenUpOn()
    {
        const QString mountInfo = TestSandbox::current()->path("mountinfo");
        const QString labels = TestSandbox::current()->path("by-label");
        QDir().mkpath(labels);
        // The label is the name of the link and the device is its target. The name writes a space
        // as \x20, which has to be decoded.
        QVERIFY(QFile::link("/dev/null", labels + "/Backup\\x20Disk"));
        QFile table(mountInfo);
        QVERIFY(table.open(QIODevice::WriteOnly));
        // "/" is given the device that the label link points to, and the share a source that no
        // link leads to.
        table.write("27 1 8:1 / / rw - ext4 /dev/null rw\n"
                    "40 27 0:50 / /net rw - cifs //server/share rw\n");
        table.close();

        // Starts at 0, so the first acquire blocks. Both this and the counter are shared pointers
        // copied into the function, since a stuck read may still be using them after the test has
        // returned.
        auto gate = std::make_shared<std::binary_semaphore>(0);
        auto calls = std::make_shared<std::atomic<int>>(0);
        LinuxVolumeSource backend(50, mountInfo, labels, [gate, calls](const char *path, struct statvfs *st) {
            // Counted before the wait, so a call that hangs is included. The counter is atomic
            // because the function runs on another thread than the checks.
            ++*calls;
            if (QByteArray(path).startsWith("/net")) {
                // Taking the permit and handing it straight back lets all later calls through once
                // the test has released it a single time.
                gate->acquire();
                gate->release();
            }
            st->f_frsize = 4096;
            st->f_blocks = 100;
            st->f_bavail = 10;
            return 0;
        });
        QVERIFY(!backend.capacities("/net/docs/file").has_value());
        QCOMPARE(calls->load(), 1);
        // A different path on the same mount: giving up applies to the whole share, not just to
        // the path that was asked for first.
        QVERIFY(!backend.capacities("/net/other").has_value());
        QCOMPARE(calls->load(), 1); // no second thread stuck behind the first

        // Other mounts still answer while the share hangs.
        const auto local = backend.capacities("/etc");
        QVERIFY(local.has_value());
        QCOMPARE(local->name, QStringLiteral("Backup Disk"));
        // 100 blocks of 4096 bytes; the available figure below is 10 such blocks, 40960.
        QCOMPARE(local->totalBytes, std::optional<qint64>(409600));
        QCOMPARE(local->importantBytes, std::optional<qint64>(40960));

        gate->release(); // the share answers again
        // Tried repeatedly, because the stuck call needs a moment to return after the release, and
        // until then the share still gives nothing.
        QTRY_VERIFY(backend.capacities("/net/docs/file").has_value());
        QCOMPARE(backend.capacities("/net/docs/file")->name, QString()); // a share has no label
    }

    // "Used" is what df(1) calls used: blocks in use, without those the file system keeps
    // back for root, and the share in use is used against used plus what the user can
    // still write, rounded up to whole percent.
    void usedAsDfCountsIt_data()
    {
        QTest::addColumn<qulonglong>("blocks");
        QTest::addColumn<qulonglong>("freeBlocks");
        QTest::addColumn<qulonglong>("availableBlocks");
        QTest::addColumn<qint64>("usedBlocks");
        QTest::addColumn<int>("percent");
        // Used is 1000 - 630 = 370. The share is 370 of 370 + 580 = 950, or 38.9 percent, which
        // rounds up to 39.
        QTest::newRow("5% kept for root") << 1000ULL << 630ULL << 580ULL << qint64(370) << 39;
        QTest::newRow("nothing kept back") << 1000ULL << 250ULL << 250ULL << qint64(750) << 75;
        // 50 blocks are free but kept for root, so the user can write nothing: 950 of 950 + 0 is
        // 100 percent.
        QTest::newRow("full for the user") << 1000ULL << 50ULL << 0ULL << qint64(950) << 100;
        QTest::newRow("empty") << 1000ULL << 1000ULL << 950ULL << qint64(0) << 0;
        // 1 of 100000 is 0.001 percent, and rounding up keeps a volume in use from reading as 0.
        QTest::newRow("a little rounds up") << 100000ULL << 99999ULL << 99999ULL << qint64(1) << 1;
    }

    void usedAsDfCountsIt()
    {
        QFETCH(qulonglong, blocks);
        QFETCH(qulonglong, freeBlocks);
        QFETCH(qulonglong, availableBlocks);
        QFETCH(qint64, usedBlocks);
        QFETCH(int, percent);
        const QString mountInfo = TestSandbox::current()->path("mountinfo-df");
        QFile table(mountInfo);
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write("27 1 8:1 / / rw - ext4 /dev/null rw\n");
        table.close();
        // The label folder is never created; a volume without one must still give its figures.
        LinuxVolumeSource backend(1000, mountInfo, TestSandbox::current()->path("no-labels"),
                                  [=](const char *, struct statvfs *st) {
                                      st->f_frsize = 4096;
                                      st->f_blocks = blocks;
                                      st->f_bfree = freeBlocks;
                                      st->f_bavail = availableBlocks;
                                      return 0;
                                  });
        const auto c = backend.capacities(QStringLiteral("/etc"));
        QVERIFY(c.has_value());
        QCOMPARE(c->totalBytes, std::optional<qint64>(qint64(blocks) * 4096));
        QCOMPARE(c->importantBytes, std::optional<qint64>(qint64(availableBlocks) * 4096));
        // Used comes from f_bfree, which includes the blocks kept for root, while the important
        // figure comes from f_bavail, which does not.
        QCOMPARE(c->usedBytes, std::optional<qint64>(usedBlocks * 4096));
        QCOMPARE(volumeUsedPercent(*c->usedBytes, *c->importantBytes), percent);

        // Passes the backend's result on through the fake, so that VolumeInfo is checked with the
        // same figures.
        source->addVolume("/", *c);
        const auto info = VolumeInfo::read(QStringLiteral("/etc"));
        QVERIFY(info.has_value());
        QCOMPARE(info->used(), usedBlocks * 4096);
        // Blocks can be compared with bytes here because the factor 4096 cancels out in a share.
        QCOMPARE(info->usedShare(), volumeUsedShare(usedBlocks, qint64(availableBlocks)));
    }

    // The real backend on this machine's own file systems.
    void linuxBackendReadsTheSandbox()
    {
        LinuxVolumeSource backend;
        const auto c = backend.capacities(TestSandbox::current()->home());
        QVERIFY(c.has_value());
        // A missing total becomes 0 and fails.
        QVERIFY(c->totalBytes.value_or(0) > 0);
        // A full disk may give 0, so a missing figure is turned into -1 to tell the two apart.
        QVERIFY(c->importantBytes.value_or(-1) >= 0);
        // This backend gives no opportunistic figure, so nothing on its volumes counts as
        // purgeable.
        QVERIFY(!c->opportunisticBytes.has_value());
        // A path that does not exist gives nothing, even though the folder above it could be
        // measured.
        QVERIFY(!backend.capacities(TestSandbox::current()->path("missing/file")).has_value());
        QVERIFY(!backend.mounts().isEmpty());
        QCOMPARE(VolumeSource::mountPointOf(QStringLiteral("/"), backend.mounts()), QStringLiteral("/"));
    }
};

BRINMOOR_TEST_MAIN(TestVolumeInfo)
#include "tst_volume_info.moc"
