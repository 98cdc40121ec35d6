/*
 * Exercises measuring and emptying the Trash, reading the mount table, and revealing or opening
 * files, with fakes in a sandbox taking the place of the desktop's services. init() renews the
 * sandbox and the fakes, so a test lays out its own files and volumes and then calls the engine.
 * Outcomes are checked in the returned value, in what is left on disk and in the shared
 * ProgressTracker. The tracker gets its figures through posted events, so a test has to call
 * sendPostedEvents() before it reads them.
 */
#include "FakeServices.h"
#include "FixtureTree.h"
#include "RemovalFakes.h"
#include "TestMain.h"

#include "engine/FileScanner.h"
#include "engine/ProgressTracker.h"
#include "engine/Reveal.h"
#include "engine/TrashUsage.h"
#include "settings/ByteCount.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QUrl>

#include <unistd.h>

// Answers ShowItems as a file manager would, and keeps what it was asked to show.
class FileManagerStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public Q_SLOTS:
    // Has to stay a public slot with these parameter types: the object is registered with
    // ExportAllSlots, and D-Bus finds the method by its name and argument signature. A new call
    // replaces the list of the one before.
    void ShowItems(const QStringList &items, const QString &) { uris = items; }

public:
    QStringList uris;
};

class TestTrashUsage : public QObject
{
    Q_OBJECT

    FakeTrashBin *m_bin = nullptr;

    // What the cleanup statistics received: freed bytes and items.
    static QPair<qint64, qint64> recorded()
    {
        return {ProgressTracker::shared().totalFreed(), ProgressTracker::shared().itemsRemoved()};
    }
    static QPair<qint64, qint64> nothing() { return {0, 0}; }

    // Volume Trash folders carry the user id: for id 1000 they are .Trash-1000 or .Trash/1000.
    QString uid() const { return QString::number(::getuid()); }
    // Cuts the home path and the slash after it, because FixtureTree takes paths relative to its
    // root. With home /h and the Trash at /h/.local/share/Trash this gives .local/share/Trash. The
    // Trash must lie below the home folder.
    QString homeTrashRelative() const { return sandboxTrash().mid(TestSandbox::current()->home().size() + 1); }

    // A Trash entry with its record in "info".
    QString trashEntry(FixtureTree &tree, const QString &trashRelative, const QString &name, qint64 size)
    {
        // The record is named after the whole entry name, so a.bin gets info/a.bin.trashinfo. The
        // path handed back is that of the entry in "files", not of the record.
        tree.file(trashRelative + "/info/" + name + ".trashinfo", "[Trash Info]\nPath=/x\n");
        return tree.sizedFile(trashRelative + "/files/" + name, size);
    }

