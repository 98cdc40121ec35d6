/*
 * Drives the shared scheduler with its scan function replaced by one that records the categories
 * asked for and returns either a finished future or one the test holds open. Time comes from a
 * fake clock and notifications go to a recorder, so each test sets the settings, triggers a check
 * and reads back the stored scan time, the posted notifications and the total carried by
 * scanFinished. The scheduler, the sandbox and the recorder are shared, so init() resets them
 * before each test. One test puts the real scanner back.
 */
#include "FakeClock.h"
#include "FakeMountTable.h"
#include "FakeNotificationCenter.h"
#include "FixtureTree.h"
#include "TestMain.h"

#include "engine/AutoScanScheduler.h"
#include "platform/Folders.h"
#include "settings/AppSettings.h"

#include <QPromise>
#include <QSignalSpy>

using Categories = std::optional<QSet<ScanCategory>>;
// Makes the type storable in a QVariant, which test data columns and QFETCH rely on.
Q_DECLARE_METATYPE(Categories)

namespace {
ScanItem itemOf(qint64 bytes)
{
    ScanItem item;
    item.path = QStringLiteral("/tmp/x");
    item.sizeBytes = bytes;
    return item;
}
} // namespace

class TestAutoScanScheduler : public QObject
{
    Q_OBJECT

    QList<Categories> scans;  // what each started scan was asked for
    QList<ScanItem> found;    // what an immediate scan returns
    std::optional<QPromise<QList<ScanItem>>> pending; // a scan held open by the test
    bool holdScans = false;

    AppSettings &settings() { return AppSettings::shared(); }
    QList<UserNotification> &posted()
    {
        // The cast to a reference throws if another kind of centre is registered, so this works
        // only between initTestCase() and cleanupTestCase().
        return dynamic_cast<RecordingNotificationCenter &>(NotificationCenter::shared()).posted;
    }
    AutoScanScheduler &scheduler() { return AutoScanScheduler::shared(); }

    void install()
    {
        scheduler().setScanFunction([this](const Categories &categories) {
            scans.append(categories);
            if (holdScans) {
                // Each held scan gets a fresh promise. After start() its future stays unfinished
                // until the test calls finish(), which keeps the scheduler in its running state.
                pending.emplace();
                pending->start();
                return pending->future();
            }
            return QtFuture::makeReadyFuture(found);
        });
    }
    // Runs one check and waits for an immediate scan to be handled.
    bool checkAndSettle()
    {
        // Not for use with holdScans: the held scan would never finish here and the wait would end
        // in qFatal.
        QSignalSpy finished(&scheduler(), &AutoScanScheduler::scanFinished);
        const int before = int(scans.size());
        scheduler().check();
        // No new entry in scans means the check found nothing due, so there is no signal to wait
        // for.
        if (scans.size() == before)
            return false;
        // The signal may already have come during check(). Waiting without looking at the count
        // first would then run out the five seconds and abort.
        if (!finished.count() && !finished.wait(5000))
            qFatal("the scan never finished");
        return true;
    }

private Q_SLOTS:
    void initTestCase() { Service<NotificationCenter>::set(std::make_unique<RecordingNotificationCenter>()); }
    void cleanupTestCase()
    {
        // The scheduler goes first, so that it does not outlive the notification centre it posts
        // to.
        AutoScanScheduler::resetShared();
        Service<NotificationCenter>::set(nullptr);
    }
    void init()
    {
        AutoScanScheduler::resetShared();
        TestSandbox::current()->reset();
        scans.clear();
        found.clear();
        pending.reset();
        holdScans = false;
        posted().clear();
        // Comes after resetShared(), because the scan function has to be set on the new scheduler.
        install();
    }

