/*
 * Checks how AISettings loads, stores and guards its values, along with the provider table, cost
 * and energy arithmetic, and the error texts. Ordinary values go from a setter into UserDefaults
 * and API keys into the secret store; relaunch() then builds a fresh AISettings that has to read
 * them back. Loading happens at the first AISettings::shared() of a test, so stored values and the
 * on-device model's availability must be in place before that call. By default init() installs an
 * available on-device model, which makes it the provider when none is stored; tests that need
 * OpenAI as the starting provider install another availability first.
 */
#include "FakeOnDeviceModel.h"
#include "FakeServices.h"
#include "TestMain.h"

#include "assistant/AISettings.h"
#include "platform/UserDefaults.h"
#include "settings/Localization.h"
#include "settings/SystemServices.h"

#include <QFile>
#include <QSignalSpy>

using Availability = OnDeviceModel::Availability;

class TestAISettings : public QObject
{
    Q_OBJECT

    UserDefaults &defaults() { return UserDefaults::standard(); }
    // The same in-memory store that AISettings writes to, so tests can look at its accounts
    // directly and make writes fail with failWrites.
    MemorySecretStore &keychain() { return fake<MemorySecretStore>(); }
    // What the next launch sees.
    AISettings &relaunch()
    {
        // Drops the shared object, so the next shared() loads again from defaults and keychain.
        // Use the returned reference from then on, not one taken before the call.
        AISettings::resetShared();
        return AISettings::shared();
    }
    // Reads the raw bytes on disk, so a search for a key covers the whole file and not just the
    // entry a test knows by name. A file that cannot be opened counts as empty.
    QByteArray defaultsFile()
    {
        UserDefaults::standard().synchronize(); // what the turn's writes put on disk
        QFile file(UserDefaults::standardFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void init()
    {
        TestSandbox::current()->reset();
        TestSandbox::installFakeServices();
        installFakeOnDeviceModel();
    }

    void firstLaunch_data()
    {
        QTest::addColumn<Availability>("availability");
        QTest::addColumn<QString>("provider");
        // In the order input, input hit, output, each per million tokens.
        QTest::addColumn<QList<double>>("prices");
        QTest::newRow("on-device model available") << Availability::available << "On-device model"
                                                   << QList<double>{0, 0, 0};
        QTest::newRow("not ready") << Availability::modelNotReady << "OpenAI" << QList<double>{0.15, 0.075, 0.6};
        QTest::newRow("no model on this system") << Availability::otherReason << "OpenAI"
                                                 << QList<double>{0.15, 0.075, 0.6};
    }
    void firstLaunch()
    {
        QFETCH(Availability, availability);
        QFETCH(QString, provider);
        QFETCH(QList<double>, prices);
        // Replaces the model from init() before shared() is first called, since the provider is
        // chosen during loading.
        installFakeOnDeviceModel(availability);
        AISettings &s = AISettings::shared();
        QCOMPARE(s.providerName(), provider);
        QVERIFY(s.aiEnabled());
        // Holds for the on-device row too: address and model start as OpenAI's whichever provider
        // is chosen, while the prices follow the provider.
        QCOMPARE(s.baseURL(), QStringLiteral("https://api.openai.com/v1"));
        QCOMPARE(s.model(), QStringLiteral("gpt-4o-mini"));
        QCOMPARE(s.currency(), QStringLiteral("$"));
        QCOMPARE((QList<double>{s.inputPricePerMillion(), s.inputHitPricePerMillion(), s.outputPricePerMillion()}), prices);
        // One sum is enough, because loading turns negative counts into 0 and none can cancel out
        // another.
        QCOMPARE(s.totalInputTokens() + s.totalInputHitTokens() + s.totalOutputTokens() + s.onDeviceAnswers(), 0);
        QVERIFY(s.apiKey().isEmpty());
        QVERIFY(s.lastOnDeviceEnergy().isNull());
        // Loading writes nothing back.
        QVERIFY(defaults().keys().isEmpty());
    }

    void storedValues_data()
    {
        QTest::addColumn<QVariant>("storedProvider");
        QTest::addColumn<QVariant>("storedEnabled");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("Groq") << QVariant("Groq") << QVariant(false) << "Groq" << false;
        // Names match only in full and in the same case. "groq" and "Claude" are both unknown, so
        // the provider is picked as on a first launch, here the on-device model.
        QTest::newRow("other case") << QVariant("groq") << QVariant() << "On-device model" << true;
        QTest::newRow("part of a name") << QVariant("Claude") << QVariant() << "On-device model" << true;
        // A value of the wrong type is ignored, not converted: the text "no" does not switch the
        // assistant off.
        QTest::newRow("not a text, not a Boolean") << QVariant(3) << QVariant("no") << "On-device model"
                                                   << true;
        QTest::newRow("full name with parentheses") << QVariant("xAI (Grok)") << QVariant(true) << "xAI (Grok)" << true;
    }
    void storedValues()
    {
        QFETCH(QVariant, storedProvider);
        QFETCH(QVariant, storedEnabled);
        QFETCH(QString, provider);
        QFETCH(bool, enabled);
        defaults().setValue("ai.provider", storedProvider);
        defaults().setValue("ai.enabled", storedEnabled);
        AISettings &s = AISettings::shared();
        QCOMPARE(s.providerName(), provider);
        QCOMPARE(s.aiEnabled(), enabled);
    }

    void storedPrices_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("input");
        // A stored price counts only if it is a number above 0. Anything else gives the provider's
        // typical price, so 0, -1 and the text "2" all load as 3.0 for Anthropic but as 0 for
        // Ollama, whose typical price is 0.
        QTest::newRow("0 with Anthropic") << "Anthropic (Claude)" << QVariant(0.0) << 3.0;
        QTest::newRow("-1 with Anthropic") << "Anthropic (Claude)" << QVariant(-1.0) << 3.0;
        QTest::newRow("absent with Anthropic") << "Anthropic (Claude)" << QVariant() << 3.0;
        QTest::newRow("a text with Anthropic") << "Anthropic (Claude)" << QVariant("2") << 3.0;
        QTest::newRow("0 with Ollama") << "Ollama (local)" << QVariant(0.0) << 0.0;
        QTest::newRow("-1 with Ollama") << "Ollama (local)" << QVariant(-1.0) << 0.0;
        QTest::newRow("the user's own price") << "Anthropic (Claude)" << QVariant(2.5) << 2.5;
    }
    void storedPrices()
    {
        QFETCH(QString, provider);
        QFETCH(QVariant, stored);
        QFETCH(double, input);
        defaults().setString("ai.provider", provider);
        defaults().setValue("ai.inputPrice", stored);
        // The price for input hits is left unstored on purpose. In the row with 2.5 the result is
        // thus 2.5, 0.3 and 15.0 replaced by 2.5: each column falls back on its own.
        defaults().setValue("ai.outputPrice", stored);
        AISettings &s = AISettings::shared();
        QCOMPARE(s.inputPricePerMillion(), input);
        // The other columns follow the same rule.
        QCOMPARE(s.inputHitPricePerMillion(), provider.startsWith("Anthropic") ? 0.3 : 0.0);
        const double typicalOutput = provider.startsWith("Anthropic") ? 15.0 : 0.0;
        // An input price of 2.5 occurs only in the row with the user's own price, so it marks the
        // case where the output price is the stored one too.
        QCOMPARE(s.outputPricePerMillion(), input == 2.5 ? 2.5 : typicalOutput);
    }

    void settersPersistEveryProperty()
    {
        AISettings &s = AISettings::shared();
        QSignalSpy any(&s, &AISettings::settingsChanged);
        s.setAiEnabled(false);
        // Comes before model, address and prices because a switch of provider loads that
        // provider's own values for them and would replace what was set earlier.
        s.setProviderName("Mistral");
        s.setModel("mistral-large");
        s.setBaseURL("https://example.test/v1");
        s.setCurrency("€");
        s.setInputPricePerMillion(1.5);
        s.setInputHitPricePerMillion(0.5);
        s.setOutputPricePerMillion(4.0);
        // A lower bound, not an exact count: one setter may announce more than one change.
        QVERIFY(any.count() >= 8);
        s.setProviderName("Not a provider"); // changes nothing
        QCOMPARE(s.providerName(), QStringLiteral("Mistral"));

        AISettings &again = relaunch();
        QVERIFY(!again.aiEnabled());
        QCOMPARE(again.provider(), AIProviderType::mistral);
        QCOMPARE(again.model(), QStringLiteral("mistral-large"));
        QCOMPARE(again.baseURL(), QStringLiteral("https://example.test/v1"));
        QCOMPARE(again.currency(), QStringLiteral("€"));
        QCOMPARE(again.inputPricePerMillion(), 1.5);
        QCOMPARE(again.inputHitPricePerMillion(), 0.5);
        QCOMPARE(again.outputPricePerMillion(), 4.0);
        // The provider is stored under its full display name, the same text that the rows of
        // storedValues use.
        QCOMPARE(defaults().stringValue("ai.provider"), std::optional<QString>("Mistral"));
    }

    void legacyKeyMovesToTheKeychain()
    {
        // Both places hold a key here. The one in defaults wins, replaces "sk-older" in the
        // keychain and is then removed from defaults.
        keychain().write("ai.apiKey", "sk-older");
        defaults().setString("ai.apiKey", "sk-legacy");
        AISettings &s = AISettings::shared();
        QCOMPARE(s.apiKey(), QStringLiteral("sk-legacy"));
        QCOMPARE(keychain().read("ai.apiKey"), std::optional<QString>("sk-legacy"));
        QVERIFY(!defaults().contains("ai.apiKey"));
        QVERIFY(!defaultsFile().contains("sk-legacy"));
        QVERIFY(s.keychainError().isEmpty());
        QCOMPARE(relaunch().apiKey(), QStringLiteral("sk-legacy"));
    }

    void legacyKeyStaysWhenTheKeychainRefusesIt()
    {
        // Set before the first shared(), since loading is what tries to move the key.
        keychain().failWrites = true;
        defaults().setString("ai.apiKey", "sk-legacy");
        AISettings &s = AISettings::shared();
        // Nothing is lost: the key is used and stays where it was until a save succeeds.
        QCOMPARE(s.apiKey(), QStringLiteral("sk-legacy"));
        QCOMPARE(defaults().stringValue("ai.apiKey"), std::optional<QString>("sk-legacy"));
        QVERIFY(!s.keychainError().isEmpty());
        QVERIFY(!s.keychainError().contains("sk-legacy"));

        // With writes working again, the next launch repeats the move and only then removes the
        // key from defaults.
        keychain().failWrites = false;
        AISettings &next = relaunch();
        QCOMPARE(next.apiKey(), QStringLiteral("sk-legacy"));
        QVERIFY(!defaults().contains("ai.apiKey"));
        QVERIFY(next.keychainError().isEmpty());
    }

    void apiKeyLivesInTheKeychainOnly()
    {
        AISettings &s = AISettings::shared();
        // The key is stored exactly as typed; surrounding spaces are not trimmed.
        s.setApiKey("  sk-spaced  ");
        QCOMPARE(keychain().read("ai.apiKey"), std::optional<QString>("  sk-spaced  "));
        QCOMPARE(relaunch().apiKey(), QStringLiteral("  sk-spaced  "));
        QVERIFY(!defaultsFile().contains("sk-spaced"));

        // An empty key deletes the keychain entry, so reading it gives no value at all and not an
        // empty one.
        AISettings::shared().setApiKey(QString());
        QVERIFY(!keychain().read("ai.apiKey"));
        QCOMPARE(relaunch().apiKey(), QString());
    }

    void failedKeySaveIsTold()
    {
        AISettings &s = AISettings::shared();
        QSignalSpy told(&s, &AISettings::keychainErrorChanged);
        keychain().failWrites = true;
        s.setApiKey("sk-new");
        QCOMPARE(s.apiKey(), QStringLiteral("sk-new")); // kept until quit
        QCOMPARE(told.count(), 1);
        QCOMPARE(s.keychainError(), localized("ai.keychain.saveFailed"));
        // The message may be shown to the user, so it must never contain the key itself.
        QVERIFY(!s.keychainError().contains("sk-new"));
        QVERIFY(!defaultsFile().contains("sk-new"));
        keychain().failWrites = false;
        // The same key again: the setter has to try the save even though the value has not
        // changed, or the error could not be cleared by a retry.
        s.setApiKey("sk-new");
        QVERIFY(s.keychainError().isEmpty());
    }

    // The current provider's key is kept under "ai.apiKey", the others' under "ai.apiKey." plus
    // the provider's case name. A switch puts the old key aside under its own account and moves
    // the new provider's key, if there is one, into the plain account.
    void keysStayWithTheirProvider()
    {
        // Without an on-device model the first provider is OpenAI, so the key set below belongs to
        // it.
        installFakeOnDeviceModel(Availability::otherReason);
        AISettings &s = AISettings::shared();
        QCOMPARE(s.provider(), AIProviderType::openAI);
        s.setApiKey("sk-openai");

        s.setProvider(AIProviderType::anthropic);
        QCOMPARE(s.apiKey(), QString()); // the OpenAI key does not go to Anthropic
        QVERIFY(!keychain().read("ai.apiKey"));
        QCOMPARE(keychain().read("ai.apiKey.openAI"), std::optional<QString>("sk-openai"));
        s.setApiKey("sk-ant");

        s.setProvider(AIProviderType::google);
        QCOMPARE(s.apiKey(), QString());
        s.setProvider(AIProviderType::openAI);
        QCOMPARE(s.apiKey(), QStringLiteral("sk-openai"));
        // Switching back moves the key instead of copying it: the plain account is filled again
        // and the one put aside is deleted.
        QCOMPARE(keychain().read("ai.apiKey"), std::optional<QString>("sk-openai"));
        QVERIFY(!keychain().read("ai.apiKey.openAI")); // one copy only

        AISettings &again = relaunch();
        QCOMPARE(again.apiKey(), QStringLiteral("sk-openai"));
        // Anthropic's key was put aside at the switch to Google and has since survived two more
        // switches and a relaunch.
        again.setProvider(AIProviderType::anthropic);
        QCOMPARE(again.apiKey(), QStringLiteral("sk-ant"));

        // Removing all data leaves no key of any provider behind.
        resetAllData();
        QCOMPARE(keychain().count(), 0);
    }

    void keyThatCannotBePutAsideStaysWithItsProvider()
    {
        installFakeOnDeviceModel(Availability::otherReason);
        AISettings &s = AISettings::shared();
        s.setApiKey("sk-openai");
        keychain().failWrites = true;
        // The switch wants to put the OpenAI key aside, but the write is refused. The key is given
        // up rather than left in the plain account, where it would be taken for Groq's.
        s.setProvider(AIProviderType::groq);
        QCOMPARE(s.apiKey(), QString());
        QVERIFY(!s.keychainError().isEmpty()); // the lost key is told, not hidden
        QVERIFY(!keychain().read("ai.apiKey"));
    }

    void everyProviderAccountIsRemovedOnReset()
    {
        const QStringList accounts = apiKeyAccounts();
        // A provider added to allCases() must also have its put-aside account in apiKeyAccounts(),
        // or this loop fails and names it.
        for (AIProviderType provider : AIProvider::allCases())
            QVERIFY2(accounts.contains("ai.apiKey." + AIProvider::caseName(provider)),
                     qPrintable(AIProvider::caseName(provider)));
    }

    void providerTable()
    {
        const QList<AIProviderType> all = AIProvider::allCases();
        // Count, first and last entry are pinned, so adding or reordering providers needs a change
        // here.
        QCOMPARE(all.size(), 12);
        QCOMPARE(all.first(), AIProviderType::openAI);
        QCOMPARE(all.last(), AIProviderType::custom);
        for (AIProviderType p : all) {
            // The raw value is what gets stored, so it must lead back to the same provider; two
            // providers sharing one would fail here.
            QCOMPARE(AIProvider::fromRawValue(AIProvider::rawValue(p)), std::optional<AIProviderType>(p));
            QVERIFY(!AIProvider::defaultBaseURL(p).endsWith('/'));
            const QString base = AIProvider::defaultBaseURL(p);
            // Keys go only over HTTPS; the two local servers are on this computer.
            QVERIFY(base.isEmpty() || base.startsWith("https://") || base.startsWith("http://127.0.0.1:"));
        }
        QCOMPARE(AIProvider::defaultBaseURL(AIProviderType::ollama), QStringLiteral("http://127.0.0.1:11434/v1"));
        QCOMPARE(AIProvider::defaultBaseURL(AIProviderType::lmStudio), QStringLiteral("http://127.0.0.1:1234/v1"));
        // The trailing space makes it another name: lookup does not trim.
        QVERIFY(!AIProvider::fromRawValue("OpenAI "));
        QVERIFY(AIProvider::needsAPIKey(AIProviderType::custom));
        QVERIFY(!AIProvider::needsAPIKey(AIProviderType::ollama));
    }

    void applyProviderDefaults_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<QString>("baseURL");
        QTest::addColumn<QString>("model");
        // The custom provider has no defaults of its own, so applying them clears the address and
        // the model.
        QTest::newRow("custom empties both") << AIProviderType::custom << QString() << QString();
        QTest::newRow("groq") << AIProviderType::groq << "https://api.groq.com/openai/v1" << "llama-3.3-70b-versatile";
        QTest::newRow("google") << AIProviderType::google << "https://generativelanguage.googleapis.com/v1beta"
                                << "gemini-2.0-flash";
    }
    void applyProviderDefaults()
    {
        QFETCH(AIProviderType, provider);
        QFETCH(QString, baseURL);
        QFETCH(QString, model);
        AISettings &s = AISettings::shared();
        s.setProvider(provider);
        // Values that differ from every expected one, so a pass proves that
        // applyProviderDefaults() replaced them.
        s.setModel("something");
        s.setBaseURL("https://elsewhere.test/v1");
        s.applyProviderDefaults();
        QCOMPARE(s.baseURL(), baseURL);
        QCOMPARE(s.model(), model);
        // In the custom row this expects a stored empty text, not a missing entry.
        QCOMPARE(defaults().stringValue("ai.model"), std::optional<QString>(model));
    }

