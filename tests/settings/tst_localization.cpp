/*
 * Checks how the program chooses its language, looks up and fills its texts, and writes counts,
 * sizes, numbers and dates in that language; it also audits the text table itself. Behaviour tests
 * store a language through setLanguage and then compare what localized, formatPrintf and the
 * number, size and date functions return. Table tests read TextTable::table() directly and gather
 * their findings in a list, so that one failure shows them together. Qt Test pairs a slot with the
 * slot of the same name ending in _data and runs it once per row. Stored settings and fake
 * services are shared state, reset before each run, so a test must set its language before it
 * formats anything.
 */
#include "FakeServices.h"
#include "TestMain.h"
#include "settings/Texts.h"

#include "platform/UserDefaults.h"
#include "settings/ByteCount.h"
#include "settings/Localization.h"
#include "settings/NumberText.h"
#include "settings/RelativeDate.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

// Qt Test runs the private slots of this class as tests. setLanguage stands above that section, so
// it stays a plain helper and is not run as a test of its own. The _data slots are not tests
// either: they are called to fill the rows for their namesake.
class TestLocalization : public QObject
{
    Q_OBJECT

    void setLanguage(const QVariant &stored, const QStringList &system)
    {
        // The stored choice is a QVariant and not a text, so that a row can also hand over an
        // invalid value or a number, as the "absent" and "not a text" rows of languageChoice do.
        UserDefaults::standard().setValue("app.language", stored);
        // The system's language list comes from the fake desktop service, which keeps the outcome
        // independent of the computer the test runs on. Tests that store a definite language pass
        // an empty list here, so nothing but the stored code can lead to the expected text.
        fake<FakeDesktopServices>().languages = system;
    }

private Q_SLOTS:
    // Qt Test calls this once, before the first test function. The fakes have to be in place by
    // then, because setLanguage reaches for FakeDesktopServices in the tests that follow.
    void initTestCase() { TestSandbox::installFakeServices(); }
    // Qt Test calls this before every test function and, for a test with rows, before every row. A
    // language stored by one row is therefore not carried into the next, and rows can be added,
    // removed or reordered freely.
    void init() { TestSandbox::current()->reset(); }

    void languageChoice_data()
    {
        // The values of a row are streamed in the order of these columns and must have their
        // types. A new column therefore needs a value at the same place in every row, and a QFETCH
        // of the same name in the test.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("home");
        // A system language is matched by its language part only. From "de-AT" the program takes
        // "de", and the locale becomes the one fixed for that language, de_DE, not an Austrian
        // one. The pt-BR row shows the same: it ends at pt_PT.
        QTest::newRow("absent, de-AT") << QVariant() << QStringList{"de-AT", "en"} << "de" << "de_DE" << "Start";
        // Japanese is not among the program's languages, so following the system ends at English,
        // just as it does with an empty list two rows further down.
        QTest::newRow("system, ja-JP") << QVariant("system") << QStringList{"ja-JP"} << "en" << "en_US" << "Home";
        QTest::newRow("system, pt-BR") << QVariant("system") << QStringList{"pt-BR"} << "pt" << "pt_PT" << "Início";
        QTest::newRow("system, empty list") << QVariant("system") << QStringList{} << "en" << "en_US" << "Home";
        // An explicit choice outranks the system: French is used although the system asks for
        // German.
        QTest::newRow("fr") << QVariant("fr") << QStringList{"de-DE"} << "fr" << "fr_FR" << "Accueil";
        QTest::newRow("it") << QVariant("it") << QStringList{} << "it" << "it_IT" << "Inizio";
        // A stored code the program does not know is still returned by currentLanguage as it
        // stands, "xx". Only the locale and the texts fall back to English, and the German system
        // language is not consulted. Code that compares currentLanguage with known codes must
        // therefore expect other values too.
        QTest::newRow("unknown code") << QVariant("xx") << QStringList{"de-DE"} << "xx" << "en_US" << "Home";
        QTest::newRow("empty text") << QVariant("") << QStringList{"de-DE"} << "" << "en_US" << "Home";
        // A stored value that is not a text counts as no choice at all, so the system list
        // decides: 7 is ignored and "de-CH" gives German with the locale de_DE.
        QTest::newRow("not a text") << QVariant(7) << QStringList{"de-CH"} << "de" << "de_DE" << "Start";
    }
    void languageChoice()
    {
        // QFETCH finds the column by the variable's name and requires the column's type, so a
        // rename or a change of type has to be made here and in the _data slot together.
        QFETCH(QVariant, stored);
        QFETCH(QStringList, system);
        QFETCH(QString, language);
        QFETCH(QString, locale);
        QFETCH(QString, home);
        setLanguage(stored, system);
        // The three comparisons look at separate results that can disagree for one row: the code,
        // the locale used for numbers and dates, and the text found in the table. The "xx" row is
        // one where the code is not English but the other two are.
        QCOMPARE(currentLanguage(), language);
        QCOMPARE(localizationLocale().name(), locale);
        QCOMPARE(localized("module.Home"), home);
    }

    void frenchFallsBackToEnglishOutsideModuleNames()
    {
        setLanguage("fr", {});
        // The first lookup proves that French is really active. Without it, the English results
        // below would also appear if the language had not been switched at all.
        QCOMPARE(localized("module.Protection"), QStringLiteral("Confidentialité"));
        QCOMPARE(localized("module.Clean Folders"), QStringLiteral("Clean Folders"));
        QCOMPARE(localized("module.AI Scanner"), QStringLiteral("AI Scanner"));
        QCOMPARE(localized("common.Cancel"), QStringLiteral("Cancel"));
        // The language changes in the middle of the test, with no reset in between. The lookups
        // below pass only if localized follows the newly stored value, so a cache of the language
        // or of its texts would have to notice the change.
        setLanguage("it", {});
        QCOMPARE(localized("module.Clean Folders"), QStringLiteral("Clean Folders"));
        // A key with spaces and an ampersand is looked up whole. This text exists in Italian,
        // while "module.Clean Folders" one line above reads in English: the fallback works key by
        // key, not for the language as a whole.
        QCOMPARE(localized("module.Large & Old Files"), QStringLiteral("File grandi e vecchi"));
        QCOMPARE(localized("sidebar.group.clean"), QStringLiteral("Clean"));
        // German is a full translation, unlike French and Italian, so the same two keys that fell
        // back to English above must read in German here.
        setLanguage("de", {});
        QCOMPARE(localized("module.Clean Folders"), QStringLiteral("Ordner reinigen"));
        QCOMPARE(localized("common.Cancel"), QStringLiteral("Abbrechen"));
    }

