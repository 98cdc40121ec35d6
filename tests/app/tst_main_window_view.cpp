#include "FakeServices.h"
#include "FixtureTree.h"
#include "QmlHarness.h"
#include "QuickTree.h"
#include "TestMain.h"

#include "app/SidebarFooter.h"
#include "app/HomeDashboard.h"
#include "app/MainWindowModel.h"
#include "engine/TrashUsage.h"
#include "engine/EmptyTrashConfirmation.h"
#include "app/ModuleRegistration.h"
#include "modules/smartscan/SmartScanViewModel.h"
#include "monitor/SystemMonitor.h"
#include "navigation/AppRouter.h"
#include "navigation/Module.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickWindow>
#include <QSignalSpy>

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
        QTest::newRow("assistant-light") << "Light" << true << "Zelvie" << false;
        QTest::newRow("assistant-dark") << "Dark" << true << "Zelvie" << false;
    }
    void forms()
    {
        QFETCH(QString, theme);
        QFETCH(bool, expanded);
        QFETCH(QString, selection);
        QFETCH(bool, palette);
        AppSettings::shared().setThemeRaw(theme);
        UserDefaults::standard().setValue("app.sidebarExpanded", expanded);
        registerModuleViewModels();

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
        if (selection == "Zelvie") {
            // The assistant module shows the chat with the window's own conversation.
            QQuickItem *chat = view->findChild<QQuickItem *>("assistantName");
            QVERIFY(chat && chat->isVisible());
        }
        qml.screenshot(view, QStringLiteral("main-window-%1").arg(QTest::currentDataTag()));
    }

    // The start builds Home alone: a module's screen (and its view model) is made the
    // first time the module is shown, and made anew when shown again after another; the
    // command palette exists only while it is open, each time it opens.
    void screensAreBuiltWhenShown_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("file");
        QTest::newRow("smart scan") << "Smart Scan" << "SmartScanView";
        QTest::newRow("duplicates") << "Duplicates" << "DuplicateFinderView";
        QTest::newRow("large files") << "Large & Old Files" << "LargeFilesView";
    }
    void screensAreBuiltWhenShown()
    {
        QFETCH(QString, module);
        QFETCH(QString, file);
        registerModuleViewModels();
        QmlHarness qml;
        QQuickItem *view = qml.create("ContentView", {}, QSize(1100, 680));
        QVERIFY2(view, qPrintable(qml.report()));
        auto *model = view->property("model").value<MainWindowModel *>();
        QVERIFY(model);
        QObject *screen = view->findChild<QObject *>("moduleScreen");
        QObject *palette = view->findChild<QObject *>("paletteLoader");
        QVERIFY(screen && palette);
        auto shown = [screen] { return screen->property("item").value<QObject *>(); };
        auto isScreen = [&file](QObject *item) {
            return item && QString::fromLatin1(item->metaObject()->className()).startsWith(file + "_QML");
        };
        auto builtScreens = [view, &isScreen] {
            int n = 0;
            for (QObject *o : view->findChildren<QObject *>())
                n += isScreen(o) ? 1 : 0;
            return n;
        };
        const std::optional<Module> raw = Modules::fromRawValue(module);
        QVERIFY(raw);

        QVERIFY(QString::fromLatin1(shown()->metaObject()->className()).startsWith("HomeView"));
        QCOMPARE(builtScreens(), 0);
        QVERIFY(!model->existingViewModel(*raw));
        QVERIFY(!palette->property("item").value<QObject *>());

        for (int visit = 0; visit < 2; ++visit) {
            model->setSelectionRaw(module);
            qml.settle();
            QVERIFY2(isScreen(shown()), shown()->metaObject()->className());
            QCOMPARE(builtScreens(), 1);
            QCOMPARE(shown()->property("vm").value<QObject *>(), model->viewModel(module));
            model->setSelectionRaw("Home");
            // Past the pane's change of tint (0.35 s), which must not outlive the view.
            qml.settle(450);
            QTRY_COMPARE(builtScreens(), 0);
        }

        for (int opening = 0; opening < 2; ++opening) {
            AppRouter::shared().setShowPalette(true);
            QVERIFY(model->paletteShown());
            auto *overlay = palette->property("item").value<QObject *>();
            QVERIFY(overlay);
            QCOMPARE(overlay->property("model").value<QObject *>(), model);
            model->closePalette();
            QVERIFY(!palette->property("item").value<QObject *>());
        }
        qml.settle();
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The parts of the window that are hidden at start (the assistant's panel, the
    // question before emptying the Trash, the two sheets) do not exist then: each is
    // built the first time it shows, and the same one shows again after it was closed.
    void hiddenPartsAreBuiltWhenFirstShown_data()
    {
        QTest::addColumn<QString>("part");
        QTest::newRow("assistant panel") << "zelviePanel";
        QTest::newRow("empty-Trash question") << "emptyTrashConfirm";
        QTest::newRow("progress sheet") << "successSheet";
        QTest::newRow("first-run sheet") << "onboardingSheet";
    }
    void hiddenPartsAreBuiltWhenFirstShown()
    {
        QFETCH(QString, part);
        QmlHarness qml;
        QQuickItem *view = qml.create("ContentView", {}, QSize(1100, 680));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(1100, 680));
        auto *model = view->property("model").value<MainWindowModel *>();
        QVERIFY(model);
        model->measureTrash = [] {
            TrashUsage usage;
            usage.items = 37;
            usage.bytes = 4'200'000;
            return QtFuture::makeReadyFuture(usage);
        };
        model->emptyTrash = [] {};
        qml.settle(100);
        for (const char *name : {"zelviePanel", "emptyTrashConfirm", "successSheet", "onboardingSheet"})
            QVERIFY2(!view->findChild<QObject *>(QString::fromLatin1(name)), name);

        auto show = [&](bool shown) {
            if (part == "zelviePanel")
                model->setZelviePanelShown(shown);
            else if (part == "successSheet")
                model->setShowSuccess(shown);
            else if (part == "onboardingSheet")
                model->setShowOnboarding(shown);
            else if (shown)
                model->emptyTrashConfirmation()->ask();
            else
                model->emptyTrashConfirmation()->cancel();
        };
        QPointer<QObject> first;
        for (int showing = 0; showing < 2; ++showing) {
            show(true);
            QObject *built = nullptr;
            QTRY_VERIFY((built = view->findChild<QObject *>(part)) != nullptr);
            QTRY_VERIFY(built->property("visible").toBool());
            QCOMPARE(view->findChildren<QObject *>(part).size(), 1);
            if (showing == 0)
                first = built;
            QCOMPARE(built, first.data()); // kept, not built again
            show(false);
            QTRY_VERIFY(!built->property("visible").toBool());
        }
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The question before emptying the Trash is on screen, with what lies in the Trash,
    // in the very turn it is asked: built then, not a frame later.
    void emptyTrashQuestionShowsAtOnce()
    {
        QmlHarness qml;
        QQuickItem *view = qml.create("ContentView", {}, QSize(1100, 680));
        QVERIFY2(view, qPrintable(qml.report()));
        auto *model = view->property("model").value<MainWindowModel *>();
        model->measureTrash = [] {
            TrashUsage usage;
            usage.items = 37;
            usage.bytes = 4'200'000;
            usage.bytesKnown = true;
            return QtFuture::makeReadyFuture(usage);
        };
        model->emptyTrash = [] {};
        EmptyTrashConfirmation *question = model->emptyTrashConfirmation();
        QStringList seen;
        connect(question, &EmptyTrashConfirmation::changed, view, [&] {
            if (!question->shown() || !seen.isEmpty())
                return;
            QObject *alert = view->findChild<QObject *>("emptyTrashConfirm");
            seen << (alert && alert->property("visible").toBool() ? alert->property("message").toString()
                                                                   : QStringLiteral("no alert"));
        });
        question->ask();
        QTRY_VERIFY(question->shown());
        QCOMPARE(seen.size(), 1);
        QVERIFY2(seen.first().contains(QLatin1String("37")), qPrintable(seen.first()));
        question->cancel();
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // At the window's smallest size, in German, no label of the home page or Smart Scan is
    // cut short: every text wraps or fits, and the assistant card holds its whole content.
    void germanLabelsFitAtTheMinimumSize_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("selection");
        for (const char *theme : {"Light", "Dark"})
            for (const char *selection : {"Home", "Smart Scan"})
                QTest::addRow("%s-%s", theme, selection) << QString::fromLatin1(theme) << QString::fromLatin1(selection);
    }
    void germanLabelsFitAtTheMinimumSize()
    {
        QFETCH(QString, theme);
        QFETCH(QString, selection);
        QmlHarness::applyThemeAndLanguage(theme, QStringLiteral("de"));
        registerModuleViewModels();
        QmlHarness qml;
        const QSize smallest(1024, 560);
        QQuickItem *view = qml.create("ContentView", {}, smallest);
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(smallest);
        auto *model = view->property("model").value<MainWindowModel *>();
        model->setVolume(true, 994.7e9, 412.4e9);
        model->setSelectionRaw(selection);
        qml.settle(450);
        QList<QQuickItem *> all;
        visualTree(view, all);
        QStringList cut;
        for (QQuickItem *item : std::as_const(all)) {
            bool shown = item->isVisible();
            for (QQuickItem *p = item; shown && p; p = p->parentItem())
                shown = p->isVisible() && p->opacity() > 0;
            if (shown && item->inherits("QQuickText") && item->property("truncated").toBool())
                cut << item->property("text").toString();
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(" | ")));
        if (selection == "Home") {
            QQuickItem *card = findNamed(view, "assistantCard");
            QVERIFY(card);
            QQuickItem *content = card->property("contentItem").value<QQuickItem *>();
            for (QQuickItem *child : content->childItems())
                QVERIFY2(child->y() >= 0 && child->y() + child->height() <= content->height() + 0.5,
                         qPrintable(QStringLiteral("%1 + %2 > %3").arg(child->y()).arg(child->height()).arg(content->height())));
        }
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        qml.screenshot(view, QStringLiteral("german-minimum-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        UserDefaults::standard().remove("app.language");
    }

    // A screen the user left keeps nothing on screen: back at Home the window holds the
    // items it held before, however many screens were opened and how often, while each
    // module's view model (its results) stays for when the user comes back.
    void leftScreensLeaveNothingBehind()
    {
        registerModuleViewModels();
        QmlHarness qml;
        QQuickItem *view = qml.create("ContentView", {}, QSize(1100, 680));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(1100, 680));
        auto *model = view->property("model").value<MainWindowModel *>();
        model->setVolume(true, 994.7e9, 412.4e9);
        auto itemCount = [&] {
            QList<QQuickItem *> all;
            visualTree(view, all);
            return all.size();
        };
        const QStringList screens{"Smart Scan", "Large & Old Files", "Duplicates", "Darud Orod", "Protection"};
        model->setSelectionRaw("Home");
        qml.settle(450);
        const qsizetype atHome = itemCount();
        QHash<QString, QObject *> viewModels;
        for (int round = 0; round < 3; ++round) {
            for (const QString &screen : screens) {
                model->setSelectionRaw(screen);
                qml.settle(450);
                if (round == 0)
                    viewModels.insert(screen, model->viewModel(screen));
                QCOMPARE(model->viewModel(screen), viewModels.value(screen));
                model->setSelectionRaw("Home");
                qml.settle(450);
                QCOMPARE(itemCount(), atHome);
            }
        }
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // A query that matches nothing says so in the palette instead of an empty box.
    void paletteSaysWhenNothingMatches_data() { QmlHarness::addThemeAndLanguageRows(); }
    void paletteSaysWhenNothingMatches()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        QmlHarness::applyThemeAndLanguage(theme, language);
        registerModuleViewModels();
        QmlHarness qml;
        QQuickItem *view = qml.create("ContentView", {}, QSize(1100, 680));
        QVERIFY2(view, qPrintable(qml.report()));
        auto *model = view->property("model").value<MainWindowModel *>();
        AppRouter::shared().setShowPalette(true);
        model->palette()->setQuery("scan");
        qml.settle();
        QVERIFY(visibleNamed(view, "paletteNoMatch").isEmpty());
        model->palette()->setQuery("zzzz");
        qml.settle();
        const QList<QQuickItem *> note = visibleNamed(view, "paletteNoMatch");
        QCOMPARE(note.size(), 1);
        QCOMPARE(note.first()->property("text").toString(),
                 language == "de" ? QStringLiteral("Kein Befehl gefunden") : QStringLiteral("No command found"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        qml.screenshot(view, QStringLiteral("palette-nomatch-%1").arg(QTest::currentDataTag()));
    }

    // The home page's access warning offers "Grant Access" only where the system has a
    // pane that grants it; there the button opens the pane.
    void accessWarningOffersOnlyWhatTheSystemHas_data()
    {
        QTest::addColumn<bool>("pane");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("warning");
        QTest::newRow("none") << false << "en" << "Some private files cannot be read, so scans leave them out.";
        QTest::newRow("none-de") << false << "de" << "Einige private Dateien sind nicht lesbar, daher lassen Scans sie aus.";
        QTest::newRow("pane") << true << "en" << "Read access to private files is off — allow it to scan all junk.";
    }
    void accessWarningOffersOnlyWhatTheSystemHas()
    {
        QFETCH(bool, pane);
        QFETCH(QString, language);
        QFETCH(QString, warning);
        AppSettings::shared().setLanguage(language);
        FakeSystemFeatures &system = fake<FakeSystemFeatures>();
        system = FakeSystemFeatures();
        system.privacySettings = pane;
        FixtureTree home(TestSandbox::current()->home());
        home.file("Library/Safari/History.db", ""); // there, but it yields nothing
        registerModuleViewModels();
        QmlHarness qml;
        QQuickItem *view = qml.create("ContentView", {}, QSize(1100, 800));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(1100, 800));
        view->property("model").value<MainWindowModel *>()->setSelectionRaw("Home");
        qml.settle(450);
        QVERIFY(!visibleNamed(view, "accessWarning").isEmpty());
        QCOMPARE(visibleNamed(view, "accessWarningText").value(0)->property("text").toString(), warning);
        const QList<QQuickItem *> buttons = visibleNamed(view, "grantAccess");
        QCOMPARE(buttons.size(), pane ? 1 : 0);
        if (pane) {
            QMetaObject::invokeMethod(buttons.first(), "clicked");
            QCOMPARE(system.privacySettingsOpened, 1);
        }
        qml.screenshot(view, QStringLiteral("home-access-warning-%1").arg(QTest::currentDataTag()));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        system = FakeSystemFeatures();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }

    // Every sheet of the window has its view; the first-run sheet opens on first
    // launch, the progress sheet on request, the vitals sheet only from its button.
    void sheetsOpenTheirViews()
    {
        AppSettings::shared().setOnboarded(false);
        QmlHarness qml;
        QQuickItem *view = qml.create("ContentView", {}, QSize(1100, 680));
        QVERIFY2(view, qPrintable(qml.report()));
        auto *model = view->property("model").value<MainWindowModel *>();
        QVERIFY(model->showOnboarding()); // first launch asks for it
        model->setShowSuccess(true);
        qml.settle();
        auto shownSheets = [view] {
            QStringList shown;
            for (QObject *o : view->findChildren<QObject *>()) {
                if (!o->inherits("QQuickPopup") || o->property("viewName").toString().isEmpty())
                    continue;
                if (o->property("available").toBool() && o->property("visible").toBool())
                    shown << o->property("viewName").toString();
            }
            shown.sort();
            return shown;
        };
        QCOMPARE(shownSheets(), QStringList({"OnboardingView", "SuccessView"}));
        QVERIFY(!view->findChild<QObject *>("vitalsSheet"));
        QObject *vitals = view->findChild<QObject *>("vitalsSheetLoader");
        QVERIFY(vitals && vitals->property("available").toBool());
        QVERIFY(QMetaObject::invokeMethod(vitals, "open"));
        qml.settle();
        QCOMPARE(shownSheets(), QStringList({"OnboardingView", "SuccessView", "VitalsView"}));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The light window's soft glow shows no rings at 8 bits per channel: along a line
    // through it no colour holds for long, where an undithered ramp keeps each level
    // for tens of pixels.
    void lightBackgroundShowsNoRings()
    {
        AppSettings::shared().setThemeRaw("Light");
        QmlHarness qml;
        QQuickItem *view = qml.create("ContentView", {}, QSize(1100, 680));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(1100, 680));
        qml.settle(450);
        const QImage shot = qml.screenshot(view, "main-window-light-background").convertToFormat(QImage::Format_RGB32);
        int longest = 0, run = 0;
        QRgb last = 0;
        for (int x = 700; x < 1080; ++x) {
            const QRgb pixel = shot.pixel(x, 12);
            run = pixel == last ? run + 1 : 1;
            last = pixel;
            longest = std::max(longest, run);
        }
        QVERIFY2(longest < 12, qPrintable(QStringLiteral("one colour over %1 pixels").arg(longest)));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The idle home page draws nothing for a sample that changes no figure on it: no
    // item of the window is marked for the next frame. A sample that moves a figure
    // does mark it (so the check can see a change at all).
    void idleSampleDirtiesNothing()
    {
        // The page starts the monitor; its first sample (memory, CPU, the volume) lands
        // before the test's own figures, and no other comes while the test looks.
        SystemMonitor &monitor = SystemMonitor::shared();
        monitor.setTimerInterval(3'600'000);
        if (!monitor.isRunning()) {
            QSignalSpy sampled(&monitor, &SystemMonitor::sampled);
            monitor.start();
            QVERIFY(sampled.wait(5000));
        }
        QTRY_VERIFY(!monitor.isSampling());
        QmlHarness qml;
        QQmlComponent component(&qml.engine());
        component.setData("import Brinmoor\nHomeView {}", QUrl());
        std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(page, qPrintable(component.errorString() + qml.report()));
        // A window drawn on demand: it says when its scene needs a new frame.
        QQuickRenderControl control;
        QQuickWindow window(&control);
        window.resize(894, 654);
        page->setParentItem(window.contentItem());
        page->setSize(QSizeF(894, 654));
        auto *home = page->property("dashboard").value<HomeDashboard *>();
        QVERIFY(home);
        qml.settle(20);
        // The page follows the machine's own monitor and home volume: whatever of theirs
        // arrived while it settled is replaced by known figures before the scene is synced.
        home->setVolume(true, 500e9, 100e9);
        home->setSample(4e9, 16e9, 0.031);
        control.polishItems();
        control.sync();

        QSignalSpy scene(&control, &QQuickRenderControl::sceneChanged);
        home->setSample(4e9 + 1e6, 16e9, 0.034); // 25 % and 3 % still
        QCOMPARE(scene.count(), 0);
        home->setSample(4e9 + 1e6, 16e9, 0.052);
        QVERIFY(scene.count() > 0);
        page.reset();
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // No shape lies under a large part of the window. The software renderer draws a
    // shape again whole when anything over it changes: a pane-wide one made every
    // change of a small figure repaint the whole pane.
    void noShapeUnderThePane()
    {
        QmlHarness qml;
        QQuickItem *view = qml.create("ContentView", {}, QSize(1100, 680));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(1100, 680));
        qml.settle(50);
        QList<QQuickItem *> all;
        visualTree(view, all);
        int shapes = 0;
        for (QQuickItem *item : std::as_const(all)) {
            if (!item->inherits("QQuickShape") || !item->isVisible())
                continue;
            ++shapes;
            QVERIFY2(item->width() * item->height() < 0.05 * 1100 * 680,
                     qPrintable(QStringLiteral("a shape of %1 × %2").arg(item->width()).arg(item->height())));
        }
        QVERIFY(shapes > 0); // the sidebar's storage ring
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The footer gauge's figure lies inside its ring at both sizes, "100" included, and
    // is the percentage of the free line beside it (74.2% used reads 75 in both).
    void storageGaugeFigureFitsItsRing_data()
    {
        QTest::addColumn<int>("diameter");
        QTest::addColumn<double>("freeBytes");
        QTest::newRow("expanded, full") << 26 << 0.0;
        QTest::newRow("collapsed, full") << 22 << 0.0;
        QTest::newRow("collapsed, 57") << 22 << 43e9;
        QTest::newRow("expanded, 74.2 used") << 26 << 25.8e9;
    }
    void storageGaugeFigureFitsItsRing()
    {
        QFETCH(int, diameter);
        QFETCH(double, freeBytes);
        QmlHarness qml;
        QQuickItem *gauge = qml.create("StorageGauge", {{"diameter", diameter}, {"totalBytes", 100e9},
                                                        {"freeBytes", freeBytes}}, QSize(40, 40));
        QVERIFY2(gauge, qPrintable(qml.report()));
        qml.settle(20);
        auto *figure = gauge->findChild<QQuickItem *>("figure");
        QVERIFY(figure);
        const double inner = 0.6 * diameter - 2 * gauge->property("lineWidth").toDouble();
        QVERIFY2(figure->property("contentWidth").toDouble() <= inner,
                 qPrintable(QStringLiteral("%1 wide in a ring of %2").arg(figure->property("contentWidth").toDouble()).arg(inner)));
        QVERIFY(figure->property("contentHeight").toDouble() <= inner + 2);
        const int percent = SidebarFooter::usedPercent(100e9 - freeBytes, freeBytes);
        QCOMPARE(figure->property("text").toString(), QString::number(percent));
        QVERIFY(SidebarFooter::freeLine(100e9 - freeBytes, freeBytes).endsWith(QStringLiteral(" · %1%").arg(percent)));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // A main window closed and opened again (as the tray's Open does) is a new window:
    // its state and its module view models start from their initial values, and the
    // old ones go with the closed window.
    void reopenedWindowStartsFresh()
    {
        registerModuleViewModels();
        UserDefaults::standard().setValue("demo.mode", true); // Smart Scan starts with findings
        QmlHarness qml;
        QQmlComponent component(&qml.engine(), QUrl("qrc:/qt/qml/Brinmoor/MainWindow.qml"));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString() + qml.report()));
        QObject *loader = window->findChild<QObject *>("content");
        QVERIFY(loader);
        auto content = [loader] { return qobject_cast<QQuickItem *>(loader->property("item").value<QObject *>()); };
        auto modelOf = [](QQuickItem *view) { return view->property("model").value<MainWindowModel *>(); };
        QVERIFY(content());
        MainWindowModel *first = modelOf(content());
        first->setSelectionRaw("Smart Scan");
        auto *scan = qobject_cast<SmartScanViewModel *>(first->viewModel("Smart Scan"));
        QVERIFY(scan);
        scan->deselectAll();
        QVERIFY(scan->itemCount() > 0);
        QPointer<QObject> oldModel(first), oldScan(scan);

        window->close();
        QVERIFY(!window->isVisible());
        QTRY_VERIFY(oldModel.isNull());
        QVERIFY(oldScan.isNull());

        window->show();
        QTRY_VERIFY(content());
        MainWindowModel *second = modelOf(content());
        QCOMPARE(second->selectionRaw(), QStringLiteral("Home"));
        auto *fresh = qobject_cast<SmartScanViewModel *>(second->viewModel("Smart Scan"));
        QVERIFY(fresh);
        // Demo mode selects its safe samples anew; the user's deselection is gone.
        QVERIFY(fresh->selectedCount() > 0);
        qml.settle(100);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        UserDefaults::standard().remove("demo.mode");
    }

    // The main window's menus and tooltips take the program's appearance; the Go menu's
    // titles follow the language, and the menu is as wide as its longest title.
    void windowMenusFollowAppearanceAndLanguage()
    {
        QmlHarness qml;
        QQmlComponent component(&qml.engine(), QUrl("qrc:/qt/qml/Brinmoor/MainWindow.qml"));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString() + qml.report()));
        QObject *go = window->findChild<QObject *>("goMenu");
        QVERIFY(go);
        auto role = [](QObject *o, const char *name) {
            return o->property("palette").value<QObject *>()->property(name).value<QColor>();
        };
        auto items = [go] {
            QList<QQuickItem *> list;
            const int count = go->property("count").toInt();
            for (int i = 0; i < count; ++i) {
                QQuickItem *item = nullptr;
                QMetaObject::invokeMethod(go, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
                list.append(item);
            }
            return list;
        };

        AppSettings::shared().setThemeRaw("Dark");
        QVERIFY(role(go, "window").lightnessF() < 0.3);
        QVERIFY(role(go, "windowText").lightnessF() > 0.7);
        QVERIFY(role(window->contentItem(), "toolTipBase").lightnessF() < 0.3);
        QVERIFY(role(window->contentItem(), "toolTipText").lightnessF() > 0.7);
        AppSettings::shared().setThemeRaw("Light");
        QVERIFY(role(go, "window").lightnessF() > 0.9);
        QVERIFY(role(go, "windowText").lightnessF() < 0.3);

        QCOMPARE(items().size(), 13); // palette, separator, nine modules, separator, settings
        QCOMPARE(items().at(3)->property("text").toString(), QStringLiteral("Smart Scan"));
        AppSettings::shared().setLanguage("de");
        QCOMPARE(go->property("title").toString(), QStringLiteral("Gehe zu"));
        QCOMPARE(items().at(0)->property("text").toString(), QStringLiteral("Befehlspalette…"));
        QCOMPARE(items().at(3)->property("text").toString(), QStringLiteral("Intelligenter Scan"));
        AppSettings::shared().setLanguage("fr");
        QCOMPARE(items().at(3)->property("text").toString(), QStringLiteral("Analyse intelligente"));
        const double width = go->property("width").toDouble();
        for (QQuickItem *item : items())
            QVERIFY2(item->property("implicitWidth").toDouble() <= width,
                     qPrintable(item->property("text").toString()));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        AppSettings::shared().setLanguage("system");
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
