/*
 * Loads the ZelvieResultPanel QML component through QmlHarness and checks what it shows, what it
 * asks and where it says the request goes. Tests find items by object name and read or write state
 * by property name, so renaming either in the QML breaks them here. Page state is handed in as
 * initial properties, while the provider and base URL come from the shared AISettings, which
 * init() brings back to a known state. Expected texts are English, hence the fixed language.
 */
#include "FakeServices.h"
#include "QmlHarness.h"
#include "TestMain.h"

#include "assistant/AISettings.h"
#include "settings/AppSettings.h"

#include <QQuickItem>
#include <QSignalSpy>

namespace {

// Searches the whole tree below `root` by objectName and returns null when there is no match.
QQuickItem *child(QQuickItem *root, const char *name)
{
    return root->findChild<QQuickItem *>(QString::fromLatin1(name));
}

// The marker text makes a missing item tell itself apart from one whose text is empty when a
// comparison fails.
QString textOf(QQuickItem *root, const char *name)
{
    QQuickItem *item = child(root, name);
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
}

// isVisible() is the effective state, so an item under a hidden parent counts as not shown. A
// missing item does too; the row that expects it visible is what catches a wrong name.
bool shown(QQuickItem *root, const char *name)
{
    QQuickItem *item = child(root, name);
    return item && item->isVisible();
}

} // namespace

class TestZelviePanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    // The reset goes first, so that the language and provider chosen after it are the ones the
    // test sees.
    void init()
    {
        TestSandbox::current()->reset();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        AISettings::shared().setProvider(AIProviderType::ollama);
    }

    // What the answer area shows, by precedence: answer (with status), thinking,
    // nothing, or the hint that the page has nothing to ask about yet.
    void answerArea_data()
    {
        // Two rules run through the rows: sending needs a context and no running request, and the
        // cap is 60 until there is an answer or a running request, then 260.
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("visible"); // answer, thinking, noContext or none
        QTest::addColumn<bool>("statusShown");
        QTest::addColumn<bool>("sendEnabled");
        QTest::addColumn<int>("cap");
        const QVariantMap base{{"hasContext", true}, {"prompt", "Which duplicate files can I remove?"}};
        // Works on a copy of `base`; keys in `extra` replace those already there.
        auto with = [&](QVariantMap extra) {
            QVariantMap m = base;
            m.insert(extra);
            return m;
        };
        QTest::newRow("no context") << QVariantMap{{"hasContext", false}, {"prompt", "What can you help me with on this page?"}}
                                    << "noContext" << false << false << 60;
        QTest::newRow("context, nothing asked yet") << base << "none" << false << true << 60;
        // The cap follows `hasText`, not the length of the text, so an empty answer raises it
        // although nothing is visible.
        QTest::newRow("empty answer raises the cap") << with({{"hasText", true}, {"text", ""}}) << "none" << false
                                                     << true << 260;
        // A status is supplied, yet the status item stays hidden until there is answer text.
        QTest::newRow("thinking") << with({{"isLoading", true}, {"status", "Live · 2 s"}}) << "thinking" << false
                                  << false << 260;
        // Loading and text together: the answer wins over the thinking display, and sending stays
        // disabled because the request is still running.
        QTest::newRow("answer with status")
            << with({{"hasText", true}, {"text", "• **Caches** are safe.\n• Keep <b>backups</b>."}, {"isLoading", true},
                     {"status", "Live · 812 in · 95 out tokens · 4 s"}})
            << "answer" << true << false << 260;
    }
    void answerArea()
    {
        QFETCH(QVariantMap, values);
        QFETCH(QString, visible);
        QFETCH(bool, statusShown);
        QFETCH(bool, sendEnabled);
        QFETCH(int, cap);
        QmlHarness qml;
        values.insert("width", 640);
        QQuickItem *panel = qml.create("ZelvieResultPanel", values, QSize(700, 520));
        QVERIFY2(panel, qPrintable(qml.report()));
        // Visibility and height are read only after this, once the layout has had time to apply.
        qml.settle();
        QCOMPARE(shown(panel, "answer"), visible == "answer");
        QCOMPARE(shown(panel, "thinking"), visible == "thinking");
        QCOMPARE(shown(panel, "noContext"), visible == "noContext");
        QCOMPARE(shown(panel, "status"), statusShown);
        // Used without a null check, so the button has to exist in every state, even when
        // disabled.
        QCOMPARE(child(panel, "sendButton")->isEnabled(), sendEnabled);
        QCOMPARE(panel->property("answerCap").toInt(), cap);
        // The cap is an upper bound: short content may leave the area lower.
        QVERIFY(child(panel, "answerArea")->height() <= cap);
        // The bubble starts with the page's question.
        QCOMPARE(panel->property("asked").toString(), values.value("prompt").toString());
        if (visible == "noContext")
            QCOMPARE(textOf(panel, "noContext"), QStringLiteral("Run this page’s scan first, then ask Zelvie for recommendations."));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    void askingSendsTheTypedOrTheDefaultQuestion_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("sent"); // empty: nothing is sent
        QTest::newRow("typed, trimmed") << "  Is /tmp safe?\n" << false << "Is /tmp safe?";
        // Blank input falls back to the page's prompt, not to the earlier question that the bubble
        // shows.
        QTest::newRow("blank asks the prompt again") << " \n " << false << "Which duplicate files can I remove?";
        QTest::newRow("busy: nothing") << "Later" << true << "";
    }
    void askingSendsTheTypedOrTheDefaultQuestion()
    {
        QFETCH(QString, typed);
        QFETCH(bool, loading);
        QFETCH(QString, sent);
        QmlHarness qml;
        // An initial question takes the place of the prompt in the bubble, which the first
        // comparison below checks.
        QQuickItem *panel = qml.create("ZelvieResultPanel",
                                       {{"width", 640}, {"hasContext", true}, {"isLoading", loading},
                                        {"prompt", "Which duplicate files can I remove?"},
                                        {"initialQuestion", "Earlier question"}, {"hasInitialQuestion", true}},
                                       QSize(700, 520));
        QVERIFY2(panel, qPrintable(qml.report()));
        QCOMPARE(panel->property("asked").toString(), QStringLiteral("Earlier question"));
        // The signal is declared in QML and has no C++ member pointer, so the spy needs the string
        // form. It must be in place before ask() runs.
        QSignalSpy asked(panel, SIGNAL(askRequested(QString)));
        panel->setProperty("question", typed);
        // Caller and panel share a thread, so the call is direct and its effects can be checked on
        // the next line.
        QMetaObject::invokeMethod(panel, "ask");
        if (sent.isEmpty()) {
            QCOMPARE(asked.count(), 0);
            QCOMPARE(panel->property("question").toString(), typed); // the field stays editable and kept
        } else {
            QCOMPARE(asked.count(), 1);
            QCOMPARE(asked.first().first().toString(), sent);
            QCOMPARE(panel->property("asked").toString(), sent);
            // Sending clears the field, and the sent text moves into the bubble.
            QCOMPARE(panel->property("question").toString(), QString());
        }
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The note names where the request really goes: the host of the base URL, or this
    // computer for a loopback address, whatever the provider is called.
    void providerNote_data()
    {
        // The rows separate the provider's name from the real target: an OpenAI-style provider on
        // a loopback address counts as local, while ollama on another machine does not. Any 127.x
        // address, ::1 and localhost in any case are loopback. The note shows the host alone,
        // without scheme, port or path.
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<QString>("baseURL"); // empty: the provider's own default
        QTest::addColumn<QString>("note");
        const QString local = QStringLiteral("Sent to a server on this computer. No Brinmoor server.");
        QTest::newRow("local server, default") << AIProviderType::ollama << QString() << local;
        QTest::newRow("openai-style on 127.0.0.1") << AIProviderType::openAI << "http://127.0.0.1:8080/v1" << local;
        QTest::newRow("loopback 127.x") << AIProviderType::openAI << "http://127.4.5.6:1234/v1" << local;
        QTest::newRow("loopback ::1") << AIProviderType::openAI << "http://[::1]:11434/v1" << local;
        QTest::newRow("localhost") << AIProviderType::anthropic << "http://LOCALHOST:9000" << local;
        QTest::newRow("cloud default") << AIProviderType::openAI << QString()
                                       << "Sent directly to api.openai.com. No Brinmoor server.";
        QTest::newRow("ollama on another machine") << AIProviderType::ollama << "http://192.168.1.20:11434"
                                                   << "Sent directly to 192.168.1.20. No Brinmoor server.";
        QTest::newRow("proxy host") << AIProviderType::openAI << "https://llm.example.net/v1"
                                    << "Sent directly to llm.example.net. No Brinmoor server.";
        // With this provider nothing leaves the computer, so the note names no host.
        QTest::newRow("on device") << AIProviderType::apple << QString() << "Runs on this computer. Nothing is sent.";
    }
    void providerNote()
    {
        QFETCH(AIProviderType, provider);
        QFETCH(QString, baseURL);
        QFETCH(QString, note);
        AISettings::shared().setProvider(provider);
        if (!baseURL.isEmpty())
            AISettings::shared().setBaseURL(baseURL);
        QmlHarness qml;
        // Created after the settings are in place, so the first comparison sees the note as it is
        // initially built.
        QQuickItem *panel = qml.create("ZelvieResultPanel", {{"width", 640}}, QSize(700, 400));
        QVERIFY2(panel, qPrintable(qml.report()));
        QCOMPARE(textOf(panel, "providerNote"), note);
        // The note follows a change of base URL while it shows.
        AISettings::shared().setBaseURL(QStringLiteral("https://api.example.org/v1"));
        // Left out for the on-device provider, whose note does not depend on a base URL. The
        // others must show the new host at once, as no events are processed in between.
        if (provider != AIProviderType::apple)
            QCOMPARE(textOf(panel, "providerNote"), QStringLiteral("Sent directly to api.example.org. No Brinmoor server."));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "Light";
        QTest::newRow("dark") << "Dark";
    }
    void screenshots()
    {
        QFETCH(QString, theme);
        // Set before the panel is created, so that it is built in the requested theme.
        AppSettings::shared().setThemeRaw(theme);
        QmlHarness qml;
        QQuickItem *panel = qml.create(
            "ZelvieResultPanel",
            {{"width", 660}, {"hasContext", true}, {"prompt", "Review my scan and tell me what is safe to clean."},
             {"hasText", true},
             {"text", "Bottom line: about 1.8 GB can go safely.\n• **User Caches** are rebuilt automatically.\n"
                      "• Log Files are diagnostic records.\n• Keep the phone backups."}},
            QSize(700, 460));
        QVERIFY2(panel, qPrintable(qml.report()));
        qml.settle();
        // The name carries the theme in lower case, giving "zelvie-panel-light" and
        // "zelvie-panel-dark", so the two rows do not overwrite each other.
        qml.screenshot(panel, "zelvie-panel-" + theme.toLower());
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }
};

// The moc output follows the class here too, for the Q_OBJECT above.
BRINMOOR_TEST_MAIN(TestZelviePanel)
#include "tst_zelvie_panel.moc"
