/*
 * Drives the Smart Scan view through its view model and checks both what the view shows and what
 * happens to the files. A test fills a services struct with hooks for scanning, free space or the
 * Trash, builds the view model on it and hands that to the view as the property "vm". From there
 * it calls the view model directly or emits the signals of the action button and the dialogs, then
 * waits for the state to move from scanning to ready, cleaning and done. Findings come from a
 * scripted list, except in the Linux desktop test, which scans a built home. Singletons, settings
 * and services are shared by all tests, so init() resets them and tests that change the theme or
 * language put it back at their end.
 */
#include "ScreenBackdrop.h"
#include "HomeOnlyTrashBin.h"
#include "QuickTree.h"
#include "FakeMountTable.h"
#include "FakeServices.h"
#include "FixtureTree.h"
#include "LinuxDesktopHome.h"
#include "QmlHarness.h"
#include "SmartScanFixtures.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "modules/smartscan/SmartScanListModel.h"
#include "engine/FileScanner.h"
#include "engine/ProgressTracker.h"
#include "engine/TrashUndo.h"
#include "platform/ColorSchemeSource.h"
#include "platform/TrashBin.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settings/Texts.h"
#include "settingsui/DemoData.h"

#include <QAbstractItemModelTester>
#include <QFileInfo>
#include <QQuickItem>
#include <QTest>

namespace {

// QML source text, given to createFromSource() by the tests that want the view on a backdrop.
// Tests that need no backdrop create the view by its type name instead.
const QByteArray backdrop = screenOnBackdrop("SmartScanViewModel", "SmartScanView");

// Searches the whole object tree below root by objectName, not by QML id, so renaming an
// objectName in the view breaks these tests. Gives null when nothing matches; callers that use the
// result directly rely on the name being there.
QObject *child(QQuickItem *root, const char *name)
{
    return root->findChild<QObject *>(QString::fromLatin1(name));
}

// A missing object gives a text such as "<missing subtitle>" instead of a null access, so the
// comparison fails with the name that was not found.
QString textOf(QQuickItem *root, const char *name)
{
    QObject *o = child(root, name);
    return o ? o->property("text").toString() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

} // namespace

// The Smart Scan screen in each state, light and dark, loaded offscreen with no QML
// warning; each form is saved as a picture.
class TestSmartScanView : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    // Runs before every test function and every data row. The expected texts in most tests are
    // English, so the language is set here; tests with a language column override it afterwards.
    void init()
    {
        TrashUndo::resetShared();
        ProgressTracker::resetShared();
        TestSandbox::current()->reset();
        // The service takes ownership of the bin. A fresh one per test keeps trashed files of one
        // row out of the next.
        Service<TrashBin>::set(std::make_unique<HomeOnlyTrashBin>());
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }

    // init() does not run again after the last test, so the shared objects that test used are
    // dropped here.
    void cleanupTestCase()
    {
        TrashUndo::resetShared();
        ProgressTracker::resetShared();
    }

