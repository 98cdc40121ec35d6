#pragma once

#include "engine/ScanModels.h"

#include <QList>
#include <QSet>
#include <QString>

// What the assistant is told of a Smart Scan and how its answer is read: the findings
// as text, the fixed prompts, the categories explained, and the DELETE line that ends
// an answer (a line that, trimmed and lower-cased, begins with "delete:").
namespace SmartScanAssistantText {

// The findings as text: one line per category (in `groups` order, with the total of
// the same index), or the note that nothing was scanned.
QString scanSummary(const QList<ScanItem> &items, const QList<CategoryGroup> &groups,
                    const QList<qint64> &groupTotals);

QString systemPrompt();
// The user message around the findings' text.
QString userMessage(const QString &scanSummary);

// Each category as "name: description", one a line.
QString categoryExplanationText();

// The answer as shown: every DELETE line left out.
QString stripDeleteLines(const QString &answer);
// The names the first DELETE line lists, lower-cased; none when there is no such line.
QSet<QString> deleteLineNames(const QString &answer);

} // namespace SmartScanAssistantText
