/*
 * Tests the progress sheet at three levels: the plain functions in SuccessRules, a
 * SuccessViewModel fed with fake services, and the SuccessView QML item loaded in a harness and
 * clicked. Cleanups go into the shared ProgressTracker and TrashUndo, samples into the view model,
 * and the results are read back from its models and texts or from named items in the view. Those
 * stores, the router, the settings and the sandbox are shared by the whole process, so init() sets
 * them up again before each test and each data row. Time comes from a fake clock, which makes
 * dates and ages in the expected texts exact.
 */
#include "FakeClock.h"
#include "FakeServices.h"
#include "FakeVolumeSource.h"
#include "FixtureTree.h"
#include "HomeOnlyTrashBin.h"
#include "MenuBarFixtures.h"
#include "QmlHarness.h"
#include "QuickTree.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "engine/ProgressTracker.h"
#include "engine/TrashUndo.h"
#include "menubar/sheets/SuccessRules.h"
#include "menubar/sheets/SuccessViewModel.h"
#include "navigation/AppRouter.h"
#include "platform/Folders.h"
#include "settings/AppSettings.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

// Uses U+2212, the real minus sign, so the expected texts match the sign that lighterText() puts
// before a negative amount.
QString minus(const QString &text) { return QString(QChar(0x2212)) + text; }

// Everything slow or outside held by the test: purges wait until the test ends them,
// fresh samples until the test hands one in, and what the sheet asked for is kept.
struct SheetServices
{
    // One promise per purge asked for, in the order of the presses. A test ends a run by finishing
    // its promise with an exit code.
    QList<std::shared_ptr<QPromise<int>>> purges;
    // Callbacks waiting for the next sample. A test takes one out of the list and calls it with
    // the figures it wants the view model to see.
    QList<std::function<void(const SystemStats &)>> sampleWaiters;
    QList<qint64> recorded;
    QList<Module> opened;
    int monitoringStarts = 0;

    // The lambdas capture this object by pointer, so it has to outlive the view model that gets
    // them. The tests declare the SheetServices before the SuccessViewModel for that reason:
    // locals are destroyed in reverse order.
    SuccessViewModel::Services services()
    {
        SuccessViewModel::Services s;
        s.purgeMemory = [this] { return PopupServices::pending(purges); };
        // The QObject argument is ignored, so a stored callback is not dropped when that object
        // goes away. A test should call it while the view model still exists.
        s.nextSample = [this](QObject *, std::function<void(const SystemStats &)> done) {
            sampleWaiters.append(std::move(done));
        };
        s.recordMemoryFreed = [this](qint64 bytes) { recorded.append(bytes); };
        s.openModule = [this](Module m) { opened.append(m); };
        s.startMonitoring = [this] { ++monitoringStarts; };
        return s;
    }
};

// Keeps the order of the list, so comparing the result checks the ranking of the suggestions as
// well as their choice.
QStringList kindsOf(const QList<SuccessRules::Recommendation> &list)
{
    QStringList kinds;
    for (const auto &r : list)
        kinds << r.kind;
    return kinds;
}

} // namespace

// The progress sheet: its texts and figures, the chart, the suggestions, the undo of the
// newest batch with real files in the sandbox's Trash, and how it looks.
class TestProgressSheet : public QObject
{
    Q_OBJECT

    FakeVolumeSource *m_volumes = nullptr;
    // Made anew in init() and dropped in cleanup(), so time moved forward by one test does not
    // carry over into the next.
    std::unique_ptr<FakeClock> m_clock;

