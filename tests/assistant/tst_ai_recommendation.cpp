/*
 * Drives AIRecommendation from request to final text against two test back ends: a local HTTP
 * server that replies with queued bodies, and a scripted on-device model whose partial answers the
 * tests push by hand. Before each test init() points the shared AISettings at the server through
 * the Ollama provider; the on-device tests then switch the provider to apple. An answer travels
 * from recommend() through the back end into text() and the completion, and its token counts land
 * in the AISettings totals. Results arrive through the event loop, so the tests wait on
 * isLoading() with the QTRY macros.
 */
#include "FakeOnDeviceModel.h"
#include "FakeServices.h"
#include "LocalHttpServer.h"
#include "TestMain.h"

#include "assistant/AIRecommendation.h"
#include "assistant/AISettings.h"
#include "settings/AppSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using Response = LocalHttpServer::Response;

namespace {

// The answer sits at choices[0].message.content and the counts in usage, so openAIAnswer("x", 30,
// 9) adds 30 input and 9 output tokens to the totals in AISettings.
QByteArray openAIAnswer(const QString &text, int input = 12, int output = 4)
{
    const QJsonObject body{
        {"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", text}}}}}},
        {"usage", QJsonObject{{"prompt_tokens", input}, {"completion_tokens", output}}},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Looks at the last request only. Index 0 is the system message and index 1 the user's; a body
// that is not JSON gives an empty array.
QJsonArray sentMessages(const LocalHttpServer &server)
{
    return QJsonDocument::fromJson(server.lastRequest().body).object()["messages"].toArray();
}

} // namespace

class TestAIRecommendation : public QObject
{
    Q_OBJECT

    LocalHttpServer *server = nullptr;

private Q_SLOTS:
    void init()
    {
        // The fakes go in before AISettings::shared() is used here, because loading the settings
        // reads the secret store and asks whether the on-device model is available.
        TestSandbox::current()->reset();
        TestSandbox::installFakeServices();
        server = new LocalHttpServer(this);
        AISettings &s = AISettings::shared();
        s.setAiEnabled(true);
        // Ollama needs no API key, so the tests can send requests without storing one.
        s.setProvider(AIProviderType::ollama);
        s.applyProviderDefaults();
        // Must follow applyProviderDefaults(), which would put Ollama's own address back and send
        // the requests past the test server.
        s.setBaseURL(server->url("/v1"));
    }
    void cleanup()
    {
        // Deleted after each test although it has a parent: the test object outlives them all, and
        // queued replies or recorded requests would carry over.
        delete server;
        server = nullptr;
    }

    void switchedOffChangesNothing()
    {
        // The engine is built while the switch is off and still answers once it is on, so the
        // switch is read at each recommend() call and not at construction.
        AISettings::shared().setAiEnabled(false);
        AIRecommendation engine;
        server->enqueue(Response::json(200, openAIAnswer("first")));
        AISettings::shared().setAiEnabled(true);
        engine.recommend("data", "q");
        QTRY_VERIFY(!engine.isLoading());
        AISettings::shared().setAiEnabled(false);

        // A call while switched off returns before anything is sent: the earlier text stays, no
        // second request reaches the server and the completion is not run.
        bool called = false;
        engine.recommend("data", "again", [&](const QString &) { called = true; });
        QVERIFY(!engine.isLoading());
        QCOMPARE(engine.text(), std::optional<QString>("first"));
        QCOMPARE(server->requests().size(), 1);
        QVERIFY(!called);
    }

