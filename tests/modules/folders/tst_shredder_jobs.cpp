#include "FixtureTree.h"
#include "ScriptedFolderChooser.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "engine/FileScanner.h"
#include "engine/ProgressTracker.h"
#include "engine/ShredQueue.h"
#include "engine/TrashUsage.h"
#include "modules/folders/ShredderViewModel.h"
#include "platform/TrashBin.h"
#include "settings/AppSettings.h"
#include "settings/ByteCount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>

#include <unistd.h>

namespace {

// The sandbox's home Trash and the fixture volumes; the desktop's tool answers as told.
class FakeTrashBin : public FreedesktopTrashBin
{
public:
    QList<Volume> volumes() override { return fakeVolumes; }
    ToolResult emptyWithDesktopTool() override
    {
        ++toolCalls;
        // As the real tool does: every entry of the Trash folders goes, a link as a link.
        if (toolEmpties && toolResult == ToolResult::succeeded) {
            for (const QString &bin : trashFolders(TrashFolderUse::emptying))
                for (const char *sub : {"/files", "/info"})
                    for (const QFileInfo &entry : QDir(bin + sub).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                        leftForTool.append(entry.filePath());
                        entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                            : QFile::remove(entry.filePath());
                    }
        }
        return toolResult;
    }
    QList<Volume> fakeVolumes;
    ToolResult toolResult = ToolResult::succeeded;
    bool toolEmpties = true;
    QStringList leftForTool; // what the tool found in the Trash folders and removed
    std::atomic_int toolCalls{0};
};

FakeTrashBin &trashBin() { return dynamic_cast<FakeTrashBin &>(TrashBin::shared()); }

QStringList queuedPaths()
{
    QStringList out;
    for (const ShredItem &item : ShredQueue::shared().items())
        out.append(item.path);
    return out;
}

// Puts a file into a Trash folder with its record, as the desktop does.
QString trashed(FixtureTree &tree, const QString &trash, const QString &name, const QByteArray &content)
{
    tree.file(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"),
              "[Trash Info]\nPath=/somewhere\nDeletionDate=2026-01-01T00:00:00\n");
    return tree.file(trash + QStringLiteral("/files/") + name, content);
}

} // namespace

