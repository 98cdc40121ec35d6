/*
 * Checks how application bundles are found under two root folders and turned into records: which
 * entries are listed and in what order, what name, identifier, version, size and dates a record
 * gets, and when a size is measured again. Tests build bundles on disk inside the sandbox, point
 * the enumerator at them through AppRootsFixture, and compare what appURLs, appInfo and appInfos
 * return with the paths makeBundle gave back. Roots, size measure and usage source are set through
 * static calls and outlive a test unless put back, so init installs a new fake usage source,
 * cleanup removes it, and the fixture's destructor restores the rest.
 */
#include "AsNobody.h"
#include "TestMain.h"

#include "AppFixtures.h"
#include "FixtureTree.h"
#include "modules/applications/AppEnumerator.h"
#include "platform/Folders.h"

#include <QSet>
#include <QTimeZone>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Keeps the listing order, so a test can also check which root came first.
QStringList paths(const QList<QUrl> &urls)
{
    QStringList out;
    for (const QUrl &u : urls)
        out.append(u.toLocalFile());
    return out;
}

// Sorts its own copy. It serves comparisons where the order inside one root is not part of the
// expectation.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Runs `count` in a child process as an unprivileged user (root reads any folder);
// -1 when that cannot be done.
int countAsNobody(const std::function<int()> &count)
{
    // The -1 of a child that could not run equals neither expected count, so the test fails then
    // instead of passing as an empty listing.
    return int(runAsNobody([&count] { return qint64(count()); }));
}

} // namespace

class TestAppInventory : public QObject
{
    Q_OBJECT

private:
    // makeBundle creates a root together with the first bundle in it, so a test that puts nothing
    // under homeRoot() runs with that folder missing.
    QString systemRoot() const { return TestSandbox::current()->path("system/Applications"); }
    QString homeRoot() const { return TestSandbox::current()->path("Applications"); }

private Q_SLOTS:
    void init()
    {
        TestSandbox::current()->reset();
        // The new fake holds no dates: a record has no last-used date unless the test inserts one
        // under the bundle's path.
        Service<AppUsageSource>::set(std::make_unique<FakeAppUsageSource>());
    }
    void cleanup() { Service<AppUsageSource>::set(nullptr); }

    // Uses no AppRootsFixture, which would replace the very roots checked here. It also depends on
    // earlier fixtures having set the roots back to nullopt.
    void productionRootsAreTheTwoApplicationFolders()
    {
        const QStringList roots = AppEnumerator::appRoots();
        QCOMPARE(roots, (QStringList{QStringLiteral("/Applications"), Folders::home() + QStringLiteral("/Applications")}));
    }

    void listsTopLevelBundlesByExtensionOnly()
    {
        AppRootsFixture fixture(systemRoot(), homeRoot());
        // The extension counts in any letter case.
        const QString upper = makeBundle(systemRoot(), "Loud.APP", infoPlist("com.example.loud"));
        const QString plain = makeBundle(systemRoot(), "Plain.app");
        const QString fileApp = FixtureTree(systemRoot()).file("NotAFolder.app", "x"); // the extension alone decides
        // This and the next two bundles must stay out of the listing: one has the extension in the
        // middle of its name, one is hidden, and one lies a folder below the root.
        makeBundle(systemRoot(), "Tool.app.bak", infoPlist("com.example.tool"));
        makeBundle(systemRoot(), ".Hidden.app", infoPlist("com.example.hidden"));
        makeBundle(systemRoot() + "/Utilities", "Inner.app", infoPlist("com.example.inner"));
        FixtureTree(systemRoot()).file("readme.txt", "x");
        const QString mine = makeBundle(homeRoot(), "Mine.app", infoPlist("com.example.mine"));

        const QStringList listed = paths(AppEnumerator::appURLs());
        // Root by root: everything from the first root comes before the second's.
        QCOMPARE(sorted(listed.mid(0, 3)), sorted({upper, plain, fileApp}));
        // The system root yields three entries, at positions 0 to 2, so the rest of the list must
        // be exactly the one home bundle. Any unwanted entry makes this part or the one before it
        // differ.
        QCOMPARE(listed.mid(3), QStringList{mine});
    }

