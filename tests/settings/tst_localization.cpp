#include "FakeServices.h"
#include "TestMain.h"
#include "settings/Texts.h"

#include "platform/UserDefaults.h"
#include "settings/ByteCount.h"
#include "settings/Localization.h"

#include <QRegularExpression>
#include <QSet>

class TestLocalization : public QObject
{
    Q_OBJECT

    void setLanguage(const QVariant &stored, const QStringList &system)
    {
        UserDefaults::standard().setValue("app.language", stored);
        fake<FakeDesktopServices>().languages = system;
    }

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init() { TestSandbox::current()->reset(); }

    void languageChoice_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("home");
        QTest::newRow("absent, de-AT") << QVariant() << QStringList{"de-AT", "en"} << "de" << "de_DE" << "Start";
        QTest::newRow("system, ja-JP") << QVariant("system") << QStringList{"ja-JP"} << "en" << "en_US" << "Home";
        QTest::newRow("system, pt-BR") << QVariant("system") << QStringList{"pt-BR"} << "pt" << "pt_PT" << "Início";
        QTest::newRow("system, empty list") << QVariant("system") << QStringList{} << "en" << "en_US" << "Home";
        QTest::newRow("fr") << QVariant("fr") << QStringList{"de-DE"} << "fr" << "fr_FR" << "Accueil";
        QTest::newRow("it") << QVariant("it") << QStringList{} << "it" << "it_IT" << "Inizio";
        QTest::newRow("unknown code") << QVariant("xx") << QStringList{"de-DE"} << "xx" << "en_US" << "Home";
        QTest::newRow("empty text") << QVariant("") << QStringList{"de-DE"} << "" << "en_US" << "Home";
        QTest::newRow("not a text") << QVariant(7) << QStringList{"de-CH"} << "de" << "de_DE" << "Start";
    }
    void languageChoice()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, system);
        QFETCH(QString, language);
        QFETCH(QString, locale);
        QFETCH(QString, home);
        setLanguage(stored, system);
        QCOMPARE(currentLanguage(), language);
        QCOMPARE(localizationLocale().name(), locale);
        QCOMPARE(localized("module.Home"), home);
    }

    void frenchFallsBackToEnglishOutsideModuleNames()
    {
        setLanguage("fr", {});
        QCOMPARE(localized("module.Protection"), QStringLiteral("Confidentialité"));
        QCOMPARE(localized("module.Clean Folders"), QStringLiteral("Clean Folders"));
        QCOMPARE(localized("module.AI Scanner"), QStringLiteral("AI Scanner"));
        QCOMPARE(localized("common.Cancel"), QStringLiteral("Cancel"));
        setLanguage("it", {});
        QCOMPARE(localized("module.Clean Folders"), QStringLiteral("Clean Folders"));
        QCOMPARE(localized("module.Large & Old Files"), QStringLiteral("File grandi e vecchi"));
        QCOMPARE(localized("sidebar.group.clean"), QStringLiteral("Clean"));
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
        QTest::newRow("unknown key") << "en" << "no.such.key" << QVariantList{} << "no.such.key";
        QTest::newRow("unknown key with args") << "en" << "no.such %d key" << QVariantList{5} << "no.such %d key";
        QTest::newRow("bare per-cent kept") << "en" << "md.vital.pressure" << QVariantList{}
                                            << "Memory in use: under 70% Good, 70–85% Elevated, above 85% High.";
        QTest::newRow("used") << "en" << "home.metric.used" << QVariantList{42} << "42% used";
        QTest::newRow("energy en") << "en" << "ai.onDevice.energy" << QVariantList{3.3, 4.0, 13.0} << "≈ +3.3 W for 4.0 s · 13 J";
        QTest::newRow("energy de") << "de" << "ai.onDevice.energy" << QVariantList{3.3, 4.0, 13.0} << "≈ +3.3 W für 4.0 s · 13 J";
        QTest::newRow("energy negative") << "en" << "ai.onDevice.energy" << QVariantList{-0.26, 10.0, 2.4} << "≈ -0.3 W for 10.0 s · 2 J";
        QTest::newRow("greeting") << "de" << "home.greeting" << QVariantList{"Ada", "alles gut"} << "Hallo Ada — alles gut";
        QTest::newRow("line break from the table") << "en" << "zelvie.context.folders" << QVariantList{"a.dmg [Installers]"}
                                                   << "Folder cleanup candidates:\na.dmg [Installers]";
        QTest::newRow("live status") << "en" << "zelvie.liveStatus" << QVariantList{"812 in · 95 out", 4}
                                     << "Live · 812 in · 95 out tokens · 4 s";
        QTest::newRow("free line") << "de" << "sidebar.freeLine" << QVariantList{"412,4 GB", 58} << "412,4 GB frei · 58%";
        QTest::newRow("heavy use") << "en" << "opt.item.heavyUse" << QVariantList{"12.5", "1.0"} << "CPU 12.5% · Mem 1.0%";
        QTest::newRow("heavy use de") << "de" << "opt.item.heavyUse" << QVariantList{"12.5", "1.0"}
                                      << "CPU 12.5% · Speicher 1.0%";
    }
    void lookupAndFilling()
    {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(QVariantList, args);
        QFETCH(QString, expected);
        setLanguage(language, {});
        QCOMPARE(localized(key, args), expected);
    }

    void fillingNeverTrustsTheArguments_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing argument") << "%@ and %@" << QVariantList{"a"} << "a and %@";
        QTest::newRow("text for %d") << "%d files" << QVariantList{"many"} << "%d files";
        QTest::newRow("real for %d cuts") << "%d files" << QVariantList{3.9} << "3 files";
        QTest::newRow("number for %@") << "size %@" << QVariantList{12} << "size 12";
        QTest::newRow("text for %.1f") << "%.1f W" << QVariantList{"x"} << "%.1f W";
        QTest::newRow("printf bombs stay text") << "%n %s %x %p" << QVariantList{"a", "b"} << "%n a %x %p";
        QTest::newRow("trailing per-cent") << "100%" << QVariantList{1} << "100%";
        QTest::newRow("escaped per-cent") << "%d%%" << QVariantList{7} << "7%";
        QTest::newRow("long long") << "%lld" << QVariantList{qint64(9000000000)} << "9000000000";
        QTest::newRow("huge precision") << "%.99f" << QVariantList{1.0} << "1.00000000000000000000";
        QTest::newRow("nan") << "%.1f" << QVariantList{qQNaN()} << "nan";
        QTest::newRow("extra arguments") << "%@" << QVariantList{"a", "b", 3} << "a";
        QTest::newRow("braces without a count stay") << "{a|b} %@" << QVariantList{"x"} << "{a|b} x";
        QTest::newRow("braces without a bar stay") << "%d {x}" << QVariantList{2} << "2 {x}";
        QTest::newRow("text for the count leaves the braces") << "%d {a|b}" << QVariantList{"x"} << "%d {a|b}";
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
        QTest::newRow("one across one") << "en" << "smart.items.summary" << QVariantList{1, 1} << "1 item found across 1 category";
        QTest::newRow("many across one") << "en" << "smart.items.summary" << QVariantList{5, 1} << "5 items found across 1 category";
        QTest::newRow("one across many") << "en" << "smart.items.summary" << QVariantList{1, 3} << "1 item found across 3 categories";
        QTest::newRow("none") << "en" << "smart.items.summary" << QVariantList{0, 0} << "0 items found across 0 categories";
        QTest::newRow("de one") << "de" << "smart.items.summary" << QVariantList{1, 1} << "1 Element in 1 Kategorie gefunden";
        QTest::newRow("de many") << "de" << "smart.items.summary" << QVariantList{4, 2} << "4 Elemente in 2 Kategorien gefunden";
        QTest::newRow("uninstall one") << "en" << "apps.uninstallSelected" << QVariantList{1} << "Uninstall 1 App";
        QTest::newRow("uninstall many") << "de" << "apps.uninstallSelected" << QVariantList{3} << "3 Apps deinstallieren";
        QTest::newRow("shred one") << "en" << "shredder.action.shredCount" << QVariantList{1} << "Shred 1 item";
        QTest::newRow("shred one de") << "de" << "shredder.action.shredCount" << QVariantList{1} << "1 Objekt schreddern";
        QTest::newRow("shred many") << "en" << "shredder.action.shredCount" << QVariantList{2} << "Shred 2 items";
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
        QTest::newRow("threats one de") << "de" << "privacy.phase.found" << QVariantList{1, 2}
                                        << "1 Bedrohung · 2 Datenschutzeinträge";
        QTest::newRow("threats two de") << "de" << "privacy.phase.found" << QVariantList{2, 1}
                                        << "2 Bedrohungen · 1 Datenschutzeintrag";
        QTest::newRow("groups one") << "en" << "dup.phase.groups" << QVariantList{1, "3 MB"} << "1 group wasting 3 MB";
        QTest::newRow("groups two") << "en" << "dup.phase.groups" << QVariantList{2, "3 MB"} << "2 groups wasting 3 MB";
        QTest::newRow("groups one de") << "de" << "dup.phase.groups" << QVariantList{1, "3 MB"} << "1 Gruppe verschwendet 3 MB";
        QTest::newRow("groups two de") << "de" << "dup.phase.groups" << QVariantList{2, "3 MB"} << "2 Gruppen verschwenden 3 MB";
        QTest::newRow("similar one") << "en" << "dup.phase.similarGroups" << QVariantList{1} << "1 similar group";
        QTest::newRow("similar two") << "en" << "dup.phase.similarGroups" << QVariantList{2} << "2 similar groups";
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
        static const QRegularExpression hedge(QStringLiteral("\\w\\((s|e|en|n|ies)\\)"));
        QStringList found;
        const auto &table = TextTable::table();
        for (const QString code : {"en", "de"}) {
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
        QVERIFY2(TextTable::problems().isEmpty(), qPrintable(TextTable::problems().join('\n')));
        const auto &table = TextTable::table();
        const auto en = table.value("en");
        const auto de = table.value("de");
        QVERIFY(en.size() > 20);
        QStringList onlyOne;
        for (auto it = en.begin(); it != en.end(); ++it)
            if (!de.contains(it.key()))
                onlyOne << "en only: " + it.key();
        for (auto it = de.begin(); it != de.end(); ++it)
            if (!en.contains(it.key()))
                onlyOne << "de only: " + it.key();
        QVERIFY2(onlyOne.isEmpty(), qPrintable(onlyOne.join('\n')));

        static const QRegularExpression placeholder(QStringLiteral("%(?:@|%|[+]?(?:\\.\\d+)?f|l{0,2}d)"));
        QStringList mismatched;
        for (auto it = en.begin(); it != en.end(); ++it) {
            QStringList a, b;
            for (const auto &m : placeholder.globalMatch(it.value()))
                a << m.captured();
            for (const auto &m : placeholder.globalMatch(de.value(it.key())))
                b << m.captured();
            if (a != b)
                mismatched << it.key();
        }
        QVERIFY2(mismatched.isEmpty(), qPrintable(mismatched.join('\n')));
        for (const QString code : {"fr", "es", "it", "pt"})
            for (const QString &key : table.value(code).keys())
                QVERIFY2(key.startsWith("module."), qPrintable(code + ": " + key));
    }

    // The program runs on a Linux computer: no text names a thing of the other system
    // (its name, its services, its settings) in any language. Only the texts that describe
    // the other system's places the program also scans keep their names.
    void noTextNamesTheOtherPlatform()
    {
        static const QRegularExpression words(
            QStringLiteral("\\b(mac(os)?|apple|dock|finder|spotlight|xprotect|app store|full disk access|ios|"
                           "festplattenvollzugriff|vollzugriff|voller festplattenzugriff|dmg|launch agents?)\\b"),
            QRegularExpression::CaseInsensitiveOption);
        // Keys whose texts describe scanned places by their own names (device support
        // folders of the other system's developer tools, the assistant's demo answers
        // about them).
        static const QSet<QString> scannedPlaces{QStringLiteral("assistant.demo.delete"),
                                                 QStringLiteral("assistant.demo.keep")};
        QStringList found;
        const auto &table = TextTable::table();
        for (auto lang = table.begin(); lang != table.end(); ++lang)
            for (auto it = lang->begin(); it != lang->end(); ++it)
                if (!scannedPlaces.contains(it.key()) && it.value().contains(words))
                    found << lang.key() + " " + it.key() + ": " + it.value();
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    }

    void duplicateRowsAreReported()
    {
        QHash<QString, TextTable::Language> table;
        QStringList problems;
        TextTable::parseInto("key\ten\tde\na.b\tOne\tEins\na.b\tTwo\tZwei\nlonely\n", "test.tsv", table, problems);
        QCOMPARE(problems.size(), 3); // en twice, de twice, a row without text
        QCOMPARE(table.value("en").value("a.b"), QStringLiteral("One"));
    }

    // File names on one line: every kind of line break becomes one visible mark.
    void oneLineNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "report.pdf" << "report.pdf";
        QTest::newRow("newline") << "a\nb" << QString::fromUtf8("a\u23CEb");
        QTest::newRow("cr lf is one break") << "a\r\nb" << QString::fromUtf8("a\u23CEb");
        QTest::newRow("lone cr, trailing lf") << "a\rb\n" << QString::fromUtf8("a\u23CEb\u23CE");
        QTest::newRow("two breaks") << "\n\n" << QString::fromUtf8("\u23CE\u23CE");
    }
    void oneLineNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(Texts::oneLine(name), shown);
    }

    void byteCountText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "en" << "0 KB";
        QTest::newRow("one byte") << qint64(1) << "en" << "1 byte";
        QTest::newRow("bytes") << qint64(999) << "en" << "999 bytes";
        QTest::newRow("1 KB") << qint64(1000) << "en" << "1 KB";
        QTest::newRow("KB rounds") << qint64(1500) << "en" << "2 KB";
        QTest::newRow("carries to MB") << qint64(999999) << "en" << "1 MB";
        QTest::newRow("1.5 MB") << qint64(1500000) << "en" << "1.5 MB";
        QTest::newRow("3 MB") << qint64(3000000) << "en" << "3 MB";
        QTest::newRow("9.5 GB") << qint64(9500000000) << "en" << "9.5 GB";
        QTest::newRow("412.4 GB") << qint64(412400000000) << "en" << "412.4 GB";
        QTest::newRow("two decimals") << qint64(1234000000) << "en" << "1.23 GB";
        QTest::newRow("TB") << qint64(2000000000000) << "en" << "2 TB";
        QTest::newRow("negative") << qint64(-1500000) << "en" << "-1.5 MB";
        QTest::newRow("german comma") << qint64(1500000) << "de" << "1,5 MB";
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "en" << "9.22 EB";
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "en" << "-9.22 EB";
    }
    void byteCountText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        setLanguage(language, {});
        QCOMPARE(::byteCountText(bytes), expected);
    }
};

BRINMOOR_TEST_MAIN(TestLocalization)
#include "tst_localization.moc"