    // Demo mode's frozen scan: the category grid with the samples found so far, counted
    // out of all categories, and no progress panel.
    void demoScanningGrid_data() { QmlHarness::addThemeAndLanguageRows(); }
    // The scan state comes from the demo settings alone: scan() is not called, yet the view model
    // must report scanning.
    void demoScanningGrid()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        QmlHarness::applyThemeAndLanguage(theme, language);
        // Both keys are written before the view model is built, so that it finds demo mode already
        // on.
        UserDefaults::standard().setBool("demo.mode", true);
        UserDefaults::standard().setString("demo.scene", "scanning");
        ScriptedSmartScan script;
        SmartScanViewModel::Services services = script.services();
        // The demo findings and the ids of those counted as safe are handed in as functions, in
        // the same struct as the scripted hooks.
        services.demoItems = &demoScanItems;
        services.demoSafeIDs = &demoSafeItemIDs;
        SmartScanViewModel vm(services);
        QmlHarness qml;
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 760));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(1000, 760));
        qml.settle(200);
        QCOMPARE(vm.state(), SmartScanViewModel::State::scanning);
        // Out of the nine categories a Linux home has something behind (no saved
        // application state, no device backups).
        QCOMPARE(textOf(view, "demoCounter"), QStringLiteral("6 / 9"));
        QVERIFY(child(view, "demoBusy")->property("visible").toBool());
        QVERIFY(!child(view, "progress")->property("visible").toBool());
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        QVERIFY(!qml.screenshot(view, QStringLiteral("smartscan-demo-scanning-%1").arg(QTest::currentDataTag())).isNull());
        // The demo keys are taken out again so that later rows and tests start outside demo mode.
        UserDefaults::standard().remove("demo.mode");
        UserDefaults::standard().remove("demo.scene");
        UserDefaults::standard().remove("app.language");
    }

    // Crosses two themes with six states, giving twelve rows. The tag, for example
    // "cleaning-dark", also becomes part of the picture's file name, so tags must stay unique.
    void states_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("state");
        for (const char *theme : {"Light", "Dark"})
            for (const char *state : {"idle", "scanning", "ready", "cleaning", "done", "clean"})
                QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(state, QString(theme).toLower())))
                    << QString(theme) << QString(state);
    }
    // One body serves all six states: a row runs the same path as the others and stops at its own
    // state. The "done" row therefore passes through scanning, ready and cleaning first, and a
    // change to an early step touches the later states too.
    void states()
    {
        QFETCH(QString, theme);
        QFETCH(QString, state);
        AppSettings::shared().setThemeRaw(theme);

        FixtureTree tree(home());
        ScriptedSmartScan script;
        // The files on disk hold 4096 bytes, while the sizes given here are what the view adds up:
        // 1200 + 310 + 640 + 420 + 3100 + 18 MB = 5.688 GB, shown as 5.69 GB. Units are decimal.
        // The first name contains markup on purpose, for the plain text check in the "ready" row.
        script.found = {
            scanItem(tree.sizedFile(".cache/<b>x&amp;<i>", 4096), ScanCategory::userCache, 1'200'000'000),
            scanItem(tree.sizedFile(".cache/thumbnails/a.png", 4096), ScanCategory::userCache, 310'000'000),
            scanItem(tree.sizedFile(".cache/pip/wheel.whl", 4096), ScanCategory::toolCaches, 640'000'000),
            scanItem(tree.sizedFile("Downloads/setup.dmg", 4096), ScanCategory::dmgInstallers, 420'000'000),
            scanItem(tree.sizedFile(".local/share/backups/phone/Manifest.db", 4096), ScanCategory::iosBackups,
                     3'100'000'000),
            scanItem(tree.sizedFile(".cache/logs/a-very-long-log-file-name-that-goes-on-and-on-and-on.log", 4096),
                     ScanCategory::logs, 18'000'000),
        };
        // These hold a scan or a clean open for as long as the test wants. The hooks capture them
        // by reference, so they are declared before the view model and outlive it.
        QPromise<QList<ScanItem>> pendingScan;
        QPromise<std::optional<qint64>> pendingVolume;
        SmartScanViewModel::Services services = script.services();
        // The promise is started when the view model asks for a scan, and its future stays
        // unfinished until the end of the test; the view rests in the scanning state meanwhile.
        if (state == "scanning")
            services.scan = [&pendingScan] { pendingScan.start(); return pendingScan.future(); };
        // The clean waits for the free space reading, so leaving that reading unanswered keeps the
        // state at cleaning.
        if (state == "cleaning")
            services.homeFree = [&pendingVolume] { pendingVolume.start(); return pendingVolume.future(); };
        // The hooks were taken from the script earlier, yet this still counts: the scripted scan
        // reads the list when it runs, not when services() is called.
        if (state == "clean")
            script.found = {};
        SmartScanViewModel vm(services);

        QmlHarness qml;
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 760));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(1000, 760));
        QQuickItem *button = qobject_cast<QQuickItem *>(child(view, "actionButton"));
        QVERIFY(button);

        if (state == "idle") {
            QCOMPARE(textOf(view, "subtitle"), QStringLiteral("Find and remove junk files, caches, and trash in one click."));
            QCOMPARE(button->property("title").toString(), QStringLiteral("Smart Scan"));
            QCOMPARE(button->property("phase").toString(), QStringLiteral("idle"));
        } else {
            // Emits the button's signal as a click would, so the handler in the QML is tested
            // along with the view model.
            QMetaObject::invokeMethod(button, "activated"); // starts a scan
            if (state == "scanning") {
                QCOMPARE(vm.state(), SmartScanViewModel::State::scanning);
                QCOMPARE(button->property("phase").toString(), QStringLiteral("working"));
                QVERIFY(child(view, "progress")->property("visible").toBool());
            } else {
                // The "clean", "cleaning" and "done" rows also have to pass through ready. The
                // result arrives through the event loop, hence the waiting comparison.
                QTRY_COMPARE(vm.state(), SmartScanViewModel::State::ready);
            }
        }
        // In this row "clean" means that the scan found nothing. The button already carries its
        // cleaning title but has to stay disabled.
        if (state == "clean") {
            QCOMPARE(textOf(view, "subtitle"), QStringLiteral("Found 0 items totaling 0 KB."));
            QCOMPARE(button->property("title").toString(), QStringLiteral("Clean Junk"));
            QCOMPARE(button->property("caption").toString(), QStringLiteral("0 of 0 items selected"));
            QVERIFY(!button->isEnabled());
        }
        if (state == "ready" || state == "cleaning" || state == "done") {
            QCOMPARE(textOf(view, "subtitle"), QStringLiteral("Found 6 items totaling 5.69 GB."));
            QCOMPARE(button->property("title").toString(), QStringLiteral("Clean Junk"));
            // Nothing selected: "Clean Junk" is disabled and asks nothing.
            QCOMPARE(vm.selectedCount(), 0);
            QVERIFY(!button->isEnabled());
            // Emitting the signal by hand gets past the disabled button, so this checks that the
            // handler itself refuses an empty selection.
            QMetaObject::invokeMethod(button, "activated");
            QVERIFY(!child(view, "confirm")->property("visible").toBool());
            // Groups start closed. Opening these two puts their items into the list, which the
            // search for the literal file name further down depends on.
            vm.list()->toggleExpanded("userCache");
            vm.list()->toggleExpanded("iosBackups");
            vm.selectAll();
            // selectAll() leaves the device backup out: 5.688 GB less 3.1 GB is 2.588 GB, shown as
            // 2.59 GB, with five of the six items selected.
            QCOMPARE(button->property("title").toString(), QStringLiteral("Clean 2.59 GB"));
            QCOMPARE(button->property("caption").toString(), QStringLiteral("5 of 6 items selected"));
            QVERIFY(button->isEnabled());
            // Toggling a fully selected category deselects it: five items become three. Toggling
            // the first cache item then brings it back, which makes four items and 1200 + 640 +
            // 420 + 18 MB = 2.278 GB.
            vm.toggle(ScanCategory(ScanCategory::userCache)); // deselects the two caches
            vm.toggleItem(script.found.at(0).id);
            // The confirmation: Cancel changes nothing.
            QObject *confirm = child(view, "confirm");
            // Opens the question with a real selection this time. The dialog reports the answer
            // through its "chosen" signal, whose string names the button.
            QMetaObject::invokeMethod(button, "activated");
            QVERIFY(confirm->property("visible").toBool());
            QCOMPARE(confirm->property("title").toString(), QStringLiteral("Remove 4 selected items?"));
            QMetaObject::invokeMethod(confirm, "chosen", Q_ARG(QString, "cancel"));
            QVERIFY(!confirm->property("visible").toBool());
            QCOMPARE(vm.state(), SmartScanViewModel::State::ready);
        }
        if (state == "ready") {
            // Lets the view settle so that the rows of the opened groups exist before the tree is
            // searched.
            qml.settle(100);
            // Names from disk are shown as they are, never as markup.
            bool literal = false;
            // The flag stays false if no item carries the name, so the check also fails when the
            // row was not created at all.
            QList<QQuickItem *> all;
            visualTree(view, all);
            for (QQuickItem *item : std::as_const(all))
                if (item->property("text").toString() == QLatin1String("<b>x&amp;<i>"))
                    literal = item->property("textFormat").toInt() == 0; // Text.PlainText
            QVERIFY(literal);
        }
        if (state == "cleaning" || state == "done") {
            QObject *confirm = child(view, "confirm");
            // The earlier question was cancelled, so it is asked again with the same four items
            // still selected.
            QMetaObject::invokeMethod(button, "activated");
            QMetaObject::invokeMethod(confirm, "chosen", Q_ARG(QString, "trash"));
            QCOMPARE(vm.lastCleanMode(), SmartScanViewModel::CleanMode::trash);
            // Read straight after the choice, before the event loop runs again. That is why it
            // holds in the "done" row too, where nothing delays the clean.
            QCOMPARE(vm.state(), SmartScanViewModel::State::cleaning);
            QCOMPARE(button->property("phase").toString(), QStringLiteral("working"));
            QCOMPARE(textOf(view, "subtitle"), QStringLiteral("Cleaning selected items…"));
        }
        if (state == "done") {
            QTRY_COMPARE(vm.state(), SmartScanViewModel::State::done);
            QCOMPARE(vm.removedCount(), 4);
            // The first finding is the cache item that was deselected with its category and then
            // selected again, so its file must be gone.
            QVERIFY(!QFileInfo::exists(script.found.at(0).path));
            QCOMPARE(button->property("title").toString(), QStringLiteral("Scan Again"));
            QCOMPARE(textOf(view, "subtitle"), QStringLiteral("Done — moved 2.28 GB to Trash."));
            qml.settle(100);
            // Two findings remain, the thumbnail and the device backup. With leftovers the done
            // box is shown rather than the view for an empty result.
            QVERIFY(child(view, "doneBox")->property("visible").toBool());
            QVERIFY(child(view, "emptyTrash")->property("visible").toBool());
        }
        qml.settle(200);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        const QImage shot = qml.screenshot(view, QStringLiteral("smartscan-%1").arg(QTest::currentDataTag()));
        QVERIFY(!shot.isNull());
        if (state == "scanning") {
            // The held scan is answered only after the picture was taken, so the picture shows the
            // scanning state.
            pendingScan.addResult(QList<ScanItem>{});
            pendingScan.finish();
        }
        if (state == "cleaning") {
            // The cleaning line is kept as its words: after a change to German it reads
            // in German while the clean goes on.
            AppSettings::shared().setLanguage(QStringLiteral("de"));
            qml.settle(200);
            QCOMPARE(vm.cleanStatus(), QStringLiteral("Wird in den Papierkorb gelegt…"));
            qml.screenshot(view, QStringLiteral("smartscan-%1-then-de").arg(QTest::currentDataTag()));
            AppSettings::shared().setLanguage(QStringLiteral("en"));
            // An empty optional stands for a free space that could not be read; it is enough to
            // let the clean go on.
            pendingVolume.addResult(std::nullopt);
            pendingVolume.finish();
        }
        // The view is bound to the view model, a local of this function, so it goes first.
        delete view;
        AppSettings::shared().setThemeRaw("Light");
    }

    // The list under a bound view and Qt's model tester through three rescans (each
    // with open groups and a selection), a clean that removes whole groups and a
    // regroup for another language: no crash, no row announced that no longer exists,
    // no QML warning.
    void rescanCleanAndRegroupWithAViewBound()
    {
        FixtureTree tree(home());
        // Ordered so that dropping findings from the front first shrinks a group and then removes
        // it: without a.bin the user cache group keeps one item, without b.bin it disappears.
        const QList<ScanItem> many = {
            scanItem(tree.sizedFile(".cache/a.bin", 4096), ScanCategory::userCache, 5000),
            scanItem(tree.sizedFile(".cache/b.bin", 4096), ScanCategory::userCache, 4000),
            scanItem(tree.sizedFile(".cache/pip/c.whl", 4096), ScanCategory::toolCaches, 3000),
            scanItem(tree.sizedFile("Downloads/d.deb", 4096), ScanCategory::dmgInstallers, 2000),
            scanItem(tree.sizedFile(".cache/logs/e.log", 4096), ScanCategory::logs, 1000),
        };
        ScriptedSmartScan script;
        script.found = many;
        SmartScanViewModel vm(script.services());
        // Attached before the first scan so that it watches every change of the model. In Fatal
        // mode a broken model rule ends the program at the faulty signal instead of adding a
        // failure to the log.
        QAbstractItemModelTester tester(vm.list(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        QmlHarness qml;
        QQuickItem *view = qml.create("SmartScanView", {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 760));
        QVERIFY2(view, qPrintable(qml.report()));

        // With all groups open the list has one row per group and one per item: 4 + 5 = 9 rows in
        // the first round, 4 + 4 = 8 in the second and 3 + 3 = 6 in the third.
        for (int round = 0; round < 3; ++round) {
            // Fewer findings each time: rows and groups shrink under the view.
            script.found = many.mid(round);
            vm.scan();
            QTRY_COMPARE(vm.state(), SmartScanViewModel::State::ready);
            // toggleExpanded() flips the state, so this opens every group only because a new scan
            // starts with all of them closed.
            for (const CategoryGroup &group : vm.groups())
                vm.list()->toggleExpanded(group.category.rawValue());
            vm.selectAll();
            QCOMPARE(vm.list()->rowCount(), vm.groupCount() + vm.itemCount());
            qml.settle(30);
        }

        // Another language reorders the open groups under the same rows.
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        qml.settle(30);
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        qml.settle(30);

        // Cleaning everything but the logs takes whole groups out of the open list.
        vm.toggle(ScanCategory(ScanCategory::logs));
        QVERIFY(vm.selectedCount() > 0);
        // Answers the dialog without opening it first; the choice alone starts the clean.
        QMetaObject::invokeMethod(child(view, "confirm"), "chosen", Q_ARG(QString, "delete"));
        QTRY_COMPARE_WITH_TIMEOUT(vm.state(), SmartScanViewModel::State::done, 10000);
        QCOMPARE(vm.groupCount(), 1);
        // The group that is left stays open across the clean: row 0 is its header and row 1 its
        // single item, e.log.
        QCOMPARE(vm.list()->rowCount(), 2);
        QCOMPARE(vm.list()->data(vm.list()->index(1), SmartScanListModel::NameRole).toString(), "e.log");
        qml.settle(30);

        // And a fourth scan after the clean.
        script.found = many;
        vm.scan();
        QTRY_COMPARE(vm.state(), SmartScanViewModel::State::ready);
        // As many rows as groups means that the new scan closed the group that had been open.
        QCOMPARE(vm.list()->rowCount(), vm.groupCount());
        qml.settle(30);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        delete view;
    }

    // The results of a real scan of a home shaped like a Linux desktop's.
    void linuxDesktopResults_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "Light";
        QTest::newRow("dark") << "Dark";
    }
    // Runs FileScanner itself instead of the scripted findings, so the numbers below depend on
    // both the built home and the scanner's rules.
    void linuxDesktopResults()
    {
        QFETCH(QString, theme);
        AppSettings::shared().setThemeRaw(theme);
        // The mount table is replaced before the scan, so the machine running the test does not
        // influence the result. It is handed back at the end with a null pointer.
        Service<MountTable>::set(std::make_unique<FakeMountTable>());
        LinuxDesktopHome::build(home());
        SmartScanViewModel::Services services;
        // Only the two hooks this test needs are filled in, as nothing is cleaned here. The free
        // space is a fixed 48 GB that is ready at once.
        services.scan = [] { return FileScanner::scan(); };
        services.homeFree = [] { return QtFuture::makeReadyFuture(std::optional<qint64>(48'000'000'000)); };
        SmartScanViewModel vm(services);
        // In this mode a broken model rule is reported as a test failure and the program goes on.
        QAbstractItemModelTester tester(vm.list(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        QmlHarness qml;
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 1500));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(1000, 1500));
        vm.scan();
        QTRY_COMPARE_WITH_TIMEOUT(vm.state(), SmartScanViewModel::State::ready, 20000);
        // Both counts follow from what LinuxDesktopHome::build() creates. Adding a file or folder
        // there that the scanner reports means changing them here.
        QCOMPARE(vm.itemCount(), 26);
        QCOMPARE(vm.groupCount(), 7);
        // The size is formatted from the view model's own total, so this checks the wording and
        // the count of items, not the sum itself.
        QCOMPARE(textOf(view, "subtitle"), QStringLiteral("Found 26 items totaling %1.").arg(Texts::shared()->bytes(double(vm.totalSize()))));
        for (const char *category : {"dmgInstallers", "logs", "browserCache"})
            vm.list()->toggleExpanded(QString::fromLatin1(category));
        qml.settle(200);
        // The expanded groups show their items by the paths the scan gave.
        QList<QQuickItem *> all;
        visualTree(view, all);
        QStringList shown;
        // Items without a text property add an empty string, which does no harm to the lookups
        // below.
        for (QQuickItem *item : std::as_const(all))
            shown.append(item->property("text").toString());
        QVERIFY(shown.contains(home() + "/Downloads/Obsidian-1.5.3.AppImage"));
        QVERIFY(shown.contains(home() + "/.config/Code/logs"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        const QImage shot = qml.screenshot(view, QStringLiteral("smartscan-linux-desktop-%1").arg(QTest::currentDataTag()));
        QVERIFY(!shot.isNull());
        delete view;
        Service<MountTable>::set(nullptr);
        AppSettings::shared().setThemeRaw("Light");
    }

    // Moving to the Trash cannot keep what lies in the Trash already: the choice and the
    // result say which part is deleted for good. Emptying the Trash asks first, with its
    // size, and empties nothing until the user agrees.
    void trashChoiceNamesWhatIsDeletedForGood_data() { QmlHarness::addThemeAndLanguageRows(); }
    void trashChoiceNamesWhatIsDeletedForGood()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        QmlHarness::applyThemeAndLanguage(theme, language);
        const bool german = language == QLatin1String("de");
        FixtureTree tree(home());
        // The trashed file and its .trashinfo record share the base name old.iso, the pairing that
        // the freedesktop.org Trash layout uses.
        const QString trashed = tree.sizedFile(".local/share/Trash/files/old.iso", 4096);
        tree.file(".local/share/Trash/info/old.iso.trashinfo", "[Trash Info]\nPath=/tmp/old.iso\n");
        ScriptedSmartScan script;
        // The sizes are chosen so that the two parts can be told apart in the texts: 1 MB + 500 KB
        // = 1.5 MB can be moved to the Trash, and the 2 MB already there can only be deleted.
        script.found = {scanItem(tree.sizedFile(".cache/a.bin", 4096), ScanCategory::userCache, 1'000'000),
                        scanItem(tree.sizedFile(".cache/b.bin", 4096), ScanCategory::userCache, 500'000),
                        scanItem(trashed, ScanCategory::trash, 2'000'000)};
        SmartScanViewModel::Services services = script.services();
        int emptied = 0;
        int measured = 0;
        // Gives figures unrelated to the files on disk, so the question further down can be traced
        // to this hook. The counter shows when the measuring takes place.
        services.measureTrash = [&measured] {
            ++measured;
            TrashUsage usage;
            usage.items = 3;
            usage.bytes = 5'300'000;
            return QtFuture::makeReadyFuture(usage);
        };
        // Only counts the calls. Nothing is deleted, so the question can be asked and answered
        // repeatedly.
        services.emptyTrash = [&emptied] { ++emptied; };
        SmartScanViewModel vm(services);
        QmlHarness qml;
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 760));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(1000, 760));
        vm.scan();
        QTRY_COMPARE(vm.state(), SmartScanViewModel::State::ready);
        vm.selectAll();
        QCOMPARE(vm.selectedTrashCount(), 1);
        QCOMPARE(vm.selectedTrashSize(), 2'000'000);

        QObject *confirm = child(view, "confirm");
        QMetaObject::invokeMethod(child(view, "actionButton"), "activated");
        QVERIFY(confirm->property("visible").toBool());
        // The message has a line for each way of removing; only the first, about moving to the
        // Trash, is compared.
        const QString firstLine = confirm->property("message").toString().section(QLatin1Char('\n'), 0, 0);
        QCOMPARE(firstLine, german ? QString::fromUtf8("• In den Papierkorb — 1,5 MB bleiben wiederherstellbar, bis du den "
                                                       "Papierkorb leerst. Was schon im Papierkorb liegt (1 Element, "
                                                       "2 MB), wird endgültig gelöscht.")
                                   : QString::fromUtf8("• Move to Trash — keeps 1.5 MB recoverable until you empty the "
                                                       "Trash. The 1 item already in the Trash (2 MB) is deleted for good."));
        qml.settle(100);
        QVERIFY(!qml.screenshot(view, QStringLiteral("smartscan-confirm-with-trash-%1").arg(QTest::currentDataTag())).isNull());

        QMetaObject::invokeMethod(confirm, "chosen", Q_ARG(QString, "trash"));
        QTRY_COMPARE(vm.state(), SmartScanViewModel::State::done);
        // The removed count covers all three items, including the one that was purged from the
        // Trash and is counted again on its own.
        QCOMPARE(vm.removedCount(), 3);
        QCOMPARE(vm.purgedCount(), 1);
        QCOMPARE(vm.purgedBytes(), 2'000'000);
        QVERIFY(!QFileInfo::exists(trashed));
        QCOMPARE(textOf(view, "subtitle"),
                 german ? QString::fromUtf8("Fertig — 1,5 MB in den Papierkorb verschoben, 2 MB endgültig gelöscht.")
                        : QString::fromUtf8("Done — moved 1.5 MB to Trash, deleted 2 MB for good."));

        // Everything was removed, so the clean view shows; the done box with the result
        // and the Empty Trash button is seen after a clean that leaves items.
        script.found.append(scanItem(tree.sizedFile(".cache/c.bin", 4096), ScanCategory::userCache, 300'000));
        const QString again = tree.sizedFile(".local/share/Trash/files/new.iso", 4096);
        script.found.append(scanItem(again, ScanCategory::trash, 700'000));
        script.found.append(scanItem(tree.sizedFile(".cache/keep.bin", 4096), ScanCategory::userCache, 100'000));
        script.found.removeAt(0);
        script.found.removeAt(0);
        script.found.removeAt(0);
        vm.scan();
        QTRY_COMPARE(vm.state(), SmartScanViewModel::State::ready);
        vm.toggleItem(script.found.at(0).id);
        // An item's id is its path, so the path can be used to select it. The new scan started
        // with nothing selected: these two toggles select c.bin and new.iso and leave keep.bin
        // behind.
        vm.toggleItem(again);
        QMetaObject::invokeMethod(child(view, "actionButton"), "activated");
        // The dialog object found before the first clean is still the one in use after the second
        // scan.
        QMetaObject::invokeMethod(confirm, "chosen", Q_ARG(QString, "trash"));
        QTRY_COMPARE(vm.state(), SmartScanViewModel::State::done);
        qml.settle(50);
        QCOMPARE(textOf(view, "doneText"),
                 german ? QString::fromUtf8("1 Element in den Papierkorb verschoben; es bleibt wiederherstellbar, "
                                            "bis du ihn leerst. Aus dem Papierkorb endgültig gelöscht: 1 Element "
                                            "(700 KB).")
                        : QString::fromUtf8("Moved 1 item to Trash; it stays recoverable until you empty it. "
                                            "Deleted 1 item already in the Trash (700 KB) for good."));

        // Empty Trash asks with the size; Cancel keeps everything, the destructive
        // choice empties once.
        QObject *question = child(view, "emptyTrashConfirm");
        QVERIFY(question);
        QVERIFY(!question->property("visible").toBool());
        QMetaObject::invokeMethod(child(view, "emptyTrash"), "clicked");
        // The size has to be measured before the question can be shown, so its appearance is
        // waited for. One measurement and no emptying at this point prove the order.
        QTRY_VERIFY(question->property("visible").toBool());
        QCOMPARE(measured, 1);
        QCOMPARE(emptied, 0);
        QCOMPARE(question->property("message").toString(),
                 german ? QString::fromUtf8("3 Elemente im Papierkorb, insgesamt 5,3 MB, werden endgültig gelöscht. "
                                            "Das kann nicht rückgängig gemacht werden.")
                        : QString::fromUtf8("3 items in the Trash, 5.3 MB in all, will be deleted for good. "
                                            "This can't be undone."));
        qml.settle(100);
        QVERIFY(!qml.screenshot(view, QStringLiteral("smartscan-empty-trash-question-%1").arg(QTest::currentDataTag())).isNull());
        QMetaObject::invokeMethod(question, "chosen", Q_ARG(QString, "cancel"));
        QVERIFY(!question->property("visible").toBool());
        QCOMPARE(emptied, 0);
        // After Cancel the same button must be able to ask again; the second answer is the one
        // that empties, exactly once.
        QMetaObject::invokeMethod(child(view, "emptyTrash"), "clicked");
        QTRY_VERIFY(question->property("visible").toBool());
        QMetaObject::invokeMethod(question, "chosen", Q_ARG(QString, "empty"));
        QCOMPARE(emptied, 1);
        QVERIFY(!question->property("visible").toBool());
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        delete view;
        // applyThemeAndLanguage() changed stored settings, so both are put back for the next row.
        UserDefaults::standard().remove("app.language");
        AppSettings::shared().setThemeRaw("Light");
    }

    // After deleting (not moving) the done box offers no Empty Trash.
    void doneBoxAfterDeletingHasNoEmptyTrash_data()
    {
        // The first column is the answer sent to the dialog, the second whether the Empty Trash
        // button should then be visible.
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("emptyTrash");
        QTest::newRow("delete") << "delete" << false;
        QTest::newRow("shred") << "shred" << false;
        QTest::newRow("trash") << "trash" << true;
    }
    // One of the two files is left unselected on purpose. If everything were removed, the done box
    // would not be shown and its button could not be judged.
    void doneBoxAfterDeletingHasNoEmptyTrash()
    {
        QFETCH(QString, choice);
        QFETCH(bool, emptyTrash);
        FixtureTree tree(home());
        ScriptedSmartScan script;
        script.found = {scanItem(tree.sizedFile(".cache/a.bin", 4096), ScanCategory::userCache, 4096),
                        scanItem(tree.sizedFile(".cache/b.bin", 4096), ScanCategory::userCache, 4096)};
        SmartScanViewModel vm(script.services());
        QmlHarness qml;
        QQuickItem *view = qml.create("SmartScanView", {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 760));
        QVERIFY2(view, qPrintable(qml.report()));
        vm.scan();
        QTRY_COMPARE(vm.state(), SmartScanViewModel::State::ready);
        vm.toggleItem(script.found.at(0).id);
        QObject *confirm = child(view, "confirm");
        QMetaObject::invokeMethod(confirm, "chosen", Q_ARG(QString, choice));
        QTRY_COMPARE(vm.state(), SmartScanViewModel::State::done);
        // Proves that an item was left over, the condition for the done box.
        QCOMPARE(vm.items().size(), 1);
        qml.settle(50);
        QCOMPARE(child(view, "emptyTrash")->property("visible").toBool(), emptyTrash);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        delete view;
    }
};

// The class is declared in a .cpp file, so the moc output has to be included below it for its
// signals and slots to link.
BRINMOOR_TEST_MAIN(TestSmartScanView)
#include "tst_smartscan_view.moc"