    // Each provider keeps its own address, model and prices across switches and launches;
    // the plain keys an older version wrote are read as those of the stored provider.
    void providersKeepTheirOwnConnectionAndPrices()
    {
        installFakeOnDeviceModel(Availability::otherReason);
        // Written before the first shared() and without a hit or output price, so loading has to
        // fill those two from OpenAI's typical prices, giving 0.2, 0.075 and 0.6.
        defaults().setString("ai.provider", "OpenAI");
        defaults().setString("ai.baseURL", "https://proxy.example.test/v1");
        defaults().setString("ai.model", "gpt-4.1");
        defaults().setValue("ai.inputPrice", 0.2);
        auto prices = [](const AISettings &s) {
            return QList<double>{s.inputPricePerMillion(), s.inputHitPricePerMillion(), s.outputPricePerMillion()};
        };
        AISettings &s = AISettings::shared();
        QCOMPARE(s.baseURL(), QStringLiteral("https://proxy.example.test/v1"));
        QCOMPARE(prices(s), (QList<double>{0.2, 0.075, 0.6}));

        s.setProvider(AIProviderType::ollama);
        QCOMPARE(s.baseURL(), QStringLiteral("http://127.0.0.1:11434/v1"));
        QCOMPARE(s.model(), QStringLiteral("llama3.1"));
        QCOMPARE(prices(s), (QList<double>{0, 0, 0}));
        QCOMPARE(s.estimatedCost(), 0.0);
        // From here on these belong to Ollama and must not touch the values kept for OpenAI.
        s.setBaseURL("http://127.0.0.1:9999/v1");
        s.setOutputPricePerMillion(0.01);

        // Relaunching while Ollama is current checks that the plain keys from the start are not
        // taken for Ollama's.
        AISettings &again = relaunch();
        QCOMPARE(again.provider(), AIProviderType::ollama);
        QCOMPARE(again.baseURL(), QStringLiteral("http://127.0.0.1:9999/v1"));
        QCOMPARE(prices(again), (QList<double>{0, 0, 0.01}));

        again.setProvider(AIProviderType::openAI);
        QCOMPARE(again.baseURL(), QStringLiteral("https://proxy.example.test/v1"));
        QCOMPARE(again.model(), QStringLiteral("gpt-4.1"));
        QCOMPARE(prices(again), (QList<double>{0.2, 0.075, 0.6}));
        // A second relaunch, now after switching back, shows that OpenAI's values were kept on
        // disk and not only in memory.
        AISettings &third = relaunch();
        QCOMPARE(third.baseURL(), QStringLiteral("https://proxy.example.test/v1"));
        QCOMPARE(prices(third), (QList<double>{0.2, 0.075, 0.6}));
        third.setProvider(AIProviderType::ollama);
        QCOMPARE(third.baseURL(), QStringLiteral("http://127.0.0.1:9999/v1"));
        QCOMPARE(prices(third), (QList<double>{0, 0, 0.01}));

        // A provider never used before starts from its defaults and typical prices.
        third.setProvider(AIProviderType::anthropic);
        QCOMPARE(third.baseURL(), QStringLiteral("https://api.anthropic.com/v1"));
        QCOMPARE(third.model(), QStringLiteral("claude-sonnet-4-5"));
        QCOMPARE(prices(third), (QList<double>{3.0, 0.3, 15.0}));
    }

