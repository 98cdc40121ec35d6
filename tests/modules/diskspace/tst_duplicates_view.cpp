/*
 * Tests the screen that lists exact duplicates and similar images, with a real view model behind
 * it and made-up search results in front. A test fills a Script with groups, builds the view model
 * on the Script's services, lets the scans finish or holds them at a gate, and then creates the
 * screen with the view model as its "vm" property. From there it drives items by object name and
 * compares texts, counts and visibility. The services run off the test's thread and point back
 * into the Script, so the Script is declared before the view model and outlives it. Settings and
 * router are shared by the whole process, so init() and the tests put them back.
 */
#include "ScreenBackdrop.h"
#include "QuickTree.h"
#include "FakeServices.h"
#include "FixtureTree.h"
#include "GermanScreenCheck.h"
#include "LocalHttpServer.h"
#include "QmlHarness.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "assistant/AIProvider.h"
#include "assistant/AISettings.h"
#include "modules/diskspace/duplicates/DuplicateFinderViewModel.h"
#include "navigation/AppRouter.h"
#include "platform/Folders.h"
#include "settings/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QQuickItem>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <map>
#include <memory>

namespace {

using VM = DuplicateFinderViewModel;
using Response = LocalHttpServer::Response;

// The source text the tests give to createFromSource, together with a "vm" property that carries
// the view model under test.
const QByteArray backdrop = screenOnBackdrop("DuplicateFinderViewModel", "DuplicateFinderView");

// Describes a file without touching the disk. The name is whatever follows the last slash, so
// "/srv/f0.bin" gives "f0.bin". Each call draws a new id, so two members with the same path are
// still different entries to the view model; cards() relies on that.
DuplicateFile member(const QString &path, qint64 size, std::optional<QDateTime> modified = std::nullopt)
{
    DuplicateFile f;
    f.id = QUuid::createUuid();
    f.path = path;
    f.name = path.section('/', -1);
    f.sizeBytes = size;
    f.modified = modified;
    return f;
}

// A removal judges each file as it lies now: the file a test removes is put on disk
// (empty) at its path first.
void placeOnDisk(const QString &path)
{
    // Sections 0 to -2 are the path without its last part: "/a/b/c.pdf" gives "/a/b". The folders
    // must exist first because opening a file for writing does not create them. A failed QVERIFY
    // leaves this helper, not the test that called it.
    QDir().mkpath(path.section('/', 0, -2));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// Needs at least one file, since the group's size is taken from the first one. That size is for a
// single copy: three copies of 84 MB make a group of 84 MB that wastes 168 MB.
DuplicateGroup exactGroup(const QString &id, const QList<DuplicateFile> &files)
{
    DuplicateGroup g;
    g.id = id;
    g.sizeBytes = files.first().sizeBytes;
    g.files = files;
    return g;
}

// There is no size for the group as a whole, because similar images may differ in size, as the two
// beach pictures in fixtureSimilar() do.
SimilarFileFinder::Group similarGroup(const QList<DuplicateFile> &files)
{
    SimilarFileFinder::Group g;
    g.id = QUuid::createUuid();
    g.files = files;
    return g;
}

// Finders answering from fixed lists, each waiting for its gate while one is set.
struct Script
{
    // Guards the lists and the records inside the service functions, which can run at the same
    // time on different threads.
    QMutex mutex;
    QList<DuplicateGroup> exact;
    QList<SimilarFileFinder::Group> similar;
    QStringList exactRoots;
    QStringList similarRoots;
    QStringList trashed;
    QStringList shredded;
    // Null means the finder answers at once. A gate is made with no permits, so a finder that
    // reaches it stays there until the destructor releases it. Set it before starting the scan
    // that it should hold.
    std::unique_ptr<QSemaphore> exactGate;
    std::unique_ptr<QSemaphore> similarGate;

    // Opens the gates first, then waits for the thread pool: the other way round, a finder still
    // held at its gate would keep waitForDone() from ever returning. The wait itself is needed
    // because the finders use this object's lists and mutex. A thousand permits is far more than
    // the few calls a test can leave waiting.
    ~Script()
    {
        if (exactGate)
            exactGate->release(1000);
        if (similarGate)
            similarGate->release(1000);
        QThreadPool::globalInstance()->waitForDone();
    }

    // The functions capture this Script by pointer, so it must stay in place and outlive the view
    // model that gets them. Locals are destroyed in reverse order, so declaring the Script before
    // the VM is enough.
    VM::Services services()
    {
        VM::Services s;
        // The root is noted in a block of its own, so that the mutex is free again before the
        // gate. If it were held while waiting, the other finder could not even note its root, and
        // with both gates set one scan would block the other.
        s.findExact = [this](const QString &root) {
            { QMutexLocker lock(&mutex); exactRoots << root; }
            if (exactGate)
                exactGate->acquire();
            // The answer is copied out after the gate, so a held scan returns the list as it
            // stands when it is let go.
            QMutexLocker lock(&mutex);
            return exact;
        };
        s.findSimilar = [this](const QString &root) {
            { QMutexLocker lock(&mutex); similarRoots << root; }
            if (similarGate)
                similarGate->acquire();
            QMutexLocker lock(&mutex);
            return similar;
        };
        // Notes the path and reports success, but leaves the file on disk. A test therefore learns
        // what would have been removed from the record, not from the folder.
        s.moveToTrash = [this](const QString &path, const QString &) {
            QMutexLocker lock(&mutex);
            trashed << path;
            return true;
        };
        s.shred = [this](const QString &path) {
            QMutexLocker lock(&mutex);
            shredded << path;
            return true;
        };
        // Answers at once with no folders, and no dialog opens.
        s.chooseFolders = [](QObject *, std::function<void(const QStringList &)> answer) { answer({}); };
        return s;
    }
};

// Searches the whole tree below root by object name and returns null when nothing matches. Hidden
// items are found too. For names that repeat from row to row the tests use visibleNamed() or
// allNamed() instead, as this gives just one of them.
QQuickItem *item(QQuickItem *root, const char *name)
{
    return root->findChild<QQuickItem *>(QString::fromLatin1(name));
}

// Saves the view in the light and the dark appearance.
void screenshots(QmlHarness &qml, QQuickItem *view, const QString &name)
{
    for (const char *theme : {"Light", "Dark"}) {
        AppSettings::shared().setThemeRaw(theme);
        // Gives the view time to take on the new colours before the picture is taken.
        qml.settle(100);
        QVERIFY(!qml.screenshot(view, name + "-" + QString(theme).toLower()).isNull());
    }
    // The theme is a shared setting, so the steps after this one would otherwise go on in dark.
    AppSettings::shared().setThemeRaw("Light");
    qml.settle();
}

// False both for a hidden item and for one that does not exist, so a check that something is not
// shown also passes when the name is misspelt. An item inside a hidden parent counts as hidden as
// well, while opacity plays no part.
bool shown(QQuickItem *root, const char *name)
{
    QQuickItem *i = item(root, name);
    return i && i->isVisible();
}

// Builds the body of a chat completion reply: one choice whose message content is the given text,
// and token counts. attribution() queues it on the local server as the provider's answer.
QByteArray openAIAnswer(const QString &text)
{
    const QJsonObject body{
        {"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", text}}}}}},
        {"usage", QJsonObject{{"prompt_tokens", 10}, {"completion_tokens", 5}}},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

} // namespace

