/*
 * Pins the module catalogue: raw names, translated titles, order, sidebar grouping, tints and
 * icons. Raw names are fixed identifiers matched exactly, while titles follow the stored
 * "app.language" setting, so the two are tested apart. The table-driven tests pass modules as int
 * and convert them back, and init() resets the sandbox before each row so that a row starts from
 * its own language.
 */
#include "FakeServices.h"
#include "TestMain.h"

#include "navigation/Module.h"
#include "platform/UserDefaults.h"

class TestModuleCatalog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init() { TestSandbox::current()->reset(); }

    void rawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("module"); // -1: none
        QTest::newRow("Zelvie") << "Zelvie" << int(Module::assistant);
        QTest::newRow("Protection") << "Protection" << int(Module::privacy);
        QTest::newRow("title is not a raw value") << "Privacy" << -1;
        QTest::newRow("letter case") << "smart scan" << -1;
        QTest::newRow("padded") << " Home" << -1;
        QTest::newRow("ampersand") << "Large & Old Files" << int(Module::largeFiles);
    }
    // The -1 folds "not found" into the same comparison as the module number, so a single check
    // covers both outcomes. It relies on no module having the value -1.
    void rawValues()
    {
        QFETCH(QString, raw);
        QFETCH(int, module);
        const auto m = Modules::fromRawValue(raw);
        QCOMPARE(m ? int(*m) : -1, module);
        if (m)
            QCOMPARE(Modules::rawValue(*m), raw);
    }

    void titles_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("module");
        QTest::addColumn<QString>("title");
        QTest::newRow("assistant en") << "en" << int(Module::assistant) << "Zelvie";
        QTest::newRow("assistant de") << "de" << int(Module::assistant) << "Zelvie";
        QTest::newRow("privacy en") << "en" << int(Module::privacy) << "Privacy";
        QTest::newRow("privacy de") << "de" << int(Module::privacy) << "Datenschutz";
        QTest::newRow("apps en") << "en" << int(Module::applications) << "Apps";
        QTest::newRow("clean folders it") << "it" << int(Module::folderCleaner) << "Clean Folders";
        QTest::newRow("ai scanner it") << "it" << int(Module::aiScanner) << "AI Scanner";
        QTest::newRow("duplicates it") << "it" << int(Module::duplicates) << "Duplicati";
    }
    // The language is written before the title is asked for, since the title depends on it. The
    // Italian rows show the mix: duplicates has its own text, while folderCleaner and aiScanner
    // expect the English one.
    void titles()
    {
        QFETCH(QString, language);
        QFETCH(int, module);
        QFETCH(QString, title);
        UserDefaults::standard().setValue("app.language", language);
        QCOMPARE(Modules::title(Module(module)), title);
    }

    void catalogueOrderAndGroups()
    {
        QCOMPARE(Modules::allCases().size(), 15);
        QCOMPARE(Modules::allCases().first(), Module::home);
        QCOMPARE(Modules::allCases().last(), Module::assistant);
        const QList<Module> expected{Module::folderCleaner, Module::smartScan, Module::darudOrod,
                                     Module::largeFiles,    Module::duplicates, Module::aiScanner,
                                     Module::privacy,       Module::extensions, Module::optimization};
        QCOMPARE(Modules::sidebarModules(), expected);
        QCOMPARE(Modules::sidebarGroups().size(), 5);
        // Nine of the fifteen modules are in the sidebar list. Home and aiData are checked
        // separately, so that neither slips in through a group.
        for (const auto &group : Modules::sidebarGroups()) {
            QVERIFY(!group.modules.contains(Module::home));
            QVERIFY(!group.modules.contains(Module::aiData));
        }
        QCOMPARE(Modules::tint(Module::aiData, false), Modules::tint(Module::aiScanner, false));
        QCOMPARE(Modules::tint(Module::home, true).name(), QStringLiteral("#00b3ff"));
        QCOMPARE(Modules::icon(Module::smartScan), QStringLiteral("scope"));
        // The hash has to agree with that of the raw name, so it must not be computed from the
        // enum's number.
        QCOMPARE(qHash(Module::smartScan), qHash(QStringLiteral("Smart Scan")));
    }
};

BRINMOOR_TEST_MAIN(TestModuleCatalog)
#include "tst_module_catalog.moc"