    void estimatedCost_data()
    {
        QTest::addColumn<QList<qint64>>("tokens"); // input, hits, output
        QTest::addColumn<QList<double>>("prices");
        QTest::addColumn<double>("cost");
        // Hits are part of the input and are charged at their own price: 1.5 million at 0.15 is
        // 0.225, 0.5 million at 0.075 is 0.0375, and 1 million output at 0.6 is 0.6, together
        // 0.8625.
        QTest::newRow("mixed") << QList<qint64>{2000000, 500000, 1000000} << QList<double>{0.15, 0.075, 0.6} << 0.8625;
        QTest::newRow("nothing recorded") << QList<qint64>{0, 0, 0} << QList<double>{3, 0.3, 15} << 0.0;
        // Providers that count cache reads apart report more hits than input tokens.
        QTest::newRow("hits above input") << QList<qint64>{20, 1000, 50} << QList<double>{3, 0.3, 15} << 0.00105;
        QTest::newRow("only hits") << QList<qint64>{0, 1000000, 0} << QList<double>{3, 0.3, 15} << 0.3;
    }
    void estimatedCost()
    {
        QFETCH(QList<qint64>, tokens);
        QFETCH(QList<double>, prices);
        QFETCH(double, cost);
        AISettings &s = AISettings::shared();
        s.setInputPricePerMillion(prices[0]);
        s.setInputHitPricePerMillion(prices[1]);
        s.setOutputPricePerMillion(prices[2]);
        // Created after the prices are set, so it sees only what recordUsage() announces.
        QSignalSpy costChanged(&s, &AISettings::costChanged);
        s.recordUsage(ChatUsage{tokens[0], tokens[1], tokens[2]});
        QVERIFY(s.estimatedCost() >= 0);
        // The prices have no exact binary form, so the result is compared with a small tolerance;
        // a failure prints 17 digits to show the true difference.
        QVERIFY2(qAbs(s.estimatedCost() - cost) < 1e-12, qPrintable(QString::number(s.estimatedCost(), 'g', 17)));
        // Usage made up of zeros must not announce a change of cost.
        QCOMPARE(costChanged.isEmpty(), tokens == QList<qint64>({0, 0, 0}));
    }

