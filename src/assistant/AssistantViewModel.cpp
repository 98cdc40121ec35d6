/*
 * Runs a conversation one question at a time. send() appends the question, starts a ChatCall and
 * ties its outcome to a generation number; finish() turns that outcome into an answer row or an
 * error line. stop() and the destructor raise the number before they cancel, so the outcome that
 * cancel() reports is ignored. The loading flag holds back a second send() until finish() or
 * stop() clears it.
 */
#include "assistant/AssistantViewModel.h"

#include "assistant/AISettings.h"
#include "assistant/ChatService.h"
#include "navigation/ViewModelRegistry.h"
#include "settings/DemoMode.h"
#include "settings/Localization.h"
#include "settings/Texts.h"

AssistantViewModel::AssistantViewModel(QObject *parent)
    : QObject(parent)
    , m_settings(AISettings::shared())
    , m_messages(new ChatMessageListModel(this))
{
    // The error line is read in the language in use, also one chosen after the error.
    connect(Texts::shared(), &Texts::languageChanged, this, [this] {
        if (m_errorMessage)
            Q_EMIT errorMessageChanged();
    });
}

AssistantViewModel::~AssistantViewModel()
{
    // No one waits for the answer any more.
    ++m_generation;
    // cancel() emits finished before it returns, while the connection to this object still stands;
    // the raised generation keeps finish() from running during destruction.
    if (ChatCall *call = m_call.data())
        call->cancel();
}

void AssistantViewModel::registerModule(std::function<QString(QObject *window)> scanContextFor)
{
    ViewModelRegistry::registerFactory(Module::assistant, [scanContextFor](QObject *parent) -> QObject * {
        auto *vm = new AssistantViewModel(parent);
        if (scanContextFor) {
            // A guarded pointer: once the window is gone, the provider gives an empty scan text
            // instead of reaching a dead object.
            QPointer<QObject> window(parent);
            vm->setScanContextProvider([window, scanContextFor] {
                return window ? scanContextFor(window) : QString();
            });
        }
        return vm;
    });
}

QString AssistantViewModel::systemText(const QString &scanText)
{
    QString text = QStringLiteral("You are ") + assistantName()
        + QStringLiteral(", the assistant built into Brinmoor, a Linux disk-cleanup app. Help the user understand disk "
                         "space, decide what is safe to clean, and use the app well. Be concise and practical. Never "
                         "advise deleting personal documents or system files. If scan results are provided below, base "
                         "your recommendations on them. Format for a narrow panel: no markdown tables, no headings, no "
                         "bold. One short line per item, each starting with a bullet. Put the bottom line first.");
    if (!scanText.isEmpty())
        text += QStringLiteral("\n\nCurrent scan results:\n") + scanText;
    return text;
}

void AssistantViewModel::setInput(const QString &text)
{
    if (m_input == text)
        return;
    m_input = text;
    Q_EMIT inputChanged();
}

QString AssistantViewModel::greeting() const
{
    return localized(QStringLiteral("assistant.greeting"), {assistantName()});
}

QString AssistantViewModel::demoAnswer(const QString &question)
{
    // The two questions the demo scenes ask, as they ask them.
    const QString asked = question.trimmed();
    // Case and outer spaces do not matter, but punctuation does: without the question mark the
    // same words get the general note.
    if (asked.compare(QLatin1String("What can I safely delete from my scan?"), Qt::CaseInsensitive) == 0)
        return localized(QStringLiteral("assistant.demo.delete"));
    if (asked.compare(QLatin1String("And what should I keep?"), Qt::CaseInsensitive) == 0)
        return localized(QStringLiteral("assistant.demo.keep"));
    return localized(QStringLiteral("assistant.demo.only"), {assistantName()});
}

void AssistantViewModel::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void AssistantViewModel::send()
{
    if (!m_settings.aiEnabled())
        return;
    const QString text = m_input.trimmed();
    // The input is cleared only after this check, so a question typed while another one runs stays
    // in the field.
    if (text.isEmpty() || m_isLoading)
        return;
    setInput(QString());
    // Must come before sendChat() reads the items, or the request would go out without the new
    // question.
    m_messages->append(ChatMessage::make(QStringLiteral("user"), text));
    Q_EMIT messagesChanged();
    setLoading(true);
    if (m_errorMessage) {
        m_errorMessage.reset();
        Q_EMIT errorMessageChanged();
    }

    // Read once and handed on to finish(), so a switch of demo mode while the answer is on its way
    // does not change whether usage is counted.
    const bool sample = DemoMode::isOn();
    ChatCall *call = nullptr;
    if (sample) {
        // Demo mode shows the sample's answers; no provider is asked and nothing is counted.
        call = new ChatCall;
        // An outcome delivered at once would be emitted before the connect below and be lost,
        // leaving the loading flag set.
        call->finishLater(ChatResult{demoAnswer(text), {}, std::nullopt});
    } else {
        call = sendChat(m_messages->items(), systemText(scanContext()), m_settings);
    }
    m_call = call;
    // Example: the first question runs as generation 1, stop() makes it 2 and the next question
    // gets 3, so an outcome tagged 1 no longer matches.
    const quint64 generation = ++m_generation;
    // The answer lands here even when the panel is gone; the view model outlives it.
    connect(call, &ChatCall::finished, this, [this, generation, sample](const ChatOutcome &outcome) {
        if (generation == m_generation)
            finish(outcome, sample);
    });
}

void AssistantViewModel::stop()
{
    if (!m_isLoading)
        return;
    // Whatever the cancelled request still reports is no longer awaited.
    ++m_generation;
    if (ChatCall *call = m_call.data()) {
        m_call.clear();
        call->cancel();
    }
    setLoading(false);
}

void AssistantViewModel::finish(const ChatOutcome &outcome, bool sample)
{
    m_call.clear();
    if (outcome.ok()) {
        m_messages->append(ChatMessage::make(QStringLiteral("assistant"), outcome.result().text));
        Q_EMIT messagesChanged();
        if (!sample)
            AISettings::shared().recordUsage(outcome.result().usage);
    } else {
        // An error adds no row: the unanswered question stays in the list and goes out again as
        // part of the next send().
        m_errorMessage = outcome.error().description();
        Q_EMIT errorMessageChanged();
    }
    // Comes last, so whoever reacts to the end of loading finds the answer or the error already in
    // place.
    setLoading(false);
}
