/*
 * Tests the table of measured bundle sizes behind AppSizeCache: when an entry counts as a hit,
 * when a save falls due, and what the file on disk holds afterwards. The fixture supplies the
 * sizes and counts the walks, so a walk count that stays put shows that an answer came from the
 * cache. Where timing matters a FakeClock is advanced by hand and saveIfDue() or saveTimerFired()
 * is called directly, so the two-second delay is never really waited out. To test reading, a cache
 * file has to be written before the first lookup, or the table dropped with resetForTesting().
 */
#include "TestMain.h"

#include "AppFixtures.h"
#include "FakeClock.h"
#include "FixtureTree.h"
#include "modules/applications/AppSizeCache.h"
#include "platform/Folders.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A file that cannot be opened reads as empty, just like an empty one; tests that care about the
// difference ask QFile::exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Decodes what is on disk at this moment instead of asking the cache, which separates saved
// entries from those merely held in memory.
QHash<QString, AppSizeCache::Entry> fileTable() { return AppSizeCache::decode(readAll(AppSizeCache::filePath())); }

// Sets a bundle's modification time to the nanosecond.
bool setModified(const QString &path, qint64 seconds, long nanoseconds)
{
    // utimensat takes the access time first and the modification time second; both get the same
    // value.
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = seconds;
    times[0].tv_nsec = times[1].tv_nsec = nanoseconds;
    // The link flag matches the lstat in modifiedOf(), so both act on the path itself and not on a
    // link's target.
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

double modifiedOf(const QString &path)
{
    // Zeroed first, so a path that lstat cannot read yields 0.0.
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    // The results are compared with exact equality, so the arithmetic matters. Near 1.7e9
    // neighbouring doubles lie about 2.4e-7 apart, so single nanoseconds do not survive, but equal
    // times still give equal doubles.
    return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
}

} // namespace

class TestAppSizeCache : public QObject
{
    Q_OBJECT

    FixtureTree *m_tree = nullptr;
    AppRootsFixture *m_fixture = nullptr;