    static QStringList namesIn(const QString &folder)
    {
        // Hidden brings in dot names, and System brings in links whose target is gone, so
        // leftovers of either kind are seen. A folder that does not exist also gives an empty
        // list.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }

    void init()
    {
        TestSandbox::current()->reset();
        // The tests keep just the address of the installed fake, so it has to be fetched again
        // whenever a new one is installed.
        m_bin = &installFakeTrashBin();
        installFakeFileManager();
        // New objects rather than cleared ones: the lists of played sounds and opened addresses
        // start empty for the coming test.
        Service<SoundPlayer>::set(std::make_unique<RecordingSoundPlayer>());
        Service<DesktopServices>::set(std::make_unique<FakeDesktopServices>());
        // The tracker is shared by the whole process, so without this the bytes freed by one test
        // would show up in recorded() of the next.
        ProgressTracker::resetShared();
    }

    void cleanupTestCase() { ProgressTracker::resetShared(); }

    // --- usage ---------------------------------------------------------------------

    void hiddenEntriesAndFolderContentsAreCounted()
    {
        FixtureTree home(TestSandbox::current()->home());
        const QString files = homeTrashRelative() + "/files/";
        const QString visible = home.sizedFile(files + "visible.txt", 1000);
        const QString hidden = home.sizedFile(files + ".hidden", 20000);
        const QString inner = home.sizedFile(files + "dir/inner/.x", 30000);
        home.symlink(files + "link", home.path("outside"));
        // Lies outside the Trash and is reached through the link alone. Its 500000 bytes would
        // appear in the total if measuring followed links.
        home.sizedFile("outside", 500000);

        const TrashUsage usage = trashUsage();
        // The four are visible.txt, .hidden, dir and link. A folder is one item whatever it holds,
        // so dir/inner/.x adds to the bytes but not to the count.
        QCOMPARE(usage.items, 4);
        // The folders and the link add no bytes of their own; the total is the sum of the three
        // files.
        QCOMPARE(usage.bytes, blocksOf(visible) + blocksOf(hidden) + blocksOf(inner));
        QVERIFY(usage.accessible);
        QVERIFY(!usage.finderCount);
        QVERIFY(usage.bytesKnown);
        QVERIFY(!usage.isEmpty());
    }

    void volumeTrashFolders_data()
    {
        QTest::addColumn<QString>("layout");
        // The home Trash always holds one entry, so 1 means that the volume's folder was passed
        // over and 2 that it was counted.
        QTest::addColumn<int>("items");
        QTest::newRow("own .Trash-uid folder") << "single" << 2;
        QTest::newRow("shared .Trash with the sticky bit") << "shared" << 2;
        // The sticky bit stops users from removing each other's entries in a folder that all may
        // write to. Without it the shared folder is not used.
        QTest::newRow("shared .Trash without the sticky bit") << "shared-unsticky" << 1;
        // A Trash folder that is itself a link is not followed, or it could lead the program to
        // files that were never thrown away.
        QTest::newRow(".Trash-uid that is a link") << "single-link" << 1;
        QTest::newRow("volume listed twice") << "twice" << 2;
    }
    void volumeTrashFolders()
    {
        QFETCH(QString, layout);
        QFETCH(int, items);
        FixtureTree home(TestSandbox::current()->home());
        home.sizedFile(homeTrashRelative() + "/files/home.txt", 100);
        FixtureTree volume(TestSandbox::current()->path("volumes/usb"));
        QString entry;
        if (layout == "single" || layout == "twice") {
            entry = volume.sizedFile(".Trash-" + uid() + "/files/on-usb.bin", 9000);
        } else if (layout.startsWith("shared")) {
            volume.folder(".Trash");
            // The leading 1 in 01777 is the sticky bit; the two modes are otherwise the same.
            volume.chmod(".Trash", layout == "shared" ? 01777 : 0777);
            entry = volume.sizedFile(".Trash/" + uid() + "/files/on-usb.bin", 9000);
        } else {
            // entry stays empty in this layout. That does no harm, as the check at the end reads
            // it only when two items are expected.
            volume.sizedFile("real/files/on-usb.bin", 9000);
            volume.symlink(".Trash-" + uid(), volume.path("real"));
        }
        // The second field marks a hidden volume. The "twice" layout adds the same root again as a
        // hidden one, and its entry must still count once: one at home and one on the volume make
        // 2.
        m_bin->fakeVolumes = {{volume.root(), false}};
        if (layout == "twice")
            m_bin->fakeVolumes.append({volume.root(), true});

        const TrashUsage usage = trashUsage();
        QCOMPARE(usage.items, items);
        const qint64 homeBytes = blocksOf(home.path(homeTrashRelative() + "/files/home.txt"));
        QCOMPARE(usage.bytes, items == 2 ? homeBytes + blocksOf(entry) : homeBytes);
    }

    void theFoldersToEmptyLeaveOutHiddenVolumesAndTheRoot()
    {
        FixtureTree volumes(TestSandbox::current()->path("volumes"));
        const QString shown = volumes.folder("shown/.Trash-" + uid());
        const QString hidden = volumes.folder("hidden/.Trash-" + uid());
        // "/" is not marked hidden, so its absence from the folders to empty comes from being the
        // root and not from the flag.
        m_bin->fakeVolumes = {{"/", false}, {volumes.path("hidden"), true}, {volumes.path("shown"), false}};
        // The whole list is compared, so the order counts too: the home Trash comes first, then
        // the volumes.
        QCOMPARE(trashFolders(TrashFolderUse::emptying), (QStringList{sandboxTrash(), shown}));
        // Listing takes in hidden volumes as well. Here the home Trash must be first, while the
        // volume folders may come in any order and further folders do not fail the test.
        const QStringList listing = trashFolders(TrashFolderUse::listing);
        QCOMPARE(listing.first(), sandboxTrash());
        QVERIFY(listing.contains(hidden));
        QVERIFY(listing.contains(shown));
    }

    void anUnreadableHomeTrashIsNotEmpty()
    {
        // Root reads a folder whatever its mode, so the chmod below would change nothing and the
        // entry would be counted.
        if (::geteuid() == 0)
            QSKIP("permissions do not hold for root");
        FixtureTree home(TestSandbox::current()->home());
        home.sizedFile(homeTrashRelative() + "/files/a", 10);
        home.chmod(homeTrashRelative() + "/files", 0);
        const TrashUsage usage = trashUsage();
        // Put back before the first check, because a failing check returns at once and would leave
        // behind a folder that cannot be listed or cleared.
        home.chmod(homeTrashRelative() + "/files", 0700);
        QCOMPARE(usage.items, 0);
        QVERIFY(!usage.accessible);
        // Zero items alone do not make the Trash empty. When the folder could not be read, the
        // count says nothing, and the user must not be told that there is nothing to remove.
        QVERIFY(!usage.isEmpty());
    }

    // --- emptying ------------------------------------------------------------------

    void emptyingAnEmptyTrash_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("no Trash folder yet") << false;
        QTest::newRow("empty files folder") << true;
    }
    void emptyingAnEmptyTrash()
    {
        QFETCH(bool, folderExists);
        if (folderExists)
            QVERIFY(QDir().mkpath(sandboxTrash() + "/files"));
        const EmptyTrashResult result = emptyTrash();
        QVERIFY(result.success);
        QCOMPARE(result.message.text(), QStringLiteral("Trash is already empty"));
        QCOMPARE(result.freed, 0);
        // With nothing left over there is no reason to call the desktop's tool.
        QCOMPARE(m_bin->toolCalls, 0);
        // Delivers whatever may have been queued, so that the next check would also notice a
        // record that arrives late.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(recorded(), nothing());
    }

