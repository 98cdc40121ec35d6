/*
 * Drives the protection screen with a real PrivacyViewModel whose services are fakes, and reads
 * back what the QML tree shows. screen() first sets preferences and fake data, then builds the
 * view model from them, loads the screen, and steps it into the state its data row names before
 * taking a picture. The fakes, the gate and the scripted scans are locals that the running scans
 * still use, so the test waits for scanning to end before it returns. browserSectionForms()
 * follows a single trace from scan to Trash with a file that really exists in the sandbox.
 */
#include "ScreenBackdrop.h"
#include "FakeServices.h"
#include "ProtectionFixtures.h"
#include "QmlHarness.h"
#include "QuickTree.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "modules/protection/MalwareScanner.h"
#include "modules/protection/PrivacyViewModel.h"
#include "settings/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace ProtectionFixtures;

namespace {

// The added line forwards the screen's stateName to the root item, which is where the tests read
// it with view->property("stateName").
const QByteArray backdrop = screenOnBackdrop("PrivacyViewModel", "ProtectionView", "    readonly property string stateName: screen.stateName\n");

// One entry for each visible item with that name, and an empty string where the item has no text.
// Comparing the list with an expected one therefore checks the number of items as well as their
// wording.
QStringList texts(QQuickItem *root, const QString &name)
{
    QStringList out;
    for (QQuickItem *item : visibleNamed(root, name))
        out << item->property("text").toString();
    return out;
}

// Whether some visible text shows exactly this string as plain text.
bool showsLiterally(QQuickItem *root, const QString &text)
{
    // The first visible item with this text decides. If it uses rich or automatic text the answer
    // is false, even though the string matches.
    QList<QQuickItem *> all;
    visualTree(root, all);
    for (QQuickItem *item : std::as_const(all))
        if (item->isVisible() && item->property("text").toString() == text)
            return item->property("textFormat").toInt() == Qt::PlainText;
    return false;
}

// Emits the signal by name instead of sending a mouse event, so the button's position in the
// window and any scrolling do not matter.
void press(QQuickItem *button) { QMetaObject::invokeMethod(button, "clicked"); }

} // namespace

