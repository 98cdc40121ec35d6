/*
 * Exercises the cleanup statistics from first start to undo: what is measured or read back when
 * the tracker is created, what a recorded cleanup changes, and how days and months are summed. The
 * tracker is a shared instance that loads its state when first asked for, so each test prepares
 * stored values, history and volumes before its first shared() call. resetShared() followed by
 * shared() plays the part of a restart. Results are checked both through the tracker and in the
 * stores behind it, the user defaults and the history log, while fake clocks and a fake volume
 * source keep dates and free space predictable.
 */
#include "FakeClock.h"
#include "FakeVolumeSource.h"
#include "TestMain.h"

#include "engine/HistoryLog.h"
#include "engine/ProgressTracker.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

class TestProgressTracker : public QObject
{
    Q_OBJECT

    FakeVolumeSource *volumes = nullptr;
    UserDefaults &defaults() { return UserDefaults::standard(); }
    static QDateTime local(int y, int m, int d, int h = 12) { return QDateTime(QDate(y, m, d), QTime(h, 0)); }

    // Replaces the whole entry for "/" while the total stays the same. It also works while a
    // tracker exists, because lighterBytes() picks up the new free space at its next call.
    void setHomeFree(qint64 free)
    {
        volumes->volumes["/"] = capacitiesOf("Home", 1000000000, free);
    }
    // Reads the saved map itself, not the tracker's copy in memory, so it shows what a restart
    // would find. A missing or undecodable value gives an empty map.
    QMap<QString, qint64> storedDays()
    {
        QMap<QString, qint64> days;
        const QJsonObject o = QJsonDocument::fromJson(defaults().dataValue("stats.dailyFreed").value_or("")).object();
        for (auto it = o.begin(); it != o.end(); ++it)
            days.insert(it.key(), qint64(it.value().toDouble()));
        return days;
    }

private Q_SLOTS:
    void init()
    {
        // Drops the tracker left by the test before, so that the next shared() call loads from
        // what the new test has set up.
        ProgressTracker::resetShared();
        TestSandbox::current()->reset();
        auto fake = std::make_unique<FakeVolumeSource>();
        // Service owns the fake after the move below. This plain pointer is only borrowed, so it
        // has to be fetched before the move and holds until another source is set.
        volumes = fake.get();
        volumes->addVolume("/", capacitiesOf("Home", 1000000000, 400000000));
        Service<VolumeSource>::set(std::move(fake));
    }
    void cleanup() { ProgressTracker::resetShared(); }
    void cleanupTestCase() { Service<VolumeSource>::set(nullptr); }

    void freshStartMeasuresTheBaseline()
    {
        // This first call creates the tracker and takes the baseline, so the free space set in
        // init() is what counts.
        ProgressTracker &t = ProgressTracker::shared();
        QCOMPARE(t.totalFreed(), qint64(0));
        QCOMPARE(t.sessions(), qint64(0));
        QVERIFY(!t.lastCleanup().isValid());
        QCOMPARE(t.baselineFree(), qint64(400000000));
        QCOMPARE(defaults().doubleValue("stats.baselineFree"), std::optional<double>(400000000));
        QCOMPARE(t.lighterBytes(), qint64(0));
        setHomeFree(450000000);
        // Free space now minus the baseline: 450000000 - 400000000 gives 50000000. The result may
        // go negative, as the 300000000 case below shows.
        QCOMPARE(t.lighterBytes(), qint64(50000000));
        setHomeFree(300000000);
        QCOMPARE(t.lighterBytes(), qint64(-100000000));
        // Nothing else is written at creation.
        QCOMPARE(defaults().keys().filter("stats."), QStringList{"stats.baselineFree"});
    }

    void unreadableHomeVolumeIsMeasuredAgainNextStart()
    {
        volumes->volumes.clear();
        // With no home volume to read, the baseline stays 0 and the difference is 0 as well, not
        // the full free space.
        QCOMPARE(ProgressTracker::shared().baselineFree(), qint64(0));
        QCOMPARE(ProgressTracker::shared().lighterBytes(), qint64(0));
        ProgressTracker::resetShared();
        setHomeFree(123);
        // A baseline of 0 is not held on to: the recreated tracker measures again and takes the
        // 123 bytes now free.
        QCOMPARE(ProgressTracker::shared().baselineFree(), qint64(123));
    }

