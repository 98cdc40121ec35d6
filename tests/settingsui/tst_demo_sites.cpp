/*
 * Writes the two demo keys, builds view models from the demo builders plus callbacks that count
 * real work, and checks the state they are in as soon as their constructors return. The keys have
 * to be set before anything is constructed, because these tests expect demo state without any
 * further call. FakeTimers is likewise created before the view models, so that scene steps wait in
 * it until advance() moves time by exact milliseconds. The keys live in the shared UserDefaults,
 * and cleanup() clears them after each test so that no scene reaches the next one.
 */
#include "FakeClock.h"
#include "FakeTimers.h"
#include "TestMain.h"

#include "app/MainWindowModel.h"
#include "app/ModuleRegistration.h"
#include "assistant/AssistantViewModel.h"
#include "engine/ProgressTracker.h"
#include "modules/applications/UninstallerViewModel.h"
#include "modules/diskspace/darudorod/DarudOrodViewModel.h"
#include "modules/diskspace/duplicates/DuplicateFinderViewModel.h"
#include "modules/folders/AIDataViewModel.h"
#include "modules/folders/FolderAccessStore.h"
#include "modules/folders/FolderCleanerViewModel.h"
#include "modules/optimization/OptimizationViewModel.h"
#include "modules/smartscan/SmartScanViewModel.h"
#include "platform/UserDefaults.h"
#include "settings/DemoMode.h"
#include "settings/Localization.h"
#include "settingsui/DemoData.h"

#include <QTest>
#include <memory>

// Every site where demo mode takes effect, with the two keys as the person running a
// demonstration sets them, and the scene timelines on fake timers.
class TestDemoSites : public QObject
{
    Q_OBJECT

    // The module view models with the program's demo builders and with real work that
    // only counts: a demo site must never reach it.
    struct Sites
    {
        // The counting callbacks below capture this, so a Sites has to stay where it was
        // constructed; after a move they would still write to the old object. Being declared
        // first, the counter is also destroyed last, after the view models that hold those
        // callbacks.
        int realScans = 0;
        std::unique_ptr<SmartScanViewModel> smartScan;
        std::unique_ptr<UninstallerViewModel> apps;
        std::unique_ptr<DarudOrodViewModel> darudOrod;
        std::unique_ptr<FolderCleanerViewModel> folders;
        std::unique_ptr<AIDataViewModel> aiData;
        std::unique_ptr<DuplicateFinderViewModel> duplicates;
        std::unique_ptr<OptimizationViewModel> optimization;

        // Call setKeys() before this: the view models are expected to show their demo state at
        // once, so keys written afterwards come too late for the tests below.
        Sites()
        {
            SmartScanViewModel::Services scan;
            scan.scan = [this] {
                ++realScans;
                // The future is already finished, so a scan that did get here would need no thread
                // and no waiting, and the counter would show it straight away.
                return QtFuture::makeReadyFuture(QList<ScanItem>());
            };
            scan.demoItems = &demoScanItems;
            scan.demoSafeIDs = &demoSafeItemIDs;
            smartScan = std::make_unique<SmartScanViewModel>(scan);

            UninstallerViewModel::Services listing;
            listing.appURLs = [this] {
                ++realScans;
                return QList<QUrl>();
            };
            listing.demoApps = &demoInstalledApps;
            listing.demoLeftovers = &demoLeftovers;
            apps = std::make_unique<UninstallerViewModel>(listing);

            darudOrod = std::make_unique<DarudOrodViewModel>(
                [this](const QString &) {
                    ++realScans;
                    return QtFuture::makeReadyFuture(QList<DiskEntry>());
                },
                DarudOrodViewModel::Demo{demoHomeURL(), &demoDiskEntries});

            folders = std::make_unique<FolderCleanerViewModel>(
                [this](const QList<GrantedFolder> &, const std::function<void(int, const QString &)> &,
                       const FolderCleanCancellation *) {
                    ++realScans;
                    return QList<FolderCleanItem>();
                },
                FolderCleanerViewModel::Demo{&demoFolderCleanItems, &demoGrantedFolders});

            AIDataViewModel::Services ai;
            ai.scan = [this] {
                ++realScans;
                return QList<AIDataItem>();
            };
            // Demo mode is passed as a function, so it is asked when the view model calls it and
            // follows the key at that moment instead of a value fixed here.
            ai.demoMode = [] { return DemoMode::isOn(); };
            ai.demoItems = &demoAIDataItems;
            aiData = std::make_unique<AIDataViewModel>(ai);

            DuplicateFinderViewModel::Services dup;
            dup.findExact = [this](const QString &) {
                ++realScans;
                return QList<DuplicateGroup>();
            };
            duplicates = std::make_unique<DuplicateFinderViewModel>(dup, &demoDuplicateGroups);

            // This one runs on its default services with only the demo builder added, so realScans
            // says nothing about it; the tests judge it by hasScanned() and its agents.
            optimization = std::make_unique<OptimizationViewModel>(
                OptimizationViewModel::defaultServices(&demoOptimizationItems));
        }
    };

