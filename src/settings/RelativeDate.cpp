/*
 * Turns dates into words, either relative to a given moment or as a short calendar date. The
 * relative path picks a unit from the distance in seconds, takes the unit's word from a fixed
 * table for the language and puts the amount into that language's past or future pattern. The
 * shorter overload supplies the current language, and relativeDateOrDash() supplies the clock
 * after sorting out unknown dates. The calendar functions do not use the table: they rely on the
 * month names and time format of QLocale.
 */
#include "settings/RelativeDate.h"

#include "platform/Clock.h"
#include "settings/Localization.h"

#include <QHash>

#include <array>
#include <cstdlib>

namespace {

// One language: the unit words (singular, plural) in wide and short form, the past and
// future patterns ("%1" the number with its unit), and the named words.
struct Words
{
    // The outer index is the unit number worked out in relativeDateText(), from 0 for seconds to 6
    // for years, so the order of the rows must match its limits and sizes. The inner index is 0
    // for singular and 1 for plural.
    std::array<std::array<const char *, 2>, 7> wide;
    std::array<std::array<const char *, 2>, 7> shortUnits;
    const char *past;
    const char *future;
    const char *now;
    const char *yesterday;
    const char *tomorrow;
};

const QHash<QString, Words> &table()
{
    // The words must fit the patterns they are put into: German has "Tagen" and "Monaten" because
    // "vor" and "in" take the dative ("vor 3 Tagen").
    static const QHash<QString, Words> words{
        {QStringLiteral("en"),
         {{{{"second", "seconds"}, {"minute", "minutes"}, {"hour", "hours"}, {"day", "days"}, {"week", "weeks"},
            {"month", "months"}, {"year", "years"}}},
          {{{"sec.", "sec."}, {"min.", "min."}, {"hr.", "hr."}, {"day", "days"}, {"wk.", "wk."}, {"mo.", "mo."},
            {"yr.", "yr."}}},
          "%1 ago", "in %1", "now", "yesterday", "tomorrow"}},
        {QStringLiteral("de"),
         {{{{"Sekunde", "Sekunden"}, {"Minute", "Minuten"}, {"Stunde", "Stunden"}, {"Tag", "Tagen"}, {"Woche", "Wochen"},
            {"Monat", "Monaten"}, {"Jahr", "Jahren"}}},
          {{{"Sek.", "Sek."}, {"Min.", "Min."}, {"Std.", "Std."}, {"Tag", "Tagen"}, {"Woche", "Wochen"}, {"Monat", "Monaten"},
            {"Jahr", "Jahren"}}},
          "vor %1", "in %1", "jetzt", "gestern", "morgen"}},
        {QStringLiteral("fr"),
         {{{{"seconde", "secondes"}, {"minute", "minutes"}, {"heure", "heures"}, {"jour", "jours"}, {"semaine", "semaines"},
            {"mois", "mois"}, {"an", "ans"}}},
          {{{"s", "s"}, {"min", "min"}, {"h", "h"}, {"j", "j"}, {"sem.", "sem."}, {"mois", "mois"}, {"an", "ans"}}},
          "il y a %1", "dans %1", "maintenant", "hier", "demain"}},
        {QStringLiteral("es"),
         {{{{"segundo", "segundos"}, {"minuto", "minutos"}, {"hora", "horas"}, {"día", "días"}, {"semana", "semanas"},
            {"mes", "meses"}, {"año", "años"}}},
          {{{"s", "s"}, {"min", "min"}, {"h", "h"}, {"d", "d"}, {"sem.", "sem."}, {"m.", "m."}, {"a.", "a."}}},
          "hace %1", "dentro de %1", "ahora", "ayer", "mañana"}},
        {QStringLiteral("it"),
         {{{{"secondo", "secondi"}, {"minuto", "minuti"}, {"ora", "ore"}, {"giorno", "giorni"}, {"settimana", "settimane"},
            {"mese", "mesi"}, {"anno", "anni"}}},
          {{{"s", "s"}, {"min", "min"}, {"h", "h"}, {"g", "gg"}, {"sett.", "sett."}, {"mese", "mesi"}, {"anno", "anni"}}},
          "%1 fa", "tra %1", "ora", "ieri", "domani"}},
        {QStringLiteral("pt"),
         {{{{"segundo", "segundos"}, {"minuto", "minutos"}, {"hora", "horas"}, {"dia", "dias"}, {"semana", "semanas"},
            {"mês", "meses"}, {"ano", "anos"}}},
          {{{"seg.", "seg."}, {"min.", "min."}, {"h", "h"}, {"dia", "dias"}, {"sem.", "sem."}, {"mês", "meses"},
            {"ano", "anos"}}},
          "há %1", "em %1", "agora", "ontem", "amanhã"}},
    };
    return words;
}

// A language without a row falls back to en_US, in step with the English words relativeDateText()
// uses for it.
QLocale localeFor(const QString &language)
{
    static const QHash<QString, QString> names{{QStringLiteral("de"), QStringLiteral("de_DE")},
                                                {QStringLiteral("fr"), QStringLiteral("fr_FR")},
                                                {QStringLiteral("es"), QStringLiteral("es_ES")},
                                                {QStringLiteral("it"), QStringLiteral("it_IT")},
                                                {QStringLiteral("pt"), QStringLiteral("pt_PT")}};
    return QLocale(names.value(language, QStringLiteral("en_US")));
}

} // namespace