    void cloudAnswerArrivesWhole()
    {
        server->enqueue(Response::json(200, openAIAnswer("• Caches are safe.", 30, 9)));
        AIRecommendation engine;
        engine.reset();
        QStringList streamedDuringRequest;
        // Records only changes made while the request runs and before text() is set, so the
        // clearing of the streaming text afterwards does not count.
        connect(&engine, &AIRecommendation::streamingChanged, this, [&] {
            if (engine.isLoading() && !engine.hasText())
                streamedDuringRequest << engine.streamingTextOrEmpty();
        });
        // Sampled inside the completion to fix the order at the end of a request: text() is set
        // first, then the completion runs, and only then does isLoading() turn false.
        std::optional<QString> textInCompletion;
        bool loadingInCompletion = false;
        engine.recommend("User Caches: 2 GB", "What is safe?", [&](const QString &answer) {
            textInCompletion = engine.text();
            loadingInCompletion = engine.isLoading();
            QCOMPARE(answer, QStringLiteral("• Caches are safe."));
        });
        QVERIFY(engine.isLoading());
        QVERIFY(!engine.hasText());
        QTRY_VERIFY(!engine.isLoading());

        // Nothing partial from a cloud provider: only the whole answer, for a moment at the end.
        QCOMPARE(streamedDuringRequest, QStringList{"• Caches are safe."});
        QCOMPARE(textInCompletion, std::optional<QString>("• Caches are safe."));
        QVERIFY(loadingInCompletion);
        QCOMPARE(engine.text(), std::optional<QString>("• Caches are safe."));
        QVERIFY(!engine.streamingText() && !engine.streamingUsage());
        QCOMPARE(AISettings::shared().totalInputTokens(), 30);
        QCOMPARE(AISettings::shared().totalOutputTokens(), 9);

        // The user message holds the prompt, a blank line and then the data, the reverse of the
        // argument order of recommend().
        const QJsonArray messages = sentMessages(*server);
        QCOMPARE(messages[0].toObject()["content"].toString(), AIRecommendation::builtInSystemPrompt());
        QCOMPARE(messages[1].toObject()["content"].toString(), QStringLiteral("What is safe?\n\nUser Caches: 2 GB"));
        // Pins the length in UTF-16 units, so an edit to the built-in prompt fails here until this
        // number is changed with it.
        QCOMPARE(AIRecommendation::builtInSystemPrompt().size(), 610);
    }

    void systemPromptIsKeptAsGiven_data()
    {
        QTest::addColumn<QString>("system");
        QTest::newRow("empty stays empty") << QString("");
        QTest::newRow("own prompt") << QString("You explain privacy permissions.");
    }
    void systemPromptIsKeptAsGiven()
    {
        // A prompt given to the constructor is sent unchanged, even an empty one; the built-in
        // prompt belongs to engines built without an argument.
        QFETCH(QString, system);
        server->enqueue(Response::json(200, openAIAnswer("ok")));
        AIRecommendation engine(system);
        engine.recommend("d", "p");
        QTRY_VERIFY(!engine.isLoading());
        QCOMPARE(sentMessages(*server)[0].toObject()["content"].toString(), system);
    }

    void failureShowsThePrefixAndSkipsTheCompletion()
    {
        server->enqueue(Response::json(500, R"({"error":{"message":"overloaded"}})"));
        AIRecommendation engine;
        bool called = false;
        engine.recommend("d", "p", [&](const QString &) { called = true; });
        QTRY_VERIFY(!engine.isLoading());
        QVERIFY(!called);
        // Two texts nested: the recommendation prefix, then the error description with the status
        // and the message taken from the JSON error body.
        QCOMPARE(engine.text(), std::optional<QString>("Couldn't get a recommendation: Request failed (500): overloaded"));
        // Kept as its words: after a change of language it reads in the new one, the
        // server's own words as they came.
        QSignalSpy changed(&engine, &AIRecommendation::textChanged);
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(engine.text(), std::optional<QString>(
                                    "Empfehlung konnte nicht geladen werden: Anfrage fehlgeschlagen (500): overloaded"));
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        // A failed request records no usage.
        QCOMPARE(AISettings::shared().totalInputTokens(), 0);
    }