    void emptyingRemovesEntriesAndRecordsWhatItFreed()
    {
        FixtureTree home(TestSandbox::current()->home());
        const QString trash = homeTrashRelative();
        trashEntry(home, trash, "a.bin", 3000);
        trashEntry(home, trash, ".hidden.bin", 7000);
        home.sizedFile(trash + "/files/folder/b.bin", 5000);
        // The folder has a record of its own, as a real entry would; the files inside it have
        // none.
        home.file(trash + "/info/folder.trashinfo", "[Trash Info]\n");
        // Two links lead to this file, one at the top of the Trash and one inside a folder.
        // Emptying has to remove the links and leave the file, which is read again at the end.
        const QString target = home.file("kept/target.txt", "keep me");
        home.symlink(trash + "/files/folder/link", target);
        home.symlink(trash + "/files/link", target);
        home.file(trash + "/info/orphan.trashinfo", "[Trash Info]\n");
        // A record without its item goes once it cannot belong to a move in progress.
        home.touch(trash + "/info/orphan.trashinfo", QDateTime::currentDateTime().addSecs(-120));
        FixtureTree volume(TestSandbox::current()->path("volumes/usb"));
        trashEntry(volume, ".Trash-" + uid(), "c.bin", 11000);
        m_bin->fakeVolumes = {{volume.root(), false}};

        // Measured before emptying, since the entries are gone afterwards. The records in "info"
        // are left out, because the freed figure covers the entries alone.
        qint64 expected = 0;
        for (const QString &folder : {sandboxTrash() + "/files", volume.path(".Trash-" + uid() + "/files")}) {
            for (const QString &name : namesIn(folder))
                expected += FileScanner::allocatedSize(folder + '/' + name, false);
        }
        // Guards the comparison below, which would prove little if both sides were 0.
        QVERIFY(expected > 0);

        const EmptyTrashResult result = emptyTrash();
        QVERIFY(result.success);
        QCOMPARE(result.freed, expected);
        QCOMPARE(result.message.text(), QStringLiteral("Emptied %1").arg(byteCountText(expected)));
        QVERIFY(namesIn(sandboxTrash() + "/files").isEmpty());
        QVERIFY(namesIn(sandboxTrash() + "/info").isEmpty());
        QVERIFY(namesIn(volume.path(".Trash-" + uid() + "/files")).isEmpty());
        QVERIFY(namesIn(volume.path(".Trash-" + uid() + "/info")).isEmpty());
        QCOMPARE(readAll(target), QByteArray("keep me"));
        QCOMPARE(m_bin->toolCalls, 0);
        QCOMPARE(recorded(), nothing()); // queued to the main thread
        QCoreApplication::sendPostedEvents();
        // The second figure stays 0: emptying adds freed bytes to the statistics but no removed
        // items.
        QCOMPARE(recorded(), qMakePair(expected, qint64(0)));
    }

