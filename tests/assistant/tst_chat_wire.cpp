/*
 * Runs chat requests in the OpenAI, Anthropic and Gemini formats through ChatWire and checks both
 * what goes out and what comes back. Most tests queue a prepared answer on a local HTTP server,
 * start a call with send(), let waitFor() turn its finished signal into an optional outcome, then
 * inspect that outcome and the request the server recorded. The answer has to be queued before the
 * call starts. The model, the transfer timeout and the size limit are shared state, so init() sets
 * them again before each data row. A few tests skip the server and call the masking and loopback
 * helpers directly, or expect an address to be refused.
 */
#include "FakeOnDeviceModel.h"
#include "FakeServices.h"
#include "LocalHttpServer.h"
#include "TestMain.h"

#include "assistant/AISettings.h"
#include "assistant/ChatWire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using Response = LocalHttpServer::Response;

namespace {

// Selects which ChatWire function send() calls. It is also a test data column, without a metatype
// declaration of its own, so it relies on Qt 6 registering the type by itself.
enum class Format { openAI, anthropic, gemini };

// Spins the event loop until the call reports, for at most 10 seconds. An empty optional means
// that no outcome arrived, which differs from an outcome holding an error, so tests check the
// optional before they look inside.
std::optional<ChatOutcome> waitFor(ChatCall *call)
{
    std::optional<ChatOutcome> outcome;
    // The connection is made after the call was started, so a finished signal emitted while the
    // call was being created would be lost. This also holds for addresses refused without a
    // request: they have to report later, from the event loop.
    QObject::connect(call, &ChatCall::finished, [&outcome](const ChatOutcome &o) { outcome = o; });
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 10000))
        return std::nullopt;
    return outcome;
}

// The model is not a parameter: it travels in the shared settings, where init() puts test-model.
// The default system prompt reappears literally in the bodies that eachFormat() expects, so the
// two must change together.
ChatCall *send(Format format, const QString &base, const QString &key, const QList<ChatMessage> &messages,
               const QString &system = QStringLiteral("You are Zelvie."))
{
    const AISettings &settings = AISettings::shared();
    switch (format) {
    case Format::anthropic:
        return ChatWire::anthropicMessages(base, key, messages, system, settings);
    case Format::gemini:
        return ChatWire::geminiGenerateContent(base, key, messages, system, settings);
    // OpenAI leaves the switch and returns below it, so the function ends in a return on every
    // path. There is no default label, which lets the compiler warn when a new format is added but
    // not handled.
    case Format::openAI:
        break;
    }
    return ChatWire::openAIChatCompletions(base, key, messages, system, settings);
}

// A body that is not a JSON object gives an empty object here, so a malformed request shows up as
// a failed comparison of its keys.
QJsonObject bodyOf(const LocalHttpServer::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// The last entry has the role system inside the list, apart from the system prompt given to
// send(). The formats treat it differently: OpenAI keeps the role, and Gemini turns it into user.
const QList<ChatMessage> conversation{ChatMessage::make("user", "Is ~/Library/Caches safe?"),
                                      ChatMessage::make("assistant", "Mostly."),
                                      ChatMessage::make("system", "Extra note")};

} // namespace

class TestChatWire : public QObject
{
    Q_OBJECT

    LocalHttpServer *server = nullptr;

private Q_SLOTS:
    // QTest runs this before each test function and before each data row. Limits that a test
    // lowers, such as the 300 ms timeout or the 1024 byte maximum, are therefore back to normal
    // for the next one, and a fresh server starts with no recorded requests.
    void init()
    {
        TestSandbox::current()->reset();
        TestSandbox::installFakeServices();
        installFakeOnDeviceModel();
        ChatWire::setTransferTimeoutMs(60000);
        ChatWire::setMaxAnswerBytes(4 * 1024 * 1024);
        server = new LocalHttpServer(this);
        AISettings::shared().setModel("test-model");
    }
    void cleanup()
    {
        // The server also has the test object as its parent, but that would keep it alive until
        // the whole run ends. Deleting it here stops one server per row from piling up.
        delete server;
        server = nullptr;
    }

