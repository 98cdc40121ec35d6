/*
 * Checks how ModelCatalog turns a provider's base URL into a model list address, reads names from
 * the answer and reports failures. The address, name and text-cutting helpers are called directly
 * with tables of input. The request and failure tests go through fetch(), which starts a real
 * call, waits for its finished signal and packs the three arguments into an Outcome. Each of those
 * rows creates its own local server, so its request count starts at zero.
 */
#include "FakeServices.h"
#include "LocalHttpServer.h"
#include "TestMain.h"

#include "assistant/ModelCatalog.h"
#include "settings/AppSettings.h"

#include <QSignalSpy>

using Response = LocalHttpServer::Response;

namespace {

// Holds the three arguments of the finished signal. The tests read the names after a success and
// the error after a failure.
struct Outcome
{
    bool ok = false;
    QStringList names;
    ModelCatalogError error;
};

// Gives up after 5 seconds with an error made up here. Its text, "test gave up", tells it apart
// from a timeout that the call reports itself.
Outcome fetch(AIProviderType provider, const QString &baseURL, const QString &key)
{
    ModelListCall *call = ModelCatalog::fetchModelList(provider, baseURL, key);
    // The spy is attached after the call has started, so finished must come later from the event
    // loop, even when the base URL is refused at once.
    QSignalSpy done(call, &ModelListCall::finished);
    if (!done.wait(5000))
        return {false, {}, ModelCatalogError(ModelCatalogError::timedOut, 0, QStringLiteral("test gave up"))};
    // The arguments are read by position, so their order must match the signal: success, names,
    // error. Reading the error back from a QVariant depends on its type being known to the
    // meta-type system.
    const QList<QVariant> args = done.takeFirst();
    return {args.at(0).toBool(), args.at(1).toStringList(), args.at(2).value<ModelCatalogError>()};
}

} // namespace

