#pragma once

#include <QList>
#include <QString>
#include <optional>

// The providers the assistant can answer through, in their order.
enum class AIProviderType {
    openAI,
    anthropic,
    google,
    openRouter,
    groq,
    mistral,
    xAI,
    deepSeek,
    ollama,
    lmStudio,
    apple,
    custom,
};

// Prices per million tokens: input served fresh, input served from the provider's
// prompt cache, output.
struct TokenPrices
{
    double input = 0;
    double inputHit = 0;
    double output = 0;
};

namespace AIProvider {

QList<AIProviderType> allCases();
// The display name, which is also what the settings store.
QString rawValue(AIProviderType provider);
// Exactly one of the display names (case-sensitive, whole text), else nothing.
std::optional<AIProviderType> fromRawValue(const QString &raw);
// The case's name, used in the keychain account of a provider's key.
QString caseName(AIProviderType provider);
// Without a trailing slash; empty for the on-device model and custom servers.
QString defaultBaseURL(AIProviderType provider);
QString defaultModel(AIProviderType provider);
bool needsAPIKey(AIProviderType provider);
TokenPrices typicalPrices(AIProviderType provider);

} // namespace AIProvider
