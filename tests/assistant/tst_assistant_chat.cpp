/*
 * Checks the assistant's conversation from typed text to stored answer, first on the view model
 * and then in the QML panel. A test queues a reply on a local HTTP server, sets the input, calls
 * send() and waits for isLoading() to end; then it compares the messages, the error, the token
 * totals and the body the server received. A stalled reply holds the view model in its waiting
 * state for tests on refusals, the spinner and stop(). The shared settings are set up anew by
 * init() before every test and data row. The harness is declared after the view model, so the
 * panel goes before the object it reads.
 */
#include "FakeOnDeviceModel.h"
#include "FakeServices.h"
#include "LocalHttpServer.h"
#include "QmlHarness.h"
#include "QuickTree.h"
#include "TestMain.h"

#include "assistant/AISettings.h"
#include "assistant/AISettingsWindowController.h"
#include "assistant/AssistantViewModel.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

using Response = LocalHttpServer::Response;

namespace {

// Builds the smallest reply the tests need: one choice with the text, and the usage counts that
// are added to the stored totals. Tests that compare totals pass their own counts.
QByteArray openAIAnswer(const QString &text, int input = 12, int output = 4)
{
    const QJsonObject body{
        {"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", text}}}}}},
        {"usage", QJsonObject{{"prompt_tokens", input}, {"completion_tokens", output}}},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// The messages of the latest request. Wait for the request first: there is nothing to read before
// it has arrived. Entry 0 is the system text, so the size is the number of conversation messages
// plus one.
QJsonArray sentMessages(const LocalHttpServer &server)
{
    return QJsonDocument::fromJson(server.lastRequest().body).object()["messages"].toArray();
}

// The order of the turns in the view model. The system text is not among them; it exists only in
// the request.
QStringList roles(const AssistantViewModel &vm)
{
    QStringList list;
    for (const ChatMessage &m : vm.messages())
        list << m.role;
    return list;
}

// Finds an item without regard to visibility; shown() answers that question.
QQuickItem *child(QObject *root, const char *name) { return namedChild(root, name); }

// Whether any item of that name is on screen (every message bubble holds both looks).
bool shown(QObject *root, const char *name)
{
    // The root must be a QQuickItem, since another object becomes null in the cast.
    return !visibleNamed(qobject_cast<QQuickItem *>(root), QString::fromLatin1(name)).isEmpty();
}

// A copy of the expected system text, compared word for word. A change to the wording in the
// application has to be made here too.
const QString persona = QStringLiteral(
    "You are Zelvie, the assistant built into Brinmoor, a Linux disk-cleanup app. Help the user understand disk space, "
    "decide what is safe to clean, and use the app well. Be concise and practical. Never advise deleting personal "
    "documents or system files. If scan results are provided below, base your recommendations on them. Format for a "
    "narrow panel: no markdown tables, no headings, no bold. One short line per item, each starting with a bullet. Put "
    "the bottom line first.");

} // namespace

// Every test and every data row gets a server of its own, so request counts start at zero. The
// server is created in init() and deleted in cleanup(), even when the test has failed.
class TestAssistantChat : public QObject
{
    Q_OBJECT

