/*
 * Compares the made-up rows of demo mode with fixed expectations: how many there are, their paths,
 * sizes and ages, and which identifiers stay the same between calls. The demo functions build
 * their lists on request and take dates from Clock, so tests that look at ages create a FakeClock
 * first. The shred queue is different: it is a shared object that seedDemoShredQueue fills only
 * while it is empty, so it is reset before every test.
 */
#include "FakeClock.h"
#include "TestMain.h"

#include "engine/ShredQueue.h"
#include "settingsui/DemoData.h"

#include <QRegularExpression>
#include <QTest>

// The sample rows of demo mode: their number, the rows that carry a special case, and
// the records that are made anew at every call.
class TestDemoData : public QObject
{
    Q_OBJECT

    static int daysBefore(const std::optional<QDateTime> &when)
    {
        // Counts calendar days between the two dates, not spans of 24 hours. A missing date gives
        // -1, which matches none of the expected ages and so makes the comparison fail.
        return when ? int(when->date().daysTo(Clock::now().toLocalTime().date())) : -1;
    }

private Q_SLOTS:
    // The queue outlives a single test, and items left in it would make the next seeding do
    // nothing.
    void init() { ShredQueue::resetShared(); }

    // The lists are already built here and only their sizes go into the table. The test function
    // itself just compares two numbers, and each list gets a named row of its own.
    void counts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expected");
        QTest::newRow("scan items") << int(demoScanItems(false).size()) << 17;
        QTest::newRow("scan items while scanning") << int(demoScanItems(true).size()) << 12;
        QTest::newRow("leftovers") << int(demoLeftovers(demoInstalledApps().first()).size()) << 5;
        QTest::newRow("apps") << int(demoInstalledApps().size()) << 20;
        QTest::newRow("duplicate groups") << int(demoDuplicateGroups().size()) << 4;
        // The groups hold different numbers of files, so their sum is checked beside the number of
        // groups.
        int files = 0;
        for (const DuplicateGroup &group : demoDuplicateGroups())
            files += int(group.files.size());
        QTest::newRow("duplicate files") << files << 11;
        QTest::newRow("disk entries level 0") << int(demoDiskEntries(0).size()) << 10;
        QTest::newRow("disk entries level 1") << int(demoDiskEntries(1).size()) << 4;
        QTest::newRow("disk entries level 2") << int(demoDiskEntries(2).size()) << 6;
        QTest::newRow("AI data items") << int(demoAIDataItems().size()) << 7;
        const QList<QList<OptimizationItem>> lists = demoOptimizationItems();
        QTest::newRow("optimization lists") << int(lists.size()) << 4;
        const int expected[] = {3, 3, 3, 2};
        // value(i) gives an empty list when there are too few, so a missing list shows up as a
        // count of 0 and not as an access beyond the end.
        for (int i = 0; i < 4; ++i)
            QTest::addRow("optimization list %d", i) << int(lists.value(i).size()) << expected[i];
        QTest::newRow("clean folders items") << int(demoFolderCleanItems().size()) << 9;
        QTest::newRow("granted folders") << int(demoGrantedFolders().size()) << 4;
    }
    void counts()
    {
        QFETCH(int, count);
        QFETCH(int, expected);
        QCOMPARE(count, expected);
    }

    void scanRowsAndSafeIDs()
    {
        // Holds the time that both the demo dates and daysBefore use, so an age cannot shift by a
        // day when midnight passes during the test.
        FakeClock clock;
        const QList<ScanItem> items = demoScanItems(false);
        // Positions matter in this test: row 8 is the trash, rows 9 and 10 are the installers and
        // the last row is the cloud cache. A row inserted before them means changing these
        // numbers.
        const ScanItem &trash = items.at(8);
        QCOMPARE(trash.id, QStringLiteral("/home/jex/.local/share/Trash"));
        QCOMPARE(trash.path, trash.id);
        QCOMPARE(trash.category, ScanCategory(ScanCategory::trash));
        QCOMPARE(trash.name, QStringLiteral("Trash"));
        QCOMPARE(trash.sizeBytes, 6'400'000'000);
        QVERIFY(trash.isDirectory);
        QVERIFY(trash.isSafeToDelete);
        QCOMPARE(daysBefore(trash.lastModified), 12);

        const ScanItem &cloud = items.last();
        QCOMPARE(cloud.path, QStringLiteral("/home/jex/.cache/cloud-drive"));
        QCOMPARE(cloud.category, ScanCategory(ScanCategory::cloudCache));
        QVERIFY(!cloud.isSafeToDelete);
        QCOMPARE(daysBefore(cloud.lastModified), 6);

        // Every other row is thirty days old; only the two installers are files.
        const int last = int(items.size()) - 1;
        for (int i = 0; i < items.size(); ++i) {
            if (i != 8 && i != last)
                QCOMPARE(daysBefore(items[i].lastModified), 30);
            QCOMPARE(items[i].isDirectory, i != 9 && i != 10);
        }
        QCOMPARE(items[9].name, QStringLiteral("pixelforge_4.2.1_amd64.deb"));
        QCOMPARE(items[10].name, QStringLiteral("Mosaic-Studio-1.9-x86_64.AppImage"));

        // Of the 17 rows only the cloud cache is not safe to delete, which leaves 16 identifiers.
        const QSet<QString> safe = demoSafeItemIDs(items);
        QCOMPARE(safe.size(), 16);
        QVERIFY(!safe.contains(cloud.id));
        // The list during a scan is the beginning of the full list, in the same order. The cloud
        // cache at index 16 is not among its 12 rows, so all 12 identifiers are safe.
        const QList<ScanItem> scanning = demoScanItems(true);
        QCOMPARE(scanning.size(), 12);
        for (int i = 0; i < scanning.size(); ++i)
            QCOMPARE(scanning[i].id, items[i].id);
        QCOMPARE(scanning.last().name, QStringLiteral("Gradle Caches"));
        QCOMPARE(demoSafeItemIDs(scanning).size(), 12);
    }

    void appsAndLeftovers()
    {
        FakeClock clock;
        const QList<InstalledApp> apps = demoInstalledApps();
        QCOMPARE(apps.first().name, QStringLiteral("PixelForge"));
        // Atlas stands for an ordinary row in the middle of the list. Its identifier is the path
        // of its desktop file, and the bundle identifier is that file's name without the ending.
        const InstalledApp &atlas = apps.at(11);
        QCOMPARE(atlas.name, QStringLiteral("Atlas"));
        QCOMPARE(atlas.path, QStringLiteral("/usr/share/applications/com.atlas.maps.desktop"));
        QCOMPARE(atlas.id, atlas.path);
        QCOMPARE(atlas.bundleID, std::optional<QString>(QStringLiteral("com.atlas.maps")));
        QCOMPARE(atlas.version, std::optional<QString>(QStringLiteral("4.4")));
        QCOMPARE(atlas.sizeBytes, 512'000'000);
        QVERIFY(atlas.isFromAppStore);
        QCOMPARE(daysBefore(atlas.installDate), 343);
        QCOMPARE(daysBefore(atlas.lastUsedDate), 13);
        QCOMPARE(daysBefore(apps.last().installDate), 527);
        QCOMPARE(daysBefore(apps.last().lastUsedDate), 21);

        // Only the first leftover names the app; the other four are always PixelForge's.
        const QList<LeftoverItem> forAtlas = demoLeftovers(atlas);
        const QList<LeftoverItem> forPixelForge = demoLeftovers(apps.first());
        QCOMPARE(forAtlas.first().path, QStringLiteral("/home/jex/.local/share/Atlas"));
        QCOMPARE(forPixelForge.first().path, QStringLiteral("/home/jex/.local/share/PixelForge"));
        // Starts at 1 because row 0 is the one built from the name of the app passed in.
        for (int i = 1; i < 5; ++i) {
            QCOMPARE(forAtlas[i].path, forPixelForge[i].path);
            QVERIFY(forAtlas[i].path.contains(QLatin1String("pixelforge")));
            QCOMPARE(forAtlas[i].sizeBytes, forPixelForge[i].sizeBytes);
        }
        for (const LeftoverItem &item : forAtlas) {
            QCOMPARE(item.id, item.path);
            // The parent is the app passed in for every row, including the four whose paths belong
            // to another app.
            QCOMPARE(item.parentName, QStringLiteral("Atlas"));
            QVERIFY(item.parentInstalled);
            QVERIFY(!item.isAI);
        }
        QCOMPARE(daysBefore(forAtlas[2].created), 400);
        QCOMPARE(daysBefore(forAtlas[4].lastUsed), 1);
    }

    void diskEntries()
    {
        const QList<DiskEntry> second = demoDiskEntries(2);
        // Level 2 is the deepest with rows of its own; deeper levels repeat it, so going further
        // down never shows an empty list.
        QCOMPARE(demoDiskEntries(3), second);
        QCOMPARE(demoDiskEntries(7), second);
        QCOMPARE(second.first().name, QStringLiteral("Brand 2026"));
        QCOMPARE(second.first().id, QStringLiteral("/home/jex/Brand 2026"));
        QCOMPARE(second.first().url, QUrl::fromLocalFile(QStringLiteral("/home/jex/Brand 2026")));
        const QList<DiskEntry> top = demoDiskEntries(0);
        QCOMPARE(top.last().name, QStringLiteral("Archive.zip"));
        QVERIFY(!top.last().isDirectory);
        QCOMPARE(top.last().sizeBytes, 6'400'000'000);
        // Within a level the rows go from the largest to the smallest, and equal sizes next to
        // each other are allowed. The loop compares each row with the one before it, hence the
        // start at 1.
        for (const QList<DiskEntry> &level : {top, demoDiskEntries(1), second})
            for (int i = 1; i < level.size(); ++i)
                QVERIFY(level[i - 1].sizeBytes >= level[i].sizeBytes);
        QCOMPARE(demoHomeURL(), QUrl::fromLocalFile(QStringLiteral("/home/jex")));
    }

    void cleanFoldersInCategoryOrder()
    {
        FakeClock clock;
        const QList<FolderCleanItem> items = demoFolderCleanItems();
        // This list, the categories and the ages below are read with the same index. Row 3, for
        // example, is client-assets.zip, an archive 33 days old. A change to the demo rows has to
        // be made in all three.
        const QStringList names = {"pixelforge_3.8_amd64.deb", "mosaic-studio-1.8.x86_64.rpm",
                                   "Android-Studio-2026.1-x86_64.AppImage", "client-assets.zip", "old-backup.zip",
                                   "Screenshot from 2026-11-18 14-32-05.png", "Screenshot_20261117_091204.png",
                                   "launch-teaser.mov", "archive-master.mov"};
        const QList<CleanCategory> categories = {CleanCategory::installer, CleanCategory::installer,
                                                 CleanCategory::installer, CleanCategory::archive,
                                                 CleanCategory::archive, CleanCategory::screenshot,
                                                 CleanCategory::screenshot, CleanCategory::large,
                                                 CleanCategory::large};
        const int ages[] = {84, 121, 46, 33, 190, 1, 2, 12, 57};
        for (int i = 0; i < items.size(); ++i) {
            const FolderCleanItem &item = items[i];
            QCOMPARE(item.name, names[i]);
            QCOMPARE(item.category, categories[i]);
            // The identifier is the full path, so it stays the same from call to call.
            QCOMPARE(item.id, QStringLiteral("/home/jex/Downloads/") + names[i]);
            QCOMPARE(item.path(), item.id);
            QCOMPARE(item.folderName, QStringLiteral("Downloads"));
            QCOMPARE(item.folderPath, QStringLiteral("/home/jex/Downloads"));
            QCOMPARE(daysBefore(item.modified), ages[i]);
            QCOMPARE(item.inode, quint64(0)); // never listed from a disk
        }
        QCOMPARE(items[2].size, 8'420'000'000);

        const QList<GrantedFolder> folders = demoGrantedFolders();
        QCOMPARE(folders[0].id, QStringLiteral("downloads"));
        QVERIFY(folders[0].isBuiltInDownloads);
        QCOMPARE(folders[1].path(), QStringLiteral("/home/jex/Desktop"));
        QCOMPARE(folders[2].name, QStringLiteral("Documents"));
        // The fourth folder lies under /media, where removable drives are mounted, and is the one
        // checked as external.
        QCOMPARE(folders[3].path(), QStringLiteral("/media/jex/Studio"));
        QVERIFY(folders[3].isExternal);
        for (const GrantedFolder &folder : folders)
            QVERIFY(!folder.bookmark);
    }

    // Every sample is shaped like a Linux home: nothing of the other system's folders,
    // bundles or disk images shows in demo mode.
    void samplesLookLikeALinuxHome()
    {
        // Collects the paths from every source of demo rows into one list, so that a single check
        // at the end covers them all.
        QStringList paths;
        for (const ScanItem &item : demoScanItems(false))
            paths << item.path;
        const QList<InstalledApp> apps = demoInstalledApps();
        for (const InstalledApp &app : apps)
            paths << app.path;
        for (const LeftoverItem &item : demoLeftovers(apps.first()))
            paths << item.path;
        for (const DuplicateGroup &group : demoDuplicateGroups())
            for (const DuplicateFile &file : group.files)
                paths << file.path;
        // Levels 0 to 2 are enough, because the deeper ones repeat level 2.
        for (int level = 0; level < 3; ++level)
            for (const DiskEntry &entry : demoDiskEntries(level))
                paths << entry.url.path();
        for (const AIDataItem &item : demoAIDataItems())
            paths << item.path;
        for (const FolderCleanItem &item : demoFolderCleanItems())
            paths << item.path();
        for (const GrantedFolder &folder : demoGrantedFolders())
            paths << folder.path();
        // The demo items of the shred queue can be reached only through the queue itself. It is
        // empty at this point thanks to init, so the seeding takes effect.
        seedDemoShredQueue();
        for (const ShredItem &item : ShredQueue::shared().items())
            paths << item.path;
        // Looks for three signs: a top folder of the other system at the start, its Library or
        // Application Support folder anywhere, or one of its file endings at the end.
        static const QRegularExpression otherSystem(
            QStringLiteral("^/(Users|Volumes|Applications)/|/Library/|\\.(dmg|pkg|app|xip)$|Application Support"));
        QStringList found;
        // A path is reported when it matches that pattern or when it lies outside the three
        // allowed places. Both checks are needed: a disk image in /home/jex/Downloads starts
        // correctly but has a forbidden ending.
        for (const QString &path : std::as_const(paths))
            if (path.contains(otherSystem)
                || !(path.startsWith(QLatin1String("/home/jex/")) || path.startsWith(QLatin1String("/media/jex/"))
                     || path.startsWith(QLatin1String("/usr/share/applications/"))))
                found << path;
        // All offending paths are collected before the check, so one failing run names every one
        // of them.
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
        // Guards against an empty pass. If the demo lists returned nothing, no path could be
        // wrong; with the counts checked above there are 96.
        QVERIFY(paths.size() > 60);
    }

    // Each call makes its own ids and counts its dates from the moment it runs.
    void freshIDsAndDatesAtEachCall()
    {
        FakeClock clock;
        // The first round of all four lists must be made before the clock moves, so that the
        // second round differs by exactly the time added.
        const auto groupsA = demoDuplicateGroups();
        const auto aiA = demoAIDataItems();
        const auto optA = demoOptimizationItems();
        const auto scanA = demoScanItems(false);
        // The clock counts in seconds: 3 * 86400 is three days, the difference expected between
        // the dates of the two rounds.
        clock.advance(3 * 86400);
        const auto groupsB = demoDuplicateGroups();
        const auto aiB = demoAIDataItems();
        const auto optB = demoOptimizationItems();
        const auto scanB = demoScanItems(false);

        QVERIFY(groupsA[0].files[0].id != groupsB[0].files[0].id);
        // Identifiers must also differ within one call, not only between calls.
        QVERIFY(groupsA[0].files[0].id != groupsA[0].files[1].id);
        QCOMPARE(groupsA[0].files[0].path, groupsB[0].files[0].path);
        QCOMPARE(groupsA[0].files[0].modified->daysTo(*groupsB[0].files[0].modified), 3);
        QVERIFY(aiA[0].id != aiB[0].id);
        QCOMPARE(aiA[0].path, aiB[0].path);
        // The third item of the third list is made anew as well, but what it says stays fixed: it
        // is turned off in each round.
        QVERIFY(optA[2][2].id != optB[2][2].id);
        QCOMPARE(optB[2][2].enabled, std::optional<bool>(false));
        QCOMPARE(scanA[0].id, scanB[0].id); // a path, not a made-up id
        QCOMPARE(scanA[0].lastModified->daysTo(*scanB[0].lastModified), 3);
        // Exact equality is possible because the fake clock stands still between the two calls. An
        // age of zero days is the present moment in local time.
        QCOMPARE(demoDate(0), Clock::now().toLocalTime());
    }

    void seedShredQueue_data()
    {
        // Tells whether the queue already holds an item when the seeding runs, which decides
        // between adding three samples and adding none.
        QTest::addColumn<bool>("holdsOne");
        QTest::newRow("empty queue") << false;
        QTest::newRow("queue with one item") << true;
    }
    void seedShredQueue()
    {
        QFETCH(bool, holdsOne);
        ShredQueue &queue = ShredQueue::shared();
        if (holdsOne)
            queue.add(QStringLiteral("/tmp/kept"), QStringLiteral("kept"), 10);
        const QList<ShredItem> before = queue.items();
        seedDemoShredQueue();
        if (holdsOne) {
            // What is already in the queue must stay exactly as it was, with no samples added.
            // Otherwise made-up files would stand among those that were really chosen for
            // shredding.
            QCOMPARE(queue.items(), before);
            return;
        }
        const QList<ShredItem> items = queue.items();
        // Three items are expected in a fixed order, each named after the last part of its path.
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].path, QStringLiteral("/home/jex/Documents/Archive/client-archive-2024.zip"));
        QCOMPARE(items[0].name, QStringLiteral("client-archive-2024.zip"));
        QCOMPARE(items[0].sizeBytes, 1'800'000'000);
        QCOMPARE(items[1].path, QStringLiteral("/home/jex/Downloads/old-backup.tar.gz"));
        QCOMPARE(items[1].sizeBytes, 2'400'000'000);
        QCOMPARE(items[2].path, QStringLiteral("/home/jex/Videos/Exports/footage-raw.mov"));
        QCOMPARE(items[2].name, QStringLiteral("footage-raw.mov"));
        QCOMPARE(items[2].sizeBytes, 3'600'000'000);
        // Seeding again changes nothing: the queue is no longer empty.
        seedDemoShredQueue();
        QCOMPARE(queue.items(), items);
    }
};

BRINMOOR_TEST_MAIN(TestDemoData)
#include "tst_demo_data.moc"