class TestModelCatalog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests. The language is pinned because failures() compares complete
    // English sentences.
    void initTestCase()
    {
        qRegisterMetaType<ModelCatalogError>();
        TestSandbox::installFakeServices();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }

    // The base URL is trimmed of white space, then of slashes, and "/models" follows
    // with exactly one slash; what is left must be an http(s) address.
    void address_data()
    {
        QTest::addColumn<QString>("baseURL");
        QTest::addColumn<QString>("address"); // empty: not valid
        QTest::newRow("spaces and trailing slash") << "  https://api.openai.com/v1/ \n" << "https://api.openai.com/v1/models";
        QTest::newRow("many trailing slashes") << "https://h.example/v1///" << "https://h.example/v1/models";
        QTest::newRow("plain") << "http://127.0.0.1:11434/v1" << "http://127.0.0.1:11434/v1/models";
        // Once the slash is trimmed nothing is left, and "/models" alone is no address. Trimming
        // has to come before the check for emptiness.
        QTest::newRow("only a slash") << "/" << "";
        QTest::newRow("only spaces") << "   \t" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("no scheme") << "api.openai.com/v1" << "";
        QTest::newRow("other scheme") << "file:///etc" << "";
        QTest::newRow("no host") << "https://" << "";
    }
    void address()
    {
        QFETCH(QString, baseURL);
        QFETCH(QString, address);
        // An absent address is compared as an empty string, which is how the table writes "not
        // valid".
        QCOMPARE(ModelCatalog::modelsAddress(baseURL).value_or(QString()), address);
    }

    void names_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("data list, duplicates once, sorted")
            << QByteArray(R"({"data":[{"id":"b"},{"id":"a"},{"id":"a"}]})") << QStringList{"a", "b"};
        QTest::newRow("models list loses the models/ prefix")
            << QByteArray(R"({"models":[{"name":"models/gemini-2.0-flash"}]})") << QStringList{"gemini-2.0-flash"};
        // The first three elements give llama3.1:latest, x and n: the id wins over model in the
        // second, and the name over the id in the third. The last has none of these fields and is
        // skipped, and sorting then puts n before x.
        QTest::newRow("models list: name, else id, else model")
            << QByteArray(R"({"models":[{"model":"llama3.1:latest"},{"id":"x","model":"y"},{"name":"n","id":"z"},{"size":3}]})")
            << QStringList{"llama3.1:latest", "n", "x"};
        // The prefix has to be removed before duplicates are dropped; otherwise "models/shared"
        // and "shared" would count as two names.
        QTest::newRow("both lists merged, a shared name once")
            << QByteArray(R"({"data":[{"id":"gpt"},{"id":"shared"}],"models":[{"name":"models/shared"},{"id":"mistral"}]})")
            << QStringList{"gpt", "mistral", "shared"};
        // The order goes by character code and not by alphabet: Z is 90 and a is 97, so capitals
        // come first.
        QTest::newRow("upper case sorts first") << QByteArray(R"({"data":[{"id":"alpha"},{"id":"Zeta"}]})")
                                                << QStringList{"Zeta", "alpha"};
        // In the data list only a string id counts. The number, the element that has just a name
        // and the bare string are passed over without spoiling the rest.
        QTest::newRow("elements without a string id are skipped")
            << QByteArray(R"({"data":[{"id":7},{"name":"n"},"plain",{"id":"ok"}]})") << QStringList{"ok"};
        // Unreadable or wrongly shaped bodies give an empty list here and no error.
        QTest::newRow("not JSON") << QByteArray("<html>nope</html>") << QStringList{};
        QTest::newRow("JSON array") << QByteArray(R"([{"id":"a"}])") << QStringList{};
        QTest::newRow("lists of the wrong kind") << QByteArray(R"({"data":{"id":"a"},"models":"b"})") << QStringList{};
    }
    void names()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, names);
        QCOMPARE(ModelCatalog::namesFromBody(body), names);
    }

    // Against the local server: the request line and the authentication header.
    void request_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QList<QByteArrayList>>("headers"); // name, value; value "-" = absent
        QTest::newRow("openAI") << AIProviderType::openAI << "sk-1"
                                << QList<QByteArrayList>{{"authorization", "Bearer sk-1"}, {"x-api-key", "-"}};
        // Not trimmed: the spaces before the key arrive (HTTP itself drops those at the
        // end of a header line).
        QTest::newRow("key with spaces is sent as it is")
            << AIProviderType::custom << "  sk " << QList<QByteArrayList>{{"authorization", "Bearer   sk"}};
        QTest::newRow("no key, no header") << AIProviderType::ollama << ""
                                           << QList<QByteArrayList>{{"authorization", "-"}};
        QTest::newRow("google") << AIProviderType::google << "g-key"
                                << QList<QByteArrayList>{{"x-goog-api-key", "g-key"}, {"authorization", "-"}};
        QTest::newRow("anthropic") << AIProviderType::anthropic << "a-key"
                                   << QList<QByteArrayList>{{"x-api-key", "a-key"},
                                                            {"anthropic-version", "2023-06-01"},
                                                            {"authorization", "-"}};
    }
    // The base URL gets a blank on either side and a trailing slash, so the trimming is tested on
    // the way to a real request and not just in address().
    void request()
    {
        QFETCH(AIProviderType, provider);
        QFETCH(QString, key);
        QFETCH(QList<QByteArrayList>, headers);
        LocalHttpServer server;
        server.enqueue(Response::json(200, R"({"data":[{"id":"m"}]})"));
        const Outcome outcome = fetch(provider, QStringLiteral(" ") + server.url("/v1/") + QStringLiteral(" "), key);
        QVERIFY2(outcome.ok, qPrintable(outcome.error.errorDescription()));
        QCOMPARE(outcome.names, QStringList{"m"});
        QCOMPARE(server.requests().size(), 1);
        const LocalHttpServer::Request sent = server.lastRequest();
        QCOMPARE(sent.method, QByteArray("GET"));
        QCOMPARE(sent.path, QByteArray("/v1/models"));
        for (const QByteArrayList &h : headers) {
            // The dash marks a header that must be absent. This proves that a key goes into its
            // provider's own header and not into the others listed as well.
            if (h.at(1) == "-")
                QVERIFY2(!sent.hasHeader(h.at(0)), h.at(0).constData());
            else
                QCOMPARE(sent.header(h.at(0)), h.at(1));
        }
    }

    // The last column counts the requests that reach the local server: 0 where the base URL is
    // refused beforehand, 1 where the answer itself is the failure. A failed request is therefore
    // not repeated.
    void failures_data()
    {
        QTest::addColumn<QString>("base"); // "server" stands for the local server's /v1
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("responseStatus"); // 0: nothing enqueued
        QTest::addColumn<QByteArray>("responseBody");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("requests");

        QByteArray page = "<!DOCTYPE html><html><head><title>404 Not Found</title></head><body>";
        while (page.size() < 600)
            page += "<p>The page you asked for is not here, nor anywhere else.</p>";
        // The page is plain ASCII, so 200 bytes are also 200 characters. It is longer than 600
        // bytes, which makes sure that the cut takes effect.
        const QString first200 = QString::fromUtf8(page.left(200));

        QTest::newRow("only a slash: no request") << "/" << "" << 0 << QByteArray() << false
                                                  << int(ModelCatalogError::badURL) << "Base URL is not valid." << 0;
        // The description quotes the start of the page with its markup, not just its title.
        QTest::newRow("404 page: its first 200 characters")
            << "server" << "" << 404 << page << false << int(ModelCatalogError::http) << "HTTP 404: " + first200 << 1;
        QTest::newRow("401 echoing the key never shows it")
            << "server" << "sk-secret" << 401 << QByteArray(R"({"error":"bad key sk-secret"})") << false
            << int(ModelCatalogError::http) << QString::fromUtf8(R"(HTTP 401: {"error":"bad key ••••"})") << 1;
        // The key is sent with its blank, but the server's echo lacks it, so masking has to look
        // for the trimmed key.
        QTest::newRow("401 echoing a key stored with a trailing blank")
            << "server" << "sk-secret " << 401 << QByteArray(R"({"error":"bad key sk-secret"})") << false
            << int(ModelCatalogError::http) << QString::fromUtf8(R"(HTTP 401: {"error":"bad key ••••"})") << 1;
        // Bytes that are not UTF-8 are not shown at all, so nothing follows the colon and the
        // blank.
        QTest::newRow("body not UTF-8") << "server" << "" << 500 << QByteArray("\xff\xfe\xfa") << false
                                        << int(ModelCatalogError::http) << "HTTP 500: " << 1;
        // The request itself succeeded, but a list without names is still reported as a failure,
        // with a kind of its own.
        QTest::newRow("no names") << "server" << "" << 200 << QByteArray(R"({"data":[]})") << false
                                  << int(ModelCatalogError::empty) << "The provider returned no models." << 1;
        // Only 10 bytes of the body are sent. The expected kind shows that the short length is
        // noticed before the names are read, or the result would be an empty list.
        QTest::newRow("cut short") << "server" << "" << 200 << QByteArray(R"({"data":[{"id":"a"},{"id":"b"}]})") << true
                                   << int(ModelCatalogError::incomplete)
                                   << "The AI service's answer arrived incomplete. Try again." << 1;
        // The top-level name invalid is reserved and does not resolve, so the expected kind can
        // come only from a check made before any connection is tried.
        QTest::newRow("key over plain HTTP to another computer")
            << "http://models.example.invalid/v1" << "sk-1" << 0 << QByteArray() << false
            << int(ModelCatalogError::insecure)
            << "The API key is sent only over HTTPS or to a server on this computer. Use a base URL that starts with https://."
            << 0;
    }
    void failures()
    {
        QFETCH(QString, base);
        QFETCH(QString, key);
        QFETCH(int, responseStatus);
        QFETCH(QByteArray, responseBody);
        QFETCH(bool, cut);
        QFETCH(int, kind);
        QFETCH(QString, description);
        QFETCH(int, requests);
        LocalHttpServer server;
        // Status 0 leaves the server without an answer, since in those rows no request is supposed
        // to arrive.
        if (responseStatus) {
            // JSON bodies are labelled text/html here too, so the outcome must not depend on the
            // content type.
            Response r = Response::text(responseStatus, responseBody, "text/html");
            if (cut) {
                r.mode = Response::Mode::cutShort;
                r.sentBytes = 10;
            }
            server.enqueue(r);
        }
        const Outcome outcome = fetch(AIProviderType::openAI, base == "server" ? server.url("/v1") : base, key);
        QVERIFY(!outcome.ok);
        QCOMPARE(int(outcome.error.kind), kind);
        QCOMPARE(outcome.error.errorDescription(), description);
        QCOMPARE(server.requests().size(), requests);
    }

    void firstCharactersKeepWholeCharacters()
    {
        // A flag is two code points and four UTF-16 units; it is never cut in half.
        const QString text = QString(199, QLatin1Char('x')) + QStringLiteral("🇩🇪tail");
        // The 199 letters and the flag make 200 characters but 203 UTF-16 units. Counting units
        // would cut after the first quarter of the flag; here it stays whole and only "tail" is
        // dropped.
        QCOMPARE(ModelCatalog::leadingCharacters(text, 200), QString(199, QLatin1Char('x')) + QStringLiteral("🇩🇪"));
        QCOMPARE(ModelCatalog::leadingCharacters(QStringLiteral("short"), 200), QStringLiteral("short"));
    }
};

BRINMOOR_TEST_MAIN(TestModelCatalog)
#include "tst_model_catalog.moc"
