/*
 * Keeps the fixed facts about each provider in one table and answers lookups from it. The
 * per-provider functions go through row, which uses the enum value as the index, so the table must
 * have one row per enum case in the same order: google has value 2 and is read from rows[2]. Only
 * allCases and fromRawValue walk through the rows.
 */
#include "assistant/AIProvider.h"

namespace {

// One provider's entry. The texts are string literals, so the pointers stay valid for the whole
// run.
struct Row
{
    // Not checked by row, which trusts the position; a row out of place would give one provider
    // another's address and prices.
    AIProviderType type;
    // Part of the keychain account, so renaming it would leave keys already saved under the old
    // name unfound.
    const char *caseName;
    // Shown and stored alike: after a change here, fromRawValue no longer recognises a setting
    // saved with the old text.
    const char *rawValue;
    const char *baseURL;
    const char *model;
    bool needsKey;
    // Listed as fresh input, cached input, output. Where the first two are equal, cached input
    // brings no discount; the local, on-device and custom rows are all zero.
    TokenPrices prices;
};

// clang-format off
const Row rows[] = {
    {AIProviderType::openAI,     "openAI",     "OpenAI",                         "https://api.openai.com/v1",                        "gpt-4o-mini",             true,  {0.15, 0.075, 0.6}},
    {AIProviderType::anthropic,  "anthropic",  "Anthropic (Claude)",             "https://api.anthropic.com/v1",                     "claude-sonnet-4-5",       true,  {3.0, 0.3, 15.0}},
    {AIProviderType::google,     "google",     "Google Gemini",                  "https://generativelanguage.googleapis.com/v1beta", "gemini-2.0-flash",        true,  {0.1, 0.025, 0.4}},
    {AIProviderType::openRouter, "openRouter", "OpenRouter",                     "https://openrouter.ai/api/v1",                     "openai/gpt-4o-mini",      true,  {0.15, 0.15, 0.6}},
    {AIProviderType::groq,       "groq",       "Groq",                           "https://api.groq.com/openai/v1",                   "llama-3.3-70b-versatile", true,  {0.59, 0.59, 0.79}},
    {AIProviderType::mistral,    "mistral",    "Mistral",                        "https://api.mistral.ai/v1",                        "mistral-small-latest",    true,  {0.2, 0.2, 0.6}},
    {AIProviderType::xAI,        "xAI",        "xAI (Grok)",                     "https://api.x.ai/v1",                              "grok-2-latest",           true,  {0.8, 0.8, 2.0}},
    {AIProviderType::deepSeek,   "deepSeek",   "DeepSeek",                       "https://api.deepseek.com/v1",                      "deepseek-chat",           true,  {0.15, 0.003, 0.6}},
    {AIProviderType::ollama,     "ollama",     "Ollama (local)",                 "http://127.0.0.1:11434/v1",                        "llama3.1",                false, {0, 0, 0}},
    {AIProviderType::lmStudio,   "lmStudio",   "LM Studio (local)",              "http://127.0.0.1:1234/v1",                         "local-model",             false, {0, 0, 0}},
    {AIProviderType::apple,      "apple",      "On-device model", "",                                                 "on-device",               false, {0, 0, 0}},
    {AIProviderType::custom,     "custom",     "Custom (OpenAI-compatible)",     "",                                                 "",                        true,  {0, 0, 0}},
};
// clang-format on

const Row &row(AIProviderType provider) { return rows[int(provider)]; }

} // namespace

namespace AIProvider {

// The order of the list is the order of the table, and so that of the enum.
QList<AIProviderType> allCases()
{
    QList<AIProviderType> all;
    for (const Row &r : rows)
        all << r.type;
    return all;
}

QString rawValue(AIProviderType provider) { return QString::fromUtf8(row(provider).rawValue); }
QString caseName(AIProviderType provider) { return QString::fromLatin1(row(provider).caseName); }
QString defaultBaseURL(AIProviderType provider) { return QString::fromLatin1(row(provider).baseURL); }
QString defaultModel(AIProviderType provider) { return QString::fromLatin1(row(provider).model); }
bool needsAPIKey(AIProviderType provider) { return row(provider).needsKey; }
TokenPrices typicalPrices(AIProviderType provider) { return row(provider).prices; }

// Compares whole texts without trimming or folding case: "Groq" is found, "groq" is not. The
// caller has to choose what an unknown or empty text falls back to.
std::optional<AIProviderType> fromRawValue(const QString &raw)
{
    for (const Row &r : rows)
        if (raw == QString::fromUtf8(r.rawValue))
            return r.type;
    return std::nullopt;
}

} // namespace AIProvider