    void missingOrUnreadableRoots()
    {
        // No Applications folder in the home folder: the other root still counts.
        {
            AppRootsFixture fixture(systemRoot(), homeRoot());
            const QString a = makeBundle(systemRoot(), "A.app");
            QCOMPARE(paths(AppEnumerator::appURLs()), QStringList{a});
        }
        // Neither root is a folder that can be listed.
        {
            FixtureTree tree;
            // Opening a fifo for reading blocks until a writer appears, so a listing that tried it
            // would hang here rather than return an empty list.
            AppRootsFixture fixture(tree.file("file-root", "x"), tree.fifo("fifo-root"));
            QVERIFY(AppEnumerator::appURLs().isEmpty());
        }
        // Two folders without read permission, measured as a user they keep out.
        FixtureTree tree;
        // Another user needs search permission on the tree itself. Without it the child could not
        // reach even the open folder, and the expected count of 1 would fail.
        QVERIFY(tree.chmod(".", 0755));
        makeBundle(tree.path("closed1"), "One.app");
        makeBundle(tree.path("closed2"), "Two.app");
        makeBundle(tree.path("open"), "Three.app");
        QVERIFY(tree.chmod("closed1", 0000) && tree.chmod("closed2", 0000));
        // Sets and clears the overrides around a single listing, so the same lambda works in this
        // process and in a child. Empty desktop locations keep the machine's own entries out of
        // the count.
        auto count = [&](const QString &first, const QString &second) {
            AppEnumerator::setAppRootsForTesting(QStringList{first, second});
            DesktopEntries::setLocationsForTesting(DesktopEntries::Locations{});
            const int n = int(AppEnumerator::appURLs().size());
            AppEnumerator::setAppRootsForTesting(std::nullopt);
            DesktopEntries::setLocationsForTesting(std::nullopt);
            return n;
        };
        const QString c1 = tree.path("closed1"), c2 = tree.path("closed2"), open = tree.path("open");
        // Mode 0000 does not stop root: counted as root, both pairs of folders would give 2
        // instead of 0 and 1. The count then has to come from a child under another user.
        if (::geteuid() == 0) {
            QCOMPARE(countAsNobody([&] { return count(c1, c2); }), 0);
            QCOMPARE(countAsNobody([&] { return count(c1, open); }), 1);
        } else {
            QCOMPARE(count(c1, c2), 0);
            QCOMPARE(count(c1, open), 1);
        }
        // A folder without permissions cannot be listed or emptied by an ordinary owner, so the
        // modes go back before the tree is cleared away.
        tree.chmod("closed1", 0755);
        tree.chmod("closed2", 0755);
    }

    // A record is identified by its path. Two copies with the same identifier and name therefore
    // stay two unequal records, the system root's copy first.
    void sameAppInBothRootsIsListedTwice()
    {
        AppRootsFixture fixture(systemRoot(), homeRoot());
        const QString a = makeBundle(systemRoot(), "Twin.app", infoPlist("com.example.twin", "Twin"));
        const QString b = makeBundle(homeRoot(), "Twin.app", infoPlist("com.example.twin", "Twin"));
        const QList<QUrl> urls = AppEnumerator::appURLs();
        QCOMPARE(paths(urls), (QStringList{a, b}));
        const QList<InstalledApp> apps = AppEnumerator::appInfos(urls);
        QCOMPARE(apps.size(), 2);
        QCOMPARE(apps[0].id, a);
        QCOMPARE(apps[1].id, b);
        QCOMPARE(apps[0].bundleID, apps[1].bundleID);
        QVERIFY(apps[0] != apps[1]);
    }

    // The test always names the bundle Atlas.app, so each expected name tells its source: "Atlas
    // Maps" is the display name, "AtlasCore" the bundle name and "Atlas" the file name without its
    // extension.
    void recordFromInfoPlist_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("bundleID"); // invalid: absent
        QTest::addColumn<QVariant>("version");

        const int xml = int(PropertyList::Format::xml);
        const int binary = int(PropertyList::Format::binary);
        QTest::newRow("display name wins")
            << infoPlist("com.example.atlas", "AtlasCore", "Atlas Maps", "2.1") << xml << "Atlas Maps"
            << QVariant("com.example.atlas") << QVariant("2.1");
        QTest::newRow("binary Info.plist")
            << infoPlist("com.example.atlas", "AtlasCore", "Atlas Maps", "2.1") << binary << "Atlas Maps"
            << QVariant("com.example.atlas") << QVariant("2.1");
        QTest::newRow("bundle name without display name")
            << infoPlist("com.example.atlas", "AtlasCore") << binary << "AtlasCore" << QVariant("com.example.atlas")
            << QVariant();

        // A value of the wrong type counts as absent and is not converted: the number 7 gives way
        // to CFBundleName, and 2.5 yields no version rather than "2.5".
        QVariantMap nonString = infoPlist("com.example.atlas", "AtlasCore");
        nonString.insert("CFBundleDisplayName", qint64(7));
        nonString.insert("CFBundleShortVersionString", 2.5);
        QTest::newRow("non-string display name and version")
            << nonString << xml << "AtlasCore" << QVariant("com.example.atlas") << QVariant();

