/*
 * Loads the assistant's settings from the user defaults and the keychain on first use, then keeps
 * memory, observers and storage in step. Setters of stored values signal a real change first and
 * write afterwards, changed or not. Switching provider is the one compound step: what belongs to
 * the provider being left is put aside under its own names before the ordinary setters bring in
 * what belongs to the new one. Token and energy totals grow through the two record methods, and
 * the cost is worked out from totals and prices whenever it is asked for.
 */
#include "assistant/AISettings.h"

#include "assistant/ChatWire.h"
#include "platform/OnDeviceModel.h"
#include "platform/UserDefaults.h"
#include "settings/DemoMode.h"
#include "settings/Localization.h"
#include "settings/Texts.h"
#include "settings/SystemServices.h"

#include <QUrl>
#include <cmath>
#include <limits>

namespace {

// Owned by this file: made by the first shared() and freed by resetShared(), which also ends every
// reference handed out before.
AISettings *sharedInstance = nullptr;

// One name with three uses: the keychain account of the key in use, the stem of the put-aside
// accounts, and the user defaults entry where a legacy key may still lie.
const QString keyAccount = QStringLiteral("ai.apiKey");

// Built from caseName, while "ai.provider" stores rawValue, so the two spellings must not be
// mixed. If caseName returned something else for a provider, its key put aside earlier would no
// longer be found.
QString asideAccount(AIProviderType provider)
{
    return keyAccount + QLatin1Char('.') + AIProvider::caseName(provider);
}

void writeKey(const char *key, const QVariant &value)
{
    UserDefaults::standard().setValue(QString::fromLatin1(key), value);
}

// Where a provider's own address, model and prices wait while another provider is in
// use: "<key>.<provider>". The plain key always holds the values of the provider in
// use, as it did before providers kept their own.
QString asideKey(const char *key, AIProviderType provider)
{
    return QString::fromLatin1(key) + QLatin1Char('.') + AIProvider::caseName(provider);
}

// A stored price is used when it is above 0; else the provider's typical one.
double usablePrice(std::optional<double> stored, double typical)
{
    // NaN already fails the comparison with 0; the finite test is there to turn away infinity.
    return stored && *stored > 0 && std::isfinite(*stored) ? *stored : typical;
}

// Adds without wrapping: a sum past either end stays at that end, so the largest qint64 plus 1 is
// still the largest. Signed overflow needs both operands on the same side of zero, which is why
// the sign of b alone tells which end was passed.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

} // namespace

std::optional<QString> onDeviceUnavailableReason()
{
    // The switch has no default label, so a compiler with switch warnings on can point out a newly
    // added availability. Until it is handled, such a value gets the unknown text below, as
    // otherReason does.
    switch (OnDeviceModel::shared().availability()) {
    case OnDeviceModel::Availability::available:
        return std::nullopt;
    case OnDeviceModel::Availability::systemTooOld:
        return localized(QStringLiteral("ai.onDevice.reason.os"));
    case OnDeviceModel::Availability::deviceNotEligible:
        return localized(QStringLiteral("ai.onDevice.reason.device"));
    case OnDeviceModel::Availability::intelligenceDisabled:
        return localized(QStringLiteral("ai.onDevice.reason.disabled"));
    case OnDeviceModel::Availability::modelNotReady:
        return localized(QStringLiteral("ai.onDevice.reason.notReady"));
    case OnDeviceModel::Availability::otherReason:
        break;
    }
    return localized(QStringLiteral("ai.onDevice.reason.unknown"));
}

AISettings &AISettings::shared()
{
    if (!sharedInstance)
        sharedInstance = new AISettings();
    return *sharedInstance;
}

AISettings *AISettings::create(QQmlEngine *, QJSEngine *)
{
    AISettings *settings = &shared();
    // An engine otherwise takes ownership of what a singleton factory returns and would delete the
    // instance that C++ code goes on using through shared().
    QQmlEngine::setObjectOwnership(settings, QQmlEngine::CppOwnership);
    return settings;
}

// Each AISettingsViewModel keeps a reference to the instance, so those objects have to be gone
// before this runs. Clearing the pointer is what makes the next shared() build a new store.
void AISettings::resetShared()
{
    delete sharedInstance;
    sharedInstance = nullptr;
}