    void dueOrNot_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<qint64>("secondsAgo"); // -1: never scanned
        QTest::addColumn<bool>("scans");
        QTest::newRow("on, never scanned") << true << "weekly" << qint64(-1) << true;
        QTest::newRow("off, never scanned") << false << "weekly" << qint64(-1) << false;
        QTest::newRow("off, long ago") << false << "daily" << qint64(10000000) << false;
        // The limit is inclusive: after 86399 seconds nothing is due, after 86400 a scan is. The
        // weekly rows do the same around 604800.
        QTest::newRow("daily, 86399 s") << true << "daily" << qint64(86399) << false;
        QTest::newRow("daily, 86400 s") << true << "daily" << qint64(86400) << true;
        QTest::newRow("weekly, 86400 s") << true << "weekly" << qint64(86400) << false;
        QTest::newRow("weekly, 604799 s") << true << "weekly" << qint64(604799) << false;
        QTest::newRow("weekly, 604800 s") << true << "weekly" << qint64(604800) << true;
        // The frequency is compared with its case, and a spelling that is not known counts as
        // weekly. One day is therefore too short for "Daily", and seven days are enough.
        QTest::newRow("Daily is weekly, 86400 s") << true << "Daily" << qint64(86400) << false;
        QTest::newRow("Daily is weekly, 604800 s") << true << "Daily" << qint64(604800) << true;
        // A negative age puts the last scan 31536000 seconds ahead of now. It counts as due at
        // once, so a clock that was set back cannot hold up scans for a year.
        QTest::newRow("last scan in the future") << true << "daily" << qint64(-3600 * 24 * 365) << true;
    }
    void dueOrNot()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, frequency);
        QFETCH(qint64, secondsAgo);
        // Hides the member list of the same name in this function; checkAndSettle() still works on
        // the member.
        QFETCH(bool, scans);
        FakeClock clock;
        settings().setScheduledScanEnabled(enabled);
        settings().setScheduledScanFrequency(frequency);
        QDateTime last;
        // For -1 the date stays invalid, which is how a scan that never happened is stored.
        if (secondsAgo != -1)
            last = clock.now().addSecs(-secondsAgo);
        settings().setLastScheduledScan(last);
        // Ten bytes are far below the size that posts a notification, so posted() has to stay
        // empty in each row.
        found = {itemOf(10)};
        QCOMPARE(checkAndSettle(), scans);
        // A scan that ran stores the fake clock's time, and a check that was not due leaves the
        // old value alone, even an invalid one.
        QCOMPARE(settings().lastScheduledScan(), scans ? clock.now() : last);
        QCOMPARE(scheduler().isRunning(), false);
        QVERIFY(posted().isEmpty());
    }

    void categories_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<Categories>("scanned");
        // One known name is enough to keep the scan limited; names that match no category do not
        // widen it to all.
        QTest::newRow("logs and an unknown name") << QStringList{"logs", "Logs", "bogus"}
                                                  << Categories(QSet<ScanCategory>{ScanCategory::logs});
        QTest::newRow("two known") << QStringList{"trash", "userCache"}
                                   << Categories(QSet<ScanCategory>{ScanCategory::trash, ScanCategory::userCache});
        // Categories() holds no value and stands for all categories, which is different from
        // holding an empty set.
        QTest::newRow("empty list: all") << QStringList{} << Categories();
        QTest::newRow("unknown only: all") << QStringList{"bogus", ""} << Categories();
        QSet<ScanCategory> every;
        for (const ScanCategory c : ScanCategory::allCases())
            every.insert(c);
        // The default list names each category, so it arrives as a full set and not as an absent
        // one.
        QTest::newRow("the default: all eleven") << AppSettings::allScheduledCategories() << Categories(every);
    }
    void categories()
    {
        QFETCH(QStringList, stored);
        QFETCH(Categories, scanned);
        settings().setScheduledScanEnabled(true);
        settings().setScheduledCategories(stored);
        QVERIFY(checkAndSettle());
        QCOMPARE(scans.size(), 1);
        QCOMPARE(scans.first(), scanned);
    }

    void notificationAboveOneGigabyte_data()
    {
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<bool>("notificationsOn");
        QTest::addColumn<bool>("posts");
        QTest::newRow("nothing found") << QList<qint64>{} << true << false;
        // 600000000 + 400000000 meets the limit exactly and stays silent; the next row has one
        // byte more and posts.
        QTest::newRow("exactly 1e9") << QList<qint64>{600000000, 400000000} << true << false;
        QTest::newRow("1e9 + 1") << QList<qint64>{600000000, 400000001} << true << true;
        QTest::newRow("notifications off") << QList<qint64>{5000000000} << false << false;
    }
    void notificationAboveOneGigabyte()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(bool, notificationsOn);
        QFETCH(bool, posts);
        FakeClock clock;
        settings().setScheduledScanEnabled(true);
        settings().setNotificationsEnabled(notificationsOn);
        for (qint64 s : sizes)
            found.append(itemOf(s));
        // A spy of its own, since the one inside checkAndSettle() is gone by the time the total is
        // read. It has to exist before the check starts.
        QSignalSpy finished(&scheduler(), &AutoScanScheduler::scanFinished);
        QVERIFY(checkAndSettle());
        qint64 total = 0;
        for (qint64 s : sizes)
            total += s;
        QCOMPARE(finished.first().first().toLongLong(), total);
        QCOMPARE(settings().lastScheduledScan(), clock.now()); // written in every case
        QCOMPARE(posted().size(), posts ? 1 : 0);
        // Nothing was posted in these rows, so first() below would have no element to return.
        if (!posts)
            return;
        const UserNotification &n = posted().first();
        QCOMPARE(n.title, QStringLiteral("Brinmoor found junk"));
        QCOMPARE(n.body, QStringLiteral("1 GB can be cleaned up. Open Brinmoor to review it \u2014 nothing is deleted automatically."));
        QVERIFY(n.identifier.startsWith("brinmoor.scheduled."));
        // The prefix "brinmoor.scheduled." is 19 characters long, so mid(19) is the rest.
        // fromString() gives a null UUID if that does not parse.
        QVERIFY(!QUuid::fromString(n.identifier.mid(19)).isNull());
        QVERIFY(n.playSound);
    }

    void notificationTexts()
    {
        // The texts below are compared in English, so the language is fixed first.
        AppSettings::shared().setLanguage("en");
        // The size limit is not part of notify(): called directly, it posts even for 0 bytes.
        scheduler().notify(0);
        scheduler().notify(3400000000);
        QCOMPARE(posted().size(), 2);
        QVERIFY(posted()[0].body.startsWith("0 KB can be cleaned up."));
        QVERIFY(posted()[1].body.startsWith("3.4 GB can be cleaned up."));
        QVERIFY(posted()[0].identifier != posted()[1].identifier);
        settings().setNotificationsEnabled(false);
        // The notification setting is honoured in notify() itself, so the count stays at two.
        scheduler().notify(3400000000);
        QCOMPARE(posted().size(), 2);
    }

    void tickDuringAScanDoesNothing()
    {
        FakeClock clock;
        settings().setScheduledScanEnabled(true);
        holdScans = true;
        scheduler().check();
        QCOMPARE(scans.size(), 1);
        QVERIFY(scheduler().isRunning());
        // With no scan stored and two more weeks gone by, a scan is due by any measure. Only the
        // one in progress can hold back the second check.
        clock.advance(AutoScanScheduler::weeklySeconds * 2);
        scheduler().check();
        QCOMPARE(scans.size(), 1);
        QVERIFY(!settings().lastScheduledScan().isValid()); // written only at the end

        QSignalSpy finished(&scheduler(), &AutoScanScheduler::scanFinished);
        // Two gigabytes are above the limit, so the end of this scan also posts the single
        // notification checked below.
        pending->addResult(QList<ScanItem>{itemOf(2000000000)});
        pending->finish();
        QVERIFY(finished.wait(5000));
        QVERIFY(!scheduler().isRunning());
        // The clock was moved while the scan ran, so this shows that the end of the scan is stored
        // and not its start.
        QCOMPARE(settings().lastScheduledScan(), clock.now());
        QCOMPARE(posted().size(), 1);
        // Just scanned: the next tick is not due.
        scheduler().check();
        QCOMPARE(scans.size(), 1);
    }

    void aScanWithoutResultEndsQuietly()
    {
        FakeClock clock;
        settings().setScheduledScanEnabled(true);
        holdScans = true;
        QSignalSpy finished(&scheduler(), &AutoScanScheduler::scanFinished);
        scheduler().check();
        // Cancelled and then finished, the future ends without a result to read. The scheduler has
        // to take that as a total of 0, leave the running state and still store the time, so that
        // the next try waits a full period.
        pending->future().cancel();
        pending->finish();
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().first().toLongLong(), qint64(0));
        QVERIFY(!scheduler().isRunning());
        QCOMPARE(settings().lastScheduledScan(), clock.now());
    }

    void startChecksOnceAndKeepsOneTimer()
    {
        FakeClock clock;
        settings().setScheduledScanEnabled(true);
        settings().setScheduledScanFrequency("daily");
        QSignalSpy finished(&scheduler(), &AutoScanScheduler::scanFinished);
        // The scan function is called before start() returns, so scans can be checked straight
        // away, while the result is handled later in the event loop.
        scheduler().start();
        QCOMPARE(scans.size(), 1); // the launch check
        QVERIFY(finished.wait(5000));
        QTimer *timer = scheduler().timer();
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 1800 * 1000);
        // A second start() must keep the existing timer, or each tick would check twice. The
        // launch scan has just been stored, so no further scan is due either.
        scheduler().start();
        QCOMPARE(scheduler().timer(), timer);
        QCOMPARE(scheduler().findChildren<QTimer *>().size(), 1);
        QCOMPARE(scans.size(), 1);

        // A tick before the day is over does nothing; the first tick after it scans.
        clock.advance(AutoScanScheduler::dailySeconds - 1);
        // Fires the tick by hand instead of waiting half an hour. The connected check has run by
        // the time invokeMethod() returns, so scans can be compared at once.
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QCOMPARE(scans.size(), 1);
        clock.advance(1);
        // 86399 + 1 seconds reach the inclusive daily limit.
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QCOMPARE(scans.size(), 2);
    }

    // With the real junk scanner: the chosen category of the sandbox home is found
    // and summed, and nothing is removed.
    void realScanOfTheChosenCategories()
    {
        Service<MountTable>::set(std::make_unique<FakeMountTable>());
        FixtureTree home(Folders::home());
        const QString log = home.sizedFile("Library/Logs/app.log", 40000);
        home.sizedFile("Library/Caches/com.example.app/blob", 80000);
        // An empty function takes out the recording one that init() installed, and check() falls
        // back to the real scanner.
        scheduler().setScanFunction({});
        settings().setScheduledScanEnabled(true);
        settings().setScheduledCategories({"logs", "bogus"});
        QSignalSpy finished(&scheduler(), &AutoScanScheduler::scanFinished);
        scheduler().check();
        QVERIFY(scheduler().isRunning());
        QVERIFY(finished.wait(20000));
        const qint64 total = finished.first().first().toLongLong();
        // A range, because a size counted in whole disk blocks may exceed the file's length: 40000
        // bytes take 40960 in blocks of 4096. Adding the cache file would go past the upper bound.
        QVERIFY2(total >= 40000 && total < 80000, qPrintable(QString::number(total))); // the log, not the cache
        QVERIFY(QFile::exists(log));
        QVERIFY(settings().lastScheduledScan().isValid());
        QVERIFY(posted().isEmpty());
        Service<MountTable>::set(nullptr);
    }

    void switchingOnStartsNoScanByItself()
    {
        // Scheduled scans are off after the reset, so the launch check starts nothing.
        scheduler().start();
        QVERIFY(scans.isEmpty());
        settings().setScheduledScanEnabled(true);
        QVERIFY(scans.isEmpty());
        QVERIFY(!settings().lastScheduledScan().isValid());
        QVERIFY(checkAndSettle()); // the next tick
    }
};

BRINMOOR_TEST_MAIN(TestAutoScanScheduler)
#include "tst_auto_scan_scheduler.moc"
