/*
 * Runs the smart scan's clean on real files in a sandboxed home folder and compares the disk with
 * the view model's list and figures, the statistics and the undo record. A typical test builds a
 * file tree, lists its paths as the result of a scripted scan, selects some with prepare(), starts
 * clean() or shred(), and lets waitDone() run until the done state. Tests that swap paths use the
 * hook at the first free-space read, which falls after the targets are fixed and before they are
 * acted on. The undo record, statistics and sound player are shared by the process, so init()
 * resets them before each test.
 */
#include "HomeOnlyTrashBin.h"
#include "FakeMountTable.h"
#include "FakeServices.h"
#include "FixtureTree.h"
#include "SmartScanFixtures.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "engine/FileScanner.h"
#include "engine/ProgressTracker.h"
#include "engine/TrashUndo.h"
#include "platform/UserDefaults.h"
#include "platform/TrashBin.h"
#include "settings/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

namespace {

} // namespace

// Tests hold their tree, script and view model as locals, with the script declared before the view
// model: the services point into the script, so it has to be destroyed last.
class TestSmartScanClean : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }

    // Scans the given items into a fresh view model and selects them.
    void prepare(SmartScanViewModel &vm, const QStringList &select)
    {
        // The script's list must be filled before this call, since the scan answers with what it
        // holds at that moment.
        vm.scan();
        QTRY_COMPARE(vm.state(), SmartScanViewModel::State::ready);
        // Ids are paths here, so the selection is given as paths. It is set only once the scan is
        // ready and the items are listed.
        vm.setSelectedItemIDs(QSet<QString>(select.cbegin(), select.cend()));
    }
    void waitDone(SmartScanViewModel &vm)
    {
        // Allows 10 seconds instead of the 5 that QTRY_COMPARE gives, because real files are
        // moved, deleted or overwritten meanwhile.
        QTRY_COMPARE_WITH_TIMEOUT(vm.state(), SmartScanViewModel::State::done, 10000);
    }

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        // Tests compare the totals as exact numbers and look up the last operation, so nothing may
        // be left from the test before.
        TrashUndo::resetShared();
        ProgressTracker::resetShared();
        TestSandbox::current()->reset();
        Service<TrashBin>::set(std::make_unique<HomeOnlyTrashBin>());
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        // Sounds are counted too: one finished clean must leave exactly one entry.
        fake<RecordingSoundPlayer>().played.clear();
    }
    void cleanupTestCase()
    {
        TrashUndo::resetShared();
        ProgressTracker::resetShared();
    }

    // Follows one clean from start to undo, with two cache folders that are moved to the Trash and
    // one item that already lies there and is deleted for good.
    void moveToTrashWithUndo()
    {
        FixtureTree tree(home());
        const QString a = tree.sizedFile(".cache/app/a.bin", 4096);
        const QString b = tree.sizedFile(".cache/other/b.bin", 8192);
        const QString trashed = tree.sizedFile(".local/share/Trash/files/old.txt", 4096);
        // An entry in the Trash is a pair, the file under files/ and its record under info/. Both
        // must be gone after the clean.
        tree.file(".local/share/Trash/info/old.txt.trashinfo", "[Trash Info]\nPath=/x/old.txt\n");
        ScriptedSmartScan script;
        script.found = {scanItem(tree.path(".cache/app"), ScanCategory::userCache, 4096),
                        scanItem(tree.path(".cache/other"), ScanCategory::userCache, 8192),
                        scanItem(trashed, ScanCategory::trash, 4096)};
        // One value for the read before the clean and one for the read after it: 1,020,000 -
        // 1,000,000 = 20,000 bytes, the "20 KB more free space" of the note. It is independent of
        // the 16384 bytes counted from the items.
        script.freeReads = {qint64(1'000'000), qint64(1'020'000)};
        SmartScanViewModel vm(script.services());
        prepare(vm, {tree.path(".cache/app"), tree.path(".cache/other"), trashed});
        QStringList statuses;
        connect(&vm, &SmartScanViewModel::cleanStatusChanged, this, [&] { statuses.append(vm.cleanStatus()); });

        vm.clean(false);
        // The state has to change before clean() returns; the work itself goes on while waitDone()
        // waits.
        QCOMPARE(vm.state(), SmartScanViewModel::State::cleaning);
        // The cleaning line is kept as its words: a change of language meanwhile re-reads it.
        UserDefaults::standard().setValue("app.language", "de");
        QCOMPARE(vm.cleanStatus(), QStringLiteral("Wird in den Papierkorb gelegt…"));
        // Back to English before the wait, so that the item lines that follow are read in English.
        UserDefaults::standard().setValue("app.language", "en");
        waitDone(vm);
        // The opening line appears three times because each of the two language changes signals
        // the status again. Then comes one line per item in the order of script.found, though the
        // selection is a set without order.
        QCOMPARE(statuses, (QStringList{"Moving to Trash…", "Wird in den Papierkorb gelegt…", "Moving to Trash…",
                                        "Trashing app… (1 of 3)", "Trashing other… (2 of 3)",
                                        "Trashing old.txt… (3 of 3)"}));
        QVERIFY(!QFileInfo::exists(a) && !QFileInfo::exists(b));
        // The cache folder arrives in the Trash as a whole, under its own name.
        QVERIFY(QFileInfo::exists(tree.path(".local/share/Trash/files/app")));
        // The Trash item was deleted outright, not moved within the Trash, with its
        // information file.
        QVERIFY(!QFileInfo::exists(trashed));
        QVERIFY(!QFileInfo::exists(tree.path(".local/share/Trash/info/old.txt.trashinfo")));
        QCOMPARE(vm.removedCount(), 3);
        // 4096 + 8192 + 4096: the screen's figure covers both the moved items and the deleted one.
        QCOMPARE(vm.removedBytes(), 16384);
        // Of those, the Trash item is the part deleted for good.
        QCOMPARE(vm.purgedCount(), 1);
        QCOMPARE(vm.purgedBytes(), 4096);
        QVERIFY(vm.items().isEmpty());
        QVERIFY(vm.selectedItemIDs().isEmpty());
        QCOMPARE(vm.cleanNote().value_or(QString()),
                 QStringLiteral("Removed 16 KB across 3 items. The system reports 20 KB more free space."));
        // The note keeps its figures: after a change of language it reads in the new one.
        QSignalSpy noteChanged(&vm, &SmartScanViewModel::cleanNoteChanged);
        UserDefaults::standard().setValue("app.language", "de");
        QCOMPARE(noteChanged.count(), 1);
        QCOMPARE(vm.cleanNote().value_or(QString()),
                 QStringLiteral("16 KB über 3 Elemente entfernt. Das System meldet 20 KB mehr freien Speicher."));
        UserDefaults::standard().setValue("app.language", "en");
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 3);
        QCOMPARE(ProgressTracker::shared().totalFreed(), 16384);
        QCOMPARE(fake<RecordingSoundPlayer>().played, QStringList{"Glass"});

        // Undo puts back the two moved items; the deleted Trash item has no record.
        TrashUndo::shared().commitPending();
        const auto op = TrashUndo::shared().lastOperation();
        QVERIFY(op.has_value());
        // The record keeps a key, not a title. That is why the undo line below can say "Smart
        // Scan" in English and "Intelligenter Scan" in German for the same operation.
        QCOMPARE(op->label, QStringLiteral("module.Smart Scan"));
        QCOMPARE(op->entries.size(), 2);
        QCOMPARE(TrashUndo::shared().undoLast(),
                 QStringLiteral("Restored 2 items of “Smart Scan”. 0 could not be restored."));
        QVERIFY(QFileInfo::exists(a) && QFileInfo::exists(b));
        // The undo line names the clean by the module's title in the language in use.
        UserDefaults::standard().setValue("app.language", "de");
        QCOMPARE(TrashUndo::shared().message(), QStringLiteral("2 Objekte aus „Intelligenter Scan“ wiederhergestellt. "
                                                               "0 konnten nicht wiederhergestellt werden."));
        UserDefaults::standard().setValue("app.language", "en");
        // …and takes them back out of the statistics; the deleted Trash item stays freed.
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 1);
        // 16384 freed minus the restored 4096 + 8192 leaves 4096, and 3 items minus 2 leaves the 1
        // counted above.
        QCOMPARE(ProgressTracker::shared().totalFreed(), 4096);
    }

    // Items a clean moved to the Trash were counted then: a later clean that deletes
    // them from the Trash does not count them again; what else lay there counts.
    void trashItemsAreCountedOnce()
    {
        FixtureTree tree(home());
        tree.sizedFile(".cache/app/a.bin", 4096);
        // Put into the Trash directly, so no clean has counted it yet.
        const QString foreign = tree.sizedFile(".local/share/Trash/files/old.txt", 4096);
        tree.file(".local/share/Trash/info/old.txt.trashinfo", "[Trash Info]\nPath=/x/old.txt\n");
        ScriptedSmartScan script;
        script.found = {scanItem(tree.path(".cache/app"), ScanCategory::userCache, 4096)};
        {
            // The first clean has a view model of its own, gone before the second one scans. What
            // links the two cleans is the shared record of counted Trash items.
            SmartScanViewModel first(script.services());
            prepare(first, {tree.path(".cache/app")});
            first.clean(false);
            waitDone(first);
        }
        QCOMPARE(ProgressTracker::shared().totalFreed(), 4096);
        const QString inTrash = tree.path(".local/share/Trash/files/app");
        // Polled rather than checked once, as the record may follow the done state. The second
        // clean depends on it to tell the two Trash items apart.
        QTRY_VERIFY(TrashUndo::countedTrashItems().contains(inTrash));

        script.found = {scanItem(inTrash, ScanCategory::trash, 4096), scanItem(foreign, ScanCategory::trash, 4096)};
        SmartScanViewModel vm(script.services());
        prepare(vm, {inTrash, foreign});
        vm.clean(false);
        waitDone(vm);
        QVERIFY(!QFileInfo::exists(inTrash) && !QFileInfo::exists(foreign));
        QCOMPARE(vm.removedBytes(), 8192); // the screen names all it removed
        // The first clean counted the app folder's 4096 bytes. Of the 8192 bytes removed now, only
        // the foreign file's 4096 are new; counting both would give 12288.
        QCOMPARE(ProgressTracker::shared().totalFreed(), 4096 + 4096);
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 2);
    }

    // With a single item the progress line has no "(1 of 1)" behind it. The verb follows the mode,
    // "Trashing" or "Deleting".
    void oneItemProgressLine_data()
    {
        QTest::addColumn<bool>("permanently");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("trash") << false << QStringList{"Moving to Trash…", "Trashing one.log…"};
        QTest::newRow("delete") << true << QStringList{"Deleting…", "Deleting one.log…"};
    }
    void oneItemProgressLine()
    {
        QFETCH(bool, permanently);
        QFETCH(QStringList, expected);
        FixtureTree tree(home());
        const QString log = tree.sizedFile(".cache/one.log", 100);
        ScriptedSmartScan script;
        script.found = {scanItem(log, ScanCategory::logs, 100)};
        SmartScanViewModel vm(script.services());
        prepare(vm, {log});
        QStringList statuses;
        connect(&vm, &SmartScanViewModel::cleanStatusChanged, this, [&] { statuses.append(vm.cleanStatus()); });
        vm.clean(permanently);
        waitDone(vm);
        QCOMPARE(statuses, expected);
        QVERIFY(!QFileInfo::exists(log));
        QCOMPARE(vm.lastCleanMode(), permanently ? SmartScanViewModel::CleanMode::permanent
                                                 : SmartScanViewModel::CleanMode::trash);
    }

    // With nothing but a protected file selected, no clean starts. The mode is still noted, while
    // the file, the list and the selection stay as they were.
    void protectedOnlySelectionChangesOnlyTheMode()
    {
        FixtureTree tree(home());
        const QString doc = tree.sizedFile("Documents/report.txt", 100);
        ScriptedSmartScan script;
        script.found = {scanItem(doc, ScanCategory::userCache, 100)};
        SmartScanViewModel vm(script.services());
        prepare(vm, {doc});
        vm.clean(true);
        // Read without waiting, because the state never leaves ready; waitDone() would run into
        // its time limit here.
        QCOMPARE(vm.state(), SmartScanViewModel::State::ready);
        QCOMPARE(vm.lastCleanMode(), SmartScanViewModel::CleanMode::permanent);
        QVERIFY(QFileInfo::exists(doc));
        QCOMPARE(vm.items().size(), 1);
        QCOMPARE(vm.selectedItemIDs().size(), 1);
    }

    // An item that is still there but cannot be removed stays listed and counts as
    // skipped; one whose path no longer exists leaves the list and counts nothing.
    void failedItemsStayListed()
    {
        FixtureTree tree(home());
        // Only a path, with no file made for it: it stands for an item that vanished after the
        // scan.
        const QString gone = tree.path(".cache/gone");
        const QString there = tree.sizedFile(".cache/there.bin", 4096);
        const QString kept = tree.sizedFile(".cache/kept.bin", 4096);
        // A folder that holds the keyring below it is never deleted as a whole.
        tree.sizedFile(".local/share/keyrings/login.keyring", 64);
        const QString holder = tree.path(".local/share");
        ScriptedSmartScan script;
        // The vanished item claims 6 GB, so counting it by mistake would show at once in the
        // removed bytes and the statistics.
        script.found = {scanItem(gone, ScanCategory::userCache, 6'000'000'000),
                        scanItem(there, ScanCategory::userCache, 4096),
                        scanItem(kept, ScanCategory::userCache, 4096),
                        scanItem(holder, ScanCategory::appState, 64)};
        // The single value serves both reads, so the difference is 0 and the note says "0 KB"
        // although 4096 bytes were removed.
        script.freeReads = {qint64(100)};
        SmartScanViewModel vm(script.services());
        // The kept file is left out of the selection, so it must stay listed for that reason alone
        // and not count as skipped.
        prepare(vm, {gone, there, holder});
        vm.clean(true);
        waitDone(vm);
        // Of the three selected items only there.bin counts as removed. The missing one drops out
        // silently, and the keyring's folder is the "1 item" the note reports.
        QCOMPARE(vm.removedCount(), 1);
        QCOMPARE(vm.removedBytes(), 4096);
        QStringList left;
        for (const ScanItem &item : vm.items())
            left.append(item.path);
        // Sorted so that the comparison doesn't rest on the order of the list; ".cache" comes
        // before ".local".
        left.sort();
        QCOMPARE(left, QStringList({kept, holder}));
        QVERIFY(QFileInfo::exists(holder + "/keyrings/login.keyring"));
        // The selection is emptied even though one selected item could not be removed and is still
        // listed.
        QVERIFY(vm.selectedItemIDs().isEmpty());
        QCOMPARE(vm.cleanNote().value_or(QString()),
                 QStringLiteral("Removed 4 KB across 1 item. The system reports 0 KB more free space. "
                                "1 item could not be removed (in use or protected)."));
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 1);
        QCOMPARE(ProgressTracker::shared().totalFreed(), 4096);
    }

    // A browser's cache folder and the cache listed inside it: the folder goes first,
    // the nested item then has nothing left to remove. It leaves the list rather than
    // staying as a phantom, and its bytes are not counted twice.
    void nestedItemGoneWithItsFolder_data()
    {
        QTest::addColumn<bool>("permanently");
        QTest::newRow("trash") << false;
        QTest::newRow("delete") << true;
    }
    void nestedItemGoneWithItsFolder()
    {
        QFETCH(bool, permanently);
        FixtureTree tree(home());
        tree.sizedFile(".cache/mozilla/firefox/cache2/entries/A1", 8192);
        const QString folder = tree.path(".cache/mozilla/firefox");
        const QString nested = tree.path(".cache/mozilla/firefox/cache2");
        const QString other = tree.sizedFile(".cache/other.bin", 4096);
        ScriptedSmartScan script;
        // The folder is listed with 9000 bytes, which include the 8192 of the nested cache. Adding
        // both would give 17192, so the expected 9000 shows that the nested item was not counted
        // again.
        script.found = {scanItem(folder, ScanCategory::browserCache, 9000),
                        scanItem(nested, ScanCategory::browserCache, 8192),
                        scanItem(other, ScanCategory::userCache, 4096)};
        SmartScanViewModel vm(script.services());
        // The third item is not selected and must be the only one left, which tells a dropped
        // nested item from an emptied list.
        prepare(vm, {folder, nested});
        vm.clean(permanently);
        waitDone(vm);
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(vm.removedCount(), 1);
        QCOMPARE(vm.removedBytes(), 9000);
        QCOMPARE(vm.items().size(), 1);
        QCOMPARE(vm.items().at(0).path, other);
        // Having nothing left to remove is not a failure, so the note must not mention the nested
        // item.
        QVERIFY(!vm.cleanNote().value_or(QString()).contains("could not be removed"));
        QCOMPARE(ProgressTracker::shared().totalFreed(), 9000);
    }

    // An item swapped for a link after the scan: the link goes, never what it points at;
    // a link into a protected place is judged protected right before acting.
    void linksThatReplacedItemsAreNotFollowed_data()
    {
        // The target decides the result, not the mode: a link to the plain folder goes both when
        // trashing and when deleting, a link into Documents stays in both cases.
        QTest::addColumn<bool>("permanently");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("linkRemoved");
        QTest::newRow("delete, plain folder") << true << "keep" << true;
        QTest::newRow("delete, protected folder") << true << "Documents" << false;
        QTest::newRow("trash, protected folder") << false << "Documents" << false;
        QTest::newRow("trash, plain folder") << false << "keep" << true;
    }
    void linksThatReplacedItemsAreNotFollowed()
    {
        QFETCH(bool, permanently);
        QFETCH(QString, target);
        QFETCH(bool, linkRemoved);
        FixtureTree tree(home());
        // Lies in the folder the link will point at, and must survive in all four rows.
        const QString victim = tree.sizedFile(target + "/precious.txt", 4096);
        const QString item = tree.sizedFile(".cache/junk/file.bin", 4096);
        ScriptedSmartScan script;
        script.found = {scanItem(tree.path(".cache/junk"), ScanCategory::userCache, 4096)};
        SmartScanViewModel vm(script.services());
        prepare(vm, {tree.path(".cache/junk")});
        // Once the clean has fixed its targets, the folder becomes a link.
        script.onFirstRead = [&] {
            // The real folder has to be out of the way first, since the link takes over its exact
            // path.
            QFile::remove(item);
            QDir(tree.path(".cache/junk")).removeRecursively();
            tree.symlink(".cache/junk", tree.path(target));
        };
        vm.clean(permanently);
        QCOMPARE(vm.state(), SmartScanViewModel::State::cleaning);
        waitDone(vm);
        QVERIFY(QFileInfo::exists(victim));
        // isSymLink() looks at the link itself. An exists() check would follow it and tell about
        // the target instead.
        QCOMPARE(!QFileInfo(tree.path(".cache/junk")).isSymLink(), linkRemoved);
        // A link judged protected counts as not removed, so the figures stay at 0 and the item
        // stays listed.
        QCOMPARE(vm.removedCount(), linkRemoved ? 1 : 0);
        // What was not removed stays listed.
        QCOMPARE(vm.items().size(), linkRemoved ? 0 : 1);
    }

    // A folder above a scanned item replaced by a link to a folder outside the home
    // between the scan and the clean: the clean acts nowhere through the link, and the
    // item is reported as not removed.
    void parentReplacedByALinkAfterTheScan_data()
    {
        QTest::addColumn<bool>("permanently");
        QTest::addColumn<QString>("parent"); // below the home folder
        QTest::addColumn<QString>("child");  // the item, below the parent
        QTest::addColumn<QString>("category");
        // Three places in two modes give six rows. The last has a parent two levels below the home
        // folder, of which only the lower level, Code, is replaced.
        const struct
        {
            const char *name, *parent, *child, *category;
        } places[] = {
            {"cache folder", ".cache", "pip", "toolCaches"},
            {"downloads", "Downloads", "tool.deb", "dmgInstallers"},
            {"deeper parent", ".config/Code", "logs", "logs"},
        };
        for (const auto &place : places) {
            for (const bool permanently : {false, true}) {
                QTest::addRow("%s, %s", place.name, permanently ? "delete" : "trash")
                    << permanently << place.parent << place.child << place.category;
            }
        }
    }
    void parentReplacedByALinkAfterTheScan()
    {
        QFETCH(bool, permanently);
        QFETCH(QString, parent);
        QFETCH(QString, child);
        QFETCH(QString, category);
        // Installed before the scan, because this test runs the real FileScanner; it is taken out
        // again before the final checks, since a failing check leaves the function at once.
        Service<MountTable>::set(std::make_unique<FakeMountTable>());
        FixtureTree tree(home());
        FixtureTree outside;
        // The .deb item is itself a file, so nothing is added to its path. The other items are
        // folders and get a content.bin inside, as in ".cache/pip/content.bin".
        const QString inner = child.endsWith(".deb") ? QString() : "/content.bin";
        tree.sizedFile(parent + "/" + child + inner, 4096);
        // Repeats the item's layout below the link's target, so the scanned path still leads to an
        // existing file after the swap: Downloads/tool.deb then resolves to target/tool.deb.
        // Without it, a clean that followed the link would find nothing and the test would prove
        // little.
        const QString victim = outside.sizedFile("target/" + child + inner, 4096);

        const QString item = tree.path(parent + "/" + child);
        ScriptedSmartScan script;
        // A real scan instead of hand-made items, so the clean gets what the scanner itself
        // records. The two checks below make sure it found exactly the item meant.
        script.found = FileScanner::scanBlocking(QSet<ScanCategory>{ScanCategory::fromRawValue(category).value()});
        QCOMPARE(script.found.size(), 1);
        QCOMPARE(script.found.first().path, item);
        SmartScanViewModel vm(script.services());
        prepare(vm, {item});
        script.onFirstRead = [&] {
            // The scanned folder is moved aside, not deleted, which frees its name for the link.
            QVERIFY(QDir().rename(tree.path(parent), tree.path(parent + ".scanned")));
            tree.symlink(parent, outside.path("target"));
        };
        vm.clean(permanently);
        waitDone(vm);
        Service<MountTable>::set(nullptr);

        // The link in place of the parent must be untouched as well, not just the file behind it.
        QVERIFY(QFileInfo(tree.path(parent)).isSymLink());
        QVERIFY(QFileInfo::exists(victim));
        // The System filter also lists broken links, so a link that landed in the Trash by itself
        // would be noticed.
        QCOMPARE(QDir(home() + "/.local/share/Trash/files").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList());
        QCOMPARE(vm.removedCount(), 0);
        QCOMPARE(vm.items().size(), 1);
        QVERIFY(vm.cleanNote().value_or(QString()).contains("1 item could not be removed"));
    }

    void shredRemovesAndReportsBytes()
    {
        FixtureTree tree(home());
        // One file of 3 MiB inside a folder and one without any content: both an item with data to
        // overwrite and an item with none must end up removed.
        const QString a = tree.sizedFile(".cache/s/a.bin", 3 * 1024 * 1024);
        const QString z = tree.file(".cache/empty.bin");
        ScriptedSmartScan script;
        // This folder is listed under the Trash category although it lies in the cache; shredding
        // has to remove it all the same.
        script.found = {scanItem(tree.path(".cache/s"), ScanCategory::trash, 3 * 1024 * 1024),
                        scanItem(z, ScanCategory::userCache, 0)};
        SmartScanViewModel vm(script.services());
        prepare(vm, {tree.path(".cache/s"), z});
        QStringList statuses;
        connect(&vm, &SmartScanViewModel::cleanStatusChanged, this, [&] { statuses.append(vm.cleanStatus()); });
        vm.shred();
        waitDone(vm);
        QVERIFY(!QFileInfo::exists(a) && !QFileInfo::exists(z));
        QCOMPARE(statuses.first(), QStringLiteral("Preparing to shred…"));
        // Looks for single lines instead of comparing the whole list, so further status lines in
        // between do no harm.
        QVERIFY(statuses.contains("Shredding s… (1 of 2)"));
        QVERIFY(statuses.contains("Shredding empty.bin… (2 of 2)"));
        QCOMPARE(vm.lastCleanMode(), SmartScanViewModel::CleanMode::shred);
        QCOMPARE(vm.removedCount(), 2);
        // Nothing shredded goes to the Trash.
        QVERIFY(QDir(tree.path(".local/share/Trash/files")).isEmpty());
    }

    // A call made during a running clean must have no effect at all, even when it asks for another
    // mode.
    void secondCleanWhileCleaningIsIgnored()
    {
        FixtureTree tree(home());
        const QString a = tree.sizedFile(".cache/a.bin", 100);
        ScriptedSmartScan script;
        script.found = {scanItem(a, ScanCategory::userCache, 100)};
        SmartScanViewModel vm(script.services());
        prepare(vm, {a});
        vm.clean(true);
        vm.shred();
        // Had shred() been accepted, the mode would read shred here.
        QCOMPARE(vm.lastCleanMode(), SmartScanViewModel::CleanMode::permanent);
        waitDone(vm);
        // A finished clean plays one sound, so a second entry would mean that a second run took
        // place.
        QCOMPARE(fake<RecordingSoundPlayer>().played.size(), 1);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this .cpp file.
BRINMOOR_TEST_MAIN(TestSmartScanClean)
#include "tst_smartscan_clean.moc"
