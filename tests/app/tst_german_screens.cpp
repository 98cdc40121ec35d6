#include "FakeServices.h"
#include "QmlHarness.h"
#include "QuickTree.h"
#include "SettingsScreen.h"
#include "TestMain.h"

#include "app/MainWindowModel.h"
#include "app/ModuleRegistration.h"
#include "navigation/AppRouter.h"
#include "navigation/Module.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settings/Localization.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QQuickItem>
#include <QSet>

// Every screen in German shows no English text that has a German one in the table: each
// module of the main window (in demo mode, before and after its scan), the maintenance
// card and every tab of the settings window. Texts of the table whose English and German
// read the same ("Status", "Flatpak") and texts from outside are no finding.
class TestGermanScreens : public QObject
{
    Q_OBJECT

    // English texts of the table that have a different German text; a German text that
    // happens to read like one of them is left out.
    static QHash<QString, QString> englishWithGerman()
    {
        const auto &table = TextTable::table();
        const TextTable::Language en = table.value(QStringLiteral("en"));
        const TextTable::Language de = table.value(QStringLiteral("de"));
        QSet<QString> german;
        for (auto it = de.begin(); it != de.end(); ++it)
            german.insert(it.value());
        QHash<QString, QString> out;
        for (auto it = en.begin(); it != en.end(); ++it) {
            const QString text = it.value();
            if (text.trimmed().isEmpty() || german.contains(text) || de.value(it.key()) == text)
                continue;
            out.insert(text, it.key());
        }
        return out;
    }

    // The visible texts below the root that are such English texts, with their keys. The
    // names of the folders in the home folder ("Desktop", "Documents") are the user's own
    // names, shown as they are.
    static QStringList englishShown(QQuickItem *root, const QString &where)
    {
        static const QHash<QString, QString> english = englishWithGerman();
        QStringList ownNames = QDir(Folders::home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (auto place : {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
                           QStandardPaths::DownloadLocation, QStandardPaths::PicturesLocation})
            ownNames << QFileInfo(QStandardPaths::writableLocation(place)).fileName();
        QList<QQuickItem *> all;
        visualTree(root, all);
        QStringList found;
        for (QQuickItem *item : std::as_const(all)) {
            if (!item->isVisible() || item->opacity() <= 0.0)
                continue;
            const QVariant text = item->property("text");
            if (text.metaType().id() != QMetaType::QString)
                continue;
            const auto key = english.constFind(text.toString());
            if (key != english.constEnd() && !ownNames.contains(text.toString()))
                found << QStringLiteral("%1: \"%2\" (%3)").arg(where, text.toString(), *key);
        }
        found.removeDuplicates();
        return found;
    }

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

    // The finder itself: an English text of the table in a German screen is caught.
    void findsAnEnglishTextInGerman()
    {
        QmlHarness qml;
        QQuickItem *text = qml.createFromSource("import QtQuick\nText { text: \"Recommended quick fixes\" }");
        QVERIFY2(text, qPrintable(qml.report()));
        QCOMPARE(englishShown(text, QStringLiteral("probe")).size(), 1);
    }

    void everyModule()
    {
        AppSettings::shared().setThemeRaw(QStringLiteral("Dark"));
        QmlHarness qml;
        QQuickItem *view = qml.create(QStringLiteral("ContentView"), {}, QSize(1380, 860));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(1380, 860));
        auto *model = view->property("model").value<MainWindowModel *>();
        QVERIFY(model);
        model->setVolume(true, 994.7e9, 412.4e9);
        QStringList found;
        for (Module module : Modules::allCases()) {
            const QString raw = Modules::rawValue(module);
            model->setSelectionRaw(raw);
            qml.settle(200);
            found << englishShown(view, raw);
            // Its results too: a demo scan fills the screen with samples.
            if (QObject *vm = model->viewModel(raw)) {
                bool started = QMetaObject::invokeMethod(vm, "scan");
                if (!started)
                    started = QMetaObject::invokeMethod(vm, "startScan");
                if (started) {
                    for (int i = 0; i < 20; ++i)
                        qml.settle(100);
                    found << englishShown(view, raw + QStringLiteral(" (results)"));
                }
            }
            qml.screenshot(view, QStringLiteral("german-dark-") + QString(raw).replace(' ', '-').replace('&', QStringLiteral("and")));
        }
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
        const QStringList found = englishShown(card, QStringLiteral("maintenance card"));
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    }

    void everySettingsTab()
    {
        SettingsScreen s;
        QVERIFY2(s.load(), qPrintable(s.qml.report()));
        QStringList found;
        for (const QString tab : {"general", "zelvie", "scanning", "data", "fda", "about"}) {
            s.select(tab);
            found << englishShown(s.view, QStringLiteral("settings ") + tab);
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    }
};

BRINMOOR_TEST_MAIN(TestGermanScreens)
#include "tst_german_screens.moc"
