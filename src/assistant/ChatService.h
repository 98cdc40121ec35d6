#pragma once

#include "assistant/AIProvider.h"
#include "assistant/ChatRecords.h"

class AISettings;

// The one entry through which the program asks the assistant: refuses what the
// settings do not allow, sends on-device requests to the on-device model, shortens the
// user's home-folder paths in the texts that leave the computer and hands every
// other request to its wire format. Records nothing: the callers add the usage. In demo
// mode it asks no one and answers `demoMode`.
ChatCall *sendChat(const QList<ChatMessage> &messages, const QString &system, const AISettings &settings);

// True when the base URL or the model names a blocked vendor or model (a plain,
// case-blind substring test of "<base URL> <model>").
bool isBlockedProvider(const QString &baseURL, const QString &model);

// The test as the chat service makes it: a provider's own default model is never
// refused, so a fresh choice of provider works as offered.
bool isBlockedRequest(AIProviderType provider, const QString &baseURL, const QString &model);

// The text with the user's home folder and every other user's home folder replaced
// by "~".
QString redactHomePaths(const QString &text, const QString &homePath);
