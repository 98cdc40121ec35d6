/*
 * Puts a chat to the on-device model and reports the outcome through a ChatCall, as one complete
 * answer or a growing one. The messages are flattened into one length-limited prompt, and a shared
 * setup step checks availability and builds a session and an energy meter owned by the call.
 * Session signals drive the rest: their handlers end the meter's run, then finish the call, and
 * ignore whatever arrives once it is finished.
 */
#include "assistant/OnDeviceAnswers.h"

#include "assistant/AISettings.h"
#include "assistant/EnergyMeter.h"
#include "platform/OnDeviceModel.h"
#include "settings/Localization.h"

#include <QTextBoundaryFinder>
#include <QTimer>

namespace {

constexpr qsizetype promptLimit = 4000;
constexpr qsizetype headAndTail = 2000;

// Returned by reference so that the setter writes the value onDeviceRespond() reads. A change
// affects only calls started later, as each timer's interval is set once.
double &timeLimit()
{
    static double seconds = 45.0;
    return seconds;
}

// Positions where user-perceived characters begin, and the end of the text.
QList<qsizetype> characterBoundaries(const QString &text)
{
    // For n characters the list has n + 1 entries: entry i is where character i begins, and size()
    // - 1 is the count. "ab" gives 0, 1, 2; an empty text gives just 0.
    QList<qsizetype> positions{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0)
        positions << finder.position();
    if (positions.last() != text.size())
        positions << text.size();
    return positions;
}

ChatServiceError emptyAnswer()
{
    return ChatServiceError::onDeviceFailure(localized(QStringLiteral("ai.onDevice.empty")));
}

// What both answers share: the availability check, then a session and a meter that
// belong to the call.
struct Setup
{
    ChatCall *call = nullptr;
    LanguageModelSession *session = nullptr;
    EnergyMeter *meter = nullptr;
};

Setup prepare(const QString &system)
{
    Setup setup;
    setup.call = new ChatCall;
    // When the model is unavailable, session and meter stay null, so callers must test the session
    // before using either. The failure is delivered later, which leaves time to connect to the
    // returned call.
    if (const auto reason = onDeviceUnavailableReason()) {
        setup.call->finishLater(ChatServiceError::onDeviceFailure(*reason));
        return setup;
    }
    std::unique_ptr<LanguageModelSession> session =
        OnDeviceModel::shared().makeSession(system + QStringLiteral("\n\nKeep the answer under 120 words."));
    setup.session = session.release();
    // The call becomes the parent and deletes the released session with itself; nothing else may
    // delete it.
    setup.session->setParent(setup.call);
    setup.meter = new EnergyMeter(setup.call);
    return setup;
}

} // namespace

namespace OnDeviceAnswers {
void setTimeLimitSeconds(double seconds) { timeLimit() = seconds > 0 ? seconds : 45.0; }
double timeLimitSeconds() { return timeLimit(); }
} // namespace OnDeviceAnswers

QString onDevicePrompt(const QList<ChatMessage> &messages)
{
    QStringList turns;
    for (const ChatMessage &m : messages)
        turns << (m.role == QLatin1String("assistant") ? QStringLiteral("Assistant: ") : QStringLiteral("User: "))
                + m.content;
    const QString joined = turns.join(QStringLiteral("\n\n"));

    // Cutting at these boundaries keeps a character made of several code units whole. The speaker
    // labels count too: a single message of 5000 characters joins to 5006, so its kept tail starts
    // at character 3006.
    const QList<qsizetype> bounds = characterBoundaries(joined);
    const qsizetype characters = bounds.size() - 1;
    if (characters <= promptLimit)
        return joined;
    if (messages.size() == 1)
        return joined.left(bounds[headAndTail]) + QStringLiteral("\n\u2026\n")
            + joined.mid(bounds[characters - headAndTail]);
    // Of 4500 joined characters the first 500 are dropped, so the latest turns survive and the
    // first one kept may begin partway through.
    return joined.mid(bounds[characters - promptLimit]);
}

