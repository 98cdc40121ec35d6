/*
 * Runs sendChat() against a local HTTP server and a fake on-device model, and checks which
 * requests are refused, where the accepted ones go and what text they carry. init() puts both
 * fakes in place, configure() points the shared settings at the server, and waitFor() turns the
 * asynchronous call into an outcome. After that the tests read the requests the server recorded or
 * the sessions the model opened, so a refusal can be shown to have sent nothing. Functions ending
 * in _data supply the rows for the test of the same name.
 */
#include "FakeOnDeviceModel.h"
#include "FakeServices.h"
#include "LocalHttpServer.h"
#include "TestMain.h"

#include "assistant/AISettings.h"
#include "assistant/ChatService.h"
#include "assistant/ChatWire.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

using Response = LocalHttpServer::Response;

namespace {

// Runs the event loop until the call finishes, for at most 10 seconds, and gives nullopt on a
// timeout, so callers test the optional before reading it. The connection is made only after
// sendChat() has returned: a finished signal emitted inside sendChat() would be missed and the
// wait would run out.
std::optional<ChatOutcome> waitFor(ChatCall *call)
{
    std::optional<ChatOutcome> outcome;
    QObject::connect(call, &ChatCall::finished, [&outcome](const ChatOutcome &o) { outcome = o; });
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 10000))
        return std::nullopt;
    return outcome;
}

// The usage has prompt tokens only. keyRules() expects this to be read as ChatUsage{3, 0, 0}, so
// the absent counts must come out as zero.
const QByteArray openAIAnswer = R"({"choices":[{"message":{"content":"ok"}}],"usage":{"prompt_tokens":3}})";

} // namespace

class TestChatService : public QObject
{
    Q_OBJECT

    LocalHttpServer *server = nullptr;
    // Points at the fake that init() installs and gets back by reference; this class does not
    // delete it.
    FakeOnDeviceModel *model = nullptr;

