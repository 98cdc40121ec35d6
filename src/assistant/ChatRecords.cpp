#include "assistant/ChatRecords.h"

#include "settings/Localization.h"

#include <QTimer>

QString ChatServiceError::errorDescription() const
{
    switch (kind) {
    case http:
        // Without a message, the status alone.
        if (message.trimmed().isEmpty())
            return localized(QStringLiteral("chat.error.httpStatus"), {status});
        return localized(QStringLiteral("chat.error.http"), {status, message});
    case onDevice:
        return localized(QStringLiteral("chat.error.onDevice"), {message});
    case disabled:
        return localized(QStringLiteral("chat.error.disabled"));
    case missingKey:
        return localized(QStringLiteral("chat.error.missingKey"));
    case badResponse:
        return localized(QStringLiteral("chat.error.badResponse"));
    case blockedProvider:
        return localized(QStringLiteral("chat.error.blocked"));
    case onDeviceTimeout:
        return localized(QStringLiteral("chat.error.onDeviceTimeout"));
    case network:
        return localized(QStringLiteral("chat.error.network"), {message});
    case invalidJSON:
        return localized(QStringLiteral("chat.error.invalidJSON"), {message});
    case incomplete:
        return localized(QStringLiteral("chat.error.incomplete"));
    case tooLarge:
        return localized(QStringLiteral("chat.error.tooLarge"));
    case timedOut:
        return localized(QStringLiteral("chat.error.timedOut"));
    case invalidAddress:
        return localized(QStringLiteral("chat.error.invalidAddress"), {message});
    case insecureAddress:
        return localized(QStringLiteral("chat.error.insecureAddress"));
    case demoMode:
        return localized(QStringLiteral("chat.error.demoMode"));
    case cancelled:
        break;
    }
    return localized(QStringLiteral("chat.error.cancelled"));
}

ChatCall::ChatCall(QObject *parent) : QObject(parent) {}

void ChatCall::cancel()
{
    if (m_finished)
        return;
    if (auto handler = std::exchange(m_cancelHandler, {}))
        handler();
    finish(ChatServiceError(ChatServiceError::cancelled));
}

void ChatCall::finish(const ChatOutcome &outcome)
{
    if (m_finished)
        return;
    m_finished = true;
    m_cancelHandler = {};
    Q_EMIT finished(outcome);
    deleteLater();
}

void ChatCall::finishLater(const ChatOutcome &outcome)
{
    QTimer::singleShot(0, this, [this, outcome] { finish(outcome); });
}
