/*
 * Stands between the settings form and the shared store: what the form shows is worked out on
 * demand from the store, the on-device model and the language, and edits go to the store's
 * setters. Changes return as signals that make the form read again. Its own state is the fetched
 * model list, the last fetch error and the request under way. A request ends with an answer, with
 * a change of provider or with this object; in the last two cases it is disconnected before it is
 * cancelled, so its handler does not run.
 */
#include "assistant/AISettingsViewModel.h"

#include "assistant/AISettings.h"
#include "assistant/ModelCatalog.h"
#include "platform/DesktopServices.h"
#include "platform/OnDeviceModel.h"
#include "settings/Localization.h"
#include "settings/Texts.h"

#include <QUrl>

#include <cmath>

namespace {

// textKey is looked up in the language in use each time the pages are listed, while name is shown
// as it stands.
struct KeyPage
{
    const char *name;
    const char *textKey;
    const char *url;
};

const KeyPage keyPageRows[] = {
    {"Google Gemini", "ai.free.gemini", "https://aistudio.google.com/app/apikey"},
    {"Groq", "ai.free.groq", "https://console.groq.com/keys"},
    {"OpenRouter", "ai.free.openrouter", "https://openrouter.ai/keys"},
};

// Applied both to the table's rows and to addresses handed in for opening. The host test matters
// because "https:keys" has the right scheme and still leads nowhere.
bool isHttpsPage(const QUrl &url)
{
    return url.isValid() && url.scheme().toLower() == QLatin1String("https") && !url.host().isEmpty();
}

} // namespace

AISettingsViewModel::AISettingsViewModel(QObject *parent)
    : QObject(parent)
    , m_settings(AISettings::shared())
{
    // The form re-renders on every change of the store, wherever it was made.
    connect(&m_settings, &AISettings::settingsChanged, this, &AISettingsViewModel::storeChanged);
    // The index depends on the model and on the fetched list; this covers the model, and
    // fetchModels signals for the list.
    connect(&m_settings, &AISettings::modelChanged, this, &AISettingsViewModel::modelIndexChanged);
    // Lines and number formats follow the language.
    connect(Texts::shared(), &Texts::languageChanged, this, &AISettingsViewModel::storeChanged);
    // A shown error is announced through fetchChanged, so storeChanged alone would leave it in the
    // former language.
    connect(Texts::shared(), &Texts::languageChanged, this, [this] {
        if (m_fetchError)
            Q_EMIT fetchChanged();
    });
    // The store raises providerChanged before it loads the new provider's model. Dropping the
    // request at once keeps its handler from later replacing that model with a name from the
    // former provider's list.
    connect(&m_settings, &AISettings::providerChanged, this, [this] {
        // A list still on its way was asked for the provider the user just left.
        if (m_fetching && m_settings.provider() != m_fetchProvider)
            dropRunningFetch();
    });
}

AISettingsViewModel::~AISettingsViewModel()
{
    if (m_call) {
        // Must precede cancel(): if cancelling raised finished, the handler would run on an object
        // that is being destroyed.
        disconnect(m_call, nullptr, this, nullptr);
        m_call->cancel();
    }
}

namespace {

// Positions in this list are what providerIndex reports and pickProvider takes, so both have to
// build it with the same flag, or an index would select a different provider.
QList<AIProviderType> offeredProviders(bool withOnDevice)
{
    QList<AIProviderType> offered = AIProvider::allCases();
    if (!withOnDevice)
        offered.removeAll(AIProviderType::apple);
    return offered;
}

} // namespace

QStringList AISettingsViewModel::providerNames() const
{
    QStringList names;
    for (AIProviderType p : offeredProviders(onDeviceOffered()))
        names.append(AIProvider::rawValue(p));
    return names;
}

