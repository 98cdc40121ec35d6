/*
 * Checks how the stream of reported scan paths is thinned out to a short list for display, and how
 * paths are matched against the exclusions and how those are stored. A fake clock set up in init
 * replaces real time, so the throttle tests set exact gaps without waiting. Reports come from the
 * test or from pool threads, and the list is read after events have been processed.
 */
#include "TestMain.h"

#include "engine/ScanActivity.h"
#include "engine/ScanExclusions.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"

#include <QSignalSpy>
#include <QtConcurrent>

namespace {
// Atomic because report() may ask for the time from several threads at once.
std::atomic<qint64> fakeNanos{0};
qint64 fakeMonotonic() { return fakeNanos.load(); }
// Turns seconds into whole nanoseconds; 0.08 becomes 80,000,000.
void advanceSeconds(double s) { fakeNanos += qint64(s * 1e9); }
} // namespace

class TestScanActivity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TestSandbox::current()->reset();
        ScanActivity::resetShared();
        ScanExclusions::resetShared();
        // Starts each row at 1000 seconds, so time added by an earlier row has no effect.
        fakeNanos = 1'000'000'000'000;
        ScanActivity::setMonotonicSource(&fakeMonotonic);
    }
    // Takes the fake clock out again, also after a failed test.
    void cleanup() { ScanActivity::setMonotonicSource(nullptr); }

    void throttle_data()
    {
        QTest::addColumn<QList<double>>("gaps"); // seconds before each report after the first
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("0.05 apart: first only") << QList<double>{0.05} << QStringList{"/p0"};
        QTest::newRow("0.1 apart: all") << QList<double>{0.1, 0.1} << QStringList{"/p0", "/p1", "/p2"};
        // /p1 comes exactly 0.08 s after /p0 and is dropped; /p2 comes at 0.081 s and passes. The
        // gap has to be longer than 0.08, not equal to it.
        QTest::newRow("exactly 0.08 is too soon") << QList<double>{0.08, 0.001} << QStringList{"/p0", "/p2"};
        // /p2 is 0.1 s after /p0, the last one shown, and passes. Measured from the dropped /p1 it
        // would be only 0.05 s and fail.
        QTest::newRow("drops do not restart the wait")
            << QList<double>{0.05, 0.05} << QStringList{"/p0", "/p2"};
        // The list holds three paths, oldest first, so /p0 and /p1 fall out.
        QTest::newRow("five passed, last three kept")
            << QList<double>{0.1, 0.1, 0.1, 0.1} << QStringList{"/p2", "/p3", "/p4"};
    }

    void throttle()
    {
        QFETCH(QList<double>, gaps);
        QFETCH(QStringList, shown);
        ScanActivity::report("/p0");
        for (int i = 0; i < gaps.size(); ++i) {
            advanceSeconds(gaps.at(i));
            ScanActivity::report(QStringLiteral("/p%1").arg(i + 1));
        }
        QCoreApplication::processEvents();
        QCOMPARE(ScanActivity::shared().recent(), shown);
    }

    void parallelWalkersShareOneThrottle()
    {
        // Eight threads report 10,000 times each while the clock stands still: one passes.
        QList<int> workers{0, 1, 2, 3, 4, 5, 6, 7};
        // blockingMap returns when all workers are done. Checking the time and claiming the slot
        // must be one step across threads, or a second path could slip through and make the list
        // longer.
        QtConcurrent::blockingMap(workers, [](int w) {
            for (int i = 0; i < 10000; ++i)
                ScanActivity::report(QStringLiteral("/w%1/%2").arg(w).arg(i));
        });
        QCoreApplication::processEvents();
        QCOMPARE(ScanActivity::shared().recent().size(), 1);
    }

    void homeIsShownAsTilde()
    {
        const QString home = Folders::home();
        QSignalSpy spy(&ScanActivity::shared(), &ScanActivity::recentChanged);
        // The third path begins with the same text as the home folder but lies beside it, so it
        // must not be shortened.
        for (const QString &p : {home + "/Library/Caches/x", QString("/Volumes/Backup/x"), home + "other/x"}) {
            ScanActivity::report(p);
            // 0.1 s is more than the throttle's gap, so each of the three reports passes and sends
            // its own signal.
            advanceSeconds(0.1);
        }
        QCoreApplication::processEvents();
        QCOMPARE(ScanActivity::shared().recent(),
                 QStringList({"~/Library/Caches/x", "/Volumes/Backup/x", home + "other/x"}));
        QCOMPARE(spy.count(), 3);
    }

    void exclusionMatching_data()
    {
        QTest::addColumn<QStringList>("exclusions");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("excluded");
        const QStringList movies{"/Users/u/Movies/"};
        QTest::newRow("folder itself") << movies << "/Users/u/Movies" << true;
        QTest::newRow("inside") << movies << "/Users/u/Movies/a.mov" << true;
        // Begins with the same letters, but a match has to end at a folder boundary.
        QTest::newRow("lookalike sibling") << movies << "/Users/u/MoviesOld" << false;
        QTest::newRow("parent") << movies << "/Users/u" << false;
        QTest::newRow("case matters") << movies << "/Users/u/movies/a.mov" << false;
        QTest::newRow("no slash form") << QStringList{"/a"} << "/a/b" << true;
        QTest::newRow("a/ vs aOld") << QStringList{"/a/"} << "/aOld" << false;
        QTest::newRow("single slash excludes all") << QStringList{"/"} << "/anything/x" << true;
        QTest::newRow("empty excludes nothing") << QStringList{""} << "/anything/x" << false;
        QTest::newRow("empty list") << QStringList{} << "/x" << false;
        QTest::newRow("second entry") << QStringList{"/b", "/c/"} << "/c/d" << true;
        // Matching does not resolve "..", so an entry has to be cleaned before it is stored, as
        // add does below.
        QTest::newRow("textual only") << QStringList{"/a/../b"} << "/b/x" << false;
    }

    void exclusionMatching()
    {
        QFETCH(QStringList, exclusions);
        QFETCH(QString, path);
        QFETCH(bool, excluded);
        QCOMPARE(ScanExclusions::isExcluded(path, exclusions), excluded);
    }

    void exclusionStore()
    {
        // One number among the texts makes the whole value unusable; "/a" is not rescued from it.
        UserDefaults::standard().setValue(ScanExclusions::defaultsKey, QVariantList{"/a", 3});
        QVERIFY(ScanExclusions::shared().paths().isEmpty()); // not an array of texts
        // The store has to be created again to read the value set next.
        ScanExclusions::resetShared();
        UserDefaults::standard().setValue(ScanExclusions::defaultsKey, QStringList{"/a", "/a/", "/b", "/a"});
        ScanExclusions &store = ScanExclusions::shared();
        QCOMPARE(store.paths(), QStringList({"/a", "/a/", "/b", "/a"}));
        QSignalSpy spy(&store, &ScanExclusions::pathsChanged);
        // Removes both copies of "/a" with a single signal. "/a/" stays, because the comparison is
        // by exact text.
        store.remove("/a");
        QCOMPARE(store.paths(), QStringList({"/a/", "/b"}));
        QCOMPARE(spy.count(), 1);
        // "/b" is already listed and is skipped, "/c/./d/" is cleaned to "/c/d", and "~" becomes
        // the home folder.
        store.add({"/b", "/c/./d/", "~/Music"});
        QCOMPARE(store.paths(), QStringList({"/a/", "/b", "/c/d", Folders::home() + "/Music"}));
        QCOMPARE(UserDefaults::standard().stringListValue(ScanExclusions::defaultsKey), store.paths());
        // A new store must read back the same list, which shows that the changes were saved and
        // not just held in memory.
        ScanExclusions::resetShared();
        QCOMPARE(ScanExclusions::shared().paths(), QStringList({"/a/", "/b", "/c/d", Folders::home() + "/Music"}));
    }
};

BRINMOOR_TEST_MAIN(TestScanActivity)
#include "tst_scan_activity.moc"