// The Shredder: what is queued and how, the queue job and the Trash job.
class TestShredder : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }

    static void runJob(ShredderViewModel &vm, const std::function<void()> &start)
    {
        QSignalSpy finished(&vm, &ShredderViewModel::jobFinished);
        start();
        QTRY_COMPARE(finished.count(), 1);
    }

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        ShredQueue::resetShared();
        ProgressTracker::resetShared();
        TestSandbox::current()->reset();
        Service<TrashBin>::set(std::make_unique<FakeTrashBin>());
    }
    void cleanupTestCase()
    {
        ShredQueue::resetShared();
        ProgressTracker::resetShared();
        Service<FolderChooser>::set(nullptr);
    }

    // Three files and a folder from the chooser, in its order; the same file again by
    // the chooser and by a drop; remote drops ignored; an unreadable path queued at 0.
    void intake()
    {
        FixtureTree tree(home());
        const QString a = tree.file("a.txt", "1234567890");
        const QString folder = tree.folder("Folder");
        tree.sizedFile("Folder/one.bin", 5000);
        tree.sizedFile("Folder/Documents/kept.bin", 9000);
        const QString b = tree.file("b.txt", "12");
        const QString c = tree.file("c.txt");
        auto chooser = std::make_unique<ScriptedFolderChooser>();
        chooser->answers = {{a, folder, b, c, a}};
        ScriptedFolderChooser &script = *chooser;
        Service<FolderChooser>::set(std::move(chooser));

        ShredderViewModel vm;
        vm.chooseFilesToShred();
        QTRY_COMPARE(ShredQueue::shared().count(), 4);
        QTRY_VERIFY(!vm.isAdding());
        QCOMPARE(script.requests.first().mode, FolderChooser::Mode::Files);
        QVERIFY(script.requests.first().multiple);
        QCOMPARE(script.requests.first().acceptLabel, QStringLiteral("Add"));
        QCOMPARE(queuedPaths(), (QStringList{a, folder, b, c}));
        const auto &items = ShredQueue::shared().items();
        QCOMPARE(items.at(0).sizeBytes, 10); // a file: its logical size
        QCOMPARE(items.at(0).name, QStringLiteral("a.txt"));
        QCOMPARE(items.at(1).sizeBytes, FileScanner::allocatedSize(folder)); // a folder: its allocated size
        QVERIFY(items.at(1).sizeBytes >= 14000);
        QCOMPARE(items.at(3).sizeBytes, 0);

        // A folder holding a protected one: the home folder leaves its Documents out.
        tree.sizedFile("Documents/private.bin", 8000);
        vm.addDropped({QUrl::fromLocalFile(a), QUrl(QStringLiteral("https://example.com/x.zip")),
                       QUrl::fromLocalFile(home() + QStringLiteral("/missing.bin")), QUrl::fromLocalFile(home())});
        QTRY_COMPARE(ShredQueue::shared().count(), 6);
        QTRY_VERIFY(!vm.isAdding());
        QCOMPARE(queuedPaths().mid(4), (QStringList{home() + QStringLiteral("/missing.bin"), home()}));
        QCOMPARE(items.at(4).sizeBytes, 0);
        const qint64 homeSize = items.at(5).sizeBytes;
        QCOMPARE(homeSize, FileScanner::allocatedSize(home()));
        QVERIFY(homeSize < FileScanner::allocatedSize(home(), true));
        QCOMPARE(ShredderViewModel::totalQueuedBytes(), 10 + items.at(1).sizeBytes + 2 + homeSize);
    }

    void queueJob_data()
    {
        QTest::addColumn<QList<int>>("sizes"); // recorded sizes; a negative one: its file is missing
        QTest::addColumn<int>("left");
        QTest::addColumn<qint64>("items");
        QTest::addColumn<QString>("feedback");
        QTest::newRow("every item fails") << QList<int>{-100, -200} << 2 << qint64(0)
                                          << "Nothing was shredded";
        QTest::newRow("second of two fails") << QList<int>{1000, -2000} << 1 << qint64(1)
                                             << QStringLiteral("Shredded ") + byteCountText(1000);
        QTest::newRow("empty files only") << QList<int>{0, 0} << 0 << qint64(2) << "Nothing was shredded";
    }
    void queueJob()
    {
        QFETCH(QList<int>, sizes);
        QFETCH(int, left);
        QFETCH(qint64, items);
        QFETCH(QString, feedback);
        FixtureTree tree(home());
        qint64 onDisk = 0; // what the statistics count: the blocks of the files shredded
        for (int i = 0; i < sizes.size(); ++i) {
            const QString name = QStringLiteral("f%1.bin").arg(i);
            const QString path = sizes.at(i) >= 0 ? tree.sizedFile(name, sizes.at(i)) : tree.path(name);
            onDisk += FixtureTree::allocated(path);
            ShredQueue::shared().add(path, name, std::abs(sizes.at(i)));
        }
        const QList<ShredItem> before = ShredQueue::shared().items();
        ShredderViewModel vm;
        runJob(vm, [&] { vm.shred(); });
        QVERIFY(!vm.isShredding());
        QCOMPARE(ShredQueue::shared().count(), left);
        QCOMPARE(ShredQueue::shared().items(), before.mid(before.size() - left)); // the failed ones, unchanged
        QCOMPARE(ProgressTracker::shared().totalFreed(), onDisk);
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), items);
        QCOMPARE(vm.feedback(), std::optional<QString>(feedback));
        for (int i = 0; i < sizes.size(); ++i)
            QVERIFY(!QFileInfo::exists(tree.path(QStringLiteral("f%1.bin").arg(i))));
    }

    // A queued file with another name is not shredded: it stays queued, both names keep
    // the content, and the outcome line names it and says why, in the chosen language.
    void fileWithOtherNamesIsNamedInTheOutcome_data()
    {
        // The line is made in one language and read in another: it reads in the language
        // in use, its every part.
        QTest::addColumn<QString>("madeIn");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("reason");
        QTest::newRow("made in German, read in English")
            << "de" << "en"
            << "This file has other names (hard links) that would keep its content, so it was not shredded.";
        QTest::newRow("made in English, read in German")
            << "en" << "de"
            << "Diese Datei hat weitere Namen (harte Links), unter denen ihr Inhalt erhalten bliebe; "
               "sie wurde daher nicht geschreddert.";
    }
    void fileWithOtherNamesIsNamedInTheOutcome()
    {
        QFETCH(QString, madeIn);
        QFETCH(QString, language);
        QFETCH(QString, reason);
        AppSettings::shared().setLanguage(madeIn);
        FixtureTree tree(home());
        const QString plain = tree.sizedFile("plain.bin", 1000);
        const qint64 plainBlocks = FixtureTree::allocated(plain);
        const QString photo = tree.sizedFile("photo.jpg", 4000);
        const QString other = tree.path("photo-other-name.jpg");
        QVERIFY(::link(QFile::encodeName(photo).constData(), QFile::encodeName(other).constData()) == 0);
        ShredQueue::shared().add(plain, QStringLiteral("plain.bin"), 1000);
        ShredQueue::shared().add(photo, QStringLiteral("photo.jpg"), 4000);
        ShredderViewModel vm;
        runJob(vm, [&] { vm.shred(); });
        QSignalSpy changed(&vm, &ShredderViewModel::feedbackChanged);
        AppSettings::shared().setLanguage(language);
        QCOMPARE(changed.count(), 1);
        const QString shredded = language == "de" ? byteCountText(1000) + QStringLiteral(" geschreddert")
                                                  : QStringLiteral("Shredded ") + byteCountText(1000);
        const QString expected = shredded + QStringLiteral(" \u2014 photo.jpg: ") + reason;
        QCOMPARE(vm.feedbackText(), expected);
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        QCOMPARE(queuedPaths(), QStringList{photo});
        QVERIFY(!QFileInfo::exists(plain));
        QCOMPARE(QFileInfo(photo).size(), 4000);
        QCOMPARE(QFileInfo(other).size(), 4000);
        QCOMPARE(ProgressTracker::shared().totalFreed(), plainBlocks);
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 1);
    }

    // While a job runs: a second job of either kind does nothing, and an item queued
    // meanwhile stays queued. With an empty queue nothing changes, not even the feedback.
    void oneJobAtATime()
    {
        QSemaphore release;
        int macBinRuns = 0;
        ShredderViewModel::Services services;
        services.shred = [&release](const QString &) {
            release.acquire();
            return ShredResult{};
        };
        services.shredMacBin = [&macBinRuns] {
            ++macBinRuns;
            return MacBinResult{};
        };
        ShredderViewModel vm(services);
        vm.shred();
        QVERIFY(!vm.isShredding());
        QVERIFY(!vm.hasFeedback());

        ShredQueue::shared().add(QStringLiteral("/x/one"), QStringLiteral("one"), 10);
        QSignalSpy finished(&vm, &ShredderViewModel::jobFinished);
        vm.shred();
        QVERIFY(vm.isShredding());
        vm.shred();
        vm.emptyMacBin();
        QVERIFY(!vm.hasFeedback());
        ShredQueue::shared().add(QStringLiteral("/x/two"), QStringLiteral("two"), 20);
        release.release();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(macBinRuns, 0);
        QCOMPARE(queuedPaths(), QStringList{"/x/two"});
        QCOMPARE(vm.feedback(), std::optional<QString>(QStringLiteral("Shredded ") + byteCountText(10)));
    }

    // An empty Trash asks the desktop's tool; its answer decides the text.
    void emptyTrashAsksTheTool_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("feedback");
        QTest::newRow("emptied") << int(TrashBin::ToolResult::succeeded) << "Emptied the Trash";
        // The tool says it emptied the Trash, but an item is still there: that is told.
        QTest::newRow("tool claims, item stays") << -1 << QString::fromUtf8("Couldn't empty the Trash \u2014 1 item is still in it");
        QTest::newRow("tool missing") << int(TrashBin::ToolResult::missing)
                                      << QString::fromUtf8("Couldn't empty the Trash \u2014 check that Brinmoor may change its files");
        QTest::newRow("tool failed") << int(TrashBin::ToolResult::failed)
                                     << QString::fromUtf8("Couldn't empty the Trash \u2014 check that Brinmoor may change its files");
    }
    void emptyTrashAsksTheTool()
    {
        QFETCH(int, result);
        QFETCH(QString, feedback);
        FixtureTree tree(home());
        tree.folder(".local/share/Trash/files");
        trashBin().toolResult = result < 0 ? TrashBin::ToolResult::succeeded : TrashBin::ToolResult(result);
        if (result < 0) {
            // A file whose other name lies outside the Trash is not shredded, and this tool leaves it.
            trashBin().toolEmpties = false;
            const QString kept = tree.file("Projects/report.pdf", "report");
            QVERIFY(::link(QFile::encodeName(kept).constData(),
                           QFile::encodeName(tree.path(".local/share/Trash/files/report.pdf")).constData()) == 0);
        }
        ShredderViewModel vm;
        QSignalSpy texts(&vm, &ShredderViewModel::feedbackChanged);
        runJob(vm, [&] { vm.emptyMacBin(); });
        QCOMPARE(texts.count(), 2);
        QCOMPARE(trashBin().toolCalls.load(), 1);
        QCOMPARE(vm.feedback(), std::optional<QString>(feedback));
        QCOMPARE(ProgressTracker::shared().sessions(), 0);
    }

    void trashOfEmptyFilesIsAlreadyEmpty()
    {
        FixtureTree tree(home());
        const QString a = trashed(tree, ".local/share/Trash", "a.txt", {});
        const QString b = trashed(tree, ".local/share/Trash", ".hidden", {});
        ShredderViewModel vm;
        runJob(vm, [&] { vm.emptyMacBin(); });
        QCOMPARE(vm.feedback(), std::optional<QString>(QStringLiteral("The Trash is already empty")));
        QCOMPARE(trashBin().toolCalls.load(), 0);
        QVERIFY(!QFileInfo::exists(a));
        QVERIFY(!QFileInfo::exists(b));
        QCOMPARE(ProgressTracker::shared().sessions(), 0);
    }

    // The home Trash and a volume's: every entry is shredded (hidden ones too) and its
    // record removed; a link is removed as a link, its target outside kept; a link into
    // a protected folder is refused, and the tool empties what is left. Hidden volumes
    // are not looked at.
    void trashOnTwoVolumes()
    {
        FixtureTree tree(home());
        const QString outside = tree.file("outside.txt", "keep me");
        const QString privateFile = tree.file("Documents/private.txt", "mine");
        const QString homeTrash = QStringLiteral(".local/share/Trash");
        const QString volumeTrash = QStringLiteral("vol/.Trash-%1").arg(::getuid());
        const QString hiddenTrash = QStringLiteral("hiddenvol/.Trash-%1").arg(::getuid());
        const QString a = trashed(tree, homeTrash, "a.bin", QByteArray(1500, 'a'));
        const QString hidden = trashed(tree, homeTrash, ".dotfile", QByteArray(25, 'h'));
        const QString folder = tree.folder(homeTrash + "/files/Old Project");
        tree.sizedFile(homeTrash + "/files/Old Project/src/main.c", 3000);
        tree.file(homeTrash + "/info/Old Project.trashinfo", "[Trash Info]\n");
        tree.symlink(homeTrash + "/files/link", outside);
        tree.file(homeTrash + "/info/link.trashinfo", "[Trash Info]\n");
        tree.symlink(homeTrash + "/files/to-documents", tree.path("Documents"));
        tree.file(homeTrash + "/info/to-documents.trashinfo", "[Trash Info]\n");
        const QString onVolume = trashed(tree, volumeTrash, "v.bin", QByteArray(700, 'v'));
        const QString onHidden = trashed(tree, hiddenTrash, "h.bin", QByteArray(10, 'x'));
        trashBin().fakeVolumes = {{QStringLiteral("/"), false}, {tree.path("hiddenvol"), true}, {tree.path("vol"), false}};

        const qint64 folderSize = FileScanner::allocatedSize(folder);
        QVERIFY(folderSize >= 3000);
        // What the disk gets back: every entry's blocks, hidden ones included.
        qint64 onDisk = 0;
        for (const QString &entry : {a, hidden, tree.path(homeTrash + "/files/Old Project/src/main.c"), onVolume,
                                     tree.path(homeTrash + "/files/link")})
            onDisk += FixtureTree::allocated(entry);
        QVERIFY(onDisk >= folderSize + 1500 + 25 + 700);

        ShredderViewModel vm;
        runJob(vm, [&] { vm.emptyMacBin(); });
        QCOMPARE(trashBin().toolCalls.load(), 1);
        QCOMPARE(vm.feedback(), std::optional<QString>(QStringLiteral("Emptied the Trash")));
        for (const QString &gone : {a, hidden, folder, onVolume, tree.path(homeTrash + "/files/link")})
            QVERIFY2(!QFileInfo::exists(gone) && !QFileInfo(gone).isSymLink(), qPrintable(gone));
        for (const char *record : {"a.bin", ".dotfile", "Old Project", "link"})
            QVERIFY(!QFileInfo::exists(tree.path(homeTrash + "/info/" + record + ".trashinfo")));
        QVERIFY(!QFileInfo::exists(tree.path(volumeTrash + "/info/v.bin.trashinfo")));
        // The refused link and its record were left for the tool; nothing outside was touched.
        QCOMPARE(trashBin().leftForTool, (QStringList{tree.path(homeTrash + "/files/to-documents"),
                                                      tree.path(homeTrash + "/info/to-documents.trashinfo")}));
        QCOMPARE(QFileInfo(outside).size(), 7);
        QCOMPARE(QFileInfo(privateFile).size(), 4);
        QVERIFY(QFileInfo::exists(onHidden));
        // Every entry counts its allocated size; 0 items.
        QCOMPARE(ProgressTracker::shared().totalFreed(), onDisk);
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 0);
    }
};

BRINMOOR_TEST_MAIN(TestShredder)
#include "tst_shredder_jobs.moc"
