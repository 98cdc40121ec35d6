/*
 * Sends one prompt with its data to the chosen provider and publishes the progress and the outcome
 * through signals. recommend starts a Run, whose timer drives the seconds counter and whose call
 * ends in the finished handler; that handler sets the text or the error, books the usage and calls
 * the completion. Each request carries a generation number, and in newest-only mode one with an
 * older number is dropped wherever it reports back.
 */
#include "assistant/AIRecommendation.h"

#include "assistant/AISettings.h"
#include "assistant/ChatService.h"
#include "assistant/OnDeviceAnswers.h"
#include "settings/Texts.h"

#include <QTimer>

#include <memory>
#include <utility>

namespace {
// Shared by all instances and read when a request starts, so a change leaves running timers as
// they are.
int tickMs = 250;
} // namespace

// One request on its way: its timer and its chat.
struct AIRecommendation::Run
{
    // Measures real elapsed time, so late or skipped ticks do not make the counter drift.
    QElapsedTimer clock;
    QTimer *timer = nullptr;
    QPointer<ChatCall> call;
};

QString AIRecommendation::builtInSystemPrompt()
{
    return QStringLiteral(
        "You analyze disk-cleanup data and recommend what is safe to delete. For each recommendation, briefly "
        "explain why it's safe (e.g. caches are rebuilt automatically, logs are diagnostic records, installers are "
        "already installed). Caches, logs, and installers never contain logins, cookies, documents, or app data. Be "
        "conservative: when in doubt, recommend keeping. Never suggest deleting personal documents, system files, "
        "backups, or AI app data. Format for a narrow panel: no markdown tables, no headings, no bold. One short "
        "line per item, each starting with a bullet. Start with the bottom line, then the items.");
}

AIRecommendation::AIRecommendation(QObject *parent) : AIRecommendation(builtInSystemPrompt(), parent) {}

AIRecommendation::AIRecommendation(const QString &system, QObject *parent) : QObject(parent), m_system(system)
{
    // An error's words are read in the language in use, also one chosen after it came.
    connect(Texts::shared(), &Texts::languageChanged, this, [this] {
        if (m_text)
            Q_EMIT textChanged();
    });
}

AIRecommendation::~AIRecommendation() = default;

void AIRecommendation::setTickMilliseconds(int ms)
{
    // Zero and negative values become 1, as a zero interval would fire on every pass of the event
    // loop.
    tickMs = std::max(1, ms);
}

void AIRecommendation::setText(const std::optional<LocalizedText> &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

void AIRecommendation::setStreaming(const std::optional<QString> &text, const std::optional<ChatUsage> &usage)
{
    if (text == m_streamingText && usage == m_streamingUsage)
        return;
    // Both values are set before the one signal, so a listener never sees new text with old
    // counts.
    m_streamingText = text;
    m_streamingUsage = usage;
    Q_EMIT streamingChanged();
}

void AIRecommendation::reset()
{
    setText(std::nullopt);
    setStreaming(std::nullopt, std::nullopt);
}

// With the assistant switched off this returns without a signal or a completion call, and the
// previous text stays.
void AIRecommendation::recommend(const QString &data, const QString &prompt, Completion completion)
{
    AISettings &settings = AISettings::shared();
    if (!settings.aiEnabled())
        return;

    // Raised before the earlier calls are cancelled, so that a call which reports its end during
    // cancel() is already stale.
    const int generation = ++m_generation;
    if (m_newestOnly) {
        // The list is emptied first, so the loop runs over its own copy even if a cancelled call
        // leads back into this object.
        const auto running = std::exchange(m_calls, {});
        for (const QPointer<ChatCall> &earlier : running)
            if (earlier)
                earlier->cancel();
    }
    setLoading(true);
    setText(std::nullopt);

    auto run = std::make_shared<Run>();
    run->clock.start();
    // The counter runs on its own, so it moves on even when no partial answer comes.
    run->timer = new QTimer(this);
    run->timer->setInterval(tickMs);
    // The connection holds the Run and the Run points to the timer, so the Run lives at least
    // until the timer is deleted. An elapsed time of 1250 ms is published as 1.25 seconds.
    connect(run->timer, &QTimer::timeout, this, [this, run] {
        m_streamingSeconds = double(run->clock.elapsed()) / 1000.0;
        Q_EMIT streamingSecondsChanged();
    });
    run->timer->start();

    const QList<ChatMessage> messages{ChatMessage::make(QStringLiteral("user"), prompt + QStringLiteral("\n\n") + data)};
    ChatCall *call = nullptr;
    if (settings.provider() == AIProviderType::apple) {
        // This callback is not a Qt connection that ends with the object, so it has to check for
        // itself that the object still exists and that the request is current.
        QPointer<AIRecommendation> self(this);
        call = onDeviceStream(messages, m_system, [self, generation](const QString &text, const ChatUsage &usage) {
            if (self && !self->isStale(generation))
                self->setStreaming(text, usage);
        });
    } else {
        call = sendChat(messages, m_system, settings);
    }
    run->call = call;
    // Calls deleted since the last request have turned into null pointers; removing them keeps the
    // list from growing.
    m_calls.removeAll(nullptr);
    m_calls.append(call);

    // Fixed for this request, since the user may change the provider before the answer comes.
    const bool onDevice = settings.provider() == AIProviderType::apple;
    connect(call, &ChatCall::finished, this, [this, run, completion, onDevice, generation](const ChatOutcome &outcome) {
        if (isStale(generation)) {
            // Replaced by a newer request: nothing of it is shown or booked.
            run->timer->stop();
            run->timer->deleteLater();
            return;
        }
        if (!outcome.ok()) {
            // The error is kept as a key with arguments, not as finished words, so it can follow a
            // change of language. The completion is not called, so callers store no error as an
            // answer.
            setText(LocalizedText(QStringLiteral("ai.error.prefix"), {outcome.error().description().asArgument()}));
            finishRun(run);
            return;
        }
        const ChatResult &result = outcome.result();
        // The on-device model has already streamed its text through the callback; other providers
        // deliver text and counts only here.
        if (!onDevice)
            setStreaming(result.text, result.usage);
        setText(LocalizedText::plain(result.text));
        AISettings::shared().recordUsage(result.usage);
        // Called before finishRun, so the receiver can store the answer while the streamed text is
        // still there and the panel has no empty moment in between.
        if (completion)
            completion(result.text);
        finishRun(run);
    });
}

void AIRecommendation::finishRun(const std::shared_ptr<Run> &run)
{
    run->timer->stop();
    // Deleting the timer also drops its connection and with it that hold on the Run. deleteLater
    // waits for the event loop, so a timer is not destroyed in the middle of its own signal.
    run->timer->deleteLater();
    setStreaming(std::nullopt, std::nullopt);
    // Requests are not counted: callers ask one at a time, and the first to end
    // clears the busy flag.
    setLoading(false);
}

bool AIRecommendation::isStale(int generation) const
{
    // Without newest-only mode no request is ever stale, and overlapping ones all deliver their
    // answers.
    return m_newestOnly && generation != m_generation;
}

void AIRecommendation::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT isLoadingChanged();
}