int AISettingsViewModel::providerIndex() const { return offeredProviders(onDeviceOffered()).indexOf(m_settings.provider()); }
bool AISettingsViewModel::onDevice() const { return m_settings.provider() == AIProviderType::apple; }
// The on-device provider stays on offer while it is in use, even where the model does not exist;
// otherwise providerIndex would find nothing and return -1.
bool AISettingsViewModel::onDeviceOffered() const { return onDevice() || OnDeviceModel::shared().exists(); }
bool AISettingsViewModel::keyFieldShown() const { return AIProvider::needsAPIKey(m_settings.provider()); }
// Gives -1 before a list was fetched and for a model that is not in it.
int AISettingsViewModel::modelIndex() const { return m_models.indexOf(m_settings.model()); }

QVariantMap AISettingsViewModel::prices() const
{
    QVariantMap texts;
    // These names must match the ones priceText and setPriceText know; another name would yield a
    // null text.
    for (const char *which : {"inputMiss", "inputHit", "output"})
        texts.insert(QLatin1String(which), priceText(QLatin1String(which)));
    return texts;
}

QString AISettingsViewModel::typicalLabel() const
{
    return localized(QStringLiteral("ai.typical"), {AIProvider::rawValue(m_settings.provider())});
}

QString AISettingsViewModel::usageLine() const
{
    return localized(QStringLiteral("ai.usage"), {m_settings.totalInputTokens(), m_settings.totalOutputTokens()});
}

QString AISettingsViewModel::costLine() const
{
    // Four decimals keep small sums visible: "$" and 0.01234 become "$0.0123".
    const QString amount = formatPrintf(QStringLiteral("%@%.4f"), {m_settings.currency(), m_settings.estimatedCost()});
    return localized(QStringLiteral("ai.cost"), {amount});
}

QString AISettingsViewModel::onDeviceStatus() const
{
    if (const auto reason = onDeviceUnavailableReason())
        return localized(QStringLiteral("ai.onDevice.unavailable"), {*reason});
    return localized(QStringLiteral("ai.onDevice.ready"));
}

bool AISettingsViewModel::onDeviceReady() const { return !onDeviceUnavailableReason().has_value(); }

bool AISettingsViewModel::useOnDeviceShown() const { return !onDevice() && onDeviceReady(); }

// Tests for null, not for empty: null means no line was set since the start.
bool AISettingsViewModel::energyShown() const { return !m_settings.lastOnDeviceEnergy().isNull(); }

QString AISettingsViewModel::lastEnergyLine() const
{
    return localized(QStringLiteral("ai.onDevice.lastEnergy"), {m_settings.lastOnDeviceEnergy()});
}

// The totals outlive a restart, yet they stay hidden until this run has an energy line of its own.
bool AISettingsViewModel::energyTotalsShown() const { return energyShown() && m_settings.onDeviceAnswers() > 0; }

QString AISettingsViewModel::energyTotalsLine() const
{
    const QString joules = formatPrintf(QStringLiteral("%.0f"), {m_settings.onDeviceTotalJoules()});
    return localized(QStringLiteral("ai.onDevice.totals"), {m_settings.onDeviceAnswers(), joules});
}

QVariantList AISettingsViewModel::keyPages() const
{
    QVariantList pages;
    for (const KeyPage &row : keyPageRows) {
        // Strict parsing rejects a malformed address instead of mending it. A row that fails the
        // check stays in the list with an empty url.
        const QUrl url(QString::fromLatin1(row.url), QUrl::StrictMode);
        pages.append(QVariantMap{
            {QStringLiteral("name"), QString::fromLatin1(row.name)},
            {QStringLiteral("text"), localized(QString::fromLatin1(row.textKey))},
            {QStringLiteral("url"), isHttpsPage(url) ? url.toString() : QString()},
        });
    }
    return pages;
}

// The list is built afresh, so the index has to come from the present providerNames. Picking the
// current provider stops here and does not reach the store.
void AISettingsViewModel::pickProvider(int index)
{
    const QList<AIProviderType> all = offeredProviders(onDeviceOffered());
    if (index < 0 || index >= all.size() || all.at(index) == m_settings.provider())
        return;
    m_settings.setProvider(all.at(index));
}