    // The order matters: the defaults depend on the provider chosen first, and the server's
    // address and the key come last so that the defaults cannot replace them. The result is the
    // shared settings object itself, so what a test changes afterwards is what sendChat()
    // receives.
    AISettings &configure(AIProviderType provider, const QString &key, const QString &basePath = QStringLiteral("/v1"))
    {
        AISettings &s = AISettings::shared();
        s.setProvider(provider);
        s.applyProviderDefaults();
        s.setBaseURL(server->url(basePath));
        s.setApiKey(key);
        return s;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row. The checks on
    // request counts need that, since they expect a server that has recorded nothing yet.
    void init()
    {
        TestSandbox::current()->reset();
        TestSandbox::installFakeServices();
        model = &installFakeOnDeviceModel();
        server = new LocalHttpServer(this);
        // Answers requests for which a test has queued nothing. The body has OpenAI's shape, so a
        // test that needs a successful Anthropic or Google answer has to enqueue its own.
        server->setFallback(Response::json(200, openAIAnswer));
    }
    void cleanup()
    {
        // The parent would free the server only when the whole test object goes, so it is deleted
        // here to keep one server per test.
        delete server;
        server = nullptr;
    }

    void switchedOffRefusesEveryProvider()
    {
        for (AIProviderType provider : AIProvider::allCases()) {
            AISettings &s = configure(provider, "sk-test");
            s.setAiEnabled(false);
            const auto outcome = waitFor(sendChat({ChatMessage::make("user", "hi")}, "sys", s));
            QVERIFY(outcome && !outcome->ok());
            QCOMPARE(outcome->error().kind, ChatServiceError::disabled);
        }
        // Checked after the loop, so one request or session from any provider is enough to fail
        // the test.
        QVERIFY(server->requests().isEmpty());
        QVERIFY(model->sessions.isEmpty());
    }

    // Demo mode asks no provider and no on-device model, whoever asks.
    void demoModeAsksNoOne()
    {
        // This test does not take the flag back, so the tests after it rely on init() to start
        // without it.
        UserDefaults::standard().setValue(QStringLiteral("demo.mode"), true);
        for (AIProviderType provider : {AIProviderType::ollama, AIProviderType::anthropic, AIProviderType::apple}) {
            AISettings &s = configure(provider, "sk-test");
            const auto outcome = waitFor(sendChat({ChatMessage::make("user", "hi")}, "sys", s));
            QVERIFY(outcome && !outcome->ok());
            QCOMPARE(outcome->error().kind, ChatServiceError::demoMode);
            QVERIFY(!outcome->error().errorDescription().isEmpty());
        }
        QVERIFY(server->requests().isEmpty());
        QVERIFY(model->sessions.isEmpty());
    }

    // The on-device path needs no key and keeps the home folder in both the prompt and the
    // instructions, unlike the network path in redaction(), which shortens it in messages.
    void onDeviceGetsTheTextsAsTheyAre()
    {
        AISettings &s = configure(AIProviderType::apple, QString());
        s.setModel("llama-anything"); // no blocked-list check for on-device answers
        const QString home = QDir::homePath();
        const auto call = sendChat({ChatMessage::make("user", home + "/Downloads/a.iso")}, "sys " + home, s);
        // Read before the event loop has run, so sendChat() has to open the session before it
        // returns.
        ScriptedLanguageSession *session = model->lastSession();
        QVERIFY(session);
        QCOMPARE(session->prompts, QStringList{"User: " + home + "/Downloads/a.iso"});
        QCOMPARE(session->instructions, "sys " + home + "\n\nKeep the answer under 120 words.");
        // The answer waits for the event loop, which first runs inside waitFor(), after it has
        // connected to the call. Answering directly here could finish the call with nobody
        // listening.
        QTimer::singleShot(0, session, [session] { session->answer("Fine."); });
        const auto outcome = waitFor(call);
        QVERIFY(outcome && outcome->ok());
        QCOMPARE(outcome->result().text, QStringLiteral("Fine."));
        QVERIFY(outcome->result().energy);
        QVERIFY(server->requests().isEmpty());
    }

    // An empty authorization means that the header must be absent. Whitespace counts as no key: it
    // is an error for OpenAI, while LM Studio is still asked, just without the header.
    void keyRules_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("kind"); // -1: sent
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("OpenAI, spaces only") << AIProviderType::openAI << "   " << int(ChatServiceError::missingKey)
                                             << QByteArray();
        QTest::newRow("custom without a key") << AIProviderType::custom << "" << int(ChatServiceError::missingKey)
                                              << QByteArray();
        QTest::newRow("Ollama without a key") << AIProviderType::ollama << "" << -1 << QByteArray();
        QTest::newRow("LM Studio without a key") << AIProviderType::lmStudio << " \n" << -1 << QByteArray();
        QTest::newRow("key trimmed") << AIProviderType::mistral << "  sk-m \n" << -1 << QByteArray("Bearer sk-m");
    }
    void keyRules()
    {
        QFETCH(AIProviderType, provider);
        QFETCH(QString, key);
        QFETCH(int, kind);
        QFETCH(QByteArray, authorization);
        // The space at the end is deliberate. Left in, it would stand between "/v1" and
        // "/chat/completions" in the requested path.
        AISettings &s = configure(provider, key, "/v1 ");
        const auto outcome = waitFor(sendChat({ChatMessage::make("user", "hi")}, "sys", s));
        QVERIFY(outcome);
        if (kind >= 0) {
            QVERIFY(!outcome->ok());
            QCOMPARE(int(outcome->error().kind), kind);
            QVERIFY(server->requests().isEmpty());
            return;
        }
        QVERIFY2(outcome->ok(), qPrintable(outcome->error().errorDescription()));
        QCOMPARE(server->lastRequest().path, QByteArray("/v1/chat/completions")); // base URL trimmed
        QCOMPARE(server->lastRequest().header("authorization"), authorization);
        // Comparing values alone could not tell a missing header from an empty one.
        QCOMPARE(server->lastRequest().hasHeader("authorization"), !authorization.isEmpty());
        // The caller records the usage; the service does not.
        QCOMPARE(outcome->result().usage, (ChatUsage{3, 0, 0}));
        QCOMPARE(s.totalInputTokens(), 0);
    }