        // A key that is present but empty still wins over CFBundleName. It is inserted by hand
        // because infoPlist() leaves empty strings out.
        QVariantMap empty = infoPlist("com.example.atlas", "AtlasCore");
        empty.insert("CFBundleDisplayName", QString(""));
        QTest::newRow("empty display name stays empty")
            << empty << xml << "" << QVariant("com.example.atlas") << QVariant();

        // Built by hand since infoPlist() takes only strings. The list does contain a plausible
        // identifier, yet it must not be unpacked.
        QVariantMap nonStringId;
        nonStringId.insert("CFBundleIdentifier", QVariantList{QStringLiteral("com.example.atlas")});
        nonStringId.insert("CFBundleName", QStringLiteral("AtlasCore"));
        QTest::newRow("non-string identifier") << nonStringId << binary << "AtlasCore" << QVariant() << QVariant();

        QTest::newRow("no Info.plist") << QVariantMap() << xml << "Atlas" << QVariant() << QVariant();
    }
    void recordFromInfoPlist()
    {
        QFETCH(QVariantMap, info);
        QFETCH(int, format);
        QFETCH(QString, name);
        QFETCH(QVariant, bundleID);
        QFETCH(QVariant, version);

        AppRootsFixture fixture(systemRoot(), homeRoot());
        const QString bundle = makeBundle(systemRoot(), "Atlas.app", info, PropertyList::Format(format));
        // Paths without a size of their own are answered with 4096, so reading 123456 back shows
        // that the measure was asked for exactly this path.
        fixture.setSize(bundle, 123456);
        const QDateTime lastUsed(QDate(2026, 11, 2), QTime(8, 15), Qt::UTC);
        // This is the fake that init() installed. The cast to a reference throws if some other
        // source is in place, so the test cannot go on with a real one.
        dynamic_cast<FakeAppUsageSource &>(AppUsageSource::shared()).dates.insert(bundle, lastUsed);

        const InstalledApp app = AppEnumerator::appInfo(QUrl::fromLocalFile(bundle));
        QCOMPARE(app.id, bundle);
        QCOMPARE(app.path, bundle);
        QCOMPARE(app.name, name);
        // Presence is compared before the value: a mismatch returns here, so the dereference below
        // is reached only when the optional holds something.
        QCOMPARE(app.bundleID.has_value(), bundleID.isValid());
        if (bundleID.isValid())
            QCOMPARE(*app.bundleID, bundleID.toString());
        QCOMPARE(app.version.has_value(), version.isValid());
        if (version.isValid())
            QCOMPARE(*app.version, version.toString());
        QCOMPARE(app.sizeBytes, qint64(123456));
        QCOMPARE(app.lastUsedDate, std::optional<QDateTime>(lastUsed));
        QVERIFY(!app.isFromAppStore);
    }

    void unreadableInfoPlistFallsBackToFileName_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("array at top") << "array";
        QTest::newRow("link to a real one") << "link";
        QTest::newRow("fifo") << "fifo";
    }
    // In every case the name comes from the file name, which loses only its last extension: "Odd
    // Name.v2.app" becomes "Odd Name.v2".
    void unreadableInfoPlistFallsBackToFileName()
    {
        QFETCH(QString, kind);
        AppRootsFixture fixture(systemRoot(), homeRoot());
        FixtureTree tree(systemRoot());
        // A valid property list with its own name and identifier. If the link to it were followed,
        // the record would be called "X" and the comparison would show it.
        const QString real = tree.file("elsewhere/Info.plist", PropertyList::encode(infoPlist("com.example.x", "X")));
        // Made without info, so Contents exists but the place of Info.plist is free for the file,
        // link or fifo put there below.
        const QString bundle = makeBundle(systemRoot(), "Odd Name.v2.app");
        const QString plist = bundle + "/Contents/Info.plist";
        if (kind == "garbage")
            tree.file("Odd Name.v2.app/Contents/Info.plist", "not a property list");
        else if (kind == "array")
            tree.file("Odd Name.v2.app/Contents/Info.plist", PropertyList::encode(QVariantList{QStringLiteral("X")}));
        else if (kind == "link")
            tree.symlink("Odd Name.v2.app/Contents/Info.plist", real);
        else
            tree.fifo("Odd Name.v2.app/Contents/Info.plist");

        const InstalledApp app = AppEnumerator::appInfo(QUrl::fromLocalFile(bundle));
        QCOMPARE(app.name, QStringLiteral("Odd Name.v2"));
        QVERIFY(!app.bundleID);
        QVERIFY(!app.version);
    }

    // What counts is whether something exists at the receipt's path once links are followed, file
    // or folder alike. That is why a dangling link gives the same answer as no receipt.
    void appStoreReceiptAndDates_data()
    {
        QTest::addColumn<QString>("receipt");
        QTest::addColumn<bool>("fromStore");
        QTest::newRow("none") << "" << false;
        QTest::newRow("receipt folder") << "folder" << true;
        QTest::newRow("receipt file") << "file" << true;
        QTest::newRow("link to a folder") << "link" << true;
        QTest::newRow("dangling link") << "dangling" << false;
    }
    void appStoreReceiptAndDates()
    {
        QFETCH(QString, receipt);
        QFETCH(bool, fromStore);
        AppRootsFixture fixture(systemRoot(), homeRoot());
        FixtureTree tree(systemRoot());
        // Two seconds of slack on either side allow for file systems that keep coarse timestamps.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
        const QString bundle = makeBundle(systemRoot(), "Store.app", infoPlist("com.example.store", "Store"));
        const QString at = "Store.app/Contents/_MASReceipt";
        if (receipt == "folder")
            tree.file(at + "/receipt", "r");
        else if (receipt == "file")
            tree.file(at, "r");
        else if (receipt == "link")
            tree.symlink(at, tree.folder("receipts"));
        else if (receipt == "dangling")
            tree.symlink(at, tree.path("nowhere"));

        const InstalledApp app = AppEnumerator::appInfo(QUrl::fromLocalFile(bundle));
        QCOMPARE(app.isFromAppStore, fromStore);
        // Never opened as far as the system knows.
        QVERIFY(!app.lastUsedDate);
        // The birth time where the file system keeps one: the bundle was made just now.
        if (app.installDate) {
            QVERIFY(*app.installDate >= before);
            QVERIFY(*app.installDate <= QDateTime::currentDateTimeUtc().addSecs(2));
        }
    }

    void missingBundleStillYieldsRecord()
    {
        AppRootsFixture fixture(systemRoot(), homeRoot());
        // The measure answers defaultSize for a path it does not know, whether or not a folder is
        // there. Left at 4096, it could give the missing bundle a size.
        fixture.defaultSize = 0;
        const QString gone = systemRoot() + "/Gone.app";
        const InstalledApp app = AppEnumerator::appInfo(QUrl::fromLocalFile(gone));
        QCOMPARE(app.id, gone);
        QCOMPARE(app.name, QStringLiteral("Gone"));
        QCOMPARE(app.sizeBytes, qint64(0));
        QVERIFY(!app.installDate);
        QVERIFY(!app.bundleID);
    }

    // Sizes are remembered between listings: twelve bundles cost twelve measurements the first
    // time and none the second, as long as nothing in them changed.
    void secondListingOfUnchangedBundlesWalksNone()
    {
        AppRootsFixture fixture(systemRoot(), homeRoot());
        QStringList expected;
        for (int i = 0; i < 12; ++i)
            expected.append(makeBundle(i % 2 ? homeRoot() : systemRoot(), QStringLiteral("App%1.app").arg(i),
                                       infoPlist(QStringLiteral("com.example.app%1").arg(i))));
        // Every record is built, in listing order, on a pool no larger than its bound.
        std::atomic_int running{0};
        std::atomic_int most{0};
        // Takes the place of the fixture's own measure but keeps counting in fixture.walks, which
        // the checks below read.
        AppSizeCache::setMeasure([&](const QString &) {
            // fetch_add returns the value before the addition, so the +1 includes this call. The
            // loop then raises `most` to `now` unless another thread got higher. With now 3 and
            // seen 2, if another thread stores 4 first, the exchange fails, reloads seen as 4, and
            // the loop ends.
            const int now = running.fetch_add(1) + 1;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            fixture.walks.fetch_add(1);
            running.fetch_sub(1);
            return qint64(8192);
        });
        const QList<QUrl> urls = AppEnumerator::appURLs();
        const QList<InstalledApp> first = AppEnumerator::appInfos(urls);
        QCOMPARE(first.size(), 12);
        for (int i = 0; i < urls.size(); ++i)
            QCOMPARE(first[i].path, urls[i].toLocalFile());
        QCOMPARE(fixture.walks.load(), 12);
        QVERIFY(most.load() <= AppEnumerator::maximumThreads());

        // The count staying at 12 shows that nothing was measured again, and the comparison after
        // it that the remembered sizes and the order are the same.
        const QList<InstalledApp> second = AppEnumerator::appInfos(AppEnumerator::appURLs());
        QCOMPARE(fixture.walks.load(), 12);
        QCOMPARE(second, first);
    }
};

BRINMOOR_TEST_MAIN(TestAppInventory)
#include "tst_app_inventory.moc"
