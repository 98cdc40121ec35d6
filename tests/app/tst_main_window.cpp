/*
 * Checks the models behind the main window without loading any QML: the window model with its
 * command palette, the home page's gauges, the sidebar's footer and the opacities of the window's
 * panes. Other parts of the program ask for something by setting a request on the shared
 * AppRouter; the window model takes it, clears it and shows the result as a selection, an open
 * palette or a panel. Demo mode, language and sidebar state come from the shared UserDefaults, so
 * a test stores them before the part that reads them is made or refreshed. Hooks such as
 * emptyTrash and openSettings are replaced by counters, which keeps the tests away from the real
 * desktop.
 */
#include "FakeServices.h"
#include "FixtureTree.h"
#include "ProtectionFixtures.h"
#include "TestMain.h"

#include "app/CommandPalette.h"
#include "app/HomeDashboard.h"
#include "app/MainWindowModel.h"
#include "app/ModuleRegistration.h"
#include "assistant/AssistantViewModel.h"
#include "app/SidebarFooter.h"
#include "app/WindowStyle.h"
#include "navigation/AppRouter.h"
#include "navigation/ViewModelRegistry.h"
#include "modules/protection/PrivacyViewModel.h"
#include "modules/smartscan/SmartScanViewModel.h"
#include "platform/UserDefaults.h"
#include "settings/ByteCount.h"

#include <QPointer>
#include "settings/AppSettings.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

// The slots ending in _data supply rows to the slot of the same name, and init() runs before each
// of those rows too.
class TestMainWindow : public QObject
{
    Q_OBJECT