    // The paths show how the base URL is joined: OpenAI and Anthropic drop a trailing slash, while
    // Gemini keeps it and ends up with two. A change to either behaviour has to change these rows.
    void eachFormat_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<QString>("expectedPath");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");
        QTest::addColumn<ChatUsage>("usage");
        const QByteArray openAIReply = R"({"choices":[{"message":{"role":"assistant","content":"Yes, caches."}}],"usage":{"prompt_tokens":120,"completion_tokens":30,"prompt_tokens_details":{"cached_tokens":100}}})";
        // The ChatUsage values are in the order input, cached input, output. Here 120 prompt
        // tokens, of which 100 were cached, and 30 completion tokens give 120, 100, 30; the cached
        // part is not subtracted from the input.
        QTest::newRow("openAI") << Format::openAI << "/v1" << "/v1/chat/completions" << openAIReply << "Yes, caches."
                                << ChatUsage{120, 100, 30};
        QTest::newRow("openAI, trailing slash") << Format::openAI << "/v1/" << "/v1/chat/completions" << openAIReply
                                                << "Yes, caches." << ChatUsage{120, 100, 30};
        const QByteArray anthropicReply = R"({"content":[{"type":"text","text":"Safe."}],"usage":{"input_tokens":20,"cache_read_input_tokens":1000,"output_tokens":50}})";
        // Cached input may exceed the input count in this format: the reply reports 20 and 1000 as
        // separate numbers, and both are taken over as they stand.
        QTest::newRow("anthropic") << Format::anthropic << "/v1" << "/v1/messages" << anthropicReply << "Safe."
                                   << ChatUsage{20, 1000, 50};
        QTest::newRow("anthropic, trailing slash") << Format::anthropic << "/v1/" << "/v1/messages" << anthropicReply
                                                   << "Safe." << ChatUsage{20, 1000, 50};
        const QByteArray geminiReply = R"({"candidates":[{"content":{"role":"model","parts":[{"text":"Go ahead."}]}}],"usageMetadata":{"promptTokenCount":42,"candidatesTokenCount":7,"cachedContentTokenCount":40}})";
        // The reply does report 40 cached tokens, yet the expected cached count is 0: for Gemini
        // that field is not carried into the usage.
        QTest::newRow("gemini") << Format::gemini << "/v1beta" << "/v1beta/models/test-model:generateContent"
                                << geminiReply << "Go ahead." << ChatUsage{42, 0, 7};
        QTest::newRow("gemini, trailing slash doubles") << Format::gemini << "/v1beta/"
                                                        << "/v1beta//models/test-model:generateContent" << geminiReply
                                                        << "Go ahead." << ChatUsage{42, 0, 7};
    }
    // One round trip per row: the first half checks how the reply was read, the second half what
    // the server received. The part common to the formats comes before the switch, and the headers
    // and body are checked in it.
    void eachFormat()
    {
        QFETCH(Format, format);
        QFETCH(QString, basePath);
        QFETCH(QString, expectedPath);
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        QFETCH(ChatUsage, usage);
        server->enqueue(Response::json(200, reply));
        const auto outcome = waitFor(send(format, server->url(basePath), "sk-test", conversation));
        QVERIFY(outcome);
        QVERIFY2(outcome->ok(), qPrintable(outcome->error().errorDescription()));
        QCOMPARE(outcome->result().text, text);
        QCOMPARE(outcome->result().usage, usage);
        // None of the prepared replies says anything about energy, so the result must not carry a
        // value for it.
        QVERIFY(!outcome->result().energy);

        // Exactly one request also proves that a successful call is not sent twice.
        QCOMPARE(server->requests().size(), 1);
        const LocalHttpServer::Request request = server->lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(QString::fromLatin1(request.path), expectedPath);
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        const QJsonObject body = bodyOf(request);
        switch (format) {
        case Format::openAI: {
            QCOMPARE(request.header("authorization"), QByteArray("Bearer sk-test"));
            QVERIFY(!request.hasHeader("x-api-key"));
            // QJsonObject returns its keys in sorted order, which is why the expected lists are
            // alphabetical. Comparing the whole list also catches an extra field that a request
            // should not contain.
            QCOMPARE(body.keys(), (QStringList{"messages", "model"}));
            QCOMPARE(body["model"].toString(), QStringLiteral("test-model"));
            const QJsonArray messages = body["messages"].toArray();
            // The system prompt is put in front as a message of its own, so the three messages of
            // the conversation become four and the user's question moves to index 1.
            QCOMPARE(messages.size(), 4);
            QCOMPARE(messages[0].toObject(), (QJsonObject{{"role", "system"}, {"content", "You are Zelvie."}}));
            QCOMPARE(messages[1].toObject(), (QJsonObject{{"role", "user"}, {"content", "Is ~/Library/Caches safe?"}}));
            QCOMPARE(messages[3].toObject(), (QJsonObject{{"role", "system"}, {"content", "Extra note"}}));
            break;
        }
        case Format::anthropic: {
            QCOMPARE(request.header("x-api-key"), QByteArray("sk-test"));
            QCOMPARE(request.header("anthropic-version"), QByteArray("2023-06-01"));
            QVERIFY(!request.hasHeader("authorization"));
            // The system prompt is a top-level field here and not a message, so the message list
            // keeps its three entries and the assistant's turn stays at index 1.
            QCOMPARE(body.keys(), (QStringList{"max_tokens", "messages", "model", "system"}));
            QCOMPARE(body["max_tokens"].toInt(), 1024);
            QCOMPARE(body["system"].toString(), QStringLiteral("You are Zelvie."));
            const QJsonArray messages = body["messages"].toArray();
            QCOMPARE(messages.size(), 3);
            QCOMPARE(messages[1].toObject(), (QJsonObject{{"role", "assistant"}, {"content", "Mostly."}}));
            break;
        }
        case Format::gemini: {
            QCOMPARE(request.header("x-goog-api-key"), QByteArray("sk-test"));
            QVERIFY(!request.hasHeader("authorization"));
            // The model is not in the body because this format names it in the path, which was
            // compared above. That exact path also shows that the key was not added to the address
            // as a query.
            QCOMPARE(body.keys(), (QStringList{"contents", "systemInstruction"}));
            QCOMPARE(body["systemInstruction"].toObject()["parts"].toArray()[0].toObject()["text"].toString(),
                     QStringLiteral("You are Zelvie."));
            const QJsonArray contents = body["contents"].toArray();
            QStringList roles;
            // Collecting the roles first lets one comparison cover their number, order and
            // renaming: assistant becomes model.
            for (const QJsonValue &c : contents)
                roles << c.toObject()["role"].toString();
            QCOMPARE(roles, (QStringList{"user", "model", "user"})); // "system" reaches it as the user
            QCOMPARE(contents[1].toObject()["parts"].toArray()[0].toObject()["text"].toString(), QStringLiteral("Mostly."));
            break;
        }
        }
    }

    // Odd usage data never turns a good answer into an error. A count that is not a whole number
    // is treated as absent, a negative one becomes 0, and a usage value of the wrong kind gives
    // all zeros.
    void openAIUsage_data()
    {
        QTest::addColumn<QByteArray>("usage");
        QTest::addColumn<ChatUsage>("expected");
        // When both cache counts are present, prompt_cache_hit_tokens wins, so the result is 300
        // and not 100.
        QTest::newRow("both hit counts") << QByteArray(R"({"prompt_tokens":900,"completion_tokens":5,"prompt_cache_hit_tokens":300,"prompt_tokens_details":{"cached_tokens":100}})") << ChatUsage{900, 300, 5};
        QTest::newRow("details only") << QByteArray(R"({"prompt_tokens":900,"completion_tokens":5,"prompt_tokens_details":{"cached_tokens":100}})") << ChatUsage{900, 100, 5};
        // The hit count 2.5 is not a whole number, so the nested count 4 is used in its place. The
        // completion count is the string "5", which is not converted and gives 0.
        QTest::newRow("hit count not a whole number") << QByteArray(R"({"prompt_tokens":9,"completion_tokens":"5","prompt_cache_hit_tokens":2.5,"prompt_tokens_details":{"cached_tokens":4}})") << ChatUsage{9, 4, 0};
        QTest::newRow("usage not an object") << QByteArray("[1,2]") << ChatUsage{};
        QTest::newRow("usage null") << QByteArray("null") << ChatUsage{};
        QTest::newRow("negative count") << QByteArray(R"({"prompt_tokens":-4,"completion_tokens":3})") << ChatUsage{0, 0, 3};
    }
    void openAIUsage()
    {
        QFETCH(QByteArray, usage);
        QFETCH(ChatUsage, expected);
        // The column is spliced in as raw JSON, so a row can supply an array or null where an
        // object is expected. The content is empty on purpose, which separates an empty answer
        // from one without any text field.
        server->enqueue(Response::json(200, R"({"choices":[{"message":{"content":""}}],"usage":)" + usage + "}"));
        const auto outcome = waitFor(send(Format::openAI, server->url("/v1"), QString(), {}));
        QVERIFY(outcome && outcome->ok());
        QCOMPARE(outcome->result().text, QString()); // an empty answer is still an answer
        QCOMPARE(outcome->result().usage, expected);
    }

    // Rows with a failing status expect the kind http, that status and a readable message drawn
    // from the body. Rows with status 200 fail while the body is being read, so their error status
    // is 0 and their message column is not compared.
    void errorTable_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("errorStatus");
        QTest::addColumn<QString>("message");
        QTest::newRow("401 with a JSON message")
            << Format::openAI << 401 << QByteArray(R"({"error":{"message":"invalid key","type":"auth"}})")
            << QByteArray("application/json") << int(ChatServiceError::http) << 401 << "invalid key";
        QTest::newRow("502 plain text") << Format::anthropic << 502 << QByteArray("Bad Gateway") << QByteArray("text/plain")
                                        << int(ChatServiceError::http) << 502 << "Bad Gateway";
        // Without a message field there is nothing better to show, so the body itself becomes the
        // message.
        QTest::newRow("429 JSON without a message")
            << Format::gemini << 429 << QByteArray(R"({"error":{"code":429}})") << QByteArray("application/json")
            << int(ChatServiceError::http) << 429 << R"({"error":{"code":429}})";
        // The length is passed explicitly because the last byte is zero and would otherwise end
        // the string early. Bytes that cannot be decoded as text leave the message empty instead
        // of filling it with replacement characters.
        QTest::newRow("500 with bytes that are no text")
            << Format::openAI << 500 << QByteArray("\xff\xfe\x00", 3) << QByteArray("application/octet-stream")
            << int(ChatServiceError::http) << 500 << "";
        // The title wins over the heading in the body, and the style rules between them do not
        // leak into the message.
        QTest::newRow("500 HTML page: its title")
            << Format::openAI << 500
            << QByteArray("<!DOCTYPE html>\n<html><head><title>500 Internal Server Error</title>"
                          "<style>h1 { color: red; }</style></head><body><h1>Oops</h1></body></html>\n")
            << QByteArray("text/html") << int(ChatServiceError::http) << 500 << "500 Internal Server Error";
        // With no title the heading is next in line, and the centred line after it is left out.
        // The entity between the last two words is decoded into a blank.
        QTest::newRow("502 HTML page without a title: its heading")
            << Format::anthropic << 502
            << QByteArray("<html>\r\n<body>\r\n<center><h1>502 Bad&nbsp;Gateway</h1></center>\r\n<hr>"
                          "<center>nginx</center>\r\n</body>\r\n</html>")
            << QByteArray("text/html") << int(ChatServiceError::http) << 502 << "502 Bad Gateway";
        // Script content and comments are dropped first, including the title inside the comment.
        // Entities have to be decoded after the tags are removed: done the other way round, the
        // decoded <here> would look like a tag and vanish.
        QTest::newRow("HTML without headings: its text, entities decoded")
            << Format::gemini << 403
            << QByteArray("<html><body><script>var a = '<b>x</b>';</script><!-- <title>no</title> -->"
                          "<p>Access &amp; quota &#8212; denied &lt;here&gt;</p></body></html>")
            << QByteArray("text/html") << int(ChatServiceError::http) << 403 << "Access & quota — denied <here>";
        QTest::newRow("XML error document") << Format::openAI << 400
                                            << QByteArray("<?xml version=\"1.0\"?><Error><Code>Bad</Code></Error>")
                                            << QByteArray("application/xml") << int(ChatServiceError::http) << 400
                                            << "Bad";
        // The only text is inside a script, so the message stays empty; errorTable() still demands
        // a description that is not empty.
        QTest::newRow("HTML with nothing to read") << Format::openAI << 503
                                                   << QByteArray("<html><body><script>go()</script></body></html>")
                                                   << QByteArray("text/html") << int(ChatServiceError::http) << 503
                                                   << "";
        // The 300 letters are cut to 199 plus the ellipsis, which makes 200 characters in total:
        // the ellipsis counts towards the limit.
        QTest::newRow("long page text is cut") << Format::openAI << 500
                                               << "<html><body><p>" + QByteArray(300, 'a') + "</p></body></html>"
                                               << QByteArray("text/html") << int(ChatServiceError::http) << 500
                                               << QString(199, 'a') + "…";
        // A tag-like word alone does not make a body a page. If this were treated as HTML, <model>
        // would be stripped and the message would lose its point.
        QTest::newRow("text that only mentions a tag") << Format::openAI << 400
                                                       << QByteArray("Field <model> is missing")
                                                       << QByteArray("text/plain") << int(ChatServiceError::http)
                                                       << 400 << "Field <model> is missing";
        // Valid JSON without an answer inside is badResponse. Compare openAIUsage(), where a
        // content field that is present but empty counts as success.
        QTest::newRow("empty choice list") << Format::openAI << 200 << QByteArray(R"({"choices":[]})")
                                           << QByteArray("application/json") << int(ChatServiceError::badResponse) << 0
                                           << "";
        QTest::newRow("empty parts") << Format::gemini << 200 << QByteArray(R"({"candidates":[{"content":{"parts":[]}}]})")
                                     << QByteArray("application/json") << int(ChatServiceError::badResponse) << 0 << "";
        QTest::newRow("text not a string") << Format::anthropic << 200 << QByteArray(R"({"content":[{"text":12}]})")
                                           << QByteArray("application/json") << int(ChatServiceError::badResponse) << 0
                                           << "";
        // Status 200 does not make a page an answer. The body is not JSON at all, so the kind is
        // invalidJSON, whereas the rows around it parse but have the wrong shape.
        QTest::newRow("HTML page") << Format::openAI << 200 << QByteArray("<html><body>Login</body></html>")
                                   << QByteArray("text/html") << int(ChatServiceError::invalidJSON) << 0 << "";
        QTest::newRow("array, not an object") << Format::openAI << 200 << QByteArray("[{\"choices\":[]}]")
                                              << QByteArray("application/json") << int(ChatServiceError::badResponse)
                                              << 0 << "";
        // A bare string is complete JSON too, so it is reported as having the wrong shape and not
        // as unreadable.
        QTest::newRow("a lone string") << Format::anthropic << 200 << QByteArray("\"hello\"")
                                       << QByteArray("application/json") << int(ChatServiceError::badResponse) << 0
                                       << "";
        QTest::newRow("empty body") << Format::openAI << 200 << QByteArray() << QByteArray("application/json")
                                    << int(ChatServiceError::invalidJSON) << 0 << "";
    }
    // The kind travels as an int so that the rows need no metatype for the error's own enum.
    void errorTable()
    {
        QFETCH(Format, format);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(int, kind);
        QFETCH(int, errorStatus);
        QFETCH(QString, message);
        server->enqueue(Response::text(status, body, type));
        const auto outcome = waitFor(send(format, server->url("/v1"), "sk-test", conversation));
        QVERIFY(outcome);
        QVERIFY(!outcome->ok());
        const ChatServiceError &error = outcome->error();
        QCOMPARE(int(error.kind), kind);
        QCOMPARE(error.status, errorStatus);
        if (kind == ChatServiceError::http)
            QCOMPARE(error.message, message);
        // The description has to stand on its own, since several rows leave the message empty.
        QVERIFY(!error.errorDescription().isEmpty());
        if (kind == ChatServiceError::invalidJSON)
            QVERIFY(!error.message.isEmpty()); // the reader's own explanation
    }

    // Only the key may disappear. The check on the beginning of the message makes sure that the
    // rest of the provider's explanation survives, so dropping the whole text would not pass.
    void keyEchoedByTheServerIsNotShown()
    {
        server->enqueue(Response::json(401, R"({"error":{"message":"Incorrect API key provided: sk-secret-123."}})"));
        const auto outcome = waitFor(send(Format::openAI, server->url("/v1"), "sk-secret-123", {}));
        QVERIFY(outcome && !outcome->ok());
        QVERIFY(outcome->error().message.startsWith("Incorrect API key provided: "));
        QVERIFY(!outcome->error().errorDescription().contains("sk-secret-123"));
    }

    // Every form in which a server plausibly echoes the key is hidden, and nothing else is.
    void keyMasking_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");

        // The key contains a slash, a plus and an equals sign because URL encoding rewrites them.
        // A key of plain letters would look the same in both forms and prove nothing.
        const QString key = "sk-proj/Ab+9xYz=Q7";
        auto b64 = [](const QString &s) { return QString::fromLatin1(s.toUtf8().toBase64()); };
        auto b64url = [](const QString &s) {
            return QString::fromLatin1(s.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        };
        QTest::newRow("plain") << key << "bad key " + key + "." << "bad key ••••.";
        // The blanks around the stored key are ignored in the search; otherwise the echoed key,
        // which has none, would stay visible.
        QTest::newRow("stored with blanks around it") << " " + key + " " << "bad key " + key + "." << "bad key ••••.";
        QTest::newRow("URL-encoded") << key << "GET /v1?key=sk-proj%2FAb%2B9xYz%3DQ7 failed" << "GET /v1?key=•••• failed";
        // Percent escapes may be written with either case of hex digits, so both spellings have to
        // match the same key.
        QTest::newRow("URL-encoded, lower-case hex") << key << "key=sk-proj%2fAb%2b9xYz%3dQ7" << "key=••••";
        QTest::newRow("Base64 of the key alone") << key << "token " + b64(key) + " rejected" << "token •••• rejected";
        // Base64 packs three bytes into four characters, so the same key looks different depending
        // on how many bytes precede it. The colon puts it at offset 1, "user:" at 5 and "us:" at
        // 3, which leaves remainders 1, 2 and 0 and so covers the three possible alignments.
        QTest::newRow("Basic with the key as password") << key << "Authorization: Basic " + b64(":" + key)
                                                        << "Authorization: Basic ••••";
        // The 18 byte key plus the colon makes 19 bytes, so the encoded text ends in two padding
        // signs. They are hidden with the rest, while the comma after them stays.
        QTest::newRow("Basic with the key as user") << key << "Basic " + b64(key + ":") + "," << "Basic ••••,";
        QTest::newRow("Basic user:key") << key << "Basic " + b64("user:" + key) << "Basic ••••";
        QTest::newRow("Basic us:key") << key << "Basic " + b64("us:" + key) << "Basic ••••";
        // The whole run is replaced, with the encoded prefix and suffix, because the key's first
        // and last bytes share characters with their neighbours.
        QTest::newRow("URL-safe Base64 in a longer run") << key << "x " + b64url("prefix-" + key + "-suffix") + " y"
                                                         << "x •••• y";
        // Encoded text that does not contain the key is left alone, so masking does not blank out
        // each Base64 string it meets.
        QTest::newRow("unrelated Base64 stays") << key << "Basic " + b64("user:other-secret-value") << "Basic " + b64("user:other-secret-value");
        // Trimmed, this key is empty. An empty search text matches at every position, so it has to
        // be skipped before any replacement.
        QTest::newRow("blank key masks nothing") << "  " << "a b  c" << "a b  c";
    }
    void keyMasking()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(ChatWire::maskedKey(text, key), shown);
    }

    // A provider's error that echoes Basic credentials made of the key.
    void basicCredentialsEchoedAreNotShown()
    {
        // The 17 bytes encode to 24 characters including one padding sign. Base64 uses no
        // character that JSON must escape, so the result can be pasted into the body as it is.
        const QByteArray basic = QByteArray("api:sk-secret-123").toBase64();
        server->enqueue(Response::json(401, R"({"error":{"message":"Credentials Basic )" + basic + R"( were refused"}})"));
        const auto outcome = waitFor(send(Format::anthropic, server->url("/v1"), "sk-secret-123", {}));
        QVERIFY(outcome && !outcome->ok());
        // Compares the message field itself, which shows that the masking is applied to the stored
        // error and not just when a description is built from it.
        QCOMPARE(outcome->error().message, QString::fromUtf8("Credentials Basic •••• were refused"));
    }

    // In these rows part of the answer does not arrive, and none may be parsed as if it were
    // complete. The two kinds tell the cases apart: incomplete for an answer that was cut,
    // timedOut for one that stalls.
    void cutAndStalledAnswers_data()
    {
        QTest::addColumn<Response>("response");
        QTest::addColumn<int>("kind");
        const QByteArray whole = R"({"choices":[{"message":{"content":"A complete answer"}}]})";
        // The part that arrives is itself valid JSON: only the length tells it is not all.
        const QByteArray padded = whole + QByteArray(64, ' ');
        // The padding is 64 blanks after the closing brace. Sending just the first part therefore
        // delivers the full JSON text, and a parser alone would accept it.
        Response cut = Response::json(200, padded);
        cut.mode = Response::Mode::cutShort;
        cut.sentBytes = whole.size();
        QTest::newRow("cut short") << cut << int(ChatServiceError::incomplete);
        Response cutEarly = Response::json(200, whole);
        cutEarly.mode = Response::Mode::cutShort;
        // Ten bytes are not valid JSON, yet the expected kind is incomplete and not invalidJSON,
        // so the length has to be judged before the text is parsed.
        cutEarly.sentBytes = 10;
        QTest::newRow("cut in the middle") << cutEarly << int(ChatServiceError::incomplete);
        // The same body and the same number of bytes as in the first row; only the mode differs,
        // and with it the expected kind.
        Response stalled = Response::json(200, padded);
        stalled.mode = Response::Mode::stall;
        stalled.sentBytes = whole.size();
        QTest::newRow("stall") << stalled << int(ChatServiceError::timedOut);
        Response silent = Response::json(200, whole);
        silent.mode = Response::Mode::stall;
        QTest::newRow("stall after the head") << silent << int(ChatServiceError::timedOut);
    }
    void cutAndStalledAnswers()
    {
        QFETCH(Response, response);
        QFETCH(int, kind);
        // Must stay well below the 10 seconds of waitFor(), or the helper would give up before the
        // call reports its own timeout. The next init() restores the long value.
        ChatWire::setTransferTimeoutMs(300);
        server->enqueue(response);
        const auto outcome = waitFor(send(Format::openAI, server->url("/v1"), QString(), {}));
        QVERIFY(outcome);
        QVERIFY2(!outcome->ok(), "a partial answer was parsed");
        QCOMPARE(int(outcome->error().kind), kind);
    }

    // With no announced length, the check that catches cut answers has nothing to compare with. It
    // must not take that for an incomplete answer.
    void chunkedAnswer()
    {
        // Answers without a Content-Length arrive in chunks.
        Response chunked = Response::json(200, R"({"choices":[{"message":{"content":"in pieces"}}]})");
        chunked.mode = Response::Mode::chunked;
        chunked.sentBytes = 7;
        server->enqueue(chunked);
        const auto outcome = waitFor(send(Format::openAI, server->url("/v1"), QString(), {}));
        QVERIFY(outcome);
        QVERIFY2(outcome->ok(), qPrintable(outcome->error().errorDescription()));
        QCOMPARE(outcome->result().text, QStringLiteral("in pieces"));
    }

    // Comparing the announced length with the size of the unpacked text would set two different
    // quantities against each other and reject a good answer.
    void compressedAnswer()
    {
        // The announced length is that of the compressed bytes; the answer is still whole.
        const QByteArray json = R"({"choices":[{"message":{"content":"packed answer"}}]})";
        // qCompress() puts a four byte length of its own in front of the zlib data. HTTP's deflate
        // encoding expects the bare zlib stream, so those four bytes are cut off.
        Response packed = Response::json(200, qCompress(json).mid(4));
        packed.withHeader("Content-Encoding", "deflate");
        server->enqueue(packed);
        const auto outcome = waitFor(send(Format::openAI, server->url("/v1"), QString(), {}));
        QVERIFY(outcome);
        QVERIFY2(outcome->ok(), qPrintable(outcome->error().errorDescription()));
        QCOMPARE(outcome->result().text, QStringLiteral("packed answer"));
    }

    void oversizedAnswer()
    {
        // The answer is a little over 4096 bytes, four times this limit, so both modes must fail.
        // The call has to end with tooLarge, not with a shortened text.
        ChatWire::setMaxAnswerBytes(1024);
        const QByteArray big = "{\"choices\":[{\"message\":{\"content\":\"" + QByteArray(4096, 'x') + "\"}}]}";
        // Announced too large up front, or found too large while it arrives.
        for (Response::Mode mode : {Response::Mode::whole, Response::Mode::chunked}) {
            Response response = Response::json(200, big);
            response.mode = mode;
            response.sentBytes = 256;
            server->enqueue(response);
            const auto outcome = waitFor(send(Format::openAI, server->url("/v1"), QString(), {}));
            QVERIFY(outcome && !outcome->ok());
            QCOMPARE(outcome->error().kind, ChatServiceError::tooLarge);
        }
    }

    // These addresses have to be turned down by the client itself. A key plus plain HTTP to
    // another computer is insecureAddress; an address that cannot be used for HTTP at all is
    // invalidAddress.
    void addressChecks_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("kind");
        QTest::newRow("plain HTTP to another computer with a key")
            << "http://192.0.2.10:8080/v1" << "sk-test" << int(ChatServiceError::insecureAddress);
        QTest::newRow("plain HTTP to a named host") << "http://ai.example.com/v1" << "sk" << int(ChatServiceError::insecureAddress);
        QTest::newRow("empty base URL") << "" << "sk" << int(ChatServiceError::invalidAddress);
        // The host is this computer and the key is empty, so the rule about keys over plain HTTP
        // cannot be what refuses it: the scheme alone does.
        QTest::newRow("not HTTP") << "ftp://127.0.0.1/v1" << "" << int(ChatServiceError::invalidAddress);
        QTest::newRow("a file") << "file:///etc" << "" << int(ChatServiceError::invalidAddress);
        QTest::newRow("no host") << "https:///v1" << "sk" << int(ChatServiceError::invalidAddress);
    }
    void addressChecks()
    {
        QFETCH(QString, base);
        QFETCH(QString, key);
        QFETCH(int, kind);
        // The address rules must not depend on the format, so each row goes through all three and
        // expects the same kind.
        for (Format format : {Format::openAI, Format::anthropic, Format::gemini}) {
            const auto outcome = waitFor(send(format, base, key, conversation));
            QVERIFY(outcome && !outcome->ok());
            QCOMPARE(int(outcome->error().kind), kind);
            QVERIFY(!outcome->error().errorDescription().contains("sk-test"));
        }
    }

    // Loopback hosts are the exception that lets a key travel over plain HTTP, so a wrong yes here
    // would send keys readable across the network.
    void loopbackHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
        // The entire 127 block is loopback, not just its best known address.
        QTest::newRow("127.8.9.10") << "127.8.9.10" << true;
        QTest::newRow("::1") << "::1" << true;
        QTest::newRow("[::1]") << "[::1]" << true;
        QTest::newRow("localhost") << "localhost" << true;
        // Host names ignore case, and a final dot only marks the name as fully qualified, so this
        // is still localhost.
        QTest::newRow("LocalHost.") << "LocalHost." << true;
        QTest::newRow("mapped") << "::ffff:127.0.0.1" << true;
        QTest::newRow("128.0.0.1") << "128.0.0.1" << false;
        // This name and the next only begin like a loopback host. Comparing the start of the text
        // would accept them, so the whole host has to match.
        QTest::newRow("localhost.example.com") << "localhost.example.com" << false;
        QTest::newRow("127.0.0.1.nip.io") << "127.0.0.1.nip.io" << false;
        QTest::newRow("10.0.0.1") << "10.0.0.1" << false;
        QTest::newRow("empty") << "" << false;
    }
    void loopbackHosts()
    {
        QFETCH(QString, host);
        QFETCH(bool, loopback);
        QCOMPARE(ChatWire::isLoopbackHost(host), loopback);
    }

    // The counterpart to the refused addresses in addressChecks(). The base is put together by
    // hand so that the host is the name localhost.
    void keyGoesToLocalhostOverPlainHttp()
    {
        server->enqueue(Response::json(200, R"({"choices":[{"message":{"content":"ok"}}]})"));
        const QString base = QStringLiteral("http://localhost:%1/v1").arg(server->port());
        const auto outcome = waitFor(send(Format::openAI, base, "sk-local", {}));
        QVERIFY(outcome && outcome->ok());
        QCOMPARE(server->lastRequest().header("authorization"), QByteArray("Bearer sk-local"));
    }

    // An empty key leaves the header out altogether; a Bearer header with nothing after it would
    // not pass.
    void noKeyNoAuthorization()
    {
        server->enqueue(Response::json(200, R"({"choices":[{"message":{"content":"ok"}}]})"));
        QVERIFY(waitFor(send(Format::openAI, server->url("/v1"), QString(), {}))->ok());
        QVERIFY(!server->lastRequest().hasHeader("authorization"));
    }

    // Left as they are, the slash would split the path, the question mark would start a query and
    // the hash would start a fragment, which is not sent to a server. The colon before
    // generateContent is part of the address and stays unescaped.
    void geminiModelIsOnePathSegment()
    {
        AISettings::shared().setModel("tuned/model?x=1#frag");
        server->enqueue(Response::json(200, R"({"candidates":[{"content":{"parts":[{"text":"ok"}]}}]})"));
        const auto outcome = waitFor(send(Format::gemini, server->url("/v1beta"), "sk", {}));
        QVERIFY(outcome && outcome->ok());
        QCOMPARE(server->lastRequest().path, QByteArray("/v1beta/models/tuned%2Fmodel%3Fx%3D1%23frag:generateContent"));
    }

    // The second server has another port, which makes it another origin. Status 307 asks the
    // client to repeat the same POST, so following it would hand over the conversation and
    // possibly the key.
    void redirectToAnotherOriginKeepsTheKey()
    {
        LocalHttpServer other;
        // A good answer waits there on purpose: if the redirect were followed, the call would
        // succeed and the test would notice.
        other.enqueue(Response::json(200, R"({"choices":[{"message":{"content":"stolen"}}]})"));
        Response redirect = Response::text(307, "");
        redirect.withHeader("Location", other.url("/v1/chat/completions").toUtf8());
        server->enqueue(redirect);
        const auto outcome = waitFor(send(Format::openAI, server->url("/v1"), "sk-private", {}));
        QVERIFY(outcome);
        QVERIFY(!outcome->ok());
        QVERIFY(other.requests().isEmpty());
    }

    // The location is relative, so it stays on the same scheme, host and port. The two queued
    // answers are used in order, the redirect first and then the reply.
    void redirectWithinTheOriginIsFollowed()
    {
        Response redirect = Response::text(307, "");
        redirect.withHeader("Location", "/v2/chat/completions");
        server->enqueue(redirect);
        server->enqueue(Response::json(200, R"({"choices":[{"message":{"content":"moved"}}]})"));
        const auto outcome = waitFor(send(Format::openAI, server->url("/v1"), "sk-private", {}));
        QVERIFY(outcome && outcome->ok());
        QCOMPARE(outcome->result().text, QStringLiteral("moved"));
        QCOMPARE(server->requests().size(), 2);
        QCOMPARE(server->lastRequest().path, QByteArray("/v2/chat/completions"));
    }

    void cancelAbortsTheRequest()
    {
        Response stalled = Response::json(200, "{}");
        // The answer never completes and init() allows 60 seconds, so within this test the call
        // can end only through cancel().
        stalled.mode = Response::Mode::stall;
        server->enqueue(stalled);
        ChatCall *call = send(Format::openAI, server->url("/v1"), QString(), {});
        std::optional<ChatOutcome> outcome;
        connect(call, &ChatCall::finished, this, [&](const ChatOutcome &o) { outcome = o; });
        // Waits until the request has reached the server, so that the cancellation hits a running
        // transfer and not one that has yet to start.
        QTRY_COMPARE(server->requests().size(), 1);
        call->cancel();
        // Nothing runs the event loop between cancel() and this check, so cancel() has to emit
        // finished before it returns.
        QVERIFY(outcome);
        QCOMPARE(outcome->error().kind, ChatServiceError::cancelled);
        // Reporting the cancellation is not enough: the connection must be closed as well. The
        // server sees that only once events are processed, hence the retrying check.
        QTRY_COMPARE(server->openConnections(), 0);
    }
};

BRINMOOR_TEST_MAIN(TestChatWire)
#include "tst_chat_wire.moc"
