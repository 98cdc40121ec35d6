/*
 * Checks the search for mail and photo folders, the view model that lists and removes them, and
 * the QML screen on top. The scan tests lay out files in a sandboxed home and run the real search.
 * The view model tests pass callbacks in a Services struct, so a test can hold a scan, deny access
 * or refuse a move to the Trash. The screen tests put the same view model behind a QML view, press
 * its controls by object name and read properties back. Language, theme and undo history are
 * shared between tests, so init() resets the language and the undo history before each one.
 */
#include "ScreenBackdrop.h"
#include "FakeServices.h"
#include "FixtureTree.h"
#include "HomeOnlyTrashBin.h"
#include "QmlHarness.h"
#include "QuickTree.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "engine/ProgressTracker.h"
#include "engine/TrashUndo.h"
#include "modules/folders/MailPhotoListModel.h"
#include "modules/folders/MailPhotoScan.h"
#include "modules/folders/MailPhotoViewModel.h"
#include "platform/Folders.h"
#include "platform/TrashBin.h"
#include "settings/AppSettings.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

namespace {

// Keeps the order of the rows, so a comparison with the result checks order as well as content.
QStringList names(const QList<MailPhotoItem> &items)
{
    QStringList out;
    for (const MailPhotoItem &item : items)
        out << item.name;
    return out;
}

// Makes a row without touching the disk. Each call draws a new id, and without a path the row
// points below /nowhere.
MailPhotoItem item(const QString &name, qint64 size, MailPhotoItem::Kind kind, const QString &path = {})
{
    // The values are matched to the fields by position, and the path comes before the name here,
    // unlike in the parameters.
    return {QUuid::createUuid(), path.isEmpty() ? QStringLiteral("/nowhere/") + name : path, name, size,
            QStringLiteral("note of ") + name, kind};
}

// The third argument gives the root object a stateName property that follows the screen's own, so
// the tests can read the state from the view itself.
const QByteArray backdrop = screenOnBackdrop("MailPhotoViewModel", "MailPhotoView", "    readonly property string stateName: screen.stateName\n");

// Searches all descendants by objectName and gives null when there is no match. It follows QObject
// parents, not the visual tree; the controls inside the rows are looked up with visibleNamed()
// instead.
QObject *child(QObject *root, const char *name)
{
    return root->findChild<QObject *>(QString::fromLatin1(name));
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot ending in _data
// supplies the rows for the slot of the same name without the ending.
class TestMailPhoto : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    // Runs before each test function and again before each data row, so rows do not see one
    // another's files.
    void init()
    {
        TrashUndo::resetShared();
        TestSandbox::current()->reset();
        Service<TrashBin>::set(std::make_unique<HomeOnlyTrashBin>());
        // noteText() leaves German set after its last rows, while later tests compare English
        // texts.
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }
    void cleanupTestCase() { TrashUndo::resetShared(); }

    // The scan on homes of both shapes: the Part's Library layout and a Linux desktop's.
    void scan_data()
    {
        QTest::addColumn<QStringList>("sized");     // "relative path:bytes"
        QTest::addColumn<QStringList>("folders");   // empty folders
        QTest::addColumn<QStringList>("expected");  // "name|relative path" largest first

        QTest::newRow("nothing exists") << QStringList() << QStringList() << QStringList();
        // Both folders get the same display name, so only the path in the expected text tells the
        // rows apart. The one with 16384 bytes comes before the one with 8192.
        QTest::newRow("both legacy caches, same name")
            << QStringList{"Library/Caches/com.apple.Photos/a:8192", "Library/Caches/com.apple.PhotoApps/b:16384"}
            << QStringList()
            << QStringList{"Photos Cache (legacy)|Library/Caches/com.apple.PhotoApps",
                           "Photos Cache (legacy)|Library/Caches/com.apple.Photos"};
        // The two versions hold 4096 bytes each, so size cannot decide between them and the row
        // pins the order of a tie. Attachments directly below Library/Mail and the lower-case v8
        // must give no row.
        QTest::newRow("only upper-case V folders, V10 before V9")
            << QStringList{"Library/Mail/V10/MailData/Attachments/1/a.pdf:4096",
                           "Library/Mail/V9/MailData/Attachments/2/b.pdf:4096",
                           "Library/Mail/MailData/Attachments/c.pdf:4096",
                           "Library/Mail/v8/MailData/Attachments/d.pdf:4096"}
            << QStringList()
            << QStringList{"Mail Attachments (V10)|Library/Mail/V10/MailData/Attachments",
                           "Mail Attachments (V9)|Library/Mail/V9/MailData/Attachments"};
        // V10 has mail data but no Attachments folder, and V9 has an Attachments folder with
        // nothing in it. An empty folder counts as zero bytes and is left out like a missing one.
        QTest::newRow("version without attachments or with an empty folder")
            << QStringList{"Library/Mail/V10/MailData/Envelope Index:4096"}
            << QStringList{"Library/Mail/V9/MailData/Attachments"} << QStringList();
        QTest::newRow("a 0-byte cache gives nothing, a 1-byte cache a row")
            << QStringList{"Library/Containers/com.apple.mail/Data/Library/Caches/x:1",
                           "Library/Containers/com.apple.Photos/Data/Library/Caches/empty:0"}
            << QStringList()
            << QStringList{"Mail Cache|Library/Containers/com.apple.mail/Data/Library/Caches"};
        // The files are listed in exactly the reverse of the expected order and all have 4096
        // bytes. The result therefore depends on a sort that keeps equal sizes in the order in
        // which the scan looked at the locations.
        QTest::newRow("equal sizes keep their order: caches, versions, downloads")
            << QStringList{"Library/Containers/com.apple.mail/Data/Library/Mail Downloads/a:4096",
                           "Library/Mail/V2/MailData/Attachments/a:4096",
                           "Library/Caches/com.apple.Photos/a:4096",
                           "Library/Containers/com.apple.mail/Data/Library/Caches/a:4096"}
            << QStringList()
            << QStringList{"Mail Cache|Library/Containers/com.apple.mail/Data/Library/Caches",
                           "Photos Cache (legacy)|Library/Caches/com.apple.Photos",
                           "Mail Attachments (V2)|Library/Mail/V2/MailData/Attachments",
                           "Mail Downloads|Library/Containers/com.apple.mail/Data/Library/Mail Downloads"};
        // The Inbox is the largest file at 65536 bytes and would lead the list if the mail store
        // were counted. The rows name the top cache folder, such as .cache/shotwell, however deep
        // the file lies.
        QTest::newRow("a Linux desktop: mail and photo caches, never the mail store")
            << QStringList{".cache/thunderbird/abc.default/cache2/entries/1:8192",
                           ".cache/shotwell/thumbs/thumbs128/t.jpg:12288",
                           ".var/app/org.gnome.Evolution/cache/evolution/mail/x:4096",
                           ".thunderbird/abc.default/Mail/Local Folders/Inbox:65536"}
            << QStringList()
            << QStringList{"Shotwell Cache|.cache/shotwell", "Thunderbird Cache|.cache/thunderbird",
                           "Evolution Cache|.var/app/org.gnome.Evolution/cache"};
    }
    // Builds the home from the row's data, runs the real scan on it and compares name, path and
    // order in one go.
    void scan()
    {
        QFETCH(QStringList, sized);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, expected);
        FixtureTree tree(home());
        for (const QString &entry : std::as_const(sized)) {
            // Splits at the last colon: "a/b:8192" gives the path "a/b" and the size 8192.
            const qsizetype colon = entry.lastIndexOf(':');
            tree.sizedFile(entry.left(colon), entry.mid(colon + 1).toLongLong());
        }
        for (const QString &folder : std::as_const(folders))
            tree.folder(folder);

        const QList<MailPhotoItem> found = scanMailAndPhotos();
        QStringList got;
        for (const MailPhotoItem &item : found) {
            // The path is taken relative to the sandbox home, so the expected texts need not know
            // where the sandbox lies.
            got << item.name + '|' + QDir(home()).relativeFilePath(item.path);
            QVERIFY(item.sizeBytes > 0);
            QVERIFY(!item.id.isNull());
            // The kind is derived from the name: "Mail Attachments (V10)" and "Mail Downloads"
            // must be attachments, all other rows caches. removal() shows what hangs on it, as
            // attachments cannot be removed.
            QCOMPARE(item.kind, item.name.startsWith("Mail Attachments") || item.name == "Mail Downloads"
                                    ? MailPhotoItem::Kind::attachments
                                    : MailPhotoItem::Kind::cache);
        }
        QCOMPARE(got, expected);
    }