ChatCall *onDeviceRespond(const QList<ChatMessage> &messages, const QString &system)
{
    const Setup setup = prepare(system);
    if (!setup.session)
        return setup.call;
    ChatCall *call = setup.call;
    LanguageModelSession *session = setup.session;
    EnergyMeter *meter = setup.meter;

    // The race of the answer against the time limit: whichever comes first ends the
    // call, and the loser is stopped.
    auto *limit = new QTimer(call);
    limit->setSingleShot(true);
    // The cap of 24 hours, 86,400,000 ms, keeps the value within an int; the default gives 45,000.
    limit->setInterval(int(std::min(timeLimit() * 1000.0, 24.0 * 3600 * 1000)));

    // There is no isFinished() check here; the handler relies on the answer, failure and cancel
    // handlers stopping the timer.
    QObject::connect(limit, &QTimer::timeout, call, [call, session, meter] {
        session->cancel();
        meter->abandon();
        call->finish(ChatServiceError(ChatServiceError::onDeviceTimeout));
    });
    // White space alone counts as an empty answer and fails the call. This signal brings no token
    // counts, so the result carries a default ChatUsage.
    QObject::connect(session, &LanguageModelSession::answered, call, [call, limit, meter](const QString &text) {
        if (call->isFinished())
            return;
        limit->stop();
        const EnergyReport report = meter->finish();
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            call->finish(emptyAnswer());
        else
            call->finish(ChatResult{trimmed, ChatUsage{}, report});
    });
    QObject::connect(session, &LanguageModelSession::failed, call, [call, limit, meter](const QString &description) {
        if (call->isFinished())
            return;
        limit->stop();
        meter->abandon();
        call->finish(ChatServiceError::onDeviceFailure(description));
    });
    call->setCancelHandler([limit, session, meter] {
        limit->stop();
        session->cancel();
        meter->abandon();
    });

    // The handlers are connected by now, so no signal of the request can be missed.
    meter->start();
    session->respond(onDevicePrompt(messages));
    limit->start();
    return call;
}

ChatCall *onDeviceStream(const QList<ChatMessage> &messages, const QString &system, OnDevicePartial onPartial)
{
    const Setup setup = prepare(system);
    if (!setup.session)
        return setup.call;
    ChatCall *call = setup.call;
    LanguageModelSession *session = setup.session;
    EnergyMeter *meter = setup.meter;

    struct Progress
    {
        QString text;
        ChatUsage usage;
    };
    // Two handlers share this after the function has returned, so it cannot live on the stack.
    auto progress = std::make_shared<Progress>();

    QObject::connect(session, &LanguageModelSession::snapshotReady, call,
                     [call, progress, onPartial](const LanguageModelSnapshot &snapshot) {
                         if (call->isFinished())
                             return;
                         // A snapshot holds the whole text so far, so it replaces the previous
                         // one; appending would repeat the beginning.
                         progress->text = snapshot.content;
                         if (snapshot.usage)
                             progress->usage = ChatUsage{snapshot.usage->inputTokens, snapshot.usage->cachedInputTokens,
                                                         snapshot.usage->outputTokens};
                         if (onPartial)
                             onPartial(progress->text, progress->usage);
                     });
    // The end signal carries no text, so the last snapshot is the answer. If none came, the text
    // is still empty and the call fails.
    QObject::connect(session, &LanguageModelSession::streamEnded, call, [call, progress, meter] {
        if (call->isFinished())
            return;
        const QString trimmed = progress->text.trimmed();
        if (trimmed.isEmpty()) {
            meter->abandon();
            call->finish(emptyAnswer());
            return;
        }
        const EnergyReport report = meter->finish();
        call->finish(ChatResult{trimmed, progress->usage, report});
    });
    QObject::connect(session, &LanguageModelSession::failed, call, [call, meter](const QString &description) {
        if (call->isFinished())
            return;
        meter->abandon();
        call->finish(ChatServiceError::onDeviceFailure(description));
    });
    call->setCancelHandler([session, meter] {
        session->cancel();
        meter->abandon();
    });

    meter->start();
    session->streamResponse(onDevicePrompt(messages));
    return call;
}
