/*
 * Drives the settings screen through its loaded view and its view model, and compares what is
 * shown, what is stored and what lies on disk. The services are replaced and a local HTTPS server
 * is started once per run; the home and the shared test state are reset before each test and each
 * data row, so no row builds on the one before. A test prepares stored values first, then loads a
 * screen, selects a tab, works the controls by their object names and reads back texts and
 * settings. Changes made behind the view's back are followed by settle() so that the bindings
 * catch up before a text is read.
 */
#include "FakeServices.h"
#include "FixtureTree.h"
#include "HomeOnlyTrashBin.h"
#include "LocalHttpsServer.h"
#include "SettingsScreen.h"
#include "TestMain.h"

#include "assistant/AISettings.h"
#include "engine/HistoryLog.h"
#include "modules/protection/MalwareFeed.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "settings/SystemServices.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimeZone>

using Response = LocalHttpsServer::Response;

namespace {

// What the settings did to the real-time monitor, in order.
QStringList &monitorCalls()
{
    // One list for the whole process, handed out by reference: the two recorders installed in
    // initTestCase() append to the same list that init() clears and the tests compare.
    static QStringList calls;
    return calls;
}

// A file that cannot be opened gives the marker "<missing>", so a comparison can tell it from an
// existing empty file, which gives an empty array.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The keys of a JSON object in the order the file writes them.
QStringList keyOrder(const QByteArray &json, int indent)
{
    // Only keys at one depth are collected. QJsonDocument indents by four spaces per level, so 4
    // picks the keys of the outermost object and 12 those of objects inside one of its arrays,
    // whose braces stand at 8.
    QStringList keys;
    // The multiline option lets ^ match at the start of each line. Without it only the first line,
    // the opening brace, could match and the list would stay empty.
    const QRegularExpression key(QStringLiteral("^ {%1}\"([A-Za-z]+)\":").arg(indent),
                                 QRegularExpression::MultilineOption);
    // A key is kept where it first appears: two history entries with the same four keys give four
    // names, not eight.
    for (const auto &m : key.globalMatch(QString::fromUtf8(json)))
        if (!keys.contains(m.captured(1)))
            keys << m.captured(1);
    return keys;
}

} // namespace

// QtTest runs the private slots in the order of their declaration, and a slot ending in _data
// supplies the rows for its namesake. The one object lives through all of them, and the server
// with it.
class TestSettingsTabs : public QObject
{
    Q_OBJECT