    void emptyingEntriesThatMeasureNothing()
    {
        FixtureTree home(TestSandbox::current()->home());
        // An empty file takes up no blocks, so an entry is removed while the freed amount is 0.
        // The message then names no amount, yet differs from the one for a Trash that was empty
        // from the start.
        trashEntry(home, homeTrashRelative(), "empty.txt", 0);
        const EmptyTrashResult result = emptyTrash();
        QVERIFY(result.success);
        QCOMPARE(result.message.text(), QStringLiteral("Trash emptied"));
        QCOMPARE(result.freed, 0);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(recorded(), nothing());
    }

    void emptyingInTheBackground()
    {
        FixtureTree home(TestSandbox::current()->home());
        const QString entry = trashEntry(home, homeTrashRelative(), "a.bin", 4000);
        const qint64 size = FileScanner::allocatedSize(entry, false);
        QFuture<EmptyTrashResult> future = emptyTrashInBackground();
        // This blocks the main thread without running its event loop, so the record for the
        // statistics still waits until sendPostedEvents() below.
        future.waitForFinished();
        QCOMPARE(future.result().freed, size);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(recorded(), qMakePair(size, qint64(0)));
        // result() waits for the measuring to end, so no separate wait is needed.
        QCOMPARE(trashUsageInBackground().result().items, 0);
    }

    // A protected entry (here a link into ~/.ssh) is never removed; what the program
    // could not remove is left to the desktop's tool.
    void whenItemsRemain_data()
    {
        QTest::addColumn<bool>("alsoRemovable");
        QTest::addColumn<int>("tool");
        // Kept apart from "tool", which is what the tool reports: a row can let it claim success
        // while the entry stays.
        QTest::addColumn<bool>("toolEmpties");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message"); // %1: the byte text of what was freed
        using T = TrashBin::ToolResult;
        QTest::newRow("no tool, some freed") << true << int(T::missing) << false << false
                                             << "Removed %1 — some items remain. Check that Brinmoor may change them and try again.";
        QTest::newRow("tool fails, some freed") << true << int(T::failed) << false << false
                                                << "Removed %1 — some items remain. Check that Brinmoor may change them and try again.";
        // When nothing at all could be removed the message speaks of failure, instead of saying
        // that zero bytes were removed.
        QTest::newRow("no tool, nothing freed")
            << false << int(T::missing) << false << false
            << "Couldn't empty the Trash. Check that Brinmoor may read and change the Trash folder.";
        // What the tool removes is not measured, so freed stays 0 and the message has no amount,
        // although the Trash is now empty.
        QTest::newRow("tool empties the rest, nothing freed") << false << int(T::succeeded) << true << true
                                                              << "Trash emptied";
        QTest::newRow("tool empties the rest, some freed") << true << int(T::succeeded) << true << true << "Emptied %1";
        // Success depends on what is left in the Trash, not on the tool's answer.
        QTest::newRow("tool says yes but items remain") << true << int(T::succeeded) << false << false
                                                        << "Removed %1 — some items remain. Check that Brinmoor may change them and try again.";
    }
    void whenItemsRemain()
    {
        QFETCH(bool, alsoRemovable);
        QFETCH(int, tool);
        QFETCH(bool, toolEmpties);
        QFETCH(bool, success);
        QFETCH(QString, message);
        FixtureTree home(TestSandbox::current()->home());
        const QString key = home.file(".ssh/id_ed25519", "secret");
        // The link itself sits in the Trash, and its target is the sandbox's .ssh folder, which
        // makes the entry a protected one.
        const QString protectedEntry = home.symlink(homeTrashRelative() + "/files/keys", home.path(".ssh"));
        qint64 removable = 0;
        if (alsoRemovable)
            removable = FileScanner::allocatedSize(trashEntry(home, homeTrashRelative(), "a.bin", 6000), false);
        m_bin->toolResult = TrashBin::ToolResult(tool);
        // The path is captured by value because the fake runs this later, from within
        // emptyTrash(). QFile::remove takes away the link and not the folder behind it.
        if (toolEmpties)
            m_bin->toolAction = [protectedEntry] { QFile::remove(protectedEntry); };

        const EmptyTrashResult result = emptyTrash();
        QCOMPARE(result.success, success);
        QCOMPARE(result.freed, removable);
        // arg() is called only on texts with a %1, as Qt prints a warning when there is no place
        // to fill.
        QCOMPARE(result.message.text(), message.contains("%1") ? message.arg(byteCountText(removable)) : message);
        // One call in all rows, including those where the tool turns out to be missing.
        QCOMPARE(m_bin->toolCalls, 1);
        QCOMPARE(readAll(key), QByteArray("secret"));
        // isSymLink() looks at the link itself, whereas exists() would answer for its target.
        if (!toolEmpties)
            QVERIFY(QFileInfo(protectedEntry).isSymLink());
        QCoreApplication::sendPostedEvents();
        // A partial run reports its freed bytes in the result but adds nothing to the statistics;
        // for that the Trash must have ended up empty.
        QCOMPARE(recorded(), success && removable > 0 ? qMakePair(removable, qint64(0)) : nothing());
    }