    void usageTotalsAddUpAndPersist()
    {
        AISettings &s = AISettings::shared();
        s.recordUsage(ChatUsage{100, 40, 10});
        s.recordUsage(ChatUsage{5, 0, 1});
        s.recordUsage(ChatUsage{-50, -50, -50}); // no count can take anything away
        AISettings &again = relaunch();
        QCOMPARE(again.totalInputTokens(), 105);
        QCOMPARE(again.totalInputHitTokens(), 40);
        QCOMPARE(again.totalOutputTokens(), 11);
        // One below the largest value, so adding 10 would overflow a signed integer, which is
        // undefined behaviour in C++. The total has to stop at the maximum.
        again.setTotalInputTokens(std::numeric_limits<qint64>::max() - 1);
        again.recordUsage(ChatUsage{10, 0, 0});
        QCOMPARE(again.totalInputTokens(), std::numeric_limits<qint64>::max()); // saturates
    }

    // Answers given in demo mode leave the stored totals as they were.
    void demoModeAddsNothing()
    {
        AISettings &s = AISettings::shared();
        s.recordUsage(ChatUsage{100, 40, 10});
        // Set after the settings were loaded, so the flag must be looked up when usage is recorded
        // and not remembered from launch.
        defaults().setValue("demo.mode", true);
        s.recordUsage(ChatUsage{5000, 0, 900});
        defaults().setValue("demo.mode", false);
        AISettings &again = relaunch();
        QCOMPARE(again.totalInputTokens(), 100);
        QCOMPARE(again.totalOutputTokens(), 10);
    }