void AISettingsViewModel::pickModel(int index)
{
    if (index >= 0 && index < m_models.size())
        m_settings.setModel(m_models.at(index));
}

void AISettingsViewModel::fetchModels()
{
    // One request at a time; a second call while one runs is ignored.
    if (m_fetching)
        return;
    m_fetchError.reset();
    m_fetchProvider = m_settings.provider();
    m_call = ModelCatalog::fetchModelList(m_fetchProvider, m_settings.baseURL(), m_settings.apiKey());
    connect(m_call, &ModelListCall::finished, this,
            [this](bool ok, const QStringList &names, const ModelCatalogError &error) {
                m_call.clear();
                if (ok) {
                    // Set before setModel, whose signal makes the form look up the index in this
                    // list. If the current model is "a" and the list holds "b" and "c", "b" is
                    // chosen; an empty list leaves the model alone.
                    m_models = names;
                    if (!names.isEmpty() && !names.contains(m_settings.model()))
                        m_settings.setModel(names.first());
                } else {
                    // An earlier list is kept, so a failed fetch takes no choices away.
                    m_fetchError = error.description();
                }
                m_fetching = false;
                Q_EMIT fetchChanged();
                Q_EMIT modelIndexChanged();
            });
    // Raised after the call has started, which relies on finished arriving later and not from
    // within fetchModelList.
    setFetching(true);
}

// Ends the request without an error text, and lowering the flag lets fetchModels start again.
void AISettingsViewModel::dropRunningFetch()
{
    if (m_call) {
        disconnect(m_call, nullptr, this, nullptr);
        m_call->cancel();
        m_call.clear();
    }
    setFetching(false);
}

void AISettingsViewModel::setFetching(bool fetching)
{
    m_fetching = fetching;
    Q_EMIT fetchChanged();
}

void AISettingsViewModel::useOnDevice()
{
    // Readiness is asked again at the click, as it may have changed since the button was drawn.
    if (onDevice() || !onDeviceOffered() || !onDeviceReady())
        return;
    m_settings.setProvider(AIProviderType::apple);
}

void AISettingsViewModel::applyTypicalPrices()
{
    const TokenPrices prices = AIProvider::typicalPrices(m_settings.provider());
    m_settings.setInputPricePerMillion(prices.input);
    m_settings.setInputHitPricePerMillion(prices.inputHit);
    m_settings.setOutputPricePerMillion(prices.output);
}

QString AISettingsViewModel::priceText(const QString &which) const
{
    double value = 0;
    if (which == QLatin1String("inputMiss"))
        value = m_settings.inputPricePerMillion();
    else if (which == QLatin1String("inputHit"))
        value = m_settings.inputHitPricePerMillion();
    else if (which == QLatin1String("output"))
        value = m_settings.outputPricePerMillion();
    else
        return QString();
    // Written so that setPriceText can read it back: no grouping, and only the digits needed. In
    // German 1250.5 becomes "1250,5", not "1.250,5".
    QLocale locale = localizationLocale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', QLocale::FloatingPointShortest);
}

// Reads the number by the rules of the language in use, so "0,15" means 0.15 in German. On false
// no price was changed.
bool AISettingsViewModel::setPriceText(const QString &which, const QString &text)
{
    const QLocale locale = localizationLocale();
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return false;
    if (which == QLatin1String("inputMiss"))
        m_settings.setInputPricePerMillion(value);
    else if (which == QLatin1String("inputHit"))
        m_settings.setInputHitPricePerMillion(value);
    else if (which == QLatin1String("output"))
        m_settings.setOutputPricePerMillion(value);
    else
        return false;
    return true;
}

// The address arrives as plain text from the caller, so it is checked here again; the empty url of
// a rejected row ends in false.
bool AISettingsViewModel::openKeyPage(const QString &url)
{
    const QUrl page(url, QUrl::StrictMode);
    if (!isHttpsPage(page))
        return false;
    return DesktopServices::shared().openUrl(page);
}