class TestDuplicatesView : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }

    // Two groups with known totals: three copies of 84 MB waste 168 MB and two of 12 MB waste 12
    // MB, which gives the "180 MB" that states() expects. The first group also carries the awkward
    // cases: a name that looks like markup, a name too long for its column, and a copy without a
    // date.
    QList<DuplicateGroup> fixtureGroups() const
    {
        // Read once, so that both deck files get exactly the same date. That tie is what makes the
        // choice of the original fall back on the name in cards().
        const QDateTime now = QDateTime::currentDateTime();
        return {exactGroup("a", {member(home() + "/Downloads/<b>x&amp;<i>.mov", 84'000'000, now.addDays(-3)),
                                 member(home() + "/Movies/Exports/<b>x&amp;<i>.mov", 84'000'000, now.addDays(-40)),
                                 member("/srv/archive/" + QString("a-really-long-file-name-of-a-video-export-").repeated(6) + "final.mov",
                                        84'000'000)}),
                exactGroup("b", {member(home() + "/Documents/deck.pdf", 12'000'000, now.addDays(-1)),
                                 member(home() + "/Downloads/deck (1).pdf", 12'000'000, now.addDays(-1))})};
    }
    // One pair of different sizes, so the similar mode has exactly one group to count.
    QList<SimilarFileFinder::Group> fixtureSimilar() const
    {
        const QDateTime now = QDateTime::currentDateTime();
        return {similarGroup({member(home() + "/Pictures/beach.jpg", 3'400'000, now.addDays(-60)),
                              member(home() + "/Downloads/beach-small.jpg", 420'000, now.addDays(-2))})};
    }

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    // Runs before each test function and each data row. The language is set because the tests
    // compare visible English texts, and the new router keeps a settings window requested in one
    // test from showing up in the next.
    void init()
    {
        TestSandbox::current()->reset();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        AppRouter::resetShared();
    }

    // A search of a large home finds thousands of groups: the screen makes the cards of
    // the groups in view (and a few around), not one per group, and a card further down
    // is made once the list is scrolled to it. Both modes, each with its own cards.
    void cardsAreMadeAsTheyComeIntoView_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("summary");
        // Each of the 400 groups holds two files of 1 MB, of which one is surplus: 400 times 1 MB
        // is the 400 MB in the summary.
        QTest::newRow("exact") << "Exact" << "exactCard" << "400 groups wasting 400 MB";
        QTest::newRow("similar") << "Similar" << "similarCard" << "400 similar groups";
    }
    void cardsAreMadeAsTheyComeIntoView()
    {
        QFETCH(QString, mode);
        QFETCH(QString, card);
        QFETCH(QString, summary);
        Script script;
        // The number goes into each file name, so a name tells which group a card belongs to. The
        // comparison of the first and last cards below depends on it.
        for (int i = 0; i < 400; ++i) {
            const QString folder = home() + QStringLiteral("/Documents/set%1").arg(i);
            const QList<DuplicateFile> pair{member(folder + QStringLiteral("/a%1.pdf").arg(i), 1'000'000),
                                            member(folder + QStringLiteral("/b%1.pdf").arg(i), 1'000'000)};
            script.exact << exactGroup(QStringLiteral("g%1").arg(i), pair);
            script.similar << similarGroup(pair);
        }
        VM vm(script.services(), {});
        vm.setModeRaw(mode);
        // Both scans run for either row; the mode just decides which of the two result lists the
        // screen shows.
        vm.scanExact({"/fixture"});
        vm.scanSimilar("/fixture");
        QTRY_VERIFY(!vm.isScanning() && !vm.isScanningSimilar());
        QmlHarness qml;
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 760));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(1000, 760));
        qml.settle();
        QCOMPARE(item(view, "summary")->property("text").toString(), summary);
        // Gathers the file names inside the cards that exist at this moment, so two calls can be
        // compared to see whether the cards have changed.
        auto shownNames = [&] {
            QSet<QString> names;
            for (QQuickItem *c : allNamed(view, card))
                for (QQuickItem *name : allNamed(c, "fileName"))
                    names << name->property("text").toString();
            return names;
        };
        const qsizetype made = allNamed(view, card).size();
        // The lower bound matters as much as the upper one: with a wrong card name the count would
        // be 0, and "fewer than 40" alone would still pass.
        QVERIFY2(made > 0 && made < 40, qPrintable(QStringLiteral("%1 cards made").arg(made)));
        const QSet<QString> first = shownNames();

        QQuickItem *list = item(view, "resultsScroll");
        QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtEnd"));
        qml.settle();
        // Counted again after the jump, because cards left behind at the top must not pile up on
        // the way to the end.
        QVERIFY(allNamed(view, card).size() < 40);
        const QSet<QString> last = shownNames();
        // An empty set shares nothing with any other set, so without this line the next check
        // would pass on a list that shows no cards.
        QVERIFY(!last.isEmpty());
        QVERIFY2(!last.intersects(first), qPrintable(QStringList(first.values()).join(' ') + " | " + QStringList(last.values()).join(' ')));
        QVERIFY(qml.report().isEmpty());
    }

    // The screen of each mode in each situation, light and dark.
    void states_data()
    {
        // Two themes, two modes and five situations give 20 rows, tagged like
        // "exact-first-scan-light". The tag also names the screenshot, so it has to stay unique.
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("situation");
        for (const char *theme : {"Light", "Dark"})
            for (const char *mode : {"Exact", "Similar"})
                for (const char *situation : {"never", "first-scan", "later-scan", "nothing", "groups"})
                    QTest::newRow(qPrintable(QStringLiteral("%1-%2-%3").arg(QString(mode).toLower(), situation,
                                                                           QString(theme).toLower())))
                        << QString(theme) << QString(mode) << QString(situation);
    }
    // "never" has not scanned, "first-scan" is held in its first search, "later-scan" is held in a
    // new search with earlier results still listed, "nothing" has finished without a find and
    // "groups" has finished with some. The expectations below are worked out from these names.
    void states()
    {
        QFETCH(QString, theme);
        QFETCH(QString, mode);
        QFETCH(QString, situation);
        AppSettings::shared().setThemeRaw(theme);
        const bool similar = mode == "Similar";

        Script script;
        if (situation != "nothing") {
            script.exact = fixtureGroups();
            script.similar = fixtureSimilar();
        }
        VM vm(script.services(), {});
        vm.setModeRaw(mode);
        // This scan runs to its end before any gate exists, which is what gives "later-scan" its
        // earlier results.
        if (situation == "later-scan" || situation == "nothing" || situation == "groups") {
            vm.scanExact({"/fixture"});
            vm.scanSimilar("/fixture");
            QTRY_VERIFY(!vm.isScanning() && !vm.isScanningSimilar());
        }
        QmlHarness qml;
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 760));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(1000, 760));
        QQuickItem *button = item(view, "actionButton");
        if (situation == "first-scan" || situation == "later-scan") {
            // Set only now, so the scan above was not held back. They stay closed for the rest of
            // the test, so the scan cannot finish while the screen is being checked; the Script's
            // destructor opens them.
            script.exactGate = std::make_unique<QSemaphore>();
            script.similarGate = std::make_unique<QSemaphore>();
            QMetaObject::invokeMethod(button, "activated");
            // Checked straight after the button, with no waiting: the view model must report the
            // scan as running as soon as it is started.
            QVERIFY(similar ? vm.isScanningSimilar() : vm.isScanning());
        }
        qml.settle(100);

        const bool running = situation == "first-scan" || situation == "later-scan";
        // The idle page stays up during a first scan, as there are no results to show yet. In a
        // later scan the old results stay instead, so the idle page and the result list swap
        // places between the two.
        QCOMPARE(shown(view, "idleState"), situation == "never" || situation == "first-scan");
        QCOMPARE(shown(view, "progress"), running);
        if (running)
            QCOMPARE(item(view, "progress")->property("label").toString(),
                     similar ? QStringLiteral("Finding similar images…") : QStringLiteral("Scanning for duplicates…"));
        QCOMPARE(shown(view, "resultsScroll"), situation != "never" && situation != "first-scan");
        const bool results = situation == "groups" || situation == "later-scan";
        QCOMPARE(shown(view, "summary"), results);
        QCOMPARE(shown(view, "attributionLoader"), results && !similar);
        // An exact card has a "copies" label and a similar card a "count" label. The fixtures hold
        // two exact groups and one similar group, hence 2 and 1, and the label of the other mode
        // must not appear.
        QCOMPARE(visibleNamed(view, "copies").size(), results && !similar ? 2 : 0);
        QCOMPARE(visibleNamed(view, "count").size(), results && similar ? 1 : 0);
        const QString phase = button->property("phase").toString();
        const QString title = button->property("title").toString();
        const QString caption = button->property("caption").toString();
        if (situation == "never") {
            QCOMPARE(phase, QStringLiteral("idle"));
            QCOMPARE(title, similar ? QStringLiteral("Find Similar") : QStringLiteral("Scan for Duplicates"));
        } else if (running) {
            QCOMPARE(phase, QStringLiteral("working"));
        } else {
            QCOMPARE(phase, QStringLiteral("done"));
            QCOMPARE(title, QStringLiteral("Scan Again"));
            if (situation == "nothing")
                QCOMPARE(caption, similar ? QStringLiteral("No similar images found") : QStringLiteral("No duplicates found"));
            else
                QCOMPARE(caption, similar ? QStringLiteral("1 similar group") : QStringLiteral("2 groups wasting 180 MB"));
        }
        if (results && !similar)
            QCOMPARE(item(view, "summary")->property("text").toString(), QStringLiteral("2 groups wasting 180 MB"));
        if (results && similar)
            QCOMPARE(item(view, "summary")->property("text").toString(), QStringLiteral("1 similar group"));
        // A file name from disk shows as it is, never as markup.
        if (results && !similar) {
            // The text property reads the same whether or not the tags are interpreted, so the
            // format is checked too: 0 is Qt's plain text. Should no row carry this name, the flag
            // stays false and the test fails.
            bool literal = false;
            for (QQuickItem *name : visibleNamed(view, "fileName"))
                if (name->property("text").toString() == QLatin1String("<b>x&amp;<i>.mov"))
                    literal = name->property("textFormat").toInt() == 0;
            QVERIFY(literal);
        }
        qml.settle(200);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        QVERIFY(!qml.screenshot(view, QStringLiteral("duplicates-%1").arg(QTest::currentDataTag())).isNull());
        // Deleted while the view model it is bound to is still alive.
        delete view;
        AppSettings::shared().setThemeRaw("Light");
    }

    // Both scans running show one progress view, labelled for the images.
    void bothScansRunning()
    {
        Script script;
        // Both gates are in place before the scans start, so neither can finish before the screen
        // is checked.
        script.exactGate = std::make_unique<QSemaphore>();
        script.similarGate = std::make_unique<QSemaphore>();
        VM vm(script.services(), {});
        QmlHarness qml;
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 760));
        QVERIFY(view);
        vm.scanHome();
        vm.scanSimilarHome();
        qml.settle();
        // No mode is chosen in this test, so the label for the images comes from both scans
        // running and not from a switch to the similar mode.
        QCOMPARE(visibleNamed(view, "progress").size(), 1);
        QCOMPARE(item(view, "progress")->property("label").toString(), QStringLiteral("Finding similar images…"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        delete view;
    }

    // The similar images in German: their counts, sizes and labels in German form.
    void similarImagesInGerman()
    {
        AppSettings::shared().setThemeRaw("Dark");
        // Chosen before the view model and the screen are built, so their texts are made in German
        // from the start.
        AppSettings::shared().setLanguage("de");
        Script script;
        script.similar = fixtureSimilar();
        VM vm(script.services(), {});
        vm.setModeRaw("Similar");
        vm.scanSimilar("/fixture");
        QTRY_VERIFY(!vm.isScanningSimilar());
        QmlHarness qml;
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 760));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(1000, 760));
        qml.settle(200);
        QCOMPARE(item(view, "summary")->property("text").toString(), QStringLiteral("1 Gruppe ähnlicher Bilder"));
        const QStringList found = GermanScreenCheck::findings(view, QStringLiteral("similar images"));
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        QVERIFY(!qml.screenshot(view, QStringLiteral("duplicates-similar-de-dark")).isNull());
        delete view;
        AppSettings::shared().setLanguage("en");
        AppSettings::shared().setThemeRaw("Light");
    }

    // One session worked through in order. Each step starts from what the last one left behind,
    // and the records in the Script keep growing, so moving a step changes the counts and lists
    // expected after it.
    void controls()
    {
        Script script;
        script.exact = fixtureGroups();
        VM vm(script.services(), {});
        QmlHarness qml;
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 760));
        QVERIFY(view);
        // Remove All needs groups in either list.
        QVERIFY(!item(view, "removeAll")->isEnabled());
        vm.scanExact({"/fixture"});
        QTRY_VERIFY(vm.hasScanned());
        QVERIFY(item(view, "removeAll")->isEnabled());

        // Switching the mode starts nothing and keeps each mode's results.
        vm.setModeRaw("Similar");
        qml.settle();
        QVERIFY(!vm.isScanning() && !vm.isScanningSimilar());
        QVERIFY(shown(view, "idleState"));
        // The similar list is empty here; the exact groups found earlier are what keep the button
        // enabled.
        QVERIFY(item(view, "removeAll")->isEnabled());
        // Every location item starts an exact scan, also in the similar mode.
        QQuickItem *location = item(view, "locationMenu");
        QMetaObject::invokeMethod(location, "open");
        const QVariantList entries = view->findChild<QQuickItem *>("locationMenu")->property("entries").toList();
        QStringList kinds;
        for (const QVariant &e : entries) {
            const QVariantMap m = e.toMap();
            kinds << (m.value("divider").toBool() ? QStringLiteral("—") : m.value("title").toString());
        }
        // No volume here but the start-up one and the home folder.
        QCOMPARE(kinds, (QStringList{"Home", "—", "Choose Folder…"}));
        QMetaObject::invokeMethod(location, "choose", Q_ARG(QVariant, QVariant(QStringLiteral("home"))));
        // The first root is "/fixture" from the scan above, so the choice of the home folder makes
        // it two.
        QTRY_COMPARE(script.exactRoots.size(), 2);
        QCOMPARE(script.exactRoots.last(), Folders::home());
        QVERIFY(script.similarRoots.isEmpty());
        // The part after "volume:" is the folder to scan, so "volume:/media/disk" must reach the
        // finder as "/media/disk".
        QMetaObject::invokeMethod(location, "choose", Q_ARG(QVariant, QVariant(QStringLiteral("volume:/media/disk"))));
        QTRY_COMPARE(script.exactRoots.last(), QStringLiteral("/media/disk"));
        QTRY_VERIFY(!vm.isScanning());
        vm.setModeRaw("Exact");
        qml.settle();
        QCOMPARE(visibleNamed(view, "copies").size(), 2);

        // A filter matching nothing: an empty summary, the note, and the button still
        // counting every group.
        vm.setTypeFilterRaw("Code");
        qml.settle();
        QCOMPARE(item(view, "summary")->property("text").toString(), QStringLiteral("0 groups wasting 0 KB"));
        QVERIFY(shown(view, "emptyType"));
        QCOMPARE(visibleNamed(view, "copies").size(), 0);
        QCOMPARE(item(view, "actionButton")->property("caption").toString(), QStringLiteral("2 groups wasting 0 KB"));
        screenshots(qml, view, "duplicates-filter-no-match");
        vm.setTypeFilterRaw("All types");
        qml.settle();

        // The single-file dialog: cancel clears the file and removes nothing; the
        // buttons call the right removal.
        QQuickItem *single = item(view, "singleConfirm");
        // A copy rather than a reference, because the removal below changes the view model's
        // groups while the path is still needed.
        const DuplicateFile first = vm.groups().first().files.first();
        vm.requestDelete(first.id.toString(QUuid::WithoutBraces), false);
        qml.settle();
        QVERIFY(single->isVisible());
        // The question names the file it is about.
        QCOMPARE(single->property("title").toString(), QStringLiteral("Delete \u201c%1\u201d?").arg(first.name));
        screenshots(qml, view, "duplicates-single-dialog");
        QMetaObject::invokeMethod(single, "chosen", Q_ARG(QString, "cancel"));
        QVERIFY(!vm.pendingDelete());
        QVERIFY(!single->isVisible());
        placeOnDisk(first.path);
        vm.requestDelete(first.id.toString(QUuid::WithoutBraces), false);
        QMetaObject::invokeMethod(single, "chosen", Q_ARG(QString, "shred"));
        // The removal does not happen within the click, so the record is polled. Comparing the
        // whole list also shows that the cancelled request before it shredded nothing.
        QTRY_COMPARE(script.shredded, QStringList{first.path});
        QVERIFY(script.trashed.isEmpty());
        // A copy in Downloads: everything below Documents is the user's own and stays.
        const DuplicateFile other = [&vm] {
            // Looks for the copy by its folder instead of its position, so the order of the files
            // in the group does not matter.
            for (const DuplicateFile &f : vm.groups().last().files)
                if (f.path.contains(QLatin1String("/Downloads/")))
                    return f;
            return vm.groups().last().files.first();
        }();
        placeOnDisk(other.path);
        vm.requestDelete(other.id.toString(QUuid::WithoutBraces), false);
        QMetaObject::invokeMethod(single, "chosen", Q_ARG(QString, "trash"));
        QTRY_COMPARE(script.trashed, QStringList{other.path});

        // The bulk dialog.
        QQuickItem *bulk = item(view, "bulkConfirm");
        QMetaObject::invokeMethod(item(view, "removeAll"), "clicked");
        qml.settle();
        QVERIFY(bulk->isVisible());
        screenshots(qml, view, "duplicates-bulk-dialog");
        QMetaObject::invokeMethod(bulk, "chosen", Q_ARG(QString, "cancel"));
        QVERIFY(!bulk->isVisible());
        // Still the one file trashed on its own above: cancelling the bulk dialog has added
        // nothing.
        QCOMPARE(script.trashed.size(), 1);
        // Created before the removal starts, so the signal is counted however quickly it comes.
        QSignalSpy removals(&vm, &VM::removalFinished);
        QMetaObject::invokeMethod(item(view, "removeAll"), "clicked");
        QMetaObject::invokeMethod(bulk, "chosen", Q_ARG(QString, "moveAll"));
        QVERIFY(vm.isRemoving());
        QVERIFY(removals.wait());
        qml.settle();
        // Never a blank page after "Remove All": the result line says what happened.
        QVERIFY(shown(view, "removalResult"));
        QVERIFY(!item(view, "removalResult")->property("message").toString().isEmpty());
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        delete view;
    }

    void cards()
    {
        Script script;
        script.exact = fixtureGroups();
        // Shares a path with the first file of the exact group "b" but has an id of its own, which
        // lets the test see whether a star chosen in one mode leaks into the other.
        script.similar = {similarGroup({member(script.exact[1].files[0].path, 12'000'000),
                                        member(home() + "/Pictures/other.pdf", 12'000'000)})};
        VM vm(script.services(), {});
        vm.scanExact({"/fixture"});
        vm.scanSimilar("/fixture");
        QTRY_VERIFY(vm.hasScanned() && vm.hasScannedSimilar());
        QmlHarness qml;
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 900));
        QVERIFY(view);
        qml.settle();
        // Writes one character for each visible row, top to bottom, with "*" for the kept copy. At
        // first that is "-*-*-": rows 0 to 2 are the group of three, where the copy from 40 days
        // ago wins over the one from 3 days ago and the undated one, and rows 3 and 4 are the deck
        // pair.
        auto stars = [&] {
            QStringList out;
            for (QQuickItem *b : visibleNamed(view, "keepButton"))
                out << (b->property("symbol").toString() == "star.fill" ? "*" : "-");
            return out.join("");
        };
        // Cards in waste order: the 3-copy group, then the pair. Unchosen, the original
        // stays: the oldest copy, and of two of one date the one without " (1)".
        QCOMPARE(stars(), QStringLiteral("-*-*-"));
        QList<QQuickItem *> keeps = visibleNamed(view, "keepButton");
        // Row 4 is "deck (1).pdf". Its star must take the place of the one on row 3 and leave the
        // first group alone.
        QMetaObject::invokeMethod(keeps[4], "clicked");
        qml.settle();
        QCOMPARE(stars(), QStringLiteral("-*--*"));
        QCOMPARE(visibleNamed(view, "keepButton")[4]->property("help").toString(), QStringLiteral("This copy will be kept"));
        QCOMPARE(visibleNamed(view, "keepButton")[3]->property("help").toString(),
                 QStringLiteral("Keep this copy when removing duplicates"));
        // The similar card holds the same path; its star did not move.
        vm.setModeRaw("Similar");
        qml.settle();
        // In the exact mode this path has just lost its star to the other copy, yet here it still
        // has one: the choice belongs to the group, not to the path.
        QCOMPARE(stars(), QStringLiteral("*-"));
        vm.setModeRaw("Exact");
        qml.settle();
        // The starred file removed on its own: the first remaining one is starred.
        placeOnDisk(vm.groups()[0].files[0].path);
        // The file waiting for confirmation is then also made the keeper, so what gets removed is
        // the starred copy itself. The group must not be left without a star.
        vm.requestDelete(vm.groups()[0].files[0].id.toString(QUuid::WithoutBraces), false);
        vm.setKeeper("a", vm.groups()[0].files[0].id);
        vm.confirmPendingDelete(false);
        QTRY_COMPARE(vm.groups()[0].files.size(), 2);
        qml.settle();
        QCOMPARE(stars(), QStringLiteral("*--*"));

        // The undated row's size column sits 80 points further right.
        QList<QQuickItem *> sizes = visibleNamed(view, "fileSize");
        // Taken from the sorted groups because the rows on screen follow that order. With the
        // Downloads copy gone, row 0 is the dated copy in Movies and row 1 the undated one with
        // the long name.
        const QList<DuplicateFile> files = vm.sortedGroups()[0].files;
        QVERIFY(!files[1].modified.has_value() && files[0].modified.has_value());
        // The two labels sit in different rows, so their positions are compared in scene
        // coordinates and not relative to their own parents.
        const qreal dated = sizes[0]->mapToScene(QPointF(0, 0)).x();
        const qreal undated = sizes[1]->mapToScene(QPointF(0, 0)).x();
        QCOMPARE(undated - dated, 80.0);
        // Long names are cut in the middle.
        QCOMPARE(visibleNamed(view, "fileName")[1]->property("elide").toInt(), int(Qt::ElideMiddle));
        // The elide mode alone just says how a name would be cut; this shows that the long name
        // really is cut at this width.
        QVERIFY(visibleNamed(view, "fileName")[1]->property("truncated").toBool());

        // The largest listed waste fills its bar; a filter rescales the bars.
        QList<QQuickItem *> bars = visibleNamed(view, "wasteBar");
        // After the removal the first group wastes 84 MB and the deck pair 12 MB, so the second
        // bar must stay below full.
        QCOMPARE(bars[0]->property("fraction").toDouble(), 1.0);
        QVERIFY(bars[1]->property("fraction").toDouble() < 1.0);
        vm.setTypeFilterRaw("Documents");
        qml.settle();
        // Fetched again, since the filter changes which cards exist and the earlier pointers may
        // no longer be valid. The deck pair is now the largest waste listed, so its bar goes up to
        // 1.
        bars = visibleNamed(view, "wasteBar");
        QCOMPARE(bars.size(), 1);
        QCOMPARE(bars[0]->property("fraction").toDouble(), 1.0);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        delete view;
    }

    // A member that is the same file as another, or whose name is not valid text, says
    // why under its path and offers no removal; the others keep their buttons.
    void rowsThatCannotBeRemovedSayWhy_data()
    {
        // The texts are written out in full for each language; %1 is filled with the path of the
        // other name of the same file.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("sameFile");
        QTest::addColumn<QString>("notText");
        QTest::newRow("en") << "en"
                            << "The same file as %1 (another name or mount of it), not a copy: it cannot be removed by itself."
                            << "Its name is not valid text, so it cannot be removed here safely. Use the file manager.";
        QTest::newRow("de") << "de"
                            << "Dieselbe Datei wie %1 (ein anderer Name oder eine andere Einhängung), keine Kopie: Sie "
                               "lässt sich nicht allein entfernen."
                            << "Ihr Name ist kein gültiger Text, daher lässt sie sich hier nicht sicher entfernen. "
                               "Verwende den Dateimanager.";
    }
    void rowsThatCannotBeRemovedSayWhy()
    {
        QFETCH(QString, language);
        QFETCH(QString, sameFile);
        QFETCH(QString, notText);
        AppSettings::shared().setLanguage(language);
        DuplicateFile photo = member(home() + "/Projects/photos/x.jpg", 4'000'000);
        DuplicateFile view = member(home() + "/Projects/photos-view/x.jpg", 4'000'000);
        DuplicateFile copy = member(home() + "/Projects/elsewhere/x.jpg", 4'000'000);
        DuplicateFile odd = member(home() + QString::fromUtf8("/Projects/odd-\uFFFD.jpg"), 4'000'000);
        // Device and inode together tell whether two paths are one file. All four share device 7,
        // but only photo and view share inode 100 as well, so copy on the same device still counts
        // as a real copy.
        photo.device = view.device = copy.device = odd.device = 7;
        photo.inode = view.inode = 100;
        copy.inode = 101;
        odd.inode = 102;
        // The byte 0xff is not valid UTF-8, so the path shown has the replacement character U+FFFD
        // in its place and does not lead back to the file. The raw path keeps the bytes as they
        // are on disk.
        odd.rawPath = QFile::encodeName(home()) + "/Projects/odd-\xff.jpg";
        Script script;
        script.exact = {exactGroup("g", {photo, view, copy, odd})};
        VM vm(script.services(), {});
        vm.scanExact({"/fixture"});
        QTRY_VERIFY(vm.hasScanned());
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 1000));
        QVERIFY(root);
        qml.settle();
        QStringList notes;
        for (QQuickItem *n : visibleNamed(root, "fileNote"))
            notes << n->property("text").toString();
        // Three notes for four rows: photo and view each name the other, odd gets the note about
        // its name, and copy has none.
        QCOMPARE(notes, (QStringList{sameFile.arg(view.path), sameFile.arg(photo.path), notText}));
        QStringList removable;
        // Opacity is checked as well because a button faded out completely still counts as
        // visible.
        for (QQuickItem *b : visibleNamed(root, "removeButton"))
            removable << (b->isEnabled() && b->opacity() > 0 ? "yes" : "no");
        QCOMPARE(removable, (QStringList{"no", "no", "yes", "no"}));
        QStringList revealable;
        for (QQuickItem *b : visibleNamed(root, "revealButton"))
            revealable << (b->isEnabled() ? "yes" : "no");
        // The two names of one file can still be shown in the file manager; only the row whose
        // name is not valid text cannot.
        QCOMPARE(revealable, (QStringList{"yes", "yes", "yes", "no"}));
        for (const char *theme : {"Light", "Dark"}) {
            AppSettings::shared().setThemeRaw(theme);
            qml.settle(100);
            QVERIFY(!qml.screenshot(root, "duplicates-unremovable-" + language + "-" + QString(theme).toLower()).isNull());
        }
        AppSettings::shared().setThemeRaw("Light");
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        delete root;
    }

    // The attribution panel against a local provider.
    void attribution()
    {
        LocalHttpServer server;
        AISettings &ai = AISettings::shared();
        ai.setAiEnabled(true);
        ai.setProvider(AIProviderType::ollama);
        ai.applyProviderDefaults();
        // Set after the provider's defaults, so that the local server's address is the one left in
        // force.
        ai.setBaseURL(server.url("/v1"));
        Script script;
        // One group more than the 30 that go into a question, so the cut can be seen: f0 to f29
        // are asked about and f30 is left out.
        for (int i = 0; i < 31; ++i)
            script.exact << exactGroup(QString::number(i), {member(home() + QStringLiteral("/w/f%1.bin").arg(i), 2'000'000),
                                                            member(QStringLiteral("/srv/f%1.bin").arg(i), 2'000'000)});
        VM vm(script.services(), {});
        vm.scanExact({"/fixture"});
        QTRY_VERIFY(vm.hasScanned());
        // Changes the order on screen to show that the question does not follow it. In a plain
        // text order "f30.bin" comes before "f4.bin" and would end up among the first 30.
        vm.setSortRaw("Name");
        QmlHarness qml;
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 900));
        QVERIFY(view);
        qml.settle();
        QQuickItem *panel = item(view, "attributionLoader")->property("item").value<QQuickItem *>();
        QVERIFY(panel);
        // Reads the engine from the panel at each call instead of keeping a pointer to it.
        auto engine = [&] { return panel->property("engine").value<QObject *>(); };
        QVERIFY(engine());
        QQuickItem *pill = item(view, "askPill");

        // Switched off: the alert, and its Settings button asks for the settings window.
        ai.setAiEnabled(false);
        QMetaObject::invokeMethod(pill, "clicked");
        qml.settle();
        QVERIFY(shown(view, "aiOffAlert"));
        QSignalSpy settings(&AppRouter::shared(), &AppRouter::showSettingsChanged);
        QMetaObject::invokeMethod(item(view, "aiOffAlert"), "chosen", Q_ARG(QString, "settings"));
        QCOMPARE(settings.size(), 1);
        QVERIFY(AppRouter::shared().showSettings());
        QVERIFY(!shown(view, "aiOffAlert"));
        // With the assistant switched off, the click must not have sent anything.
        QVERIFY(server.requests().isEmpty());
        ai.setAiEnabled(true);

        // The first 30 groups in stored order, paths below home as "~/…".
        server.enqueue(Response::json(200, openAIAnswer("**Exports** from a video editor.")));
        // The reply is queued before the click, so it is ready when the request arrives.
        QMetaObject::invokeMethod(pill, "clicked");
        QTRY_VERIFY(engine()->property("hasText").toBool());
        const QJsonArray messages = QJsonDocument::fromJson(server.lastRequest().body).object()["messages"].toArray();
        QCOMPARE(messages[0].toObject()["content"].toString(), VM::attributionSystemPrompt());
        const QString user = messages[1].toObject()["content"].toString();
        QVERIFY(user.startsWith("Which app or project created each duplicate group, and should I remove the extra copies?\n\n2 copies of \"f0.bin\""));
        // Each group adds one "N copies of" line, and the opening question does not contain these
        // words, so the count equals the number of groups sent.
        QCOMPARE(user.count(" copies of "), 30);
        QVERIFY(user.contains("\n    ~/w/f29.bin\n    /srv/f29.bin"));
        // The path of the home folder must not appear anywhere in the text sent to the provider.
        QVERIFY(!user.contains("f30.bin") && !user.contains(home()));
        qml.settle();
        QVERIFY(shown(view, "answerHeader") && shown(view, "answerScroll") && shown(view, "warning"));
        screenshots(qml, view, "duplicates-exact-answer");

        // Collapse keeps the header; asking while collapsed stays collapsed.
        QMetaObject::invokeMethod(item(view, "expandButton"), "clicked");
        qml.settle();
        QVERIFY(shown(view, "answerHeader") && !shown(view, "answerScroll") && !shown(view, "warning"));
        QCOMPARE(item(view, "expandButton")->property("help").toString(), QStringLiteral("Expand"));
        server.enqueue(Response::json(200, openAIAnswer("Second answer.")));
        QMetaObject::invokeMethod(pill, "clicked");
        // Waits for the new text itself, because the first answer has already been there and
        // "hasText" could be true before the second one arrives.
        QTRY_COMPARE(engine()->property("text").toString(), QStringLiteral("Second answer."));
        qml.settle();
        QVERIFY(shown(view, "answerHeader") && !shown(view, "answerScroll"));
        // Close, then ask: the new answer comes expanded; a long one scrolls in 170 points.
        QMetaObject::invokeMethod(item(view, "closeButton"), "clicked");
        qml.settle();
        QVERIFY(!shown(view, "answerHeader"));
        // Forty paragraphs are far taller than the 170 points allowed, so the height check below
        // meets the limit and the content has to scroll.
        server.enqueue(Response::json(200, openAIAnswer(QStringLiteral("A long line of reasons.\n\n").repeated(40))));
        QMetaObject::invokeMethod(pill, "clicked");
        QTRY_VERIFY(engine()->property("hasText").toBool());
        qml.settle();
        QQuickItem *scroll = item(view, "answerScroll");
        QVERIFY(scroll->isVisible());
        QCOMPARE(scroll->height(), 170.0);
        QVERIFY(scroll->property("contentHeight").toDouble() > 170.0);

        // The similar mode and back: a new panel without the answer.
        vm.setModeRaw("Similar");
        qml.settle();
        vm.setModeRaw("Exact");
        qml.settle();
        // Fetched again from the loader: leaving the exact mode drops the old panel, and the
        // pointer taken at the start must not be used any more.
        panel = item(view, "attributionLoader")->property("item").value<QQuickItem *>();
        QVERIFY(!panel->property("engine").value<QObject *>()->property("hasText").toBool());
        QVERIFY(!shown(view, "answerHeader"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        delete view;
    }
};

// The test class is declared in a .cpp file, so the code moc generates for its Q_OBJECT has to be
// included here, after the class.
BRINMOOR_TEST_MAIN(TestDuplicatesView)
#include "tst_duplicates_view.moc"
