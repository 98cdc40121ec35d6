#include "assistant/AssistantViewModel.h"

#include "assistant/AISettings.h"
#include "assistant/ChatService.h"
#include "navigation/ViewModelRegistry.h"
#include "settings/Localization.h"

#include <QPointer>

AssistantViewModel::AssistantViewModel(QObject *parent)
    : QObject(parent)
    , m_settings(AISettings::shared())
    , m_messages(new ChatMessageListModel(this))
{
}

AssistantViewModel::~AssistantViewModel() = default;

void AssistantViewModel::registerModule(std::function<QString(QObject *window)> scanContextFor)
{
    ViewModelRegistry::registerFactory(Module::assistant, [scanContextFor](QObject *parent) -> QObject * {
        auto *vm = new AssistantViewModel(parent);
        if (scanContextFor) {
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
        text += QStringLiteral("\n\nCurrent disk scan results:\n") + scanText;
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

void AssistantViewModel::send()
{
    if (!m_settings.aiEnabled())
        return;
    const QString text = m_input.trimmed();
    if (text.isEmpty() || m_isLoading)
        return;
    setInput(QString());
    m_messages->append(ChatMessage::make(QStringLiteral("user"), text));
    Q_EMIT messagesChanged();
    m_isLoading = true;
    Q_EMIT isLoadingChanged();
    if (m_errorMessage) {
        m_errorMessage.reset();
        Q_EMIT errorMessageChanged();
    }

    ChatCall *call = sendChat(m_messages->items(), systemText(scanContext()), m_settings);
    // The answer lands here even when the panel is gone; the view model outlives it.
    connect(call, &ChatCall::finished, this, &AssistantViewModel::finish);
}

void AssistantViewModel::finish(const ChatOutcome &outcome)
{
    if (outcome.ok()) {
        m_messages->append(ChatMessage::make(QStringLiteral("assistant"), outcome.result().text));
        Q_EMIT messagesChanged();
        AISettings::shared().recordUsage(outcome.result().usage);
    } else {
        m_errorMessage = outcome.error().errorDescription();
        Q_EMIT errorMessageChanged();
    }
    m_isLoading = false;
    Q_EMIT isLoadingChanged();
}