    void storedCountsAreChecked()
    {
        // Counts and total energy cannot be negative and load as 0. The last wattage is a
        // difference from the level before the answer, so it keeps its sign.
        defaults().setInteger("ai.inputTokens", -5);
        defaults().setInteger("ai.onDeviceAnswers", -1);
        defaults().setDouble("ai.onDeviceJoules", -3.0);
        defaults().setDouble("ai.onDeviceLastWatts", -1.5); // may be negative
        AISettings &s = AISettings::shared();
        QCOMPARE(s.totalInputTokens(), 0);
        QCOMPARE(s.onDeviceAnswers(), 0);
        QCOMPARE(s.onDeviceTotalJoules(), 0.0);
        QCOMPARE(s.lastOnDeviceWatts(), -1.5);
    }

    void recordOnDeviceAnswer_data()
    {
        QTest::addColumn<double>("baseline");
        QTest::addColumn<double>("average");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("watts");
        QTest::addColumn<double>("joules");
        // Watts are average minus baseline, and joules are watts times seconds but not below 0.
        // Here 3 - 5 gives -2 W and 0 J; in the next row 8 - 5 gives 3 W, and over 10 s that is 30
        // J.
        QTest::newRow("less than before") << 5.0 << 3.0 << 10.0 << -2.0 << 0.0;
        QTest::newRow("more than before") << 5.0 << 8.0 << 10.0 << 3.0 << 30.0;
        QTest::newRow("no difference") << 6.0 << 6.0 << 4.0 << 0.0 << 0.0;
    }
    void recordOnDeviceAnswer()
    {
        QFETCH(double, baseline);
        QFETCH(double, average);
        QFETCH(double, seconds);
        QFETCH(double, watts);
        QFETCH(double, joules);
        // Starting from totals other than 0 shows that an answer is added to them and does not
        // replace them.
        defaults().setDouble("ai.onDeviceJoules", 100.0);
        defaults().setInteger("ai.onDeviceAnswers", 2);
        const EnergyReport report{baseline, average, seconds};
        QCOMPARE(report.extraWatts(), watts);
        QCOMPARE(report.joules(), joules);
        AISettings::shared().recordOnDeviceAnswer(report);
        AISettings &again = relaunch();
        QCOMPARE(again.lastOnDeviceWatts(), watts);
        // Goes from 2 to 3 in each row, even where the answer adds no energy.
        QCOMPARE(again.onDeviceAnswers(), 3);
        QCOMPARE(again.onDeviceTotalJoules(), 100.0 + joules);
    }

