#include "FakeServices.h"
#include "GermanScreenCheck.h"
#include "QmlHarness.h"
#include "QuickTree.h"
#include "SettingsScreen.h"
#include "TestMain.h"

#include "app/MainWindowModel.h"
#include "app/ModuleRegistration.h"
#include "menubar/sheets/SuccessViewModel.h"
#include "menubar/sheets/VitalsViewModel.h"
#include "navigation/AppRouter.h"
#include "navigation/Module.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settings/Localization.h"

#include <QQuickItem>

// Every screen in German shows no English text that has a German one in the table, no
// number, size or date in its English form and no text of the table cut short: each
// module of the main window (in demo mode, before and after its scan), the maintenance
// card, the progress and vitals sheets and every tab of the settings window. Texts of the
// table whose English and German read the same ("Status", "Flatpak") and texts from
// outside are no finding.
class TestGermanScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        TestSandbox::current()->reset();
        AppRouter::resetShared();
        AppSettings::shared().setOnboarded(true);
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        UserDefaults::standard().setValue(QStringLiteral("demo.mode"), true);
        registerModuleViewModels();
    }
    void cleanup()
    {
        AppSettings::shared().setThemeRaw(QStringLiteral("System"));
        UserDefaults::standard().setValue(QStringLiteral("demo.mode"), false);
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }

    // The finder itself: what it must catch and what it must leave alone.
    void findsWhatAGermanScreenMustNotShow_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<int>("findings");
        QTest::newRow("English table text") << "Text { text: \"Recommended quick fixes\" }" << 1;
        QTest::newRow("German table text") << "Text { text: \"Empfohlene Schnellkorrekturen\" }" << 0;
        QTest::newRow("rate with a point") << "Text { text: \"34.7 MB/s\" }" << 1;
        QTest::newRow("rate with a comma") << "Text { text: \"34,7 MB/s\" }" << 0;
        QTest::newRow("bare fraction") << "Text { text: \"4.05\" }" << 1;
        QTest::newRow("English bytes") << "Text { text: \"152 bytes\" }" << 1;
        QTest::newRow("English date") << "Text { text: \"Zuletzt: Dec 18, 2026, 1:24 AM\" }" << 1;
        QTest::newRow("German date") << "Text { text: \"18. Dez. 2026 um 01:24\" }" << 0;
        QTest::newRow("version and address") << "Text { text: \"4.2.1 · 127.0.0.1\" }" << 0;
        QTest::newRow("a version alone") << "Text { text: \"4.4\" }" << 0;
        QTest::newRow("label cut short") << "Text { width: 40; elide: Text.ElideRight; text: \"Benutzerordner\" }" << 1;
        QTest::newRow("filled label cut short")
            << "Text { width: 60; elide: Text.ElideRight; text: \"Diesen Ordner durchsuchen\" }" << 1;
        QTest::newRow("relative date cut short")
            << "Text { width: 40; elide: Text.ElideLeft; text: \"vor 2 Monaten\" }" << 1;
        QTest::newRow("file name cut short") << "Text { width: 40; elide: Text.ElideRight; text: \"holiday-2026.jpg\" }"
                                             << 0;
        QTest::newRow("hidden") << "Text { visible: false; text: \"34.7 MB/s\" }" << 0;
    }
    void findsWhatAGermanScreenMustNotShow()
    {
        QFETCH(QString, qml);
        QFETCH(int, findings);
        QmlHarness harness;
        QQuickItem *text = harness.createFromSource(("import QtQuick\n" + qml).toUtf8());
        QVERIFY2(text, qPrintable(harness.report()));
        harness.settle(50);
        const QStringList found = GermanScreenCheck::findings(text, QStringLiteral("probe"));
        QVERIFY2(found.size() == findings, qPrintable(found.join('\n')));
    }

    // The window as it first opens, and at the smallest size it can be given: the
    // content pane is narrowest there.
    void everyModule_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("as it opens") << QSize(1100, 680);
        QTest::newRow("smallest") << QSize(1024, 560);
    }
    void everyModule()
    {
        QFETCH(QSize, size);
        AppSettings::shared().setThemeRaw(QStringLiteral("Dark"));
        QmlHarness qml;
        QQuickItem *view = qml.create(QStringLiteral("ContentView"), {}, size);
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(size));
        auto *model = view->property("model").value<MainWindowModel *>();
        QVERIFY(model);
        model->setVolume(true, 994.7e9, 412.4e9);
        QStringList found;
        for (Module module : Modules::allCases()) {
            const QString raw = Modules::rawValue(module);
            model->setSelectionRaw(raw);
            qml.settle(200);
            found << GermanScreenCheck::findings(view, raw);
            // Its results too: a demo scan fills the screen with samples.
            if (QObject *vm = model->viewModel(raw)) {
                bool started = QMetaObject::invokeMethod(vm, "scan");
                if (!started)
                    started = QMetaObject::invokeMethod(vm, "startScan");
                if (started) {
                    for (int i = 0; i < 20; ++i)
                        qml.settle(100);
                    found << GermanScreenCheck::findings(view, raw + QStringLiteral(" (results)"));
                }
            }
            qml.screenshot(view, QStringLiteral("german-dark-") + QString(raw).replace(' ', '-').replace('&', QStringLiteral("and")));
        }
        // Smart Scan's result after a clean, with its question to empty the Trash.
        model->setSelectionRaw(QStringLiteral("Smart Scan"));
        QObject *smart = model->viewModel(QStringLiteral("Smart Scan"));
        QVERIFY(smart);
        QVERIFY(QMetaObject::invokeMethod(smart, "clean", Q_ARG(bool, false)));
        qml.settle(300);
        QCOMPARE(smart->property("state").toString(), QStringLiteral("done"));
        found << GermanScreenCheck::findings(view, QStringLiteral("Smart Scan (cleaned)"));
        qml.screenshot(view, QStringLiteral("german-dark-Smart-Scan-cleaned"));
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    }

    void maintenanceCard()
    {
        QmlHarness qml;
        MainWindowModel window;
        QObject *vm = window.viewModel(Modules::rawValue(Module::optimization));
        QVERIFY(vm);
        QQuickItem *card = qml.create(QStringLiteral("OptimizationMaintenanceCard"),
                                      {{QStringLiteral("vm"), QVariant::fromValue(vm)}}, QSize(800, 700));
        QVERIFY2(card, qPrintable(qml.report()));
        card->setWidth(800);
        qml.settle(100);
        const QStringList found = GermanScreenCheck::findings(card, QStringLiteral("maintenance card"));
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    }

    // The sheets the pop-up opens: the progress sheet and the vitals sheet.
    void sheets()
    {
        // The view models outlive the screens that show them.
        SuccessViewModel progress;
        VitalsViewModel vitals;
        QmlHarness qml;
        QStringList found;
        const QList<std::pair<QString, QVariant>> sheets{{QStringLiteral("SuccessView"), QVariant::fromValue(&progress)},
                                                         {QStringLiteral("VitalsView"), QVariant::fromValue(&vitals)}};
        for (const auto &[name, vm] : sheets) {
            QQuickItem *view = qml.create(name, {{QStringLiteral("vm"), vm}}, QSize(760, 900));
            QVERIFY2(view, qPrintable(qml.report()));
            qml.settle(200);
            found << GermanScreenCheck::findings(view, name);
            qml.screenshot(view, QStringLiteral("german-") + name);
        }
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    }

    void everySettingsTab()
    {
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        QStringList found;
        for (const QString tab : {"general", "zelvie", "scanning", "data", "fda", "about"}) {
            s.select(tab);
            found << GermanScreenCheck::findings(s.view, QStringLiteral("settings ") + tab);
            s.qml.screenshot(s.view, QStringLiteral("german-settings-") + tab);
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    }
};

BRINMOOR_TEST_MAIN(TestGermanScreens)
#include "tst_german_screens.moc"
