#pragma once

#include <QQuickItem>
#include <QString>
#include <QStringList>

// What a screen shown in German must not hold, each finding as "where: "text" (why)":
// - an English text of the table that has a German one;
// - a number, size, rate or date in its English form ("34.7 MB/s", "152 bytes",
//   "Dec 18, 2026", "1:24 PM");
// - a text of the table cut short (its label elided for want of room), or the German
//   name of a desktop entry in the home's applications or autostart folder.
// Only visible texts count. The user's own folder names and texts from outside (file
// names, versions, addresses) are no finding.
namespace GermanScreenCheck {

QStringList englishTexts(QQuickItem *root, const QString &where);
QStringList englishNumbers(QQuickItem *root, const QString &where);
QStringList elidedLabels(QQuickItem *root, const QString &where);
// All three.
QStringList findings(QQuickItem *root, const QString &where);

} // namespace GermanScreenCheck
