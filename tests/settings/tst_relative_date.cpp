/*
 * Feeds a table of time offsets to relativeDateText and compares the exact wording, then checks
 * the dash shown for a missing date and the short absolute formats. The reference time is a fixed
 * member, so the relative texts do not depend on the day the test runs. The relative cases pass
 * the language as an argument, whereas the absolute formats follow the stored app.language
 * setting, which the last test sets before each group of checks and removes afterwards.
 */
#include "TestMain.h"

#include "platform/UserDefaults.h"
#include "settings/RelativeDate.h"

// Dates relative to now in the six languages and three styles.
class TestRelativeDate : public QObject
{
    Q_OBJECT

    const QDateTime now{QDate(2026, 12, 17), QTime(12, 0), Qt::UTC};

private slots:
    void texts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("style");
        QTest::addColumn<qint64>("seconds"); // the date minus now
        QTest::addColumn<QString>("text");
        // A negative offset lies in the past. The three days here are -259200 seconds, which
        // texts() adds to now, giving 14 December at noon.
        QTest::newRow("en days ago") << "en" << "numeric" << qint64(-3 * 86400) << "3 days ago";
        QTest::newRow("en one hour ahead") << "en" << "numeric" << qint64(3600) << "in 1 hour";
        QTest::newRow("en 59 seconds ago") << "en" << "numeric" << qint64(-59) << "59 seconds ago";
        QTest::newRow("en weeks") << "en" << "numeric" << qint64(-14 * 86400) << "2 weeks ago";
        QTest::newRow("en months") << "en" << "numeric" << qint64(-40 * 86400) << "1 month ago";
        QTest::newRow("en years") << "en" << "numeric" << qint64(-800 * 86400) << "2 years ago";
        // One minute more than a full day, so the named word must also cover offsets that are not
        // an exact multiple of 86400.
        QTest::newRow("en named yesterday") << "en" << "named" << qint64(-86400 - 60) << "yesterday";
        QTest::newRow("en named now") << "en" << "named" << qint64(-5) << "now";
        // The named style has words only for near dates. Five days back has none here, so the
        // numeric wording is expected.
        QTest::newRow("en named falls back") << "en" << "named" << qint64(-5 * 86400) << "5 days ago";
        QTest::newRow("en abbreviated") << "en" << "abbreviated" << qint64(-3 * 3600) << "3 hr. ago";
        QTest::newRow("en abbreviated seconds") << "en" << "abbreviated" << qint64(-42) << "42 sec. ago";
        QTest::newRow("en abbreviated one day") << "en" << "abbreviated" << qint64(-86400 - 60) << "1 day ago";
        QTest::newRow("en abbreviated weeks") << "en" << "abbreviated" << qint64(-15 * 86400) << "2 wk. ago";
        // Units are cut off, not rounded: 87 days are close to three months but must read as 2. In
        // the same way 410 days give 1 year and 15 days give 2 weeks.
        QTest::newRow("en abbreviated months") << "en" << "abbreviated" << qint64(-87 * 86400) << "2 mo. ago";
        QTest::newRow("en abbreviated year") << "en" << "abbreviated" << qint64(-410 * 86400) << "1 yr. ago";
        // An offset of zero takes the past form, never "in 0 sec.".
        QTest::newRow("en abbreviated this second") << "en" << "abbreviated" << qint64(0) << "0 sec. ago";
        QTest::newRow("de this second") << "de" << "numeric" << qint64(0) << "vor 0 Sekunden";
        // Days keep the whole word even in the abbreviated style, unlike hours or weeks. The ten
        // extra seconds must not change the count.
        QTest::newRow("en abbreviated ahead") << "en" << "abbreviated" << qint64(2 * 86400 + 10) << "in 2 days";
        QTest::newRow("de abbreviated hour") << "de" << "abbreviated" << qint64(-3600) << "vor 1 Std.";
        QTest::newRow("de abbreviated days") << "de" << "abbreviated" << qint64(-3 * 86400) << "vor 3 Tagen";
        QTest::newRow("de days") << "de" << "numeric" << qint64(-3 * 86400) << "vor 3 Tagen";
        QTest::newRow("de one day ahead") << "de" << "numeric" << qint64(86400) << "in 1 Tag";
        QTest::newRow("de named") << "de" << "named" << qint64(-86400) << "gestern";
        QTest::newRow("fr") << "fr" << "numeric" << qint64(-2 * 3600) << "il y a 2 heures";
        QTest::newRow("es") << "es" << "numeric" << qint64(5 * 60) << "dentro de 5 minutos";
        QTest::newRow("it") << "it" << "numeric" << qint64(-86400) << "1 giorno fa";
        QTest::newRow("pt") << "pt" << "named" << qint64(86400) << QString::fromUtf8("amanhã");
        QTest::newRow("pt years") << "pt" << "numeric" << qint64(-3LL * 365 * 86400) << QString::fromUtf8("há 3 anos");
        // A language code without texts of its own falls back to English.
        QTest::newRow("unknown language") << "xx" << "numeric" << qint64(-120) << "2 minutes ago";
    }

    void texts()
    {
        QFETCH(QString, language);
        QFETCH(QString, style);
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        // Any style text other than "named" or "abbreviated" ends up as numeric, so a misspelt
        // style in a row would silently test the numeric wording.
        const RelativeDateStyle s = style == "named" ? RelativeDateStyle::named
                                    : style == "abbreviated" ? RelativeDateStyle::abbreviated
                                                             : RelativeDateStyle::numeric;
        QCOMPARE(relativeDateText(now.addSecs(seconds), now, s, language), text);
    }

    void dashAndShortDate()
    {
        QCOMPARE(relativeDateOrDash(QDateTime()), QString::fromUtf8("\u2014"));
        // A birth time of 0 (a file system that keeps none) is no date, not "56 years ago".
        QCOMPARE(relativeDateOrDash(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)), QString::fromUtf8("\u2014"));
        // The absolute formats take no language argument, so the setting must be in place before
        // the calls below.
        UserDefaults::standard().setString("app.language", "en");
        QCOMPARE(abbreviatedDateText(QDateTime(QDate(2026, 12, 17), QTime(12, 0))), QString("Dec 17, 2026"));
        QCOMPARE(abbreviatedDateTimeText(QDateTime(QDate(2026, 12, 17), QTime(9, 41))), QString("Dec 17, 2026 at 9:41 AM"));
        UserDefaults::standard().setString("app.language", "de");
        QCOMPARE(abbreviatedDateText(QDateTime(QDate(2026, 12, 17), QTime(12, 0))), QString("17. Dez. 2026"));
        QCOMPARE(abbreviatedDateTimeText(QDateTime(QDate(2026, 12, 17), QTime(9, 41))), QString("17. Dez. 2026 um 09:41"));
        // Removed so that the German choice does not stay in the shared defaults.
        UserDefaults::standard().remove("app.language");
        QVERIFY(abbreviatedDateText(QDateTime()).isEmpty());
        QVERIFY(abbreviatedDateTimeText(QDateTime()).isEmpty());
    }
};

BRINMOOR_TEST_MAIN(TestRelativeDate)
#include "tst_relative_date.moc"