// Fills the members directly instead of through the setters: loading raises no signal and writes
// no default back, so a setting the user never touched stays absent from storage. The signal
// connections come last.
AISettings::AISettings()
{
    UserDefaults &d = UserDefaults::standard();
    auto name = [](const char *key) { return QString::fromLatin1(key); };
    // Counts and energies kept by the program itself can never be negative.
    auto count = [&](const char *key) { return std::max<qint64>(0, d.integerValue(name(key)).value_or(0)); };
    // Keeps the sign, unlike count; the joule total is clamped where it is read below.
    auto number = [&](const char *key) { return d.doubleValue(name(key)).value_or(0.0); };

    m_aiEnabled = d.boolValue(name("ai.enabled")).value_or(true);

    // Without a recognised stored name the choice falls on the on-device model if it can answer
    // now, else on OpenAI. That pick is not stored, so it is made anew at each start until a
    // provider is set.
    const auto stored = AIProvider::fromRawValue(d.stringValue(name("ai.provider")).value_or(QString()));
    if (stored)
        m_provider = *stored;
    else
        m_provider = onDeviceUnavailableReason() ? AIProviderType::openAI : AIProviderType::apple;

    // A key left in the user defaults by an older version moves into the keychain.
    // When the keychain does not take it, it stays where it was (nothing is lost) and
    // the user is told.
    const QString legacy = d.stringValue(keyAccount).value_or(QString());
    // Starts as true so that a start without a legacy key reads the keychain. With a legacy key
    // "abc" that the keychain refuses, it turns false, "abc" is used straight from the user
    // defaults, and the next start tries the move again.
    bool legacyMoved = true;
    if (!legacy.isEmpty()) {
        legacyMoved = keychainSave(legacy, keyAccount);
        if (legacyMoved)
            d.remove(keyAccount);
        else
            m_keychainError = LocalizedText(QStringLiteral("ai.keychain.saveFailed"));
    }
    m_apiKey = legacyMoved ? keychainRead(keyAccount).value_or(QString()) : legacy;

    m_model = d.stringValue(name("ai.model")).value_or(QStringLiteral("gpt-4o-mini"));
    m_baseURL = d.stringValue(name("ai.baseURL")).value_or(AIProvider::defaultBaseURL(AIProviderType::openAI));
    m_currency = d.stringValue(name("ai.currency")).value_or(QStringLiteral("$"));

    // Needs m_provider settled above, since the fallback prices are those of that provider.
    const TokenPrices typical = AIProvider::typicalPrices(m_provider);
    m_inputPrice = usablePrice(d.doubleValue(name("ai.inputPrice")), typical.input);
    m_inputHitPrice = usablePrice(d.doubleValue(name("ai.inputHitPrice")), typical.inputHit);
    m_outputPrice = usablePrice(d.doubleValue(name("ai.outputPrice")), typical.output);

    m_totalInputTokens = count("ai.inputTokens");
    m_totalInputHitTokens = count("ai.inputHitTokens");
    m_totalOutputTokens = count("ai.outputTokens");
    m_lastOnDeviceWatts = number("ai.onDeviceLastWatts");
    m_onDeviceAnswers = count("ai.onDeviceAnswers");
    m_onDeviceTotalJoules = std::max(0.0, number("ai.onDeviceJoules"));

    // These signals share one member pointer type, which lets a single list hold them. The signal
    // of a new property has to be added here, or observers of the whole store miss its changes.
    for (auto signal : {&AISettings::aiEnabledChanged, &AISettings::providerChanged, &AISettings::apiKeyChanged,
                        &AISettings::modelChanged, &AISettings::baseURLChanged, &AISettings::currencyChanged,
                        &AISettings::pricesChanged, &AISettings::tokensChanged, &AISettings::onDeviceEnergyChanged,
                        &AISettings::keychainErrorChanged})
        connect(this, signal, this, &AISettings::settingsChanged);
    // The cost is derived and has no setter, so it is announced whenever prices or totals move.
    // Without these two lines a binding to estimatedCost would go stale.
    connect(this, &AISettings::pricesChanged, this, &AISettings::costChanged);
    connect(this, &AISettings::tokensChanged, this, &AISettings::costChanged);
}

void AISettings::setKeychainError(const LocalizedText &text)
{
    if (m_keychainError == text)
        return;
    m_keychainError = text;
    Q_EMIT keychainErrorChanged();
}

// A successful save also clears an earlier error, so the message speaks of the latest save alone.
// setProvider has to allow for that.
void AISettings::storeKey(const QString &value, const QString &account)
{
    if (keychainSave(value, account))
        setKeychainError({});
    else
        setKeychainError(LocalizedText(QStringLiteral("ai.keychain.saveFailed")));
}

// Writing even an unchanged value pins a default that was merely assumed at loading. As the signal
// goes out before the write, a slot that reads the user defaults directly still finds the old
// value.
void AISettings::setAiEnabled(bool on)
{
    if (m_aiEnabled != on) {
        m_aiEnabled = on;
        Q_EMIT aiEnabledChanged();
    }
    writeKey("ai.enabled", on);
}

