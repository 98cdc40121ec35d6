#pragma once

#include "assistant/ChatRecords.h"

#include <functional>

// Answers of the operating system's on-device model. Each answer runs in a session of
// its own whose instructions are the caller's system text and a word limit; earlier
// turns reach the model only through the flattened prompt. Both answers are metered
// (EnergyMeter) and give a ChatResult with the energy report.

// The chat as one prompt: "User: "/"Assistant: " turns joined by blank lines, at most
// 4000 characters (counted as the user sees them). A single long message keeps its
// first and last 2000 characters around "\n…\n"; several keep the last 4000.
QString onDevicePrompt(const QList<ChatMessage> &messages);

// One complete answer, given up after the time limit (45 s).
ChatCall *onDeviceRespond(const QList<ChatMessage> &messages, const QString &system);

// A growing answer: `onPartial` gets the whole text so far and the usage known so far
// for every stage the model delivers, in order, on the main thread. No time limit.
using OnDevicePartial = std::function<void(const QString &text, const ChatUsage &usage)>;
ChatCall *onDeviceStream(const QList<ChatMessage> &messages, const QString &system, OnDevicePartial onPartial);

namespace OnDeviceAnswers {
// The time limit of a one-shot answer in seconds (45); tests shorten it.
void setTimeLimitSeconds(double seconds);
double timeLimitSeconds();
} // namespace OnDeviceAnswers