    void storedValuesAreReadBack()
    {
        // Byte counts are stored as doubles; the fraction is cut off, not rounded, so 1500.9 reads
        // as 1500.
        defaults().setDouble("stats.totalFreed", 1500.9);
        defaults().setInteger("stats.items", 7);
        defaults().setInteger("stats.sessions", 3);
        defaults().setDouble("stats.ramFreed", 42.0);
        defaults().setDouble("stats.baselineFree", 99.0);
        defaults().setDate("stats.lastCleanup", QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC));
        defaults().setData("stats.dailyFreed", R"({"2026-12-01":1000,"2026-11-30":500})");
        FakeClock clock(local(2026, 12, 16));
        ProgressTracker &t = ProgressTracker::shared();
        QCOMPARE(t.totalFreed(), qint64(1500));
        QCOMPARE(t.itemsRemoved(), qint64(7));
        QCOMPARE(t.sessions(), qint64(3));
        QCOMPARE(t.ramFreed(), qint64(42));
        QCOMPARE(t.baselineFree(), qint64(99));
        QCOMPARE(t.lastCleanup(), QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC));
        QCOMPARE(t.dailyFreed().size(), 2);
        // Only days in the clock's month count: 1000 from 1 December, while the 500 from 30
        // November stay out.
        QCOMPARE(t.monthFreed(), qint64(1000));
    }

    void mistypedValuesReadAsNothing()
    {
        defaults().setString("stats.totalFreed", "lots");
        // Far beyond the range of qint64, where a plain conversion would be undefined in C++; it
        // has to read as 0.
        defaults().setDouble("stats.ramFreed", 1e300);
        defaults().setString("stats.lastCleanup", "yesterday");
        defaults().setData("stats.dailyFreed", "not json");
        defaults().setInteger("stats.sessions", 2);
        ProgressTracker &t = ProgressTracker::shared();
        QCOMPARE(t.totalFreed(), qint64(0));
        QCOMPARE(t.ramFreed(), qint64(0));
        QVERIFY(!t.lastCleanup().isValid());
        QVERIFY(t.dailyFreed().isEmpty());
        // The undecodable map is replaced at the next save.
        t.record(10, 1);
        // No fake clock here, so the key is the real current day and only the number of days is
        // compared.
        QCOMPARE(storedDays().size(), 1);
    }

    void recordAddsUpAndSaves_data()
    {
        QTest::addColumn<qint64>("freed");
        QTest::addColumn<qint64>("items");
        QTest::addColumn<bool>("counts");
        QTest::newRow("nothing") << qint64(0) << qint64(0) << false;
        QTest::newRow("negative nothing") << qint64(-5) << qint64(0) << false;
        // Either bytes or items are enough for a cleanup to count; the two rows above have
        // neither.
        QTest::newRow("items without bytes") << qint64(0) << qint64(3) << true;
        QTest::newRow("bytes without items") << qint64(2048) << qint64(0) << true;
        QTest::newRow("both") << qint64(5000) << qint64(4) << true;
    }
    void recordAddsUpAndSaves()
    {
        QFETCH(qint64, freed);
        QFETCH(qint64, items);
        QFETCH(bool, counts);
        FakeClock clock(local(2026, 12, 16, 15));
        ProgressTracker &t = ProgressTracker::shared();
        QSignalSpy sessions(&t, &ProgressTracker::sessionsChanged);
        t.record(freed, items);
        if (!counts) {
            QCOMPARE(t.sessions(), qint64(0));
            QCOMPARE(sessions.count(), 0);
            // Checks that the key is absent, since a stored 0 would look the same through
            // sessions().
            QVERIFY(!defaults().contains("stats.sessions"));
            QVERIFY(!QFile::exists(HistoryLog::filePath()));
            return;
        }
        QCOMPARE(t.totalFreed(), freed);
        QCOMPARE(t.itemsRemoved(), items);
        QCOMPARE(t.sessions(), qint64(1));
        QCOMPARE(sessions.count(), 1);
        QCOMPARE(t.lastCleanup(), clock.now());
        QCOMPARE(t.dailyFreed().value("2026-12-16"), freed);
        QCOMPARE(t.monthFreed(), freed);
        QCOMPARE(defaults().doubleValue("stats.totalFreed"), std::optional<double>(double(freed)));
        QCOMPARE(defaults().integerValue("stats.items"), std::optional<qint64>(items));
        QCOMPARE(defaults().integerValue("stats.sessions"), std::optional<qint64>(1));
        QCOMPARE(defaults().dateValue("stats.lastCleanup"), std::optional<QDateTime>(clock.now()));
        QCOMPARE(storedDays().value("2026-12-16"), freed);
        const QList<HistoryLog::Entry> history = HistoryLog::read();
        QCOMPARE(history.size(), 1);
        QCOMPARE(history[0].event, QStringLiteral("cleanup"));
        QCOMPARE(history[0].freed, freed);
        QCOMPARE(history[0].items, items);
    }

    void historyOffStillCounts()
    {
        // The setting affects only the history file; the statistics go on counting.
        AppSettings::shared().setSaveHistory(false);
        ProgressTracker::shared().record(100, 1);
        QCOMPARE(ProgressTracker::shared().sessions(), qint64(1));
        QVERIFY(!QFile::exists(HistoryLog::filePath()));
    }

    void daysAndMonths()
    {
        FakeClock clock(local(2026, 3, 31, 10));
        ProgressTracker &t = ProgressTracker::shared();
        t.record(100, 1);
        clock.set(local(2026, 3, 31, 23));
        t.record(50, 1);
        // Both cleanups fall on one local day, so they add up under one key: 100 + 50 = 150.
        QCOMPARE(t.dailyFreed().value("2026-03-31"), qint64(150));
        QCOMPARE(t.monthFreed(), qint64(150));

        // After midnight: a new day key, and a new month that starts from zero.
        clock.set(local(2026, 4, 1, 0).addSecs(30));
        // The month's sum follows the clock without a new record: at half a minute past midnight
        // the 150 bytes of March no longer count.
        QCOMPARE(t.monthFreed(), qint64(0));
        t.record(70, 1);
        QCOMPARE(t.dailyFreed().value("2026-04-01"), qint64(70));
        QCOMPARE(t.dailyFreed().value("2026-03-31"), qint64(150));
        QCOMPARE(t.monthFreed(), qint64(70));
        // The total ignores month borders: 100 + 50 + 70 = 220.
        QCOMPARE(t.totalFreed(), qint64(220));
        QCOMPARE(storedDays().size(), 2);
    }

    // The month's total follows the calendar even when no cleanup happens: the
    // midnight check tells the screens.
    void monthTotalFollowsAChangeOfMonth()
    {
        FakeClock clock(local(2026, 1, 31, 20));
        ProgressTracker &t = ProgressTracker::shared();
        t.record(900, 2);
        QSignalSpy month(&t, &ProgressTracker::monthFreedChanged);
        t.updateMonth();
        QCOMPARE(month.count(), 0); // same month, same sum
        clock.set(local(2026, 2, 1, 0).addSecs(1));
        QCOMPARE(t.monthFreed(), qint64(0));
        t.updateMonth();
        // updateMonth() signals only when the sum differs from the one last known: 900 to 900 was
        // silent, 900 to 0 gives one signal.
        QCOMPARE(month.count(), 1);
        QCOMPARE(t.totalFreed(), qint64(900));
        // A restart in the new month shows the new month too.
        ProgressTracker::resetShared();
        QCOMPARE(ProgressTracker::shared().monthFreed(), qint64(0));
    }

    void dailySeries_data()
    {
        QTest::addColumn<int>("days");
        QTest::newRow("none") << 0;
        QTest::newRow("today") << 1;
        QTest::newRow("two weeks") << 14;
    }
    void dailySeries()
    {
        QFETCH(int, days);
        // Day labels depend on the language, so it is fixed before they are compared.
        AppSettings::shared().setLanguage("en");
        FakeClock clock(local(2026, 12, 2, 9)); // a Wednesday
        ProgressTracker &t = ProgressTracker::shared();
        t.record(300, 1);
        clock.set(local(2026, 12, 16, 9)); // two weeks later, also a Wednesday
        t.record(500, 1);
        const QList<DayBytes> series = t.dailySeries(days);
        // One entry for each day asked for, including days without a cleanup, with today last. For
        // 14 days on 16 December the window runs from 3 to 16 December.
        QCOMPARE(series.size(), days);
        // An empty series has no last(), so the checks below must not run.
        if (days == 0)
            return;
        QCOMPARE(series.last().bytes, qint64(500));
        QCOMPARE(series.last().label, QStringLiteral("W"));
        if (days == 14) {
            QCOMPARE(series.first().label, QStringLiteral("T")); // Thursday 3 December
            qint64 sum = 0;
            for (const DayBytes &d : series)
                sum += d.bytes;
            QCOMPARE(sum, qint64(500)); // 2 December lies outside the window
        }
        // The list variant carries the same days as maps, with the byte count under "bytes".
        QCOMPARE(t.dailySeriesList(days).last().toMap().value("bytes").toLongLong(), qint64(500));
    }

    void germanLabels()
    {
        AppSettings::shared().setLanguage("de");
        FakeClock clock(local(2026, 12, 14, 9)); // Monday
        QCOMPARE(ProgressTracker::shared().dailySeries(1).first().label, QStringLiteral("M"));
        clock.set(local(2026, 12, 17, 9)); // Thursday: Donnerstag
        // Monday is "M" in English too; only this day, "T" in English, tells that the German names
        // are used.
        QCOMPARE(ProgressTracker::shared().dailySeries(1).first().label, QStringLiteral("D"));
    }

    void recoveryFromHistory_data()
    {
        QTest::addColumn<bool>("statsStored");
        QTest::newRow("statistics lost") << false;
        QTest::newRow("statistics kept") << true;
    }
    void recoveryFromHistory()
    {
        QFETCH(bool, statsStored);
        FakeClock clock;
        // Written before the first shared() call, because lost statistics are recovered when the
        // tracker is created.
        HistoryLog::append("cleanup", 100, 1);
        HistoryLog::append("onboarding", 0, 0);
        HistoryLog::append("cleanup", 50, 2);
        if (statsStored) {
            // Deliberately different from the history's sum of 150, so the result tells which
            // source was used.
            defaults().setDouble("stats.totalFreed", 10);
            defaults().setInteger("stats.sessions", 4);
        }
        ProgressTracker &t = ProgressTracker::shared();
        // Lost statistics are rebuilt from the "cleanup" entries: 100 + 50 = 150 bytes and 1 + 2 =
        // 3 items. All of them together count as one session. When statistics are stored, the
        // history fills no gaps: the item count, which was not stored, stays 0.
        QCOMPARE(t.totalFreed(), statsStored ? qint64(10) : qint64(150));
        QCOMPARE(t.itemsRemoved(), statsStored ? qint64(0) : qint64(3));
        QCOMPARE(t.sessions(), statsStored ? qint64(4) : qint64(1));
        // Nothing is written back until the next save.
        QCOMPARE(defaults().contains("stats.sessions"), statsStored);
    }

    // An undo takes its batch back out of the totals and of the day it was counted on;
    // the cleanup count stays, the history says so, and nothing goes below 0.
    void takeBack()
    {
        FakeClock clock(local(2026, 3, 31, 10));
        ProgressTracker &t = ProgressTracker::shared();
        // Kept so that takeBack() can find the day the batch was booked on, whatever the clock
        // says by then.
        const QDateTime counted = clock.now();
        t.record(1000, 3);
        t.record(500, 2);
        clock.set(local(2026, 4, 1, 9)); // undone the next day, in the next month
        QSignalSpy total(&t, &ProgressTracker::totalFreedChanged);
        t.takeBack(1000, 3, counted);
        QCOMPARE(total.size(), 1);
        QCOMPARE(t.totalFreed(), qint64(500));
        QCOMPARE(t.itemsRemoved(), qint64(2));
        QCOMPARE(t.sessions(), qint64(2));
        // The day of the cleanup is reduced, 1500 - 1000 = 500, not the day of the undo. April
        // therefore stays at 0 and does not turn negative.
        QCOMPARE(t.dailyFreed().value("2026-03-31"), qint64(500));
        QCOMPARE(t.monthFreed(), qint64(0));
        QCOMPARE(defaults().doubleValue("stats.totalFreed"), std::optional<double>(500));
        QCOMPARE(HistoryLog::read().last().event, QStringLiteral("undo"));
        // The history's own totals take the undo into account: 1500 - 1000 bytes and 5 - 3 items.
        QCOMPARE(HistoryLog::cleanupTotals(), std::make_pair(qint64(500), qint64(2)));

        // More than is left, 5000 against 500 bytes and 9 against 2 items, so each figure stops at
        // 0.
        t.takeBack(5000, 9, counted);
        QCOMPARE(t.totalFreed(), qint64(0));
        QCOMPARE(t.itemsRemoved(), qint64(0));
        QCOMPARE(t.dailyFreed().value("2026-03-31"), qint64(0));
        QCOMPARE(HistoryLog::cleanupTotals(), std::make_pair(qint64(0), qint64(0)));
        // Statistics lost, history kept: the undone cleans are not recovered.
        ProgressTracker::resetShared();
        // With the total and the session count gone, as in the "statistics lost" case above, the
        // history is the source, and its cleanups and undos now come to 0.
        defaults().remove("stats.totalFreed");
        defaults().remove("stats.sessions");
        QCOMPARE(ProgressTracker::shared().totalFreed(), qint64(0));
    }

    void recordRAM()
    {
        ProgressTracker &t = ProgressTracker::shared();
        // Zero and negative amounts are ignored and do not even create the key.
        t.recordRAM(0);
        t.recordRAM(-3);
        QCOMPARE(t.ramFreed(), qint64(0));
        QVERIFY(!defaults().contains("stats.ramFreed"));
        t.recordRAM(500);
        t.recordRAM(250);
        QCOMPARE(t.ramFreed(), qint64(750));
        QCOMPARE(defaults().doubleValue("stats.ramFreed"), std::optional<double>(750));
        // Freed memory has its own sum: it counts as no cleanup and leaves no history entry.
        QCOMPARE(t.sessions(), qint64(0));
        QVERIFY(!QFile::exists(HistoryLog::filePath()));
    }
};

BRINMOOR_TEST_MAIN(TestProgressTracker)
#include "tst_progress_tracker.moc"