void AISettings::setProvider(AIProviderType provider)
{
    const AIProviderType previous = m_provider;
    if (previous != provider) {
        // The address, model and prices in use wait for the provider they were made for.
        UserDefaults &d = UserDefaults::standard();
        // Taken from the members, which the setters further down overwrite, so this has to come
        // first. Prices that were only typical ones become the provider's stored prices here.
        d.setValue(asideKey("ai.baseURL", previous), m_baseURL);
        d.setValue(asideKey("ai.model", previous), m_model);
        d.setValue(asideKey("ai.inputPrice", previous), m_inputPrice);
        d.setValue(asideKey("ai.inputHitPrice", previous), m_inputHitPrice);
        d.setValue(asideKey("ai.outputPrice", previous), m_outputPrice);

        // The key in use stays with the provider it was given for. When the keyring
        // does not take it, it is still not handed to the new provider; the user is told.
        const bool putAside = keychainSave(m_apiKey, asideAccount(previous));
        // Read before anything changes hands. The previous key must already be put aside at this
        // point, because setApiKey below overwrites the account of the key in use.
        const QString kept = keychainRead(asideAccount(provider)).value_or(QString());
        m_provider = provider;
        // Slots run while key, address, model and prices are still those of the provider just
        // left; each of these announces itself with its own signal later.
        Q_EMIT providerChanged();
        writeKey("ai.provider", AIProvider::rawValue(provider));
        setApiKey(kept);
        if (!kept.isEmpty())
            keychainDelete(asideAccount(provider));
        // Raised after setApiKey on purpose: a successful save in there clears the error, and the
        // failure to put the old key aside would go unseen.
        if (!putAside)
            setKeychainError(LocalizedText(QStringLiteral("ai.keychain.saveFailed")));

        // What the new provider had when it was last used, else its defaults.
        setBaseURL(d.stringValue(asideKey("ai.baseURL", provider)).value_or(AIProvider::defaultBaseURL(provider)));
        setModel(d.stringValue(asideKey("ai.model", provider)).value_or(AIProvider::defaultModel(provider)));
        const TokenPrices typical = AIProvider::typicalPrices(provider);
        setInputPricePerMillion(usablePrice(d.doubleValue(asideKey("ai.inputPrice", provider)), typical.input));
        setInputHitPricePerMillion(usablePrice(d.doubleValue(asideKey("ai.inputHitPrice", provider)), typical.inputHit));
        setOutputPricePerMillion(usablePrice(d.doubleValue(asideKey("ai.outputPrice", provider)), typical.output));
        return;
    }
    // Choosing the provider already in use still stores its name, so a pick made by the
    // constructor no longer depends on what the on-device model can do at the next start.
    writeKey("ai.provider", AIProvider::rawValue(provider));
}

void AISettings::setProviderName(const QString &raw)
{
    if (const auto provider = AIProvider::fromRawValue(raw))
        setProvider(*provider);
}

void AISettings::setApiKey(const QString &key)
{
    if (m_apiKey != key) {
        m_apiKey = key;
        Q_EMIT apiKeyChanged();
    }
    storeKey(key, keyAccount);
    // A legacy copy the constructor could not move goes away here, whether or not the save worked.
    // Left in place, it would be taken up at the next start and saved over the newer key.
    if (UserDefaults::standard().contains(keyAccount))
        UserDefaults::standard().remove(keyAccount);
}

void AISettings::setModel(const QString &model)
{
    if (m_model != model) {
        m_model = model;
        Q_EMIT modelChanged();
    }
    writeKey("ai.model", model);
}

void AISettings::setBaseURL(const QString &url)
{
    if (m_baseURL != url) {
        m_baseURL = url;
        Q_EMIT baseURLChanged();
    }
    writeKey("ai.baseURL", url);
}

QString AISettings::destinationHost() const
{
    const QString host = QUrl(m_baseURL.trimmed()).host();
    return host.isEmpty() ? providerName() : host;
}

bool AISettings::destinationIsLocal() const
{
    const QString host = QUrl(m_baseURL.trimmed()).host();
    return !host.isEmpty() && ChatWire::isLoopbackHost(host);
}

void AISettings::setCurrency(const QString &symbol)
{
    if (m_currency != symbol) {
        m_currency = symbol;
        Q_EMIT currencyChanged();
    }
    writeKey("ai.currency", symbol);
}

// The three price setters share one signal, so replacing all prices can raise it three times, and
// a slot in between sees old and new prices mixed.
void AISettings::setInputPricePerMillion(double price)
{
    if (m_inputPrice != price) {
        m_inputPrice = price;
        Q_EMIT pricesChanged();
    }
    writeKey("ai.inputPrice", price);
}

void AISettings::setInputHitPricePerMillion(double price)
{
    if (m_inputHitPrice != price) {
        m_inputHitPrice = price;
        Q_EMIT pricesChanged();
    }
    writeKey("ai.inputHitPrice", price);
}