    ProgressTracker &tracker() { return ProgressTracker::shared(); }

private Q_SLOTS:
    // Runs once for the whole class. init() then replaces the volume source and the trash bin with
    // its own for each test.
    void initTestCase() { TestSandbox::installFakeServices(); }
    // Qt Test calls this before each test function and also before each row of a data-driven one,
    // so rows cannot build on each other.
    void init()
    {
        ProgressTracker::resetShared();
        TrashUndo::resetShared();
        AppRouter::resetShared();
        TestSandbox::current()->reset();
        // Ten in the morning leaves room to advance by some hours without crossing midnight, which
        // would move today's bytes to another bar of the chart.
        m_clock = std::make_unique<FakeClock>(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
        auto volumes = std::make_unique<FakeVolumeSource>();
        // The raw pointer is taken before the move below, since the unique_ptr is empty
        // afterwards. The service registry owns the object from then on.
        m_volumes = volumes.get();
        m_volumes->addVolume("/", capacitiesOf("Home", 500'000'000'000, 100'000'000'000));
        Service<VolumeSource>::set(std::move(volumes));
        Service<TrashBin>::set(std::make_unique<HomeOnlyTrashBin>());
        // Tests such as subtitles() end in German, and most expected texts are English, so the
        // language is set back here.
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }
    void cleanup()
    {
        // The stores are reset while the fake clock still exists; the clock goes last.
        ProgressTracker::resetShared();
        TrashUndo::resetShared();
        m_clock.reset();
    }

    // An empty plain text means that byteText() is not checked for that row. The negative amounts
    // use this, as only lighterText() is expected to show them.
    void byteTexts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("signedText");
        // The values are wrapped in qint64 because a data row must stream exactly the type of its
        // column; a bare 0 would be an int and fail at run time.
        QTest::newRow("zero") << qint64(0) << "0 KB" << "+0 KB";
        QTest::newRow("1.5 MB") << qint64(1'500'000) << "1.5 MB" << "+1.5 MB";
        QTest::newRow("some KB") << qint64(5'000) << "5 KB" << "+5 KB";
        QTest::newRow("fuller than at the start") << qint64(-2'500'000) << "" << minus("2.5 MB");
        // The magnitude of this value, 9,223,372,036,854,775,808, does not fit into a qint64, so
        // simply negating it would overflow. The row holds the formatting to 9.22 EB in spite of
        // that.
        QTest::newRow("lowest value") << std::numeric_limits<qint64>::min() << "" << minus("9.22 EB");
    }
    void byteTexts()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, plain);
        QFETCH(QString, signedText);
        if (!plain.isEmpty())
            QCOMPARE(SuccessRules::byteText(bytes), plain);
        QCOMPARE(SuccessRules::lighterText(bytes), signedText);
        QVERIFY(!SuccessRules::lighterText(bytes).contains(QLatin1Char('-'))); // never the ASCII hyphen
    }

    void subtitles()
    {
        const QDateTime now(QDate(2026, 12, 16), QTime(10, 0));
        // A null date stands for no cleanup so far and gives the invitation instead of an age.
        QCOMPARE(SuccessRules::subtitle(QDateTime(), now), QStringLiteral("Run your first scan to start tracking results."));
        QCOMPARE(SuccessRules::subtitle(now.addDays(-3), now), QStringLiteral("Last cleanup 3 days ago."));
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        // 7200 seconds are 2 hours. The language was changed between two calls of the same
        // function, so the text has to follow the setting at the time of the call.
        QCOMPARE(SuccessRules::subtitle(now.addSecs(-7200), now), QStringLiteral("Letzte Reinigung vor 2 Stunden."));
    }

    // Bars are scaled to the largest day, which gets height 52, and no bar is lower than 4. A bar
    // is faint when its day has no bytes, not when it is merely low.
    void dailyChart_data()
    {
        QTest::addColumn<QList<qint64>>("bytes");
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QList<double>>("heights");
        QTest::addColumn<QList<bool>>("faint");
        QList<qint64> zeros(14, 0);
        // With nothing freed the scale is 1 and not 0, so dividing a day by the scale stays
        // defined.
        QTest::newRow("nothing freed") << zeros << false << 1.0 << QList<double>(14, 4) << QList<bool>(14, true);
        QList<qint64> one = zeros;
        // The smallest possible amount is still the largest day here, so 1 / 1 gives the full
        // height of 52.
        one[13] = 1;
        QList<double> oneHeights(14, 4);
        oneHeights[13] = 52;
        QList<bool> oneFaint(14, true);
        oneFaint[13] = false;
        QTest::newRow("one byte today") << one << true << 1.0 << oneHeights << oneFaint;
        QList<qint64> mixed = zeros;
        mixed[0] = 1'000'000; // the maximum, oldest at the left
        mixed[5] = 500'000;   // half of it
        mixed[9] = 10'000;    // 1 %: the minimum, still in the gradient
        // Worked out with the maximum of 1,000,000: 500,000 gives 0.5 × 52 = 26, while 10,000
        // gives 0.52 and is raised to 4. Index 9 therefore keeps the filled-in 4 and differs from
        // an empty day only in not being faint.
        QList<double> mixedHeights(14, 4);
        mixedHeights[0] = 52;
        mixedHeights[5] = 26;
        QList<bool> mixedFaint(14, true);
        mixedFaint[0] = mixedFaint[5] = mixedFaint[9] = false;
        QTest::newRow("half and one percent") << mixed << true << 1'000'000.0 << mixedHeights << mixedFaint;
        // An empty list gives no bars at all; it is not padded to 14 days.
        QTest::newRow("no days") << QList<qint64>() << false << 1.0 << QList<double>() << QList<bool>();
    }
    void dailyChart()
    {
        QFETCH(QList<qint64>, bytes);
        QFETCH(bool, hasData);
        QFETCH(double, scale);
        QFETCH(QList<double>, heights);
        QFETCH(QList<bool>, faint);
        QList<DayBytes> days;
        for (qint64 b : bytes)
            days.append({QStringLiteral("M"), b});
        const SuccessRules::Chart chart = SuccessRules::dailyChart(days);
        QCOMPARE(chart.hasData, hasData);
        QCOMPARE(chart.scale, scale);
        // Compared before the loop because a failed QCOMPARE leaves the function. With too few
        // bars the at(i) calls below would otherwise run past the end.
        QCOMPARE(chart.bars.size(), heights.size());
        for (int i = 0; i < heights.size(); ++i) {
            QCOMPARE(chart.bars.at(i).height, heights.at(i));
            QCOMPARE(chart.bars.at(i).faint, faint.at(i));
        }
    }

    // Each row names the expected suggestions in their order. A disk title matters only where
    // "disk" is among them; the other rows leave it empty.
    void recommendations_data()
    {
        QTest::addColumn<qint64>("diskTotal");
        QTest::addColumn<qint64>("diskFree");
        QTest::addColumn<qint64>("memoryUsed");
        QTest::addColumn<qint64>("memoryCache");
        QTest::addColumn<qint64>("memoryTotal");
        QTest::addColumn<qint64>("sessions");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QString>("diskTitle");
        // Typed as qint64 so that the products are computed in 64 bits and have the type of the
        // columns. The LL suffixes on the plain numbers serve the same end.
        const qint64 gb = 1'000'000'000;
        // Exactly at the limit: 88 of 100 GB used is enough for the disk suggestion.
        QTest::newRow("12 % free") << 100 * gb << 12 * gb << 0LL << 0LL << 16 * gb << 3LL
                                   << QStringList{"disk", "routine"} << "Your disk is 88% full";
        // 10,000 − 1,101 = 8,899 used, or 88.99 %. The title cuts the fraction off instead of
        // rounding up to 89.
        QTest::newRow("0.8899 used is 88") << 10'000LL << 1'101LL << 0LL << 0LL << 0LL << 3LL
                                           << QStringList{"disk", "routine"} << "Your disk is 88% full";
        // 8,799 of 10,000 used is 87.99 %, just below the limit. The share is compared unrounded,
        // otherwise it would count as 88.
        QTest::newRow("0.8799 used") << 10'000LL << 1'201LL << 0LL << 0LL << 0LL << 3LL << QStringList{"routine"}
                                     << "";
        // Programs use 40 and the cache holds 45 of 100. A large cache is what a purge can give
        // back, so "memory" is offered.
        QTest::newRow("the file cache fills the memory") << 100 * gb << 50 * gb << 40LL << 45LL << 100LL << 3LL
                                                         << QStringList{"memory", "routine"} << "";
        // Memory is even fuller here, 95 + 3 of 100, but the cache is only 3, so there is little
        // to release and no suggestion. How full the memory is does not decide it alone.
        QTest::newRow("programs hold 95 %") << 100 * gb << 50 * gb << 95LL << 3LL << 100LL << 3LL
                                            << QStringList{"routine"} << "";
        // A total of 0 counts as a full disk, without a division by zero. The memory total is 0 as
        // well, and that side offers nothing.
        QTest::newRow("disk not measured yet") << 0LL << 0LL << 0LL << 0LL << 0LL << 3LL
                                               << QStringList{"disk", "routine"} << "Your disk is 100% full";
        // Three suggestions are already listed, so "routine", which closes the list in the other
        // rows, is left out. Having no sessions is what brings in "first".
        QTest::newRow("all three") << 100 * gb << 5 * gb << 50LL << 45LL << 100LL << 0LL
                                   << QStringList{"disk", "memory", "first"} << "Your disk is 95% full";
        QTest::newRow("disk and first") << 100 * gb << 5 * gb << 0LL << 0LL << 100LL << 0LL
                                        << QStringList{"disk", "first", "routine"} << "Your disk is 95% full";
        // The cache figure of 90 has no effect while the total is 0: a share of the memory cannot
        // be formed.
        QTest::newRow("memory not measured") << 100 * gb << 50 * gb << 5LL << 90LL << 0LL << 0LL
                                             << QStringList{"first", "routine"} << "";
    }
    void recommendations()
    {
        QFETCH(qint64, diskTotal);
        QFETCH(qint64, diskFree);
        QFETCH(qint64, memoryUsed);
        QFETCH(qint64, memoryCache);
        QFETCH(qint64, memoryTotal);
        QFETCH(qint64, sessions);
        QFETCH(QStringList, kinds);
        QFETCH(QString, diskTitle);
        // The function takes free before total, and the memory total before the cache, unlike the
        // columns above. All arguments are qint64, so a swapped pair would compile without a word.
        const auto list =
            SuccessRules::recommendations(diskFree, diskTotal, memoryUsed, memoryTotal, memoryCache, sessions);
        QCOMPARE(kindsOf(list), kinds);
        for (const auto &r : list) {
            // A suggestion either frees memory or names a module, not both and not neither. The
            // view model relies on one of the two to know what a press does.
            QCOMPARE(r.freesRAM, r.kind == QLatin1String("memory"));
            QCOMPARE(r.module.has_value(), !r.freesRAM);
            if (r.kind == QLatin1String("disk"))
                QCOMPARE(r.title, diskTitle);
            QCOMPARE(r.action, r.freesRAM ? QStringLiteral("Free RAM") : QStringLiteral("Smart Scan"));
        }
    }

    // The tiles follow the statistics and the monitor's free space at once.
    void tilesFollowTheStores()
    {
        SheetServices fake;
        SuccessViewModel vm(fake.services());
        // The testers are attached before the first change, so they check the signals of each
        // update below for consistency and report a breach as a test failure.
        QAbstractItemModelTester tiles(vm.tiles(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester bars(vm.bars(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester recs(vm.recommendations(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto value = [&vm](const char *key) { return vm.tiles()->value(QString::fromLatin1(key), "value"); };
        QCOMPARE(vm.subtitle(), QStringLiteral("Run your first scan to start tracking results."));
        QCOMPARE(value("progress.stat.total"), QVariant("0 KB"));
        QCOMPARE(value("progress.stat.items"), QVariant("0"));
        QVERIFY(!vm.chartHasData());
        QCOMPARE(vm.bars()->rowCount(), 14);

        // 100 GB free reads as "+0 KB", and the 99 GB set at the end as minus 1 GB, so the tile
        // shows the difference to a starting value of 100 GB.
        SystemStats s = sampleOf(500'000'000'000, 100'000'000'000, 4'000'000'000, 16'000'000'000, 0.2);
        vm.setSample(s);
        QCOMPARE(value("progress.stat.lighter"), QVariant("+0 KB"));
        tracker().record(1'500'000, 12'345);
        m_clock->advance(3 * 3600);
        // Recorded three hours after the cleanup to show that freed memory is kept apart: the
        // total stays at 1.5 MB, the sessions at 1, and the subtitle still counts from the
        // cleanup.
        tracker().recordRAM(2'000'000'000);
        QCOMPARE(value("progress.stat.total"), QVariant("1.5 MB"));
        QCOMPARE(value("progress.stat.month"), QVariant("1.5 MB"));
        QCOMPARE(value("progress.stat.ram"), QVariant("2 GB"));
        QCOMPARE(value("progress.stat.items"), QVariant("12345")); // no grouping
        QCOMPARE(value("progress.stat.sessions"), QVariant("1"));
        QCOMPARE(vm.subtitle(), QStringLiteral("Last cleanup 3 hours ago."));
        QVERIFY(vm.chartHasData());
        // Key 13 is the last of the 14 bars, today. As the one day with bytes it is also the
        // maximum and gets the full height.
        QCOMPARE(vm.bars()->value(QStringLiteral("13"), "barHeight").toDouble(), 52.0);
        s.diskFree = 99'000'000'000;
        vm.setSample(s);
        QCOMPARE(value("progress.stat.lighter"), QVariant(minus("1 GB")));
    }

    // The banner names the clean by its module's title in the language in use: moved in
    // English, it reads in German after a change of language, and so does the undo's
    // line. A name an earlier version kept as a title is shown as it is.
    void theUndoBannerNamesTheCleanInTheLanguageInUse_data()
    {
        // The label is what is passed to moveToTrash(); the other two columns are the names the
        // sheet has to show for it.
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("a module's key") << "module.Duplicates" << "Duplicates" << "Duplikate";
        QTest::newRow("an earlier version's title") << "Smart Scan" << "Smart Scan" << "Smart Scan";
    }
    void theUndoBannerNamesTheCleanInTheLanguageInUse()
    {
        QFETCH(QString, label);
        QFETCH(QString, english);
        QFETCH(QString, german);
        FixtureTree home(TestSandbox::current()->home());
        const QString file = home.file(QStringLiteral("Downloads/copy.jpg"), "photo");
        SheetServices fake;
        SuccessViewModel vm(fake.services());
        QmlHarness qml;
        QQuickItem *view = qml.create("SuccessView", {{"vm", QVariant::fromValue(&vm)}}, QSize(640, 1000));
        QVERIFY2(view, qPrintable(qml.report()));
        QVERIFY(TrashUndo::moveToTrash(file, label));
        // Delivers what the move may have posted to the event loop before the batch is closed, so
        // that it belongs to this batch.
        QCoreApplication::sendPostedEvents();
        TrashUndo::shared().commitPending();
        qml.settle();
        // Turns the row's name into a part of a file name: each run of characters other than a to
        // z becomes one hyphen, so "a module's key" gives "a-module-s-key".
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[^a-z]+"), "-");
        QVERIFY2(vm.undoSummary().startsWith(english + QStringLiteral(" · 1 item · ")), qPrintable(vm.undoSummary()));
        qml.screenshot(view, "progress-undo-en-" + tag);

        AppSettings::shared().setLanguage(QStringLiteral("de"));
        qml.settle();
        // Read from the item on screen and not from the view model, so the test also fails if the
        // binding is not told about the change of language.
        const QString summary = findNamed(view, "undoSummary")->property("text").toString();
        QVERIFY2(summary.startsWith(german + QStringLiteral(" · 1 Element · ")), qPrintable(summary));
        qml.screenshot(view, "progress-undo-de-" + tag);

        // Back to English before the undo, so that its message first appears in English. The
        // switch to German below then has to translate a message that is already showing.
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        qml.settle();
        clickCentre(findNamed(view, "undoButton"));
        qml.settle();
        QVERIFY(QFile::exists(file));
        QCOMPARE(findNamed(view, "undoMessage")->property("text").toString(),
                 QStringLiteral("Restored 1 item of “%1”.").arg(english));
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        qml.settle();
        QCOMPARE(findNamed(view, "undoMessage")->property("text").toString(),
                 QStringLiteral("1 Objekt aus „%1“ wiederhergestellt.").arg(german));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The banner follows the newest committed operation; undoing from the sheet puts
    // the files back into the sandbox's home, newest batch first.
    void undoFromTheSheetRestoresFiles()
    {
        const QString home = TestSandbox::current()->home();
        QVERIFY(QDir(home).mkpath(QStringLiteral("Downloads")));
        // A failure shows as an empty path, because QVERIFY leaves with a bare return and cannot
        // be used in a lambda that returns a value. The QFile closes on the way out, so the
        // content is written before the file is moved.
        const auto makeFile = [&home](const QString &name) {
            const QString path = home + QStringLiteral("/Downloads/") + name;
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                return QString();
            f.write("brinmoor");
            return path;
        };
        const QString older = makeFile(QStringLiteral("older.log"));
        const QString first = makeFile(QStringLiteral("first.dmg"));
        const QString second = makeFile(QStringLiteral("second.deb"));

        SheetServices fake;
        SuccessViewModel vm(fake.services());
        QmlHarness qml;
        QQuickItem *view = qml.create("SuccessView", {{"vm", QVariant::fromValue(&vm)}}, QSize(640, 1000));
        QVERIFY2(view, qPrintable(qml.report()));
        QVERIFY(!shownNamed(view, "undoBanner"));

        QVERIFY(TrashUndo::moveToTrash(older, QStringLiteral("Smart Scan")));
        QCoreApplication::sendPostedEvents();
        qml.settle();
        // The file leaves its place at once; only the offer to undo waits for the commit.
        QVERIFY(!QFile::exists(older));
        QVERIFY(!shownNamed(view, "undoBanner")); // still being collected
        TrashUndo::shared().commitPending();
        qml.settle();
        QVERIFY(shownNamed(view, "undoBanner"));
        QVERIFY(vm.undoSummary().startsWith(QStringLiteral("Smart Scan · 1 item · Dec 16, 2026 at ")));

        // Puts an hour between the two operations, so it is clear which one is the newest.
        m_clock->advance(3600);
        // Two moves with the same label before one commit become a single operation of 2 items,
        // which one press of the button undoes.
        QVERIFY(TrashUndo::moveToTrash(first, QStringLiteral("Large & Old Files")));
        QVERIFY(TrashUndo::moveToTrash(second, QStringLiteral("Large & Old Files")));
        QCoreApplication::sendPostedEvents();
        TrashUndo::shared().commitPending();
        qml.settle();
        QVERIFY(vm.undoSummary().startsWith(QStringLiteral("Large & Old Files · 2 items · ")));
        QVERIFY(findNamed(view, "undoSummary")->property("text").toString().startsWith(QStringLiteral("Large & Old Files")));
        qml.screenshot(view, QStringLiteral("progress-undo-two"));

        clickCentre(findNamed(view, "undoButton"));
        qml.settle();
        QVERIFY(QFile::exists(first));
        QVERIFY(QFile::exists(second));
        // The older operation must stay in the Trash: one press undoes one operation, not
        // everything.
        QVERIFY(!QFile::exists(older));
        QVERIFY(shownNamed(view, "undoBanner"));
        // The banner now offers the older operation by its name, and the sheet says
        // which one the undo acted on.
        QVERIFY(vm.undoSummary().startsWith(QStringLiteral("Smart Scan · 1 item · ")));
        // With several items the message also states how many failed, even when that is 0. The
        // message for a single item below has no such part.
        QCOMPARE(findNamed(view, "undoMessage")->property("text").toString(),
                 QStringLiteral("Restored 2 items of “Large & Old Files”. 0 could not be restored."));
        QVERIFY(shownNamed(view, "undoMessage"));
        qml.screenshot(view, QStringLiteral("progress-undo-message"));

        clickCentre(findNamed(view, "undoButton"));
        qml.settle();
        QVERIFY(QFile::exists(older));
        // With no operation left to undo the banner goes, while the message about the last undo
        // stays filled in.
        QVERIFY(!shownNamed(view, "undoBanner"));
        QCOMPARE(findNamed(view, "undoMessage")->property("text").toString(),
                 QStringLiteral("Restored 1 item of “Smart Scan”."));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // A suggestion that names a module asks the router for it and closes the sheet;
    // Free RAM leaves the sheet open and records only a drop seen after a purge
    // that worked.
    void recommendationsAct()
    {
        SheetServices fake;
        SuccessViewModel vm(fake.services());
        QmlHarness qml;
        QQuickItem *view = qml.create("SuccessView", {{"vm", QVariant::fromValue(&vm)}}, QSize(640, 1000));
        QVERIFY2(view, qPrintable(qml.report()));
        // The view is known here only as a QQuickItem, so there is no C++ member to point to and
        // its signal is named as a string.
        QSignalSpy dismissed(view, SIGNAL(dismissRequested()));
        QCOMPARE(fake.monitoringStarts, 1);
        // 95 of 100 GB are used, which brings in "disk"; the cache of 4 GB set below brings in
        // "memory"; and with nothing recorded yet "first" takes the third place.
        SystemStats busy = sampleOf(100'000'000'000, 5'000'000'000, 14'000'000'000, 16'000'000'000, 0.3);
        busy.memoryCache = 4'000'000'000;
        vm.setSample(busy);
        qml.settle();
        QCOMPARE(kindsOf(vm.recommendationList()), (QStringList{"disk", "memory", "first"}));

        clickCentre(findNamed(findNamed(view, "recommendation-memory"), "recommendationAction"));
        QCOMPARE(dismissed.count(), 0);
        QCOMPARE(fake.purges.size(), 1);
        clickCentre(findNamed(findNamed(view, "recommendation-memory"), "recommendationAction"));
        QCOMPARE(fake.purges.size(), 2); // each press starts its own run
        PopupServices::finish(fake.purges.at(0), 0);
        // The end of a purge arrives through the event loop, so the test waits for it. Only then
        // does the view model ask for a fresh sample, which it needs to measure the drop.
        QTRY_COMPARE(fake.sampleWaiters.size(), 1);
        SystemStats after = busy;
        after.memoryCache = 1'500'000'000; // the page cache gave back 2.5 GB
        // takeFirst() removes the callback before calling it, so the later check for 0 waiters can
        // tell whether the second run asked for a sample.
        fake.sampleWaiters.takeFirst()(after);
        QCOMPARE(fake.recorded, QList<qint64>{2'500'000'000});
        QCOMPARE(vm.memoryResult(), QStringLiteral("Released 2.5 GB of cached file data."));
        PopupServices::finish(fake.purges.at(1), 126); // cancelled at the password prompt
        QTRY_COMPARE(vm.memoryResult(), QStringLiteral("Memory was not freed: the password prompt was cancelled."));
        // Kept as its words: a change of language while it shows re-reads it.
        QSignalSpy memoryLine(&vm, &SuccessViewModel::memoryResultChanged);
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        // Exactly one signal: the line is announced again for the new language, and the purge is
        // not evaluated a second time.
        QCOMPARE(memoryLine.count(), 1);
        QCOMPARE(vm.memoryResult(),
                 QStringLiteral("Arbeitsspeicher wurde nicht freigegeben: Die Passwortabfrage wurde abgebrochen."));
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        // The cancelled run asked for no sample and recorded nothing; the one entry is still the
        // 2.5 GB of the first run.
        QCOMPARE(fake.sampleWaiters.size(), 0);
        QCOMPARE(fake.recorded.size(), 1);
        QCOMPARE(dismissed.count(), 0);

        clickCentre(findNamed(findNamed(view, "recommendation-disk"), "recommendationAction"));
        QCOMPARE(fake.opened, QList<Module>{Module::smartScan});
        QCOMPARE(dismissed.count(), 1);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The program's own router and the main window's sheet: choosing a module closes it.
    void routesThroughTheRouter()
    {
        // Built without fake services, so the choice really reaches the shared AppRouter, where
        // the test reads it back.
        SuccessViewModel vm;
        QSignalSpy dismissed(&vm, &SuccessViewModel::dismissRequested);
        // Half the disk is free and memory is almost unused, so neither "disk" nor "memory" is
        // offered. "first" is, because no cleanup has been recorded.
        vm.setSample(sampleOf(100'000'000'000, 50'000'000'000, 1, 100, 0.1));
        vm.perform(QStringLiteral("first"));
        QCOMPARE(AppRouter::shared().requestedModule(), std::optional<Module>(Module::smartScan));
        QCOMPARE(dismissed.count(), 1);
        vm.perform(QStringLiteral("memory")); // not offered now: nothing happens
        QCOMPARE(dismissed.count(), 1);
    }

    // A window lower than the sheet: the content scrolls inside the cut sheet.
    void scrollsWhenTheWindowIsSmall()
    {
        SheetServices fake;
        SuccessViewModel vm(fake.services());
        QmlHarness qml;
        QQuickItem *view = qml.create("SuccessView", {{"vm", QVariant::fromValue(&vm)}}, QSize(640, 400));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setHeight(400);
        qml.settle();
        QQuickItem *scroller = findNamed(view, "successScroller");
        // Makes sure the content really needs more than 400; otherwise the checks below would pass
        // without anything to scroll.
        QVERIFY(view->implicitHeight() > 400);
        QCOMPARE(scroller->height(), 400.0);
        // The scroller is cut to the window, but its content keeps the full height, so the lower
        // part can still be reached.
        QCOMPARE(scroller->property("contentHeight").toDouble(), view->implicitHeight());
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The last row has no history and covers the look of a first run: no chart, no banner, and the
    // notice in their place.
    void screenshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("history");
        QTest::newRow("light-en") << "Light" << "en" << true;
        QTest::newRow("dark-en") << "Dark" << "en" << true;
        QTest::newRow("light-de") << "Light" << "de" << true;
        QTest::newRow("dark-de-first-run") << "Dark" << "de" << false;
    }
    void screenshots()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        QFETCH(bool, history);
        AppSettings::shared().setThemeRaw(theme);
        AppSettings::shared().setLanguage(language);
        if (history) {
            // One entry per day, oldest first, 14 in all, so that each bar of the chart gets its
            // own entry.
            const qint64 perDay[] = {0, 820'000'000, 0, 0, 2'400'000'000, 150'000'000, 0,
                                     0, 0, 1'200'000'000, 30'000'000, 0, 610'000'000, 1'750'000'000};
            // The first entry falls on 3 December, and 13 days later the last one falls on 16
            // December, the day the pictures are taken.
            m_clock->set(QDateTime(QDate(2026, 12, 3), QTime(11, 0)));
            for (qint64 bytes : perDay) {
                // Days without bytes are skipped, as recording 0 would still be a cleanup. The
                // item count is made up from the size: 820 MB gives 91 items, and the smallest
                // entry, 30 MB, gives 3.
                if (bytes > 0)
                    tracker().record(bytes, bytes / 9'000'000);
                m_clock->advance(24LL * 3600);
            }
            // The loop also advances after the last entry and ends on 17 December. Without this
            // step back the chart would end with an empty day.
            m_clock->set(QDateTime(QDate(2026, 12, 16), QTime(15, 30)));
            tracker().recordRAM(1'800'000'000);
            // Only the paths are recorded and no file is moved. That is enough to show the banner,
            // as this test does not press the undo button.
            TrashUndo::shared().record(TestSandbox::current()->home() + QStringLiteral("/Downloads/a.dmg"),
                                       TestSandbox::current()->home() + QStringLiteral("/.local/share/Trash/files/a.dmg"),
                                       QStringLiteral("Smart Scan"));
            TrashUndo::shared().commitPending();
        }
        SheetServices fake;
        SuccessViewModel vm(fake.services());
        // With 58 of 500 GB free the disk is 88.4 % used and the disk suggestion appears in the
        // picture; with 100 GB free it is 80 % and does not.
        vm.setSample(sampleOf(500'000'000'000, history ? 58'000'000'000 : 100'000'000'000, 14'100'000'000,
                              16'000'000'000, 0.3));
        QmlHarness qml;
        QQuickItem *view = qml.create("SuccessView", {{"vm", QVariant::fromValue(&vm)}}, QSize(640, 1000));
        QVERIFY2(view, qPrintable(qml.report()));
        // Gives the view the height its content asks for, so the picture shows the whole sheet
        // without scrolling.
        view->setHeight(view->implicitHeight());
        qml.settle(100);
        QCOMPARE(shownNamed(view, "dailyChart"), history);
        QCOMPARE(shownNamed(view, "noCleanups"), !history);
        QCOMPARE(shownNamed(view, "undoBanner"), history);
        QCOMPARE(visibleNamed(view, "dayBar").size(), history ? 14 : 0);
        qml.screenshot(view, QStringLiteral("progress-") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the meta-object code would be missing at link time.
BRINMOOR_TEST_MAIN(TestProgressSheet)
#include "tst_progress_sheet.moc"
