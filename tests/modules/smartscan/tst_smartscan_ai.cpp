/*
 * Checks how the smart scan view model asks an assistant for advice and turns the reply into a
 * shown text and a selection. Before each test, init() points the shared AI settings at a new
 * local HTTP server and runs a scripted scan, so vm is ready with the same six items. A request
 * test then queues a reply, or takes over the on-device model, calls askAI() and waits for
 * isLoadingAI() to drop before reading the result. The handling of DELETE lines is also tested
 * directly, without a request.
 */
#include "FakeOnDeviceModel.h"
#include "LocalHttpServer.h"
#include "SmartScanFixtures.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "assistant/AISettings.h"
#include "settings/AppSettings.h"
#include "settings/Localization.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using Response = LocalHttpServer::Response;

namespace {

// Two items share the user cache category, so picking it must select both. The backup and the AI
// data are the items a DELETE line may name but must not select.
QList<ScanItem> foundItems()
{
    return {
        scanItem("/h/.cache/a", ScanCategory::userCache, 5000),
        scanItem("/h/.cache/b", ScanCategory::userCache, 100),
        scanItem("/h/app.log", ScanCategory::logs, 300),
        scanItem("/h/Downloads/x.deb", ScanCategory::dmgInstallers, 900),
        scanItem("/h/backup", ScanCategory::iosBackups, 4000),
        scanItem("/h/models", ScanCategory::aiData, 2000),
    };
}

// Puts the text where a chat completion carries it, at choices[0].message.content, with the token
// counts under usage. The default counts serve tests that don't look at the totals.
QByteArray openAIAnswer(const QString &text, int input = 10, int output = 5)
{
    const QJsonObject body{
        {"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", text}}}}}},
        {"usage", QJsonObject{{"prompt_tokens", input}, {"completion_tokens", output}}},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// scanItem() uses the path as the id, so a set of paths compares directly with selectedItemIDs().
QSet<QString> ids(std::initializer_list<const char *> paths)
{
    QSet<QString> out;
    for (const char *p : paths)
        out.insert(QString::fromUtf8(p));
    return out;
}

} // namespace

class TestSmartScanAI : public QObject
{
    Q_OBJECT

    LocalHttpServer *server = nullptr;
    // Has to outlive vm, because the services handed to vm point back into this object. Members
    // are destroyed in reverse order, so it stays declared first.
    std::unique_ptr<ScriptedSmartScan> script;
    std::unique_ptr<SmartScanViewModel> vm;