    void aHiddenVolumeIsCountedButNotEmptied()
    {
        FixtureTree volume(TestSandbox::current()->path("volumes/system"));
        const QString entry = trashEntry(volume, ".Trash-" + uid(), "x.bin", 100);
        m_bin->fakeVolumes = {{volume.root(), true}};
        QCOMPARE(trashUsage().items, 1);
        const EmptyTrashResult result = emptyTrash();
        // The entry on the hidden volume still counts as remaining, so the run is no success and
        // the desktop's tool is asked once.
        QVERIFY(!result.success);
        QVERIFY(QFile::exists(entry));
        QCOMPARE(m_bin->toolCalls, 1);
    }

    // --- the mount table -----------------------------------------------------------

    void mountTable()
    {
        // The optional fields before the lone "-" vary in number: none for /proc, one for "/", two
        // for the USB stick. The file system type must therefore be found from the dash and not by
        // a fixed column. \040 is the octal escape for a space in a mount point.
        const QByteArray info =
            "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
            "23 22 0:5 / /proc rw,nosuid - proc proc rw\n"
            "24 22 0:20 / /sys rw - sysfs sysfs rw\n"
            "25 22 8:2 / /boot rw - ext4 /dev/sda2 rw\n"
            "26 22 8:17 / /media/me/USB\\040Stick rw shared:5 master:3 - vfat /dev/sdb1 rw\n"
            "27 22 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
            "28 22 0:30 / /run/media/me/disk rw - ext4 /dev/sdc1 rw\n"
            "29 22 0:31 / /home rw - btrfs /dev/sda3 rw\n"
            "garbage line\n";
        const QList<TrashBin::Volume> volumes = FreedesktopTrashBin::parseMountInfo(info);
        QStringList roots;
        QList<bool> hidden;
        for (const TrashBin::Volume &v : volumes) {
            roots.append(v.root);
            hidden.append(v.hidden);
        }
        // proc, sysfs and the malformed line are dropped, and the rest keep the order of the
        // table.
        QCOMPARE(roots, (QStringList{"/", "/boot", "/media/me/USB Stick", "/snap/core/1", "/run/media/me/disk", "/home"}));
        // Hidden are /boot and the snap image, the second and fourth entries.
        QCOMPARE(hidden, (QList<bool>{false, true, false, true, false, false}));
    }

    // --- reveal and open -----------------------------------------------------------