void AISettings::setOutputPricePerMillion(double price)
{
    if (m_outputPrice != price) {
        m_outputPrice = price;
        Q_EMIT pricesChanged();
    }
    writeKey("ai.outputPrice", price);
}

void AISettings::setTotalInputTokens(qint64 count)
{
    if (m_totalInputTokens != count) {
        m_totalInputTokens = count;
        Q_EMIT tokensChanged();
    }
    writeKey("ai.inputTokens", count);
}

void AISettings::setTotalInputHitTokens(qint64 count)
{
    if (m_totalInputHitTokens != count) {
        m_totalInputHitTokens = count;
        Q_EMIT tokensChanged();
    }
    writeKey("ai.inputHitTokens", count);
}

void AISettings::setTotalOutputTokens(qint64 count)
{
    if (m_totalOutputTokens != count) {
        m_totalOutputTokens = count;
        Q_EMIT tokensChanged();
    }
    writeKey("ai.outputTokens", count);
}

// Kept in memory alone, so the line is null again after a restart while the watts are reloaded. An
// equal line signals too.
void AISettings::setLastOnDeviceEnergy(const QString &line)
{
    m_lastOnDeviceEnergy = line;
    Q_EMIT onDeviceEnergyChanged();
}

void AISettings::recordUsage(const ChatUsage &usage)
{
    // Demo mode shows sample figures and leaves every stored total as it was.
    if (DemoMode::isOn())
        return;
    // Counts from a provider are never negative; a negative one adds nothing.
    setTotalInputTokens(saturatingAdd(m_totalInputTokens, std::max<qint64>(0, usage.inputTokens)));
    setTotalInputHitTokens(saturatingAdd(m_totalInputHitTokens, std::max<qint64>(0, usage.inputHitTokens)));
    setTotalOutputTokens(saturatingAdd(m_totalOutputTokens, std::max<qint64>(0, usage.outputTokens)));
}

// Books the figures only; the readable line comes separately through setLastOnDeviceEnergy.
void AISettings::recordOnDeviceAnswer(const EnergyReport &report)
{
    if (DemoMode::isOn())
        return;
    const double net = report.extraWatts();
    m_lastOnDeviceWatts = net;
    Q_EMIT onDeviceEnergyChanged();
    // A wattage that is not finite stays in memory for this run but is stored as 0, so the next
    // start loads an ordinary number.
    writeKey("ai.onDeviceLastWatts", std::isfinite(net) ? QVariant(net) : QVariant(0.0));

    m_onDeviceAnswers = saturatingAdd(m_onDeviceAnswers, 1);
    Q_EMIT onDeviceEnergyChanged();
    writeKey("ai.onDeviceAnswers", m_onDeviceAnswers);

    const double joules = report.joules();
    // One NaN or infinity would spoil the sum for good, and a negative amount would shrink it.
    // Such an answer adds no energy but has already been counted above.
    if (std::isfinite(joules) && joules > 0)
        m_onDeviceTotalJoules += joules;
    Q_EMIT onDeviceEnergyChanged();
    writeKey("ai.onDeviceJoules", m_onDeviceTotalJoules);
}

// Hits count as part of the input. With 1,000,000 input, 400,000 hit and 200,000 output tokens at
// prices 2, 0.5 and 8, the fresh input is 600,000 and the cost 1.2 + 0.2 + 1.6 = 3. Switching
// provider changes the prices and so revalues tokens recorded earlier.
double AISettings::estimatedCost() const
{
    // Some providers count cache reads apart from the other input tokens, so the hits
    // can exceed the input total; the fresh input is then none, never a credit.
    const qint64 fresh = std::max<qint64>(0, m_totalInputTokens - m_totalInputHitTokens);
    return double(fresh) / 1e6 * m_inputPrice + double(m_totalInputHitTokens) / 1e6 * m_inputHitPrice
        + double(m_totalOutputTokens) / 1e6 * m_outputPrice;
}

// Overwrites address and model without putting the present ones aside; key and prices stay.
void AISettings::applyProviderDefaults()
{
    setBaseURL(AIProvider::defaultBaseURL(m_provider));
    setModel(AIProvider::defaultModel(m_provider));
}

void AISettings::applyTypicalPrices()
{
    const TokenPrices typical = AIProvider::typicalPrices(m_provider);
    setInputPricePerMillion(typical.input);
    setInputHitPricePerMillion(typical.inputHit);
    setOutputPricePerMillion(typical.output);
}

// Unfiltered, unlike the form's own list, which can leave out the on-device provider.
QStringList AISettings::providerNames() const
{
    QStringList names;
    for (AIProviderType provider : AIProvider::allCases())
        names << AIProvider::rawValue(provider);
    return names;
}