    LocalHttpsServer *server = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        // The fakes go in before the home-only trash bin, so nothing installed by this call can
        // take that bin's place.
        TestSandbox::installFakeServices();
        Service<TrashBin>::set(std::make_unique<HomeOnlyTrashBin>());
        // Both monitor actions only write down their name, so no real monitoring runs and a test
        // can compare the exact sequence of calls.
        SettingsViewModel::setMonitorControl({[] { monitorCalls() << "start"; }, [] { monitorCalls() << "stop"; }});
        // The server is a child of the test object and is deleted with it. Should it not listen,
        // the failed check in initTestCase() makes QtTest skip the tests.
        server = new LocalHttpsServer(this);
        QVERIFY(server->isListening());
    }
    // Runs before each test function and again before each data row. Whatever a test changes in
    // shared state must be undone here, because a failing check returns at once and skips the rest
    // of its function.
    void init()
    {
        SettingsScreen::freshHome();
        monitorCalls().clear();
        // deleteEverything() makes the secret store refuse removals; if it stopped halfway, the
        // refusal would otherwise carry over.
        fake<MemorySecretStore>().failRemovals.clear();
        // Feed downloads get the TLS configuration that belongs to the local server, so its https
        // address can be fetched. The other transfer settings keep their defaults.
        MalwareFeed::Transfer transfer;
        transfer.tls = LocalHttpsServer::trustingConfiguration();
        MalwareFeed::setTransfer(transfer);
    }
    // Also runs after a failed test, so a window that openAISettingsTwice() did not get to release
    // is not left in the shared controller.
    void cleanup() { AISettingsWindowController::shared().releaseWindow(); }

    // --- Assistant -----------------------------------------------------------------

    void assistantDefaults()
    {
        // Nothing is stored beforehand, so the values checked here are the defaults of a new home.
        SettingsScreen s;
        // On failure the message is the QML report, which tells why the view did not load. The
        // later calls need a loaded view.
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        s.select("zelvie");
        QCOMPARE(s.item("nameField")->property("text").toString(), QString());
        QVERIFY(s.isOn("enableSwitch"));
        QVERIFY(!s.isOn("autoSwitch"));
        QCOMPARE(s.text("persona"), QStringLiteral("Your assistant is Zelvie."));
        QCOMPARE(s.item("inputTokens")->property("value").toString(), QStringLiteral("0"));
        QCOMPARE(s.item("outputTokens")->property("value").toString(), QStringLiteral("0"));
        QCOMPARE(s.item("estimatedCost")->property("value").toString(), QStringLiteral("$0.0000"));
        // Edits are stored as typed.
        QQuickItem *field = s.item("nameField");
        // Setting the text from code does not count as typing and does not emit textEdited, so the
        // signal is invoked by hand to reach the handler that stores the name.
        field->setProperty("text", "  Ada ");
        QMetaObject::invokeMethod(field, "textEdited");
        // The spaces on both sides must survive: the name is not trimmed on its way into the
        // settings.
        QCOMPARE(UserDefaults::standard().value("app.userName").toString(), QStringLiteral("  Ada "));
        field->setProperty("text", "");
        QMetaObject::invokeMethod(field, "textEdited");
        // A removed key and a stored empty string both read as an empty QString, so either
        // satisfies this check.
        QCOMPARE(UserDefaults::standard().value("app.userName").toString(), QString());
    }

    void costText_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("cost");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("german");
        // The amount has four decimals and the currency sign stays in front in both languages;
        // only the separator differs. 0.00004 lies below half of the last decimal and rounds to
        // 0.0000.
        QTest::newRow("nothing") << "$" << 0.0 << "$0.0000" << "$0,0000";
        QTest::newRow("below the fourth decimal") << "$" << 0.00004 << "$0.0000" << "$0,0000";
        QTest::newRow("12.3") << "$" << 12.3 << "$12.3000" << "$12,3000";
        QTest::newRow("another currency") << "€" << 1.5 << "€1.5000" << "€1,5000";
    }
    void costText()
    {
        QFETCH(QString, currency);
        QFETCH(double, cost);
        QFETCH(QString, text);
        QFETCH(QString, german);
        // This first comparison needs English. It holds for each row because init() runs between
        // rows and undoes the German set below.
        QCOMPARE(SettingsViewModel::costText(currency, cost), text);
        // In German the decimal separator is a comma, whatever the system's language.
        AppSettings::shared().setLanguage("de");
        QCOMPARE(SettingsViewModel::costText(currency, cost), german);
    }

    void disclosure()
    {
        SettingsViewModel vm;
        // The spy is connected before the provider changes, or the signal would be missed. One
        // signal or several are both accepted.
        QSignalSpy changed(&vm, &SettingsViewModel::textsChanged);
        AISettings::shared().setProvider(AIProviderType::apple);
        QVERIFY(!changed.isEmpty());
        QVERIFY(vm.disclosure().startsWith("Prompts stay on this computer"));
        AISettings::shared().setProvider(AIProviderType::anthropic);
        // The provider's name comes from the settings rather than being written out, so the check
        // is about the sentence and the place of the name in it.
        QCOMPARE(vm.disclosure(), QStringLiteral("Prompts are sent directly from this computer to your chosen provider (%1). "
                                                 "There is no Brinmoor server. AI output can be wrong — verify it.")
                                      .arg(AISettings::shared().providerName()));
    }

    // Reset zeroes the three totals, nothing else; big totals keep all their digits.
    void usageReset()
    {
        // These two values stand beside the totals and are read again at the end, to show that the
        // reset does not reach them.
        UserDefaults::standard().setValue("ai.onDeviceAnswers", 7);
        UserDefaults::standard().setValue("ai.onDeviceJoules", 12.5);
        AISettings &ai = AISettings::shared();
        // This total does not fit in 32 bits, so a narrowing conversion or a display in exponent
        // form on the way to the text would change the digits compared below.
        ai.setTotalInputTokens(123456789012LL);
        ai.setTotalInputHitTokens(1000);
        ai.setTotalOutputTokens(2500000);
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        s.select("zelvie");
        QCOMPARE(s.item("inputTokens")->property("value").toString(), QStringLiteral("123456789012"));
        QCOMPARE(s.item("outputTokens")->property("value").toString(), QStringLiteral("2500000"));
        // The press must reach the shared settings, checked through ai, and also the loaded view,
        // checked through the cost, which falls to zero with the totals.
        QVERIFY(s.press("resetUsage"));
        QCOMPARE(ai.totalInputTokens(), 0);
        QCOMPARE(ai.totalInputHitTokens(), 0);
        QCOMPARE(ai.totalOutputTokens(), 0);
        QCOMPARE(s.item("estimatedCost")->property("value").toString(), ai.currency() + "0.0000");
        QCOMPARE(UserDefaults::standard().value("ai.onDeviceAnswers").toInt(), 7);
        QCOMPARE(UserDefaults::standard().value("ai.onDeviceJoules").toDouble(), 12.5);
    }

    // Open AI settings… opens the assistant settings window on every press.
    void openAISettingsTwice()
    {
        SettingsScreen s;
        // The shared controller gets this screen's QML engine before the first press, as it builds
        // its window with that engine.
        AISettingsWindowController::shared().setEngine(&s.qml.engine());
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        s.select("zelvie");
        QVERIFY(s.press("openAISettings"));
        // The window may appear only after some turns of the event loop, so the check is repeated
        // until it holds or times out.
        QTRY_VERIFY(AISettingsWindowController::shared().window() && AISettingsWindowController::shared().window()->isVisible());
        // The request flag must be down again after opening; left up, the second press would
        // change nothing and could open nothing.
        QVERIFY(!s.vm.showAISettings());
        AISettingsWindowController::shared().window()->close();
        // Closing only hides the window: the controller still has to hold it here, since the
        // pointer is used without a null check.
        QTRY_VERIFY(!AISettingsWindowController::shared().window()->isVisible());
        QVERIFY(s.press("openAISettings"));
        QTRY_VERIFY(AISettingsWindowController::shared().window()->isVisible());
        // Released while the screen is still alive, because the engine belongs to the screen and
        // goes away when this function returns.
        AISettingsWindowController::shared().releaseWindow();
    }

    // --- Scanning ------------------------------------------------------------------

    void feedUpdate_data()
    {
        QTest::addColumn<QString>("address"); // %1: the test server's https address
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("german"); // the same line after a change to German
        const QString failed = "Couldn't load that feed";
        const QString failedDe = "Dieser Feed konnte nicht geladen werden";
        // Three different failures share one message: an address of blanks, an http address, and a
        // valid JSON list without a single signature. The last row has two entries, hence "2
        // signatures loaded".
        QTest::newRow("spaces only") << "   " << QByteArray() << failed << failedDe;
        QTest::newRow("http") << "http://127.0.0.1:1/feed.json" << QByteArray() << failed << failedDe;
        QTest::newRow("empty list") << "%1feed.json" << QByteArray("[]") << failed << failedDe;
        QTest::newRow("good feed") << "%1feed.json"
                                   << QByteArray(R"([{"family":"A","kind":"Adware","patterns":["a"]},)"
                                                 R"({"family":"B","kind":"Trojan","patterns":["b"]}])")
                                   << "2 signatures loaded" << "2 Signaturen geladen";
    }
    void feedUpdate()
    {
        QFETCH(QString, address);
        QFETCH(QByteArray, body);
        QFETCH(QString, status);
        QFETCH(QString, german);
        // The server is shared by all tests, so the answer is set anew for each row. Rows whose
        // address has no %1 never ask it.
        server->setResponse("/feed.json", Response{200, body, {}, Response::Mode::complete, -1});
        // The server's address has to end in a slash, so that "%1feed.json" becomes a request for
        // /feed.json.
        AppSettings::shared().setMalwareFeedURL(address.contains("%1") ? address.arg(server->url().toString()) : address);
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        s.select("scanning");
        QVERIFY(s.press("updateDefinitions")); // enabled whenever the address is not empty
        // An address that is turned down at once may have its status set before press() returns,
        // so a running update and a finished one are both accepted here.
        QVERIFY(s.vm.updatingFeed() || s.vm.feedStatus() == status);
        // A real download over TLS takes place, so the limit is 20 seconds instead of QtTest's
        // usual five.
        QTRY_VERIFY_WITH_TIMEOUT(!s.vm.updatingFeed(), 20000);
        s.qml.settle();
        QCOMPARE(s.text("feedStatus"), status);
        QVERIFY(s.shown("feedStatus"));
        s.scrollTo("malwareSection");
        // Each run of characters other than a to z becomes one dash, which makes the tag fit for a
        // file name: "good feed" turns into "good-feed".
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[^a-z]+"), "-");
        s.screenshot("settings-feed-status-en-" + tag);
        // No second update is started, so the German line has to come from the result already held
        // and not from a text fixed when the download ended.
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        s.qml.settle();
        QCOMPARE(s.text("feedStatus"), german);
        s.scrollTo("malwareSection");
        s.screenshot("settings-feed-status-then-de-" + tag);
    }

    void feedButtonNeedsAnAddress()
    {
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        s.select("scanning");
        // No address is stored in a new home, which disables the button. Blanks would enable it
        // and fail only in the update, as the "spaces only" row shows.
        QVERIFY(!s.item("updateDefinitions")->isEnabled());
        QVERIFY(!s.shown("feedStatus"));
    }

    // The result of a feed update reaches the view model even when no view is left.
    void feedUpdateOutlivesTheView()
    {
        server->setResponse("/feed.json", Response{200, R"([{"family":"A","kind":"Adware","patterns":["a"]}])", {},
                                                   Response::Mode::complete, -1});
        AppSettings::shared().setMalwareFeedURL(server->url("/feed.json").toString());
        // The view model is part of the screen object, not of the view, so it stays alive when the
        // view is deleted below.
        auto s = std::make_unique<SettingsScreen>();
        QVERIFY2(s->load(), qPrintable(s->qml.report()));
        s->select("scanning");
        QVERIFY(s->press("updateDefinitions"));
        delete s->view;
        // Cleared so that nothing uses the deleted view again, the destruction of the screen
        // included.
        s->view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(!s->vm.updatingFeed(), 20000);
        QCOMPARE(s->vm.feedStatus(), QStringLiteral("1 signatures loaded"));
    }

    void categories()
    {
        SettingsViewModel vm;
        // The tester watches the model while the rows change and reports inconsistent signals or
        // indexes as test failures. It has to exist before the first change.
        QAbstractItemModelTester tester(vm.categories(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(vm.categories()->rowCount(), 11);
        AppSettings &app = AppSettings::shared();
        app.setScheduledCategories({"logs", "trash", "logs", "aiData"});
        vm.setCategoryScheduled("logs", false); // every equal entry goes
        QCOMPARE(app.scheduledCategories(), (QStringList{"trash", "aiData"}));
        vm.setCategoryScheduled("userCache", true); // appended at the end
        vm.setCategoryScheduled("trash", true);     // already there
        QCOMPARE(app.scheduledCategories(), (QStringList{"trash", "aiData", "userCache"}));
        for (const QString &raw : AppSettings::allScheduledCategories())
            vm.setCategoryScheduled(raw, false);
        // Switching off the last category must store an empty list, not remove the key. The
        // optional tells the two apart: a missing key would give no value at all.
        QCOMPARE(UserDefaults::standard().stringListValue("app.scheduledCategories"), std::optional<QStringList>(QStringList()));
    }

    // With scheduled scans off the dependent controls are disabled but show their
    // stored values; malware scanning off disables its three switches alike.
    void dependentControls()
    {
        // The values are stored before the screen is built, so the switches have to show them from
        // the start. Scheduled scans are left at their default, which is off.
        AppSettings &app = AppSettings::shared();
        app.setNotificationsEnabled(false);
        app.setScheduledCategories({"trash"});
        app.setMalwareScanningEnabled(false);
        app.setMalwareQuarantineEnabled(false);
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        s.select("scanning");
        QVERIFY(!s.item("frequencyPicker")->isEnabled());
        QCOMPARE(s.item("frequencyPicker")->property("currentText").toString(), QStringLiteral("Weekly"));
        QVERIFY(!s.item("notifySwitch")->isEnabled());
        QVERIFY(!s.isOn("notifySwitch"));
        QVERIFY(!s.item("category_userCache")->isEnabled());
        QVERIFY(!s.isOn("category_userCache"));
        QVERIFY(s.isOn("category_trash"));
        // flip() returns false for a disabled switch, and the category stays scheduled: it is
        // still in the list compared further down.
        QVERIFY(!s.flip("category_trash"));
        for (const char *name : {"xprotectSwitch", "watchSwitch", "quarantineSwitch"})
            QVERIFY2(!s.item(name)->isEnabled(), name);
        // Disabled does not mean shown as off. This switch keeps its stored value, on, while the
        // quarantine switch shows the off that was stored above.
        QVERIFY(s.isOn("xprotectSwitch"));
        QVERIFY(!s.isOn("quarantineSwitch"));
        QVERIFY(!s.shown("lastRun"));
        QVERIFY(s.shown("noExclusions"));
        QVERIFY(s.text("xprotectCaption").contains("(currently 0 rules"));
        // Turning scheduled scans on enables the dependent controls at once, without a reload, and
        // the next flip changes the stored list.
        QVERIFY(s.flip("backgroundSwitch"));
        QVERIFY(s.item("notifySwitch")->isEnabled());
        QVERIFY(s.flip("category_userCache"));
        QCOMPARE(app.scheduledCategories(), (QStringList{"trash", "userCache"}));
        // Set after the screen was loaded, so the line has to appear through a change signal. Only
        // its beginning is compared, not the wording of the date.
        app.setLastScheduledScan(QDateTime(QDate(2026, 3, 1), QTime(10, 20)));
        s.qml.settle();
        QVERIFY(s.text("lastRun").startsWith("Last run "));
    }

    // The monitor starts or stops only when a switch changes, never when the tab opens.
    void monitorFollowsTheSwitches()
    {
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        s.select("scanning");
        // Opening the tab reads both switches, and reading them must not count as a change.
        QCOMPARE(monitorCalls(), QStringList());
        QVERIFY(s.flip("watchSwitch"));  // off
        QVERIFY(s.flip("watchSwitch"));  // on, scanning on
        QVERIFY(s.flip("malwareSwitch")); // scanning off stops it
        QVERIFY(s.flip("malwareSwitch")); // and on starts it, watching being on
        QCOMPARE(monitorCalls(), (QStringList{"stop", "start", "stop", "start"}));
        // Watching off records one "stop", and scanning off records another although watching is
        // already off. So the monitor control has to bear a stop when nothing is running.
        QVERIFY(s.flip("watchSwitch"));
        QVERIFY(s.flip("malwareSwitch"));
        QVERIFY(s.flip("malwareSwitch")); // on again, but not watching: nothing starts
        QCOMPARE(monitorCalls(), (QStringList{"stop", "start", "stop", "start", "stop", "stop"}));
        // The stored values must match the switches as they were left: watching off, scanning on.
        QCOMPARE(UserDefaults::standard().value("app.malwareMonitor").toBool(), false);
        QCOMPARE(UserDefaults::standard().value("app.malwareScanning").toBool(), true);
    }

    void exclusionRows()
    {
        // The folder is not created here: an exclusion is listed by its path alone.
        const QString a = TestSandbox::current()->path("Projects/build");
        ScanExclusions::shared().setPaths({a});
        SettingsScreen s;
        // The tester is in place before the view loads, so it also checks the removal of the row
        // further down.
        QAbstractItemModelTester tester(s.vm.exclusions(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        s.select("scanning");
        QCOMPARE(visibleNamed(s.view, "exclusionRow").size(), 1);
        QVERIFY(!s.shown("noExclusions"));
        // One press removes the path from the shared list and its row from the view, and the
        // placeholder for an empty list comes back.
        QVERIFY(s.press("removeExclusion"));
        QCOMPARE(ScanExclusions::shared().paths(), QStringList());
        QCOMPARE(visibleNamed(s.view, "exclusionRow").size(), 0);
        QVERIFY(s.shown("noExclusions"));
    }

    // The desktop's folder dialog opens (its implementation loads without a warning)
    // and its choice is appended and stored.
    void folderDialogAddsTheChoice()
    {
        const QString folder = TestSandbox::current()->path("Videos");
        QVERIFY(QDir().mkpath(folder));
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        s.select("scanning");
        QVERIFY(s.press("addExclusion"));
        // The dialog is found by its object name among the children of the view. The check after
        // it prevents the use of a null pointer.
        QObject *dialog = s.view->findChild<QObject *>("folderDialog");
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("visible").toBool());
        QVERIFY2(s.qml.clean(), qPrintable(s.qml.report()));
        // It opens in the home folder, never where the program was started.
        QVERIFY(QDir::currentPath() != TestSandbox::current()->home());
        // The line above makes this comparison count: if the program had been started in the home
        // folder, the two could not be told apart.
        QCOMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(TestSandbox::current()->home()));
        // Setting the folder and calling accept() take the place of a user who picks it and
        // confirms.
        dialog->setProperty("selectedFolder", QUrl::fromLocalFile(folder));
        QMetaObject::invokeMethod(dialog, "accept");
        s.qml.settle();
        QCOMPARE(ScanExclusions::shared().paths(), QStringList{folder});
        QCOMPARE(visibleNamed(s.view, "exclusionRow").size(), 1);
    }

    // --- Data ----------------------------------------------------------------------

    // The export: the twelve keys in order, history oldest first without the lines that
    // cannot be read, exact 64-bit totals and UTC dates.
    void exportDocument()
    {
        // The log is written by hand so that its second line can be something that is not JSON.
        // Three lines go in and two entries must come out.
        FixtureTree home(TestSandbox::current()->home());
        QVERIFY(Folders::ensureProgramFolder());
        home.file(".local/share/Brinmoor/history.log",
                  "{\"date\":\"2025-03-01T10:20:30Z\",\"event\":\"cleanup\",\"freed\":5000000000,\"items\":3}\n"
                  "not a line of the log\n"
                  "{\"date\":\"2025-03-02T08:00:00Z\",\"event\":\"onboarding\",\"freed\":0,\"items\":0}\n");
        AppSettings::shared().setSaveHistory(false); // an existing log is exported anyway
        AppSettings::shared().setUserName(QString());
        // This is 2 to the power of 53 plus 1, the first whole number a double cannot hold. Passed
        // through a double it would end in 992 instead of 993.
        AISettings::shared().setTotalInputTokens(9007199254740993LL);
        // The zone lies 3600 seconds east of UTC, so 09:05:07 there must be exported as 08:05:07Z.
        // Passing the time in keeps the result the same on each run.
        const QDateTime now(QDate(2026, 12, 17), QTime(9, 5, 7), QTimeZone(3600));
        const QJsonObject doc = SettingsViewModel::exportDocument(now);
        const QByteArray json = QJsonDocument(doc).toJson(QJsonDocument::Indented);
        // QJsonObject keeps its keys sorted, so the expected order is alphabetical. A new key in
        // the export belongs in its sorted place here.
        QCOMPARE(keyOrder(json, 4), (QStringList{"aiInputTokens", "aiOutputTokens", "assistantName", "exportedAt",
                                                 "history", "itemsRemoved", "language", "ramFreed", "sessions",
                                                 "theme", "totalFreed", "userName"}));
        QCOMPARE(keyOrder(json, 12), (QStringList{"date", "event", "freed", "items"}));
        QVERIFY(json.contains("\"aiInputTokens\": 9007199254740993"));
        QCOMPARE(doc["exportedAt"].toString(), QStringLiteral("2026-12-17T08:05:07Z"));
        QCOMPARE(doc["assistantName"].toString(), QStringLiteral("Zelvie"));
        QCOMPARE(doc["userName"].toString(), QString());
        QCOMPARE(doc["theme"].toString(), QStringLiteral("Dark"));
        QCOMPARE(doc["language"].toString(), QStringLiteral("en"));
        const QJsonArray history = doc["history"].toArray();
        QCOMPARE(history.size(), 2);
        QCOMPARE(history[0]["date"].toString(), QStringLiteral("2025-03-01T10:20:30Z"));
        // 5000000000 is more than 32 bits hold. It is read with toInteger(), as toInt() would fall
        // back to 0.
        QCOMPARE(history[0]["freed"].toInteger(), 5000000000LL);
        QCOMPARE(history[1]["event"].toString(), QStringLiteral("onboarding"));
    }

    void exportWithoutALog()
    {
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        s.select("data");
        QCOMPARE(s.item("logSize")->property("value").toString(), QStringLiteral("0 KB"));
        const QString target = TestSandbox::current()->path("out.json");
        QVERIFY(s.vm.exportTo(QUrl::fromLocalFile(target)));
        const QJsonObject doc = QJsonDocument::fromJson(readAll(target)).object();
        // A missing log does not shorten the document: history stays among the twelve keys, as an
        // empty array.
        QCOMPARE(doc.size(), 12);
        QCOMPARE(doc["history"].toArray(), QJsonArray());
    }

    // An existing file is replaced whole; a write that cannot happen leaves the chosen
    // file as it was and says why; a cancelled dialog writes nothing.
    void exportReplacesOrFailsCleanly()
    {
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        s.select("data");
        const QString target = TestSandbox::current()->path("Brinmoor-Export.json");
        QObject *dialog = s.view->findChild<QObject *>("saveDialog");
        QVERIFY(dialog);
        // The signal is invoked without opening the dialog, which is enough to run whatever the
        // view does on a cancel.
        QMetaObject::invokeMethod(dialog, "rejected");
        s.qml.settle();
        QVERIFY(!QFile::exists(target));
        {
            // The inner block closes the file, so its bytes are on disk before the export replaces
            // it.
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // The old content is far longer than the export. If it were overwritten without being
            // cut off, the remaining x characters would make the JSON invalid and the next check
            // would fail.
            old.write(QByteArray(100000, 'x'));
        }
        QVERIFY(s.vm.exportTo(QUrl::fromLocalFile(target)));
        QVERIFY(QJsonDocument::fromJson(readAll(target)).isObject());
        QVERIFY(!s.shown("exportError"));
        // A folder where the file should go cannot be replaced by it: it stays as it was.
        const QString folder = TestSandbox::current()->path("Export.json");
        QVERIFY(QDir().mkpath(folder + "/inside"));
        // The chosen folder has a subfolder in it, so emptying it or putting a file in its place
        // would show in the next check.
        QVERIFY(!s.vm.exportTo(QUrl::fromLocalFile(folder)));
        QVERIFY(QFileInfo(folder + "/inside").isDir());
        s.qml.settle();
        QVERIFY(s.shown("exportError"));
        // Only the fixed beginning is compared; the reason after it is not pinned down here.
        QVERIFY(s.text("exportError").startsWith("Couldn't save the export: "));
        // Nor can it go into a folder that is not there; nothing is left behind.
        QVERIFY(!s.vm.exportTo(QUrl::fromLocalFile(TestSandbox::current()->path("missing/out.json"))));
        QVERIFY(!QFile::exists(TestSandbox::current()->path("missing")));
        // A successful export must also take away the error left by the two failures before it.
        QVERIFY(s.vm.exportTo(QUrl::fromLocalFile(target)));
        s.qml.settle();
        QVERIFY(!s.shown("exportError"));
        QCOMPARE(SettingsViewModel::proposedExportFile().fileName(), QStringLiteral("Brinmoor-Export.json"));
    }

    // The save dialog proposes "Brinmoor-Export.json"; accepting writes the export there.
    void saveDialogWritesTheExport()
    {
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        s.select("data");
        // The button only opens the dialog; the file is written when the dialog is accepted.
        QVERIFY(s.press("exportButton"));
        QObject *dialog = s.view->findChild<QObject *>("saveDialog");
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("visible").toBool());
        QVERIFY2(s.qml.clean(), qPrintable(s.qml.report()));
        // Read before accepting, and then used as the place where the file must appear.
        const QUrl proposed = dialog->property("selectedFile").toUrl();
        QCOMPARE(proposed.fileName(), QStringLiteral("Brinmoor-Export.json"));
        // It is a save dialog: its confirming button says so, never "Open".
        QStringList buttons;
        QList<QQuickItem *> all;
        // The search starts at the root of the window and not at the view, because Qt Quick shows
        // popups in an overlay of the window, outside the view's own items.
        visualTree(s.view->window()->contentItem(), all);
        for (QQuickItem *item : std::as_const(all))
            if (item->isVisible() && item->inherits("QQuickAbstractButton"))
                buttons << item->property("text").toString();
        // On failure the message lists the button texts that were found.
        QVERIFY2(buttons.contains("Save") && !buttons.contains("Open"), qPrintable(buttons.join(", ")));
        QMetaObject::invokeMethod(dialog, "accept");
        s.qml.settle();
        QTRY_VERIFY(QFile::exists(proposed.toLocalFile()));
        QCOMPARE(QJsonDocument::fromJson(readAll(proposed.toLocalFile())).object().size(), 12);
    }

    void deleteHistory()
    {
        FixtureTree home(TestSandbox::current()->home());
        QVERIFY(Folders::ensureProgramFolder());
        // 2501 bytes that are no log entry at all: the size shown depends on the file, not on
        // lines that can be read.
        home.file(".local/share/Brinmoor/history.log", QByteArray(2500, 'a') + "\n");
        // Adds one removed item to the running totals, which must outlast the log.
        ProgressTracker::shared().record(1000, 1);
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        s.select("data");
        QVERIFY(s.item("logSize")->property("value").toString() != QStringLiteral("0 KB"));
        // Deleting takes two steps. This press only raises the confirmation, and after a cancel
        // the file must still be there.
        QVERIFY(s.press("deleteHistory"));
        QVERIFY(s.vm.confirmDeleteHistory());
        QVERIFY(s.press("choice_cancel"));
        QVERIFY(QFile::exists(HistoryLog::filePath()));
        QVERIFY(s.press("deleteHistory"));
        QVERIFY(s.press("choice_delete"));
        QVERIFY(!s.vm.confirmDeleteHistory());
        QVERIFY(!QFile::exists(HistoryLog::filePath()));
        QCOMPARE(s.item("logSize")->property("value").toString(), QStringLiteral("0 KB"));
        // The totals are kept apart from the log: the item recorded above still counts.
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 1);
        // A missing log is no error.
        s.vm.deleteHistory();
        QCOMPARE(s.item("logSize")->property("value").toString(), QStringLiteral("0 KB"));
    }

    // The last clean is named by its module's title in the language in use: moved in
    // English, it reads in German after a change of language, and so does the undo's
    // line. A name an earlier version kept as a title is shown as it is.
    void undoSection_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("a module's key") << "module.Smart Scan" << "Smart Scan" << "Intelligenter Scan";
        QTest::newRow("an earlier version's title") << "Large & Old Files" << "Large & Old Files"
                                                    << "Large & Old Files";
    }
    void undoSection()
    {
        QFETCH(QString, label);
        QFETCH(QString, english);
        QFETCH(QString, german);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[^a-z]+"), "-");
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        s.select("data");
        // Checked before anything is moved, so the operation shown later can only come from this
        // test.
        QVERIFY(s.shown("undoNone"));
        QVERIFY(!s.shown("undoOperation"));
        FixtureTree home(TestSandbox::current()->home());
        const QString file = home.file("Downloads/old.dmg", "installer");
        QVERIFY(TrashUndo::moveToTrash(file, label));
        // Queued events run first, so that a move reported through the event loop is known before
        // commitPending() closes the operation. Closing it by hand spares the test a wait.
        QCoreApplication::processEvents();
        TrashUndo::shared().commitPending();
        s.qml.settle();
        QVERIFY(s.shown("undoOperation"));
        QCOMPARE(s.text("undoLabel"), english);
        // The size after the dot is left out of the comparison.
        QVERIFY(s.text("undoSummary").startsWith("1 item · "));
        s.screenshot("settings-undo-en-" + tag);
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        s.qml.settle();
        QCOMPARE(s.text("undoLabel"), german);
        QVERIFY(s.text("undoSummary").startsWith("1 Element · "));
        s.screenshot("settings-undo-de-" + tag);
        // Back to English before the undo, so that the message is first made in English and can
        // then be seen to change language.
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        s.qml.settle();
        QVERIFY(s.press("undoButton"));
        // The undo must bring the file back to the very path it was moved from.
        QTRY_VERIFY(QFile::exists(file));
        s.qml.settle();
        QCOMPARE(s.text("undoMessage"), QStringLiteral("Restored 1 item of “%1”.").arg(english));
        QVERIFY(s.shown("undoMessage"));
        // The only operation has been undone, so the section reports nothing left to undo while
        // the message about it stays visible.
        QVERIFY(s.shown("undoNone"));
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        s.qml.settle();
        // The finished message has to follow the language too, with the module's name inside it,
        // so it cannot be kept as a ready-made text.
        QCOMPARE(s.text("undoMessage"), QStringLiteral("1 Objekt aus „%1“ wiederhergestellt.").arg(german));
        s.screenshot("settings-undo-message-de-" + tag);
    }

    // Delete everything with a keyring that refuses: nothing goes, the reason shows and
    // the program keeps running. With one that works: the key, the program's folder but
    // for the user's moved-aside units and autostart entries, and the settings go, and
    // the program quits.
    void deleteEverything()
    {
        // The log and the quarantine manifest are the program's own and must go. The unit and the
        // desktop entry are the user's and must stay, so their paths are kept for the checks at
        // the end.
        FixtureTree home(TestSandbox::current()->home());
        QVERIFY(Folders::ensureProgramFolder());
        home.file(".local/share/Brinmoor/history.log", "{}\n");
        home.file(".local/share/Brinmoor/Quarantine/manifest.json", "[]");
        const QString unit = home.file(".local/share/Brinmoor/DisabledLaunchItems/agent.service", "[Unit]\n");
        const QString entry = home.file(".local/share/Brinmoor/DisabledAutostart/notes.desktop", "[Desktop Entry]\n");
        QVERIFY(keychainSave("sk-secret", "ai.apiKey"));
        UserDefaults::standard().setValue("app.userName", "Ada");
        // Writes the settings file now. The checks for its presence after the first attempt and
        // its absence after the second need it on disk.
        UserDefaults::standard().synchronize();
        // First attempt: the secret store refuses each removal with this reason, which must
        // reappear in the message.
        fake<MemorySecretStore>().failRemovals = QStringLiteral("The keyring is locked.");

        SettingsScreen s;
        // The view model only asks for the end of the program through a signal, so the test can
        // count the requests and carry on.
        QSignalSpy quit(&s.vm, &SettingsViewModel::quitRequested);
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        s.select("data");
        QVERIFY(s.press("deleteAll"));
        QVERIFY(s.press("choice_reset"));
        QCOMPARE(quit.count(), 0);
        QVERIFY(s.shown("resetFailure"));
        QCOMPARE(s.text("resetFailure"), QStringLiteral("Nothing was deleted: the API key could not be removed from "
                                                        "the keyring (The keyring is locked.). Unlock the keyring and try again."));
        // The key has to be tried before anything else is deleted, or a refusal would come too
        // late to keep the log and the settings.
        QVERIFY(QFile::exists(HistoryLog::filePath()));
        QCOMPARE(keychainRead("ai.apiKey"), std::optional<QString>("sk-secret"));
        QVERIFY(QFile::exists(UserDefaults::standardFilePath()));

        // The entry that starts the program at login goes too; when it cannot, that
        // is told like the other parts and the program keeps running.
        fake<MemorySecretStore>().failRemovals.clear();
        // Second attempt: the keyring works, but the login entry cannot be removed. The rest is
        // deleted all the same and the message names only the part that is left.
        fake<FakeLoginItemService>().state = LoginItemService::Enabled;
        fake<FakeLoginItemService>().failure = QStringLiteral("Permission denied");
        QVERIFY(s.press("deleteAll"));
        QVERIFY(s.press("choice_reset"));
        QCOMPARE(quit.count(), 0);
        // One call in all, so the first attempt stopped before it got to the login entry.
        QCOMPARE(fake<FakeLoginItemService>().unregisterCalls, 1);
        QCOMPARE(s.text("resetFailure"), QStringLiteral("Some data could not be removed: the entry that starts "
                                                        "Brinmoor at login (Permission denied)."));
        QVERIFY(!keychainRead("ai.apiKey"));
        QVERIFY(!QFile::exists(UserDefaults::standardFilePath()));

        // Third attempt: the key and the settings file are already gone, and that must not count
        // as a failure. Deleting can be repeated until nothing is left over.
        fake<FakeLoginItemService>().failure.reset();
        QVERIFY(s.press("deleteAll"));
        QVERIFY(s.press("choice_reset"));
        QCOMPARE(quit.count(), 1);
        // The enumerator is cast because QCOMPARE wants both sides to have the same type.
        QCOMPARE(fake<FakeLoginItemService>().state, int(LoginItemService::NotRegistered));
        QVERIFY(!keychainRead("ai.apiKey"));
        // Hidden entries are listed as well, so a leftover dot file would fail the check. The
        // names come sorted, which fixes the order of the expected list.
        QCOMPARE(QDir(Folders::programFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"DisabledAutostart", "DisabledLaunchItems"}));
        // The user's files must keep their content as well as their place.
        QCOMPARE(readAll(unit), QByteArray("[Unit]\n"));
        QCOMPARE(readAll(entry), QByteArray("[Desktop Entry]\n"));
        QVERIFY(!QFile::exists(UserDefaults::standardFilePath()));
    }

    // --- Full Disk Access ----------------------------------------------------------

    // On a home without the probe's files and without a Trash the two probes disagree.
    void fullDiskAccessProbes()
    {
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        s.select("fda");
        // Absence is read in two ways: with no private file to try, access counts as granted,
        // while a Trash that does not exist counts as not readable.
        QVERIFY(s.vm.fullDiskAccess());
        QVERIFY(!s.vm.trashReadable());
        QCOMPARE(s.text("statusText"), QStringLiteral("Read access to private files is granted."));
        QCOMPARE(s.item("statusSymbol")->property("name").toString(), QStringLiteral("checkmark.circle.fill"));
        QCOMPARE(s.text("trashText"), QStringLiteral("Trash is not readable by this copy."));
        QCOMPARE(s.item("trashSymbol")->property("name").toString(), QStringLiteral("xmark.circle.fill"));
        // No pane grants the access here: no button leads to one.
        QVERIFY(!s.shown("openSettings"));
        QCOMPARE(s.item("appPath")->property("value").toString(), s.vm.bundlePath());
        QVERIFY(!s.vm.bundlePath().isEmpty());
        // A Trash appears; the next build (or activation) sees it.
        QVERIFY(QDir().mkpath(TrashBin::shared().homeTrash() + "/files"));
        // refresh() runs the probes again, and settle() lets the texts follow the new results.
        s.vm.refresh();
        s.qml.settle();
        QCOMPARE(s.text("trashText"), QStringLiteral("Trash is readable."));
        // A private file the probe cannot read (a link is never followed): not granted.
        FixtureTree home(TestSandbox::current()->home());
        // The target is an ordinary file with content, so the refusal below can only come from the
        // link that stands in its place.
        home.file("elsewhere/chat.db", "x");
        QVERIFY(QDir().mkpath(home.path("Library/Messages")));
        QVERIFY(QFile::link(home.path("elsewhere/chat.db"), home.path("Library/Messages/chat.db")));
        s.vm.refresh();
        s.qml.settle();
        QCOMPARE(s.text("statusText"), QStringLiteral("Read access to private files is not granted."));
        QCOMPARE(s.item("statusSymbol")->property("name").toString(), QStringLiteral("exclamationmark.triangle.fill"));
    }

    // --- Screens -------------------------------------------------------------------

    void screenshots_data() { SettingsScreen::screenshotRows(); }
    void screenshots()
    {
        QFETCH(QString, language);
        QFETCH(QString, theme);
        // Applies the row's language and theme before the screen is built and returns the ending
        // for the file names, so rows do not overwrite one another's pictures.
        const QString suffix = SettingsScreen::useRow(language, theme);
        // Sample totals, exclusions and a feed address, so that the pictures show filled-in
        // sections.
        AISettings::shared().setTotalInputTokens(48210);
        AISettings::shared().setTotalOutputTokens(9120);
        ScanExclusions::shared().setPaths({TestSandbox::current()->path("Projects/build"), "/srv/media/archive"});
        AppSettings::shared().setMalwareFeedURL("https://feeds.example.org/signatures.json");
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        for (const char *tab : {"zelvie", "scanning", "data", "fda"}) {
            s.select(tab);
            s.screenshot(QStringLiteral("settings-%1-%2").arg(tab, suffix));
        }
        s.select("scanning");
        // The section is scrolled into view first, as the picture of the tab's top need not
        // include it.
        s.scrollTo("malwareSection");
        s.screenshot("settings-scanning-malware-" + suffix);
        s.select("data");
        // The flag is set directly to bring up the confirmation. No choice is pressed, so nothing
        // is deleted.
        s.vm.setConfirmResetAll(true);
        s.qml.settle();
        s.screenshot("settings-data-confirm-" + suffix);
        // Checked last, so that a QML warning from any of the tabs or from the confirmation fails
        // the row.
        QVERIFY2(s.qml.clean(), qPrintable(s.qml.report()));
    }
};

// The class with Q_OBJECT is declared in this source file, so its generated moc code has to be
// included here, after the class.
BRINMOOR_TEST_MAIN(TestSettingsTabs)
#include "tst_settings_tabs.moc"
