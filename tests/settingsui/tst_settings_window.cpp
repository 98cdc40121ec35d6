/*
 * Loads the real settings scenes and compares what the controls show with what the preference
 * store and the shared settings objects hold. A typical test puts its starting values into the
 * shared objects, loads a screen, works a control found by its object name, lets the scene settle
 * and then reads both sides. The shared objects and the fakes live as long as the process, so a
 * value has to be set before the screen is loaded, and an object that has already read the store
 * is dropped with its reset call before a changed key counts. Functions ending in _data fill the
 * rows for the test of the same name.
 */
#include "FakeServices.h"
#include "LocalHttpServer.h"
#include "SettingsScreen.h"
#include "TestMain.h"

#include "platform/UserDefaults.h"
#include "settings/SystemServices.h"
#include "ui/Theme.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QSignalSpy>

#include <sodium.h>

namespace {

// A feed manifest for `version`, signed with a key made for the test; the updater is
// told to trust that key.
QByteArray signedManifest(const QString &version, const QString &downloadURL)
{
    // A call has a side effect on the shared updater: the new public key goes there at once, so a
    // manifest made by an earlier call no longer matches. The secret key lives on the stack and is
    // gone when the function returns.
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    BrinmoorUpdater::shared().setPublicKeyBase64(
        QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(publicKey), sizeof publicKey).toBase64()));
    BrinmoorUpdater::Manifest manifest;
    manifest.version = version;
    manifest.downloadURL = downloadURL;
    // Sixty-four hex digits give the digest the right shape. It matches no archive, which is
    // enough here because the test ends as soon as installing has started.
    manifest.sha256 = QString(64, QLatin1Char('a'));
    // The message is built from the fields, so they have to be set before this call. The notes
    // stay unset and are left out of the JSON below as well, which keeps the signed bytes and the
    // checked bytes the same.
    const QByteArray message = BrinmoorUpdater::signedMessage(manifest);
    unsigned char signature[crypto_sign_BYTES];
    // The null argument declines the signature's length; a detached signature fills the whole
    // array of crypto_sign_BYTES.
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char *>(message.constData()),
                         size_t(message.size()), secretKey);
    // The values must be the very ones that were signed. The digest is read back from the manifest
    // for that reason, and the raw signature travels as Base64 text.
    QJsonObject json{{"version", version},
                     {"downloadURL", downloadURL},
                     {"sha256", *manifest.sha256},
                     {"signature", QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(signature),
                                                                  sizeof signature).toBase64())}};
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

} // namespace