QString relativeDateText(const QDateTime &date, const QDateTime &now, RelativeDateStyle style, const QString &language)
{
    // operator[] of a const QHash returns a copy, and binding it to this reference keeps it alive
    // until the function ends. The lookup with contains() first keeps an unknown language from
    // yielding a Words full of null pointers.
    const Words &w = table().contains(language) ? table()[language] : table()[QStringLiteral("en")];
    const qint64 seconds = now.secsTo(date); // positive: in the future
    const qint64 magnitude = std::llabs(seconds);
    static constexpr qint64 limits[] = {60, 3600, 86400, 7 * 86400, 30 * 86400, 365 * 86400};
    // One entry longer than limits: limits[unit] is where a unit ends, sizes[unit] the seconds in
    // one of it. Months count as 30 days and years as 365, whatever the calendar says.
    static constexpr qint64 sizes[] = {1, 60, 3600, 86400, 7 * 86400, 30 * 86400, 365 * 86400};
    int unit = 0;
    // The bound of 6 keeps the index inside limits and leaves years as the open-ended last unit.
    // Ten days are 864000 seconds, past the limit of 604800 for days but below 2592000, so the
    // unit is 4, weeks.
    while (unit < 6 && magnitude >= limits[unit])
        ++unit;
    // Whole units only, the rest is dropped: ten days give 864000 / 604800 = 1 week, and 360 days
    // give 12 months.
    const qint64 count = magnitude / sizes[unit];
    if (style == RelativeDateStyle::named) {
        if (unit == 0)
            return QString::fromUtf8(w.now);
        // Goes by elapsed time, not by the calendar: 24 hours up to just under 48 count as one
        // day, so 40 hours ago is "yesterday" while 5 hours ago stays "5 hours ago" even across
        // midnight.
        if (unit == 3 && count == 1)
            return QString::fromUtf8(seconds < 0 ? w.yesterday : w.tomorrow);
    }
    const auto &units = style == RelativeDateStyle::abbreviated ? w.shortUnits : w.wide;
    // The number is formatted for the language passed in, which may differ from the current one.
    // Only a count of exactly 1 takes the singular, so 0 reads "0 seconds".
    const QString amount = localeFor(language).toString(count) + QLatin1Char(' ')
                           + QString::fromUtf8(units[unit][count == 1 ? 0 : 1]);
    // This very second reads as past ("0 sec. ago"): a file written just now is not "in 0 sec.".
    return QString::fromUtf8(seconds <= 0 ? w.past : w.future).arg(amount);
}

QString relativeDateText(const QDateTime &date, const QDateTime &now, RelativeDateStyle style)
{
    return relativeDateText(date, now, style, currentLanguage());
}

// Unknown dates are caught before the call because secsTo() gives 0 for an invalid date, which
// would then read as this very moment.
QString relativeDateOrDash(const QDateTime &date, RelativeDateStyle style)
{
    // Some file systems report a birth time of 0 where they keep none: the epoch itself
    // (or anything before it) is as unknown as no date.
    if (!date.isValid() || date.toMSecsSinceEpoch() <= 0)
        return QStringLiteral("\u2014");
    return relativeDateText(date, Clock::now(), style);
}

namespace {

// The month abbreviated, in the order the locale's language writes a date.
QString abbreviatedDateIn(const QDateTime &date, const QLocale &locale)
{
    const QString language = locale.name().left(2);
    const QString format = language == QLatin1String("en")   ? QStringLiteral("MMM d, yyyy")
                           : language == QLatin1String("de") ? QStringLiteral("d. MMM yyyy")
                                                             : QStringLiteral("d MMM yyyy");
    // The day is taken after the change to local time, so 23:30 UTC on the 17th is shown as the
    // 18th two hours east of it. The pattern fixes the order, the locale supplies the month's
    // name.
    return locale.toString(date.toLocalTime().date(), format);
}

} // namespace

QString abbreviatedDateText(const QDateTime &date)
{
    if (!date.isValid())
        return QString();
    return abbreviatedDateIn(date, localizationLocale());
}

QString abbreviatedDateTimeText(const QDateTime &date)
{
    // Without this return the joining word would be left standing beside an empty date.
    if (!date.isValid())
        return QString();
    const QLocale locale = localizationLocale();
    const QString language = locale.name().left(2);
    const QString joint = language == QLatin1String("en")   ? QStringLiteral(" at ")
                          : language == QLatin1String("de") ? QStringLiteral(" um ")
                                                            : QStringLiteral(", ");
    // The locale's short time, with its narrow spaces made plain so every font has them.
    QString time = locale.toString(date.toLocalTime().time(), QLocale::ShortFormat);
    time.replace(QChar(0x202F), QLatin1Char(' '));
    return abbreviatedDateText(date) + joint + time;
}
