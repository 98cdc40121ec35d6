#pragma once

#include "assistant/ChatRecords.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

class AISettings;

// The three request formats through which the assistant reaches a provider over
// HTTP: one POST per answer, a JSON body, a JSON answer. Each reads the model from
// the settings when it builds the request; the base URL and key come trimmed from
// the chat service.
//
// The API key travels only over HTTPS or to a server on this computer (127.0.0.0/8,
// ::1, localhost); any other plain-HTTP address is refused before anything is sent.
// Redirects are followed only within the same origin, so a key never reaches another
// host. An answer must arrive whole (as long as its Content-Length), within the size
// cap and without a pause longer than the transfer time-out.
namespace ChatWire {

ChatCall *anthropicMessages(const QString &baseURL, const QString &apiKey, const QList<ChatMessage> &messages,
                            const QString &system, const AISettings &settings);
ChatCall *geminiGenerateContent(const QString &baseURL, const QString &apiKey, const QList<ChatMessage> &messages,
                                const QString &system, const AISettings &settings);
ChatCall *openAIChatCompletions(const QString &baseURL, const QString &apiKey, const QList<ChatMessage> &messages,
                                const QString &system, const AISettings &settings);

// The status check the three formats share: nothing for a status from 200 to 299,
// `badResponse` when there was no HTTP status, else `http` with the provider's error
// message ("error"."message" of a JSON body), or the body's text; a page of markup gives
// its title (else its first heading, else its text), cut to 200 characters.
std::optional<ChatServiceError> checkChatResponse(std::optional<int> status, const QByteArray &body);

// The JSON object of an answer, or the error: the reader's own for a body that is no
// JSON, `badResponse` for JSON that is not an object.
std::optional<QJsonObject> answerObject(const QByteArray &body, ChatServiceError *error);

// The text with every echo of the API key replaced by "••••": the key as written (also
// when the stored key carries blanks around it), URL-encoded (either case of the hex
// digits), and Base64 in either alphabet, with or without padding, wherever it sits in
// a longer Base64 run such as Basic credentials ("user:key"): such a run is replaced as
// a whole. A blank key masks nothing.
QString maskedKey(const QString &text, const QString &apiKey);

// Whether a host name or address is this computer.
bool isLoopbackHost(const QString &host);

// How long the transfer may stand still (60 s) and how large an answer may grow
// (4 MiB); tests make them small.
void setTransferTimeoutMs(int ms);
void setMaxAnswerBytes(qint64 bytes);

} // namespace ChatWire
