/*
 * Drives the disk space screen through its view model and checks what the QML items show. Most
 * tests give the view model a scripted lister in place of the disk; one measures a real folder
 * tree inside the sandbox home. A test first scans a root, waits for the ready state, then acts on
 * the items or the view model and compares texts, visibility and entries. The user's volumes,
 * trash and folder chooser are replaced through process-wide services, so a test that installs one
 * also takes it out again. Settings, sandbox and volume tables are reset before each data row.
 */
#include "ScreenBackdrop.h"
#include "QuickTree.h"
#include "FakeServices.h"
#include "FakeVolumeSource.h"
#include "FixtureTree.h"
#include "GermanScreenCheck.h"
#include "HomeOnlyTrashBin.h"
#include "QmlHarness.h"
#include "ScriptedFolderChooser.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "engine/ProgressTracker.h"
#include "engine/TrashUndo.h"
#include "modules/diskspace/darudorod/DarudOrodViewModel.h"
#include "platform/UserDefaults.h"
#include "platform/VolumeSource.h"
#include "settings/AppSettings.h"
#include "settingsui/DemoData.h"

#include <QFileInfo>
#include <QPromise>
#include <QSignalSpy>
#include <QQuickItem>
#include <QTest>

namespace {

// QML source that the tests below turn into a fresh root item each time, with the view model
// passed in as "vm". It is built once, at static initialisation, and is only read afterwards.
const QByteArray backdrop = screenOnBackdrop("DarudOrodViewModel", "DarudOrodView");

// Builds an entry the way a listing would hand it over. The id is the full path, not the name, so
// "same" under /work/a and "same" under /work/b get different ids. The folder must come without a
// trailing slash, since one is added here.
DiskEntry entry(const QString &folder, const QString &name, qint64 size, bool isFolder)
{
    DiskEntry e;
    e.url = QUrl::fromLocalFile(folder + QLatin1Char('/') + name);
    e.id = e.url.path();
    e.name = name;
    e.isDirectory = isFolder;
    e.sizeBytes = size;
    return e;
}

// Answers each folder with the entries the test set for it; a folder in `held` waits
// until the test releases it.
struct FixedLister
{
    // A folder with no level set is answered with an empty list, so it looks like an empty folder
    // and not like a failed listing.
    QHash<QString, QList<DiskEntry>> levels;
    QSet<QString> held;
    // Promises kept unfinished for held folders. They are shared pointers because a QPromise can
    // only be moved, and because the promise must outlive the call that created it: destroying an
    // unfinished one cancels its future.
    QList<std::shared_ptr<QPromise<QList<DiskEntry>>>> waiting;
    // Folders in the order they were requested, repeats included. A test can count them to prove
    // that a level came from the cache and was not listed again.
    QStringList asked;

    // The returned function captures this object by pointer, so the lister has to outlive the view
    // model that uses it. The tests get this by declaring the lister first, as locals are
    // destroyed in reverse order.
    DarudOrodViewModel::Lister lister()
    {
        return [this](const QString &folder) {
            asked.append(folder);
            auto promise = std::make_shared<QPromise<QList<DiskEntry>>>();
            promise->start();
            if (held.contains(folder)) {
                waiting.append(promise);
            } else {
                // The answer is complete before the future is returned, so a level that is not
                // held needs no event loop turn to be produced, only to be noticed by the view
                // model.
                promise->addResult(levels.value(folder));
                promise->finish();
            }
            return promise->future();
        };
    }
    // Ends the pending listings with an empty level, whatever is set for them in the levels table.
    // With nothing held it does nothing, so it can be called at the end of a test regardless of
    // the state tested.
    void release()
    {
        for (auto &p : waiting) {
            p->addResult(QList<DiskEntry>{});
            p->finish();
        }
        waiting.clear();
    }
};

// A level with one entry of every category, a folder first.
QList<DiskEntry> everyCategory(const QString &at)
{
    // The sizes add up to exactly 107,000,000,000 bytes over 12 entries, which is where the
    // expected "107 GB" and "12 items" come from. They run from largest to smallest, so the first
    // entry is Projects; changing a size or adding an entry changes the texts expected in
    // states().
    return {
        entry(at, "Projects", 48'000'000'000, true),  entry(at, "holiday.mp4", 21'000'000'000, false),
        entry(at, "Library", 16'000'000'000, true),   entry(at, "backup.tar.gz", 9'400'000'000, false),
        entry(at, "album.flac", 4'200'000'000, false), entry(at, "raw-shots.psd", 3'100'000'000, false),
        entry(at, "<b>x</b>", 2'600'000'000, false),   entry(at, "thesis.pdf", 1'300'000'000, false),
        entry(at, "Tool.app", 900'000'000, false),     entry(at, "main.cpp", 420'000'000, false),
        entry(at, "notes", 80'000'000, false),         entry(at, "Empty", 0, true),
    };
}

// Finds an object by its objectName anywhere below the root and gives null when there is none. It
// returns a QObject because some of the targets, such as the menu, need not be visual items.
QObject *child(QQuickItem *root, const char *name) { return root->findChild<QObject *>(QString::fromLatin1(name)); }

// The texts of the visible items with this name, in the order in which the harness finds them.
// Callers compare whole lists, so the order counts as well as the content.
QStringList texts(QQuickItem *root, const QString &name)
{
    QStringList out;
    for (QQuickItem *i : visibleNamed(root, name))
        out.append(i->property("text").toString());
    return out;
}

// An item that does not exist counts as not visible. This suits parts of the screen that are
// created only when needed, while a positive check fails both for a missing item and for a hidden
// one. isVisible() also takes hidden parents into account.
bool visible(QQuickItem *root, const char *name)
{
    auto *item = qobject_cast<QQuickItem *>(child(root, name));
    return item && item->isVisible();
}

} // namespace