class TestProtectionView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        // init() runs before each data row as well, so no row starts with the language or the
        // ignored paths that an earlier one left.
        TestSandbox::current()->reset();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }

    // Every state of the screen, in both appearances and both languages, checked and
    // saved as a picture.
    void screen_data()
    {
        addLookRows({"idle", "firstScan", "results", "malwareRunning", "malwareOff", "removeConfirm",
                     "emptyBrowser"});
    }
    void screen()
    {
        QFETCH(QString, state);
        const bool english = applyLook();
        // The preference is in place before the view model exists, so "malwareOff" is a starting
        // condition and not a switch made on a live screen.
        AppSettings::shared().setMalwareScanningEnabled(state != "malwareOff");
        // This one ignored path is what the single unignoreButton and the single ignoredPaths item
        // below count.
        MalwareScanner::ignore(QStringLiteral("/home/someone/.local/bin/helper-tool"));

        Fakes fakes;
        // The sizes are shown in decimal units: 5242880 bytes become 5.2 MB, 1048576 become 1 MB
        // and 0 becomes 0 KB. The "emptyBrowser" row leaves the list empty.
        if (state != "emptyBrowser")
            fakes.traces = {trace("Chrome Cookies", 5242880), trace("Firefox History", 1048576),
                            trace("Recent Documents", 0)};
        if (!fakes.traces.isEmpty()) {
            fakes.traces[0].note = QStringLiteral("\u26A0\uFE0F Logs you out of websites"); // a note the table does not know
            // The prefix goes in front of a note the screen can translate, so the expected German
            // text has both halves translated.
            fakes.traces[2].note = PrivacyScanner::leftoverPrefix + fakes.traces[2].note;
        }
        // The first name contains markup on purpose, to show that a file name is drawn as typed.
        // It keeps the fixture's own kind and source, while the second finding gets a foreign
        // source below.
        fakes.quick = {finding("<b>x</b>", "/home/someone/Downloads/<b>x</b>"),
                       finding("Genieo.app", "/home/someone/Applications/Genieo.app")};
        fakes.quick[1].kind = QStringLiteral("Adware");
        fakes.quick[1].source = QStringLiteral("Example feed"); // a source the program does not know
        fakes.manifest = {quarantined("MacKeeper.pkg"), quarantined("Installer.dmg")};
        // 734003200 bytes give "734 MB" in the first row of the card; the second item keeps a size
        // that shows as "0 KB".
        fakes.manifest[0].sizeBytes = 734003200;
        Gate gate;
        auto services = fakes.services();
        // A copy of the fake scan, taken before the member is replaced. Calling
        // services.scanTraces from inside the new function would make it call itself.
        const auto traces = services.scanTraces;
        services.scanTraces = [&](bool leftovers) {
            gate.pass();
            return traces(leftovers);
        };
        ScriptedMalwareScans scans;
        scans.install(services);
        // The scripts are used up in the order they are added: the first belongs to the full scan
        // that leaves a report of 2140 files, the second to the quick scan that "malwareRunning"
        // catches in progress.
        auto earlier = scans.add({}, 2140);
        auto running = scans.add({}, 0);
        // Built only now, because the gate and the scripted scans must already be in the services
        // it receives.
        PrivacyViewModel vm(services);

        QmlHarness qml;
        const QSize size(1000, state == "results" || state == "malwareOff" ? 1500 : 760);
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, size);
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(size));
        QObject *button = child(view, "actionButton");
        QVERIFY(button);

        if (state == "idle") {
            QCOMPARE(view->property("stateName").toString(), QStringLiteral("idle"));
            QVERIFY(child(view, "idleState")->property("visible").toBool());
            QVERIFY(!child(view, "scroller")->property("visible").toBool());
            QCOMPARE(button->property("title").toString(), english ? QStringLiteral("Scan for Threats")
                                                                   : QStringLiteral("Nach Bedrohungen suchen"));
            QVERIFY(!child(view, "inlineBar")->property("hasContext").toBool());
        }
        if (state == "firstScan") {
            // The gate is closed before the button is pressed. Otherwise the fake scan could
            // finish within the 50 ms and the screen would already show its results.
            gate.closed = true;
            QMetaObject::invokeMethod(button, "activated");
            qml.settle(50);
            QCOMPARE(view->property("stateName").toString(), QStringLiteral("firstScan"));
            QCOMPARE(button->property("phase").toString(), QStringLiteral("working"));
            QVERIFY(child(view, "progress")->property("visible").toBool());
            QVERIFY(child(view, "malwareCard")->property("visible").toBool());
            // A visible quarantine card is accepted here only with a count above zero; a hidden
            // one passes whatever the count is.
            QVERIFY(!child(view, "quarantineCard")->property("visible").toBool() || vm.quarantinedCount() > 0);
            QVERIFY(!child(view, "browserSection")->property("visible").toBool());
            if (english)
                QCOMPARE(texts(view, "malwareStatus"),
                         QStringList{"Scanning startup items, apps, downloads and data folders…"});
        }
        if (state != "idle" && state != "firstScan") {
            // An earlier on-demand scan left its report.
            if (state != "malwareOff") {
                // This scan must end before the main one starts, so that its line is already there
                // as the last report when the results appear. With scanning turned off there is no
                // such report.
                vm.startMalwareScan(MalwareScanScope::full);
                earlier->gate.open();
                QTRY_VERIFY(!vm.malwareScanning());
            }
            QMetaObject::invokeMethod(button, "activated");
            QTRY_VERIFY(vm.hasScanned());
            qml.settle(100);
            QCOMPARE(view->property("stateName").toString(), QStringLiteral("results"));
            QCOMPARE(button->property("phase").toString(), QStringLiteral("done"));
            // Two findings and three traces make "2 threats · 3 privacy items". With malware
            // scanning off the same two findings are not counted, and without traces the second
            // number drops to 0.
            if (english)
                QCOMPARE(button->property("caption").toString(), state == "malwareOff"
                                                                     ? QStringLiteral("0 threats · 3 privacy items")
                                                                     : state == "emptyBrowser"
                                                                     ? QStringLiteral("2 threats · 0 privacy items")
                                                                     : QStringLiteral("2 threats · 3 privacy items"));
            QVERIFY(child(view, "quarantineCard")->property("visible").toBool());
            // Two rows need one divider between them, so the card has two restore buttons and a
            // single divider.
            QCOMPARE(visibleNamed(view, "restoreButton").size(), 2);
            QCOMPARE(visibleNamed(view, "quarantineDivider").size(), 1);
            QVERIFY(texts(view, "quarantineDetail").first().endsWith(" · 734 MB"));
            QVERIFY(texts(view, "quarantineDetail").last().endsWith(" · 0 KB"));
            QCOMPARE(visibleNamed(view, "unignoreButton").size(), 1);
            QVERIFY(!texts(view, "sourcesNote").first().isEmpty());
        }
        if (state == "results" || state == "removeConfirm" || state == "malwareRunning") {
            // Findings are divided differently from quarantine and trace rows: two findings have
            // two dividers, one for each row, where three traces have two.
            QCOMPARE(visibleNamed(view, "findingDivider").size(), 2);
            QVERIFY(showsLiterally(view, QStringLiteral("<b>x</b>")));
            QVERIFY(!child(view, "cleanLabel")->property("visible").toBool());
            if (english)
                QCOMPARE(texts(view, "reportLine"), QStringList{"Full scan · 2140 files · 1.2 s · no findings"});
        }
        if (state == "results") {
            QVERIFY(child(view, "browserCard")->property("visible").toBool());
            QCOMPARE(visibleNamed(view, "traceDivider").size(), 2);
            // The mark follows the note. The replaced note with the warning sign gets the warning
            // mark; the other two get the safe mark, the one with the leftover prefix included.
            QCOMPARE(visibleNamed(view, "warningMark").size(), 1);
            QCOMPARE(visibleNamed(view, "safeMark").size(), 2);
            // German writes the decimal comma, and a whole number has no decimals in either
            // language.
            const QStringList sizes = english ? QStringList{"5.2 MB", "1 MB", "0 KB"} : QStringList{"5,2 MB", "1 MB", "0 KB"};
            QCOMPARE(texts(view, "traceSize"), sizes);
            QVERIFY(child(view, "inlineBar")->property("hasContext").toBool());
            if (english)
                QCOMPARE(texts(view, "malwareStatus"), QStringList{"2 suspicious items found — review below."});
            // Known kinds and sources in the screen's language; a feed's own as it names them.
            QStringList kinds = texts(view, "kindLine");
            // Sorted first, so the comparison holds whatever order the screen lists the findings
            // in.
            kinds.sort();
            const QStringList expectedKinds =
                english ? QStringList{"Adware · Example feed", "Suspicious startup item · Startup-item check"}
                        : QStringList{"Adware · Example feed", "Verdächtiger Autostart-Eintrag · Prüfung der Autostart-Einträge"};
            QCOMPARE(kinds, expectedKinds);
            // Known trace notes too, with the leftover prefix; an unknown note as found.
            const QStringList notes = english
                ? QStringList{"\u26A0\uFE0F Logs you out of websites", "Safe \u2014 no logout",
                              "App not installed \u2014 leftover data. Safe \u2014 no logout"}
                : QStringList{"\u26A0\uFE0F Logs you out of websites", "Sicher \u2014 keine Abmeldung",
                              "App nicht installiert \u2014 Datenreste. Sicher \u2014 keine Abmeldung"};
            QCOMPARE(texts(view, "traceNote"), notes);
        }
        if (state == "malwareRunning") {
            // Starts the second scripted scan. Its gate is not opened in this test, so the scan is
            // still in progress while the checks below run.
            press(visibleNamed(view, "quickScanButton").first());
            QTRY_COMPARE(vm.malwareCurrentPath(), QStringLiteral("/scan/2"));
            qml.settle(50);
            QCOMPARE(visibleNamed(view, "progressRow").size(), 1);
            QCOMPARE(visibleNamed(view, "scopeButtons").size(), 0);
            QCOMPARE(texts(view, "malwarePath"), QStringList{"/scan/2"});
            if (english) {
                QCOMPARE(texts(view, "malwareProgress"), QStringList{"Scanning… 3 files"});
                // The last finished report stays on screen while a new scan runs; it is not
                // cleared at the start.
                QCOMPARE(texts(view, "reportLine"), QStringList{"Full scan · 2140 files · 1.2 s · no findings"});
            }
            // The same two findings counted two dividers above, so a running scan hides the
            // finding rows.
            QCOMPARE(visibleNamed(view, "findingDivider").size(), 0);
        }
        if (state == "malwareOff") {
            // Turning scanning off takes away the controls and the findings, but the ignored paths
            // stay, so they can still be edited.
            QCOMPARE(visibleNamed(view, "scanControls").size(), 0);
            QCOMPARE(visibleNamed(view, "findingDivider").size(), 0);
            QCOMPARE(visibleNamed(view, "ignoredPaths").size(), 1);
            if (english)
                QCOMPARE(texts(view, "malwareStatus"),
                         QStringList{"Malware scanning is turned off in Settings → Scanning."});
        }
        if (state == "removeConfirm") {
            // Removing always asks first; Cancel changes nothing.
            press(visibleNamed(view, "removeButton").last());
            qml.settle(50);
            QVERIFY(child(view, "removeAlert")->property("visible").toBool());
            QVERIFY(vm.hasPendingMalware());
            QCOMPARE(vm.malwareCount(), 2);
        }
        if (state == "emptyBrowser") {
            QCOMPARE(visibleNamed(view, "emptyReview").size(), 1);
            QCOMPARE(visibleNamed(view, "browserCard").size(), 0);
            QVERIFY(!child(view, "inlineBar")->property("hasContext").toBool());
        }

        qml.settle(200);
        // Asked after the state's own steps, so that a QML warning from any of them fails the row.
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        QVERIFY(!qml.screenshot(view, QStringLiteral("protection-%1").arg(QTest::currentDataTag())).isNull());

        // The alert is answered only after the picture is taken, so the picture shows it open.
        if (state == "removeConfirm") {
            QMetaObject::invokeMethod(child(view, "removeAlert"), "chosen", Q_ARG(QString, "cancel"));
            QVERIFY(!vm.hasPendingMalware());
            QCOMPARE(vm.malwareCount(), 2);
            press(visibleNamed(view, "removeButton").last());
            QMetaObject::invokeMethod(child(view, "removeAlert"), "chosen", Q_ARG(QString, "trash"));
            // The sample's file is not on this disk: the removal finds it gone and says so.
            QVERIFY(fakes.moved.isEmpty());
            const QString message = vm.lastRemoval().value("message").toString();
            QVERIFY2(message.contains(english ? "Genieo.app (gone since the scan)" : "Genieo.app (seit der Suche verschwunden)"),
                     qPrintable(message));
            // A finding whose file has vanished still leaves the list, so 2 becomes 1 although
            // nothing went to the Trash.
            QCOMPARE(vm.malwareCount(), 1);
            QVERIFY(!child(view, "removeAlert")->property("visible").toBool());
        }
        // In "malwareRunning" the second script is still held and would not end by itself. The
        // trace gate is opened next for "firstScan", and the wait then keeps the locals alive
        // until no scan uses them.
        if (vm.malwareScanning())
            vm.cancelMalwareScan();
        gate.open(5);
        QTRY_VERIFY(!vm.isScanning());
    }

    // The browser section's three forms: nothing before a scan; after it the card; once
    // its only row went to the Trash, the empty state.
    void browserSectionForms()
    {
        Fakes fakes;
        const QString history = TestSandbox::current()->home() + QStringLiteral("/.config/google-chrome/Default/History");
        QVERIFY(QDir().mkpath(QFileInfo(history).absolutePath()));
        QFile file(history);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("db") == 2);
        file.close();
        // The trace carries the path of the file written above, and that same path must turn up in
        // fakes.moved.
        fakes.traces = {trace("Chrome History", 4096, history)};
        PrivacyViewModel vm(fakes.services());
        QmlHarness qml;
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(900, 900));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(900, 900));
        QCOMPARE(child(view, "browserSection")->property("form").toString(), QStringLiteral("none"));
        vm.startScan();
        QTRY_VERIFY(vm.hasScanned());
        qml.settle(50);
        QCOMPARE(child(view, "browserSection")->property("form").toString(), QStringLiteral("card"));
        QCOMPARE(visibleNamed(view, "traceDivider").size(), 0); // one row: no divider
        // Unlike removing a finding, this button acts at once: the file has moved without any
        // alert being answered.
        press(visibleNamed(view, "traceTrashButton").first());
        qml.settle(50);
        QCOMPARE(fakes.moved, QStringList{history});
        // The result line tells what went, with Undo.
        QCOMPARE(visibleNamed(view, "removalResult").size(), 1);
        // The section changes form without another scan, because the removed trace leaves the view
        // model's list.
        QCOMPARE(child(view, "browserSection")->property("form").toString(), QStringLiteral("empty"));
        QCOMPARE(visibleNamed(view, "emptyReview").size(), 1);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included here, under the
// name of this source file.
BRINMOOR_TEST_MAIN(TestProtectionView)
#include "tst_protection_view.moc"
