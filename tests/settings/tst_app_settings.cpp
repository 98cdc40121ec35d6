/*
 * Checks the settings object against a sandboxed UserDefaults store and a fake login item service.
 * Values flow one way at each moment: AppSettings reads the store when shared() creates it, and
 * from then on its setters write to the store without reading it back. A test therefore puts its
 * stored values or service state in place before its first call of shared(). Resetting the sandbox
 * before each test, and once in the middle of one, makes the next shared() read afresh.
 */
#include "FakeServices.h"
#include "TestMain.h"

#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"

#include <QSignalSpy>

class TestAppSettings : public QObject
{
    Q_OBJECT

    UserDefaults &defaults() { return UserDefaults::standard(); }

private Q_SLOTS:
    // QtTest calls this once, before the first test; init() then runs before every test function
    // and every data row.
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        TestSandbox::current()->reset();
        // Assigning a fresh value clears the state, failure and call counts of the test before,
        // while the installed fake stays the same object.
        fake<FakeLoginItemService>() = FakeLoginItemService();
    }

    // Fixes what a user sees with an empty store. Changing a default in AppSettings means changing
    // it here too.
    void freshInstallGivesTheDefaults()
    {
        AppSettings &s = AppSettings::shared();
        QCOMPARE(s.playSounds(), true);
        QCOMPARE(s.keepInDock(), true);
        QCOMPARE(s.theme(), AppTheme::dark);
        QCOMPARE(s.glass(), 0.85);
        QCOMPARE(s.windowTint(), 0.12);
        QCOMPARE(s.popupTint(), 0.12);
        QCOMPARE(s.menuBarMetric(), QStringLiteral("icon"));
        QCOMPARE(s.menuBarCompact(), false);
        QCOMPARE(s.malwareScanningEnabled(), true);
        QCOMPARE(s.malwareMonitorEnabled(), true);
        QCOMPARE(s.malwareFeedURL(), QString());
        QCOMPARE(s.malwareXProtectEnabled(), true);
        QCOMPARE(s.malwareQuarantineEnabled(), true);
        QCOMPARE(s.privacyIncludeLeftovers(), false);
        QCOMPARE(s.storeLookupsEnabled(), true);
        QCOMPARE(s.zelvieAutoRecommend(), false);
        QCOMPARE(s.notificationsEnabled(), true);
        QCOMPARE(s.scheduledCategories(), AppSettings::allScheduledCategories());
        // The line above compares the setting with the program's own list, so only this number
        // notices a category added to that list or dropped from it.
        QCOMPARE(s.scheduledCategories().size(), 11);
        QCOMPARE(s.userName(), QString());
        QCOMPARE(s.saveHistory(), true);
        QCOMPARE(s.onboarded(), false);
        QCOMPARE(s.keepInMenuBar(), true);
        // Comes from the login item service and not from the store; the fresh fake is not enabled.
        QCOMPARE(s.launchAtLogin(), false);
        QVERIFY(s.loginItemError().isNull());
        QCOMPARE(s.language(), QStringLiteral("system"));
        QCOMPARE(s.scheduledScanEnabled(), false);
        QCOMPARE(s.scheduledScanFrequency(), QStringLiteral("weekly"));
        QVERIFY(!s.lastScheduledScan().isValid());
        QCOMPARE(s.popupClarity(), 0.8);
        // Creation writes only the one-time glass reset.
        QStringList keys = defaults().keys();
        // The test relies on no order of the keys. The comparison shows that the defaults read
        // above were not written: only the two glass keys exist.
        keys.sort();
        QCOMPARE(keys, (QStringList{"app.glass", "app.glassV2"}));
        QCOMPARE(defaults().doubleValue("app.glass"), std::optional<double>(0.85));
    }

    void storedValuesAndMistypedOnes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("bool stored") << "app.playSounds" << QVariant(false) << "playSounds" << QVariant(false);
        QTest::newRow("bool as text") << "app.playSounds" << QVariant("yes") << "playSounds" << QVariant(true);
        // Numbers are not converted: a plain QVariant conversion would turn 1 into true, but the
        // setting keeps its default, false.
        QTest::newRow("bool as number") << "app.onboarded" << QVariant(1) << "onboarded" << QVariant(false);
        QTest::newRow("double stored") << "app.windowTint" << QVariant(0.3) << "windowTint" << QVariant(0.3);
        QTest::newRow("double as text") << "app.popupClarity" << QVariant("0.3") << "popupClarity" << QVariant(0.8);
        QTest::newRow("text stored") << "app.userName" << QVariant("Ada") << "userName" << QVariant("Ada");
        QTest::newRow("text as bool") << "app.menuBarMetric" << QVariant(true) << "menuBarMetric" << QVariant("icon");
        // Unlike the theme, the metric is not checked against a list of known names; any text is
        // kept.
        QTest::newRow("unknown metric kept") << "app.menuBarMetric" << QVariant("gpu") << "menuBarMetric" << QVariant("gpu");
        QTest::newRow("theme System") << "app.theme" << QVariant("System") << "theme" << QVariant("System");
        QTest::newRow("theme Light") << "app.theme" << QVariant("Light") << "theme" << QVariant("Light");
        // Theme names must match exactly, including case; anything else falls back to "Dark".
        QTest::newRow("theme lower case") << "app.theme" << QVariant("light") << "theme" << QVariant("Dark");
        QTest::newRow("theme other text") << "app.theme" << QVariant("Solarized") << "theme" << QVariant("Dark");
        QTest::newRow("theme not text") << "app.theme" << QVariant(2) << "theme" << QVariant("Dark");
        // An empty list is a valid choice and does not turn into the default of all categories.
        QTest::newRow("categories empty") << "app.scheduledCategories" << QVariant(QVariantList{}) << "scheduledCategories"
                                          << QVariant(QStringList{});
        // One item that is not text rejects the whole list: the result is all 11 categories, not
        // just "logs".
        QTest::newRow("categories with a number") << "app.scheduledCategories" << QVariant(QVariantList{"logs", 3})
                                                  << "scheduledCategories" << QVariant(AppSettings::allScheduledCategories());
        QTest::newRow("categories subset") << "app.scheduledCategories" << QVariant(QStringList{"logs", "trash"})
                                           << "scheduledCategories" << QVariant(QStringList{"logs", "trash"});
    }
    void storedValuesAndMistypedOnes()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        // Has to come before shared(), which reads the store only when it creates the settings.
        defaults().setValue(key, stored);
        // Reading by property name lets one test serve every type. A misspelt name gives an
        // invalid QVariant and fails the comparison.
        const QVariant actual = AppSettings::shared().property(property.toLatin1());
        QCOMPARE(actual, expected);
    }

    // An invalid QVariant in a row stands for a key that is absent. The reset is skipped only for
    // a flag stored as a real bool true; the text "true" does not count.
    void glassResetsOnce_data()
    {
        QTest::addColumn<QVariant>("glassV2");
        QTest::addColumn<QVariant>("glass");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("writesGlass");
        QTest::newRow("first start after the change") << QVariant() << QVariant(0.4) << 0.85 << true;
        QTest::newRow("flag false") << QVariant(false) << QVariant(0.4) << 0.85 << true;
        QTest::newRow("flag as text") << QVariant("true") << QVariant(0.4) << 0.85 << true;
        QTest::newRow("already reset") << QVariant(true) << QVariant(0.4) << 0.4 << false;
        QTest::newRow("already reset, glass absent") << QVariant(true) << QVariant() << 0.85 << false;
        QTest::newRow("already reset, glass text") << QVariant(true) << QVariant("x") << 0.85 << false;
    }
    void glassResetsOnce()
    {
        QFETCH(QVariant, glassV2);
        QFETCH(QVariant, glass);
        QFETCH(double, expected);
        QFETCH(bool, writesGlass);
        defaults().setValue("app.glassV2", glassV2);
        defaults().setValue("app.glass", glass);
        // Set up after the row's own writes and before shared(), so it records only what creating
        // the settings writes.
        QSignalSpy writes(&defaults(), &UserDefaults::changed);
        QCOMPARE(AppSettings::shared().glass(), expected);
        // The signal carries the key, so the glass write can be told from that of the flag. With
        // no flag and 0.4 stored, 0.85 is written over it.
        QCOMPARE(writes.contains(QVariantList{"app.glass"}), writesGlass);
        if (writesGlass) {
            QCOMPARE(defaults().doubleValue("app.glass"), std::optional<double>(0.85));
            QCOMPARE(defaults().boolValue("app.glassV2"), std::optional<bool>(true));
        } else {
            // With the flag set, the stored value stays as it was: the text "x" remains in the
            // store although glass() gives 0.85.
            QCOMPARE(defaults().value("app.glass"), glass);
        }
    }

    void lastScheduledScanIsWrittenBack()
    {
        defaults().setValue("app.lastScheduledScan", "yesterday");
        QVERIFY(!AppSettings::shared().lastScheduledScan().isValid());
        // A value that is no date is not just ignored: creating the settings removes the key.
        QVERIFY(!defaults().contains("app.lastScheduledScan"));

        // Without this, shared() would still be the object that read "yesterday", and the date
        // stored next would go unseen.
        TestSandbox::current()->reset();
        const QDateTime when(QDate(2026, 11, 30), QTime(12, 0), Qt::UTC);
        defaults().setValue("app.lastScheduledScan", when);
        QCOMPARE(AppSettings::shared().lastScheduledScan(), when);
        QCOMPARE(defaults().dateValue("app.lastScheduledScan"), std::optional<QDateTime>(when));

        // An invalid date means none, and setting it removes the key instead of storing an empty
        // value.
        AppSettings::shared().setLastScheduledScan(QDateTime());
        QVERIFY(!defaults().contains("app.lastScheduledScan"));
    }

    void everyAssignmentWritesAndSignals()
    {
        AppSettings &s = AppSettings::shared();
        QSignalSpy changed(&s, &AppSettings::keepInMenuBarChanged);
        QVERIFY(!defaults().contains("app.keepInMenuBar"));
        // The setter does not compare with the current value: true over true still signals once
        // and stores the key, which was absent until now.
        s.setKeepInMenuBar(true); // unchanged value
        QCOMPARE(changed.count(), 1);
        QCOMPARE(defaults().boolValue("app.keepInMenuBar"), std::optional<bool>(true));

        s.setThemeRaw("Light");
        QCOMPARE(defaults().stringValue("app.theme"), std::optional<QString>("Light"));
        s.setThemeRaw("purple"); // not a theme: ignored
        QCOMPARE(s.theme(), AppTheme::light);
        s.setScheduledCategories({"logs"});
        QCOMPARE(defaults().stringListValue("app.scheduledCategories"), std::optional<QStringList>(QStringList{"logs"}));
        // This key and the privacy one are shorter than their property names, so they cannot be
        // derived from them; another key would lose what users have stored.
        s.setMalwareScanningEnabled(false);
        QCOMPARE(defaults().boolValue("app.malwareScanning"), std::optional<bool>(false));
        s.setPrivacyIncludeLeftovers(true);
        QCOMPARE(defaults().boolValue("app.privacyLeftovers"), std::optional<bool>(true));

        // Not read back after creation.
        defaults().setValue("app.userName", "Changed elsewhere");
        QCOMPARE(s.userName(), QString());
    }

    void launchAtLoginCallsTheServiceOnlyOnChange()
    {
        FakeLoginItemService &service = fake<FakeLoginItemService>();
        // Must be set before shared(), which takes launchAtLogin from the service.
        service.state = LoginItemService::Enabled;
        AppSettings &s = AppSettings::shared();
        QCOMPARE(s.launchAtLogin(), true);
        // A marker: it is still there after the next call, so assigning the state the service
        // already has neither calls it nor clears the error.
        s.setLoginItemError("earlier");
        s.setLaunchAtLogin(true);
        QCOMPARE(service.registerCalls + service.unregisterCalls, 0);
        QCOMPARE(s.loginItemError(), QStringLiteral("earlier"));

        service.failure = QStringLiteral("denied");
        s.setLaunchAtLogin(false);
        QCOMPARE(service.unregisterCalls, 1);
        QCOMPARE(s.launchAtLogin(), false); // keeps the assigned value
        QCOMPARE(s.loginItemError(), QStringLiteral("denied"));

        service.failure.reset();
        // The property is already false from the failed attempt, yet the service is asked again.
        // The property's own value therefore does not decide whether to call, and a failed change
        // can be retried by assigning the same value.
        s.setLaunchAtLogin(false);
        QCOMPARE(service.unregisterCalls, 2);
        QVERIFY(s.loginItemError().isEmpty());
        QCOMPARE(service.state, int(LoginItemService::NotRegistered));
        // The service alone keeps this state; a copy in the store could come to disagree with it.
        QVERIFY(!defaults().contains("app.launchAtLogin"));
    }
};

BRINMOOR_TEST_MAIN(TestAppSettings)
#include "tst_app_settings.moc"