// Each test builds its own view model, harness and root item, in that order. The root is bound to
// the view model, so tests that delete the root do so while the view model on the stack is still
// alive.
class TestDarudOrodView : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }
    // Not owned. The service holds the fake, and this pointer is valid from initTestCase() until
    // cleanupTestCase() replaces the service.
    FakeVolumeSource *m_volumes = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        TestSandbox::installFakeServices();
        auto volumes = std::make_unique<FakeVolumeSource>();
        // The raw pointer has to be taken before the move, because the unique pointer is null
        // afterwards.
        m_volumes = volumes.get();
        Service<VolumeSource>::set(std::move(volumes));
    }
    void cleanupTestCase() { Service<VolumeSource>::set(nullptr); }
    // Runs before every data row and not just once per test function. English and the light theme
    // are the baseline the literal texts rely on; a test that wants something else sets it after
    // this.
    void init()
    {
        TestSandbox::current()->reset();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        AppSettings::shared().setThemeRaw("Light");
        // Both containers of the shared fake are emptied, or the mounts added by one row of
        // volumesMenu() would still be listed in the next.
        m_volumes->table.clear();
        m_volumes->volumes.clear();
    }

    // In German the map's centre names the home folder whole, the search field shows its
    // whole placeholder, no figure reads in English form and no label is cut short.
    void homeInGerman()
    {
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        AppSettings::shared().setThemeRaw("Dark");
        FixedLister script;
        script.levels.insert(home(), everyCategory(home()));
        // The second argument supplies the demo home and demo entries. Demo mode is off here, so
        // the scan goes through the scripted lister and the figures are those of everyCategory().
        DarudOrodViewModel vm(script.lister(), {demoHomeURL(), &demoDiskEntries});
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1100, 720));
        QVERIFY2(root, qPrintable(qml.report()));
        // Emits the button's signal directly instead of clicking it, so this step does not depend
        // on where the button is laid out.
        QMetaObject::invokeMethod(child(root, "scanButton"), "activated");
        QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);
        qml.settle(200);
        QQuickItem *centre = qobject_cast<QQuickItem *>(child(root, "centreTitle"));
        QCOMPARE(centre->property("text").toString(), QStringLiteral("Benutzerordner"));
        // The text property holds the whole string even when the item draws it with an ellipsis,
        // so comparing the text is not enough and truncation is checked separately.
        QVERIFY(!centre->property("truncated").toBool());
        QQuickItem *placeholder = qobject_cast<QQuickItem *>(child(root, "searchPlaceholder"));
        QCOMPARE(placeholder->property("text").toString(), QStringLiteral("Diesen Ordner durchsuchen"));
        QVERIFY(!placeholder->property("truncated").toBool());
        // The entries' names are the fixture's own (one is "Empty"): only figures and labels count.
        const QStringList found = GermanScreenCheck::englishNumbers(root, QStringLiteral("Darud Orod"))
                                  + GermanScreenCheck::elidedLabels(root, QStringLiteral("Darud Orod"));
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
        qml.screenshot(root, QStringLiteral("darud-orod-home-de-dark"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // Each state of the screen, light and dark, checked and saved as a picture.
    void states_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("state");
        for (const char *theme : {"Light", "Dark"})
            for (const char *state : {"idle", "scanning", "categories", "measuring", "nomatch", "empty", "demo"})
                QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(state, QString(theme).toLower())))
                    << QString(theme) << QString(state);
    }
    // One body serves all states: it prepares the lister for the state, presses the scan button
    // unless the state is idle or demo, checks what that state shows, and ends with a shared check
    // and screenshot. The states "categories", "measuring" and "nomatch" start from the same
    // finished scan.
    void states()
    {
        QFETCH(QString, theme);
        QFETCH(QString, state);
        AppSettings::shared().setThemeRaw(theme);
        // Has to be set before the view model is constructed: the demo state expects it to be
        // ready without any scan being started.
        if (state == "demo")
            UserDefaults::standard().setBool("demo.mode", true);

        FixedLister script;
        script.levels.insert(home(), everyCategory(home()));
        script.levels.insert(home() + "/Projects", {entry(home() + "/Projects", "site", 1000, true)});
        // Holding the home folder keeps its listing unanswered, so the screen stays in the
        // scanning state for as long as the checks need, with no race against a fast scan.
        if (state == "scanning")
            script.held.insert(home());
        // Here the home level is answered and only the folder below it waits, which separates
        // "opening a folder" from "scanning the root".
        if (state == "measuring")
            script.held.insert(home() + "/Projects");
        // Inserting under an existing key replaces the value, so this removes the twelve entries
        // set above.
        if (state == "empty")
            script.levels.insert(home(), {});
        DarudOrodViewModel vm(script.lister(), {demoHomeURL(), &demoDiskEntries});

        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1100, 720));
        QVERIFY2(root, qPrintable(qml.report()));
        auto *screen = qobject_cast<QQuickItem *>(child(root, "screen"));
        auto *button = qobject_cast<QQuickItem *>(child(root, "scanButton"));
        QVERIFY(screen && button);

        if (state == "idle") {
            QVERIFY(visible(root, "idleMessage"));
            QVERIFY(!visible(root, "breadcrumbBar"));
            QVERIFY(!visible(root, "legend"));
            QVERIFY(!visible(root, "inlineBar"));
            QCOMPARE(button->property("phase").toString(), QStringLiteral("idle"));
            QCOMPARE(button->property("title").toString(), QStringLiteral("Scan Volume"));
        } else if (state != "demo") {
            // The scan button before any scope measures the home folder.
            QMetaObject::invokeMethod(button, "activated");
            // The root is set during the activation itself, before any listing has been delivered,
            // so a plain comparison is enough.
            QCOMPARE(vm.roots(), QList<QUrl>{QUrl::fromLocalFile(home())});
        }
        // The summary is still hidden because there is no total yet, while the breadcrumb bar
        // already names the root being measured.
        if (state == "scanning") {
            QCOMPARE(vm.state(), DarudOrodViewModel::State::scanning);
            QCOMPARE(button->property("phase").toString(), QStringLiteral("working"));
            QVERIFY(visible(root, "progress"));
            QVERIFY(visible(root, "breadcrumbBar"));
            QVERIFY(!visible(root, "summary"));
            QCOMPARE(child(root, "rootCrumb")->property("text").toString(), QStringLiteral("Home"));
        }
        // The scan's answer reaches the view model through the event loop, so the state is waited
        // for. Once it is ready, the button, the summary and the centre of the map must all tell
        // the same total and count.
        if (state == "categories" || state == "measuring" || state == "nomatch") {
            QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);
            QCOMPARE(button->property("phase").toString(), QStringLiteral("done"));
            QCOMPARE(button->property("title").toString(), QStringLiteral("Rescan"));
            QCOMPARE(button->property("caption").toString(), QStringLiteral("12 items · 107 GB"));
            QCOMPARE(child(root, "summary")->property("text").toString(), QStringLiteral("107 GB in 12 items"));
            QCOMPARE(child(root, "centreSubtitle")->property("text").toString(), QStringLiteral("107 GB"));
            QCOMPARE(child(root, "centreTitle")->property("text").toString(), QStringLiteral("Home"));
            QVERIFY(visible(root, "inlineBar"));
            QCOMPARE(child(root, "listCount")->property("text").toString(), QStringLiteral("12"));
            // Twelve rows, so the folder of zero bytes is listed too and is not dropped for having
            // no size.
            QCOMPARE(visibleNamed(root, "topRow").size(), 12);
            // All nine categories: the first seven in order, folders and other left out.
            QCOMPARE(texts(root, "legendChip"),
                     (QStringList{"Videos", "Audio", "Images", "Archives", "Documents", "Code", "Apps"}));
            // A name from disk is shown literally.
            QVERIFY(texts(root, "rowName").contains(QStringLiteral("<b>x</b>")));
            // Names are checked for plain text format, whose value in Qt is 0. With automatic or
            // rich text the tags in "<b>x</b>" would be interpreted and the name would show as a
            // bold x.
            for (QQuickItem *t : visibleNamed(root, "rowName"))
                QCOMPARE(t->property("textFormat").toInt(), 0);
        }
        if (state == "measuring") {
            // The first entry is Projects, the largest at 48 GB. Opening it moves the breadcrumb
            // and the map's centre at once, although its listing is still held, and the map stays
            // on screen with a badge.
            vm.open(vm.entries().first());
            qml.settle(50);
            QVERIFY(vm.isLoadingChildren());
            QVERIFY(visible(root, "measuringBadge"));
            QCOMPARE(texts(root, "crumb"), QStringList{"Projects"});
            QCOMPARE(child(root, "centreTitle")->property("text").toString(), QStringLiteral("Projects"));
            QVERIFY(visible(root, "bubbleMap"));
        }
        if (state == "nomatch") {
            // The spaces around the query must not appear in the message, which quotes the trimmed
            // "zzz". The list and map give way to that message, but the legend stays, as it
            // describes the level and not the matches.
            screen->setProperty("query", QStringLiteral("  zzz  "));
            qml.settle(30);
            QVERIFY(visible(root, "noMatch"));
            QVERIFY(!visible(root, "levelPane"));
            QCOMPARE(child(root, "noMatchText")->property("text").toString(),
                     QStringLiteral("No items match \u201Czzz\u201D."));
            QCOMPARE(child(root, "summary")->property("text").toString(), QStringLiteral("0 match(es)"));
            QVERIFY(visible(root, "legend"));
            QVERIFY(visible(root, "clearSearch"));
        }
        // An empty folder is a finished scan, not an idle screen: the state is ready and the
        // totals read as zero, while the legend and the inline bar have nothing to show.
        if (state == "empty") {
            QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);
            QVERIFY(visible(root, "emptyFolder"));
            QTRY_COMPARE(child(root, "emptyText")->property("text").toString(), QStringLiteral("This folder is empty."));
            QVERIFY(!visible(root, "legend"));
            QVERIFY(!visible(root, "inlineBar"));
            QCOMPARE(button->property("caption").toString(), QStringLiteral("0 items · 0 KB"));
            QCOMPARE(child(root, "summary")->property("text").toString(), QStringLiteral("0 KB in 0 items"));
        }
        if (state == "demo") {
            QCOMPARE(vm.state(), DarudOrodViewModel::State::ready);
            qml.settle(50);
            // One bubble at most may be raised, and it has to be the first. Counting over all of
            // them catches a second raised bubble that a look at the first alone would miss.
            const QList<QQuickItem *> bubbles = visibleNamed(root, "bubble");
            QVERIFY(bubbles.size() >= 5);
            int raised = 0;
            for (QQuickItem *b : bubbles)
                raised += b->property("raised").toBool() ? 1 : 0;
            QCOMPARE(raised, 1);
            QVERIFY(bubbles.first()->property("raised").toBool());
            QCOMPARE(child(root, "centreTitle")->property("text").toString(), QStringLiteral("jex"));
            // The flag is stored in the user defaults and read when a view model is made, so it is
            // taken back before the next row.
            UserDefaults::standard().remove("demo.mode");
        }

        qml.settle(200);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        const QImage shot = qml.screenshot(root, QStringLiteral("darudorod-%1").arg(QTest::currentDataTag()));
        QVERIFY(!shot.isNull());
        // Finishes the listings still held for "scanning" and "measuring", so that no pending
        // future is left when the view model goes away. It comes after the screenshot, as the
        // answer would change the screen.
        script.release();
        delete root;
    }

    // A Linux home measured for real: its hidden folders are among the rows and bubbles,
    // largest first, and the summary adds them up.
    void linuxHome_data() { QmlHarness::addThemeAndLanguageRows(); }
    // Uses the view model's own lister on files that really exist. The sizes are far enough apart
    // to give a clear order, with .var at 900,000 bytes ahead of .ollama at 600,000.
    void linuxHome()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        QmlHarness::applyThemeAndLanguage(theme, language);
        FixtureTree tree(home());
        tree.sizedFile(".var/app/org.example.Tool/data/big.bin", 900000);
        tree.sizedFile(".ollama/models/blobs/sha256-1", 600000);
        tree.sizedFile(".cache/thumbnails/a.png", 300000);
        tree.sizedFile(".local/share/app/db.sqlite", 200000);
        tree.sizedFile(".config/app/settings.ini", 80000);
        tree.sizedFile("Projects/code.c", 120000);
        tree.sizedFile("Documents/report.pdf", 400000);
        tree.sizedFile(".bashrc", 4000);

        DarudOrodViewModel vm;
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1100, 720));
        QVERIFY2(root, qPrintable(qml.report()));
        vm.scanHome();
        // The measuring really walks the disk, so the wait is ten seconds instead of the default
        // five. The state's name is compared, which also gives a readable message when it fails.
        QTRY_COMPARE_WITH_TIMEOUT(vm.stateName(), QStringLiteral("ready"), 10000);
        qml.settle(200);
        QStringList rows;
        for (QQuickItem *r : visibleNamed(root, "rowName"))
            rows.append(r->property("text").toString());
        // Names starting with a dot are the point of the check: five of these six are hidden
        // folders, which a listing with default filters would leave out.
        for (const QString name : {".var", ".ollama", ".cache", ".local", ".config", "Projects"})
            QVERIFY2(rows.contains(name), qPrintable(rows.join(", ")));
        QCOMPARE(rows.first(), QStringLiteral(".var"));
        QVERIFY(visibleNamed(root, "bubble").size() >= 5);
        // The expected text is taken from the view model and not written out, because it depends
        // on the language of the row and on the sizes measured. The empty query stands for the
        // unfiltered level.
        QCOMPARE(child(root, "summary")->property("text").toString(), vm.summaryText(QString()));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        QVERIFY(!qml.screenshot(root, QStringLiteral("darudorod-linux-home-%1").arg(QTest::currentDataTag())).isNull());
        delete root;
        UserDefaults::standard().remove("app.language");
    }

    // The search: trimmed, by name or extension, case ignored.
    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("clearButton");
        // The order here is the order of the listing. All four entries have 1000 bytes, so sorting
        // by size must leave equals in place, and the unfiltered total is 4 KB.
        const QStringList all{"mp4 notes", "Trip.MP4", "film.mkv", "readme"};
        QTest::newRow("empty") << QString() << all << QStringLiteral("4 KB in 4 items") << false;
        // Three spaces trim to nothing, so the whole level is shown with its normal summary. The
        // clear button appears all the same, because it depends on the text in the field and not
        // on the trimmed query.
        QTest::newRow("spaces only") << QStringLiteral("   ") << all << QStringLiteral("4 KB in 4 items") << true;
        // The trailing space is dropped and case is ignored, so "Mp4 " matches "mp4 notes" at the
        // start of its name and "Trip.MP4" by its ending.
        QTest::newRow("mp4, any case") << QStringLiteral("Mp4 ") << QStringList{"mp4 notes", "Trip.MP4"}
                                       << QStringLiteral("2 match(es)") << true;
        // Part of an extension is enough: "kv" is found inside "mkv".
        QTest::newRow("by extension") << QStringLiteral("kv") << QStringList{"film.mkv"}
                                      << QStringLiteral("1 match(es)") << true;
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        QFETCH(QString, summary);
        QFETCH(bool, clearButton);
        FixedLister script;
        script.levels.insert("/lvl", {entry("/lvl", "mp4 notes", 1000, true), entry("/lvl", "Trip.MP4", 1000, false),
                                      entry("/lvl", "film.mkv", 1000, false), entry("/lvl", "readme", 1000, false)});
        DarudOrodViewModel vm(script.lister());
        vm.scanFolder(QUrl::fromLocalFile("/lvl"));
        QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);

        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 700));
        QVERIFY2(root, qPrintable(qml.report()));
        child(root, "screen")->setProperty("query", query);
        qml.settle(30);
        QCOMPARE(texts(root, "rowName"), shown);
        QCOMPARE(child(root, "summary")->property("text").toString(), summary);
        QCOMPARE(visible(root, "clearSearch"), clearButton);
        QVERIFY(!visible(root, "noMatch"));
        // The number beside the list counts the rows after filtering and not the level's entries,
        // so "kv" gives 1 out of 4.
        QCOMPARE(child(root, "listCount")->property("text").toString(), QString::number(shown.size()));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        delete root;
    }

    // "Largest Items" counts every entry of the level (or every match) and every one of
    // them can be scrolled to: the list's end shows the smallest.
    void largestItemsScrollToTheLast_data()
    {
        QTest::addColumn<int>("levelSize");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("counted");
        QTest::newRow("25 entries") << 25 << QString() << 25;
        QTest::newRow("60 entries, 30 match") << 60 << QStringLiteral(".bin") << 30;
    }
    void largestItemsScrollToTheLast()
    {
        QFETCH(int, levelSize);
        QFETCH(QString, query);
        QFETCH(int, counted);
        FixedLister script;
        QList<DiskEntry> level;
        // Even numbers become .bin and odd ones .txt, so 60 entries hold 30 matches for ".bin".
        // Sizes fall by 1 MB per step from "item 00.bin" down, which makes the last match "item
        // 58.bin" at 2 MB. Two-digit numbers keep the names unique and easy to read in a failure.
        for (int i = 0; i < levelSize; ++i)
            level.append(entry("/lvl", QStringLiteral("item %1%2").arg(i, 2, 10, QLatin1Char('0')).arg(i % 2 ? ".txt" : ".bin"),
                               qint64(levelSize - i) * 1'000'000, false));
        script.levels.insert("/lvl", level);
        DarudOrodViewModel vm(script.lister());
        vm.scanFolder(QUrl::fromLocalFile("/lvl"));
        QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);

        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 700));
        QVERIFY2(root, qPrintable(qml.report()));
        child(root, "screen")->setProperty("query", query);
        qml.settle(50);
        QCOMPARE(child(root, "listCount")->property("text").toString(), QString::number(counted));
        auto *list = qobject_cast<QQuickItem *>(child(root, "rowList"));
        QVERIFY(list);
        // The list's model must hold every counted entry. The rows on screen are fewer, because a
        // list view creates delegates only around the part it shows.
        QCOMPARE(list->property("count").toInt(), counted);
        // Not all of them fit at once: the test is about scrolling.
        QVERIFY(visibleNamed(root, "topRow").size() < counted);

        QStringList expectedLast;
        // Asks the view model for the same filtered order as the list uses, so the smallest match
        // is the last name. The query is empty for the first row, which gives the whole level.
        for (const DiskEntry &e : vm.visibleEntries(query))
            expectedLast.append(e.name);
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        qml.settle(50);
        // Rows are placed in the coordinates of the list's content, so the visible part runs from
        // contentY to contentY plus the list's height.
        const qreal top = list->property("contentY").toReal();
        const qreal bottom = top + list->height();
        QStringList inView;
        // The list may keep delegates alive just outside its view, and those still count as
        // visible items. Rows that end above the top edge or start below the bottom edge are
        // skipped; a row that is partly in view is accepted.
        for (QQuickItem *row : visibleNamed(root, "topRow")) {
            if (row->y() + row->height() <= top || row->y() >= bottom)
                continue;
            inView.append(row->property("modelData").toMap().value("name").toString());
        }
        QVERIFY2(inView.contains(expectedLast.last()), qPrintable(inView.join(", ")));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        delete root;
    }

    // With eight categories present the last of them in order is left out of the legend.
    void legendOfEight()
    {
        FixedLister script;
        QList<DiskEntry> level = everyCategory("/lvl");
        // Taking out the one video leaves eight categories for seven places. Folders, left out
        // when nine are present, now take the seventh, and the entries without a category of their
        // own stay out.
        level.removeIf([](const DiskEntry &e) { return e.name == "holiday.mp4"; });
        script.levels.insert("/lvl", level);
        DarudOrodViewModel vm(script.lister());
        vm.scanFolder(QUrl::fromLocalFile("/lvl"));
        QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 700));
        QVERIFY2(root, qPrintable(qml.report()));
        // The order is fixed and does not follow size: Audio with 4.2 GB stands before Archives
        // with 9.4 GB.
        QCOMPARE(texts(root, "legendChip"),
                 (QStringList{"Audio", "Images", "Archives", "Documents", "Code", "Apps", "Folders"}));
        delete root;
    }

    // "Move to Trash" on a protected folder is refused and the screen says why; a move
    // that fails says so; one that works says nothing. Dismissing hides the line.
    void trashMoveThatDidNotHappenSaysWhy_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("notice");
        QTest::newRow("protected") << "Documents" << "en"
                                   << QString::fromUtf8("“Documents” stays where it is: Brinmoor never moves your "
                                                        "personal folders or the system's folders to the Trash.");
        QTest::newRow("protected, German") << "Documents" << "de"
                                           << QString::fromUtf8("„Documents“ bleibt, wo es ist: Brinmoor legt deine "
                                                                "persönlichen Ordner und die Ordner des Systems nie in "
                                                                "den Papierkorb.");
        QTest::newRow("gone") << "gone.txt" << "en"
                              << QString::fromUtf8("“gone.txt” is no longer there; the map now leaves it out.");
        QTest::newRow("moved") << "notes.txt" << "en" << QString();
    }
    // Three outcomes are covered: refused (Documents), failed (gone.txt) and done (notes.txt). An
    // empty notice in the data means success, and the checks on the signal, the notice and its
    // visibility all derive from that.
    void trashMoveThatDidNotHappenSaysWhy()
    {
        QFETCH(QString, target);
        QFETCH(QString, language);
        QFETCH(QString, notice);
        AppSettings::shared().setLanguage(language);
        Service<TrashBin>::set(std::make_unique<HomeOnlyTrashBin>());
        // The undo state is shared by the whole process, so it is cleared on entry and again at
        // the end, and no move from another test can show up here.
        TrashUndo::resetShared();
        FixtureTree tree(home());
        tree.file("Documents/letter.txt", "mine");
        tree.file("notes.txt", "notes");
        FixedLister script;
        // The listing names gone.txt although no such file was created, which imitates a file that
        // vanished after the scan.
        script.levels.insert(home(), {entry(home(), "Documents", 4096, true), entry(home(), "notes.txt", 4096, false),
                                      entry(home(), "gone.txt", 4096, false)});
        DarudOrodViewModel vm(script.lister());
        vm.scanFolder(QUrl::fromLocalFile(home()));
        QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 700));
        QVERIFY2(root, qPrintable(qml.report()));
        QVERIFY(!visible(root, "trashNotice"));

        // The spy is connected before the move starts, so the signal is counted even if it is
        // emitted during the call.
        QSignalSpy finished(&vm, &DarudOrodViewModel::trashMoveFinished);
        vm.moveToTrash(tree.path(target));
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), notice.isEmpty());
        qml.settle(50);
        QCOMPARE(vm.trashNotice(), notice);
        QCOMPARE(visible(root, "trashNotice"), !notice.isEmpty());
        // Only the protected folder may still exist: notes.txt has been moved, and gone.txt was
        // never on disk. The letter inside Documents is checked as well, so a folder left standing
        // but emptied would not pass.
        QCOMPARE(QFileInfo::exists(tree.path(target)), target == "Documents");
        QVERIFY(QFileInfo::exists(tree.path("Documents/letter.txt")));
        if (!notice.isEmpty()) {
            QCOMPARE(texts(root, "trashNoticeText"), QStringList{notice});
            // A tag such as "protected, German" becomes "protected-German" in the file name.
            qml.screenshot(root, QStringLiteral("darudorod-notice-%1").arg(QTest::currentDataTag()).replace(", ", "-"));
            // This is a real click at the button's centre, so it also proves that the notice's
            // button is on screen and can be reached.
            clickCentre(qobject_cast<QQuickItem *>(child(root, "dismissNotice")));
            qml.settle(20);
            QCOMPARE(vm.trashNotice(), QString());
            QVERIFY(!visible(root, "trashNotice"));
        }
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        delete root;
        TrashUndo::resetShared();
        Service<TrashBin>::set(nullptr);
    }

    // After a move the map shows the disk as it is: the folder leaves its level, the
    // folders above it shrink by its size (also where they are listed one level up), the
    // result line says what moved with Undo, and the clean counts in the statistics.
    void aMovedFolderLeavesTheMapAndTheFoldersAboveShrink()
    {
        AppSettings::shared().setLanguage("en");
        Service<TrashBin>::set(std::make_unique<HomeOnlyTrashBin>());
        TrashUndo::resetShared();
        // The statistics are shared too. Starting from zero is what allows the exact count of one
        // removed item further down.
        ProgressTracker::resetShared();
        FixtureTree tree(home());
        tree.sizedFile("Projects/node_modules/big.js", 40000);
        tree.sizedFile("Projects/app.js", 1000);
        const QString projects = tree.path("Projects");
        FixedLister script;
        // These sizes fit together: 45,000 and 5,000 make the 50,000 of Projects one level up.
        // They differ from the sizes on disk, so the map's figures can be told apart from figures
        // measured anew.
        script.levels.insert(home(), {entry(home(), "Projects", 50000, true), entry(home(), "notes.txt", 4096, false)});
        script.levels.insert(projects, {entry(projects, "node_modules", 45000, true), entry(projects, "app.js", 5000, false)});
        DarudOrodViewModel vm(script.lister());
        vm.scanFolder(QUrl::fromLocalFile(home()));
        QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);
        // Projects is opened first so that the home level is no longer shown and exists only as a
        // cached level when the folder below it is moved.
        vm.open(vm.entries().first());
        QTRY_COMPARE(vm.entries().size(), 2);
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 700));
        QVERIFY2(root, qPrintable(qml.report()));

        QSignalSpy finished(&vm, &DarudOrodViewModel::trashMoveFinished);
        vm.moveToTrash(tree.path("Projects/node_modules"));
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(finished.first().first().toBool());
        QVERIFY(!QFileInfo::exists(tree.path("Projects/node_modules")));
        QCOMPARE(vm.entries().size(), 1);
        QCOMPARE(vm.entries().first().name, QStringLiteral("app.js"));
        // 50,000 less 45,000 leaves 5,000, both in the breadcrumb and in the cached home level.
        // Projects stays first there because 5,000 is still more than the 4,096 of notes.txt.
        QCOMPARE(vm.breadcrumbs().last().sizeBytes, 5000);
        QCOMPARE(vm.cached(home())->first().sizeBytes, 5000);
        QVERIFY(vm.lastRemoval().value("message").toString().startsWith(QStringLiteral("Moved 1 item")));
        // Only a positive amount is asked for, since the listed size and the size of the real file
        // are not the same here.
        QVERIFY(ProgressTracker::shared().totalFreed() > 0);
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 1);
        qml.settle(50);
        QVERIFY(visible(root, "removalResult"));
        qml.screenshot(root, QStringLiteral("darudorod-after-move"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        delete root;
        TrashUndo::resetShared();
        ProgressTracker::resetShared();
        Service<TrashBin>::set(nullptr);
    }

    // A click on a file keeps the query; on a folder it empties it and opens the folder.
    // Clicking a bubble and clicking a list row behave alike.
    void clicksOnFilesAndFolders_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("bubble") << QStringLiteral("bubble");
        QTest::newRow("row") << QStringLiteral("topRow");
    }
    void clicksOnFilesAndFolders()
    {
        QFETCH(QString, target);
        FixedLister script;
        script.levels.insert("/lvl", {entry("/lvl", "Folder a", 9000, true), entry("/lvl", "file a.txt", 8000, false)});
        script.levels.insert("/lvl/Folder a", {entry("/lvl/Folder a", "inside", 10, false)});
        DarudOrodViewModel vm(script.lister());
        vm.scanFolder(QUrl::fromLocalFile("/lvl"));
        QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 700));
        QVERIFY2(root, qPrintable(qml.report()));
        QObject *screen = child(root, "screen");
        // Trimmed to "a", the query matches both entries, so both stay on screen to be clicked.
        // The leading space shows later whether the text was kept exactly as typed.
        screen->setProperty("query", QStringLiteral(" a"));
        qml.settle(50);

        // Clicks the centre of the visible item that carries this name and returns false when
        // there is none, so the test fails instead of clicking at nothing. Bubbles hold their data
        // in "entry" and list rows in "modelData", which is why the property depends on the
        // target.
        auto clickOn = [&](const QString &name) {
            for (QQuickItem *item : visibleNamed(root, target)) {
                const QVariantMap e = item->property(target == "bubble" ? "entry" : "modelData").toMap();
                if (e.value("name").toString() != name)
                    continue;
                const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
                QTest::mouseClick(qml.window(), Qt::LeftButton, {}, centre.toPoint());
                return true;
            }
            return false;
        };
        QVERIFY(clickOn("file a.txt"));
        qml.settle(30);
        QCOMPARE(screen->property("query").toString(), QStringLiteral(" a"));
        QVERIFY(vm.breadcrumbs().isEmpty());

        QVERIFY(clickOn("Folder a"));
        // Emptying the query and moving the breadcrumb happen while the click is handled. Only the
        // folder's content arrives later, so only that is waited for.
        QCOMPARE(screen->property("query").toString(), QString());
        QCOMPARE(vm.breadcrumbs().size(), 1);
        QTRY_VERIFY(!vm.isLoadingChildren());
        QCOMPARE(vm.entries().first().name, QStringLiteral("inside"));

        // The root crumb goes back to the top from the cache.
        screen->setProperty("query", QStringLiteral("x"));
        auto *rootCrumb = qobject_cast<QQuickItem *>(child(root, "rootCrumb"));
        // Clicks three pixels in from the left edge, where the crumb's text begins, and not at the
        // centre of an item that may be wider than its text.
        QTest::mouseClick(qml.window(), Qt::LeftButton, {},
                          rootCrumb->mapToScene(QPointF(3, rootCrumb->height() / 2)).toPoint());
        QCOMPARE(screen->property("query").toString(), QString());
        QVERIFY(vm.breadcrumbs().isEmpty());
        QCOMPARE(vm.entries().size(), 2);
        // Two requests, one for each level visited. Going back to the root added none, so it was
        // served from the cache.
        QCOMPARE(script.asked.size(), 2);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        delete root;
    }

    // "Choose Folders…": several folders confirmed with "Scan" become the roots; a
    // dismissed chooser changes nothing, the search text included.
    void chooseFolders()
    {
        auto chooser = std::make_unique<ScriptedFolderChooser>();
        // Kept to add answers and read the requests after ownership has passed to the service. It
        // must not be used once the service is reset at the end.
        ScriptedFolderChooser *script = chooser.get();
        // Answers are used in order: the empty list stands for a dismissed chooser, the second for
        // two confirmed folders.
        script->answers.append(QStringList{});
        script->answers.append(QStringList{"/work/a", "/work/b"});
        Service<FolderChooser>::set(std::move(chooser));

        FixedLister lister;
        lister.levels.insert("/lvl", {entry("/lvl", "Folder", 10, true)});
        lister.levels.insert("/lvl/Folder", {});
        lister.levels.insert("/work/a", {entry("/work/a", "same", 1000, true)});
        lister.levels.insert("/work/b", {entry("/work/b", "same", 3000, true)});
        DarudOrodViewModel vm(lister.lister());
        vm.scanFolder(QUrl::fromLocalFile("/lvl"));
        QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);
        // Opening a folder first gives the dismissed chooser a breadcrumb it could wrongly reset,
        // next to the query and the root.
        vm.open(vm.entries().first());
        QTRY_VERIFY(!vm.isLoadingChildren());

        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 700));
        QVERIFY2(root, qPrintable(qml.report()));
        QObject *screen = child(root, "screen");
        screen->setProperty("query", QStringLiteral("keep"));

        QMetaObject::invokeMethod(child(root, "chooseButton"), "clicked");
        QTRY_COMPARE(script->requests.size(), 1);
        // The request is recorded when the chooser opens. This pause gives its answer time to be
        // handled, as the checks below look for nothing having changed.
        qml.settle(30);
        QCOMPARE(screen->property("query").toString(), QStringLiteral("keep"));
        QCOMPARE(vm.breadcrumbs().size(), 1);
        QCOMPARE(vm.roots(), QList<QUrl>{QUrl::fromLocalFile("/lvl")});

        QMetaObject::invokeMethod(child(root, "chooseButton"), "clicked");
        QTRY_COMPARE(vm.roots().size(), 2);
        const FolderChooser::Request request = script->requests.last();
        QVERIFY(request.multiple);
        QVERIFY(request.mode == FolderChooser::Mode::Folders);
        QCOMPARE(request.acceptLabel, QStringLiteral("Scan"));
        // With new roots the old query and path no longer mean anything, so both are emptied,
        // unlike after the dismissed chooser.
        QCOMPARE(screen->property("query").toString(), QString());
        QVERIFY(vm.breadcrumbs().isEmpty());
        QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);
        QCOMPARE(vm.rootTitle(), QStringLiteral("2 folders"));
        // Two roots' children of one name stay two entries.
        QCOMPARE(vm.entries().size(), 2);
        // Both entries are called "same"; only the paths in their ids, /work/a/same and
        // /work/b/same, keep them apart.
        QVERIFY(vm.entries()[0].id != vm.entries()[1].id);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        delete root;
        Service<FolderChooser>::set(nullptr);
    }

    // The Volumes menu: "Home", a divider only when other volumes are mounted, then each.
    void volumesMenu_data()
    {
        QTest::addColumn<QStringList>("mounts");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("none") << QStringList{} << QStringList{};
        QTest::newRow("two") << QStringList{"/media/user/USB STICK", "/mnt/backup"}
                             << QStringList{"USB STICK", "backup"};
    }
    void volumesMenu()
    {
        QFETCH(QStringList, mounts);
        QFETCH(QStringList, titles);
        // The volumes are added before the view model is built and the menu is opened, so both see
        // the full set.
        for (const QString &m : mounts)
            m_volumes->addVolume(m, VolumeCapacities{});
        FixedLister script;
        DarudOrodViewModel vm(script.lister());
        QStringList got;
        for (const QVariant &v : vm.volumeItems())
            got.append(v.toMap().value("title").toString());
        // The title of a volume is the last part of its mount path: "/media/user/USB STICK" gives
        // "USB STICK", its space included.
        QCOMPARE(got, titles);

        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 700));
        QVERIFY2(root, qPrintable(qml.report()));
        QMetaObject::invokeMethod(child(root, "volumesButton"), "clicked");
        qml.settle(50);
        QObject *divider = child(root, "volumesDivider");
        QVERIFY(divider);
        // The divider exists in either case and is only hidden when there are no mounts, so its
        // property is read instead of looking for a missing object.
        QCOMPARE(divider->property("visible").toBool(), !mounts.isEmpty());
        QObject *menu = child(root, "volumesMenu");
        // Home and the divider make up the fixed two, since a hidden divider still counts as a
        // menu item. Two mounts therefore give four.
        QCOMPARE(menu->property("count").toInt(), 2 + int(mounts.size()));
        if (!mounts.isEmpty()) {
            // Choosing a volume measures it as the only root.
            QQuickItem *item = nullptr;
            // Index 3 is the second volume: 0 is Home, 1 the divider, 2 "USB STICK" and 3
            // "backup". That is why it is compared with index 1 of titles and mounts.
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, 3));
            QVERIFY(item);
            QCOMPARE(item->property("text").toString(), titles[1]);
            QMetaObject::invokeMethod(item, "triggered");
            QCOMPARE(vm.roots(), QList<QUrl>{QUrl::fromLocalFile(mounts[1])});
            QCOMPARE(vm.rootTitle(), QStringLiteral("backup"));
        }
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        delete root;
    }
};

// The generated include below is needed because the test class uses Q_OBJECT inside a source file;
// its meta-object code has to be compiled in the same unit, after the class.
BRINMOOR_TEST_MAIN(TestDarudOrodView)
#include "tst_darud_orod_view.moc"