    void onDeviceStreamsAndCountsSeconds()
    {
        FakeOnDeviceModel &model = installFakeOnDeviceModel();
        AISettings::shared().setProvider(AIProviderType::apple);
        // A short tick makes the seconds counter move well within the wait below. The value is
        // static and so shared by all engines, which is why the test ends by setting 250 again.
        AIRecommendation::setTickMilliseconds(5);
        AIRecommendation engine;
        engine.recommend("data", "q");
        // The session already exists when recommend() returns, so it can be fetched without
        // waiting.
        ScriptedLanguageSession *session = model.lastSession();
        QVERIFY(session);
        QCOMPARE(session->kinds, QStringList{"stream"});
        QTRY_VERIFY(engine.streamingSeconds() > 0); // the counter moves without any partial answer

        session->snapshot("Caches", LanguageModelUsage{80, 0, 3});
        QTRY_COMPARE(engine.streamingText(), std::optional<QString>("Caches"));
        QVERIFY(engine.streamingUsage());
        QCOMPARE(engine.streamingInputTokens(), 80);
        QCOMPARE(engine.streamingOutputTokens(), 3);
        QVERIFY(!engine.hasText());

        // Each snapshot carries the whole text and usage so far, not an addition. The output
        // counts 3 and then 6 are therefore recorded as 6, not 9.
        session->snapshot("Caches are safe.", LanguageModelUsage{80, 0, 6});
        session->endStream();
        QTRY_VERIFY(!engine.isLoading());
        QCOMPARE(engine.text(), std::optional<QString>("Caches are safe."));
        QVERIFY(!engine.streamingText() && !engine.streamingUsage());
        QCOMPARE(AISettings::shared().totalOutputTokens(), 6);
        AIRecommendation::setTickMilliseconds(250);
    }

    void resetWhileRunning()
    {
        FakeOnDeviceModel &model = installFakeOnDeviceModel();
        AISettings::shared().setProvider(AIProviderType::apple);
        AIRecommendation engine;
        engine.recommend("d", "p");
        model.lastSession()->snapshot("partial", LanguageModelUsage{1, 0, 1});
        QTRY_VERIFY(engine.streamingText());
        // Clears what is shown but does not cancel the request: the engine stays busy, and the
        // answer still arrives as text().
        engine.reset();
        QVERIFY(!engine.hasText() && !engine.streamingText());
        QVERIFY(engine.isLoading());
        model.lastSession()->snapshot("whole answer", LanguageModelUsage{1, 0, 2});
        model.lastSession()->endStream();
        QTRY_VERIFY(!engine.isLoading());
        QCOMPARE(engine.text(), std::optional<QString>("whole answer"));
    }

    void overlappingRequestsBothComplete()
    {
        FakeOnDeviceModel &model = installFakeOnDeviceModel();
        AISettings::shared().setProvider(AIProviderType::apple);
        AIRecommendation engine;
        QStringList answers;
        engine.recommend("d", "one", [&](const QString &a) { answers << a; });
        engine.recommend("d", "two", [&](const QString &a) { answers << a; });
        QCOMPARE(model.sessions.size(), 2);
        // QPointer turns null should a session be deleted once it has ended, where a plain pointer
        // would dangle.
        QPointer<ScriptedLanguageSession> first = model.sessions[0];
        QPointer<ScriptedLanguageSession> second = model.sessions[1];
        // The second request ends first, so completions follow the order in which answers end, not
        // the order of the calls.
        second->snapshot("B", LanguageModelUsage{1, 0, 1});
        second->endStream();
        QTRY_COMPARE(answers, QStringList{"B"});
        QVERIFY(!engine.isLoading()); // the first to end clears the busy flag
        first->snapshot("A", LanguageModelUsage{1, 0, 1});
        first->endStream();
        QTRY_COMPARE(answers, (QStringList{"B", "A"}));
        QCOMPARE(engine.text(), std::optional<QString>("A")); // the last to end leaves its text
    }
};

BRINMOOR_TEST_MAIN(TestAIRecommendation)
#include "tst_ai_recommendation.moc"
