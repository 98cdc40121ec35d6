#pragma once

#include "settings/LocalizedText.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

// The small records the assistant passes between its parts.

// One turn of a conversation.
struct ChatMessage
{
    QUuid id = QUuid::createUuid();
    QString role; // "user" or "assistant"
    QString content;

    static ChatMessage make(const QString &role, const QString &content)
    {
        return ChatMessage{QUuid::createUuid(), role, content};
    }
};

// Token counts of one answer; a count the provider does not report is 0.
struct ChatUsage
{
    qint64 inputTokens = 0;
    qint64 inputHitTokens = 0;
    qint64 outputTokens = 0;

    bool operator==(const ChatUsage &) const = default;
};

// The power metering of one on-device answer.
struct EnergyReport
{
    double baselineWatts = 0;
    double averageWatts = 0;
    double seconds = 0;

    // May be negative: the machine drew less while answering than before.
    double extraWatts() const { return averageWatts - baselineWatts; }
    // Only a positive extra draw counts as energy spent.
    double joules() const
    {
        const double extra = extraWatts();
        return extra >= 0 ? seconds * extra : 0.0;
    }
};

// The answer of one chat.
struct ChatResult
{
    QString text;
    ChatUsage usage;
    std::optional<EnergyReport> energy; // only for metered on-device answers
};

// Why a chat gave no answer. The first seven kinds are the assistant's own; the
// others carry what went wrong below it (the network, the answer's JSON, the address).
class ChatServiceError
{
public:
    enum Kind {
        http,            // status, message
        onDevice,        // message (already localized)
        disabled,
        missingKey,
        badResponse,
        blockedProvider,
        onDeviceTimeout,
        network,         // message: the network's own description
        invalidJSON,     // message: the JSON reader's description
        incomplete,      // the connection closed before the whole answer arrived
        tooLarge,        // the answer passed the size cap
        timedOut,        // no data for the transfer time-out
        invalidAddress,  // message: the address as the user wrote it
        insecureAddress, // a key would travel over plain HTTP to another computer
        cancelled,
        demoMode,        // demo mode asks no provider
    };

    explicit ChatServiceError(Kind kind = badResponse, int status = 0, const QString &message = {})
        : kind(kind), status(status), message(message)
    {
    }
    static ChatServiceError httpStatus(int status, const QString &message) { return ChatServiceError(http, status, message); }
    static ChatServiceError onDeviceFailure(const QString &message) { return ChatServiceError(onDevice, 0, message); }

    // The text shown to the user, kept as its words: read in the language in use when
    // shown. What came from below (a status's message, the network's text) stays as it is.
    LocalizedText description() const;
    // The same, in the current language.
    QString errorDescription() const;

    Kind kind;
    int status;
    QString message;
};

// The end of one chat: an answer or an error.
class ChatOutcome
{
public:
    ChatOutcome(ChatResult result) : m_result(std::move(result)) {}
    ChatOutcome(ChatServiceError error) : m_error(std::move(error)) {}

    bool ok() const { return m_result.has_value(); }
    const ChatResult &result() const { return *m_result; }
    const ChatServiceError &error() const { return m_error; }

private:
    std::optional<ChatResult> m_result;
    ChatServiceError m_error;
};

// A chat on its way. `finished` comes exactly once, on the main thread and never from
// inside the call that started the chat; the object deletes itself afterwards (hold
// it in a QPointer). `cancel()` stops the work and finishes with a `cancelled` error.
class ChatCall : public QObject
{
    Q_OBJECT
public:
    explicit ChatCall(QObject *parent = nullptr);

    void cancel();
    bool isFinished() const { return m_finished; }

    // For the parts that do the work: what cancelling must stop.
    void setCancelHandler(std::function<void()> handler) { m_cancelHandler = std::move(handler); }
    // Delivers the outcome (once; later calls are ignored).
    void finish(const ChatOutcome &outcome);
    // Delivers the outcome on the next turn of the event loop.
    void finishLater(const ChatOutcome &outcome);

Q_SIGNALS:
    void finished(const ChatOutcome &outcome);

private:
    bool m_finished = false;
    std::function<void()> m_cancelHandler;
};
