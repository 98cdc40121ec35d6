/*
 * Brings a chat to its single end and puts its failures into words. In ChatCall the first outcome
 * to arrive wins, whether it comes from cancel(), finish() or finishLater(): it is emitted once
 * and the object then deletes itself. ChatServiceError maps its kind to a text key with arguments.
 */
#include "assistant/ChatRecords.h"

#include "settings/Localization.h"

#include <QTimer>

LocalizedText ChatServiceError::description() const
{
    switch (kind) {
    case http:
        // Without a message, the status alone.
        if (message.trimmed().isEmpty())
            return LocalizedText(QStringLiteral("chat.error.httpStatus"), {status});
        return LocalizedText(QStringLiteral("chat.error.http"), {status, message});
    case onDevice:
        return LocalizedText(QStringLiteral("chat.error.onDevice"), {message});
    case disabled:
        return LocalizedText(QStringLiteral("chat.error.disabled"));
    case missingKey:
        return LocalizedText(QStringLiteral("chat.error.missingKey"));
    case badResponse:
        return LocalizedText(QStringLiteral("chat.error.badResponse"));
    case blockedProvider:
        return LocalizedText(QStringLiteral("chat.error.blocked"));
    case onDeviceTimeout:
        return LocalizedText(QStringLiteral("chat.error.onDeviceTimeout"));
    case network:
        return LocalizedText(QStringLiteral("chat.error.network"), {message});
    case invalidJSON:
        return LocalizedText(QStringLiteral("chat.error.invalidJSON"), {message});
    case incomplete:
        return LocalizedText(QStringLiteral("chat.error.incomplete"));
    case tooLarge:
        return LocalizedText(QStringLiteral("chat.error.tooLarge"));
    case timedOut:
        return LocalizedText(QStringLiteral("chat.error.timedOut"));
    case invalidAddress:
        return LocalizedText(QStringLiteral("chat.error.invalidAddress"), {message});
    case insecureAddress:
        return LocalizedText(QStringLiteral("chat.error.insecureAddress"));
    case demoMode:
        return LocalizedText(QStringLiteral("chat.error.demoMode"));
    // Leaves the switch for the return below it, which also covers a value outside the enum.
    case cancelled:
        break;
    }
    return LocalizedText(QStringLiteral("chat.error.cancelled"));
}

QString ChatServiceError::errorDescription() const { return description().text(); }

ChatCall::ChatCall(QObject *parent) : QObject(parent) {}

void ChatCall::cancel()
{
    if (m_finished)
        return;
    // Taken out before it runs, so a handler that calls cancel() again does not start itself anew.
    if (auto handler = std::exchange(m_cancelHandler, {}))
        handler();
    // Ignored when the handler has already finished the call; that outcome then stands.
    finish(ChatServiceError(ChatServiceError::cancelled));
}

void ChatCall::finish(const ChatOutcome &outcome)
{
    if (m_finished)
        return;
    // Set before the signal, so a slot that calls cancel() or finish() returns at once instead of
    // emitting a second time.
    m_finished = true;
    m_cancelHandler = {};
    Q_EMIT finished(outcome);
    // Not a plain delete, because the code that called finish() or cancel() may still be running
    // on this object.
    deleteLater();
}

void ChatCall::finishLater(const ChatOutcome &outcome)
{
    // The call is the timer's context, so nothing fires once it is deleted; a cancel() before the
    // next turn wins over this outcome.
    QTimer::singleShot(0, this, [this, outcome] { finish(outcome); });
}