    // Removes both keys first, then writes only valid variants, so an invalid QVariant means
    // "absent" and setKeys({}, {}) clears everything. Values are stored with the type they come
    // in: the string "true" stays a string, which the tests for switched-off demo mode depend on.
    static void setKeys(const QVariant &mode, const QVariant &scene)
    {
        UserDefaults &defaults = UserDefaults::standard();
        defaults.remove(DemoMode::modeKey);
        defaults.remove(DemoMode::sceneKey);
        // QVariant(false) is valid and does get written; that keeps "set to false" a different
        // case from "absent".
        if (mode.isValid())
            defaults.setValue(DemoMode::modeKey, mode);
        if (scene.isValid())
            defaults.setValue(DemoMode::sceneKey, scene);
    }

    // Keeps only what was asked, in order. Answers and error messages in the chat are skipped, so
    // the comparisons do not depend on what the assistant replies.
    static QStringList userQuestions(AssistantViewModel *chat)
    {
        QStringList out;
        for (const ChatMessage &m : chat->messages())
            if (m.role == QLatin1String("user"))
                out.append(m.content);
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The fake services go in before the view models are registered, so none can be created
        // through the registration while the real services are still in place.
        TestSandbox::installFakeServices();
        registerModuleViewModels();
    }
    // Qt Test calls this after a failed test function too, so an early return from a QVERIFY does
    // not leave a scene behind.
    void cleanup() { setKeys({}, {}); }