    void unavailableReasons_data()
    {
        QTest::addColumn<Availability>("availability");
        QTest::addColumn<QString>("key");
        QTest::newRow("system too old") << Availability::systemTooOld << "ai.onDevice.reason.os";
        QTest::newRow("device") << Availability::deviceNotEligible << "ai.onDevice.reason.device";
        QTest::newRow("turned off") << Availability::intelligenceDisabled << "ai.onDevice.reason.disabled";
        QTest::newRow("downloading") << Availability::modelNotReady << "ai.onDevice.reason.notReady";
        QTest::newRow("other") << Availability::otherReason << "ai.onDevice.reason.unknown";
    }
    void unavailableReasons()
    {
        QFETCH(Availability, availability);
        QFETCH(QString, key);
        installFakeOnDeviceModel(availability);
        const auto reason = onDeviceUnavailableReason();
        QVERIFY(reason);
        QCOMPARE(*reason, localized(key));
        QVERIFY(*reason != key); // the table holds the text
        // The reason is worked out anew at each call, so it disappears as soon as the model is
        // available.
        installFakeOnDeviceModel(Availability::available);
        QVERIFY(!onDeviceUnavailableReason());
    }

    void thisDesktopHasNoOnDeviceModel()
    {
        Service<OnDeviceModel>::set(nullptr); // the production adapter
        QCOMPARE(onDeviceUnavailableReason(), std::optional<QString>(localized("ai.onDevice.reason.unknown")));
        // First use of the settings in this test, so the provider is chosen with the production
        // adapter in place; as it offers no model, the choice falls on OpenAI.
        QCOMPARE(AISettings::shared().provider(), AIProviderType::openAI);
    }

