#pragma once

#include "assistant/AIProvider.h"
#include "assistant/ChatRecords.h"

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <optional>

// Whether the on-device model can answer now: nothing when it can, else the reason
// in the current language. Asked afresh at every call.
std::optional<QString> onDeviceUnavailableReason();

// The assistant's configuration and its running usage totals. Every property but
// the API key is mirrored to an "ai." key of the user defaults, written on every
// assignment after observers were told; the key lives in the keychain only.
//
// Keys are kept per provider: the account "ai.apiKey" holds the key of the provider
// in use, and choosing another provider puts that key aside under
// "ai.apiKey.<provider>" and brings back the one put aside for the new provider, so
// a key never travels to a provider it was not made for.
//
// The base URL, the model and the three prices are kept per provider the same way:
// the plain "ai." keys hold those of the provider in use, and choosing another provider
// puts them aside under "<key>.<provider>" and brings back the new provider's own (its
// defaults and typical prices when it was never used).
class AISettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool aiEnabled READ aiEnabled WRITE setAiEnabled NOTIFY aiEnabledChanged)
    Q_PROPERTY(QString providerName READ providerName WRITE setProviderName NOTIFY providerChanged)
    // The provider is the operating system's on-device model.
    Q_PROPERTY(bool onDevice READ onDevice NOTIFY providerChanged)
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY apiKeyChanged)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QString baseURL READ baseURL WRITE setBaseURL NOTIFY baseURLChanged)
    // Where a request really goes: the host of the base URL (the provider's name when
    // the URL names no host), and whether that host is this computer.
    Q_PROPERTY(QString destinationHost READ destinationHost NOTIFY baseURLChanged)
    Q_PROPERTY(bool destinationIsLocal READ destinationIsLocal NOTIFY baseURLChanged)
    Q_PROPERTY(QString currency READ currency WRITE setCurrency NOTIFY currencyChanged)
    Q_PROPERTY(double inputPricePerMillion READ inputPricePerMillion WRITE setInputPricePerMillion NOTIFY pricesChanged)
    Q_PROPERTY(double inputHitPricePerMillion READ inputHitPricePerMillion WRITE setInputHitPricePerMillion NOTIFY pricesChanged)
    Q_PROPERTY(double outputPricePerMillion READ outputPricePerMillion WRITE setOutputPricePerMillion NOTIFY pricesChanged)
    Q_PROPERTY(qint64 totalInputTokens READ totalInputTokens WRITE setTotalInputTokens NOTIFY tokensChanged)
    Q_PROPERTY(qint64 totalInputHitTokens READ totalInputHitTokens WRITE setTotalInputHitTokens NOTIFY tokensChanged)
    Q_PROPERTY(qint64 totalOutputTokens READ totalOutputTokens WRITE setTotalOutputTokens NOTIFY tokensChanged)
    Q_PROPERTY(QString lastOnDeviceEnergy READ lastOnDeviceEnergy NOTIFY onDeviceEnergyChanged)
    Q_PROPERTY(double lastOnDeviceWatts READ lastOnDeviceWatts NOTIFY onDeviceEnergyChanged)
    Q_PROPERTY(qint64 onDeviceAnswers READ onDeviceAnswers NOTIFY onDeviceEnergyChanged)
    Q_PROPERTY(double onDeviceTotalJoules READ onDeviceTotalJoules NOTIFY onDeviceEnergyChanged)
    Q_PROPERTY(double estimatedCost READ estimatedCost NOTIFY costChanged)
    Q_PROPERTY(QString keychainError READ keychainError NOTIFY keychainErrorChanged)

