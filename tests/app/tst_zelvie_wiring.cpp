/*
 * Drives the assistant panel of a real main window against a local HTTP server that plays the AI
 * provider, and checks what is asked, what is shown and what is kept per module. Each test gets a
 * fresh server and reset shared state from init, then builds its own window, whose wiring turns
 * panel toggles, router requests, typed questions and finished scans into requests. Replies arrive
 * through the event loop, so the tests wait for them with QTRY macros, while hints and loading
 * flags are checked at once. The last test needs no server: it feeds a table of values to the
 * function that formats the live status line.
 */
#include "FakeServices.h"
#include "LocalHttpServer.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "app/MainWindowModel.h"
#include "app/ZelvieWiring.h"
#include "assistant/AIRecommendation.h"
#include "assistant/AISettings.h"
#include "assistant/ZelvieContext.h"
#include "engine/ShredQueue.h"
#include "modules/smartscan/SmartScanViewModel.h"
#include "navigation/AppRouter.h"
#include "navigation/ViewModelRegistry.h"
#include "settings/AppSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFuture>

using Response = LocalHttpServer::Response;

namespace {

// Builds the smallest chat reply these tests need: one choice and the token usage. The default of
// 10 input tokens matters, as the follow-up test counts booked answers by it.
QByteArray openAIAnswer(const QString &text, int input = 10, int output = 5)
{
    const QJsonObject body{
        {"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", text}}}}}},
        {"usage", QJsonObject{{"prompt_tokens", input}, {"completion_tokens", output}}},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Takes the last entry of the messages array, so whatever precedes it in the conversation is
// ignored. A missing key turns into an empty string, which then fails the caller's comparison.
QString userMessage(const LocalHttpServer::Request &request)
{
    return QJsonDocument::fromJson(request.body).object()["messages"].toArray().last().toObject()["content"].toString();
}

// The path doubles as the id, so two items in one scan need different paths. The name is the part
// after the last slash: "/h/app.log" gives "app.log".
ScanItem item(const QString &path, ScanCategory category, qint64 size)
{
    ScanItem i;
    i.id = path;
    i.path = path;
    i.name = path.section('/', -1);
    i.category = category;
    i.sizeBytes = size;
    i.isSafeToDelete = !category.hasWarning();
    return i;
}

} // namespace

class TestZelvieWiring : public QObject
{
    Q_OBJECT

    LocalHttpServer *server = nullptr;