    void lookupAndFilling_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("expected");
        // A key that is not in the table comes back as its own text, which makes a missing entry
        // visible on screen instead of leaving a blank.
        QTest::newRow("unknown key") << "en" << "no.such.key" << QVariantList{} << "no.such.key";
        // The returned key is not treated as a format: the 5 is not put into "%d", even though the
        // key looks as if it had a placeholder.
        QTest::newRow("unknown key with args") << "en" << "no.such %d key" << QVariantList{5} << "no.such %d key";
        // The text has per-cent signs followed by a space or a comma. They must come through
        // unchanged when there is nothing to fill in.
        QTest::newRow("bare per-cent kept") << "en" << "md.vital.pressure" << QVariantList{}
                                            << "Memory in use: under 70% Good, 70–85% Elevated, above 85% High.";
        QTest::newRow("used") << "en" << "home.metric.used" << QVariantList{42} << "42% used";
        // The three numbers show the rounding of the placeholders: 3.3 and 4.0 keep one decimal,
        // 13.0 is shown with none. The German row takes the same arguments and must change both
        // the words and the decimal sign.
        QTest::newRow("energy en") << "en" << "ai.onDevice.energy" << QVariantList{3.3, 4.0, 13.0} << "≈ +3.3 W for 4.0 s · 13 J";
        QTest::newRow("energy de") << "de" << "ai.onDevice.energy" << QVariantList{3.3, 4.0, 13.0} << "≈ +3,3 W für 4,0 s · 13 J";
        // For a negative value the minus takes the place of the plus, so the result is "-0.3" and
        // not "+-0.3". The row also covers rounding: -0.26 becomes -0.3, and 2.4 with no decimals
        // becomes 2.
        QTest::newRow("energy negative") << "en" << "ai.onDevice.energy" << QVariantList{-0.26, 10.0, 2.4} << "≈ -0.3 W for 10.0 s · 2 J";
        QTest::newRow("greeting") << "de" << "home.greeting" << QVariantList{"Ada", "alles gut"} << "Hallo Ada — alles gut";
        // The expected text holds a real line feed after the colon. The argument, with its
        // brackets and dot, is inserted as it is.
        QTest::newRow("line break from the table") << "en" << "zelvie.context.folders" << QVariantList{"a.dmg [Installers]"}
                                                   << "Folder cleanup candidates:\na.dmg [Installers]";
        QTest::newRow("live status") << "en" << "zelvie.liveStatus" << QVariantList{"812 in · 95 out", 4}
                                     << "Live · 812 in · 95 out tokens · 4 s";
        QTest::newRow("free line") << "de" << "sidebar.freeLine" << QVariantList{"412,4 GB", 58} << "412,4 GB frei · 58%";
        QTest::newRow("heavy use") << "en" << "opt.item.heavyUse" << QVariantList{"12.5", "1.0"} << "CPU 12.5% · Mem 1.0%";
        // The percentages are passed as texts, not as numbers, so German keeps the point in
        // "12.5%". Only real numbers get the comma; a caller that passes a text has to format it
        // for the language beforehand.
        QTest::newRow("heavy use de") << "de" << "opt.item.heavyUse" << QVariantList{"12.5", "1.0"}
                                      << "CPU 12.5% · Speicher 1.0%";
    }
    void lookupAndFilling()
    {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(QVariantList, args);
        QFETCH(QString, expected);
        // The system list is left empty on purpose: if the stored code were ignored, the German
        // rows would come out in English and fail.
        setLanguage(language, {});
        QCOMPARE(localized(key, args), expected);
    }

    void fillingNeverTrustsTheArguments_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("expected");
        // A placeholder whose argument is missing stays in the text as written: "a" fills the
        // first "%@" and the second remains. Arguments are used up from left to right.
        QTest::newRow("missing argument") << "%@ and %@" << QVariantList{"a"} << "a and %@";
        // An argument of the wrong kind does not fill a numeric placeholder. "many" is not turned
        // into 0; the placeholder remains readable instead.
        QTest::newRow("text for %d") << "%d files" << QVariantList{"many"} << "%d files";
        // A real number given to "%d" is cut, not rounded: 3.9 becomes 3, not 4. The other
        // direction is open as well: "%@" accepts a number and writes it as text, as the next row
        // shows.
        QTest::newRow("real for %d cuts") << "%d files" << QVariantList{3.9} << "3 files";
        QTest::newRow("number for %@") << "size %@" << QVariantList{12} << "size 12";
        QTest::newRow("text for %.1f") << "%.1f W" << QVariantList{"x"} << "%.1f W";
        // Of these four only "%s" is filled. "%n" stays and uses up no argument, since "a" still
        // goes to "%s"; "%x" and "%p" stay too, although "b" is left over for them.
        QTest::newRow("printf bombs stay text") << "%n %s %x %p" << QVariantList{"a", "b"} << "%n a %x %p";
        // A per-cent sign at the very end has no character after it, so reading the placeholder
        // must not run past the end of the text. The sign stays and the argument goes unused.
        QTest::newRow("trailing per-cent") << "100%" << QVariantList{1} << "100%";
        QTest::newRow("escaped per-cent") << "%d%%" << QVariantList{7} << "7%";
        // 9000000000 does not fit into 32 bits, so the value has to stay a 64-bit number all the
        // way from the argument to the text.
        QTest::newRow("long long") << "%lld" << QVariantList{qint64(9000000000)} << "9000000000";
        // The requested precision is limited: the result has far fewer than 99 decimals. A format
        // can therefore not blow up the length of a text through its precision.
        QTest::newRow("huge precision") << "%.99f" << QVariantList{1.0} << "1.00000000000000000000";
        QTest::newRow("nan") << "%.1f" << QVariantList{qQNaN()} << "nan";
        // Surplus arguments are ignored, whatever their type.
        QTest::newRow("extra arguments") << "%@" << QVariantList{"a", "b", 3} << "a";
        // A "{one|many}" group is resolved only when a count was filled in before it. Here no
        // number comes first, so the braces remain as ordinary text and "%@" is still filled after
        // them.
        QTest::newRow("braces without a count stay") << "{a|b} %@" << QVariantList{"x"} << "{a|b} x";
        // Braces need a bar to count as a group. "{x}" stays although a count, 2, comes before it.
        QTest::newRow("braces without a bar stay") << "%d {x}" << QVariantList{2} << "2 {x}";
        // The count is rejected because it is a text, so there is nothing to choose by.
        // Placeholder and group both stay, rather than one of the two words being picked at
        // random.
        QTest::newRow("text for the count leaves the braces") << "%d {a|b}" << QVariantList{"x"} << "%d {a|b}";
        // Without a closing brace there is no group. The count itself is still filled in, and the
        // rest of the text is kept to its end.
        QTest::newRow("unclosed brace") << "%d {a|b" << QVariantList{1} << "1 {a|b";
    }
    void fillingNeverTrustsTheArguments()
    {
        QFETCH(QString, format);
        QFETCH(QVariantList, args);
        QFETCH(QString, expected);
        QCOMPARE(formatPrintf(format, args), expected);
    }

    // A count picks the singular or the plural word that follows it, in English and German,
    // also for the second count of a text.
    void countsReadRightForOneAndMany_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("expected");
        // This text has two counts, and each chooses its own word. The rows with 1 and 1, 5 and 1,
        // and 1 and 3 tell a group that follows the nearest count before it from one that always
        // follows the first: "5 items found across 1 category" needs plural and singular in one
        // text.
        QTest::newRow("one across one") << "en" << "smart.items.summary" << QVariantList{1, 1} << "1 item found across 1 category";
        QTest::newRow("many across one") << "en" << "smart.items.summary" << QVariantList{5, 1} << "5 items found across 1 category";
        QTest::newRow("one across many") << "en" << "smart.items.summary" << QVariantList{1, 3} << "1 item found across 3 categories";
        // Zero takes the plural word, so the singular is for exactly 1 and not for everything
        // below 2.
        QTest::newRow("none") << "en" << "smart.items.summary" << QVariantList{0, 0} << "0 items found across 0 categories";
        QTest::newRow("de one") << "de" << "smart.items.summary" << QVariantList{1, 1} << "1 Element in 1 Kategorie gefunden";
        QTest::newRow("de many") << "de" << "smart.items.summary" << QVariantList{4, 2} << "4 Elemente in 2 Kategorien gefunden";
        QTest::newRow("uninstall one") << "en" << "apps.uninstallSelected" << QVariantList{1} << "Uninstall 1 App";
        // In German the count opens the sentence while the English text has it in the middle. The
        // choice of word must not depend on where the count stands.
        QTest::newRow("uninstall many") << "de" << "apps.uninstallSelected" << QVariantList{3} << "3 Apps deinstallieren";
        QTest::newRow("shred one") << "en" << "shredder.action.shredCount" << QVariantList{1} << "Shred 1 item";
        QTest::newRow("shred one de") << "de" << "shredder.action.shredCount" << QVariantList{1} << "1 Objekt schreddern";
        QTest::newRow("shred many") << "en" << "shredder.action.shredCount" << QVariantList{2} << "Shred 2 items";
        // The verb has to agree with the count, 1, although the size "2 MB" stands between them.
        // The size is a text argument and so does not become the count that decides "wird".
        QTest::newRow("verb follows the count") << "de" << "trash.confirm.body" << QVariantList{1, "2 MB"}
                                                << "1 Element im Papierkorb, insgesamt 2 MB, wird endgültig gelöscht. "
                                                   "Das kann nicht rückgängig gemacht werden.";
        // The phase lines of the scanners that count what they found.
        QTest::newRow("locations one") << "en" << "aidata.phase.found" << QVariantList{1} << "1 location found";
        QTest::newRow("locations two") << "en" << "aidata.phase.found" << QVariantList{2} << "2 locations found";
        QTest::newRow("locations one de") << "de" << "aidata.phase.found" << QVariantList{1} << "1 Ort gefunden";
        QTest::newRow("locations two de") << "de" << "aidata.phase.found" << QVariantList{2} << "2 Orte gefunden";
        QTest::newRow("location summary one") << "en" << "aiscanner.summary" << QVariantList{1, "3 MB"} << "1 location · 3 MB";
        QTest::newRow("location summary one de") << "de" << "aiscanner.summary" << QVariantList{1, "3 MB"} << "1 Ort · 3 MB";
        QTest::newRow("threats one") << "en" << "privacy.phase.found" << QVariantList{1, 1} << "1 threat · 1 privacy item";
        QTest::newRow("threats two") << "en" << "privacy.phase.found" << QVariantList{2, 2} << "2 threats · 2 privacy items";
        // This row and the next German one use unequal counts, 1 and 2, then 2 and 1. Swapped
        // arguments or a group tied to the wrong count would show here, while equal counts would
        // hide them.
        QTest::newRow("threats one de") << "de" << "privacy.phase.found" << QVariantList{1, 2}
                                        << "1 Bedrohung · 2 Datenschutzeinträge";
        QTest::newRow("threats two de") << "de" << "privacy.phase.found" << QVariantList{2, 1}
                                        << "2 Bedrohungen · 1 Datenschutzeintrag";
        QTest::newRow("groups one") << "en" << "dup.phase.groups" << QVariantList{1, "3 MB"} << "1 group wasting 3 MB";
        QTest::newRow("groups two") << "en" << "dup.phase.groups" << QVariantList{2, "3 MB"} << "2 groups wasting 3 MB";
        QTest::newRow("groups one de") << "de" << "dup.phase.groups" << QVariantList{1, "3 MB"} << "1 Gruppe verschwendet 3 MB";
        // In German the verb changes with the count as well as the noun: "Gruppe verschwendet" for
        // one, "Gruppen verschwenden" for two. A group around the noun alone would fail one of the
        // two rows.
        QTest::newRow("groups two de") << "de" << "dup.phase.groups" << QVariantList{2, "3 MB"} << "2 Gruppen verschwenden 3 MB";
        QTest::newRow("similar one") << "en" << "dup.phase.similarGroups" << QVariantList{1} << "1 similar group";
        QTest::newRow("similar two") << "en" << "dup.phase.similarGroups" << QVariantList{2} << "2 similar groups";
        // Here the noun stands directly after the number and the adjective behind it, unlike in
        // English. For "dup.similar.count" it is the adjective that changes too, "ähnliches Bild",
        // so the group may hold more than one word.
        QTest::newRow("similar one de") << "de" << "dup.phase.similarGroups" << QVariantList{1} << "1 Gruppe ähnlicher Bilder";
        QTest::newRow("similar two de") << "de" << "dup.phase.similarGroups" << QVariantList{2} << "2 Gruppen ähnlicher Bilder";
        QTest::newRow("extensions one") << "en" << "ext.phase.found" << QVariantList{1} << "1 extension found";
        QTest::newRow("extensions two") << "en" << "ext.phase.found" << QVariantList{2} << "2 extensions found";
        QTest::newRow("extensions one de") << "de" << "ext.phase.found" << QVariantList{1} << "1 Erweiterung gefunden";
        QTest::newRow("extensions two de") << "de" << "ext.phase.found" << QVariantList{2} << "2 Erweiterungen gefunden";
        QTest::newRow("similar images one de") << "de" << "dup.similar.count" << QVariantList{1} << "1 ähnliches Bild";
        QTest::newRow("similar images three") << "en" << "dup.similar.count" << QVariantList{3} << "3 similar images";
    }
    void countsReadRightForOneAndMany()
    {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(QVariantList, args);
        QFETCH(QString, expected);
        setLanguage(language, {});
        QCOMPARE(localized(key, args), expected);
    }

    // No count text of the table writes its plural as "item(s)" or "Element(e)": each
    // says one and many through a "{one|many}" group.
    void noCountTextHedgesItsPlural()
    {
        // Matches a plural ending in brackets that is attached to a word: "item(s)" and
        // "Element(e)" are found, while "size (s)" is not, because a space comes before the
        // bracket. The endings are the listed ones only, so a new way of hedging has to be added
        // here.
        static const QRegularExpression hedge(QStringLiteral("\\w\\((s|e|en|n|ies)\\)"));
        QStringList found;
        const auto &table = TextTable::table();
        for (const QString code : {"en", "de"}) {
            // The language's texts are held in a constant of their own, so that begin() and end()
            // below belong to the same object. Calling table.value(code) for each of them would
            // compare iterators of two separate copies.
            const TextTable::Language texts = table.value(code);
            for (auto it = texts.begin(); it != texts.end(); ++it)
                if (it.value().contains(hedge))
                    found << code + " " + it.key() + ": " + it.value();
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    }

    // Guards the table data: English and German hold the same keys, each pair of texts
    // the same placeholders in the same order, and no key is entered twice.
    void tableDataIsConsistent()
    {
        // Duplicate keys can be learned only from the problems noted while the table was read.
        // Once the texts are in the hash, one key has one value and a second row for it has left
        // no trace.
        QVERIFY2(TextTable::problems().isEmpty(), qPrintable(TextTable::problems().join('\n')));
        const auto &table = TextTable::table();
        const auto en = table.value("en");
        const auto de = table.value("de");
        // Guards the checks below against passing for nothing: with two empty languages the loops
        // would run zero times and find no difference.
        QVERIFY(en.size() > 20);
        // Keys are compared in both directions, since going through English alone would not notice
        // a key that exists only in German. The check that follows ends the test on a difference,
        // so a missing translation is reported as such and not again as a placeholder mismatch.
        QStringList onlyOne;
        for (auto it = en.begin(); it != en.end(); ++it)
            if (!de.contains(it.key()))
                onlyOne << "en only: " + it.key();
        for (auto it = de.begin(); it != de.end(); ++it)
            if (!en.contains(it.key()))
                onlyOne << "de only: " + it.key();
        QVERIFY2(onlyOne.isEmpty(), qPrintable(onlyOne.join('\n')));

        // Covers "%@", "%%", "%d", "%ld", "%lld" and "%f" with an optional plus and precision,
        // such as "%+.1f". "%%" is taken as a pair, so the "d" in "100%%d" is not read as a count.
        // A plain per-cent sign before a space does not match, nor does a "{one|many}" group,
        // whose wording may differ between the languages.
        static const QRegularExpression placeholder(QStringLiteral("%(?:@|%|[+]?(?:\\.\\d+)?f|l{0,2}d)"));
        QStringList mismatched;
        for (auto it = en.begin(); it != en.end(); ++it) {
            QStringList a, b;
            for (const auto &m : placeholder.globalMatch(it.value()))
                a << m.captured();
            for (const auto &m : placeholder.globalMatch(de.value(it.key())))
                b << m.captured();
            // The lists must agree in order and in spelling, because arguments are handed out by
            // position. If English has "%d … %@" and German "%@ … %d", the German text would get
            // the number where the name belongs. A different precision, "%.1f" against "%.0f", is
            // a mismatch as well.
            if (a != b)
                mismatched << it.key();
        }
        QVERIFY2(mismatched.isEmpty(), qPrintable(mismatched.join('\n')));
        // These four languages translate module names only. That is what the French and Italian
        // fallback test relies on: a "common." key entered here for French would stop
        // "common.Cancel" from reading in English. The loop does not ask for completeness, so a
        // module name may be absent.
        for (const QString code : {"fr", "es", "it", "pt"})
            for (const QString &key : table.value(code).keys())
                QVERIFY2(key.startsWith("module."), qPrintable(code + ": " + key));
    }

    // The program runs on a Linux computer: no text names a thing of the other system
    // (its name, its services, its settings) in any language, the demo answers included.
    void noTextNamesTheOtherPlatform()
    {
        // The word boundaries keep longer words out of the findings: "dock" is found as a word of
        // its own, but not inside "docked". Case is ignored. A term added here is forbidden at
        // once in every language of the table.
        static const QRegularExpression words(
            QStringLiteral("\\b(mac(os)?|apple|dock|finder|spotlight|xprotect|app store|full disk access|ios|"
                           "festplattenvollzugriff|vollzugriff|voller festplattenzugriff|dmg|launch agents?)\\b"),
            QRegularExpression::CaseInsensitiveOption);
        QStringList found;
        const auto &table = TextTable::table();
        // Goes through every language the table holds, not only English and German. Only the texts
        // are searched; keys are names within the program and may contain such words, as
        // "action.revealInFinder" does.
        for (auto lang = table.begin(); lang != table.end(); ++lang)
            for (auto it = lang->begin(); it != lang->end(); ++it)
                if (it.value().contains(words))
                    found << lang.key() + " " + it.key() + ": " + it.value();
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    }

    // The keys the table must hold in English and German, by their leading segment (the
    // row's name); a key that goes missing from the data fails here.
    void everyKeyOfTheTableIsThere_data()
    {
        // The row's name is the leading part of the key, dot included, and the list holds the
        // rest. "common." with "Settings" stands for "common.Settings". A row name without its dot
        // would make every key of that row count as missing.
        QTest::addColumn<QStringList>("names");
        QTest::newRow("common.") << QStringList{"Settings", "Cancel", "Done", "Close", "Back", "Continue", "Finish",
            "Delete", "CheckNow", "OpenAISettings", "CopyError"};
        // The dot has no special meaning inside a name: "Smart Scan" and "Smart Scan.detail" are
        // two separate keys, and both must have a text. Spaces and the ampersand belong to the key
        // exactly as written here.
        QTest::newRow("module.") << QStringList{"Home", "Smart Scan", "Smart Scan.detail", "Applications",
            "Applications.detail", "Darud Orod", "Darud Orod.detail", "Large & Old Files",
            "Large & Old Files.detail", "Shredder", "Shredder.detail", "Duplicates", "Duplicates.detail", "AI Data",
            "AI Data.detail", "AI Scanner", "AI Scanner.detail", "Protection", "Protection.detail", "Extensions",
            "Extensions.detail", "Optimization", "Optimization.detail", "Mail & Photos", "Mail & Photos.detail",
            "Zelvie", "Zelvie.detail", "Clean Folders", "Clean Folders.detail"};
        QTest::newRow("folders.") << QStringList{"subtitle", "access.title", "access.addFolder", "access.addDrive",
            "access.desktop", "access.documents", "access.note", "access.automatic", "access.external",
            "access.granted", "access.grant", "access.remove", "access.choose", "access.failed", "downloads",
            "action.scan", "action.trash", "scanning", "scanningCount", "cancel", "results", "resultCount",
            "selectAll", "deselectAll", "empty", "emptyBody", "confirm.title", "confirm.body", "trashFailed",
            "trashed", "category.installers", "category.archives", "category.screenshots", "category.large"};
        // Some of these keys carry words that noTextNamesTheOtherPlatform forbids in the texts.
        // That is no contradiction, because a key is never shown while its text exists. Only
        // iosBackups and aiData have a warning besides name and description.
        QTest::newRow("category.") << QStringList{"userCache.name", "userCache.description", "browserCache.name",
            "browserCache.description", "logs.name", "logs.description", "trash.name", "trash.description",
            "dmgInstallers.name", "dmgInstallers.description", "appState.name", "appState.description",
            "xcodeCaches.name", "xcodeCaches.description", "iosBackups.name", "iosBackups.description",
            "iosBackups.warning", "toolCaches.name", "toolCaches.description", "cloudCache.name",
            "cloudCache.description", "aiData.name", "aiData.description", "aiData.warning"};
        QTest::newRow("action.") << QStringList{"update", "open", "moveToTrash", "shredSecurely", "shredCompletely",
            "revealInFinder", "deleteAll", "rescan"};
        QTest::newRow("apps.") << QStringList{"tab.apps", "tab.updates", "tab.installers", "tab.leftovers",
            "subtitle.apps", "subtitle.updates", "subtitle.installers", "subtitle.leftovers", "zelvie.apps",
            "zelvie.updates", "zelvie.installers", "zelvie.leftovers", "ask.apps", "ask.updates", "ask.installers",
            "ask.leftovers", "progress.scanning", "progress.deleting", "progress.leftovers", "idle.title",
            "idle.body", "search", "empty.search", "empty.upToDate", "empty.installers", "empty.leftovers",
            "empty.leftoversFiltered", "empty.installersShort", "sortLabel", "filterLabel", "sort.name", "sort.size",
            "sort.installDate", "sort.lastUsed", "filter.all", "filter.appStore", "filter.downloaded",
            "leftoverFilter.all", "leftoverFilter.ai", "leftoverFilter.other", "checkingUpdates", "whatsNew",
            "action.scanApplications", "action.checkUpdates", "action.scanInstallers", "action.scanLeftovers",
            "uninstallSelected", "deleteThisLeftover", "info.size", "info.installed", "info.lastUsed", "info.source",
            "info.appStore", "info.downloaded", "leftovers.title", "confirm.deleteAppsTitle",
            "confirm.deleteAppsButton", "confirm.deleteAppsBody", "confirm.leftoversTitle", "confirm.leftoversBody",
            "confirm.installersTitle", "confirm.trashInstallers", "confirm.installersBody", "aiOffTitle", "aiOffBody"};
        // "scanning.found" and "scanning.found.one" are independent keys. A text under one of them
        // does not satisfy the check for the other.
        QTest::newRow("smart.") << QStringList{"subtitle.idle", "subtitle.scanning", "subtitle.ready",
            "subtitle.cleaning", "subtitle.doneTrash", "subtitle.donePermanent", "subtitle.doneShred",
            "action.clean", "action.cleanJunk", "action.scanAgain", "action.selected", "action.cleaning",
            "action.shredding", "action.rescan", "action.selectAll", "action.deselectAll", "action.shredSelected",
            "action.useZelvie", "ai.title", "ai.selected", "ai.warning", "idle.intro", "idle.explain", "scans.title",
            "explain.button", "explain.loading", "explain.instruction", "clean.title", "clean.nothing",
            "clean.cleaning", "clean.preparingShred", "clean.shreddingProgress", "clean.shreddingItem",
            "clean.shreddingItemProgress", "clean.deleting", "clean.trashing", "clean.deletingItem",
            "clean.deletingItemProgress", "clean.trashingItem", "clean.trashingItemProgress", "scanning.found.one",
            "scanning.found", "items.summary", "items.safe", "items.review", "confirm.title", "confirm.actionTrash",
            "confirm.actionDelete", "confirm.actionShred", "confirm.body", "aiOffTitle", "aiOffBody",
            "zelvie.selected", "safeNote", "done.trash", "done.deleted", "done.shredded", "aiMistakes", "noScan",
            "summary.removed", "summary.free", "summary.skipped", "summary.delay"};
        QTest::newRow("dup.") << QStringList{"verified", "subtitle", "phase.scanning", "phase.scan",
            "phase.scanAgain", "phase.none", "phase.groups", "phase.similarScanning", "phase.similarScan",
            "phase.similarNone", "phase.similarGroups", "idle.exactTitle", "idle.exactBody", "idle.similarTitle",
            "idle.similarBody", "empty.type", "note.similar", "action.removeAll", "help.keepOne",
            "confirm.deleteTitle", "confirm.moveAllTitle", "confirm.moveAll", "confirm.moveAllBody",
            "confirm.singleBody", "typeLabel", "location", "mode.exact", "mode.similar", "sort.largestWaste",
            "sort.newest", "sort.oldest", "sort.name", "copies", "wasting", "created.title", "created.body",
            "asking", "answer", "attribution.pill", "attribution.instruction", "collapse", "expand"};
        QTest::newRow("shredder.") << QStringList{"confirm.overwrite", "confirm.title", "confirm.body",
            "confirm.binTitle", "confirm.binBody", "subtitle", "idle.title", "idle.body", "time", "action.addFiles",
            "action.addFilesQueued", "action.shredCount", "action.emptyBin", "action.shred", "dropHint",
            "drop.title", "drop.active", "error.protected"};
        QTest::newRow("settings.") << QStringList{"about.requires", "about.version", "about.whatsNew",
            "about.byline", "about.tagline", "about.notarized", "tab.general", "tab.zelvie", "tab.scanning",
            "tab.data", "tab.fda", "tab.about", "appearance.section", "appearance.theme", "appearance.automatic",
            "appearance.light", "appearance.dark", "appearance.systemCaption", "appearance.themeCaption",
            "appearance.glass", "appearance.popup", "appearance.windowTint", "appearance.popupTint",
            "appearance.tintCaption", "language.section", "language.label", "language.system", "language.pending",
            "privacy.section", "privacy.mask", "privacy.maskCaption", "privacy.preview", "privacy.explanation",
            "behavior.section", "behavior.menuBar", "behavior.dock", "behavior.dockCaption", "behavior.sounds",
            "menubar.section", "menubar.show", "menubar.icon", "menubar.cpu", "menubar.memory", "menubar.temp",
            "menubar.battery", "menubar.compact", "menubar.caption", "alerts.section", "alerts.temperature",
            "alerts.disk", "alerts.cpu", "alerts.battery", "alerts.caption", "startup.section", "startup.login",
            "startup.caption", "startup.status", "updates.section", "updates.auto", "updates.autoCaption",
            "updates.storeLookups", "updates.storeCaption", "updates.feed", "updates.install",
            "updates.securityNote", "zelvie.you", "zelvie.yourName", "zelvie.nameCaption", "zelvie.assistant",
            "zelvie.isZelvie", "zelvie.enable", "zelvie.auto", "zelvie.disclosure", "zelvie.disclosure.onDevice",
            "zelvie.neverAuto", "zelvie.usage", "zelvie.inputTokens", "zelvie.outputTokens", "zelvie.estimatedCost",
            "zelvie.reset", "scan.scheduled", "scan.background", "scan.frequency", "scan.daily", "scan.weekly",
            "scan.notify", "scan.lastRun", "scan.caption", "scan.privacy", "scan.leftovers", "scan.leftoversCaption",
            "scan.malware", "scan.enableMalware", "scan.xprotect", "scan.watch", "scan.quarantine", "scan.feed",
            "scan.updateDefinitions", "scan.loaded", "scan.loadFailed", "scan.xprotectCaption",
            "scan.quarantineCaption", "scan.categories", "exclusions.section", "exclusions.none", "exclusions.add",
            "exclusions.caption", "data.history", "data.keepLog", "data.logSize", "data.historyCaption",
            "data.deleteHistory", "data.export", "data.exportButton", "data.exportCaption", "data.reset",
            "data.deleteAll", "data.deleteAllCaption", "data.confirmHistoryTitle", "data.confirmHistoryBody",
            "data.confirmAllTitle", "data.confirmAllBody", "data.deleteEverything", "fda.copy", "fda.path",
            "fda.trashOK", "fda.trashNo", "fda.reveal", "fda.copyCaption", "fda.status", "fda.granted",
            "fda.notGranted", "fda.open", "fda.what", "fda.mail", "fda.trash", "fda.tcc", "fda.widest",
            "fda.allOrNothing", "fda.reEnable"};
        QTest::newRow("ai.") << QStringList{"providers.section", "settings.title", "settings.subtitle", "enable",
            "provider", "noKey", "baseURL", "model", "currency", "price.inputMiss", "price.inputHit", "price.output",
            "typical", "approx", "usage", "cost", "free.section", "free.body", "free.gemini", "free.groq",
            "free.openrouter", "privacy", "keyNote", "open", "off.analysis", "mistakes", "mistakes.review",
            "error.prefix", "onDevice.use", "onDevice.selected", "onDevice.freeBody", "onDevice.energy",
            "onDevice.lastEnergy", "onDevice.energyNote", "onDevice.ready", "onDevice.unavailable",
            "onDevice.explanation", "onDevice.openSettings", "onDevice.noCost", "onDevice.reason.device",
            "onDevice.reason.disabled", "onDevice.reason.notReady", "onDevice.reason.os", "onDevice.reason.unknown",
            "onDevice.empty", "onDevice.totals", "onDevice.tokens", "tiers.section", "tiers.onDevice.title",
            "tiers.onDevice.body", "tiers.local.title", "tiers.local.body", "tiers.cloud.title", "tiers.cloud.body",
            "tiers.footnote"};
        QTest::newRow("filetype.") << QStringList{"all", "images", "video", "audio", "documents", "archives", "code",
            "other"};
        QTest::newRow("space.") << QStringList{"subtitle", "action.scanVolume", "action.scanning", "action.rescan",
            "status.result", "search", "search.clear", "legend.size", "legend.colour", "idle", "emptyFolder",
            "noMatch", "measuring", "largest", "openInFinder", "showInside", "home", "grantedFolders", "scanGranted",
            "chooseFolders", "help.folder", "help.file", "summary", "matches", "folders", "type.apps", "type.folders"};
        QTest::newRow("large.") << QStringList{"subtitle", "action.scanFiles", "action.scanningLarge",
            "action.scanningOld", "action.scanAgain", "action.moveSelected", "status.result", "status.none",
            "empty.type", "idle.title", "idle.body", "progress", "mode.largest", "mode.oldest", "sort.size",
            "sort.date", "sort.name", "volumes", "home", "chooseFolder", "panel.prompt"};
        QTest::newRow("aidata.") << QStringList{"subtitle", "phase.scanning", "phase.scan", "phase.none",
            "phase.found", "idle.title", "idle.body", "empty.title", "empty.body", "note", "action.showContents",
            "badge.empty"};
        QTest::newRow("aiscanner.") << QStringList{"title", "subtitle.korvi", "scan", "idle.title", "idle.body",
            "empty.title", "empty.body", "summary", "prompt.title", "prompt.body", "prompt.button", "prompt.copied",
            "prompt.text"};
        QTest::newRow("privacy.") << QStringList{"subtitle", "phase.scanning", "phase.scan", "phase.none",
            "phase.found", "idle.title", "idle.body", "section.malware", "section.ignored", "section.quarantine",
            "section.permissions", "section.browser", "label.clean", "action.reveal", "action.ignore",
            "action.remove", "action.restore", "action.grantAccess", "action.manage", "action.revokeAll",
            "help.ignore", "quarantine.count", "quarantine.note", "confirm.revokeBody", "confirm.trashBody",
            "confirm.revokeTitle", "confirm.trashTitle", "sources", "note.tcc", "notRequested", "review.help",
            "asking", "revokeSuggested", "revoke", "explainer", "emptyReview", "browser.body", "browser.note",
            "zelvieOff", "scope.one", "scope.all", "instruction", "malwareOff", "malwareScanning", "malware.quick",
            "malware.full", "malware.quickHelp", "malware.fullHelp", "malware.scanning", "malware.cancel",
            "malware.report", "malware.reportClean", "malware.cancelled", "malware.readBudget", "malwareIntro", "malwareNone",
            "malwareFound", "appCount", "appCountSystem", "summary.fda", "summary.scan", "summary.none",
            "summary.granted", "zelvie.pill", "noRequest", "allowedSummary", "allowedCount", "role.system",
            "role.apple", "allowed", "denied", "hiddenIP", "revealHint"};
        QTest::newRow("ext.") << QStringList{"subtitle", "phase.scanning", "phase.scan", "phase.none", "phase.found",
            "idle.title", "idle.body", "empty.title", "empty.body", "desc.safari", "desc.prefPane", "desc.plugin",
            "desc.importer"};
        QTest::newRow("opt.") << QStringList{"subtitle", "phase.scanning", "phase.scan", "phase.found", "progress",
            "note.sfltool", "note.password", "intro", "tasks.note", "checked.title", "checked.note", "action.run",
            "action.restore", "action.manageSettings", "help.admin", "help.manage", "help.reveal",
            "help.disableAgent", "section.disabledAgents", "section.disabledNote", "section.login",
            "section.loginSub", "section.background", "section.backgroundSub", "section.agents", "section.agentsSub",
            "section.cpu", "section.cpuSub", "empty", "item.from", "item.agent", "item.openAtLogin",
            "item.allowBackground", "item.allowBackgroundDev", "feedback.disabled", "feedback.disableFail",
            "feedback.restored", "feedback.restoreFail"};
        QTest::newRow("maint.") << QStringList{"flushDNS.name", "flushDNS.detail", "purgeable.name",
            "purgeable.detail", "spotlight.name", "spotlight.detail", "permissions.name", "permissions.detail",
            "mail.name", "mail.detail", "freeRAM.name", "freeRAM.detail", "launchServices.name",
            "launchServices.detail", "maintenanceScripts.name", "maintenanceScripts.detail", "result.unknown",
            "result.dnsOK", "result.dnsFail", "result.spotlightOK", "result.spotlightFail", "result.permissionsOK",
            "result.permissionsFail", "result.mailNone", "result.mailOK", "result.mailFail", "result.purgeNone",
            "result.purgeFail", "result.purgeFreed", "result.purgeThinned", "result.ramOK", "result.ramFail",
            "result.launchServicesOK", "result.launchServicesFail", "result.scriptsOK", "result.scriptsFail"};
        QTest::newRow("mail.") << QStringList{"subtitle", "phase.scanning", "phase.scan", "phase.none",
            "phase.found", "idle.title", "idle.body", "fda.title", "fda.body", "action.openSettings",
            "action.notNow", "note", "empty.title", "empty.body", "readOnly"};
        // Several names here are a key of their own and also the beginning of others, such as
        // "trash", "trash.summary" and "trash.items". The table is flat, so removing "mb.trash"
        // would leave the longer keys in place and still fail this row.
        QTest::newRow("mb.") << QStringList{"health", "health.poor", "health.fair", "health.good",
            "health.excellent", "protection", "protection.body", "review", "recommendation", "rec.diskTitle",
            "rec.diskText", "rec.memoryTitle", "rec.memoryText", "rec.keepTitle", "rec.keepText", "rec.freeRAM",
            "rec.openSmartScan", "trash", "trash.summary", "trash.items", "trash.noAccess", "trash.hidden",
            "trash.help", "trash.noAccessHelp", "emptyValue", "empty", "open", "ask", "emptyTrash", "sensors",
            "sensors.help", "compact", "expand", "alerts", "alerts.dismiss", "pin", "unpin", "quit", "grant",
            "battery", "battery.left", "battery.toFull", "battery.charging", "battery.onBattery", "battery.none",
            "pulse.temp", "pulse.net", "storage.value", "freeUp", "memory", "memory.value", "cpu", "cpu.value",
            "thisMac", "freeingMemory", "network.offline", "network.help"};
        QTest::newRow("alert.") << QStringList{"temperature.title", "temperature.message", "disk.title",
            "disk.message", "cpu.title", "cpu.message", "battery.title", "battery.message"};
        QTest::newRow("md.") << QStringList{"close", "monitor.storage", "monitor.memory", "monitor.cpu",
            "monitor.battery", "monitor.network", "monitor.sensors", "subtitle.live", "subtitle.memory",
            "subtitle.network", "caption.total", "caption.of", "caption.currentLoad", "caption.charge", "charging",
            "onBattery", "legend.used", "legend.purgeable", "legend.free", "legend.swap", "legend.uptime",
            "legend.loadAverage", "legend.cores", "legend.health", "legend.cycles", "legend.temp", "legend.time",
            "legend.status", "legend.ssdTemp", "info.drive", "info.space", "info.pressure", "info.state",
            "info.time", "info.total", "info.load", "info.driveHealth", "info.peak", "info.thermal",
            "drive.verified", "drive.unsupported", "drive.failing", "drive.good", "pressure.good",
            "pressure.elevated", "pressure.high", "cpu.good", "cpu.busy", "cpu.high", "sensors", "sensors.count",
            "sensors.hottest", "sensors.none", "sensor.cpu", "sensor.gpu", "sensor.ssd", "sensor.battery",
            "sensor.board", "fans", "fan", "fan.manual", "fan.auto", "fan.max", "fan.middle", "fan.min5",
            "fan.min10", "fan.power", "fan.idleDelta", "fan.target", "fan.control.on", "fan.control.explain",
            "fan.starting", "fan.setup", "fan.hot", "fan.boost", "fan.restore", "fan.boosted", "fan.on",
            "fan.restored", "fan.restoring", "fan.cancelled", "fan.helperMissing", "fan.launchFailed", "fan.failed",
            "fan.explain", "fan.unavailable", "devices", "devices.none", "top", "process", "usage", "quit",
            "quit.help", "vitals", "vital.drive", "vital.pressure", "vital.health", "vital.cycles", "vital.uptime",
            "volume", "thermal.nominal", "thermal.fair", "thermal.serious", "thermal.critical",
            "health.explain.sensors", "health.critical", "health.low", "health.good", "health.explain.storage",
            "health.explain.memory", "health.explain.cpu", "health.explain.battery", "network.download",
            "network.upload", "network.status.connected", "network.status.offline", "network.interface",
            "network.localIP", "network.session", "network.peak", "network.sessionValue", "network.vpn",
            "network.tab.overview", "network.tab.servers", "network.interfaces", "network.active",
            "network.peakValue", "network.note", "uptime.up"};
        QTest::newRow("bt.") << QStringList{"title", "scan", "scanAgain", "stop", "scanning", "empty", "off",
            "unsupported", "denied", "openSettings", "note"};
        // These three must be in the table although no source file may look them up: they are also
        // rows of keysWithoutAPlaceHere. They are different keys from "mb.battery.left" and its
        // neighbours.
        QTest::newRow("battery.") << QStringList{"left", "right", "case"};
        QTest::newRow("servers.") << QStringList{"title", "all", "empty", "scanning", "note", "scope.local",
            "scope.lan", "unknown", "help.system", "help.refresh"};
        QTest::newRow("progress.") << QStringList{"title", "subtitle.last", "subtitle.first", "stat.total",
            "stat.month", "stat.ram", "stat.items", "stat.sessions", "stat.lighter", "recommendations", "last14",
            "noCleanups", "rec.diskTitle", "rec.diskDetail", "rec.memoryTitle", "rec.memoryDetail", "rec.firstTitle",
            "rec.firstDetail", "rec.routineTitle", "rec.routineDetail", "action.freeRAM"};
        QTest::newRow("assistant.") << QStringList{"off", "offBody", "subtitle", "greeting", "placeholder"};
        QTest::newRow("askai.") << QStringList{"loading", "ask", "warning"};
        QTest::newRow("zelvie.") << QStringList{"help.ask", "emptyScan", "emptyContext", "thisPage", "liveStatus",
            "liveSeconds", "thinking", "noContext", "placeholder", "ask", "disclaimer", "provider",
            "provider.onDevice", "pill.clean", "pill.ask", "prompt.smartScan", "prompt.duplicates",
            "prompt.largeFiles.rank", "prompt.largeFiles", "prompt.optimization", "prompt.darudOrod",
            "prompt.privacy", "prompt.aiData", "prompt.extensions", "prompt.mailPhoto", "prompt.shredder",
            "prompt.apps", "prompt.updates", "prompt.installers", "prompt.leftovers", "prompt.default",
            "prompt.folders", "context.malware", "context.privacy", "context.permissions", "context.aiData",
            "context.extensions", "context.mailPhoto", "context.shredQueue", "context.folders", "context.none",
            "context.allowed", "context.denied"};
        QTest::newRow("login.") << QStringList{"enabled", "approval", "off", "unavailable", "unknown"};
        QTest::newRow("trash.") << QStringList{"alreadyEmpty", "emptiedBytes", "emptied", "failed", "partial",
            "emptying"};
        QTest::newRow("uninstall.") << QStringList{"update.openedStore", "update.openedDownload", "unknownDate",
            "filter.all", "filter.ai", "filter.other"};
        QTest::newRow("chat.") << QStringList{"error.disabled", "error.missingKey", "error.http",
            "error.badResponse", "error.onDevice", "error.onDeviceTimeout", "error.blocked"};
        QTest::newRow("malware.") << QStringList{"reason.temp", "reason.downloads", "reason.cache", "reason.unsigned"};
        QTest::newRow("placeholder.") << QStringList{"next"};
        QTest::newRow("menu.") << QStringList{"go"};
        QTest::newRow("sidebar.") << QStringList{"group.clean", "group.protect", "group.optimize", "group.apps",
            "group.assistant", "collapse", "expand", "progress", "storage", "aiUsage", "aiUsage.local", "freeLine",
            "aiLine", "aiLine.local"};
        QTest::newRow("palette.") << QStringList{"command", "placeholder", "emptyTrash", "expandSidebar", "settings"};
        QTest::newRow("perm.") << QStringList{"appleService", "appleOrigin", "camera", "microphone",
            "screenRecording", "accessibility", "inputMonitoring", "fullDiskAccess", "automation", "photos",
            "contacts", "calendars", "reminders", "bluetooth", "desktopFolder", "documentsFolder", "downloadsFolder",
            "removableVolumes", "networkVolumes", "adminFiles", "appManagement", "developerTools", "deviceAccess",
            "systemAudio", "home", "focus", "mediaLibrary", "passkeys", "motionFitness", "remoteDesktop",
            "localNetwork", "speechRecognition", "tracking"};
        // The names come in pairs, a title and an explanation for each category. A category added
        // here should bring both, as nothing in the test derives one from the other.
        QTest::newRow("permcat.") << QStringList{"location.title", "location.explanation", "calendars.title",
            "calendars.explanation", "contacts.title", "contacts.explanation", "files.title", "files.explanation",
            "fullDiskAccess.title", "fullDiskAccess.explanation", "home.title", "home.explanation", "media.title",
            "media.explanation", "passkeys.title", "passkeys.explanation", "photos.title", "photos.explanation",
            "reminders.title", "reminders.explanation", "appManagement.title", "appManagement.explanation",
            "automation.title", "automation.explanation", "bluetooth.title", "bluetooth.explanation", "camera.title",
            "camera.explanation", "developerTools.title", "developerTools.explanation", "deviceControl.title",
            "deviceControl.explanation", "focus.title", "focus.explanation", "inputMonitoring.title",
            "inputMonitoring.explanation", "localNetwork.title", "localNetwork.explanation", "microphone.title",
            "microphone.explanation", "motion.title", "motion.explanation", "remoteDesktop.title",
            "remoteDesktop.explanation", "screenRecording.title", "screenRecording.explanation",
            "speechRecognition.title", "speechRecognition.explanation", "accessibility.title",
            "accessibility.explanation", "tracking.title", "tracking.explanation", "siri.title", "siri.explanation"};
        // Upper and lower case and underscores count: "daemon.WindowServer" and
        // "daemon.mds_stores" are found only in this exact spelling.
        QTest::newRow("daemon.") << QStringList{"smbd", "sshd", "cupsd", "mds", "mds_stores", "WindowServer",
            "loginwindow", "tccd", "configd", "coreduetd", "syslogd"};
        QTest::newRow("home.") << QStringList{"vitals", "vitals.help", "subtitle", "safety", "greeting", "fdaOff",
            "grantAccess", "zelvie.title", "zelvie.body", "chat", "setup", "help.open", "help.setup",
            "metric.storage", "metric.memory", "metric.cpu", "metric.used", "metric.free", "smartScan"};
        QTest::newRow("vitals.") << QStringList{"title", "close", "power", "thermal", "uptime", "alerts", "sensors",
            "fans", "battery", "noDevices"};
        QTest::newRow("onboarding.") << QStringList{"network", "welcome.title", "welcome.subtitle", "name.question",
            "name.placeholder", "name.caption", "history.title", "history.toggle", "history.bullet1",
            "history.bullet2", "history.bullet3", "cost.title", "cost.body", "cost.zelvieOff", "cost.zelvieLine",
            "ai.title", "ai.body", "ai.toggle", "ai.keyNote"};
        QTest::newRow("updates.") << QStringList{"status.version", "status.checking", "status.latest",
            "status.available", "status.downloading", "status.installing", "error.noFeed", "error.https",
            "error.feedStatus", "error.invalidFeed", "error.checksum", "error.noApp", "error.cannotWrite",
            "error.archive", "error.noVersion", "error.noChecksum", "error.downloadHTTPS", "error.unsigned",
            "error.badSignature", "error.rollback", "error.installNoChecksum"};
        QTest::newRow("undo.") << QStringList{"section", "button", "none", "summary", "result", "result.one"};
    }
    void everyKeyOfTheTableIsThere()
    {
        // Only the listed keys are checked. A key that is in the table but not in these lists
        // passes unnoticed here, so a new key has to be added to its row by hand to be protected.
        // tableDataIsConsistent sees only whether English and German agree, and would accept a key
        // deleted from both.
        QFETCH(QStringList, names);
        const auto &table = TextTable::table();
        QStringList missing;
        for (const QString &name : std::as_const(names)) {
            // The full key is put together from the name of the current row and one entry: "dup."
            // and "verified" give "dup.verified".
            const QString key = QString::fromLatin1(QTest::currentDataTag()) + name;
            // An absent key and a key with an empty text give the same empty result and are both
            // reported as missing. The lookup goes to the table directly and not through
            // localized, whose fallback to English or to the key itself would hide a gap in
            // German.
            for (const QString code : {"en", "de"})
                if (table.value(code).value(key).isEmpty())
                    missing << code + " " + key;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
    }

    // Keys of the table that no screen shows on this system, each with the reason. They
    // stay in the table (the test above holds them) for the day a screen needs them; a
    // key listed here that some screen does look up is a finding too.
    void keysWithoutAPlaceHere_data()
    {
        // Here the row's name is the whole key, not a leading part as in the test above. The
        // reason is written for the reader; the test asks only that it is not empty.
        QTest::addColumn<QString>("reason");
        QTest::newRow("md.drive.verified") << "a drive whose self-test passed reads md.drive.good";
        // The key has a longer relative, "mb.battery.left", that may well be used by a screen. The
        // search below includes the opening quotation mark, so the longer key does not count as a
        // use of this one.
        QTest::newRow("battery.left") << "the battery service reports one level per Bluetooth device, not per earbud";
        QTest::newRow("battery.right") << "the battery service reports one level per Bluetooth device, not per earbud";
        QTest::newRow("battery.case") << "the battery service reports no charging case apart from its earbuds";
        QTest::newRow("space.grantedFolders") << "nothing is granted folder by folder: Darud Orod reads the home folder "
                                                 "and the folders chosen";
        QTest::newRow("space.scanGranted") << "nothing is granted folder by folder: Darud Orod reads the home folder "
                                              "and the folders chosen";
        QTest::newRow("privacy.notRequested") << "the portal permission store holds only permissions an app asked for";
        QTest::newRow("privacy.noRequest") << "the portal permission store holds only permissions an app asked for";
        // Where a reason names the key used instead, that is a note only. Nothing here checks that
        // the other key is really looked up, so the text needs attention when the replacement
        // changes.
        QTest::newRow("privacy.scope.all") << "permissions are revoked one at a time (privacy.scope.one)";
        QTest::newRow("apps.confirm.deleteAppsBody") << "nothing is deleted for good: an uninstall moves the app and its "
                                                        "leftovers to the Trash, asked from the removal plan";
        QTest::newRow("apps.aiOffTitle") << "the Apps screen asks the assistant through its inline bar (apps.zelvie.*)";
        QTest::newRow("apps.aiOffBody") << "the Apps screen asks the assistant through its inline bar (apps.zelvie.*)";
        QTest::newRow("apps.ask.apps") << "the Apps screen asks the assistant through its inline bar (apps.zelvie.*)";
        QTest::newRow("apps.ask.updates") << "the Apps screen asks the assistant through its inline bar (apps.zelvie.*)";
        QTest::newRow("apps.ask.installers") << "the Apps screen asks the assistant through its inline bar (apps.zelvie.*)";
        QTest::newRow("apps.ask.leftovers") << "the Apps screen asks the assistant through its inline bar (apps.zelvie.*)";
        QTest::newRow("smart.ai.title") << "Smart Scan's answer is the main window's answer panel, titled there";
        QTest::newRow("smart.ai.selected") << "the assistant never selects items; the user ticks them";
        QTest::newRow("smart.ai.warning") << "Smart Scan cautions with smart.aiMistakes";
        QTest::newRow("ai.mistakes") << "answers caution with smart.aiMistakes and askai.warning";
        QTest::newRow("ai.mistakes.review") << "answers caution with smart.aiMistakes and askai.warning";
        QTest::newRow("askai.loading") << "the Duplicates panel says who is asked (dup.asking)";
        QTest::newRow("askai.ask") << "the Duplicates panel's pill reads dup.attribution.pill";
        QTest::newRow("ai.onDevice.tokens") << "a model on this computer is not billed by tokens: its totals are answers "
                                               "and joules (ai.onDevice.totals)";
        // The key is the beginning of the one that is used. The closing quotation mark in the
        // search keeps "zelvie.prompt.largeFiles.rank" from being taken for it.
        QTest::newRow("zelvie.prompt.largeFiles") << "Large & Old Files asks with zelvie.prompt.largeFiles.rank";
        QTest::newRow("mb.trash.hidden") << "the pop-up's Trash card is always shown, with its size or no access";
        QTest::newRow("md.close") << "a detail panel is a window: it closes with Esc and the window's own button";
        QTest::newRow("md.info.drive") << "the storage panel names the drive's health (md.info.driveHealth), not its model";
        QTest::newRow("md.volume") << "the storage panel's title names the volume (md.monitor.storage)";
        QTest::newRow("md.fan.control.on") << "the fan panel says its state with md.fan.on and md.fan.boosted";
        QTest::newRow("md.fan.control.explain") << "the fan panel explains with md.fan.explain";
        QTest::newRow("md.fan.starting") << "the helper's first start is md.fan.setup";
        QTest::newRow("md.fan.hot") << "the sensors panel's hottest reading and its alert say it";
        QTest::newRow("md.fan.boost") << "the boost buttons are named by their level (md.fan.max, md.fan.middle)";
    }
    void keysWithoutAPlaceHere()
    {
        QFETCH(QString, reason);
        const QString key = QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(!reason.isEmpty());
        // Asks for the text in both languages before the sources are read, so a row whose key was
        // deleted or misspelled fails here. Otherwise a misspelled key would pass the search below
        // simply because no source contains it.
        QVERIFY2(!TextTable::table().value("en").value(key).isEmpty(), qPrintable(key));
        QVERIFY2(!TextTable::table().value("de").value(key).isEmpty(), qPrintable(key));
        // A use is the complete key between double quotation marks, as it appears in a lookup. A
        // mention in running text, such as a comment without the quotation marks, does not count.
        const QString quoted = QLatin1Char('"') + key + QLatin1Char('"');
        // Only the src folder is walked, with its subfolders. This test file contains every one of
        // these keys in quotation marks and lies under tests, so it does not find itself.
        // BRINMOOR_SOURCE_DIR has to be a string literal, since it is joined with "/src" when the
        // file is compiled.
        QDirIterator sources(QStringLiteral(BRINMOOR_SOURCE_DIR "/src"), {"*.cpp", "*.h", "*.qml"}, QDir::Files,
                             QDirIterator::Subdirectories);
        while (sources.hasNext()) {
            QFile file(sources.next());
            // A source that cannot be opened fails the test instead of being skipped, since a
            // skipped file could contain the very lookup searched for.
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Ends at the first file that contains the key and names it. The remedy depends on the
            // case: if the screen needs the text, the row here has become outdated and goes; the
            // key itself stays in the table.
            QVERIFY2(!QString::fromUtf8(file.readAll()).contains(quoted), qPrintable(key + " is shown by " + file.fileName()));
        }
    }

    void duplicateRowsAreReported()
    {
        // The table and the list of problems are local, so the faulty rows stay apart from the
        // program's own table that the other tests read.
        QHash<QString, TextTable::Language> table;
        QStringList problems;
        // The input is a header naming the columns, two rows for "a.b" and a row with a key but no
        // texts, with tabs between the columns. The second "a.b" is counted once for each
        // language, which makes two problems, and "lonely" makes the third.
        TextTable::parseInto("key\ten\tde\na.b\tOne\tEins\na.b\tTwo\tZwei\nlonely\n", "test.tsv", table, problems);
        QCOMPARE(problems.size(), 3); // en twice, de twice, a row without text
        // On a duplicate the first row wins: "One" stays and "Two" is dropped, so the outcome does
        // not depend on how many repetitions follow.
        QCOMPARE(table.value("en").value("a.b"), QStringLiteral("One"));
    }

    // File names on one line: every kind of line break becomes one visible mark.
    void oneLineNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "report.pdf" << "report.pdf";
        QTest::newRow("newline") << "a\nb" << QString::fromUtf8("a\u23CEb");
        // Carriage return and line feed together are one break and give one mark. Replacing the
        // two characters one after the other would give two.
        QTest::newRow("cr lf is one break") << "a\r\nb" << QString::fromUtf8("a\u23CEb");
        // A carriage return on its own is a break too, and a break at the end is shown and not
        // trimmed away. Two names that differ only in a trailing line feed therefore still look
        // different.
        QTest::newRow("lone cr, trailing lf") << "a\rb\n" << QString::fromUtf8("a\u23CEb\u23CE");
        // Breaks in a row are not merged: two line feeds give two marks.
        QTest::newRow("two breaks") << "\n\n" << QString::fromUtf8("\u23CE\u23CE");
    }
    void oneLineNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(Texts::oneLine(name), shown);
    }

    // Every number, size, rate and date reads in the program's language, whatever the
    // system's: each row runs with the system locale set to the other language, so a
    // formatter that follows the system instead shows up. One panel never mixes "1,88 GB"
    // with "0.3 GB".
    void numbersAndDatesInTheProgramsLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("kind");
        // All kinds share one numeric column, so whole values are written as 152.0 and 1.0: Qt
        // Test wants the type of the column, and a bare 152 would be an int. The test converts the
        // value back to a whole number for sizes and dates.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // The moment is built in local time and turned back into local time in the test, so it
        // reads 13:24 in whatever time zone the test runs. A count of seconds of this size is held
        // exactly by a double.
        const double dec18 = QDateTime(QDate(2026, 12, 18), QTime(13, 24)).toSecsSinceEpoch();
        QTest::newRow("decimal en") << "en" << "decimal2" << 4.05 << "4.05";
        QTest::newRow("decimal de") << "de" << "decimal2" << 4.05 << "4,05";
        // Numbers have no thousands separator: 12345.5 is "12345,50" and not "12.345,50".
        QTest::newRow("no grouping de") << "de" << "decimal2" << 12345.5 << "12345,50";
        // -0.001 rounds to zero at two decimals, and the minus has to go with it. The sign must
        // therefore be decided after rounding, or "-0,00" would appear.
        QTest::newRow("minus zero") << "de" << "decimal2" << -0.001 << "0,00";
        QTest::newRow("whole stays whole de") << "de" << "decimal0" << 812.4 << "812";
        // 0.36 rounds to 0.4, and the plus is written out for a positive number, with the German
        // comma.
        QTest::newRow("signed de") << "de" << "signed1" << 0.36 << "+0,4";
        QTest::newRow("rate en") << "en" << "rate" << 34.7e6 << "34.7 MB/s";
        QTest::newRow("rate de") << "de" << "rate" << 34.7e6 << "34,7 MB/s";
        QTest::newRow("size de") << "de" << "bytes" << 1.88e9 << "1,88 GB";
        QTest::newRow("bytes en") << "en" << "bytes" << 152.0 << "152 bytes";
        // German uses "Byte" for 152 as well as for 1, while English changes from "byte" to
        // "bytes". The unit is thus a matter of language just like the comma.
        QTest::newRow("bytes de") << "de" << "bytes" << 152.0 << "152 Byte";
        QTest::newRow("one byte de") << "de" << "bytes" << 1.0 << "1 Byte";
        // One value fills all three placeholders, so the same 2.4 appears signed, with one
        // decimal, and with none as "2".
        QTest::newRow("filled real en") << "en" << "filled" << 2.4 << "≈ +2.4 W for 2.4 s · 2 J";
        QTest::newRow("filled real de") << "de" << "filled" << 2.4 << "≈ +2,4 W für 2,4 s · 2 J";
        // A real number follows the language even through "%@", which otherwise inserts texts as
        // they are: 0.25 becomes "0,25". The text "12.5" in lookupAndFilling keeps its point.
        QTest::newRow("filled as text de") << "de" << "text" << 0.25 << "0,25";
        // English uses the twelve-hour clock and joins date and time with "at"; the German row has
        // the same moment in 24 hours with "um". Both the order of the parts and the joining word
        // belong to the language.
        QTest::newRow("date and time en") << "en" << "dateTime" << dec18 << "Dec 18, 2026 at 1:24 PM";
        QTest::newRow("date and time de") << "de" << "dateTime" << dec18 << "18. Dez. 2026 um 13:24";
        QTest::newRow("date de") << "de" << "date" << dec18 << "18. Dez. 2026";
    }
    void numbersAndDatesInTheProgramsLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, kind);
        QFETCH(double, value);
        QFETCH(QString, expected);
        setLanguage(language, {});
        // A default-constructed QLocale is a copy of the current default, kept here so that it can
        // be put back after the formatting.
        const QLocale before;
        // Sets the default to the opposite language: British English while German is tested,
        // German while English is tested. If both were the same, a formatter that wrongly used the
        // default locale would still give the expected text.
        QLocale::setDefault(QLocale(language == QLatin1String("de") ? QStringLiteral("en_GB") : QStringLiteral("de_DE")));
        // Computed for every row but used by the two date kinds only. For the others it is a
        // moment shortly after the epoch, which nobody reads.
        const QDateTime date = QDateTime::fromSecsSinceEpoch(qint64(value));
        // Stays empty if a row names a kind that the chain below does not know. No row expects an
        // empty text, so a mistyped kind fails and does not pass silently.
        QString shown;
        if (kind == QLatin1String("decimal2"))
            shown = decimalText(value, 2);
        else if (kind == QLatin1String("decimal0"))
            shown = decimalText(value, 0);
        else if (kind == QLatin1String("signed1"))
            shown = signedDecimalText(value, 1);
        else if (kind == QLatin1String("rate"))
            shown = byteRateText(value);
        else if (kind == QLatin1String("bytes"))
            shown = ::byteCountText(qint64(value));
        else if (kind == QLatin1String("filled"))
            shown = localized("ai.onDevice.energy", {value, value, value});
        else if (kind == QLatin1String("text"))
            shown = formatPrintf("%@", {value});
        else if (kind == QLatin1String("dateTime"))
            shown = abbreviatedDateTimeText(date);
        else if (kind == QLatin1String("date"))
            shown = abbreviatedDateText(date);
        // The default locale is restored before the comparison, because QCOMPARE leaves the
        // function when it fails. In the other order one failing row would leave the wrong locale
        // to all tests after it, and init is not known to repair that.
        QLocale::setDefault(before);
        QCOMPARE(shown, expected);
    }

    void byteCountText_data()
    {
        // The column is a qint64, so the rows wrap their numbers in that type; a plain literal
        // would be an int and would not fit the column.
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        // Zero is written in KB, not as "0 bytes"; below 1000 the other values count bytes, with a
        // singular for exactly 1.
        QTest::newRow("zero") << qint64(0) << "en" << "0 KB";
        QTest::newRow("one byte") << qint64(1) << "en" << "1 byte";
        QTest::newRow("bytes") << qint64(999) << "en" << "999 bytes";
        // Units step by 1000 and not by 1024: 1000 bytes are already "1 KB".
        QTest::newRow("1 KB") << qint64(1000) << "en" << "1 KB";
        // KB are shown without decimals, so 1.5 KB is rounded up to 2. From MB on there are
        // decimals, as 1500000 gives "1.5 MB".
        QTest::newRow("KB rounds") << qint64(1500) << "en" << "2 KB";
        // 999999 bytes are 999.999 KB, which round to 1000. The unit has to be looked at again
        // after rounding, so that "1 MB" appears and not "1000 KB".
        QTest::newRow("carries to MB") << qint64(999999) << "en" << "1 MB";
        QTest::newRow("1.5 MB") << qint64(1500000) << "en" << "1.5 MB";
        // Zeros at the end are dropped: "3 MB" and not "3.0 MB", and "9.5 GB" although GB can show
        // two decimals, as 1.23 does below.
        QTest::newRow("3 MB") << qint64(3000000) << "en" << "3 MB";
        QTest::newRow("9.5 GB") << qint64(9500000000) << "en" << "9.5 GB";
        QTest::newRow("412.4 GB") << qint64(412400000000) << "en" << "412.4 GB";
        QTest::newRow("two decimals") << qint64(1234000000) << "en" << "1.23 GB";
        QTest::newRow("TB") << qint64(2000000000000) << "en" << "2 TB";
        // The unit is chosen by the size without its sign, so a negative amount reads like the
        // positive one with a minus before it.
        QTest::newRow("negative") << qint64(-1500000) << "en" << "-1.5 MB";
        QTest::newRow("german comma") << qint64(1500000) << "de" << "1,5 MB";
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "en" << "9.22 EB";
        // The smallest qint64 has no positive counterpart: turning its sign around within 64 bits
        // overflows. The row makes sure that this edge still reads "-9.22 EB", the mirror of the
        // largest value above.
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "en" << "-9.22 EB";
    }
    void byteCountText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        setLanguage(language, {});
        // The leading :: is needed, because inside this class the bare name means the test slot
        // byteCountText(), which takes no arguments and hides the free function.
        QCOMPARE(::byteCountText(bytes), expected);
    }
};

// The class carries Q_OBJECT and is defined in a .cpp file, so the code that Qt's moc generates
// for it is included below. It has to come after the class, since it needs the complete
// definition.
BRINMOOR_TEST_MAIN(TestLocalization)
#include "tst_localization.moc"