    QString bundle(const QString &name) { return makeBundle(m_tree->root(), name); }
    void writeCacheFile(const QByteArray &bytes)
    {
        // QFile does not create missing parent folders, so the folder must exist before the open.
        QVERIFY(Folders::ensureProgramFolder());
        QFile f(AppSizeCache::filePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private Q_SLOTS:
    void init()
    {
        TestSandbox::current()->reset();
        m_tree = new FixtureTree;
        m_fixture = new AppRootsFixture(m_tree->path("none1"), m_tree->path("none2"));
    }
    void cleanup()
    {
        // Drops the callback a test may have installed; it captures a local list by reference and
        // must not outlive that test.
        AppSizeCache::setSaveTimer({});
        delete m_fixture;
        delete m_tree;
    }

    void burstOfMeasurementsGivesOneFileTwoSecondsAfterTheFirst()
    {
        FakeClock clock;
        // C is created now but measured only after the first save, which is why the first file
        // holds two entries.
        const QString a = bundle("A.app"), b = bundle("B.app"), c = bundle("C.app");
        m_fixture->setSize(a, 1000);
        m_fixture->setSize(b, 2000);
        m_fixture->setSize(c, 3000);

        QCOMPARE(AppSizeCache::size(a), qint64(1000));
        QVERIFY(AppSizeCache::isSavePending());
        QCOMPARE(AppSizeCache::saveDue(), clock.now().addMSecs(2000));
        clock.advanceMs(1500);
        QCOMPARE(AppSizeCache::size(b), qint64(2000));
        // The second measurement joins the pending save; its time does not move.
        QCOMPARE(AppSizeCache::saveDue(), clock.now().addMSecs(500));
        // This brings the clock to 1999 ms after the first measurement, one short of the limit.
        // The later step of 1 ms reaches exactly 2000, so the due moment itself already counts as
        // due.
        clock.advanceMs(499);
        QVERIFY(!AppSizeCache::saveIfDue());
        QVERIFY(!QFile::exists(AppSizeCache::filePath()));

        clock.advanceMs(1);
        QVERIFY(AppSizeCache::saveIfDue());
        QVERIFY(!AppSizeCache::isSavePending());
        QVERIFY(!AppSizeCache::saveIfDue()); // one file per burst
        auto table = fileTable();
        QCOMPARE(table.size(), 2);
        QCOMPARE(table.value(a).size, qint64(1000));
        QCOMPARE(table.value(b).size, qint64(2000));
        QCOMPARE(table.value(a).modified, modifiedOf(a));

        // A measurement after the snapshot schedules the next write.
        clock.advance(10);
        AppSizeCache::size(c);
        // The delay runs from this new measurement, not from the previous save.
        QCOMPARE(AppSizeCache::saveDue(), clock.now().addMSecs(2000));
        clock.advance(2);
        QVERIFY(AppSizeCache::saveIfDue());
        // A save writes the whole table, so A and B are still there beside C.
        QCOMPARE(fileTable().size(), 3);

        // The file is compact JSON of path -> {size, modified}.
        const QJsonObject json = QJsonDocument::fromJson(readAll(AppSizeCache::filePath())).object();
        QVERIFY(json.value(c).toObject().value("size").isDouble());
        QVERIFY(json.value(c).toObject().value("modified").isDouble());
        // The indented form of QJsonDocument would contain line feeds.
        QVERIFY(!readAll(AppSizeCache::filePath()).contains('\n'));
    }

    void saveTimerWaitsOutTheDelayAndWritesOnAWorker()
    {
        FakeClock clock;
        QList<qint64> armed;
        // The callback just records the delay asked for; the test plays the timer by calling
        // saveTimerFired() itself.
        AppSizeCache::setSaveTimer([&armed](qint64 ms) { armed.append(ms); });
        const QString a = bundle("A.app"), b = bundle("B.app");
        AppSizeCache::size(a);
        clock.advanceMs(1500);
        AppSizeCache::size(b);
        QCOMPARE(armed, QList<qint64>{2000}); // one timer for the burst

        // Fired early (the clock is what counts): waits for the rest, writes nothing.
        AppSizeCache::saveTimerFired();
        QCOMPARE(armed, (QList<qint64>{2000, 500}));
        // The write runs on the global pool. Without this wait the file could be missing merely
        // because a worker had not finished yet.
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(!QFile::exists(AppSizeCache::filePath()));

        clock.advanceMs(500);
        AppSizeCache::saveTimerFired();
        QThreadPool::globalInstance()->waitForDone();
        // A timer that fires on time saves and does not arm another.
        QCOMPARE(armed.size(), 2);
        QVERIFY(!AppSizeCache::isSavePending());
        QCOMPARE(fileTable().size(), 2);
    }

    void unchangedTimeIsServedChangedTimeIsMeasured()
    {
        FakeClock clock;
        const QString a = bundle("A.app");
        QVERIFY(setModified(a, 1700000000, 0));
        m_fixture->setSize(a, 5000);
        QCOMPARE(AppSizeCache::size(a), qint64(5000));
        QCOMPARE(m_fixture->walks.load(), 1);

        m_fixture->setSize(a, 7000); // would show if it were walked again
        QCOMPARE(AppSizeCache::size(a), qint64(5000));
        QCOMPARE(m_fixture->walks.load(), 1);

        // An update touches the bundle: measured again, the entry replaced.
        QVERIFY(setModified(a, 1700000600, 0));
        QCOMPARE(AppSizeCache::size(a), qint64(7000));
        QCOMPARE(m_fixture->walks.load(), 2);
        clock.advance(3);
        QVERIFY(AppSizeCache::saveIfDue());
        // A whole number of seconds is exact as a double, so the entry can be compared as it
        // stands.
        QCOMPARE(fileTable().value(a), (AppSizeCache::Entry{7000, 1700000600.0}));
    }

    void unreadableTimeIsStoredAsZeroAndStaysAHit()
    {
        FakeClock clock;
        // Nothing at the path, so no time can be read; the injected measure still answers.
        const QString ghost = m_tree->path("Ghost.app");
        m_fixture->setSize(ghost, 900);
        QCOMPARE(AppSizeCache::size(ghost), qint64(900));
        QCOMPARE(AppSizeCache::size(ghost), qint64(900));
        QCOMPARE(m_fixture->walks.load(), 1);

        // Read back from a file too.
        writeCacheFile("{\"" + ghost.toUtf8() + "\":{\"size\":900,\"modified\":0}}");
        // Forces the next lookup to go to the file; otherwise the entry in memory would answer and
        // the file would go untested.
        AppSizeCache::resetForTesting();
        QCOMPARE(AppSizeCache::size(ghost), qint64(900));
        QCOMPARE(m_fixture->walks.load(), 1);
    }

    void zeroSizesAreNeverHitsNorSaved()
    {
        FakeClock clock;
        const QString a = bundle("A.app");
        // Seventeen significant digits restore a double exactly. The time therefore matches, and
        // the size of 0 is left as the sole reason why the entry is no hit.
        const QByteArray mtime = QByteArray::number(modifiedOf(a), 'g', 17);
        writeCacheFile("{\"" + a.toUtf8() + "\":{\"size\":0,\"modified\":" + mtime + "}}");
        m_fixture->setSize(a, 0);
        QCOMPARE(AppSizeCache::size(a), qint64(0));
        QCOMPARE(AppSizeCache::size(a), qint64(0));
        // Two lookups, two walks: a measured zero is not remembered either.
        QCOMPARE(m_fixture->walks.load(), 2);
        QVERIFY(!AppSizeCache::isSavePending());
        clock.advance(5);
        QVERIFY(!AppSizeCache::saveIfDue());

        // The hand-written entry is no hit, but a real size replaces it.
        m_fixture->setSize(a, 64);
        QCOMPARE(AppSizeCache::size(a), qint64(64));
        QCOMPARE(AppSizeCache::size(a), qint64(64));
        // The first lookup of 64 is the third walk; the second is served from the table.
        QCOMPARE(m_fixture->walks.load(), 3);
    }

    void unreadableFileGivesEmptyTableThatTheNextSaveOverwrites_data()
    {
        // HIT stands for a valid entry of the bundle measured below: were the file read
        // in spite of the fault, the bundle would be served without a walk.
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("size=10");
        QTest::newRow("array") << QByteArray("[HIT]");
        // The valid entry beside a bad one shows that a single bad entry discards the whole file,
        // not just itself.
        QTest::newRow("entry not an object") << QByteArray("{HIT,\"/x/B.app\":5}");
        QTest::newRow("entry without size") << QByteArray("{HIT,\"/x/B.app\":{\"modified\":1.5}}");
        QTest::newRow("entry without modified") << QByteArray("{HIT,\"/x/B.app\":{\"size\":10}}");
        QTest::newRow("size not a number") << QByteArray("{HIT,\"/x/B.app\":{\"size\":\"10\",\"modified\":1.5}}");
        QTest::newRow("size not whole") << QByteArray("{HIT,\"/x/B.app\":{\"size\":10.5,\"modified\":1.5}}");
        // The entry is complete, but the closing brace of the outer object is missing.
        QTest::newRow("cut short") << QByteArray("{HIT");
    }
    void unreadableFileGivesEmptyTableThatTheNextSaveOverwrites()
    {
        QFETCH(QByteArray, content);
        FakeClock clock;
        const QString a = bundle("A.app");
        const QByteArray hit =
            "\"" + a.toUtf8() + "\":{\"size\":10,\"modified\":" + QByteArray::number(modifiedOf(a), 'g', 17) + "}";
        // Rows without the marker pass through unchanged.
        writeCacheFile(content.replace("HIT", hit));

        m_fixture->setSize(a, 333);
        QCOMPARE(AppSizeCache::size(a), qint64(333));
        QCOMPARE(m_fixture->walks.load(), 1);
        clock.advance(2);
        QVERIFY(AppSizeCache::saveIfDue());
        const auto table = fileTable();
        QCOMPARE(table.size(), 1);
        QCOMPARE(table.value(a).size, qint64(333));
    }

    void wellFormedFileIsServed()
    {
        // The control of the rows above: the same entry in a sound file is a hit, and
        // unknown members are ignored.
        const QString a = bundle("A.app");
        writeCacheFile("{\"" + a.toUtf8() + "\":{\"size\":10,\"note\":\"x\",\"modified\":"
                       + QByteArray::number(modifiedOf(a), 'g', 17) + "}}");
        QCOMPARE(AppSizeCache::size(a), qint64(10));
        // No size was set for A and no walk took place, so the 10 can only come from the file.
        QCOMPARE(m_fixture->walks.load(), 0);
    }

    void deletedBundleLeavesTheFileAtTheNextSave()
    {
        FakeClock clock;
        const QString a = bundle("A.app"), b = bundle("B.app"), c = bundle("C.app");
        // No sizes are set in this test, so the fixture's default applies. It must not be zero,
        // since zero sizes are not saved.
        AppSizeCache::size(a);
        AppSizeCache::size(b);
        clock.advance(2);
        QVERIFY(AppSizeCache::saveIfDue());
        QCOMPARE(fileTable().size(), 2);

        QVERIFY(QDir(b).removeRecursively());
        // Nothing new measured: nothing written, B still in the file.
        AppSizeCache::size(a);
        // A hit schedules no save, so the removal of B alone does not cause a write.
        QVERIFY(!AppSizeCache::isSavePending());
        QVERIFY(fileTable().contains(b));

        AppSizeCache::size(c);
        clock.advance(2);
        QVERIFY(AppSizeCache::saveIfDue());
        const auto table = fileTable();
        // B is dropped by the save itself, without having been looked up again. Both sides are
        // sorted because QHash returns its keys in no fixed order.
        QCOMPARE(sorted(table.keys()), sorted({a, c}));
    }

    void modifiedReadsBackAsTheIdenticalDouble_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<qint64>("nanoseconds");
        QTest::newRow("nanoseconds") << qint64(1700000000) << qint64(123456789);
        // The sum 1234567890.999999999 is closer to 1234567891.0 than to the next lower double, so
        // it rounds up to a whole second.
        QTest::newRow("odd fraction") << qint64(1234567890) << qint64(999999999);
        QTest::newRow("whole second") << qint64(1600000000) << qint64(0);
        // A negative time with a positive fraction: -86400 + 0.5 gives -86399.5.
        QTest::newRow("before 1970") << qint64(-86400) << qint64(500000000);
    }
    void modifiedReadsBackAsTheIdenticalDouble()
    {
        QFETCH(qint64, seconds);
        QFETCH(qint64, nanoseconds);
        FakeClock clock;
        const QString a = bundle("A.app");
        QVERIFY(setModified(a, seconds, long(nanoseconds)));
        // Read back from the file system, not computed from the row, so a file system with coarser
        // times does not upset the comparison.
        const double expected = modifiedOf(a);
        AppSizeCache::size(a);
        clock.advance(2);
        QVERIFY(AppSizeCache::saveIfDue());
        QCOMPARE(fileTable().value(a).modified, expected); // exact double equality

        // A new process reads the file and is served without a walk.
        AppSizeCache::resetForTesting();
        AppSizeCache::size(a);
        QCOMPARE(m_fixture->walks.load(), 1);
    }

    void manyThreadsAtOnce()
    {
        FakeClock clock;
        QStringList bundles;
        for (int i = 0; i < 40; ++i)
            bundles.append(bundle(QStringLiteral("B%1.app").arg(i)));
        // The first round measures all 40 bundles, the second is served: 40 walks in total, not
        // 80.
        for (int round = 0; round < 2; ++round) {
            const QList<qint64> sizes =
                QtConcurrent::blockingMapped<QList<qint64>>(bundles, [](const QString &p) { return AppSizeCache::size(p); });
            QCOMPARE(sizes, QList<qint64>(40, m_fixture->defaultSize));
        }
        QCOMPARE(m_fixture->walks.load(), 40);
        clock.advance(2);
        QVERIFY(AppSizeCache::saveIfDue());
        QCOMPARE(fileTable().size(), 40);
    }

    void linkInTheFilesPlaceIsReplacedNotFollowed()
    {
        FakeClock clock;
        QVERIFY(Folders::ensureProgramFolder());
        const QString outside = m_tree->file("outside.txt", "keep me");
        QVERIFY(QFile::link(outside, AppSizeCache::filePath()));
        const QString a = bundle("A.app");
        AppSizeCache::size(a); // the link is not a readable cache: measured
        QCOMPARE(m_fixture->walks.load(), 1);
        clock.advance(2);
        QVERIFY(AppSizeCache::saveIfDue());
        // Writing through the link would have overwritten this text.
        QCOMPARE(readAll(outside), QByteArray("keep me"));
        QVERIFY(!QFileInfo(AppSizeCache::filePath()).isSymLink());
        QVERIFY(fileTable().contains(a));
    }

private:
    // Works on its own copy, so temporaries and brace lists can be passed.
    static QStringList sorted(QStringList l)
    {
        l.sort();
        return l;
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so moc's output for it has to be included
// after it.
BRINMOOR_TEST_MAIN(TestAppSizeCache)
#include "tst_app_size_cache.moc"