    LocalHttpServer *server = nullptr;

private Q_SLOTS:
    // The fakes are installed once; init() only resets them.
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        // The settings window is shared by the process, so one left by an earlier test must go
        // before the settings are emptied.
        AISettingsWindowController::shared().releaseWindow();
        // Also sets the token totals back, which lets tests compare them with the usage of a
        // single answer.
        TestSandbox::current()->reset();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        server = new LocalHttpServer(this);
        AISettings &s = AISettings::shared();
        s.setAiEnabled(true);
        s.setProvider(AIProviderType::ollama);
        s.applyProviderDefaults();
        // Comes after the provider's defaults, which would otherwise put their own address back.
        s.setBaseURL(server->url("/v1"));
    }
    void cleanup()
    {
        AISettingsWindowController::shared().releaseWindow();
        // Ends connections that stalled replies still hold open, so that they do not reach into
        // the next test.
        delete server;
        server = nullptr;
    }

    // send() refuses silently: nothing it touches changes.
    void guards_data()
    {
        // "busy" starts a first request before the refused one; the other rows send nothing
        // beforehand.
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("busy");
        QTest::newRow("assistant off") << false << "What can go?" << false;
        // Text made of blanks counts as empty, line breaks and tabs included.
        QTest::newRow("spaces and line breaks") << true << " \n\t \n" << false;
        QTest::newRow("empty") << true << "" << false;
        QTest::newRow("a request runs") << true << "Second question" << true;
    }
    void guards()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, input);
        QFETCH(bool, busy);
        AssistantViewModel vm;
        Response stalled = Response::json(200, openAIAnswer("late"));
        stalled.mode = Response::Mode::stall;
        // Queued in every row, also where nothing may be sent. A message that slipped through
        // would then show as a request in the count at the end.
        server->enqueue(stalled);
        if (busy) {
            vm.setInput(QStringLiteral("First"));
            vm.send();
            QVERIFY(vm.isLoading());
            // The first request has to reach the server before the second attempt, or the final
            // count of one could be read too early.
            QTRY_COMPARE(server->requests().size(), 1);
        }
        // Set after the first message, since send() would refuse that one too while the assistant
        // is off.
        AISettings::shared().setAiEnabled(enabled);
        const int before = vm.messageCount();
        const bool loading = vm.isLoading();
        vm.setInput(input);
        // The spies start after the setup, so they record only what the refused send() causes.
        QSignalSpy messages(&vm, &AssistantViewModel::messagesChanged);
        QSignalSpy error(&vm, &AssistantViewModel::errorMessageChanged);
        vm.send();
        // A refused text stays in the input for the user to go on with; an accepted one is
        // cleared.
        QCOMPARE(vm.input(), input);
        QCOMPARE(vm.messageCount(), before);
        QCOMPARE(vm.isLoading(), loading);
        QCOMPARE(messages.count(), 0);
        QCOMPARE(error.count(), 0);
        QCOMPARE(server->requests().size(), busy ? 1 : 0);
    }

    // The message is trimmed at both ends only; the whole conversation goes out with the
    // persona, and the scan section only when there is scan text.
    void sendsTheConversationWithTheSystemText_data()
    {
        // "provider" tells whether a source of scan text is set at all. No source and a source
        // with empty text must both give the bare persona, without an empty scan heading.
        QTest::addColumn<bool>("provider");
        QTest::addColumn<QString>("scan");
        QTest::addColumn<QString>("system");
        QTest::newRow("no provider") << false << "" << persona;
        QTest::newRow("empty scan text") << true << "" << persona;
        QTest::newRow("scan results") << true << "User Caches: 1.2 GB (34 items)"
                                      << persona + "\n\nCurrent scan results:\nUser Caches: 1.2 GB (34 items)";
    }
    void sendsTheConversationWithTheSystemText()
    {
        QFETCH(bool, provider);
        QFETCH(QString, scan);
        QFETCH(QString, system);
        AssistantViewModel vm;
        // Watches the model for as long as messages are added and reports inconsistent rows or
        // signals as test failures. It has to exist before the first send().
        QAbstractItemModelTester tester(vm.messageModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        int asked = 0;
        // Counts the calls, so the test can tell that the scan text is asked for exactly once per
        // request.
        if (provider)
            vm.setScanContextProvider([&] { ++asked; return scan; });
        server->enqueue(Response::json(200, openAIAnswer("• Caches are safe.", 30, 9)));
        vm.setInput(QStringLiteral("  What is\nsafe?  \n"));
        vm.send();
        // The input is cleared when the message is accepted, not when the answer comes.
        QCOMPARE(vm.input(), QString());
        QVERIFY(vm.isLoading());
        // The message joins the conversation before the reply. The blanks around it are gone while
        // the line break inside stays.
        QCOMPARE(vm.messages().last().content, QStringLiteral("What is\nsafe?"));
        QTRY_VERIFY(!vm.isLoading());
        QCOMPARE(asked, provider ? 1 : 0);

        const QJsonArray sent = sentMessages(*server);
        // The system text and one user message; the answer is not there yet when the request is
        // built.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0]["role"].toString(), QStringLiteral("system"));
        QCOMPARE(sent[0]["content"].toString(), system);
        QCOMPARE(sent[1]["content"].toString(), QStringLiteral("What is\nsafe?"));
        QCOMPARE(roles(vm), (QStringList{"user", "assistant"}));
        // The list model for the view and messages() must agree on the number of turns.
        QCOMPARE(vm.messageModel()->rowCount(), 2);
        QCOMPARE(vm.messages().last().content, QStringLiteral("• Caches are safe."));
        // The totals began at zero, so they now equal this answer's usage: 30 in and 9 out.
        QCOMPARE(AISettings::shared().totalInputTokens(), 30);
        QCOMPARE(AISettings::shared().totalOutputTokens(), 9);
        QVERIFY(!vm.hasError());
    }

    // A failure keeps the user's message and shows the error; the next request sends it
    // again with the new one, and its acceptance clears the error.
    void failureKeepsTheUserMessage()
    {
        AssistantViewModel vm;
        server->enqueue(Response::json(500, R"({"error":{"message":"model not loaded"}})"));
        vm.setInput(QStringLiteral("First"));
        vm.send();
        QTRY_VERIFY(!vm.isLoading());
        QCOMPARE(roles(vm), QStringList{"user"});
        // The text joins the HTTP status with the message found in the reply's JSON.
        QCOMPARE(vm.errorMessage(), std::optional<QString>("Request failed (500): model not loaded"));
        // A failed request is not counted as usage.
        QCOMPARE(AISettings::shared().totalInputTokens(), 0);

        // The second reply stalls, so the checks below see the state right after send(), before an
        // answer could influence it.
        Response stalled = Response::json(200, openAIAnswer("late"));
        stalled.mode = Response::Mode::stall;
        server->enqueue(stalled);
        vm.setInput(QStringLiteral("Second"));
        vm.send();
        // The old error goes as soon as the new message is accepted. Nothing has been answered at
        // this point.
        QVERIFY(!vm.hasError());
        QTRY_COMPARE(server->requests().size(), 2);
        const QJsonArray sent = sentMessages(*server);
        // The system text, "First" and "Second": the unanswered question goes out again, in its
        // old place.
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[1]["content"].toString(), QStringLiteral("First"));
        QCOMPARE(sent[2]["content"].toString(), QStringLiteral("Second"));
        QCOMPARE(roles(vm), (QStringList{"user", "user"}));
    }

    // A provider that cannot work fails only when a message is sent, with its own text.
    void missingKeyShowsOnSend()
    {
        // Switching the provider raises no error by itself; it appears after send().
        AISettings::shared().setProvider(AIProviderType::openAI);
        AISettings::shared().setApiKey(QString());
        AssistantViewModel vm;
        vm.setInput(QStringLiteral("Hello"));
        vm.send();
        QTRY_VERIFY(!vm.isLoading());
        QCOMPARE(vm.errorMessageOrEmpty(), QStringLiteral("Add an API key in Assistant Settings."));
        // The question stays in the conversation although no request left, as with a failure on
        // the server.
        QCOMPARE(vm.messageCount(), 1);
        QCOMPARE(server->requests().size(), 0);
    }

    // The error line is kept as its words: made in English and read after a change to
    // German, it is in German; what the server said stays as it came.
    void theErrorLineFollowsALaterChangeOfLanguage_data()
    {
        // The status also selects the setup: with 0 the test switches to a provider without a key
        // and queues no reply.
        QTest::addColumn<int>("status"); // 0: no API key, nothing is asked
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        // Only the words around the server's message are translated: "Request failed (500):"
        // becomes "Anfrage fehlgeschlagen (500):", and "model not loaded" stays.
        QTest::newRow("the server's refusal") << 500 << "Request failed (500): model not loaded"
                                              << "Anfrage fehlgeschlagen (500): model not loaded";
        QTest::newRow("no API key") << 0 << "Add an API key in Assistant Settings."
                                    << "Füge in den Assistent-Einstellungen einen API-Schlüssel hinzu.";
    }
    void theErrorLineFollowsALaterChangeOfLanguage()
    {
        QFETCH(int, status);
        QFETCH(QString, english);
        QFETCH(QString, german);
        if (status) {
            server->enqueue(Response::json(status, R"({"error":{"message":"model not loaded"}})"));
        } else {
            AISettings::shared().setProvider(AIProviderType::openAI);
            AISettings::shared().setApiKey(QString());
        }
        AssistantViewModel vm;
        vm.setInput(QStringLiteral("Hello"));
        vm.send();
        QTRY_VERIFY(!vm.isLoading());
        QCOMPARE(vm.errorMessageOrEmpty(), english);
        // Created after the failure, so it counts only what the change of language causes.
        QSignalSpy changed(&vm, &AssistantViewModel::errorMessageChanged);
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        // One signal per change is what makes an open panel read the line again.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(vm.errorMessageOrEmpty(), german);
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        // Going back shows that the text is put together from its parts on every change and that
        // nothing of the original was lost.
        QCOMPARE(vm.errorMessageOrEmpty(), english);
    }

    // What the panel shows between the header and the input row: the greeting while
    // the conversation is empty, the error line above the messages.
    void panelContent_data()
    {
        // One column drives the setup and the other three say which parts of the panel have to be
        // visible.
        QTest::addColumn<QString>("reply"); // "" nothing sent, "ok" or "error"
        QTest::addColumn<bool>("greeting");
        QTest::addColumn<bool>("errorLine");
        QTest::addColumn<bool>("assistantBubble");
        QTest::newRow("greeting only") << "" << true << false << false;
        QTest::newRow("answer") << "ok" << false << false << true;
        QTest::newRow("error above the kept question") << "error" << false << true << false;
    }
    void panelContent()
    {
        QFETCH(QString, reply);
        QFETCH(bool, greeting);
        QFETCH(bool, errorLine);
        QFETCH(bool, assistantBubble);
        AssistantViewModel vm;
        // The conversation is complete before the panel exists, so the panel must show turns it
        // did not see arrive.
        if (!reply.isEmpty()) {
            server->enqueue(reply == "ok" ? Response::json(200, openAIAnswer("Fine."))
                                          : Response::json(401, R"({"error":{"message":"invalid key"}})"));
            vm.setInput(QStringLiteral("Question"));
            vm.send();
            QTRY_VERIFY(!vm.isLoading());
        }
        QmlHarness qml;
        QQuickItem *panel = qml.create("AssistantView", {{"vm", QVariant::fromValue(&vm)}}, QSize(800, 600));
        QVERIFY2(panel, qPrintable(qml.report()));
        qml.settle();
        QCOMPARE(shown(panel, "greeting"), greeting);
        QCOMPARE(shown(panel, "errorLine"), errorLine);
        QCOMPARE(shown(panel, "assistantBubble"), assistantBubble);
        // The question has a bubble after a failure too; only the greeting row has none.
        QCOMPARE(shown(panel, "userBubble"), !reply.isEmpty());
        QVERIFY(shown(panel, "inputField"));
        QVERIFY(!shown(panel, "offNotice"));
        if (greeting)
            QCOMPARE(child(panel, "greetingText")->property("text").toString(),
                     QStringLiteral("Hi, I'm Zelvie. Ask me what's taking up space or what's safe to clean."));
        if (reply == "ok") {
            // A follow-up question appears below the earlier turns while the panel is open.
            server->enqueue(Response::json(200, openAIAnswer("Also fine.")));
            // The second question is sent with the panel open, which tests rows added to a live
            // list. The first part tested a list that was already filled.
            vm.setInput(QStringLiteral("And this?"));
            vm.send();
            QTRY_VERIFY(!vm.isLoading());
            qml.settle();
            // Bubbles for new rows may be created a little after the answer, so this waits for
            // both to appear.
            QTRY_COMPARE(visibleNamed(panel, "userBubble").size(), 2);
            QCOMPARE(visibleNamed(panel, "assistantBubble").size(), 2);
        }
        if (errorLine) {
            QCOMPARE(child(panel, "errorText")->property("text").toString(),
                     QStringLiteral("Request failed (401): invalid key"));
            // The two items have different parents, so their positions are compared in scene
            // coordinates. A smaller y is higher up.
            QVERIFY(child(panel, "errorLine")->mapToScene({0, 0}).y() < child(panel, "userBubble")->mapToScene({0, 0}).y());
        }
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The send button: disabled for blank input and while a request runs, when it shows
    // the spinner.
    void sendButton_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("spaces") << "   " << false << false;
        QTest::newRow("text") << "Why?" << false << true;
        QTest::newRow("busy") << "Next" << true << false;
    }
    void sendButton()
    {
        QFETCH(QString, input);
        QFETCH(bool, busy);
        QFETCH(bool, enabled);
        AssistantViewModel vm;
        // Sends "First" before the panel is made, so the panel starts in the waiting state.
        if (busy) {
            Response stalled = Response::json(200, openAIAnswer("late"));
            stalled.mode = Response::Mode::stall;
            server->enqueue(stalled);
            vm.setInput(QStringLiteral("First"));
            vm.send();
        }
        QmlHarness qml;
        QQuickItem *panel = qml.create("AssistantView", {{"vm", QVariant::fromValue(&vm)}}, QSize(800, 600));
        QVERIFY2(panel, qPrintable(qml.report()));
        QQuickItem *field = child(panel, "inputField");
        // Text set from code does not raise "textEdited", which stands for typing, so the signal
        // is raised by hand to carry the text to the view model.
        field->setProperty("text", input);
        QMetaObject::invokeMethod(field, "textEdited");
        QCOMPARE(vm.input(), input);
        QCOMPARE(child(panel, "sendButton")->isEnabled(), enabled);
        // The spinner and the stop button follow the running request alone, not the text in the
        // field.
        QCOMPARE(shown(panel, "sendSpinner"), busy);
        QCOMPARE(shown(panel, "stopButton"), busy);
        // Return in the field asks the view model, which refuses what it must.
        QMetaObject::invokeMethod(field, "accepted");
        // In the busy row the one message is "First", as "Next" is refused. The row with text
        // gives one new message, and the blank rows give none.
        QCOMPARE(vm.messageCount(), busy ? 1 : (enabled ? 1 : 0));
        if (busy) {
            // Stop gives the input row back at once.
            QMetaObject::invokeMethod(child(panel, "stopButton"), "clicked");
            // No wait: stop() has to end the loading state before it returns.
            QVERIFY(!vm.isLoading());
            QVERIFY(!shown(panel, "sendSpinner"));
            QVERIFY(!shown(panel, "stopButton"));
            // "Next" was refused and is still in the field, so the button works again once no
            // request runs.
            QVERIFY(child(panel, "sendButton")->isEnabled());
        }
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // While an answer is awaited, the spinner really is drawn where the send button was.
    void spinnerIsDrawnWhileWaiting_data()
    {
        // Both themes are needed because the drawing is judged by its contrast with the
        // background.
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "Light";
        QTest::newRow("dark") << "Dark";
    }
    void spinnerIsDrawnWhileWaiting()
    {
        QFETCH(QString, theme);
        AppSettings::shared().setThemeRaw(theme);
        AssistantViewModel vm;
        // Keeps the request open while the picture is taken; with a finished answer there would be
        // no spinner to find.
        Response stalled = Response::json(200, openAIAnswer("late"));
        stalled.mode = Response::Mode::stall;
        server->enqueue(stalled);
        vm.setInput(QStringLiteral("First"));
        vm.send();
        QmlHarness qml;
        QQuickItem *panel = qml.createFromSource(
            "import QtQuick\nimport Brinmoor\nRectangle { id: r; required property AssistantViewModel vm\n"
            " color: Theme.windowColor\n AssistantView { anchors.fill: parent; vm: r.vm } }\n",
            {{"vm", QVariant::fromValue(&vm)}}, QSize(820, 600));
        QVERIFY2(panel, qPrintable(qml.report()));
        // A longer wait than elsewhere, so that the animation is under way when the picture is
        // taken.
        qml.settle(300);
        QQuickItem *slot = child(panel, "sendButton");
        // An item can count as visible and still paint nothing, so this looks at the pixels and
        // not at properties.
        const QImage image = qml.window()->grabWindow();
        const QColor backdrop = image.pixelColor(panel->width() - 4, panel->height() - 4);
        // Item positions are in logical units and image rows in device pixels. At a ratio of 2, y
        // = 500 is row 1000.
        const qreal dpr = image.devicePixelRatio();
        // The spinner takes the button's place, so the button's rectangle is the area to search.
        const QRectF area = slot->mapRectToScene(QRectF(0, 0, slot->width(), slot->height()));
        int drawn = 0;
        for (int y = int(area.top() * dpr); y < int(area.bottom() * dpr); ++y)
            for (int x = int(area.left() * dpr); x < int(area.right() * dpr); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Adds up the differences of the three colour channels. A pixel that is off by 30
                // in each gives 90 and does not count; 31, 30 and 30 give 91 and do. Faint edges
                // and shading are left out this way.
                if (qAbs(c.red() - backdrop.red()) + qAbs(c.green() - backdrop.green())
                        + qAbs(c.blue() - backdrop.blue()) > 90)
                    ++drawn;
            }
        // Asks for a small number of clear pixels, because an arc covers little of the area and
        // its position changes. The message gives the count found.
        QVERIFY2(drawn >= 20, qPrintable(QStringLiteral("%1 pixels drawn").arg(drawn)));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // Stop cancels the request on the wire and leaves a conversation that goes on: no
    // error, no usage, the late answer never lands, the next question goes out at once.
    void stopCancelsTheRequest()
    {
        AssistantViewModel vm;
        // The usage of 100 and 100 is large, so it would stand out in the totals if this answer
        // were ever applied.
        Response stalled = Response::json(200, openAIAnswer("late", 100, 100));
        stalled.mode = Response::Mode::stall;
        server->enqueue(stalled);
        vm.setInput(QStringLiteral("First"));
        vm.send();
        // stop() must meet a request that is under way, or there would be no connection to close.
        QTRY_COMPARE(server->requests().size(), 1);
        QSignalSpy loading(&vm, &AssistantViewModel::isLoadingChanged);
        vm.stop();
        // The state changes inside stop() itself; the closing of the connection is seen later.
        QVERIFY(!vm.isLoading());
        QCOMPARE(loading.count(), 1);
        QVERIFY(!vm.hasError());
        // The server learns of the closed connection through the event loop, hence the wait. It
        // shows that the request was cancelled and not merely ignored.
        QTRY_COMPARE(server->openConnections(), 0);
        QCOMPARE(roles(vm), QStringList{"user"});
        vm.stop(); // nothing runs: nothing happens
        // Still one: a stop() with nothing running emits no signal.
        QCOMPARE(loading.count(), 1);

        server->enqueue(Response::json(200, openAIAnswer("Now.", 5, 2)));
        vm.setInput(QStringLiteral("Second"));
        vm.send();
        QTRY_VERIFY(!vm.isLoading());
        // The stopped question stays without an answer, and the next turn follows it.
        QCOMPARE(roles(vm), (QStringList{"user", "user", "assistant"}));
        QCOMPARE(vm.messages().last().content, QStringLiteral("Now."));
        // The system text, "First" and "Second". The stopped question goes out again with the new
        // one.
        QCOMPARE(sentMessages(*server).size(), 3);
        // Only the second answer's 5 tokens. With the stopped one it would be 105.
        QCOMPARE(AISettings::shared().totalInputTokens(), 5);
        QVERIFY(!vm.hasError());
    }

    // Demo mode: the sample questions get their sample answers, anything else the note
    // that only they are answered; no provider is asked and no total changes.
    void demoModeAnswersFromTheSample_data()
    {
        // "start" is the beginning of the expected answer, enough to tell the sample answers and
        // the note apart.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("start");
        QTest::newRow("first scene question") << "en" << "What can I safely delete from my scan?"
                                              << "Bottom line: about 49 GB of this scan can go safely";
        QTest::newRow("second scene question") << "en" << "And what should I keep?"
                                               << "Bottom line: keep the Cloud Drive Cache (3.1 GB) for now.\n• ";
        QTest::newRow("own question") << "en" << "How big is my disk?"
                                      << "This is demo mode: Zelvie answers only the sample questions";
        // The question is still the English one while the answer is German, so the sample
        // questions are recognised in English under another language too.
        QTest::newRow("German") << "de" << "And what should I keep?" << "Kurz gesagt: Behalte den Cloud-Laufwerk-Cache";
    }
    void demoModeAnswersFromTheSample()
    {
        QFETCH(QString, language);
        QFETCH(QString, question);
        QFETCH(QString, start);
        AppSettings::shared().setLanguage(language);
        // Written before the view model is created, so demo mode is already on when the first
        // message is sent.
        UserDefaults::standard().setValue(QStringLiteral("demo.mode"), true);
        UserDefaults::standard().setValue(QStringLiteral("demo.scene"), QStringLiteral("ai-video"));
        // Set as the reply to whatever request might come. If the provider were asked by mistake,
        // its text and its 40 and 10 tokens would show up and fail the checks below.
        server->setFallback(Response::json(200, openAIAnswer("From the provider.", 40, 10)));
        AssistantViewModel vm;
        QSignalSpy tokens(&AISettings::shared(), &AISettings::tokensChanged);
        vm.setInput(question);
        vm.send();
        // The sample answer does not come within send() either, so the panel passes through the
        // same waiting state as with a provider.
        QVERIFY(vm.isLoading());
        QTRY_VERIFY(!vm.isLoading());
        QCOMPARE(roles(vm), (QStringList{"user", "assistant"}));
        QVERIFY2(vm.messages().last().content.startsWith(start), qPrintable(vm.messages().last().content));
        QVERIFY(!vm.hasError());
        QVERIFY(server->requests().isEmpty());
        QCOMPARE(tokens.count(), 0);
        // The keys must not exist at all. A total of zero would not be enough, as it could also
        // have been written.
        for (const char *key : {"ai.inputTokens", "ai.inputHitTokens", "ai.outputTokens"})
            QVERIFY2(!UserDefaults::standard().contains(QString::fromLatin1(key)), key);
    }

    // Switching the assistant off swaps the conversation for the off notice; on again
    // shows the same conversation.
    void offNotice()
    {
        // The conversation is made first, so that there is something to hide and to bring back.
        AssistantViewModel vm;
        server->enqueue(Response::json(200, openAIAnswer("Kept.")));
        vm.setInput(QStringLiteral("Hi"));
        vm.send();
        QTRY_VERIFY(!vm.isLoading());
        QmlHarness qml;
        QQuickItem *panel = qml.create("AssistantView", {{"vm", QVariant::fromValue(&vm)}}, QSize(800, 600));
        QVERIFY2(panel, qPrintable(qml.report()));
        // Changed while the panel is open. The checks follow without a wait because the bindings
        // react to the signal at once.
        AISettings::shared().setAiEnabled(false);
        QVERIFY(shown(panel, "offNotice"));
        QVERIFY(!shown(panel, "conversation"));
        QVERIFY(!shown(panel, "inputField"));
        AISettings::shared().setAiEnabled(true);
        QVERIFY(!shown(panel, "offNotice"));
        // Question and answer are both still there: the switch hides the conversation and does not
        // clear it.
        QCOMPARE(vm.messageCount(), 2);
        QVERIFY(shown(panel, "assistantBubble"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // Every press of the settings button opens or raises the one settings window, also
    // after it was closed.
    void settingsButtonOpensTheWindowEveryTime()
    {
        AssistantViewModel vm;
        QmlHarness qml;
        // The button opens the window through the shared controller, which needs the engine before
        // the first press.
        AISettingsWindowController::shared().setEngine(&qml.engine());
        QQuickItem *panel = qml.create("AssistantView", {{"vm", QVariant::fromValue(&vm)}}, QSize(800, 600));
        QVERIFY2(panel, qPrintable(qml.report()));
        QMetaObject::invokeMethod(child(panel, "settingsButton"), "clicked");
        QQuickWindow *window = AISettingsWindowController::shared().window();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        // The window appears through the controller, and the panel's own property is false after
        // the press.
        QCOMPARE(panel->property("showSettings").toBool(), false);
        // Closes the window directly, as its frame would, and not through the form's Done button.
        window->close();
        QVERIFY(!window->isVisible());
        QMetaObject::invokeMethod(child(panel, "settingsButton"), "clicked");
        // The same window comes back, so the second press shows the existing one and creates none.
        QCOMPARE(AISettingsWindowController::shared().window(), window);
        QVERIFY(window->isVisible());
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        // The window belongs to the harness's engine, which is destroyed at the end of this
        // function, while the controller lives on.
        AISettingsWindowController::shared().releaseWindow();
    }

    void screenshots_data()
    {
        // The state picks the setup in screenshots(). The ending "-de" adds a change to German,
        // and both columns go into the file name.
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("state");
        QTest::newRow("light greeting") << "Light" << "greeting";
        QTest::newRow("dark greeting") << "Dark" << "greeting";
        QTest::newRow("light conversation") << "Light" << "conversation";
        QTest::newRow("dark conversation") << "Dark" << "conversation";
        QTest::newRow("light error") << "Light" << "error";
        QTest::newRow("light error then German") << "Light" << "error-de";
        QTest::newRow("dark off") << "Dark" << "off";
        QTest::newRow("light waiting") << "Light" << "waiting";
        QTest::newRow("dark waiting") << "Dark" << "waiting";
        QTest::newRow("light waiting de") << "Light" << "waiting-de";
        QTest::newRow("dark waiting de") << "Dark" << "waiting-de";
        QTest::newRow("light demo") << "Light" << "demo";
        QTest::newRow("dark demo de") << "Dark" << "demo-de";
    }
    void screenshots()
    {
        QFETCH(QString, theme);
        QFETCH(QString, state);
        // Set before the panel is created, so its first frame already has the theme's colours.
        AppSettings::shared().setThemeRaw(theme);
        AssistantViewModel vm;
        if (state == "conversation") {
            // Contains ** marks although the persona asks for no bold, so the picture shows what
            // the bubble makes of them.
            server->enqueue(Response::json(200, openAIAnswer("Bottom line: about **1.8 GB** can go safely.\n"
                                                             "• User Caches are rebuilt automatically.\n"
                                                             "• Keep the Documents folder as it is.")));
            vm.setInput(QStringLiteral("What is safe to clean?"));
            vm.send();
            QTRY_VERIFY(!vm.isLoading());
        } else if (state.startsWith("error")) {
            server->enqueue(Response::json(401, R"({"error":{"message":"Incorrect API key provided."}})"));
            vm.setInput(QStringLiteral("Hello"));
            vm.send();
            QTRY_VERIFY(!vm.isLoading());
            // Input of blanks only, which leaves the send button disabled in the picture.
            vm.setInput(QStringLiteral("   "));
            // The error came in English; the panel is shown after a change to German.
            if (state.endsWith("-de"))
                AppSettings::shared().setLanguage(QStringLiteral("de"));
        } else if (state == "off") {
            AISettings::shared().setAiEnabled(false);
        } else if (state.startsWith("demo")) {
            // Here the language changes before the questions, so the answers come in German. In
            // the error state it changes after the failure.
            if (state.endsWith("-de"))
                AppSettings::shared().setLanguage(QStringLiteral("de"));
            UserDefaults::standard().setValue(QStringLiteral("demo.mode"), true);
            // Both questions go to one view model, so the picture has two turns. The wait in the
            // loop is needed: send() refuses a second question while the first is being answered.
            for (const char *question : {"What can I safely delete from my scan?", "And what should I keep?"}) {
                vm.setInput(QString::fromLatin1(question));
                vm.send();
                QTRY_VERIFY(!vm.isLoading());
            }
        } else if (state.startsWith("waiting")) {
            if (state.endsWith("-de"))
                AppSettings::shared().setLanguage(QStringLiteral("de"));
            // The reply stalls, so the panel is still waiting when the picture is taken.
            Response stalled = Response::json(200, openAIAnswer("late"));
            stalled.mode = Response::Mode::stall;
            server->enqueue(stalled);
            vm.setInput(QStringLiteral("What is safe to clean?"));
            vm.send();
        }
        QmlHarness qml;
        // The panel is placed on the window's colour, so that the picture has the background the
        // theme gives it.
        QQuickItem *panel = qml.createFromSource(
            "import QtQuick\nimport Brinmoor\nRectangle { id: r; required property AssistantViewModel vm\n"
            " color: Theme.windowColor\n AssistantView { anchors.fill: parent; vm: r.vm } }\n",
            {{"vm", QVariant::fromValue(&vm)}}, QSize(820, 600));
        QVERIFY2(panel, qPrintable(qml.report()));
        qml.settle();
        // The state "waiting-de" with the theme "Dark" gives the name
        // "assistant-chat-waiting-de-dark".
        qml.screenshot(panel, "assistant-chat-" + state + "-" + theme.toLower());
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }
};

// The moc code for a Q_OBJECT class in a .cpp must be included in that same file, below the class.
BRINMOOR_TEST_MAIN(TestAssistantChat)
#include "tst_assistant_chat.moc"
