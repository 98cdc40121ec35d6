/*
 * Tests the smart scan view model and the list model it exposes, from the start screen through
 * scanning, grouping, selection and the text shown after a clean. In most tests a scripted scan
 * service supplies fixed items, the test waits for the ready state, and then checks what the view
 * model derives from them. One test runs the real file scanner on a fixture tree in the sandbox
 * home, and another feeds the view model through its demo hooks. Language and user defaults are
 * process-wide, so tests that change them affect the view models built or alive at that time.
 */
#include "FakeMountTable.h"
#include "FixtureTree.h"
#include "SmartScanFixtures.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "engine/FileScanner.h"
#include "modules/smartscan/SmartScanListModel.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settingsui/DemoData.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

namespace {

// Six items in four categories, given in an order that follows neither category name nor size, so
// an ordering check cannot pass on untouched input. The sizes add up to 12400. Backups (4000) and
// AI data (2000) are the warned part, which leaves 5000 + 100 + 300 + 1000 = 6400 as safe.
QList<ScanItem> mixedItems()
{
    return {
        scanItem("/h/.cache/big", ScanCategory::userCache, 5000),
        scanItem("/h/backup", ScanCategory::iosBackups, 4000),
        scanItem("/h/.cache/small", ScanCategory::userCache, 100),
        scanItem("/h/log.txt", ScanCategory::logs, 300),
        scanItem("/h/models", ScanCategory::aiData, 2000),
        scanItem("/h/.cache/mid", ScanCategory::userCache, 1000),
    };
}

// Returns the translated group names in the view model's own order, so comparing the result checks
// the sorting as well as the set of groups.
QStringList groupNames(const SmartScanViewModel &vm)
{
    QStringList out;
    for (const CategoryGroup &g : vm.groups())
        out.append(g.category.name());
    return out;
}

} // namespace

// Lets the data columns of summaryNote carry an optional, where an empty value means the free
// space could not be read. It has to stand at global scope, outside the anonymous namespace,
// because it specialises a Qt template.
Q_DECLARE_METATYPE(std::optional<qint64>)

class TestSmartScanModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls this once before the first test, while init() runs again before every test
    // function and every data row.
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        // A failed QCOMPARE returns from its test at once and skips any restoring lines at the
        // end. Setting the language here keeps a German run from leaking into the next test, whose
        // expected texts are English.
        TestSandbox::current()->reset();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }

    // The start screen lists saved application state and device backups only where
    // their folder is there to scan; a Linux home holds neither.
    void startScreenListsWhatHasSomethingBehind()
    {
        ScriptedSmartScan script;
        SmartScanViewModel vm(script.services());
        // Asks the view model anew at each call, so the same instance can be compared before and
        // after the folders exist.
        auto listed = [&vm] {
            QStringList out;
            for (const QVariant &row : vm.categoryTable())
                out.append(row.toMap().value(QStringLiteral("category")).toString());
            return out;
        };
        QStringList all;
        for (const ScanCategory &c : ScanCategory::allCases())
            all.append(c.rawValue());
        // Removing entries from the full list keeps the others in place, so the comparison also
        // fixes the order of the rows to that of allCases().
        QStringList linuxHome = all;
        linuxHome.removeAll(QStringLiteral("appState"));
        linuxHome.removeAll(QStringLiteral("iosBackups"));
        QCOMPARE(listed(), linuxHome);

        const QString home = TestSandbox::current()->home();
        // The view model already exists when the folders are made. The second comparison therefore
        // holds only if the table looks at the disk on request and not once at construction.
        QVERIFY(QDir().mkpath(home + QStringLiteral("/Library/Saved Application State")));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/Library/Application Support/MobileSync/Backup")));
        QCOMPARE(listed(), all);
    }

    void scanFillsItemsAndLeavesNothingSelected()
    {
        ScriptedSmartScan script;
        script.found = mixedItems();
        SmartScanViewModel vm(script.services());
        QCOMPARE(vm.state(), SmartScanViewModel::State::idle);
        // The status text has its default even while idle, before any clean has started.
        QCOMPARE(vm.cleanStatus(), QStringLiteral("Cleaning…"));
        vm.scan();
        // The result of a scan arrives through the event loop, so the state has to be polled. A
        // plain QCOMPARE right after scan() would be too early.
        QTRY_COMPARE(vm.state(), SmartScanViewModel::State::ready);
        QCOMPARE(vm.items().size(), 6);
        QVERIFY(vm.selectedItemIDs().isEmpty());
        QCOMPARE(vm.totalSize(), 12400);
        QCOMPARE(vm.safeSize(), 6400);
    }

    // Scans are not serialised: each replaces the findings when it returns.
    void theScanThatFinishesLastWins()
    {
        auto first = std::make_shared<QPromise<QList<ScanItem>>>();
        auto second = std::make_shared<QPromise<QList<ScanItem>>>();
        // Both promises are held by the test, which can thus finish them in any order. Each call
        // of the service takes the next one, so this queue allows exactly two scans.
        QList<std::shared_ptr<QPromise<QList<ScanItem>>>> queue{first, second};
        SmartScanViewModel::Services s;
        s.scan = [&queue] {
            auto p = queue.takeFirst();
            // The promise is started when the service is called, before its future is handed out,
            // so the view model gets a running scan that stays open until the test finishes it.
            p->start();
            return p->future();
        };
        SmartScanViewModel vm(s);
        vm.scan();
        QCOMPARE(vm.state(), SmartScanViewModel::State::scanning);
        vm.scan();
        QCOMPARE(vm.state(), SmartScanViewModel::State::scanning);
        // The later scan returns first and makes the view model ready although the earlier one is
        // still open.
        second->addResult(QList<ScanItem>{scanItem("/h/new", ScanCategory::logs, 1)});
        second->finish();
        QTRY_COMPARE(vm.state(), SmartScanViewModel::State::ready);
        QCOMPARE(vm.items().first().path, QStringLiteral("/h/new"));
        // Selects the item of the second scan, so that the empty selection checked below shows
        // that arriving findings clear it.
        vm.selectAll();
        first->addResult(QList<ScanItem>{scanItem("/h/old", ScanCategory::logs, 1), scanItem("/h/old2", ScanCategory::logs, 2)});
        first->finish();
        // The state is already ready from the other scan and would pass at once. The change from
        // one item to two is what shows that the older result has arrived.
        QTRY_COMPARE(vm.items().size(), 2);
        QCOMPARE(vm.items().first().path, QStringLiteral("/h/old"));
        QVERIFY(vm.selectedItemIDs().isEmpty());
        QCOMPARE(vm.state(), SmartScanViewModel::State::ready);
    }

    void cleanOutsideReadyOrDoneDoesNothing_data()
    {
        QTest::addColumn<bool>("scanning");
        QTest::newRow("idle") << false;
        QTest::newRow("scanning") << true;
    }
    void cleanOutsideReadyOrDoneDoesNothing()
    {
        QFETCH(bool, scanning);
        // This promise gets no result during the checks, which holds the view model in the
        // scanning state for that row. It is declared before the view model, so it outlives the
        // service that refers to it.
        QPromise<QList<ScanItem>> never;
        SmartScanViewModel::Services s;
        s.scan = [&never] { never.start(); return never.future(); };
        SmartScanViewModel vm(s);
        if (scanning)
            vm.scan();
        const auto before = vm.state();
        // Both entry points are tried in a row. The unchanged state and the clean mode still at
        // trash show that a refused call leaves no trace, not even in the remembered mode.
        vm.shred();
        vm.clean(true);
        QCOMPARE(vm.state(), before);
        QCOMPARE(vm.lastCleanMode(), SmartScanViewModel::CleanMode::trash);
        // Ends the open scan only after the checks, since finishing it earlier could let the view
        // model leave the scanning state.
        never.finish();
    }

    void groupsAreOrderedByNameOrdinally_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("en") << "en"
                            << QStringList{"AI & App Data", "Device Backups", "Log Files", "User Caches"};
        // The same four categories in another order: user caches move from last place to first.
        // This shows that the translated name is the sort key, not the category's raw value or its
        // position in the enumeration.
        QTest::newRow("de") << "de"
                            << QStringList{"Benutzer-Caches", "Geräte-Backups", "KI- & App-Daten", "Protokolldateien"};
    }
    void groupsAreOrderedByNameOrdinally()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, expected);
        // Set before the view model is built and scans, so the groups are sorted by the names of
        // this language from the start.
        AppSettings::shared().setLanguage(language);
        ScriptedSmartScan script;
        script.found = mixedItems();
        SmartScanViewModel vm(script.services());
        vm.scan();
        QTRY_COMPARE(vm.state(), SmartScanViewModel::State::ready);
        QCOMPARE(groupNames(vm), expected);
        // Within a group: largest first.
        const CategoryGroup &caches = vm.groups().at(expected.indexOf(ScanCategory(ScanCategory::userCache).name()));
        QCOMPARE(caches.items.at(0).sizeBytes, 5000);
        QCOMPARE(caches.items.at(1).sizeBytes, 1000);
        QCOMPARE(caches.items.at(2).sizeBytes, 100);
        // The summary follows the same order, one line per category.
        QCOMPARE(vm.scanSummary().split('\n').size(), 4);
        // Tied to the first expected name, so the summary must use the translated names in group
        // order too.
        QVERIFY(vm.scanSummary().startsWith(expected.first() + ": "));
        AppSettings::shared().setLanguage("en");
    }

    void allElevenCategoriesSortInTheEnglishOrder()
    {
        // One item of 10 bytes for each category. With equal sizes, only the names can decide the
        // order of the groups.
        ScriptedSmartScan script;
        for (const ScanCategory &c : ScanCategory::allCases())
            script.found.append(scanItem("/h/" + c.rawValue(), c, 10));
        SmartScanViewModel vm(script.services());
        vm.scan();
        QTRY_COMPARE(vm.state(), SmartScanViewModel::State::ready);
        QCOMPARE(groupNames(vm),
                 (QStringList{"AI & App Data", "Browser Cache", "Cloud Drive Caches", "Developer Caches",
                              "Device Backups", "Installers (.deb, .AppImage, disk images)", "Log Files",
                              "Saved App State", "Tool Caches", "Trash", "User Caches"}));
        // Regrouped when the language changes.
        QSignalSpy changed(&vm, &SmartScanViewModel::itemsChanged);
        AppSettings::shared().setLanguage("de");
        // Checked without running the event loop, so the signal and the regrouping must happen
        // within setLanguage(). No new scan is needed, since the existing items are sorted again
        // under the new names.
        QVERIFY(changed.count() >= 1);
        QCOMPARE(groupNames(vm).first(), QStringLiteral("Benutzer-Caches"));
        QCOMPARE(groupNames(vm).last(), QStringLiteral("Tool-Caches"));
        AppSettings::shared().setLanguage("en");
    }

    void selectionRules()
    {
        ScriptedSmartScan script;
        script.found = mixedItems();
        SmartScanViewModel vm(script.services());
        vm.scan();
        QTRY_COMPARE(vm.state(), SmartScanViewModel::State::ready);

        // Select all leaves out the two warned categories.
        vm.selectAll();
        // The ids of these fixture items are their paths, which is why selections can be written
        // as path sets throughout.
        QCOMPARE(vm.selectedItemIDs(),
                 (QSet<QString>{"/h/.cache/big", "/h/.cache/small", "/h/log.txt", "/h/.cache/mid"}));
        QCOMPARE(vm.selectedSize(), 6400);

        // Toggling a warned category selects its items; select all drops them again.
        vm.toggle(ScanCategory(ScanCategory::iosBackups));
        QVERIFY(vm.selectedItemIDs().contains("/h/backup"));
        QCOMPARE(vm.selectedSize(), 10400);
        vm.selectAll();
        QVERIFY(!vm.selectedItemIDs().contains("/h/backup"));

        // A partly selected category: the first toggle selects all, the second none.
        vm.deselectAll();
        // One of three cache items is selected here. The first toggle completes the group to
        // three, and the next one clears it because it is then fully selected.
        vm.toggleItem("/h/.cache/mid");
        vm.toggle(ScanCategory(ScanCategory::userCache));
        QCOMPARE(vm.selectedItemIDs().size(), 3);
        vm.toggle(ScanCategory(ScanCategory::userCache));
        QVERIFY(vm.selectedItemIDs().isEmpty());

        // A category without items changes nothing; other categories keep theirs.
        vm.toggleItem("/h/log.txt");
        vm.toggle(ScanCategory(ScanCategory::trash));
        QCOMPARE(vm.selectedItemIDs(), QSet<QString>{"/h/log.txt"});
        vm.toggleItem("/h/log.txt");
        QVERIFY(vm.selectedItemIDs().isEmpty());

        // Ids that match no item count nothing.
        vm.setSelectedItemIDs({"/nowhere", "/h/log.txt"});
        QCOMPARE(vm.selectedSize(), 300);
    }

    // The models of AI tools in the cache folder come from the scan as AI data only, so
    // Select All leaves them alone while it takes the caches beside them.
    void selectAllLeavesTheAIModelsOfTheCacheFolder()
    {
        // The real scanner runs in this test, so the mounts it sees are replaced by a fake. The
        // fake has to stay installed until the scan is ready and is taken out only after that
        // wait.
        Service<MountTable>::set(std::make_unique<FakeMountTable>());
        FixtureTree h(TestSandbox::current()->home());
        const QStringList models = {".cache/huggingface", ".cache/torch", ".cache/lm-studio", ".cache/ollama",
                                    ".lmstudio", ".ollama"};
        for (const QString &model : models)
            h.sizedFile(model + "/models/m.bin", 8192);
        h.sizedFile(".cache/pip/wheel.bin", 4096);
        SmartScanViewModel::Services services;
        services.scan = [] { return FileScanner::scan(std::nullopt); };
        SmartScanViewModel vm(services);
        vm.scan();
        // A real walk over the disk can take longer than the five seconds QTRY_COMPARE allows by
        // default, hence the longer limit.
        QTRY_COMPARE_WITH_TIMEOUT(vm.state(), SmartScanViewModel::State::ready, 10000);
        Service<MountTable>::set(nullptr);

        QStringList ai;
        for (const CategoryGroup &group : vm.groups()) {
            for (const ScanItem &item : group.items) {
                // Cuts the root and the slash after it, so the path can be compared with the
                // relative names above. The scanner reports the tool's folder, such as
                // .cache/torch, not the file inside it. Anything outside the AI group must be the
                // pip cache.
                if (group.category == ScanCategory::aiData)
                    ai.append(item.path.mid(h.root().size() + 1));
                else
                    QCOMPARE(item.path, h.path(".cache/pip"));
            }
        }
        // The order of items within a group is not the point here, so both lists are sorted before
        // they are compared.
        ai.sort();
        QStringList expected = models;
        expected.sort();
        QCOMPARE(ai, expected);
        vm.selectAll();
        QCOMPARE(vm.selectedItemIDs(), QSet<QString>{h.path(".cache/pip")});
    }

    void listRowsFollowGroupsSelectionAndExpansion()
    {
        ScriptedSmartScan script;
        script.found = mixedItems();
        SmartScanViewModel vm(script.services());
        vm.scan();
        QTRY_COMPARE(vm.state(), SmartScanViewModel::State::ready);
        SmartScanListModel *list = vm.list();
        QCOMPARE(list->rowCount(), 4); // one header per group, all closed
        const int caches = groupNames(vm).indexOf("User Caches");
        QCOMPARE(list->data(list->index(caches), SmartScanListModel::SelectedCountRole).toInt(), 0);
        // The bar of a group is measured against the largest group, not against the total: AI data
        // has 2000 and the user caches have 5000 + 1000 + 100 = 6100.
        QCOMPARE(list->data(list->index(0), SmartScanListModel::FractionRole).toDouble(), 2000.0 / 6100.0);
        // Expansion is keyed by the category's raw value, while the AI selection further down uses
        // the English display name. Opening the group puts its three items right below the header,
        // largest first, so 4 rows become 7 and the last of them is at caches + 3.
        list->toggleExpanded("userCache");
        QCOMPARE(list->rowCount(), 7);
        QCOMPARE(list->data(list->index(caches + 1), SmartScanListModel::NameRole).toString(), "big");
        QVERIFY(list->data(list->index(caches + 3), SmartScanListModel::LastInGroupRole).toBool());
        QSignalSpy refreshed(list, &QAbstractItemModel::dataChanged);
        vm.toggleItem("/h/.cache/big");
        // Toggling one item changes both its own row and the selected count in the header, yet
        // exactly one dataChanged is expected.
        QCOMPARE(refreshed.count(), 1);
        QVERIFY(list->data(list->index(caches + 1), SmartScanListModel::SelectedRole).toBool());
        QCOMPARE(list->data(list->index(caches), SmartScanListModel::SelectedCountRole).toInt(), 1);
        // The group is partly selected at this point, so the toggle completes it and the header
        // reports all selected.
        vm.toggle(ScanCategory(ScanCategory::userCache));
        QVERIFY(list->data(list->index(caches), SmartScanListModel::AllSelectedRole).toBool());
        vm.setAiSelectedCategories({"User Caches"});
        QVERIFY(list->data(list->index(caches), SmartScanListModel::AiSelectedRole).toBool());
        list->toggleExpanded("userCache");
        QCOMPARE(list->rowCount(), 4);
    }

    void scanSummaryLines()
    {
        ScriptedSmartScan script;
        SmartScanViewModel vm(script.services());
        QCOMPARE(vm.scanSummary(), QStringLiteral("No scan has been run yet."));
        // A scan that returns no items reaches the ready state but leaves the same summary text as
        // before any scan, so that text does not tell the two cases apart.
        vm.scan(); // finds nothing
        QTRY_COMPARE(vm.state(), SmartScanViewModel::State::ready);
        QVERIFY(vm.groups().isEmpty());
        QCOMPARE(vm.scanSummary(), QStringLiteral("No scan has been run yet."));

        script.found = {scanItem("/h/b", ScanCategory::iosBackups, 2'000'000),
                        scanItem("/h/c1", ScanCategory::userCache, 1'000'000),
                        scanItem("/h/c2", ScanCategory::userCache, 200'000),
                        scanItem("/h/l", ScanCategory::logs, 0)};
        vm.scan();
        QTRY_COMPARE(vm.items().size(), 4);
        // Sizes are in decimal units: 1,000,000 + 200,000 bytes give 1.2 MB. A category whose
        // items have zero bytes still gets its line, and the count switches between item and
        // items.
        QCOMPARE(vm.scanSummary(), QStringLiteral("Device Backups: 1 item, 2 MB — keep, user data\n"
                                                  "Log Files: 1 item, 0 KB — safe to clean\n"
                                                  "User Caches: 2 items, 1.2 MB — safe to clean"));
    }

    void summaryNote_data()
    {
        QTest::addColumn<qint64>("freed");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("failed");
        QTest::addColumn<std::optional<qint64>>("before");
        QTest::addColumn<std::optional<qint64>>("after");
        QTest::addColumn<QString>("note");
        using O = std::optional<qint64>;
        // The gain is after minus before: 13,000,000 - 10,000,000 bytes is the 3 MB in the second
        // sentence.
        QTest::newRow("plain") << qint64(3'000'000) << 2 << 0 << O(10'000'000) << O(13'000'000)
                               << "Removed 3 MB across 2 items. The system reports 3 MB more free space.";
        // 5 GB were removed but the volume gained only 1 GB, so the sentence about the Trash is
        // added. It comes last, after the one about failed items.
        QTest::newRow("skipped before delay")
            << qint64(5'000'000'000) << 3 << 1 << O(10'000'000'000) << O(11'000'000'000)
            << "Removed 5 GB across 3 items. The system reports 1 GB more free space. "
               "1 item could not be removed (in use or protected). "
               "Moved items still lie in the Trash — their space comes back when you empty it.";
        // The gain falls 150 MB short of the 1.15 GB removed, which is still too little for the
        // Trash sentence. A before value of 0 is a valid reading and differs from an empty
        // optional.
        QTest::newRow("within the margin") << qint64(1'150'000'000) << 1 << 0 << O(0) << O(1'000'000'000)
                                           << "Removed 1.15 GB across 1 item. The system reports 1 GB more free space.";
        // Free space fell by 1 MB during the clean. The gain is shown as 0 KB and not as a
        // negative number.
        QTest::newRow("negative gain") << qint64(1000) << 1 << 0 << O(5'000'000) << O(4'000'000)
                                       << "Removed 1 KB across 1 item. The system reports 0 KB more free space.";
        // An unreadable volume before the clean says nothing about the free space (not
        // the whole free space as gained), and no delay either.
        QTest::newRow("before unreadable") << qint64(5'000'000'000) << 1 << 0 << O() << O(900'000'000'000)
                                           << "Removed 5 GB across 1 item.";
        // With no reading afterwards the free space sentence is dropped as well, even though the
        // value before is known. Zero removed items take the plural.
        QTest::newRow("after unreadable") << qint64(0) << 0 << 2 << O(5) << O()
                                          << "Removed 0 KB across 0 items. 2 items could not be removed (in use or protected).";
    }
    void summaryNote()
    {
        QFETCH(qint64, freed);
        QFETCH(int, removed);
        QFETCH(int, failed);
        QFETCH(std::optional<qint64>, before);
        QFETCH(std::optional<qint64>, after);
        QFETCH(QString, note);
        // The function is static and works from its arguments alone, so no view model or scan is
        // needed.
        QCOMPARE(SmartScanViewModel::summaryNote(freed, removed, failed, before, after), note);
    }

    void demoModeFillsSamplesAtOnce()
    {
        // Both keys have to be set before the view model is built, because its state and items are
        // checked straight after construction.
        UserDefaults::standard().setValue("demo.mode", true);
        UserDefaults::standard().setValue("demo.scene", QStringLiteral("scanning"));
        ScriptedSmartScan script;
        SmartScanViewModel::Services services = script.services();
        services.demoItems = &demoScanItems;
        services.demoSafeIDs = &demoSafeItemIDs;
        SmartScanViewModel vm(services);
        QCOMPARE(vm.state(), SmartScanViewModel::State::scanning);
        QCOMPARE(vm.items().size(), 12);
        // In demo mode scan() ends before it returns, so the state is compared without waiting.
        // The samples grow beyond the 12 of the scanning scene, and the safe ones start out
        // selected, whereas a normal scan selects nothing.
        vm.scan();
        QCOMPARE(vm.state(), SmartScanViewModel::State::ready);
        QVERIFY(vm.items().size() > 12);
        for (const ScanItem &item : vm.items())
            QCOMPARE(vm.selectedItemIDs().contains(item.id), item.isSafeToDelete);
        // The scene is read at construction, so a second view model is built to see that another
        // scene name starts out ready.
        UserDefaults::standard().setValue("demo.scene", QStringLiteral("other"));
        SmartScanViewModel ready(services);
        QCOMPARE(ready.state(), SmartScanViewModel::State::ready);
    }
};

// The class with Q_OBJECT lives in a source file, so the moc file has to be included here, after
// the class definition, for its meta-object code to be compiled.
BRINMOOR_TEST_MAIN(TestSmartScanModel)
#include "tst_smartscan_model.moc"