    // Off, absent or not a Boolean: every site works on real data, whatever the scene.
    void offChangesNothing_data()
    {
        QTest::addColumn<QVariant>("mode");
        QTest::addColumn<QVariant>("scene");
        // The third mode is text that merely looks like a Boolean; it has to count as off.
        const QList<QVariant> modes = {QVariant(), QVariant(false), QVariant(QStringLiteral("true"))};
        const QStringList scenes = {QString(), "scanning", "video-scan", "apps-full", "video-uninstall",
                                    "video-space", "ai", "ai-video"};
        // Three modes times eight scenes give 24 rows. A null string stands for "no scene", so the
        // first scene is written as an invalid variant and the row is named, for example, "mode
        // absent, scene none".
        for (const QVariant &mode : modes)
            for (const QString &scene : scenes)
                QTest::addRow("mode %s, scene %s", mode.isValid() ? qPrintable(mode.toString()) : "absent",
                              scene.isNull() ? "none" : qPrintable(scene))
                    << mode << (scene.isNull() ? QVariant() : QVariant(scene));
    }
    void offChangesNothing()
    {
        QFETCH(QVariant, mode);
        QFETCH(QVariant, scene);
        setKeys(mode, scene);
        FakeTimers timers;
        Sites sites;
        MainWindowModel window;
        // Selecting the assistant is what starts the demo questions when a fitting scene is set,
        // so without this step the check of showcaseAIDone() would prove nothing.
        window.setSelection(Module::assistant);

        QCOMPARE(sites.smartScan->stateName(), QStringLiteral("idle"));
        QCOMPARE(sites.smartScan->itemCount(), 0);
        QCOMPARE(sites.apps->stateName(), QStringLiteral("idle"));
        QVERIFY(sites.apps->apps().isEmpty());
        QVERIFY(!sites.apps->selectedApp());
        QCOMPARE(sites.darudOrod->stateName(), QStringLiteral("idle"));
        QVERIFY(sites.darudOrod->entries().isEmpty());
        QVERIFY(!sites.folders->hasScanned());
        // With demo mode off the list has to come from the real store, not from
        // demoGrantedFolders().
        QCOMPARE(sites.folders->shownFolders(), FolderAccessStore::shared().folders());
        QVERIFY(!sites.aiData->hasScanned());
        QVERIFY(!sites.duplicates->hasScanned());
        QVERIFY(!sites.optimization->hasScanned());
        QVERIFY(!window.showcaseAIDone());
        QCOMPARE(timers.pendingCount(), 0);
        // Constructing the view models starts no real scan either: they wait in idle until they
        // are asked.
        QCOMPARE(sites.realScans, 0);
    }

    // No scene: the sample results at once, the safe ones selected, no timeline; each
    // scan shows them again without reaching the disk.
    void onWithoutScene()
    {
        setKeys(true, {});
        FakeTimers timers;
        Sites sites;

        SmartScanViewModel &smart = *sites.smartScan;
        QCOMPARE(smart.stateName(), QStringLiteral("ready"));
        QCOMPARE(smart.itemCount(), 17);
        QCOMPARE(smart.selectedCount(), 16);
        // Together with the two counts this pins the selection: 17 items, 16 selected, and the one
        // left out is this cache.
        QVERIFY(!smart.selectedItemIDs().contains(QStringLiteral("/home/jex/.cache/cloud-drive")));

        QCOMPARE(sites.apps->stateName(), QStringLiteral("ready"));
        QCOMPARE(sites.apps->apps().size(), 20);
        // An app is already selected and its leftovers are listed, although the test has made no
        // call on the view model.
        QCOMPARE(sites.apps->selectedApp()->name, QStringLiteral("PixelForge"));
        QCOMPARE(sites.apps->leftovers().size(), 5);
        QVERIFY(sites.apps->hasScannedLeftovers());

        QCOMPARE(sites.darudOrod->stateName(), QStringLiteral("ready"));
        QCOMPARE(sites.darudOrod->roots(), QList<QUrl>{demoHomeURL()});
        QCOMPARE(sites.darudOrod->entries(), demoDiskEntries(0));

        FolderCleanerViewModel &folders = *sites.folders;
        QVERIFY(folders.hasScanned());
        QCOMPARE(folders.items().size(), 9);
        QCOMPARE(folders.selectedCount(), 9);
        QCOMPARE(folders.examined(), 9);
        QCOMPARE(folders.shownFolders(), demoGrantedFolders());

        QCOMPARE(sites.aiData->items().size(), 7);
        QCOMPARE(sites.duplicates->groups().size(), 4);
        QVERIFY(sites.duplicates->hasScanned());
        QCOMPARE(sites.optimization->agents().size(), 3);
        QCOMPARE(timers.pendingCount(), 0);

        // A scan in demo mode applies the builders again, also after the user's changes.
        smart.deselectAll();
        // The count is read right after scan() without running the event loop, so demo results
        // have to be applied synchronously. The selection goes from 0 back to 16.
        smart.scan();
        QCOMPARE(smart.selectedCount(), 16);
        sites.apps->loadApps();
        QCOMPARE(sites.apps->apps().size(), 20);
        sites.darudOrod->scan();
        QCOMPARE(sites.darudOrod->entries(), demoDiskEntries(0));
        folders.deselectAll();
        folders.scan();
        QCOMPARE(folders.selectedCount(), 9);
        sites.aiData->scan();
        QCOMPARE(sites.aiData->items().size(), 7);
        // Checked at the very end, so it covers the constructors as well as the repeated scans.
        QCOMPARE(sites.realScans, 0);
    }