    void scanned()
    {
        script = std::make_unique<ScriptedSmartScan>();
        script->found = foundItems();
        vm = std::make_unique<SmartScanViewModel>(script->services());
        vm->scan();
        QTRY_COMPARE(vm->state(), SmartScanViewModel::State::ready);
    }

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        // Settings and fake services are shared by the whole process, and some tests switch the
        // provider or install their own model. Token totals are compared as exact numbers, so they
        // too must start from zero.
        TestSandbox::current()->reset();
        TestSandbox::installFakeServices();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        server = new LocalHttpServer(this);
        AISettings &s = AISettings::shared();
        s.setAiEnabled(true);
        s.setProvider(AIProviderType::ollama);
        s.applyProviderDefaults();
        // Set after applyProviderDefaults(), so that the test server's address is the one that
        // stands.
        s.setBaseURL(server->url("/v1"));
        scanned();
    }
    void cleanup()
    {
        // The view model goes before the server, so none is left that could still talk to a
        // deleted one.
        vm.reset();
        delete server;
        server = nullptr;
    }

    // A delete line starts with "delete:" in any letter case, leading spaces aside. It goes
    // together with its line break, so "A\nDelete: Log Files\nB" becomes "A\nB" with no blank line
    // between.
    void stripDeleteLines_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("last line") << "Caches are safe.\nDELETE: User Caches" << "Caches are safe.";
        QTest::newRow("lower case, indented") << "  delete: logs  \nKeep backups." << "Keep backups.";
        QTest::newRow("in the middle") << "A\nDelete: Log Files\nB" << "A\nB";
        // Stripping takes out both delete lines, while applyDeleteLine() acts on the first one
        // alone.
        QTest::newRow("every line goes") << "DELETE: a\nText\nDELETE: b\n" << "Text";
        // The line starts with asterisks, not with the word, so it stays visible.
        // applyDeleteLine() ignores the same line, so the user still sees a request that was not
        // carried out.
        QTest::newRow("bold is not a delete line") << "**DELETE:** User Caches" << "**DELETE:** User Caches";
        QTest::newRow("word inside a sentence stays") << "Do not delete: anything" << "Do not delete: anything";
        QTest::newRow("only a delete line") << "DELETE: User Caches" << "";
    }
    void stripDeleteLines()
    {
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        QCOMPARE(SmartScanViewModel::stripDeleteLines(answer), shown);
    }

    void applyDeleteLine_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QSet<QString>>("selected"); // empty: the user's selection stays
        QTest::addColumn<QStringList>("categories");
        const QSet<QString> caches = ids({"/h/.cache/a", "/h/.cache/b"});
        QTest::newRow("any letter case") << "delete: user caches" << caches << QStringList{"User Caches"};
        // The asterisks around a single name are dropped, and the backups are left out of both
        // results. The answer names User Caches first, yet Log Files leads the expected list: the
        // order is not taken from the answer.
        QTest::newRow("bold names, unsafe named too")
            << "DELETE: User Caches, **Log Files**, Device Backups"
            << ids({"/h/.cache/a", "/h/.cache/b", "/h/app.log"}) << QStringList{"Log Files", "User Caches"};
        // A category can be named by its raw value too; the list then holds its display title.
        QTest::newRow("raw value") << "DELETE: dmgInstallers" << ids({"/h/Downloads/x.deb"})
                                   << QStringList{"Installers (.deb, .AppImage, disk images)"};
        QTest::newRow("line in the middle") << "Intro\nDELETE: Log Files\nOutro" << ids({"/h/app.log"})
                                            << QStringList{"Log Files"};
        QTest::newRow("first of several lines") << "DELETE: Log Files\nDELETE: User Caches" << ids({"/h/app.log"})
                                                << QStringList{"Log Files"};
        QTest::newRow("bold marker on the line") << "**DELETE:** User Caches" << QSet<QString>() << QStringList();
        QTest::newRow("only unsafe categories") << "DELETE: Device Backups, AI & App Data, aiData" << QSet<QString>()
                                                << QStringList();
        // A name has to match as a whole: "Caches" does not stand for "User Caches".
        QTest::newRow("partial names do not match") << "DELETE: Caches, Log" << QSet<QString>() << QStringList();
        QTest::newRow("no delete line") << "Everything looks fine." << QSet<QString>() << QStringList();
        QTest::newRow("empty list") << "DELETE: , ," << QSet<QString>() << QStringList();
    }
    void applyDeleteLine()
    {
        QFETCH(QString, answer);
        QFETCH(QSet<QString>, selected);
        QFETCH(QStringList, categories);
        // Differs from each expected set, so a kept selection can't pass for a replaced one. The
        // models item would also show up if a match added to the selection instead of replacing
        // it.
        const QSet<QString> userChoice = ids({"/h/models", "/h/app.log"});
        const QStringList earlier{"Earlier"};
        vm->setSelectedItemIDs(userChoice);
        vm->setAiSelectedCategories(earlier);
        vm->applyDeleteLine(answer);
        // A match replaces the user's selection; no match leaves everything as it was.
        QCOMPARE(vm->selectedItemIDs(), selected.isEmpty() ? userChoice : selected);
        QCOMPARE(vm->aiSelectedCategories(), categories.isEmpty() ? earlier : categories);
    }

    void askSendsTheSummaryAndAppliesTheAnswer()
    {
        server->enqueue(Response::json(200, openAIAnswer("Caches rebuild themselves.\nDELETE: User Caches", 40, 7)));
        // Starts from the log alone, so the switch to the two cache items is plainly the work of
        // the answer.
        vm->setSelectedItemIDs(ids({"/h/app.log"}));
        vm->askAI();
        QVERIFY(vm->isLoadingAI());
        QVERIFY(!vm->hasAiRecommendation());
        QTRY_VERIFY(!vm->isLoadingAI());

        QCOMPARE(vm->aiRecommendation(), std::optional<QString>("Caches rebuild themselves."));
        QCOMPARE(vm->selectedItemIDs(), ids({"/h/.cache/a", "/h/.cache/b"}));
        QCOMPARE(AISettings::shared().totalInputTokens(), 40);
        QCOMPARE(AISettings::shared().totalOutputTokens(), 7);

        // The request must hold two messages, the system prompt and then the user's question.
        const QJsonArray messages = QJsonDocument::fromJson(server->lastRequest().body).object()["messages"].toArray();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[0].toObject()["content"].toString(), SmartScanViewModel::aiSystemPrompt());
        QVERIFY(messages[0].toObject()["content"].toString().contains(QStringLiteral("WHY it's safe \u2014 for example")));
        QCOMPARE(messages[1].toObject()["role"].toString(), "user");
        // The summary is built again here, after the answer has changed the selection from the log
        // to the caches. The comparison therefore holds only if the summary does not depend on
        // what is selected.
        QCOMPARE(messages[1].toObject()["content"].toString(),
                 "Here are my scan results:\n\n" + vm->scanSummary()
                     + "\n\nRecommend what's safe to remove, and end with a 'DELETE:' line listing the categories to delete.");
    }

    void onlyTheNewestAnswerCounts_data()
    {
        QTest::addColumn<bool>("olderFirst");
        QTest::newRow("older answer arrives first") << true;
        QTest::newRow("older answer arrives last") << false;
    }
    void onlyTheNewestAnswerCounts()
    {
        // The on-device model lets the test answer the two requests in either order.
        QFETCH(bool, olderFirst);
        FakeOnDeviceModel &model = installFakeOnDeviceModel();
        AISettings::shared().setProvider(AIProviderType::apple);
        vm->askAI();
        vm->askAI();
        // Each askAI() raises the generation by one, from 0 in a new view model, so the second
        // request is number 2 and the only one whose answer may count.
        QCOMPARE(vm->aiGeneration(), 2);
        QCOMPARE(model.sessions.size(), 2);
        QPointer<ScriptedLanguageSession> older = model.sessions[0];
        QPointer<ScriptedLanguageSession> newer = model.sessions[1];
        if (olderFirst) {
            older->answer("old"); // delivered at once
            // The outdated answer must neither show its text nor end the loading state, since the
            // newer request is still open.
            QVERIFY(vm->isLoadingAI());
            QVERIFY(!vm->hasAiRecommendation());
            newer->answer("new");
            QTRY_VERIFY(!vm->isLoadingAI());
        } else {
            newer->answer("new");
            QTRY_VERIFY(!vm->isLoadingAI());
            // The late answer arrives with loading already over; it must not replace "new".
            older->answer("old");
        }
        QCOMPARE(vm->aiRecommendation(), std::optional<QString>("new"));
        QVERIFY(!vm->isLoadingAI());
    }

    // The DELETE line is removed from an on-device answer as from any other, but here it is not
    // carried out: the log stays selected and no category is noted. The server sees no request.
    void onDeviceAnswerSelectsNothing()
    {
        FakeOnDeviceModel &model = installFakeOnDeviceModel();
        AISettings::shared().setProvider(AIProviderType::apple);
        vm->setSelectedItemIDs(ids({"/h/app.log"}));
        vm->askAI();
        ScriptedLanguageSession *session = model.lastSession();
        QVERIFY(session);
        session->answer("Caches are fine to clear.\nDELETE: User Caches");
        QTRY_VERIFY(!vm->isLoadingAI());
        QCOMPARE(vm->aiRecommendation(), std::optional<QString>("Caches are fine to clear."));
        QCOMPARE(vm->selectedItemIDs(), ids({"/h/app.log"}));
        QVERIFY(vm->aiSelectedCategories().isEmpty());
        QVERIFY(server->requests().isEmpty());
    }

    void errorShowsThePrefix_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german"); // the same line after a change to German
        QTest::newRow("server error") << true << 500 << "Couldn't get a recommendation: Request failed (500): boom"
                                      << "Empfehlung konnte nicht geladen werden: Anfrage fehlgeschlagen (500): boom";
        QTest::newRow("assistant switched off")
            << false << 0 << "Couldn't get a recommendation: AI is disabled in Assistant Settings."
            << "Empfehlung konnte nicht geladen werden: KI ist in den Assistent-Einstellungen ausgeschaltet.";
    }
    void errorShowsThePrefix()
    {
        QFETCH(bool, enabled);
        QFETCH(int, status);
        QFETCH(QString, english);
        QFETCH(QString, german);
        // Status 0 marks the row that needs no reply, because the switched-off assistant fails
        // without one. For 500, the message in the expected line is the status plus the "boom"
        // from this body.
        if (status)
            server->enqueue(Response::json(status, R"({"error":{"message":"boom"}})"));
        AISettings::shared().setAiEnabled(enabled);
        vm->setSelectedItemIDs(ids({"/h/app.log"}));
        vm->askAI();
        QTRY_VERIFY(!vm->isLoadingAI());
        QCOMPARE(vm->aiRecommendation(), std::optional<QString>(english));
        // Kept as its words: read after a change of language, the line is in the new one.
        QSignalSpy changed(vm.get(), &SmartScanViewModel::aiRecommendationChanged);
        // The spy was set up after the error had appeared, so the one signal counted comes from
        // the language change.
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(vm->aiRecommendation(), std::optional<QString>(german));
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        QCOMPARE(vm->selectedItemIDs(), ids({"/h/app.log"}));
        // A failed request adds nothing to the token totals.
        QCOMPARE(AISettings::shared().totalInputTokens(), 0);
    }

    void askWithoutItemsDoesNothing()
    {
        SmartScanViewModel empty(ScriptedSmartScan{}.services());
        // This view model was never scanned and has no items, so askAI() gives up before it raises
        // the generation or starts loading.
        empty.askAI();
        QVERIFY(!empty.isLoadingAI());
        QCOMPARE(empty.aiGeneration(), 0);
        QVERIFY(!empty.hasAiRecommendation());
    }

    void rescanClearsTheAnswerButNotTheChoice()
    {
        server->enqueue(Response::json(200, openAIAnswer("ok\nDELETE: Log Files")));
        vm->askAI();
        QTRY_VERIFY(vm->hasAiRecommendation());
        vm->scan();
        // Checked right after scan() returns: the old advice goes when the scan starts, not when
        // its results arrive. The categories it picked are still there once the scan is ready.
        QVERIFY(!vm->hasAiRecommendation());
        QTRY_COMPARE(vm->state(), SmartScanViewModel::State::ready);
        QCOMPARE(vm->aiSelectedCategories(), QStringList{"Log Files"});
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this .cpp file, not in
// a header.
BRINMOOR_TEST_MAIN(TestSmartScanAI)
#include "tst_smartscan_ai.moc"
