#pragma once

#include "assistant/ChatMessageListModel.h"
#include "assistant/ChatRecords.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <functional>
#include <optional>

class AISettings;

// One conversation with the assistant for the chat panel: the messages, the text being
// typed, whether a request runs and the last error. The conversation lives in memory
// only; the main window keeps one for its lifetime, so it survives switching modules.
class AssistantViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")

    // The conversation, oldest first; each row has messageRole ("user" or "assistant")
    // and messageContent.
    Q_PROPERTY(RecordListModelBase *messages READ messageModel CONSTANT)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY messagesChanged)
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)
    // The input holds something to send once trimmed.
    Q_PROPERTY(bool hasInput READ hasInput NOTIFY inputChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageOrEmpty NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)
    Q_PROPERTY(QString greeting READ greeting CONSTANT)
    Q_PROPERTY(QString assistantName READ assistantName CONSTANT)

public:
    using ScanContextProvider = std::function<QString()>;

    explicit AssistantViewModel(QObject *parent = nullptr);
    ~AssistantViewModel() override;

    // The view model of the assistant module's screen, for the main window's registry;
    // `scanContextFor` gives the disk-scan text of the window that owns the view model.
    static void registerModule(std::function<QString(QObject *window)> scanContextFor);

    static QString assistantName() { return QStringLiteral("Zelvie"); }
    // The persona and, when the scan text is not empty, the scan results.
    static QString systemText(const QString &scanText);

    const QList<ChatMessage> &messages() const { return m_messages->items(); }
    ChatMessageListModel *messageModel() const { return m_messages; }
    int messageCount() const { return int(m_messages->items().size()); }
    QString input() const { return m_input; }
    void setInput(const QString &text);
    bool hasInput() const { return !m_input.trimmed().isEmpty(); }
    bool isLoading() const { return m_isLoading; }
    // In the language in use, also for an error that came before a change of language.
    std::optional<QString> errorMessage() const
    {
        return m_errorMessage ? std::optional<QString>(m_errorMessage->text()) : std::nullopt;
    }
    QString errorMessageOrEmpty() const { return m_errorMessage ? m_errorMessage->text() : QString(); }
    bool hasError() const { return m_errorMessage.has_value(); }
    QString greeting() const;

    void setScanContextProvider(ScanContextProvider provider) { m_scanContextProvider = std::move(provider); }
    // The disk-scan text a request would carry now ("" without a provider).
    QString scanContext() const { return m_scanContextProvider ? m_scanContextProvider() : QString(); }

    // Sends the typed text with the whole conversation, when the assistant is on, the
    // text is not blank and no request runs; otherwise nothing changes. In demo mode
    // nothing leaves the computer: the sample questions get their sample answers, any
    // other question the note that only they are answered, and no usage is counted.
    Q_INVOKABLE void send();
    // Stops waiting for the running request and cancels it; the question stays in the
    // conversation and the next send() goes out at once. Nothing when no request runs.
    Q_INVOKABLE void stop();

    // The answer demo mode gives to a question, in the current language.
    static QString demoAnswer(const QString &question);

Q_SIGNALS:
    void messagesChanged();
    void inputChanged();
    void isLoadingChanged();
    void errorMessageChanged();

private:
    void finish(const ChatOutcome &outcome, bool sample);
    void setLoading(bool loading);

    AISettings &m_settings;
    ChatMessageListModel *m_messages;
    QString m_input;
    bool m_isLoading = false;
    std::optional<LocalizedText> m_errorMessage;
    ScanContextProvider m_scanContextProvider;
    // The running request; an answer of any earlier one is dropped.
    QPointer<ChatCall> m_call;
    quint64 m_generation = 0;
};
