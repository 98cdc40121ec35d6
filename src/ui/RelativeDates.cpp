/*
 * Turns the distance between two moments into a phrase in two steps: the largest unit with at
 * least one whole step gives the amount, then a word table gives the pattern for it. The amount's
 * pattern is filled first and the result is set into the past or future frame. The two moments are
 * put in ascending order beforehand, so the arithmetic only meets distances of zero or more.
 */
#include "ui/RelativeDates.h"

#include "platform/Clock.h"
#include "settings/Localization.h"

#include <cstdlib>

namespace {

// The values index `one` and `many` in `Words`, so the order here and in each table must stay the
// same.
enum Unit { second, minute, hour, day, week, month, year };

struct Words
{
    // Per unit: one, several (the number goes where %1 is).
    const char *one[7];
    const char *many[7];
    const char *past;   // %1: the amount with its unit
    const char *future;
    const char *now;
};

// The texts are UTF-8 and are read with fromUtf8. Each pattern needs its %1, or the amount would
// be lost.
const Words english{
    {"%1 sec.", "%1 min.", "%1 hr.", "%1 day", "%1 wk.", "%1 mo.", "%1 yr."},
    {"%1 sec.", "%1 min.", "%1 hr.", "%1 days", "%1 wk.", "%1 mo.", "%1 yr."},
    "%1 ago", "in %1", "now"};

// German: the dative after "vor", the plain form after "in".
const Words germanPast{
    {"%1 Sek.", "%1 Min.", "%1 Std.", "%1 Tag", "%1 Woche", "%1 Monat", "%1 Jahr"},
    {"%1 Sek.", "%1 Min.", "%1 Std.", "%1 Tagen", "%1 Wochen", "%1 Monaten", "%1 Jahren"},
    "vor %1", "in %1", "jetzt"};
const Words germanFuture{
    {"%1 Sek.", "%1 Min.", "%1 Std.", "%1 Tag", "%1 Woche", "%1 Monat", "%1 Jahr"},
    {"%1 Sek.", "%1 Min.", "%1 Std.", "%1 Tagen", "%1 Wochen", "%1 Monaten", "%1 Jahren"},
    "vor %1", "in %1", "jetzt"};

const Words french{
    {"%1 s", "%1 min", "%1 h", "%1 j", "%1 sem.", "%1 m.", "%1 a"},
    {"%1 s", "%1 min", "%1 h", "%1 j", "%1 sem.", "%1 m.", "%1 a"},
    "il y a %1", "dans %1", "maintenant"};
const Words spanish{
    {"%1 s", "%1 min", "%1 h", "%1 d", "%1 sem.", "%1 m.", "%1 a"},
    {"%1 s", "%1 min", "%1 h", "%1 d", "%1 sem.", "%1 m.", "%1 a"},
    "hace %1", "dentro de %1", "ahora"};
const Words italian{
    {"%1 s", "%1 min", "%1 h", "%1 g", "%1 sett.", "%1 mese", "%1 anno"},
    {"%1 s", "%1 min", "%1 h", "%1 gg", "%1 sett.", "%1 mesi", "%1 anni"},
    "%1 fa", "tra %1", "ora"};
const Words portuguese{
    {"%1 s", "%1 min", "%1 h", "%1 dia", "%1 sem.", "%1 mês", "%1 ano"},
    {"%1 s", "%1 min", "%1 h", "%1 dias", "%1 sem.", "%1 meses", "%1 anos"},
    "há %1", "em %1", "agora"};

const Words &wordsFor(QLocale::Language language, bool future)
{
    switch (language) {
    case QLocale::German: return future ? germanFuture : germanPast;
    case QLocale::French: return french;
    case QLocale::Spanish: return spanish;
    case QLocale::Italian: return italian;
    case QLocale::Portuguese: return portuguese;
    default: return english;
    }
}

// Whole calendar months from `from` to `to` (from ≤ to).
qint64 wholeMonths(const QDateTime &from, const QDateTime &to)
{
    const QDate a = from.date();
    const QDate b = to.date();
    qint64 months = qint64(b.year() - a.year()) * 12 + (b.month() - a.month());
    // The month difference ignores the day and time, so it can be one too high. From 20 January to
    // 10 March it is 2, but 20 January plus 2 months is 20 March, past the end, which leaves 1.
    if (months > 0 && from.addMonths(int(months)) > to)
        --months;
    return std::max<qint64>(months, 0);
}

} // namespace

RelativeDates *RelativeDates::create(QQmlEngine *, QJSEngine *)
{
    return new RelativeDates;
}

QString RelativeDates::abbreviated(const QDateTime &date) const
{
    if (!date.isValid())
        return {};
    return abbreviated(date, Clock::now(), localizationLocale());
}

QString RelativeDates::abbreviated(const QDateTime &date, const QDateTime &now, const QLocale &locale)
{
    if (!date.isValid() || !now.isValid())
        return {};
    const bool future = date > now;
    const Words &w = wordsFor(locale.language(), future);
    // Both ends go to local time so that months are counted on the user's calendar dates.
    const QDateTime from = future ? now.toLocalTime() : date.toLocalTime();
    const QDateTime to = future ? date.toLocalTime() : now.toLocalTime();
    const qint64 seconds = from.secsTo(to);
    qint64 amount = 0;
    Unit unit = second;
    // Months are tried before weeks because their length varies: 1 February to 1 March is one
    // month even at 28 days, while 1 to 31 January is no whole month and gives 30 / 7 = 4 weeks.
    const qint64 months = wholeMonths(from, to);
    if (months >= 12) {
        amount = months / 12;
        unit = year;
    } else if (months >= 1) {
        amount = months;
        unit = month;
    } else if (seconds >= 7 * 86400) {
        amount = seconds / (7 * 86400);
        unit = week;
    } else if (seconds >= 86400) {
        amount = seconds / 86400;
        unit = day;
    } else if (seconds >= 3600) {
        amount = seconds / 3600;
        unit = hour;
    } else if (seconds >= 60) {
        amount = seconds / 60;
        unit = minute;
    } else {
        amount = seconds;
    }
    // Only the seconds branch can give 0, as the others start at one whole unit. Less than a
    // second either way reads as now.
    if (amount == 0)
        return QString::fromUtf8(w.now);
    // Amounts are cut, not rounded: 5400 seconds give 1 hour and the `one` form, 7200 give 2 and
    // the `many` form.
    const char *pattern = amount == 1 ? w.one[unit] : w.many[unit];
    const QString phrase = QString::fromUtf8(pattern).arg(locale.toString(amount));
    return QString::fromUtf8(future ? w.future : w.past).arg(phrase);
}