    // The notes of the locations read in the chosen language; an unknown one as it is.
    void noteText_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("shown");
        QTest::newRow("en") << "en" << "Safe — rebuilds automatically" << "Safe — rebuilds automatically";
        QTest::newRow("de") << "de" << "Safe — rebuilds automatically" << "Sicher — wird automatisch neu aufgebaut";
        // Asked for in German, so the unchanged text shows that the lookup found nothing, not
        // merely that English was in use.
        QTest::newRow("unknown") << "de" << "Something else" << "Something else";
    }
    void noteText()
    {
        QFETCH(QString, language);
        QFETCH(QString, note);
        QFETCH(QString, shown);
        AppSettings::shared().setLanguage(language);
        QCOMPARE(MailPhotoListModel::noteText(note), shown);
    }

    // An id belongs to one scan. One kept from an earlier scan does not match the row for the same
    // folder in a later one.
    void everyScanGivesNewIds()
    {
        FixtureTree tree(home());
        tree.sizedFile(".cache/evolution/x", 4096);
        const QList<MailPhotoItem> first = scanMailAndPhotos();
        const QList<MailPhotoItem> second = scanMailAndPhotos();
        // The sizes are checked before first() is called, because first() must not be used on an
        // empty list.
        QCOMPARE(first.size(), 1);
        QCOMPARE(second.size(), 1);
        QVERIFY(first.first().id != second.first().id);
    }

    // Without access nothing starts; granted, the next press scans. A newer scan's
    // result wins over a late older one.
    void accessAndScanOrder()
    {
        bool access = false;
        // The result is picked by the number of the call, so call 0 gives "old" and call 1 gives
        // "new". A third scan would read past the end of the list.
        QList<QList<MailPhotoItem>> results{{item("old", 10, MailPhotoItem::Kind::cache)},
                                            {item("new", 20, MailPhotoItem::Kind::cache)}};
        // Atomic because the scan callback counts on a worker thread while the test reads on its
        // own.
        std::atomic_int calls = 0;
        MailPhotoViewModel::Services services;
        services.hasAccess = [&] { return access; };
        // Declared before the view model, as are the other locals the callbacks capture by
        // reference, so they outlive it.
        QSemaphore firstMayFinish;
        services.scan = [&]() -> QList<MailPhotoItem> {
            const int call = calls++;
            if (call == 0)
                firstMayFinish.acquire(); // the first scan is slow
            return results.at(call);
        };
        MailPhotoViewModel vm(services);
        // Watches the model for the rest of the test and reports a broken row signal or index as a
        // test failure.
        QAbstractItemModelTester tester(vm.list(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy scanning(&vm, &MailPhotoViewModel::isScanningChanged);

        // A refused start must leave no trace: no state change, no signal and no call of the scan.
        QVERIFY(!vm.startScan());
        QVERIFY(!vm.isScanning());
        QVERIFY(!vm.hasScanned());
        QCOMPARE(scanning.count(), 0);
        QCOMPARE(calls.load(), 0);

        access = true;
        QVERIFY(vm.startScan());
        QVERIFY(vm.isScanning());
        QVERIFY(vm.startScan()); // a press while scanning starts nothing more
        // Waits until the slow scan has taken call 0. Otherwise the newer scan could take that
        // number and block at the semaphore itself.
        QTRY_COMPARE(calls.load(), 1);
        vm.scan(); // a newer scan overtakes the slow one
        QTRY_COMPARE(vm.hasScanned(), true);
        QCOMPARE(names(vm.items()), QStringList{"new"});
        // Scanning counts as over once the newest result is in, although the older worker is still
        // blocked.
        QVERIFY(!vm.isScanning());
        firstMayFinish.release();
        // Runs the event loop for 50 ms so that the late "old" result has time to arrive; without
        // the wait the next check would prove nothing.
        QTest::qWait(50);
        QCOMPARE(names(vm.items()), QStringList{"new"});
        QCOMPARE(calls.load(), 2);
    }

    // Removal: a cache moves to the Trash with undo; attachments, protected folders and
    // failed moves stay; a vanished folder leaves.
    void removal()
    {
        FixtureTree tree(home());
        const QString cache = tree.folder(".cache/thunderbird");
        tree.sizedFile(".cache/thunderbird/p/cache2/a", 8192);
        const QString attachments = tree.folder("Library/Mail/V10/MailData/Attachments");
        tree.sizedFile("Library/Mail/V10/MailData/Attachments/a.pdf", 4096);
        const QString stuck = tree.folder(".cache/shotwell");
        tree.sizedFile(".cache/shotwell/t", 4096);

        MailPhotoViewModel::Services services;
        services.scan = [] { return scanMailAndPhotos(); };
        services.hasAccess = [] { return true; };
        // Stands in for a failing move: a path in this list is turned down before the real move is
        // tried, so its folder stays untouched.
        QStringList refused{stuck};
        services.moveToTrash = [&refused](const QString &path) {
            return !refused.contains(path) && TrashUndo::moveToTrash(path, QStringLiteral("Mail & Photos"));
        };
        MailPhotoViewModel vm(services);
        QAbstractItemModelTester tester(vm.list(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(vm.startScan());
        QTRY_VERIFY(vm.hasScanned());
        QCOMPARE(vm.itemCount(), 3);
        // remove() takes the id as text without braces. A path that has no row gives an empty
        // string.
        auto idOf = [&vm](const QString &path) {
            for (const MailPhotoItem &i : vm.items())
                if (i.path == path)
                    return i.id.toString(QUuid::WithoutBraces);
            return QString();
        };

        QVERIFY(!vm.remove(idOf(attachments)));
        QVERIFY(QFileInfo::exists(attachments));
        QVERIFY(!vm.remove(idOf(stuck)));
        QVERIFY(QFileInfo::exists(stuck));
        QCOMPARE(vm.itemCount(), 3);

        // Reset just before the successful removal, so the totals below come from this one alone.
        ProgressTracker::resetShared();
        QVERIFY(vm.remove(idOf(cache)));
        QVERIFY(!QFileInfo::exists(cache));
        QCOMPARE(vm.itemCount(), 2);
        // Counted once, and said with Undo.
        QVERIFY(ProgressTracker::shared().totalFreed() >= 8192);
        // A folder counts as one item, however many files are in it.
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 1);
        QVERIFY(vm.lastRemoval().value("message").toString().startsWith("Moved 1 item"));
        QVERIFY(vm.lastRemoval().value("canUndo").toBool());
        QCoreApplication::sendPostedEvents(); // the move is recorded on the next turn of the loop
        TrashUndo::shared().commitPending();
        const auto operation = TrashUndo::shared().lastOperation();
        QVERIFY(operation.has_value());
        QCOMPARE(operation->label, QStringLiteral("Mail & Photos"));
        // The folder comes back with a delay, hence the retrying check below.
        TrashUndo::shared().undoLast();
        QTRY_VERIFY(QFileInfo::exists(cache + "/p/cache2/a"));

        // A folder that is gone by the time of the press leaves the list.
        QVERIFY(QDir(stuck).removeRecursively());
        // This path is still in the refused list and was kept at the earlier attempt. The row
        // leaves now because the folder is missing.
        vm.remove(idOf(stuck));
        // Undo brought the Thunderbird cache back on disk but not into the list, so the
        // attachments are the single row left.
        QCOMPARE(names(vm.items()), QStringList{"Mail Attachments (V10)"});
    }

    void screen_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("dark");
        // Seven states in two themes make 14 rows. The tag, such as "rescan-dark", also becomes
        // part of the screenshot's name.
        for (const char *state : {"idle", "accessAlert", "accessAlertPane", "firstScan", "results", "rescan", "nothingFound"}) {
            QTest::addRow("%s-light", state) << QString::fromLatin1(state) << false;
            QTest::addRow("%s-dark", state) << QString::fromLatin1(state) << true;
        }
    }
    // Walks one screen through the states: each state name decides which steps run and where the
    // walk stops for its screenshot.
    void screen()
    {
        QFETCH(QString, state);
        QFETCH(bool, dark);
        AppSettings::shared().setThemeRaw(dark ? "Dark" : "Light");
        // The sizes test the decimal units on screen: 734003200 bytes read as 734 MB and 52428800
        // as 52.4 MB. The third row covers a size of zero and a name that looks like markup.
        const QList<MailPhotoItem> three{
            item("Photos Cache", 734003200, MailPhotoItem::Kind::cache),
            item("Mail Attachments (V10)", 52428800, MailPhotoItem::Kind::attachments),
            item("<b>Mail Cache</b>", 0, MailPhotoItem::Kind::cache)};
        QSemaphore gate;
        bool block = false;
        MailPhotoViewModel::Services services;
        const bool accessAlert = state.startsWith("accessAlert");
        // Reads the state anew at each call instead of using the constant above. That is how the
        // end of the test grants access, by changing the state.
        services.hasAccess = [&state] { return !state.startsWith("accessAlert"); };
        // The alert offers the system's settings only where there is a pane to open.
        const bool pane = state == "accessAlertPane";
        int paneOpened = 0;
        services.hasAccessSettings = [pane] { return pane; };
        services.openAccessSettings = [&paneOpened] { ++paneOpened; };
        services.scan = [&]() -> QList<MailPhotoItem> {
            if (block)
                gate.acquire();
            return state == "nothingFound" ? QList<MailPhotoItem>() : three;
        };
        QStringList revealed;
        services.reveal = [&revealed](const QString &path) { revealed << path; };
        MailPhotoViewModel vm(services);
        QAbstractItemModelTester tester(vm.list(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        QmlHarness qml;
        // The view model goes in as the property "vm" and lives on the stack, so it has to stay
        // alive as long as the view is used.
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(900, 700));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(900, 700));
        QObject *button = child(view, "actionButton");
        QVERIFY(button);
        QCOMPARE(button->property("title").toString(), QStringLiteral("Scan Mail & Photos"));

        if (accessAlert) {
            QMetaObject::invokeMethod(button, "activated");
            QVERIFY(child(view, "accessAlert")->property("visible").toBool());
            QVERIFY(!vm.isScanning());
            QCOMPARE(view->property("stateName").toString(), QStringLiteral("idle"));
            qml.settle(50);
            QStringList choices;
            // The open button is asked for first, so the texts come in a fixed order. Without a
            // settings pane it is not visible and the remaining button reads "OK".
            for (QQuickItem *choice : visibleNamed(view, "choice_open") + visibleNamed(view, "choice_cancel"))
                choices << choice->property("text").toString();
            QCOMPARE(choices, pane ? QStringList({"Open System Settings", "Not Now"}) : QStringList{"OK"});
        }
        // Every scan waits at the gate until the test lets it through.
        block = true;
        // With the gate closed the scan cannot finish, so the working phase can be checked without
        // a race.
        if (state != "idle" && !accessAlert) {
            QMetaObject::invokeMethod(button, "activated");
            QVERIFY(vm.isScanning());
            QCOMPARE(button->property("phase").toString(), QStringLiteral("working"));
            QCOMPARE(button->property("title").toString(), QStringLiteral("Scanning Mail & Photos…"));
        }
        if (state == "firstScan") {
            QCOMPARE(view->property("stateName").toString(), QStringLiteral("firstScan"));
            QVERIFY(child(view, "progress")->property("visible").toBool());
        } else if (state != "idle" && !accessAlert) {
            // One release lets exactly one scan through. The gate is then closed again, which
            // keeps the second scan of "rescan" waiting.
            gate.release();
            QTRY_VERIFY(vm.hasScanned());
            QVERIFY(!vm.isScanning());
            QCOMPARE(button->property("title").toString(), QStringLiteral("Scan Again"));
        }
        if (state == "results" || state == "rescan") {
            qml.settle(100);
            QCOMPARE(view->property("stateName").toString(), QStringLiteral("results"));
            QCOMPARE(button->property("caption").toString(), QStringLiteral("3 items found"));
            // Three rows have two dividers between them. The attachments row carries the read-only
            // badge, and the two caches have the trash buttons.
            QCOMPARE(visibleNamed(view, "divider").size(), 2);
            QCOMPARE(visibleNamed(view, "readOnlyBadge").size(), 1);
            QCOMPARE(visibleNamed(view, "trashButton").size(), 2);
            QCOMPARE(visibleNamed(view, "revealButton").size(), 3);
            QStringList sizes;
            for (QQuickItem *size : visibleNamed(view, "size"))
                sizes << size->property("text").toString();
            QCOMPARE(sizes, (QStringList{"734 MB", "52.4 MB", "0 KB"}));
            QVERIFY(child(view, "inlineBar")->property("hasContext").toBool());
            // Names from disk are shown as they are.
            bool literal = false;
            QList<QQuickItem *> all;
            visualTree(view, all);
            // A textFormat of 0 is plain text. With automatic or styled text the tags would vanish
            // and the name would show in bold.
            for (QQuickItem *i : std::as_const(all))
                if (i->property("text").toString() == QLatin1String("<b>Mail Cache</b>"))
                    literal = i->property("textFormat").toInt() == 0;
            QVERIFY(literal);
            QMetaObject::invokeMethod(visibleNamed(view, "revealButton").first(), "clicked");
            QCOMPARE(revealed, QStringList{three.first().path});
        }
        if (state == "rescan") {
            // The second scan waits at the gate, so progress and the earlier results must be
            // visible together.
            QMetaObject::invokeMethod(button, "activated");
            qml.settle(100);
            QVERIFY(child(view, "progress")->property("visible").toBool());
            QVERIFY(child(view, "listCard")->property("visible").toBool());
        }
        if (state == "nothingFound") {
            QCOMPARE(view->property("stateName").toString(), QStringLiteral("nothingFound"));
            QCOMPARE(button->property("caption").toString(), QStringLiteral("Nothing found"));
            QVERIFY(!child(view, "inlineBar")->property("hasContext").toBool());
        }
        qml.settle(200);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        // Taken before a waiting scan is let go, so "firstScan" and "rescan" are pictured while
        // busy.
        QVERIFY(!qml.screenshot(view, QStringLiteral("mailphoto-%1").arg(QTest::currentDataTag())).isNull());
        // The worker uses the gate and other locals of this function, so it has to finish before
        // they are destroyed.
        if (vm.isScanning()) {
            gate.release();
            QTRY_VERIFY(!vm.isScanning());
        }
        if (accessAlert) {
            // "Open System Settings" opens the pane; nothing else has one to open.
            QMetaObject::invokeMethod(child(view, "accessAlert"), "chosen", Q_ARG(QString, pane ? "open" : "cancel"));
            QCOMPARE(paneOpened, pane ? 1 : 0);
            // Called directly, past the alert: with a pane the count goes from 1 to 2, without one
            // the callback is not reached and it stays at 0.
            vm.openAccessSettings();
            QCOMPARE(paneOpened, pane ? 2 : 0);
            // Granted now: the next press scans.
            state = "results";
            // Released ahead of the press: the semaphore keeps the permit, so the coming scan
            // passes the gate at once.
            gate.release();
            QVERIFY(!child(view, "accessAlert")->property("visible").toBool());
            QMetaObject::invokeMethod(button, "activated");
            QTRY_VERIFY(vm.hasScanned());
        }
    }

    // Removing rows on the screen: the only cache leaves and the attachments stay;
    // removing the last row shows the nothing-found state.
    void removingRowsOnScreen()
    {
        // The scan gives a single cache row, so this one removal also empties the list.
        MailPhotoViewModel::Services services;
        services.hasAccess = [] { return true; };
        services.scan = [] {
            return QList<MailPhotoItem>{item("Mail Cache", 4096, MailPhotoItem::Kind::cache, "/tmp/gone-cache-a")};
        };
        // Reports success without moving anything; the test is about the row and the screen, not
        // the disk.
        services.moveToTrash = [](const QString &) { return true; };
        MailPhotoViewModel vm(services);
        QAbstractItemModelTester tester(vm.list(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QmlHarness qml;
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(900, 700));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(900, 700));
        QMetaObject::invokeMethod(child(view, "actionButton"), "activated");
        QTRY_VERIFY(vm.hasScanned());
        qml.settle(50);
        QCOMPARE(visibleNamed(view, "trashButton").size(), 1);
        QMetaObject::invokeMethod(visibleNamed(view, "trashButton").first(), "clicked");
        qml.settle(50);
        QCOMPARE(vm.itemCount(), 0);
        // The state follows from the empty list, so it is reached by removal as well as by a scan
        // without results.
        QCOMPARE(view->property("stateName").toString(), QStringLiteral("nothingFound"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }
};

// The test class is declared in a .cpp file, so the generated moc code has to be included below;
// without it the class has no meta-object code and does not link.
BRINMOOR_TEST_MAIN(TestMailPhoto)
#include "tst_mailphoto.moc"
