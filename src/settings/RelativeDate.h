#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The one formatter of dates relative to now; every screen uses it, from C++ or through
// Texts.relativeDate() in QML.
// Dates relative to now as the screens show them ("3 days ago", "in 2 hours"), in the
// current language (English, German, French, Spanish, Italian, Portuguese; English for
// any other), numbers formatted for localizationLocale(). The largest fitting unit is
// used: seconds, minutes, hours, days, weeks (from 7 days), months (from 30 days),
// years (from 365 days).
enum class RelativeDateStyle {
    numeric,     // "1 day ago", wide units
    named,       // "yesterday", "tomorrow", "now" where a word exists, else as numeric
    abbreviated, // "3 hr. ago", short units
};

QString relativeDateText(const QDateTime &date, const QDateTime &now, RelativeDateStyle style);
// The same for another language than the current one.
QString relativeDateText(const QDateTime &date, const QDateTime &now, RelativeDateStyle style, const QString &language);
// "—" for an invalid date or one not after the epoch (a birth time of 0), else the
// numeric style relative to Clock::now().
QString relativeDateOrDash(const QDateTime &date, RelativeDateStyle style = RelativeDateStyle::numeric);
// An abbreviated date without time ("Dec 17, 2026", "17.12.2026") in localizationLocale().
QString abbreviatedDateText(const QDateTime &date);
// The abbreviated date with the short time ("Dec 17, 2026 at 9:41 AM", "17. Dez. 2026
// um 09:41") in localizationLocale(); empty for no date.
QString abbreviatedDateTimeText(const QDateTime &date);
