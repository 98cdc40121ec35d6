#include "FakeServices.h"
#include "QmlHarness.h"
#include "TestMain.h"

#include "app/MainWindowModel.h"
#include "navigation/AppRouter.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"

#include <QQuickItem>

// The main window's content loads offscreen without a QML warning in its forms, and a
// screenshot of each form lands in the build folder.
class TestMainWindowView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        TestSandbox::current()->reset();
        AppRouter::resetShared();
        AppSettings::shared().setOnboarded(true);
    }

    void forms_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<bool>("palette");
        QTest::newRow("home-dark") << "Dark" << true << "Home" << false;
        QTest::newRow("home-light") << "Light" << true << "Home" << false;
        QTest::newRow("collapsed-dark") << "Dark" << false << "Duplicates" << false;
        QTest::newRow("palette-dark") << "Dark" << true << "Smart Scan" << true;
        QTest::newRow("palette-light") << "Light" << true << "Home" << true;
    }
    void forms()
    {
        QFETCH(QString, theme);
        QFETCH(bool, expanded);
        QFETCH(QString, selection);
        QFETCH(bool, palette);
        AppSettings::shared().setThemeRaw(theme);
        UserDefaults::standard().setValue("app.sidebarExpanded", expanded);

        QmlHarness qml;
        QQuickItem *view = qml.create("ContentView", {}, QSize(1100, 680));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(1100, 680));
        auto *model = view->property("model").value<MainWindowModel *>();
        QVERIFY(model);
        QCOMPARE(model->sidebarExpanded(), expanded);
        model->setVolume(true, 994.7e9, 412.4e9);
        model->setSelectionRaw(selection);
        if (palette) {
            AppRouter::shared().setShowPalette(true);
            QVERIFY(model->paletteShown());
            if (theme == "Light")
                model->palette()->setQuery("sca");
        }
        qml.settle(450);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        qml.screenshot(view, QStringLiteral("main-window-%1").arg(QTest::currentDataTag()));
    }

    // A sheet whose view is not part of the program is never offered.
    void missingSheetsAreNotOffered()
    {
        AppSettings::shared().setOnboarded(false);
        QmlHarness qml;
        QQuickItem *view = qml.create("ContentView", {}, QSize(1100, 680));
        QVERIFY2(view, qPrintable(qml.report()));
        auto *model = view->property("model").value<MainWindowModel *>();
        QVERIFY(model->showOnboarding()); // first launch asks for it
        model->setShowSuccess(true);
        qml.settle();
        int sheets = 0;
        for (QObject *o : view->findChildren<QObject *>()) {
            if (!o->inherits("QQuickPopup") || o->property("viewName").toString().isEmpty())
                continue;
            ++sheets;
            QCOMPARE(o->property("available").toBool(), false);
            QCOMPARE(o->property("visible").toBool(), false);
        }
        QCOMPARE(sheets, 3); // progress, onboarding, and the home page's vitals
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // A change of language rebuilds the visible content at once; the window's state stays.
    void languageChangeRebuildsTexts()
    {
        QmlHarness qml;
        QQuickItem *view = qml.create("ContentView", {}, QSize(1100, 680));
        QVERIFY2(view, qPrintable(qml.report()));
        auto *model = view->property("model").value<MainWindowModel *>();
        model->setSelectionRaw("Duplicates");
        model->toggleSidebar();
        auto shownTitles = [view] {
            QStringList texts;
            for (QObject *o : view->findChildren<QObject *>())
                if (o->inherits("QQuickText"))
                    texts << o->property("text").toString();
            return texts;
        };
        QVERIFY(shownTitles().contains("Duplicates"));
        AppSettings::shared().setLanguage("de");
        qml.settle(100);
        QVERIFY(shownTitles().contains("Duplikate"));
        QVERIFY(!shownTitles().contains("Duplicates"));
        QCOMPARE(model->selectionRaw(), QStringLiteral("Duplicates"));
        QCOMPARE(model->sidebarExpanded(), false);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        AppSettings::shared().setLanguage("system");
    }
};

BRINMOOR_TEST_MAIN(TestMainWindowView)
#include "tst_main_window_view.moc"
