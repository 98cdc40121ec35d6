#pragma once

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QQmlEngine>

// A moment told relative to now, in short units: "3 hr. ago", "2 days ago", "in 1 wk."
// ("vor 3 Std.", "vor 2 Tagen" in German). The largest whole unit wins: seconds,
// minutes, hours, days, weeks, months, years (months and years by the calendar).
class RelativeDates : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static RelativeDates *create(QQmlEngine *, QJSEngine *);

    // In the language of the text table (localizationLocale()), relative to Clock::now().
    Q_INVOKABLE QString abbreviated(const QDateTime &date) const;

    // Pure: `date` relative to `now` in `locale`'s language (English for languages
    // without a table of their own).
    static QString abbreviated(const QDateTime &date, const QDateTime &now, const QLocale &locale);

private:
    RelativeDates() = default;
};