    // Matching ignores case and looks inside longer words, in the base URL as well as in the model
    // name.
    void blockedList_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("plain") << "https://api.openai.com/v1" << "gpt-4o-mini" << false;
        QTest::newRow("base with META-LLAMA") << "https://host/Meta-Llama/v1" << "m" << true;
        QTest::newRow("model METAMUSE") << "https://x/v1" << "METAMUSE-2" << true;
        QTest::newRow("meta domain") << "https://www.meta.ai/api" << "m" << true;
        // "ollama" contains "llama", so the host name alone is enough here. This function is not
        // told the provider and so cannot make an exception for it.
        QTest::newRow("host named after ollama") << "http://ollama.lan:11434/v1" << "qwen" << true;
        QTest::newRow("llama model") << "https://x/v1" << "llama3.1" << true;
        // The two texts would spell "llama" if put together directly, and that must not count as a
        // match.
        QTest::newRow("joined across the space") << "https://x/lla" << "ma" << false;
    }
    void blockedList()
    {
        QFETCH(QString, base);
        QFETCH(QString, model);
        QFETCH(bool, blocked);
        QCOMPARE(isBlockedProvider(base, model), blocked);
    }

    // A provider's own default model passes although its name contains "llama". The exception
    // belongs to the pair: "llama3.1" is accepted for Ollama and blocked for OpenRouter.
    void providersOwnDefaultModelIsOffered_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("Groq's default") << AIProviderType::groq << "llama-3.3-70b-versatile" << false;
        QTest::newRow("Ollama's default") << AIProviderType::ollama << "llama3.1" << false;
        QTest::newRow("another Llama on Groq") << AIProviderType::groq << "llama3-8b-8192" << true;
        QTest::newRow("Ollama's default elsewhere") << AIProviderType::openRouter << "llama3.1" << true;
        QTest::newRow("Meta model on OpenRouter") << AIProviderType::openRouter << "meta-llama/llama-3-70b" << true;
    }
    void providersOwnDefaultModelIsOffered()
    {
        QFETCH(AIProviderType, provider);
        QFETCH(QString, model);
        QFETCH(bool, blocked);
        // The rule is checked with the provider's real default address, then sendChat() is checked
        // through the local server.
        QCOMPARE(isBlockedRequest(provider, AIProvider::defaultBaseURL(provider), model), blocked);
        AISettings &s = configure(provider, "sk-test");
        s.setModel(model);
        // An empty message list is still sent, so an accepted row leaves exactly one request.
        const auto outcome = waitFor(sendChat({}, "sys", s));
        QVERIFY(outcome);
        QCOMPARE(outcome->ok(), !blocked);
        if (blocked)
            QCOMPARE(outcome->error().kind, ChatServiceError::blockedProvider);
        QCOMPARE(server->requests().size(), blocked ? 0 : 1);
    }

    // Groq's default model would pass by itself, so the refusal comes from "meta-llama" in the
    // address. The exception covers the model name, not the URL.
    void blockedBaseURLStaysBlockedWithTheDefaultModel()
    {
        AISettings &s = configure(AIProviderType::groq, "sk-test", "/meta-llama/v1");
        const auto outcome = waitFor(sendChat({}, "sys", s));
        QVERIFY(outcome && !outcome->ok());
        QCOMPARE(outcome->error().kind, ChatServiceError::blockedProvider);
    }

    // A home folder becomes "~" wherever it stands in the text, for other users too:
    // "/home/bob/.cache" is sent as "~/.cache". "/Users/" with no name after it stays.
    void redaction_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sent");
        const QString home = QDir::homePath();
        QTest::newRow("own home") << home + "/Library/Caches and " + home << "~/Library/Caches and ~";
        QTest::newRow("other users") << "/Users/guest/Desktop/x, /home/bob/.cache" << "~/Desktop/x, ~/.cache";
        QTest::newRow("nothing after /Users/") << "/Users/ alone" << "/Users/ alone";
        QTest::newRow("no paths") << "just words" << "just words";
    }
    void redaction()
    {
        QFETCH(QString, text);
        QFETCH(QString, sent);
        const QString home = QDir::homePath();
        for (AIProviderType provider : {AIProviderType::openAI, AIProviderType::anthropic, AIProviderType::google}) {
            // Each provider's answer is parsed in its own shape, and the test requires a
            // successful outcome, so the reply has to match the provider.
            server->enqueue(Response::json(200, provider == AIProviderType::anthropic
                                                    ? R"({"content":[{"text":"ok"}]})"
                                                    : provider == AIProviderType::google
                                                    ? R"({"candidates":[{"content":{"parts":[{"text":"ok"}]}}]})"
                                                    : openAIAnswer));
            AISettings &s = configure(provider, "sk-test");
            const QList<ChatMessage> chat{ChatMessage::make("user", text)};
            const auto outcome = waitFor(sendChat(chat, "System knows " + home, s));
            QVERIFY2(outcome && outcome->ok(), qPrintable(outcome ? outcome->error().errorDescription() : "no outcome"));
            QCOMPARE(chat.first().content, text); // the caller's list is not changed
            const QByteArray body = server->lastRequest().body;
            const QJsonObject json = QJsonDocument::fromJson(body).object();
            // In OpenAI's format the system prompt is messages[0] and the user's text comes
            // second. The other two carry the system prompt outside the list, so the text is at
            // index 0.
            QString content;
            if (provider == AIProviderType::google)
                content = json["contents"][0]["parts"][0]["text"].toString();
            else if (provider == AIProviderType::anthropic)
                content = json["messages"][0]["content"].toString();
            else
                content = json["messages"][1]["content"].toString();
            QCOMPARE(content, sent);
            // The system prompt goes as it is.
            QVERIFY(QString::fromUtf8(body).contains("System knows " + home));
        }
    }

    // With "/" as home, a plain replacement would turn every slash into "~", so the path must come
    // back unchanged. The second case has a home outside /Users and /home, which can only be found
    // through the argument.
    void redactHomePathsWithOddHomes()
    {
        QCOMPARE(redactHomePaths("/etc/hosts", "/"), QStringLiteral("/etc/hosts"));
        QCOMPARE(redactHomePaths("/srv/people/ann/x", "/srv/people/ann"), QStringLiteral("~/x"));
    }

    void dispatchByProvider_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("anthropic") << AIProviderType::anthropic << QByteArray("/v1/messages");
        // Google's path contains the model name, so this row depends on the default that
        // configure() applies and has to change with it.
        QTest::newRow("google") << AIProviderType::google << QByteArray("/v1/models/gemini-2.0-flash:generateContent");
        QTest::newRow("deepSeek") << AIProviderType::deepSeek << QByteArray("/v1/chat/completions");
        QTest::newRow("xAI") << AIProviderType::xAI << QByteArray("/v1/chat/completions");
        QTest::newRow("custom") << AIProviderType::custom << QByteArray("/v1/chat/completions");
    }
    void dispatchByProvider()
    {
        QFETCH(AIProviderType, provider);
        QFETCH(QByteArray, path);
        AISettings &s = configure(provider, "sk-test");
        if (provider == AIProviderType::custom)
            s.setModel("my-model");
        // The outcome is ignored because the fallback reply does not have the Anthropic or Google
        // shape; only the request counts here.
        waitFor(sendChat({}, "sys", s));
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(server->lastRequest().path, path);
    }

    // The key is filled in because a custom provider without one is refused with missingKey, as
    // keyRules() shows, and this test is about the address.
    void emptyBaseURLIsAnError()
    {
        AISettings &s = configure(AIProviderType::custom, "sk-test");
        s.setBaseURL(QString());
        const auto outcome = waitFor(sendChat({}, "sys", s));
        QVERIFY(outcome && !outcome->ok());
        QCOMPARE(outcome->error().kind, ChatServiceError::invalidAddress);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included below,
// after the class.
BRINMOOR_TEST_MAIN(TestChatService)
#include "tst_chat_service.moc"
