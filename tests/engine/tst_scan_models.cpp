/*
 * Pins down the scan value types: the category and file-type tables, their lookup by text, their
 * translated wording and the equality of the result records. Qt Test calls each private slot as a
 * test, and a slot with a partner ending in _data runs once for each row the partner adds. The
 * tables are checked by walking allCases(), so a case added there must also be entered in the
 * expected lists here. Tests that depend on a language store it under app.language before asking
 * for a text.
 */
#include "TestMain.h"

#include "engine/ScanModels.h"
#include "platform/UserDefaults.h"

class TestScanModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so each starts
    // after a reset.
    void init() { TestSandbox::current()->reset(); }

    void categoryTable()
    {
        const auto &all = ScanCategory::allCases();
        QCOMPARE(all.size(), 11);
        QStringList raws;
        for (ScanCategory c : all)
            raws << c.rawValue();
        // The order counts as well as the text: the lists are compared position by position, so
        // moving a case in the table fails here.
        QCOMPARE(raws, QStringList({"userCache", "browserCache", "logs", "trash", "dmgInstallers", "appState",
                                    "xcodeCaches", "iosBackups", "toolCaches", "cloudCache", "aiData"}));
        for (ScanCategory c : all) {
            QCOMPARE(ScanCategory::fromRawValue(c.rawValue()), std::optional<ScanCategory>(c));
            QCOMPARE(c.id(), c.rawValue());
            // The same seed goes to both sides because hashes made with different seeds need not
            // agree.
            QCOMPARE(qHash(c, 7), qHash(c.rawValue(), 7));
            QVERIFY(!c.icon().isEmpty());
            // Every name and description is in the table (the lookup gives the key otherwise).
            QVERIFY(!c.name().startsWith("category."));
            QVERIFY(!c.description().startsWith("category."));
        }
        QCOMPARE(ScanCategory(ScanCategory::xcodeCaches).icon(), "hammer.fill");
        QCOMPARE(ScanCategory(ScanCategory::trash).name(), "Trash");
        QCOMPARE(ScanCategory(ScanCategory::toolCaches).description(),
                 "Safe — package caches (like .npm). Re-downloads if needed.");
    }

    void categoryFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("exact") << "userCache" << true;
        QTest::newRow("upper camel") << "UserCache" << false;
        QTest::newRow("words") << "user cache" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("trailing space") << "trash " << false;
    }

    void categoryFromText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // Only the exact raw value is found: "trash " keeps its space and "UserCache" its capital,
        // so both give an empty optional.
        QCOMPARE(ScanCategory::fromRawValue(text).has_value(), valid);
    }

    void warningsInEveryLanguage_data()
    {
        QTest::addColumn<QString>("language");
        for (const char *l : {"en", "de", "fr"})
            QTest::newRow(l) << QString(l);
    }

    void warningsInEveryLanguage()
    {
        QFETCH(QString, language);
        UserDefaults::standard().setValue("app.language", language);
        for (ScanCategory c : ScanCategory::allCases()) {
            const bool warned = c == ScanCategory::iosBackups || c == ScanCategory::aiData;
            // Must come before the dereference below: QCOMPARE leaves the function on a mismatch,
            // so a warned category holds a text by then.
            QCOMPARE(c.warning().has_value(), warned);
            if (warned)
                QVERIFY(!c.warning()->startsWith("category."));
        }
        // French wording is not compared; its row rests on the key-prefix check in the loop above.
        if (language == "en")
            QCOMPARE(*ScanCategory(ScanCategory::aiData).warning(), "This may contain AI projects, models, or conversations.");
        if (language == "de")
            QCOMPARE(ScanCategory(ScanCategory::trash).name(), "Papierkorb");
    }

    void fileTypeFilter_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("match"); // the one concrete filter, or "Other"
        QTest::newRow("upper-case image") << "/p/IMG_0042.JPG" << "Images";
        QTest::newRow("svg is an image") << "/p/logo.svg" << "Images";
        QTest::newRow("tar.gz") << "/p/backup.tar.gz" << "Archives";
        QTest::newRow("pkg") << "/p/Setup.pkg" << "Archives";
        QTest::newRow("dmg") << "/p/App.dmg" << "Archives";
        QTest::newRow("no extension") << "/p/Makefile" << "Other";
        QTest::newRow("markdown long form") << "/p/notes.markdown" << "Other";
        QTest::newRow("md") << "/p/notes.md" << "Documents";
        // The dot belongs to the folder, so the extension has to be sought in the last path
        // component alone.
        QTest::newRow("dot folder, bare file") << "/p.mp4/file" << "Other";
        QTest::newRow("trailing dot") << "/p/file." << "Other";
        // A leading dot counts as the start of an extension here: ".json" is treated as json.
        QTest::newRow("hidden file name") << "/p/.json" << "Code";
        QTest::newRow("video") << "/p/clip.MKV" << "Videos";
        QTest::newRow("audio") << "/p/song.aiff" << "Audio";
        QTest::newRow("code") << "/p/main.cpp" << "Code";
    }

    void fileTypeFilter()
    {
        QFETCH(QString, path);
        QFETCH(QString, match);
        int matched = 0;
        for (FileTypeFilter f : FileTypeFilter::allCases()) {
            // This filter takes every path, so counting it would bring the sum below to 2.
            if (f == FileTypeFilter::all) {
                QVERIFY(f.matches(path));
                continue;
            }
            const bool m = f.matches(path);
            // For /p/main.cpp only the filter with raw value "Code" may answer true, which leaves
            // matched at 1. A row whose text named no filter would end at 0 and fail.
            QCOMPARE(m, f.rawValue() == match);
            matched += m;
        }
        QCOMPARE(matched, 1); // exactly one of "other" and the six concrete filters
    }

    void fileTypeTable()
    {
        QStringList raws;
        for (FileTypeFilter f : FileTypeFilter::allCases())
            raws << f.rawValue();
        QCOMPARE(raws, QStringList({"All types", "Images", "Videos", "Audio", "Documents", "Archives", "Code", "Other"}));
        QCOMPARE(FileTypeFilter::fromRawValue("Videos"), std::optional<FileTypeFilter>(FileTypeFilter::video));
        // Neither the lower-case raw value nor the enumerator's name is accepted.
        QVERIFY(!FileTypeFilter::fromRawValue("videos"));
        QVERIFY(!FileTypeFilter::fromRawValue("video"));
        // The sets do not overlap and hold 12+6+7+12+10+15 extensions.
        QSet<QString> seen;
        int total = 0;
        for (const auto &set : FileTypeFilter::extensionSets()) {
            total += set.size();
            // The union drops repeats while total counts them: one extension held by two sets
            // would leave total at 62 but seen at 61.
            seen.unite(set);
        }
        QCOMPARE(total, 62);
        QCOMPARE(seen.size(), 62);
        UserDefaults::standard().setValue("app.language", QStringLiteral("de"));
        QCOMPARE(FileTypeFilter(FileTypeFilter::other).title(), "Sonstige");
    }

    void recordEquality()
    {
        DiskEntry a{"/x", QUrl::fromLocalFile("/x"), "x", false, 10};
        DiskEntry b = a;
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        b.sizeBytes = 11;
        QVERIFY(!(a == b));

        LeftoverItem l1{"/l", "/l", "l", 5, false, std::nullopt, std::nullopt, std::nullopt, false};
        LeftoverItem l2 = l1;
        QVERIFY(l1 == l2);
        QCOMPARE(qHash(l1), qHash(l2));
        // Assigning a null QString still gives the optional a value, unlike the nullopt it was
        // copied with.
        l2.parentName = QString();
        QVERIFY(!(l1 == l2)); // present-but-empty differs from absent
        QVERIFY(qHash(l1) != qHash(l2));

        InstalledApp i1{"/A.app", "/A.app", "A", QString("a.b"), std::nullopt, 1, std::nullopt, std::nullopt, false};
        InstalledApp i2 = i1;
        QVERIFY(i1 == i2);
        i2.version = QString("1.0");
        QVERIFY(!(i1 == i2));

        CategoryGroup g{ScanCategory::logs, {}};
        QCOMPARE(g.id(), "logs");
    }
};

BRINMOOR_TEST_MAIN(TestScanModels)
#include "tst_scan_models.moc"
