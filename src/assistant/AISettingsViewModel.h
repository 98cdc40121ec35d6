#pragma once

#include "assistant/AIProvider.h"
#include "settings/LocalizedText.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

class AISettings;
class ModelListCall;

// The state of the assistant settings form beyond the settings store it edits: the
// model list of the last successful fetch, whether a fetch runs and the text of the last
// failed one, and the texts the form derives from the store (usage and cost lines, the
// on-device status). It lives as long as the settings window, so these survive closing
// and reopening the window.
class AISettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the assistant settings window controller")

    // The providers the picker offers: the on-device model only where the system has one
    // (or where it is the stored choice, so the user sees why it does not answer).
    Q_PROPERTY(QStringList providerNames READ providerNames NOTIFY storeChanged)
    Q_PROPERTY(bool onDeviceOffered READ onDeviceOffered NOTIFY storeChanged)
    Q_PROPERTY(int providerIndex READ providerIndex NOTIFY storeChanged)
    Q_PROPERTY(bool onDevice READ onDevice NOTIFY storeChanged)
    Q_PROPERTY(bool keyFieldShown READ keyFieldShown NOTIFY storeChanged)
    Q_PROPERTY(QStringList models READ models NOTIFY fetchChanged)
    Q_PROPERTY(bool modelPickerShown READ modelPickerShown NOTIFY fetchChanged)
    Q_PROPERTY(int modelIndex READ modelIndex NOTIFY modelIndexChanged)
    Q_PROPERTY(bool fetching READ fetching NOTIFY fetchChanged)
    Q_PROPERTY(QString fetchError READ fetchError NOTIFY fetchChanged)
    Q_PROPERTY(bool hasFetchError READ hasFetchError NOTIFY fetchChanged)
    // The three prices as the number fields show them: inputMiss, inputHit, output.
    Q_PROPERTY(QVariantMap prices READ prices NOTIFY storeChanged)
    Q_PROPERTY(QString typicalLabel READ typicalLabel NOTIFY storeChanged)
    Q_PROPERTY(QString usageLine READ usageLine NOTIFY storeChanged)
    Q_PROPERTY(QString costLine READ costLine NOTIFY storeChanged)
    Q_PROPERTY(QString onDeviceStatus READ onDeviceStatus NOTIFY storeChanged)
    Q_PROPERTY(bool onDeviceReady READ onDeviceReady NOTIFY storeChanged)
    Q_PROPERTY(bool useOnDeviceShown READ useOnDeviceShown NOTIFY storeChanged)
    Q_PROPERTY(bool energyShown READ energyShown NOTIFY storeChanged)
    Q_PROPERTY(QString lastEnergyLine READ lastEnergyLine NOTIFY storeChanged)
    Q_PROPERTY(bool energyTotalsShown READ energyTotalsShown NOTIFY storeChanged)
    Q_PROPERTY(QString energyTotalsLine READ energyTotalsLine NOTIFY storeChanged)
    // The three provider cards of the free section: name, text, url ("" when none).
    Q_PROPERTY(QVariantList keyPages READ keyPages NOTIFY storeChanged)

public:
    explicit AISettingsViewModel(QObject *parent = nullptr);
    ~AISettingsViewModel() override;

    QStringList providerNames() const;
    int providerIndex() const;
    bool onDevice() const;
    bool onDeviceOffered() const;
    bool keyFieldShown() const;
    QStringList models() const { return m_models; }
    bool modelPickerShown() const { return m_models.size() >= 2; }
    int modelIndex() const;
    bool fetching() const { return m_fetching; }
    // In the language in use, also for an error that came before a change of language.
    QString fetchError() const { return m_fetchError ? m_fetchError->text() : QString(); }
    bool hasFetchError() const { return m_fetchError.has_value(); }
    QVariantMap prices() const;
    QString typicalLabel() const;
    QString usageLine() const;
    QString costLine() const;
    QString onDeviceStatus() const;
    bool onDeviceReady() const;
    bool useOnDeviceShown() const;
    bool energyShown() const;
    QString lastEnergyLine() const;
    bool energyTotalsShown() const;
    QString energyTotalsLine() const;
    QVariantList keyPages() const;

    // The user picked a provider in the picker: a change brings the new provider's own
    // key, base URL, model and prices (its defaults when it was never used); the fetched
    // list stays.
    Q_INVOKABLE void pickProvider(int index);
    // The model picker's choice.
    Q_INVOKABLE void pickModel(int index);
    // Asks the provider for its model list with the stored provider, address and key.
    Q_INVOKABLE void fetchModels();
    // The free section's "Use on-device" button.
    Q_INVOKABLE void useOnDevice();
    Q_INVOKABLE void applyTypicalPrices();
    // The prices as the number fields show them, in the current language's number format;
    // which is "inputMiss", "inputHit" or "output".
    Q_INVOKABLE QString priceText(const QString &which) const;
    // Stores a price typed in a number field; text that is no number changes nothing.
    Q_INVOKABLE bool setPriceText(const QString &which, const QString &text);
    // Opens a provider's key page; only https pages are opened.
    Q_INVOKABLE bool openKeyPage(const QString &url);

Q_SIGNALS:
    void storeChanged();
    void fetchChanged();
    void modelIndexChanged();

private:
    void setFetching(bool fetching);
    void dropRunningFetch();

    AISettings &m_settings;
    QStringList m_models;
    bool m_fetching = false;
    std::optional<LocalizedText> m_fetchError;
    QPointer<ModelListCall> m_call;
    AIProviderType m_fetchProvider = AIProviderType::openAI;
};
