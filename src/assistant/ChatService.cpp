/*
 * Decides who answers a chat. sendChat() checks in order that the assistant is on, that demo mode
 * is off and whether the on-device model is chosen; only then come the key and the block list for
 * remote providers. A refusal here is a ChatCall that fails on the next event-loop turn, so
 * callers handle it like a provider's error. Home paths are shortened in copies of the messages,
 * so the conversation itself keeps them in full.
 */
#include "assistant/ChatService.h"

#include "assistant/AISettings.h"
#include "assistant/ChatWire.h"
#include "assistant/OnDeviceAnswers.h"
#include "settings/DemoMode.h"

#include <QDir>
#include <QRegularExpression>

namespace {

const char *const blockedList[] = {"meta.ai", "meta.com", "meta-llama", "llama", "metamuse"};

} // namespace

bool isBlockedProvider(const QString &baseURL, const QString &model)
{
    // The search is for substrings in lower case, so an entry also matches inside a longer word: a
    // model named "xllama-7" is blocked by "llama".
    const QString joined = (baseURL + QLatin1Char(' ') + model).toLower();
    for (const char *blocked : blockedList)
        if (joined.contains(QLatin1String(blocked)))
            return true;
    return false;
}

bool isBlockedRequest(AIProviderType provider, const QString &baseURL, const QString &model)
{
    // A provider's own default model is not held against the list, so only the address can block
    // it.
    if (model == AIProvider::defaultModel(provider))
        return isBlockedProvider(baseURL, QString());
    return isBlockedProvider(baseURL, model);
}

QString redactHomePaths(const QString &text, const QString &homePath)
{
    static const QRegularExpression otherHomes(QStringLiteral("/(?:Users|home)/[^/\\s]+"));
    QString result = text;
    // A home of "/" would swallow every slash; only a real folder is replaced.
    if (homePath.size() > 1)
        result.replace(homePath, QStringLiteral("~"));
    // Runs after the user's own home is replaced. With the home "/home/dept/u1", this pattern
    // first would turn "/home/dept/u1/Docs" into "~/u1/Docs", and the full home would no longer be
    // found.
    result.replace(otherHomes, QStringLiteral("~"));
    return result;
}

ChatCall *sendChat(const QList<ChatMessage> &messages, const QString &system, const AISettings &settings)
{
    if (!settings.aiEnabled()) {
        auto *call = new ChatCall;
        call->finishLater(ChatServiceError(ChatServiceError::disabled));
        return call;
    }
    // Demo mode shows sample figures only: no question reaches a provider or the
    // on-device model, so no usage can be counted.
    if (DemoMode::isOn()) {
        auto *call = new ChatCall;
        call->finishLater(ChatServiceError(ChatServiceError::demoMode));
        return call;
    }
    const AIProviderType provider = settings.provider();
    if (provider == AIProviderType::apple)
        return onDeviceRespond(messages, system);

    const QString baseURL = settings.baseURL().trimmed();
    // Trimmed before the check below, so a key of spaces alone counts as missing.
    const QString apiKey = settings.apiKey().trimmed();
    const QString model = settings.model();
    auto refuse = [](ChatServiceError::Kind kind) {
        auto *call = new ChatCall;
        call->finishLater(ChatServiceError(kind));
        return call;
    };
    if (AIProvider::needsAPIKey(provider) && apiKey.isEmpty())
        return refuse(ChatServiceError::missingKey);
    if (isBlockedRequest(provider, baseURL, model))
        return refuse(ChatServiceError::blockedProvider);

    QString home = QDir::homePath();
    // With the slash kept, "/home/u1/Docs" would become "~Docs" instead of "~/Docs". A home of "/"
    // stays as it is.
    while (home.size() > 1 && home.endsWith(QLatin1Char('/')))
        home.chop(1);
    QList<ChatMessage> outgoing;
    outgoing.reserve(messages.size());
    for (const ChatMessage &m : messages)
        outgoing << ChatMessage::make(m.role, redactHomePaths(m.content, home));

    switch (provider) {
    case AIProviderType::anthropic:
        return ChatWire::anthropicMessages(baseURL, apiKey, outgoing, system, settings);
    case AIProviderType::google:
        return ChatWire::geminiGenerateContent(baseURL, apiKey, outgoing, system, settings);
    // Each remote provider without a case above is addressed in the OpenAI chat format.
    default:
        return ChatWire::openAIChatCompletions(baseURL, apiKey, outgoing, system, settings);
    }
}