    void reveal_data()
    {
        QTest::addColumn<QString>("path");          // relative to the work folder
        QTest::addColumn<bool>("managerAnswers");
        QTest::addColumn<QString>("shown");         // relative, or empty: nothing shown
        QTest::addColumn<QString>("opened");        // folder opened instead, or empty
        QTest::addColumn<bool>("beeped");
        QTest::newRow("existing file") << "dir/file.txt" << true << "dir/file.txt" << "" << false;
        // When the file is gone, the folder that held it is shown instead.
        QTest::newRow("deleted file, folder there") << "dir/gone.txt" << true << "dir" << "" << false;
        // With the folder missing too, the file manager is not asked at all, and the beep is the
        // only reaction.
        QTest::newRow("folder gone too") << "gone/gone.txt" << true << "" << "" << true;
        // The request is still noted under "shown", because the file manager is asked first and
        // the folder opens only after it gives no answer.
        QTest::newRow("no file manager: its folder opens") << "dir/file.txt" << false << "dir/file.txt" << "dir"
                                                           << false;
        // What would have been shown is already a folder, so that folder itself opens and not its
        // parent.
        QTest::newRow("no file manager, deleted file") << "dir/gone.txt" << false << "dir" << "dir" << false;
    }
    void reveal()
    {
        QFETCH(QString, path);
        QFETCH(bool, managerAnswers);
        QFETCH(QString, shown);
        QFETCH(QString, opened);
        QFETCH(bool, beeped);
        FixtureTree work(TestSandbox::current()->path("work"));
        work.file("dir/file.txt", "x");
        // A cast to a reference throws if some other file manager is installed, so a wrong setup
        // fails here and not through a null pointer.
        auto &manager = dynamic_cast<FakeFileManager &>(FileManager::shared());
        manager.answers = managerAnswers;

        revealInFinder(work.path(path));
        // The outer list has one element per request. A beep must go with no request, the other
        // rows with exactly one request for one path.
        QCOMPARE(manager.shown, shown.isEmpty() ? QList<QStringList>{} : QList<QStringList>{{work.path(shown)}});
        QCOMPARE(fake<FakeDesktopServices>().opened,
                 opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl::fromLocalFile(work.path(opened))});
        QCOMPARE(fake<RecordingSoundPlayer>().played, beeped ? QStringList{"Beep"} : QStringList{});
    }

    // The production backend against a file manager stand-in on the test's private bus.
    void theFileManagerIsAskedOverDBus()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no session bus in this run");
        FileManagerStandIn standIn;
        QVERIFY(bus.registerObject("/org/freedesktop/FileManager1", &standIn, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService("org.freedesktop.FileManager1"));
        DBusFileManager manager;
        // Empty means that no answer has come yet, which a plain bool could not tell from a
        // refusal.
        std::optional<bool> answer;
        manager.showItems({"/tmp/a b.txt"}, [&](bool ok) { answer = ok; });
        // The reply comes in through the event loop, which QTRY_VERIFY keeps running while it
        // waits.
        QTRY_VERIFY(answer.has_value());
        QVERIFY(*answer);
        // Paths travel as file URIs, so the space in "a b.txt" arrives as %20.
        QCOMPARE(standIn.uris, QStringList{"file:///tmp/a%20b.txt"});
        // With the name given up, the second request finds nobody on the bus to answer it.
        bus.unregisterService("org.freedesktop.FileManager1");
        bus.unregisterObject("/org/freedesktop/FileManager1");

        // Without this the old value would end the wait below at once, before the second answer is
        // in.
        answer.reset();
        manager.showItems({"/tmp/a.txt"}, [&](bool ok) { answer = ok; });
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!*answer); // nobody answers: the caller falls back
    }

    void openOrBeepOpensOnlyWhatIsThere()
    {
        FixtureTree work(TestSandbox::current()->path("work"));
        const QString file = work.file("a.txt", "x");
        openOrBeep(work.path("missing.txt"));
        QVERIFY(fake<FakeDesktopServices>().opened.isEmpty());
        // A missing path leads to a beep and opens nothing; the fakes are not renewed before the
        // next call, so the list checked after it also shows that just one file was opened.
        QCOMPARE(fake<RecordingSoundPlayer>().played, QStringList{"Beep"});
        openOrBeep(file);
        QCOMPARE(fake<FakeDesktopServices>().opened, QList<QUrl>{QUrl::fromLocalFile(file)});
    }
};

// The .moc include below is needed because classes with Q_OBJECT are defined in this source file
// itself.
BRINMOOR_TEST_MAIN(TestTrashUsage)
#include "tst_trash_usage.moc"