    void errorTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("http") << "en" << int(ChatServiceError::http) << 401 << "invalid key"
                              << "Request failed (401): invalid key";
        QTest::newRow("on-device") << "en" << int(ChatServiceError::onDevice) << 0
                                   << "The on-device model is still downloading."
                                   << "On-device model unavailable: The on-device model is still downloading.";
        QTest::newRow("http de") << "de" << int(ChatServiceError::http) << 502 << "Bad Gateway"
                                 << "Anfrage fehlgeschlagen (502): Bad Gateway";
        // Without a message the text ends with a full stop after the status, not with a colon and
        // nothing behind it.
        QTest::newRow("http without a message") << "en" << int(ChatServiceError::http) << 503 << ""
                                                << "Request failed (503).";
        // A message of spaces alone counts as no message.
        QTest::newRow("http without a message de") << "de" << int(ChatServiceError::http) << 500 << " "
                                                   << "Anfrage fehlgeschlagen (500).";
        // The time-out has a fixed text; neither status nor message goes into it.
        QTest::newRow("time-out") << "en" << int(ChatServiceError::onDeviceTimeout) << 0 << ""
                                  << "The on-device model didn't answer in time — try again with a shorter question.";
    }
    void errorTexts()
    {
        QFETCH(QString, language);
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, text);
        // Written straight into defaults, without AppSettings, and before the error text is built,
        // so the lookup finds the row's language.
        defaults().setString("app.language", language);
        QCOMPARE(ChatServiceError(ChatServiceError::Kind(kind), status, message).errorDescription(), text);
    }
};

// The test class with Q_OBJECT is declared in a .cpp file, so its generated .moc file has to be
// included at the end; without it the meta-object code is missing and linking fails.
BRINMOOR_TEST_MAIN(TestAISettings)
#include "tst_ai_settings.moc"