    static QStringList titles(const QList<CommandPalette::Item> &items)
    {
        // Reduces the entries to their titles, so one comparison covers both which entries are
        // there and their order.
        QStringList list;
        for (const auto &item : items)
            list << item.title;
        return list;
    }

private Q_SLOTS:
    // Runs once, ahead of init(), which already needs the fake desktop services to be in place.
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        TestSandbox::current()->reset();
        AppRouter::resetShared();
        // With no language stored, the titles follow the desktop's, so it is fixed to English for
        // the tests that compare English text.
        fake<FakeDesktopServices>().languages = {"en-US"};
    }

    void paletteListsEverythingInOrder()
    {
        // Eighteen entries, with the sidebar command last. Without the second argument it reads
        // "Expand Sidebar", with true "Collapse Sidebar".
        QCOMPARE(titles(CommandPalette::allItems(true)),
                 (QStringList{"Home", "Clean Folders", "Smart Scan", "Apps", "Darud Orod", "Large & Old Files",
                              "Shredder", "Duplicates", "AI Data", "AI Scanner", "Privacy", "Extensions",
                              "Optimization", "Mail & Photos", "Zelvie", "Settings", "Empty Trash", "Expand Sidebar"}));
        QCOMPARE(titles(CommandPalette::allItems(true, true)).last(), QStringLiteral("Collapse Sidebar"));
    }

    // The query loses spaces and tabs at its ends, and case does not count: "  SCAN " becomes a
    // search for "scan" and finds two titles. A line break stays part of the query, so "scan" with
    // one behind it matches nothing. Only titles in the current language are searched, neither raw
    // values nor the English words behind a German title.
    void paletteFilter_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // The empty list is not compared for this row: the test expects the full palette for a
        // blank query.
        QTest::newRow("only spaces") << "en" << "   \t" << QStringList{};
        QTest::newRow("capitals, padded") << "en" << "  SCAN " << QStringList{"Smart Scan", "AI Scanner"};
        QTest::newRow("apps") << "en" << "apps" << QStringList{"Apps"};
        QTest::newRow("raw value is not searched") << "en" << "applications" << QStringList{};
        QTest::newRow("privacy") << "en" << "privacy" << QStringList{"Privacy"};
        QTest::newRow("line break is not trimmed") << "en" << "scan\n" << QStringList{};
        QTest::newRow("german papier") << "de" << "papier" << QStringList{"Papierkorb leeren"};
        QTest::newRow("german, english word") << "de" << "empty" << QStringList{};
    }
    void paletteFilter()
    {
        QFETCH(QString, language);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        // Stored before the entries are built, as their titles are made in the language in force
        // at that moment.
        UserDefaults::standard().setValue("app.language", language);
        const auto all = CommandPalette::allItems(true);
        const auto found = CommandPalette::filter(all, query);
        // A blank query keeps all 18 entries. QString::trimmed() removes line breaks as well, so
        // the second condition keeps a query of bare line breaks out of this branch.
        if (query.trimmed().isEmpty() && !query.contains('\n'))
            QCOMPARE(found.size(), 18);
        else
            QCOMPARE(titles(found), expected);
    }

    void paletteRunsAndCloses()
    {
        MainWindowModel window;
        window.openPalette();
        QVERIFY(window.paletteShown());
        window.palette()->setQuery("shred");
        // Returns true when an entry was run; running it selects the module and closes the
        // palette.
        QVERIFY(window.submitPalette());
        QCOMPARE(window.selection(), Module::shredder);
        QVERIFY(!window.paletteShown());

        window.openPalette();
        QCOMPARE(window.palette()->query(), QString()); // the next opening empties the text
        window.palette()->setQuery("nothing matches this");
        QCOMPARE(window.palette()->rowCount(), 0);
        // With no row left there is nothing to run: the call returns false and the palette stays
        // open, so the user can correct the text.
        QVERIFY(!window.submitPalette());
        QVERIFY(window.paletteShown());

        // Empty Trash asks first, with what lies in the Trash; only yes empties it.
        int emptied = 0;
        // Replaced together with the measurement below, so the test neither empties nor reads a
        // real Trash.
        window.emptyTrash = [&emptied] { ++emptied; };
        window.measureTrash = [] {
            TrashUsage usage;
            usage.items = 2;
            usage.bytes = 1'200'000;
            return QtFuture::makeReadyFuture(usage);
        };
        EmptyTrashConfirmation *question = window.emptyTrashConfirmation();
        window.palette()->setQuery("empty trash");
        // Row 0 counts within the filtered list, where "empty trash" has left a single entry.
        window.runPaletteItem(0);
        QVERIFY(!window.paletteShown());
        // The question appears only once the measurement has been delivered, so it is polled for
        // even though the future is finished already.
        QTRY_VERIFY(question->shown());
        QCOMPARE(question->items(), 2);
        QCOMPARE(question->bytes(), 1'200'000);
        QCOMPARE(emptied, 0);
        question->cancel();
        QCOMPARE(emptied, 0);
        // After the cancel the whole way is taken again, so the earlier refusal must leave nothing
        // behind that blocks a second question.
        window.openPalette();
        window.palette()->setQuery("empty trash");
        window.runPaletteItem(0);
        QTRY_VERIFY(question->shown());
        question->confirm();
        QCOMPARE(emptied, 1);
        QVERIFY(!question->shown());

        // Only the sidebar command that applies is offered, and it follows the sidebar.
        QVERIFY(window.sidebarExpanded());
        // The sidebar starts expanded, so "expand" finds no row and only the command to collapse
        // it is on offer.
        window.openPalette();
        window.palette()->setQuery("expand");
        QCOMPARE(window.palette()->rowCount(), 0);
        window.palette()->setQuery("sidebar");
        QCOMPARE(titles(window.palette()->items()), QStringList{"Collapse Sidebar"});
        QVERIFY(window.submitPalette());
        QVERIFY(!window.sidebarExpanded());
        window.openPalette();
        window.palette()->setQuery("sidebar");
        QCOMPARE(titles(window.palette()->items()), QStringList{"Expand Sidebar"});
        // Running the command flips the sidebar, and the entry offered at the next opening flips
        // with it.
        window.runPaletteItem(0);
        QVERIFY(window.sidebarExpanded());
        window.openPalette();
        window.palette()->setQuery("collapse");
        QCOMPARE(window.palette()->rowCount(), 1);
    }

    // The palette's entry tints are those of the current appearance, and follow a change.
    void paletteTintsFollowTheAppearance()
    {
        // The two tints have to differ, or the comparison after the theme change would pass
        // without any change.
        const QColor light = Modules::tint(Module::folderCleaner, false);
        const QColor dark = Modules::tint(Module::folderCleaner, true);
        QVERIFY(light != dark);
        AppSettings::shared().setThemeRaw("Light");
        MainWindowModel window;
        // Watches the model while the queries below change its rows, and aborts the test if rows
        // and signals do not agree.
        QAbstractItemModelTester tester(window.palette(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        window.palette()->setQuery("scan");
        QCOMPARE(window.palette()->rowCount(), 2);
        window.palette()->setQuery("");
        // Row 0 is Home, so row 1 of the unfiltered list is the first module after it.
        const QModelIndex row = window.palette()->index(1);
        QCOMPARE(window.palette()->data(row, CommandPalette::ModuleRole).toString(), QStringLiteral("Clean Folders"));
        QCOMPARE(window.palette()->data(row, CommandPalette::TintRole).value<QColor>(), light);
        AppSettings::shared().setThemeRaw("Dark");
        // Asked through the same index with no new query: the colour has to come from the theme in
        // force, not from the time the entries were built.
        QCOMPARE(window.palette()->data(row, CommandPalette::TintRole).value<QColor>(), dark);
        AppSettings::shared().setThemeRaw("Light");
    }

    void routerRequests()
    {
        MainWindowModel window;
        // The spies tell a change of page from a mere request: asking for the page already shown
        // refreshes its context but changes no selection.
        QSignalSpy refresh(&window, &MainWindowModel::contextRefreshRequested);
        QSignalSpy selection(&window, &MainWindowModel::selectionChanged);
        AppRouter &router = AppRouter::shared();

        router.setRequestedModule(Module::privacy);
        QCOMPARE(window.selection(), Module::privacy);
        QVERIFY(!router.requestedModule());
        // The first request was cleared when the window took it, so the same module counts as a
        // new request. It ends with one selection signal and two refreshes.
        router.setRequestedModule(Module::privacy); // the same module again
        QVERIFY(!router.requestedModule());
        QCOMPARE(selection.count(), 1);
        QCOMPARE(refresh.count(), 2);

        router.setShowPalette(true);
        QVERIFY(window.paletteShown());
        QVERIFY(!router.showPalette());
        window.palette()->setQuery("abc");
        // A request while the palette is open keeps it open and empties the text typed so far,
        // unlike the Zelvie request below, which closes an open panel.
        router.setShowPalette(true);
        QVERIFY(window.paletteShown());
        QCOMPARE(window.palette()->query(), QString());

        router.setRequestZelvie(true);
        QVERIFY(window.zelviePanelShown());
        QVERIFY(!router.requestZelvie());
        // This request toggles: the first one shows the panel, the second hides it.
        router.setRequestZelvie(true);
        QVERIFY(!window.zelviePanelShown());
    }

    void sidebarStateSurvivesARestart()
    {
        {
            // The inner block ends the first window, so the one made after it can know the
            // sidebar's state only from the store.
            MainWindowModel window;
            QCOMPARE(window.sidebarExpanded(), true);
            window.toggleSidebar();
            // Written by the toggle itself, while the window still lives, and not when it is
            // destroyed.
            QCOMPARE(UserDefaults::standard().boolValue("app.sidebarExpanded"), std::optional<bool>(false));
        }
        MainWindowModel again;
        QCOMPARE(again.sidebarExpanded(), false);

        // A leave counts only when it names the row that holds the hover, because the leave of the
        // old row can come after the enter of the new one.
        again.hoverEntered("Smart Scan");
        again.hoverEntered("Duplicates");
        again.hoverLeft("Smart Scan"); // left late: the newer row keeps the hover
        QCOMPARE(again.hoveredModuleRaw(), QStringLiteral("Duplicates"));
        again.hoverLeft("Duplicates");
        QCOMPARE(again.hoveredModuleRaw(), QString());
    }

    void viewModelsAreMadeOnceAndKept()
    {
        int made = 0;
        // Stands in for the module's own factory and counts how often it is called. The object
        // gets the parent it is handed, which ties its life to the window that asked.
        ViewModelRegistry::registerFactory(Module::extensions, [&made](QObject *parent) {
            ++made;
            return new QObject(parent);
        });
        MainWindowModel window;
        QObject *first = window.viewModel("Extensions");
        QVERIFY(first);
        window.setSelection(Module::home);
        // Asked for by raw name before and by module here: both ways lead to the same object, and
        // leaving the page in between does not discard it.
        QCOMPARE(window.viewModel(Module::extensions), first);
        QCOMPARE(made, 1);
        // Home has no view model in the registry, so the answer is null and a caller has to allow
        // for that.
        QVERIFY(!window.viewModel("Home"));

        // A second window starts from a view model of its own, and takes it along when it goes.
        QPointer<QObject> second;
        {
            MainWindowModel other;
            second = other.viewModel(Module::extensions);
            QVERIFY(second);
            QVERIFY(second != first);
            QCOMPARE(made, 2);
        }
        // The second window owned its view model, so leaving the block deletes it, while that of
        // the first window stays as it was.
        QVERIFY(second.isNull());
        QCOMPARE(window.viewModel(Module::extensions), first);
        QCOMPARE(made, 2);
    }

    void settingsRequestsReachTheWindow()
    {
        // A module asks the router; the window opens the settings, also when the request
        // came before the window was there.
        int opened = 0;
        // Set before any window exists, so it waits on the router.
        AppRouter::shared().setShowSettings(true);
        MainWindowModel window;
        window.openSettings = [&opened] { ++opened; };
        QCOMPARE(opened, 0);
        // Making the window alone opens nothing; a request that was already waiting is taken when
        // the window appears. That leaves time to set the hook after construction.
        window.appeared();
        QCOMPARE(opened, 1);
        QVERIFY(!AppRouter::shared().showSettings());
        // From now on a request is taken at once, inside the setter.
        AppRouter::shared().setShowSettings(true);
        QCOMPARE(opened, 2);
        QVERIFY(!AppRouter::shared().showSettings());

        // Smart Scan's assistant controls take the same road.
        SmartScanViewModel::registerModule({}, {});
        QObject *smartScan = window.viewModel(Module::smartScan);
        QVERIFY(smartScan);
        // Called by name, since only a QObject is known here; it returns false if there is no such
        // method. The request runs through the router to the window's hook, which makes the third
        // opening.
        QVERIFY(QMetaObject::invokeMethod(smartScan, "openAssistantSettings"));
        QCOMPARE(opened, 3);
    }

    // The chat lives as long as its window and reads that window's Smart Scan summary
    // (the no-scan text before any scan).
    void assistantChatReadsTheWindowsSmartScan()
    {
        // The factories have to be registered before the window is asked for the chat or for Smart
        // Scan.
        registerModuleViewModels();
        MainWindowModel window;
        auto *chat = qobject_cast<AssistantViewModel *>(window.viewModel(Module::assistant));
        QVERIFY(chat);
        QCOMPARE(window.viewModel("Zelvie"), chat);
        QObject *smartScan = window.viewModel(Module::smartScan);
        QVERIFY(smartScan);
        const QString summary = smartScan->property("scanSummary").toString();
        // Two empty texts would be equal too, so the summary is checked for content before it is
        // compared.
        QVERIFY(!summary.isEmpty());
        QCOMPARE(chat->scanContext(), summary);
    }

    // The chat on the Zelvie page knows every module's last result: right after a
    // Privacy scan (Smart Scan never ran) it sends the traces found, not "no scan has been
    // run"; a module only visited, not scanned, adds nothing.
    void assistantChatKnowsEveryModulesLastResult()
    {
        registerModuleViewModels();
        ProtectionFixtures::Fakes fakes;
        fakes.traces = {ProtectionFixtures::trace("Chrome History", 4096)};
        // Registered after the general registration, so that it takes the place of the Privacy
        // factory set there. The scan then finds exactly the one trace listed above.
        ViewModelRegistry::registerFactory(Module::privacy, [&fakes](QObject *parent) -> QObject * {
            return new PrivacyViewModel(fakes.services(), parent);
        });
        {
            MainWindowModel window;
            auto *chat = qobject_cast<AssistantViewModel *>(window.viewModel(Module::assistant));
            QVERIFY(chat);
            const QString noScan = QStringLiteral("No scan has been run yet.");
            QCOMPARE(chat->scanContext(), noScan);
            auto *privacy = qobject_cast<PrivacyViewModel *>(window.viewModel(Module::privacy));
            QVERIFY(privacy);
            // Making the view model is what visiting the page does; with no scan run it must leave
            // the context as it was.
            QCOMPARE(chat->scanContext(), noScan);

            privacy->startScan();
            // The scan may finish on a later turn, so the context is read only after the result is
            // in.
            QTRY_VERIFY(privacy->hasScanned());
            const QString context = chat->scanContext();
            // Each result stands under its module's title in the current language, so the expected
            // start is built from the title and not written out.
            QVERIFY2(context.startsWith(Modules::title(Module::privacy) + QStringLiteral(":\n")), qPrintable(context));
            QVERIFY2(context.contains(QStringLiteral("Chrome History: 4 KB")), qPrintable(context));
            QVERIFY2(!context.contains(noScan), qPrintable(context));
        }
        // Puts the module's own factory back, because the one above refers to the local fakes. The
        // window that used them is gone by then, with the end of the inner block.
        PrivacyViewModel::registerModule();
    }

    void firstAppearanceAsksForOnboarding()
    {
        MainWindowModel window;
        window.appeared();
        QVERIFY(window.showOnboarding());
        AppSettings::shared().setOnboarded(true);
        // A second window is made because the question is settled when a window appears, from the
        // value stored by then.
        MainWindowModel later;
        later.appeared();
        QVERIFY(!later.showOnboarding());
    }

    // The name is used exactly as stored. A single space is not empty, so it gets a greeting: the
    // space itself between the two around it gives three in a row.
    void homeGreeting_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no name") << "" << "Clean, speed up, and organize your computer — safely.";
        QTest::newRow("Anna") << "Anna" << "Hi Anna — Clean, speed up, and organize your computer — safely.";
        QTest::newRow("a space is a name") << " " << "Hi   — Clean, speed up, and organize your computer — safely.";
    }
    void homeGreeting()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(HomeDashboard::greetingFor(name), expected);
    }

    void homeGauges()
    {
        HomeDashboard home;
        // Before a volume is known the value is a dash, and the ring is drawn at its lower limit
        // of 0.01.
        QCOMPARE(home.storageValue(), QStringLiteral("—"));
        QCOMPARE(HomeDashboard::ringFraction(home.storageFraction()), 0.01);
        // A full volume is a known one: no free space reads "0 KB free" and fills the ring, unlike
        // the dash for an unknown one.
        home.setVolume(true, 500e9, 0);
        QCOMPARE(home.storageValue(), QStringLiteral("0 KB free"));
        QCOMPARE(home.storageFraction(), 1.0);
        // A memory total of 0 must not be divided by and gives 0%. The CPU text is cut, not
        // rounded: 99.9 reads "99%".
        home.setSample(5, 0, 0.999);
        QCOMPARE(home.memoryValue(), QStringLiteral("0% used"));
        QCOMPARE(home.cpuValue(), QStringLiteral("99%"));
        // 8 of 16 GB is 50%. A load of 1.7 is above the full range, so its ring is held at 1.0.
        home.setSample(8e9, 16e9, 1.7);
        QCOMPARE(home.memoryValue(), QStringLiteral("50% used"));
        QCOMPARE(HomeDashboard::ringFraction(home.cpuFraction()), 1.0);
        // Not a number fails every comparison, so a plain clamp could let it through; the ring
        // falls back to its lower limit.
        QCOMPARE(HomeDashboard::ringFraction(qQNaN()), 0.01);

        UserDefaults::standard().setValue("demo.mode", true);
        // Demo mode takes the place of the figures set above. 412.4 GB free with 0.5876 in use
        // belong to a volume of 1000 GB.
        home.refresh();
        QCOMPARE(home.storageValue(), QStringLiteral("412.4 GB free"));
        QCOMPARE(home.memoryValue(), QStringLiteral("62% used"));
        QCOMPARE(home.cpuValue(), QStringLiteral("18%"));
        QCOMPARE(home.storageFraction(), 0.5876);
    }

    // A gauge tells of a sample only when what it shows changes: its text, or its ring by
    // a whole percent. A sample that changes nothing shown is not taken, and no other
    // gauge hears of it, so the idle page is not redrawn every two seconds.
    void homeGaugesTellOnlyWhatTheyShow_data()
    {
        // The text cuts to whole percents and the ring rounds to them, so the two can change at
        // different samples. A CPU load going from 3.1 to 3.4 changes neither; at 4.1 both move to
        // 4.
        QTest::addColumn<double>("memoryUsed");
        QTest::addColumn<double>("cpu");
        QTest::addColumn<int>("memorySignals");
        QTest::addColumn<int>("cpuSignals");
        QTest::addColumn<QString>("memoryValue");
        QTest::addColumn<QString>("cpuValue");
        // From 4 GB of 16 GB in use (25 %) and 3.1 % CPU.
        QTest::newRow("the same sample") << 4e9 << 0.031 << 0 << 0 << "25% used" << "3%";
        QTest::newRow("bytes and tenths") << 4e9 + 1e6 << 0.034 << 0 << 0 << "25% used" << "3%";
        QTest::newRow("a CPU percent") << 4e9 + 1e6 << 0.041 << 0 << 1 << "25% used" << "4%";
        // 4.2 of 16 GB is 26.25%, so text and ring both move to 26, and one signal covers the two.
        QTest::newRow("a memory percent") << 4.2e9 << 0.031 << 1 << 0 << "26% used" << "3%";
        // 25.6 % reads "25% used" still, but its ring is drawn a percent further.
        QTest::newRow("the ring alone") << 4.096e9 << 0.031 << 1 << 0 << "25% used" << "3%";
        QTest::newRow("both") << 8e9 << 0.5 << 1 << 1 << "50% used" << "50%";
    }
    void homeGaugesTellOnlyWhatTheyShow()
    {
        QFETCH(double, memoryUsed);
        QFETCH(double, cpu);
        QFETCH(int, memorySignals);
        QFETCH(int, cpuSignals);
        QFETCH(QString, memoryValue);
        QFETCH(QString, cpuValue);
        HomeDashboard home;
        // Volume and first sample are set before the spies exist, so their own signals are not
        // counted.
        home.setVolume(true, 500e9, 100e9);
        home.setSample(4e9, 16e9, 0.031);
        QSignalSpy storage(&home, &HomeDashboard::storageChanged);
        QSignalSpy memory(&home, &HomeDashboard::memoryChanged);
        QSignalSpy cpuChanged(&home, &HomeDashboard::cpuChanged);
        QSignalSpy access(&home, &HomeDashboard::accessChanged);
        // A single sample carries both figures, yet each gauge must report for itself: the storage
        // and access spies have to stay at 0.
        home.setSample(memoryUsed, 16e9, cpu);
        QCOMPARE(memory.count(), memorySignals);
        QCOMPARE(cpuChanged.count(), cpuSignals);
        QCOMPARE(storage.count(), 0);
        QCOMPARE(access.count(), 0);
        QCOMPARE(home.memoryValue(), memoryValue);
        QCOMPARE(home.cpuValue(), cpuValue);
        // A sample not taken leaves the figures read as they were shown.
        if (memorySignals == 0)
            QCOMPARE(home.memoryFraction(), 0.25);
        else
            QCOMPARE(home.memoryFraction(), memoryUsed / 16e9);
        // In the row with 3.4% the figure read stays at 0.031, that of the sample last shown.
        if (cpuSignals == 0)
            QCOMPARE(home.cpuFraction(), 0.031);

        // The same volume again says nothing; demo mode changes every gauge at once.
        home.setVolume(true, 500e9, 100e9);
        QCOMPARE(storage.count(), 0);
        UserDefaults::standard().setValue("demo.mode", true);
        home.refresh();
        // Storing the value and refreshing the page must bring one signal per gauge in all, not
        // one for each of the two calls.
        QCOMPARE(storage.count(), 1);
        QCOMPARE(access.count(), 1);
        QCOMPARE(home.memoryValue(), QStringLiteral("62% used"));
    }

    // Demo mode shows its sample volume in the sidebar too, beside the home page's: never
    // this machine's figures next to the sample's. Switching demo mode tells the sidebar.
    void sidebarVolumeInDemoMode()
    {
        MainWindowModel model;
        QSignalSpy changed(&model, &MainWindowModel::volumeChanged);
        model.setVolume(true, 500e9, 45e9, 440e9);
        QCOMPARE(SidebarFooter::freeLine(model.volumeUsed(), model.volumeFree()), QStringLiteral("45 GB free · 91%"));

        UserDefaults::standard().setValue("demo.mode", true);
        // One signal comes from setting the volume and at least one more from the switch to demo
        // mode. The exact number is left open.
        QVERIFY(changed.count() >= 2);
        HomeDashboard home;
        QCOMPARE(home.storageValue(), QStringLiteral("412.4 GB free"));
        // The same figure as the home page's, not a cut-down one.
        QCOMPARE(SidebarFooter::freeLine(model.volumeUsed(), model.volumeFree()), QStringLiteral("412.4 GB free · 59%"));
        // The footer works its share out from used and free space, and it has to meet the home
        // page's 0.5876. The line writes that as 59%, since 58.76 is rounded up.
        QCOMPARE(SidebarFooter::usedFraction(model.volumeUsed(), model.volumeFree()), home.storageFraction());

        UserDefaults::standard().setValue("demo.mode", false);
        // The measured volume is kept while demo mode covers it, so it is back without being set
        // again.
        QCOMPARE(model.volumeFree(), 45e9);
    }

    void homeAccessWarning()
    {
        FixtureTree home(TestSandbox::current()->home());
        // Written before the page is made, as the page looks for access when it is built. A file
        // that is there but gives no content counts as access refused.
        home.file("Library/Safari/History.db", ""); // exists but yields nothing
        HomeDashboard page;
        QVERIFY(page.showAccessWarning());
        UserDefaults::standard().setValue("demo.mode", true);
        // The warning is worked out again by the refresh, and demo mode hides it although the file
        // has not changed.
        page.refresh();
        QVERIFY(!page.showAccessWarning());
    }

    // The assistant card: on unless "ai.enabled" holds false; follows a change at once.
    void homeAssistantCard_data()
    {
        // Only a stored Boolean false switches the card to "Set up". An absent key and the text
        // "false" both leave the assistant on.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("help");
        QTest::newRow("absent") << QVariant() << "Chat" << "Open Zelvie";
        QTest::newRow("on") << QVariant(true) << "Chat" << "Open Zelvie";
        QTest::newRow("off") << QVariant(false) << "Set up" << "Set up Zelvie";
        QTest::newRow("text is not a Boolean") << QVariant("false") << "Chat" << "Open Zelvie";
    }
    void homeAssistantCard()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, action);
        QFETCH(QString, help);
        if (stored.isValid())
            UserDefaults::standard().setValue("ai.enabled", stored);
        HomeDashboard page;
        QCOMPARE(page.assistantAction(), action);
        QCOMPARE(page.assistantHelp(), help);
        QSignalSpy changed(&page, &HomeDashboard::aiEnabledChanged);
        // Turns the row's own state round, so rows that start on test switching off and the row
        // that starts off tests switching on.
        const bool flipped = !page.aiEnabled();
        UserDefaults::standard().setValue("ai.enabled", flipped);
        // The change is reported through the observer, perhaps on a later turn, and must arrive
        // exactly once.
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(page.assistantAction(), flipped ? QStringLiteral("Chat") : QStringLiteral("Set up"));
    }

    void sidebarFooter_data()
    {
        // Below a thousand the number is written whole; above it is divided and shown with one
        // decimal: 2,340,000 is 2.34 million and reads "2.3M".
        QTest::addColumn<double>("count");
        QTest::addColumn<QString>("compact");
        QTest::newRow("small") << 999.0 << "999";
        QTest::newRow("thousands") << 1500.0 << "1.5k";
        QTest::newRow("millions") << 2340000.0 << "2.3M";
        QTest::newRow("zero") << 0.0 << "0";
    }
    void sidebarFooter()
    {
        QFETCH(double, count);
        QFETCH(QString, compact);
        QCOMPARE(SidebarFooter::compactTokenCount(count), compact);
    }

    // The free line writes free space as every other view writes a byte count (rounded,
    // not cut to whole gigabytes), and the ring and the line show one percentage: the
    // share in use rounded up as df(1) rounds it, never floored in one and rounded in the other.
    void sidebarFreeLine_data()
    {
        // The percentage is used space over used plus free, rounded up: 93.5 of 106.28 GB is 87.98
        // and gives 88, and 74.2 of 100 GB gives 75.
        QTest::addColumn<double>("used");
        QTest::addColumn<double>("free");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("percent");
        QTest::newRow("12.78 GB rounds") << 93.5e9 << 12.78e9 << "12.78 GB free · 88%" << 88;
        QTest::newRow("ring and line agree at 74.x") << 74.2e9 << 25.8e9 << "25.8 GB free · 75%" << 75;
        QTest::newRow("df rounds up") << 749.1e9 << 250.9e9 << "250.9 GB free · 75%" << 75;
        // 0.99996 GB rounds to "1 GB". The share is just over 99, so rounding up gives 100
        // although some space is left.
        QTest::newRow("just under a gigabyte") << 99.0e9 << 0.99996e9 << "1 GB free · 100%" << 100;
        // 1 of 2.5 TB is 40 exactly, and rounding up must leave a whole percentage alone.
        QTest::newRow("terabytes") << 1.0e12 << 1.5e12 << "1.5 TB free · 40%" << 40;
        // Half a byte in use and none free counts as nothing known. The result is 0, where the
        // plain share would be 100.
        QTest::newRow("nothing known") << 0.5 << 0.0 << "0 KB free · 0%" << 0;
    }
    void sidebarFreeLine()
    {
        QFETCH(double, used);
        QFETCH(double, free);
        QFETCH(int, percent);
        QTEST(SidebarFooter::freeLine(used, free), "line");
        QCOMPARE(SidebarFooter::usedPercent(used, free), percent);
        // Takes the part of the line before " free" and holds it against the shared byte text, so
        // the footer cannot drift into a format of its own.
        QCOMPARE(SidebarFooter::freeLine(used, free).section(QStringLiteral(" free"), 0, 0), byteCountText(qint64(free)));
    }

    // The first five glass values fall as g rises, the others grow with w. The row with g 0 and w
    // 1 shows the factors: blur is 0.85 times 1 - g, so the default 0.85 gives 0.85 * 0.15 =
    // 0.1275, and the light black is 0.45 * 0.12 = 0.054.
    void chromeOpacities_data()
    {
        QTest::addColumn<double>("g");
        QTest::addColumn<double>("w");
        QTest::addColumn<QList<double>>("expected"); // blur, material, veil dark, veil light, black dark, black light, sidebar
        QTest::newRow("defaults") << 0.85 << 0.12 << QList<double>{0.1275, 0.06, 0.0195, 0.012, 0.12, 0.054, 0.06};
        QTest::newRow("full glass, no tint") << 1.0 << 0.0 << QList<double>{0, 0, 0, 0, 0, 0, 0};
        QTest::newRow("no glass") << 0.0 << 1.0 << QList<double>{0.85, 0.4, 0.13, 0.08, 1.0, 0.45, 0.5};
        // Values outside 0 to 1 are brought to the nearer end: 7 counts as 1 and -3 as 0, the same
        // as full glass with no tint.
        QTest::newRow("out of range") << 7.0 << -3.0 << QList<double>{0, 0, 0, 0, 0, 0, 0};
        // Not a number has no nearer end, so the defaults 0.85 and 0.12 take its place.
        QTest::newRow("not a number") << qQNaN() << qQNaN() << QList<double>{0.1275, 0.06, 0.0195, 0.012, 0.12, 0.054, 0.06};
    }
    void chromeOpacities()
    {
        QFETCH(double, g);
        QFETCH(double, w);
        QFETCH(QList<double>, expected);
        // The order has to match the list named beside the expected column, because the values are
        // compared by position.
        const QList<double> actual{WindowStyle::blurOpacity(g),        WindowStyle::paneMaterialOpacity(g),
                                   WindowStyle::paneVeilOpacity(g, true), WindowStyle::paneVeilOpacity(g, false),
                                   WindowStyle::paneBlackOpacity(w, true), WindowStyle::paneBlackOpacity(w, false),
                                   WindowStyle::sidebarBlackOpacity(w)};
        // The products are not exact in binary, so a tiny difference is allowed. A failure prints
        // the position of the value that is off.
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(qAbs(actual.at(i) - expected.at(i)) < 1e-9, qPrintable(QString::number(i)));
    }
};

BRINMOOR_TEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
