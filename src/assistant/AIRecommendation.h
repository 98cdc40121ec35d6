#pragma once

#include "assistant/ChatRecords.h"
#include "settings/LocalizedText.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

// A screen's one-shot question to the assistant about its own results: the prompt
// and the screen's data go as one user message to the configured provider; the
// answer streams in from the on-device model or arrives whole from any other one.
// Never acts on an answer. Each screen owns its own engine.
class AIRecommendation : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString text READ textOrEmpty NOTIFY textChanged)
    Q_PROPERTY(bool hasText READ hasText NOTIFY textChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString streamingText READ streamingTextOrEmpty NOTIFY streamingChanged)
    Q_PROPERTY(bool hasStreamingUsage READ hasStreamingUsage NOTIFY streamingChanged)
    Q_PROPERTY(qint64 streamingInputTokens READ streamingInputTokens NOTIFY streamingChanged)
    Q_PROPERTY(qint64 streamingOutputTokens READ streamingOutputTokens NOTIFY streamingChanged)
    Q_PROPERTY(double streamingSeconds READ streamingSeconds NOTIFY streamingSecondsChanged)

public:
    using Completion = std::function<void(const QString &answer)>;

    // The prompt every engine sends unless its creator gives one of its own.
    static QString builtInSystemPrompt();

    // Without a system prompt the built-in one is used; any given text, the empty one
    // included, is kept as it is.
    explicit AIRecommendation(QObject *parent = nullptr);
    explicit AIRecommendation(const QString &system, QObject *parent = nullptr);
    ~AIRecommendation() override;

    QString system() const { return m_system; }
    // The answer as it came, or why there is none in the language in use.
    std::optional<QString> text() const { return m_text ? std::optional<QString>(m_text->text()) : std::nullopt; }
    QString textOrEmpty() const { return m_text ? m_text->text() : QString(); }
    bool hasText() const { return m_text.has_value(); }
    bool isLoading() const { return m_loading; }
    std::optional<QString> streamingText() const { return m_streamingText; }
    QString streamingTextOrEmpty() const { return m_streamingText.value_or(QString()); }
    std::optional<ChatUsage> streamingUsage() const { return m_streamingUsage; }
    bool hasStreamingUsage() const { return m_streamingUsage.has_value(); }
    qint64 streamingInputTokens() const { return m_streamingUsage ? m_streamingUsage->inputTokens : 0; }
    qint64 streamingOutputTokens() const { return m_streamingUsage ? m_streamingUsage->outputTokens : 0; }
    double streamingSeconds() const { return m_streamingSeconds; }

    // Asks about `data` with `prompt`; returns at once. Does nothing while the
    // assistant is switched off. `completion` gets the answer (never an error).
    void recommend(const QString &data, const QString &prompt, Completion completion);
    Q_INVOKABLE void recommend(const QString &data, const QString &prompt) { recommend(data, prompt, Completion{}); }
    // Forgets the shown answer; a running request still finishes.
    Q_INVOKABLE void reset();

    // With `newestOnly`, a new request stops the ones still running: only the newest
    // answer is shown, booked and handed to its completion.
    void setNewestOnly(bool on) { m_newestOnly = on; }

    // The tick of the elapsed-seconds counter (250 ms); tests shorten it.
    static void setTickMilliseconds(int ms);

Q_SIGNALS:
    void textChanged();
    void isLoadingChanged();
    void streamingChanged();
    void streamingSecondsChanged();

private:
    struct Run;

    void setText(const std::optional<LocalizedText> &text);
    void setStreaming(const std::optional<QString> &text, const std::optional<ChatUsage> &usage);
    void finishRun(const std::shared_ptr<Run> &run);
    void setLoading(bool loading);
    bool isStale(int generation) const;

    QString m_system;
    std::optional<LocalizedText> m_text;
    std::optional<QString> m_streamingText;
    std::optional<ChatUsage> m_streamingUsage;
    double m_streamingSeconds = 0;
    bool m_loading = false;
    bool m_newestOnly = false;
    int m_generation = 0;
    QList<QPointer<ChatCall>> m_calls; // requests still running
};