    // Replaces the Smart Scan services with futures that are already finished, so a scan always
    // finds the same two items, 4096 bytes of user cache and 100 bytes of logs, and reads no real
    // files.
    static void useSmartScanFinding()
    {
        ViewModelRegistry::registerFactory(Module::smartScan, [](QObject *parent) -> QObject * {
            SmartScanViewModel::Services services;
            services.scan = [] {
                return QtFuture::makeReadyFuture(QList<ScanItem>{item("/h/.cache/a", ScanCategory::userCache, 4096),
                                                                 item("/h/app.log", ScanCategory::logs, 100)});
            };
            services.homeFree = [] { return QtFuture::makeReadyFuture(std::optional<qint64>(1 << 30)); };
            return new SmartScanViewModel(services, parent);
        });
    }

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        TestSandbox::current()->reset();
        AppRouter::resetShared();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        ShredQueue::shared().clear();
        server = new LocalHttpServer(this);
        server->setFallback(Response::json(200, openAIAnswer("• Nothing here needs shredding care.")));
        AISettings &s = AISettings::shared();
        s.setAiEnabled(true);
        s.setProvider(AIProviderType::ollama);
        s.applyProviderDefaults();
        // Set after the provider defaults, so that this address is the one in force and requests
        // reach the local server.
        s.setBaseURL(server->url("/v1"));
        ViewModelRegistry::clear();
        // Registered after the registry is cleared, and before a test builds its window and asks
        // for the view model.
        useSmartScanFinding();
    }
    // Runs after the test function has returned, even on a failed check, so the window, a local
    // there, is gone before the server it talks to.
    void cleanup()
    {
        delete server;
        server = nullptr;
        ViewModelRegistry::clear();
    }

    void homeSendsNothing()
    {
        MainWindowModel window;
        ZelvieWiring &z = *window.zelvie();
        window.toggleZelviePanel();
        QVERIFY(window.zelviePanelShown());
        QVERIFY(!ZelvieContext::shared().hasContext());
        QCOMPARE(ZelvieContext::shared().prompt(), QStringLiteral("What can you help me with on this page?"));
        QCOMPARE(z.answerText(),
                 std::optional<QString>("Run a scan on this page first — then I can explain the results."));
        // No waiting here: the hint is in place as soon as the panel opens.
        QVERIFY(!z.isLoading());
        window.toggleZelviePanel();
        QVERIFY(!window.zelviePanelShown());
        QVERIFY(z.hasAnswer()); // answers outlive the panel
        QVERIFY(server->requests().isEmpty());
    }

    void routerTogglesAndTheAnswerStaysWithItsModule()
    {
        MainWindowModel window;
        ZelvieWiring &z = *window.zelvie();
        window.setSelection(Module::shredder);
        AppRouter::shared().setRequestZelvie(true);
        QVERIFY(window.zelviePanelShown());
        // The request flag is taken back once handled, so setting it to true again further down
        // counts as a new request.
        QVERIFY(!AppRouter::shared().requestZelvie());
        QVERIFY(z.isLoading());
        // The user moves on before the answer arrives.
        window.setSelection(Module::home);
        // Waits on the engine itself, because the running question belongs to a module that is no
        // longer selected.
        QTRY_VERIFY(!z.engine()->isLoading());
        QCOMPARE(z.storedAnswer(Module::shredder), std::optional<QString>("• Nothing here needs shredding care."));
        QVERIFY(!z.storedAnswer(Module::home));
        QVERIFY(!z.answerText());
        // The message is the module's question, a blank line, then its context. The queue was
        // emptied in init, hence "none".
        QCOMPARE(userMessage(server->lastRequest()),
                 QStringLiteral("Warn me about anything in this list I should not shred.\n\nFiles queued for shredding: none"));
        window.setSelection(Module::shredder);
        QCOMPARE(z.answerText(), std::optional<QString>("• Nothing here needs shredding care."));

        AppRouter::shared().setRequestZelvie(true); // a second request closes the panel
        QVERIFY(!window.zelviePanelShown());
    }

    void followUpQuestionIsRememberedAndOnlyTheNewestCounts()
    {
        MainWindowModel window;
        ZelvieWiring &z = *window.zelvie();
        window.setSelection(Module::shredder);
        z.ask("Is this safe?");
        // Asked without returning to the event loop, so the first question is still pending when
        // this one replaces it.
        z.ask("And this?");
        QCOMPARE(z.initialQuestion(), std::optional<QString>("And this?"));
        QTRY_VERIFY(!z.isLoading());
        QCOMPARE(z.answerText(), std::optional<QString>("• Nothing here needs shredding care."));
        // Keeps only the text before the first blank line, which leaves out the context that
        // follows the question.
        QCOMPARE(userMessage(server->lastRequest()).section("\n\n", 0, 0), QStringLiteral("And this?"));
        // The replaced question was stopped: one answer is booked, not two.
        QCOMPARE(AISettings::shared().totalInputTokens(), 10);
    }

    // Smart Scan results go out with a fixed question of their own, and the reply does two jobs:
    // its text is shown, and its DELETE line picks categories.
    void smartScanAsksItsOwnQuestion()
    {
        MainWindowModel window;
        ZelvieWiring &z = *window.zelvie();
        window.setSelection(Module::smartScan);
        auto *smart = qobject_cast<SmartScanViewModel *>(window.viewModel(Module::smartScan));
        QVERIFY(smart);

        window.toggleZelviePanel();
        QCOMPARE(z.answerText(),
                 std::optional<QString>("Run a Smart Scan first — then I can explain what is safe to remove."));
        window.toggleZelviePanel();

        // Must be in place before the panel is opened again, since opening it sends the request.
        server->setFallback(Response::json(200, openAIAnswer("Caches rebuild.\nDELETE: User Caches")));
        smart->scan();
        QTRY_COMPARE(smart->state(), SmartScanViewModel::State::ready);
        QVERIFY(!z.hasAnswer()); // the hint went with the new results
        window.toggleZelviePanel();
        QVERIFY(z.isLoading());
        QTRY_VERIFY(!z.isLoading());
        // The two-line reply is split: "Caches rebuild." stays as the answer, while "DELETE: User
        // Caches" is cut from the text and becomes the selection checked next.
        QCOMPARE(z.answerText(), std::optional<QString>("Caches rebuild."));
        QCOMPARE(smart->aiSelectedCategories(), QStringList{"User Caches"});

        z.ask("What about my photos?");
        QTRY_VERIFY(!z.isLoading());
        // One request came from opening the panel and one from the typed question; the hint before
        // the scan cost none.
        QCOMPARE(server->requests().size(), 2);
        QVERIFY(userMessage(server->lastRequest()).startsWith("Here are my scan results:"));
        QVERIFY(!userMessage(server->lastRequest()).contains("photos"));
        // The typed words are remembered although the message sent did not contain them.
        QCOMPARE(z.initialQuestion(), std::optional<QString>("What about my photos?"));
    }

    void autoRecommendAsksOncePerContext()
    {
        AppSettings::shared().setZelvieAutoRecommend(true);
        MainWindowModel window;
        ZelvieWiring &z = *window.zelvie();
        window.setSelection(Module::smartScan);
        auto *smart = qobject_cast<SmartScanViewModel *>(window.viewModel(Module::smartScan));
        smart->scan();
        QTRY_COMPARE(smart->state(), SmartScanViewModel::State::ready);
        QVERIFY(window.zelviePanelShown());
        QTRY_VERIFY(!z.isLoading());
        QCOMPARE(server->requests().size(), 1);

        // Called once with the panel open and once after closing it: unchanged results must
        // neither send a second request nor reopen a panel the user has closed.
        z.resultsChanged(); // the same results again
        window.setZelviePanelShown(false);
        z.resultsChanged();
        QVERIFY(!window.zelviePanelShown());
        QVERIFY(!smart->isLoadingAI());
        QCOMPARE(server->requests().size(), 1);
    }

    // Sets nothing, so it relies on the setting being off after the reset in init.
    void autoRecommendOffNeverAsks()
    {
        MainWindowModel window;
        window.setSelection(Module::smartScan);
        auto *smart = qobject_cast<SmartScanViewModel *>(window.viewModel(Module::smartScan));
        smart->scan();
        QTRY_COMPARE(smart->state(), SmartScanViewModel::State::ready);
        QVERIFY(!window.zelviePanelShown());
        QVERIFY(!smart->isLoadingAI());
    }

    void liveStatus_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("onDevice");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("input"); // -1: no counts yet
        QTest::addColumn<int>("output");
        QTest::addColumn<QString>("status"); // empty: none
        // This row and the next carry a time and token counts, so only the flags can be the reason
        // for an empty status.
        QTest::newRow("idle") << false << true << 3.0 << 5 << 5 << "";
        QTest::newRow("cloud provider") << true << false << 3.0 << 5 << 5 << "";
        QTest::newRow("no counts yet") << true << true << 3.4 << -1 << 0 << "Live · 3 s";
        // Zero counts are left out just like missing ones. The time is rounded to whole seconds
        // with halves going up: 2.5 gives 3, while 3.4 gives 3 and 4.4 gives 4.
        QTest::newRow("zero counts") << true << true << 2.5 << 0 << 0 << "Live · 3 s";
        QTest::newRow("tokens") << true << true << 4.4 << 812 << 95 << "Live · 812 in · 95 out tokens · 4 s";
    }
    void liveStatus()
    {
        QFETCH(bool, loading);
        QFETCH(bool, onDevice);
        QFETCH(double, seconds);
        QFETCH(int, input);
        QFETCH(int, output);
        QFETCH(QString, status);
        std::optional<ChatUsage> usage;
        // A negative input count leaves the usage unset, which differs from a usage of zeros.
        if (input >= 0)
            usage = ChatUsage{input, 0, output};
        const auto line = ZelvieWiring::liveStatus(loading, onDevice, seconds, usage);
        QCOMPARE(line.value_or(QString()), status);
        // The comparison above treats no line and an empty line alike; this one demands that no
        // status means no value at all.
        QCOMPARE(line.has_value(), !status.isEmpty());
    }
};

// The class with Q_OBJECT lives in a .cpp file, so moc's output has to be included after it for
// the test to link.
BRINMOOR_TEST_MAIN(TestZelvieWiring)
#include "tst_zelvie_wiring.moc"