// Qt Test calls init before and cleanup after each data row, not once per function, so two rows of
// one test do not inherit a home from each other.
class TestSettingsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The fakes go in before any screen exists. sodium_init returns 0 on the first call and 1
        // when the library was ready already, so both count as success and a negative value is the
        // failure.
        TestSandbox::installFakeServices();
        QVERIFY(sodium_init() >= 0);
    }
    void init()
    {
        SettingsScreen::freshHome();
        // Assigning a newly made fake clears its state, its failure text and its call counter
        // together. The object itself outlives the test, so without this startupStatus could not
        // expect exactly one registration.
        fake<FakeLoginItemService>() = FakeLoginItemService();
    }
    // Runs after a failed row too, since Qt Test calls cleanup either way; the shared controller
    // is told to let go of its window before the next row begins.
    void cleanup() { AISettingsWindowController::shared().releaseWindow(); }

    // The window itself: a fixed 580 by 480 under the window manager's title bar, the
    // General tab first.
    void windowIsFixedSize()
    {
        QmlHarness qml;
        QQuickItem *content = qml.create("SettingsWindow");
        QVERIFY2(content && qml.clean(), qPrintable(qml.report()));
        QQuickWindow *window = content->window();
        QCOMPARE(window->size(), QSize(580, 480));
        // The equal minimum and maximum are what fix the window. The size compared above would on
        // its own be a starting value that the user could change.
        QCOMPARE(window->minimumSize(), QSize(580, 480));
        QCOMPARE(window->maximumSize(), QSize(580, 480));
        QVERIFY(!(window->flags() & Qt::FramelessWindowHint));
        // The cast gives null when the property is missing or holds another type, so the pointer
        // is checked before the selected tab is read.
        auto *vm = window->property("vm").value<SettingsViewModel *>();
        QVERIFY(vm);
        QCOMPARE(vm->selectedTab(), QStringLiteral("general"));
        QList<QQuickItem *> tabs;
        visualTree(content, tabs);
        QVERIFY(std::any_of(tabs.begin(), tabs.end(), [](QQuickItem *i) { return i->objectName() == "generalTab"; }));
    }

    // A first start on an empty home shows the defaults of every General control.
    void firstStartDefaults()
    {
        // The stored key and the object in memory both have to forget the language. Removing the
        // key alone would leave shared settings that may have read it earlier, and the picker
        // below could not be expected to show System.
        UserDefaults::standard().remove("app.language");
        AppSettings::resetShared();
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        QVERIFY(s.shown("generalTab"));
        QVERIFY(s.isOn("maskSwitch"));
        QCOMPARE(s.text("themeCaption"), QStringLiteral("Brinmoor always uses the dark appearance."));
        QCOMPARE(s.item("themePicker")->property("selection").toString(), QStringLiteral("Dark"));
        // The two lists run in parallel: entry i of the labels belongs to entry i of the control
        // names, so a new control needs an entry at the same place in both.
        const QStringList labels{"Window glass clarity 85%", "Popup clarity 80%", "Window tint 12%", "Popup tint 12%"};
        const QStringList settings{"glass", "popupClarity", "windowTint", "popupTint"};
        for (int i = 0; i < settings.size(); ++i)
            QCOMPARE(s.item("appearance_" + settings[i])->property("label").toString(), labels[i]);
        QCOMPARE(s.item("languagePicker")->property("currentText").toString(), QStringLiteral("System"));
        for (const char *name : {"menuBarSwitch", "soundsSwitch"})
            QVERIFY2(s.isOn(name), name);
        // Read from the settings and not from a switch, because the switch exists only on a system
        // with a dock. The store lookups further down are read the same way for the same reason.
        QVERIFY(AppSettings::shared().keepInDock());
        QCOMPARE(s.item("metricPicker")->property("currentText").toString(), QStringLiteral("Icon only"));
        QVERIFY(!s.isOn("compactSwitch"));
        QStringList limits;
        // The labels are compared as one ordered list: 95°C for the temperature, 10GB for the
        // disk, 85% for the processor and 15% for the battery. A changed order of the rows fails
        // here just as a changed default does.
        for (QQuickItem *label : visibleNamed(s.view, "limitLabel"))
            limits << label->property("text").toString();
        QCOMPARE(limits, (QStringList{"95°C", "10GB", "85%", "15%"}));
        QVERIFY(s.isOn("autoUpdateSwitch"));
        QVERIFY(AppSettings::shared().storeLookupsEnabled());
        QVERIFY2(s.qml.clean(), qPrintable(s.qml.report()));
    }

    // The dock switch, the button to the system's access pane, the store lookups and the
    // system version the program needs are there only where the system has a dock, such
    // a pane, a store and a version number (none on Linux); the button opens the pane.
    void controlsFollowTheSystem_data()
    {
        QTest::addColumn<bool>("dock");
        QTest::addColumn<bool>("pane");
        QTest::addColumn<bool>("store");
        QTest::addColumn<QString>("language");
        QTest::newRow("neither") << false << false << false << "en";
        // The German row expects the same controls as the row before it. Controls are found by
        // object name, so the language changes the texts and the screenshots but not the lookups.
        QTest::newRow("neither-de") << false << false << false << "de";
        QTest::newRow("dock only") << true << false << false << "en";
        QTest::newRow("dock and pane") << true << true << true << "en";
    }
    void controlsFollowTheSystem()
    {
        QFETCH(bool, dock);
        QFETCH(bool, pane);
        QFETCH(bool, store);
        QFETCH(QString, language);
        AppSettings::shared().setLanguage(language);
        FakeSystemFeatures &system = fake<FakeSystemFeatures>();
        // Assigning a fresh fake also sets the count of opened panes to zero, which the comparison
        // with 1 or 0 below depends on. The row's values follow before the screen is loaded, so
        // the controls are built for this system from the start.
        system = FakeSystemFeatures();
        system.dock = dock;
        system.privacySettings = pane;
        system.appStore = store;
        // The version is tied to the store column: 14.0 with a store, an empty text without one.
        // An empty text stands for a system that names no version, and the About tab then has no
        // line for it.
        system.minimumVersion = store ? QStringLiteral("14.0") : QString();
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        // Comparing the presence with the flag checks both directions: a missing control where it
        // is wanted and a control that should not be there.
        QCOMPARE(s.shown("dockSwitch") != nullptr, dock);
        QCOMPARE(s.shown("dockCaption") != nullptr, dock);
        QVERIFY(s.shown("menuBarSwitch") && s.shown("soundsSwitch"));
        s.scrollTo("behaviorSection");
        // The row's tag becomes part of the file name and its blanks become hyphens, so the row
        // "dock and pane" saves settings-behavior-dock-and-pane.
        s.screenshot(QStringLiteral("settings-behavior-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        if (dock) {
            // The setting starts switched on, as firstStartDefaults shows, so one flip has to turn
            // it off.
            QVERIFY(s.flip("dockSwitch"));
            QVERIFY(!AppSettings::shared().keepInDock());
        }
        s.select("fda");
        QCOMPARE(s.shown("openSettings") != nullptr, pane);
        // press reports whether there was a button to press. Without a pane it must answer false,
        // and the counter below must stay at 0.
        QCOMPARE(s.press("openSettings"), pane);
        QCOMPARE(system.privacySettingsOpened, pane ? 1 : 0);
        s.scrollTo("statusSection");
        s.screenshot(QStringLiteral("settings-fda-status-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        s.select("general");
        QCOMPARE(s.shown("storeLookupsSwitch") != nullptr, store);
        QCOMPARE(s.shown("storeLookupsCaption") != nullptr, store);
        s.select("about");
        QCOMPARE(s.shown("requires") != nullptr, store);
        if (store)
            QCOMPARE(s.text("requires"), QStringLiteral("Requires system version 14.0 or later."));
        QVERIFY2(s.qml.clean(), qPrintable(s.qml.report()));
        // The reference points at the fake that the whole process shares, so the row hands it back
        // with its default values.
        system = FakeSystemFeatures();
    }

    // The percentage is cut, not rounded. 0.129 gives 12.9 and so 12; 0.57 times 100 is slightly
    // below 57 in binary floating point and gives 56. Rounding would turn these two rows into 13
    // and 57.
    void sliderLabels_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("percent");
        QTest::newRow("0.85") << 0.85 << 85;
        QTest::newRow("tint at its end") << 0.5 << 50;
        QTest::newRow("0.129") << 0.129 << 12;
        QTest::newRow("just below a whole number") << 0.57 << 56;
    }
    void sliderLabels()
    {
        QFETCH(double, value);
        QFETCH(int, percent);
        // The number and the finished text are checked without a window first, so a failure here
        // points at the arithmetic and a later one at the binding in the scene.
        QCOMPARE(SettingsViewModel::percent(value), percent);
        QCOMPARE(SettingsViewModel::percentLabel("settings.appearance.glass", value),
                 QStringLiteral("Window glass clarity %1%").arg(percent));
        // The label follows the slider live.
        AppSettings::shared().setWindowTint(value);
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        QCOMPARE(s.item("appearance_windowTint")->property("label").toString(),
                 QStringLiteral("Window tint %1%").arg(percent));
    }

    void themeCaption_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("caption");
        // The tag says Automatic, but the value passed to the picker and stored is System.
        QTest::newRow("Automatic") << "System" << "Follows the system appearance.";
        QTest::newRow("Light") << "Light" << "Brinmoor always uses the light appearance.";
        QTest::newRow("Dark") << "Dark" << "Brinmoor always uses the dark appearance.";
    }
    void themeCaption()
    {
        QFETCH(QString, theme);
        QFETCH(QString, caption);
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        // Sends the picker's own signal, as a choice by the user would. The argument is wrapped in
        // a QVariant because the signal's parameter has no fixed type; a plain string argument
        // would not match its signature.
        QMetaObject::invokeMethod(s.item("themePicker"), "activated", Q_ARG(QVariant, theme));
        s.qml.settle();
        // The choice has to arrive in three places: the settings in memory, the preference store
        // and the caption on the screen.
        QCOMPARE(AppSettings::shared().themeRaw(), theme);
        QCOMPARE(UserDefaults::standard().value("app.theme").toString(), theme);
        QCOMPARE(s.text("themeCaption"), caption);
    }

    // The label does no clamping and no rounding: 120 stays 120 although the slider ends at 110,
    // and 14.9 becomes 14.
    void limitLabel_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("label");
        QTest::newRow("temperature") << 85.0 << "°C" << "85°C";
        QTest::newRow("battery") << 5.0 << "%" << "5%";
        QTest::newRow("above the range") << 120.0 << "°C" << "120°C";
        QTest::newRow("truncated") << 14.9 << "GB" << "14GB";
    }
    void limitLabel()
    {
        QFETCH(double, value);
        QFETCH(QString, suffix);
        QFETCH(QString, label);
        QCOMPARE(SettingsViewModel::limitLabel(value, suffix), label);
    }

    // A stored limit outside the slider's range is shown as stored and stays stored
    // until the user moves the slider.
    void storedLimitOutsideTheRange()
    {
        // The value is written straight into the store and the alert center is dropped afterwards,
        // so the next use reads 120. Going through its setter would not show how a value already
        // stored is treated.
        UserDefaults::standard().setValue("app.alert.temperatureC", 120.0);
        AlertCenter::resetShared();
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        QQuickItem *row = s.shown("alert_temperature");
        QCOMPARE(s.inside(row, "limitLabel")->property("text").toString(), QStringLiteral("120°C"));
        // Loading the screen gives the slider a value beyond its end. Neither the limit in memory
        // nor the stored one may be replaced by the slider's own bounded value.
        QCOMPARE(AlertCenter::shared().temperatureLimit(), 120.0);
        QCOMPARE(UserDefaults::standard().value("app.alert.temperatureC").toDouble(), 120.0);
        QQuickItem *slider = s.inside(row, "limitSlider");
        // The slider holds its upper end, 110, for the stored 120. One step of 1 down therefore
        // gives 109 and not 119.
        QMetaObject::invokeMethod(slider, "decrease");
        // Calling decrease from code changes the value but does not send moved, which Qt Quick
        // sends for a user's action. The test sends it so that the new value is taken over as a
        // limit.
        QMetaObject::invokeMethod(slider, "moved");
        s.qml.settle();
        QCOMPARE(AlertCenter::shared().temperatureLimit(), 109.0);
        QCOMPARE(s.inside(row, "limitLabel")->property("text").toString(), QStringLiteral("109°C"));
    }

    // Each span is a whole number of steps, such as 10 steps of 5 from 50 to 100 and 7 steps of 5
    // from 5 to 40, so stepping from the lower end reaches the upper end exactly.
    void sliderSteps_data()
    {
        QTest::addColumn<QString>("alert");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("step");
        QTest::newRow("temperature") << "temperature" << 70.0 << 110.0 << 1.0;
        QTest::newRow("disk") << "disk" << 2.0 << 60.0 << 1.0;
        QTest::newRow("cpu") << "cpu" << 50.0 << 100.0 << 5.0;
        QTest::newRow("battery") << "battery" << 5.0 << 40.0 << 5.0;
    }
    void sliderSteps()
    {
        QFETCH(QString, alert);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(double, step);
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        QQuickItem *slider = s.inside(s.shown("alert_" + alert), "limitSlider");
        QVERIFY(slider);
        QCOMPARE(slider->property("from").toDouble(), from);
        QCOMPARE(slider->property("to").toDouble(), to);
        QCOMPARE(slider->property("stepSize").toDouble(), step);
        // From the lower end, one step up and one step down again.
        slider->setProperty("value", from);
        // One increase takes the temperature from 70 to 71 and the processor limit from 50 to 55.
        QMetaObject::invokeMethod(slider, "increase");
        QCOMPARE(slider->property("value").toDouble(), from + step);
        QCOMPARE(slider->property("snapMode").toInt(), 1); // SnapAlways: a drag lands on a step
    }

    // Turning an alert off hides only its limit row; on again shows the same limit.
    void alertSwitchHidesItsRow()
    {
        // 88 differs from the default of 95, so the last comparison can tell a kept limit from one
        // that was set back.
        AlertCenter::shared().setTemperatureLimit(88);
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        QQuickItem *temperature = s.shown("alert_temperature");
        QVERIFY(s.flip(s.inside(temperature, "alertSwitch")));
        QVERIFY(!AlertCenter::shared().temperatureEnabled());
        QCOMPARE(UserDefaults::standard().value("app.alert.temperature").toBool(), false);
        QVERIFY(!s.inside(temperature, "limitRow"));
        // Four alerts have a limit row; with the temperature's hidden, three must remain.
        QCOMPARE(visibleNamed(s.view, "limitRow").size(), 3);
        QVERIFY(s.flip(s.inside(temperature, "alertSwitch")));
        // The label is looked up anew because its row was away in between; a pointer taken before
        // the first flip might not belong to what is shown now.
        QCOMPARE(s.inside(temperature, "limitLabel")->property("text").toString(), QStringLiteral("88°C"));
        QCOMPARE(AlertCenter::shared().temperatureLimit(), 88.0);
    }

    // The picker appends the new folders in the order chosen, saving after each, and
    // skips what is excluded already; only excluded folders store nothing.
    void excludedFolderPicker()
    {
        const QString a = TestSandbox::current()->path("A");
        const QString b = TestSandbox::current()->path("B");
        const QString c = TestSandbox::current()->path("C");
        ScanExclusions::shared().setPaths({a});
        SettingsViewModel vm;
        // The spy is made after the first folder was set, so that write is not in its count.
        QSignalSpy written(&UserDefaults::standard(), &UserDefaults::changed);
        // B comes with a trailing slash and is expected without it. A is excluded already and is
        // passed over, so B and C account for the two writes counted below.
        vm.addExcludedFolders({QUrl::fromLocalFile(b + "/"), QUrl::fromLocalFile(a), QUrl::fromLocalFile(c)});
        QCOMPARE(ScanExclusions::shared().paths(), (QStringList{a, b, c}));
        QCOMPARE(UserDefaults::standard().stringListValue("app.scanExclusions").value_or(QStringList()),
                 (QStringList{a, b, c}));
        QCOMPARE(written.count(), 2);
        written.clear();
        // Both folders are on the list by now, so the store must not be written even once. A write
        // of the same list would still be counted as a change.
        vm.addExcludedFolders({QUrl::fromLocalFile(c), QUrl::fromLocalFile(a)});
        QCOMPARE(written.count(), 0);
        QCOMPARE(ScanExclusions::shared().paths(), (QStringList{a, b, c}));
    }

    // Deutsch relabels every tab and text at once; the selected tab stays.
    void switchingToGerman()
    {
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        QQuickItem *picker = s.item("languagePicker");
        // Here the signal carries an index, and 2 is the entry that reads Deutsch.
        QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 2));
        s.qml.settle(100);
        QCOMPARE(AppSettings::shared().language(), QStringLiteral("de"));
        QStringList labels;
        for (QQuickItem *label : visibleNamed(s.view, "tabLabel"))
            labels << label->property("text").toString();
        QCOMPARE(labels, (QStringList{"Allgemein", "Zelvie", "Scannen", "Daten", "Dateizugriff", "Über"}));
        // The selection is kept under the tab's fixed name and not under its label, which is why
        // it survives the relabelling.
        QCOMPARE(s.vm.selectedTab(), QStringLiteral("general"));
        QVERIFY(s.shown("generalTab"));
        QCOMPARE(s.item("privacySection")->property("title").toString(), QStringLiteral("Datenschutz"));
        QCOMPARE(s.text("themeCaption"), QStringLiteral("Brinmoor verwendet immer das Erscheinungsbild „dunkel“."));
        QCOMPARE(s.item("languagePicker")->property("currentText").toString(), QStringLiteral("Deutsch"));
        QVERIFY2(s.qml.clean(), qPrintable(s.qml.report()));
        // Another tab keeps its place through a change of language too.
        s.select("data");
        // The change back comes through the settings and not through the picker, so the screen has
        // to follow a language set elsewhere too.
        AppSettings::shared().setLanguage("en");
        s.qml.settle(100);
        QVERIFY(s.shown("dataTab"));
        QCOMPARE(s.item("tab_data")->findChild<QQuickItem *>("tabLabel")->property("text").toString(), QStringLiteral("Data"));
    }

    // Startup with the fake login item: the approval status, then a failure in orange.
    void startupStatus()
    {
        FakeLoginItemService &login = fake<FakeLoginItemService>();
        login.state = LoginItemService::RequiresApproval;
        // The settings are dropped after the fake got its state, so the ones made next start from
        // a login item that is waiting for approval.
        AppSettings::resetShared();
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        QCOMPARE(s.text("startupStatus"), QStringLiteral("Status: Waiting for approval in System Settings"));
        // Waiting for approval is a status of its own and does not count as a failure.
        QVERIFY(!s.vm.startupFailed());
        login.state = LoginItemService::NotRegistered;
        // With a failure text set the fake refuses the registration. The call is still counted, so
        // the 1 below shows that the switch did ask.
        login.failure = QStringLiteral("The autostart folder is not writable.");
        QVERIFY(s.flip("loginSwitch"));
        QCOMPARE(login.registerCalls, 1);
        QVERIFY(s.isOn("loginSwitch")); // keeps the position the user gave it
        QCOMPARE(s.text("startupStatus"), QStringLiteral("The autostart folder is not writable."));
        QCOMPARE(s.item("startupStatus")->property("color").value<QColor>(), Theme::shared().systemOrange());
        // The switch stayed on after the failure. The first flip therefore turns it off, and the
        // second turns it on again and registers, this time without a failure.
        login.failure.reset();
        QVERIFY(s.flip("loginSwitch"));
        QVERIFY(s.flip("loginSwitch"));
        QCOMPARE(s.text("startupStatus"), QStringLiteral("Status: Enabled"));
    }

    // Check now against a local feed: the available version with its Install button,
    // which goes once installing starts.
    void checkNowOffersTheUpdate()
    {
        LocalHttpServer server;
        // The same manifest is the answer to every request, the one for the archive included. That
        // does no harm because the test looks at the start of the install and not at its end.
        server.setFallback(LocalHttpServer::Response::json(
            200, signedManifest("99.1", server.url("/Brinmoor-99.1.zip"))));
        BrinmoorUpdater::shared().setFeedURL(server.url("/feed.json"));
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        QVERIFY(!s.shown("install"));
        QVERIFY(s.press("checkNow"));
        // The answer comes over a real local connection, so the status is polled until it arrives
        // instead of being read once.
        QTRY_COMPARE(BrinmoorUpdater::shared().statusName(), QStringLiteral("available"));
        s.qml.settle();
        QCOMPARE(s.text("updateStatus"), QStringLiteral("Version 99.1 is available."));
        QVERIFY(s.shown("install"));
        QCOMPARE(s.text("install"), QStringLiteral("Install 99.1"));
        QVERIFY(!s.shown("copyError"));
        // Made after the check has finished, so the changes it counts come from the press on
        // Install.
        QSignalSpy statuses(&BrinmoorUpdater::shared(), &BrinmoorUpdater::statusChanged);
        QVERIFY(s.press("install"));
        QVERIFY(!statuses.isEmpty());
        QVERIFY(!s.shown("install"));
    }

    // An empty feed address fails with its sentence and the copy button, which leaves
    // exactly that sentence on the clipboard.
    void emptyFeedAndTheCopyButton()
    {
        BrinmoorUpdater::shared().setFeedURL(QString());
        // Other text goes onto the clipboard first; otherwise the sentence left by an earlier run
        // could pass for a successful copy.
        QGuiApplication::clipboard()->setText("something else");
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        QVERIFY(!s.shown("copyError"));
        QVERIFY(s.press("checkNow"));
        // Read without waiting: an empty address is refused within the call, before any request is
        // made.
        QCOMPARE(s.text("updateStatus"), QStringLiteral("Add an update feed URL first."));
        QVERIFY(s.press("copyError"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Add an update feed URL first."));
        // The feed field stores the text as typed.
        QQuickItem *field = s.item("feedField");
        field->setProperty("text", " https://example.org/feed.json");
        // Setting the property from code does not send textEdited, which Qt Quick keeps for the
        // user's typing, so the test sends it. The leading blank has to reach the store unchanged.
        QMetaObject::invokeMethod(field, "textEdited");
        QCOMPARE(UserDefaults::standard().value("app.updateFeedURL").toString(), QStringLiteral(" https://example.org/feed.json"));
    }

    // Screens to compare: the General tab at its top and at the updates with a
    // failure line, and the About tab; light and dark, English and German.
    void screenshots_data() { SettingsScreen::screenshotRows(); }
    void screenshots()
    {
        QFETCH(QString, language);
        QFETCH(QString, theme);
        // Applies the row's language and theme and returns the ending for its file names, so it
        // has to come before the screen is loaded.
        const QString suffix = SettingsScreen::useRow(language, theme);
        BrinmoorUpdater::shared().setFeedURL(QString());
        // A desktop with Flatpak: the switch for its remotes' lookups is shown.
        fake<FakeSystemFeatures>().appStore = true;
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        fake<FakeSystemFeatures>().appStore = false;
        s.screenshot("settings-general-" + suffix);
        QVERIFY(s.press("checkNow"));
        s.scrollTo("updatesSection");
        s.screenshot("settings-updates-" + suffix);
        // The English rows alone take this detour. They prove that a failure already on the screen
        // is worded anew when the language changes.
        if (language == QLatin1String("en")) {
            // The failure line came in English; after a change to German it reads in German.
            AppSettings::shared().setLanguage(QStringLiteral("de"));
            s.qml.settle();
            QCOMPARE(s.text("updateStatus"), QStringLiteral("Gib zuerst eine Update-Feed-URL ein."));
            s.scrollTo("updatesSection");
            s.screenshot("settings-updates-then-de-" + theme.toLower());
            // Back to the row's own language, because the screenshot of the About tab below
            // carries the row's name.
            AppSettings::shared().setLanguage(QStringLiteral("en"));
            s.qml.settle();
        }
        s.select("about");
        QCOMPARE(s.text("appName"), QStringLiteral("Brinmoor"));
        QVERIFY(!s.shown("requires")); // Linux names no system version to require
        QCOMPARE(s.text("version"), QStringLiteral("Version ") + SettingsViewModel::appVersion());
        s.screenshot("settings-about-" + suffix);
        QVERIFY2(s.qml.clean(), qPrintable(s.qml.report()));
    }
};

// The class is declared in a source file, so the moc output has to be included at the end; it
// supplies the meta-object through which Qt Test finds the slots.
BRINMOOR_TEST_MAIN(TestSettingsWindow)
#include "tst_settings_window.moc"