public:
    static AISettings &shared();
    static AISettings *create(QQmlEngine *, QJSEngine *);
    // Tests only: forget the single instance so the next use loads anew.
    static void resetShared();

    bool aiEnabled() const { return m_aiEnabled; }
    AIProviderType provider() const { return m_provider; }
    QString providerName() const { return AIProvider::rawValue(m_provider); }
    bool onDevice() const { return m_provider == AIProviderType::apple; }
    QString apiKey() const { return m_apiKey; }
    QString model() const { return m_model; }
    QString baseURL() const { return m_baseURL; }
    QString destinationHost() const;
    bool destinationIsLocal() const;
    QString currency() const { return m_currency; }
    double inputPricePerMillion() const { return m_inputPrice; }
    double inputHitPricePerMillion() const { return m_inputHitPrice; }
    double outputPricePerMillion() const { return m_outputPrice; }
    qint64 totalInputTokens() const { return m_totalInputTokens; }
    qint64 totalInputHitTokens() const { return m_totalInputHitTokens; }
    qint64 totalOutputTokens() const { return m_totalOutputTokens; }
    // A null text while no on-device answer was metered in this run.
    QString lastOnDeviceEnergy() const { return m_lastOnDeviceEnergy; }
    double lastOnDeviceWatts() const { return m_lastOnDeviceWatts; }
    qint64 onDeviceAnswers() const { return m_onDeviceAnswers; }
    double onDeviceTotalJoules() const { return m_onDeviceTotalJoules; }
    // Empty, or why the last keychain save failed (the key then lasts only until quit).
    // In the language in use.
    QString keychainError() const { return m_keychainError.text(); }

    void setAiEnabled(bool on);
    void setProvider(AIProviderType provider);
    void setProviderName(const QString &raw); // a name that is no provider changes nothing
    void setApiKey(const QString &key);
    void setModel(const QString &model);
    void setBaseURL(const QString &url);
    void setCurrency(const QString &symbol);
    void setInputPricePerMillion(double price);
    void setInputHitPricePerMillion(double price);
    void setOutputPricePerMillion(double price);
    void setTotalInputTokens(qint64 count);
    void setTotalInputHitTokens(qint64 count);
    void setTotalOutputTokens(qint64 count);
    void setLastOnDeviceEnergy(const QString &line);

    // Adds one answer's token counts to the totals.
    void recordUsage(const ChatUsage &usage);
    // Books one metered on-device answer.
    void recordOnDeviceAnswer(const EnergyReport &report);
    // The cost of all recorded tokens at the current prices; never negative.
    double estimatedCost() const;
    // The current provider's default base URL and model.
    Q_INVOKABLE void applyProviderDefaults();
    // Its typical prices into the three price settings.
    Q_INVOKABLE void applyTypicalPrices();
    Q_INVOKABLE QStringList providerNames() const;
    Q_INVOKABLE QString unavailableReason() const { return onDeviceUnavailableReason().value_or(QString()); }

Q_SIGNALS:
    // Before or after any change: one signal for observers of the whole store.
    void settingsChanged();
    void aiEnabledChanged();
    void providerChanged();
    void apiKeyChanged();
    void modelChanged();
    void baseURLChanged();
    void currencyChanged();
    void pricesChanged();
    void tokensChanged();
    void onDeviceEnergyChanged();
    void costChanged();
    void keychainErrorChanged();

private:
    AISettings();
    void storeKey(const QString &value, const QString &account);
    void setKeychainError(const LocalizedText &text);

    bool m_aiEnabled = true;
    AIProviderType m_provider = AIProviderType::openAI;
    QString m_apiKey;
    QString m_model;
    QString m_baseURL;
    QString m_currency;
    double m_inputPrice = 0;
    double m_inputHitPrice = 0;
    double m_outputPrice = 0;
    qint64 m_totalInputTokens = 0;
    qint64 m_totalInputHitTokens = 0;
    qint64 m_totalOutputTokens = 0;
    QString m_lastOnDeviceEnergy;
    double m_lastOnDeviceWatts = 0;
    qint64 m_onDeviceAnswers = 0;
    double m_onDeviceTotalJoules = 0;
    LocalizedText m_keychainError;
};