    // "scanning": a frozen scan of the first twelve samples, all selected, no timer.
    void scanningSceneIsFrozen()
    {
        setKeys(true, QStringLiteral("scanning"));
        FakeTimers timers;
        // No scan function is set here: the scene has to run from the two demo builders alone.
        SmartScanViewModel::Services services;
        services.demoItems = &demoScanItems;
        services.demoSafeIDs = &demoSafeItemIDs;
        SmartScanViewModel vm(services);
        QCOMPARE(vm.stateName(), QStringLiteral("scanning"));
        QCOMPARE(vm.itemCount(), 12);
        QCOMPARE(vm.selectedCount(), 12);
        QCOMPARE(timers.pendingCount(), 0);
        // One minute is far more than the 6.5 seconds the "video-scan" scene takes, so a step
        // scheduled late by mistake would show up here.
        timers.advance(60'000);
        QCOMPARE(vm.stateName(), QStringLiteral("scanning"));
    }

    // "video-scan": the full list at 3 s, the clean at 5 s, done at 6.5 s with what was
    // selected at 3 s; nothing reaches the statistics.
    void videoScanTimeline()
    {
        setKeys(true, QStringLiteral("video-scan"));
        FakeTimers timers;
        // The tracker is shared by the whole process and may already hold a sum, so the test
        // compares before and after instead of expecting zero.
        const qint64 freedBefore = ProgressTracker::shared().totalFreed();
        SmartScanViewModel::Services services;
        services.demoItems = &demoScanItems;
        services.demoSafeIDs = &demoSafeItemIDs;
        SmartScanViewModel vm(services);
        QCOMPARE(vm.stateName(), QStringLiteral("scanning"));
        QCOMPARE(vm.itemCount(), 12);

        // The steps are tested from both sides: at 2999 ms nothing has changed, and one
        // millisecond later the list is full.
        timers.advance(2999);
        QCOMPARE(vm.stateName(), QStringLiteral("scanning"));
        timers.advance(1);
        QCOMPARE(vm.stateName(), QStringLiteral("ready"));
        QCOMPARE(vm.itemCount(), 17);
        QCOMPARE(vm.selectedCount(), 16);
        // Taken now because cleaning empties the selection; it is needed later to check the
        // removed bytes.
        const qint64 selectedSize = vm.selectedSize();

        // Fake time goes from 3000 to 5000 ms here, and the next advance takes it to 6500 ms.
        timers.advance(2000);
        QCOMPARE(vm.stateName(), QStringLiteral("cleaning"));
        QCOMPARE(vm.cleanStatus(), localized(QStringLiteral("smart.clean.trashing")));

        timers.advance(1500);
        QCOMPARE(vm.stateName(), QStringLiteral("done"));
        QCOMPARE(vm.removedCount(), 16);
        QCOMPARE(vm.removedBytes(), selectedSize);
        // 17 items less the 16 removed leaves one, the item that was never selected.
        QCOMPARE(vm.itemCount(), 1);
        QCOMPARE(vm.items().first().name, QStringLiteral("Cloud Drive Cache"));
        QCOMPARE(vm.selectedCount(), 0);
        QCOMPARE(ProgressTracker::shared().totalFreed(), freedBefore);
        QCOMPARE(timers.pendingCount(), 0);
    }

    // A timeline whose view model is gone does nothing.
    void timelinesOutliveNoViewModel()
    {
        FakeTimers timers;
        // The scene changes between the constructions, so each view model has to take its scene
        // when it is built. That is how three timelines can run side by side in one test.
        setKeys(true, QStringLiteral("video-scan"));
        SmartScanViewModel::Services scanning;
        scanning.demoItems = &demoScanItems;
        scanning.demoSafeIDs = &demoSafeItemIDs;
        auto smart = std::make_unique<SmartScanViewModel>(scanning);
        setKeys(true, QStringLiteral("video-uninstall"));
        UninstallerViewModel::Services listing;
        listing.demoApps = &demoInstalledApps;
        listing.demoLeftovers = &demoLeftovers;
        auto apps = std::make_unique<UninstallerViewModel>(listing);
        setKeys(true, QStringLiteral("video-space"));
        auto space = std::make_unique<DarudOrodViewModel>(DarudOrodViewModel::Lister{},
                                                          DarudOrodViewModel::Demo{demoHomeURL(), &demoDiskEntries});
        // Seven timers for three view models means that steps are queued ahead at construction,
        // not each started by the one before it. The resets below therefore happen with later
        // steps still waiting.
        QCOMPARE(timers.pendingCount(), 7);
        smart.reset();
        apps.reset();
        space.reset();
        // Ten seconds carries time past the queued steps. A step that still touched its destroyed
        // view model would do so here; whether timers are cancelled or fire without effect makes
        // no difference to the test.
        timers.advance(10'000);
        QCOMPARE(timers.pendingCount(), 0);
    }

    // The main window's questions: after 1.2 s for a scene beginning with "ai", a second
    // one 9 s later for "ai-video"; once per window, case-sensitive.
    void assistantQuestions_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QStringList>("questions");
        const QString first = QStringLiteral("What can I safely delete from my scan?");
        const QString second = QStringLiteral("And what should I keep?");
        QTest::newRow("ai") << "ai" << QStringList{first};
        // Shows that the beginning of the scene name is compared, not the whole name.
        QTest::newRow("ai-chat") << "ai-chat" << QStringList{first};
        QTest::newRow("ai-video") << "ai-video" << QStringList{first, second};
        QTest::newRow("AI-video") << "AI-video" << QStringList{};
        QTest::newRow("video-scan") << "video-scan" << QStringList{};
    }
    void assistantQuestions()
    {
        QFETCH(QString, scene);
        QFETCH(QStringList, questions);
        setKeys(true, scene);
        FakeTimers timers;
        MainWindowModel window;
        auto *chat = qobject_cast<AssistantViewModel *>(window.viewModel(Module::assistant));
        QVERIFY(chat);
        window.setSelection(Module::assistant);
        // The flag is set on selection, before any question has been asked, and only for scenes
        // that ask one.
        QCOMPARE(window.showcaseAIDone(), !questions.isEmpty());
        timers.advance(1199);
        QVERIFY(userQuestions(chat).isEmpty());
        timers.advance(1);
        // mid(0, 1) of an empty list is empty, so the same line also covers the rows that expect
        // no question.
        QCOMPARE(userQuestions(chat), questions.mid(0, 1));
        // The wait runs the real event loop while fake time stays at 1200 ms, so the full nine
        // seconds to the second question are still ahead.
        QTRY_VERIFY(!chat->isLoading()); // the first answer (here: an error) is in

        // Away and back: nothing is played again.
        window.setSelection(Module::home);
        window.setSelection(Module::assistant);
        // 1200 + 8999 is 10199 ms, the last moment before the second question is due. A replay
        // started by the second selection would have asked the first question again by then.
        timers.advance(8999);
        QCOMPARE(userQuestions(chat), questions.mid(0, 1));
        timers.advance(1);
        QCOMPARE(userQuestions(chat), questions);
        QCOMPARE(timers.pendingCount(), 0);
    }
};

// A Q_OBJECT class defined in a .cpp file needs its moc output included after it, which the next
// line does.
BRINMOOR_TEST_MAIN(TestDemoSites)
#include "tst_demo_sites.moc"
