/*
 * Checks how files are sorted into cleaning categories and what scanFolders makes of real folder
 * trees. Classification is tested on path texts and sizes alone; the other tests build a tree in
 * the sandbox home, wrap its paths with granted(), walk them and compare the listed names in
 * order. The progress tests collect each callback as a Report, to check the count, the path and
 * the closing call. Trees share the same home folder, so init() empties it before each row.
 */
#include "FixtureTree.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "modules/folders/FolderScan.h"

#include <QDir>
#include <QFile>

namespace {

// The path doubles as the id. Without a name, the last path part is used, so "/x/Downloads"
// becomes "Downloads"; the walk hands this name back as folderName in its items.
GrantedFolder granted(const QString &path, const QString &name = {})
{
    GrantedFolder f;
    f.id = path;
    f.url = QUrl::fromLocalFile(path);
    f.name = name.isEmpty() ? path.section(QLatin1Char('/'), -1) : name;
    return f;
}

// A file that reports `size` bytes without taking them up on disk.
QString sparseFile(FixtureTree &tree, const QString &relative, qint64 size)
{
    const QString path = tree.file(relative);
    QFile file(path);
    // QVERIFY returns without a value and so can't be used in a function that returns a string.
    // Ending the run also keeps a later check from failing for a puzzling reason.
    if (!file.resize(size))
        qFatal("cannot size %s", qPrintable(path));
    return path;
}

// Keeps the order of the items, so comparing the result checks the sorting as well as the
// selection.
QStringList names(const QList<FolderCleanItem> &items)
{
    QStringList out;
    for (const FolderCleanItem &item : items)
        out.append(item.name);
    return out;
}

// One progress call: the files examined so far and the current path, which is empty in the closing
// call.
struct Report
{
    int examined;
    QString path;
};

} // namespace

// Which files the Clean Folders walk lists, in which order, and how it reports.
class TestFolderScan : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }

private Q_SLOTS:
    void init() { TestSandbox::current()->reset(); }

    void classification_data()
    {
        QTest::addColumn<QString>("name");
        // Qt Test compares the type of each streamed value with its column at run time, so plain
        // int literals need the qint64 cast.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("category"); // empty: not listed

        // Decimal, not 1024-based. It is also the smallest size that counts as large, as the two
        // movie.mov rows show.
        const qint64 GB = 1'000'000'000;
        QTest::newRow("upper-case disk image") << "Setup.DMG" << qint64(10) << "installer";
        // Only the last extension counts, here "part", so this is no installer. With 1 GB the same
        // name is listed, but for its size.
        QTest::newRow("partial download") << "Installer.dmg.part" << qint64(10) << "";
        QTest::newRow("large partial download") << "Installer.dmg.part" << GB << "large";
        // The type wins over the size: an installer, archive or screenshot stays in its own
        // category even above the large-file threshold.
        QTest::newRow("4 GB disk image") << "big.dmg" << 4 * GB << "installer";
        QTest::newRow("3 GB xip") << "Tools.xip" << 3 * GB << "installer";
        QTest::newRow("flat package") << "Driver.pkg" << qint64(1) << "installer";
        QTest::newRow("debian package") << "tool_1.0_amd64.deb" << qint64(1) << "installer";
        QTest::newRow("AppImage") << "Editor.AppImage" << qint64(1) << "installer";
        QTest::newRow("tar.gz by its last extension") << "backup.tar.gz" << qint64(1) << "archive";
        QTest::newRow("7z") << "photos.7z" << qint64(1) << "archive";
        QTest::newRow("screenshot") << "Screenshot 2026-01-05 at 10.02.png" << qint64(1) << "screenshot";
        QTest::newRow("screen shot, upper case") << "Screen Shot 2020-01-01.PNG" << qint64(1) << "screenshot";
        QTest::newRow("German screenshot") << "Bildschirmfoto.heic" << qint64(1) << "screenshot";
        QTest::newRow("French screenshot") << QString::fromUtf8("Capture d'\u00e9cran 2026.jpeg") << qint64(1) << "screenshot";
        QTest::newRow("2 GB screenshot") << "Screenshot big.png" << 2 * GB << "screenshot";
        // A screenshot needs both a known name start and a fitting image type. This row has only
        // the name, the photo below only the type.
        QTest::newRow("screenshot name, other type") << "Screenshot.gif" << qint64(1) << "";
        QTest::newRow("photo") << "photo.png" << qint64(3'000'000) << "";
        QTest::newRow("large photo") << "photo.png" << qint64(1'500'000'000) << "large";
        // The threshold is inclusive: 1,000,000,000 bytes are large, 999,999,999 are not listed.
        QTest::newRow("exactly the threshold") << "movie.mov" << GB << "large";
        QTest::newRow("one byte under") << "movie.mov" << GB - 1 << "";
        QTest::newRow("no extension") << "target" << qint64(5) << "";
        QTest::newRow("dot at the end") << "odd." << qint64(5) << "";
    }
    void classification()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, category);
        // The folder name has a dot on purpose of the last two rows: an extension taken from the
        // whole path of "target" would be "folder/target" rather than none.
        const auto found = CleanCategories::classify(QStringLiteral("/data/some.folder/") + name, size);
        // No category becomes a null string, which compares equal to the empty one in the table.
        QCOMPARE(found ? CleanCategories::rawValue(*found) : QString(), category);
    }

    // What the walk enters and lists in one folder tree.
    void walkSkipsWhatItMust()
    {
        FixtureTree tree(home());
        tree.file("Downloads/Setup.DMG", "1234");
        tree.file("Downloads/flat.pkg", "12");
        tree.file("Downloads/deep/a/b/c/notes.zip", "1");
        tree.file("Downloads/photo.png", "x");
        sparseFile(tree, "Downloads/deep/target", 1'200'000'000); // a file named like a skipped folder
        // Each name is tried at the top and further down, with an archive inside that would be
        // listed if the walk entered the folder.
        for (const char *skipped : {"node_modules", "Library", "target", "venv", "__pycache__", "vendor"}) {
            tree.file(QStringLiteral("Downloads/%1/in.zip").arg(QLatin1String(skipped)), "1");
            tree.file(QStringLiteral("Downloads/deep/a/%1/deeper/in.zip").arg(QLatin1String(skipped)), "1");
        }
        // A hidden file, a hidden folder and the inside of an app bundle: all three hold an
        // archive name that would match by its extension.
        tree.file("Downloads/.cache.zip", "1");
        tree.file("Downloads/.hidden/in.zip", "1");
        tree.file("Downloads/Tool.app/Contents/payload.zip", "1");
        // The link would list Setup.DMG a second time, and the pipe has an archive's name but is
        // no regular file. Neither may appear.
        tree.symlink("Downloads/link.dmg", tree.path("Downloads/Setup.DMG"));
        tree.fifo("Downloads/pipe.zip");
        tree.file("Downloads/broken.dmg"); // an empty installer is still listed

        const auto items = scanFolders({granted(tree.path("Downloads"))});
        // Installers come first by size, 4, 2 and 0 bytes, then the archive, then the large file.
        // photo.png is missing because it is neither a screenshot nor large.
        QCOMPARE(names(items), (QStringList{"Setup.DMG", "flat.pkg", "broken.dmg", "notes.zip", "target"}));
        const FolderCleanItem &dmg = items.first();
        QCOMPARE(dmg.id, tree.path("Downloads/Setup.DMG"));
        QCOMPARE(dmg.path(), dmg.id);
        QCOMPARE(dmg.size, 4);
        QCOMPARE(dmg.category, CleanCategory::installer);
        QCOMPARE(dmg.folderName, QStringLiteral("Downloads"));
        QCOMPARE(dmg.folderPath, tree.path("Downloads"));
        // The item also carries the file's modification time and inode, both read from disk during
        // the walk.
        QVERIFY(dmg.modified.isValid());
        QVERIFY(dmg.inode != 0);
        QCOMPARE(items.last().category, CleanCategory::large);
    }

    // Downloads and a folder holding it: each file once, for the folder walked first.
    // Missing folders, protected ones and the links leading to them give nothing.
    void overlappingAndUnusableFolders()
    {
        FixtureTree tree(home());
        tree.file("Stuff/Downloads/a.zip", "1");
        tree.file("Stuff/b.zip", "22");
        tree.file("Documents/c.zip", "333");
        tree.symlink("docs-link", tree.path("Documents"));
        // The order matters: Downloads is walked before the folder around it, so a.zip belongs to
        // "Downloads" and Stuff adds only b.zip.
        const QList<GrantedFolder> folders = {granted(tree.path("Stuff/Downloads")), granted(tree.path("Stuff")),
                                              granted(tree.path("Missing")), granted(tree.path("Documents")),
                                              granted(tree.path("docs-link"))};
        const auto items = scanFolders(folders);
        // Sorted by size across both folders, so b.zip with 2 bytes precedes a.zip with 1, though
        // a.zip was found first.
        QCOMPARE(names(items), (QStringList{"b.zip", "a.zip"}));
        QCOMPARE(items.at(1).folderName, QStringLiteral("Downloads"));
        QCOMPARE(items.at(0).folderName, QStringLiteral("Stuff"));

        // A granted home folder leaves out the protected folders inside it.
        const auto fromHome = scanFolders({granted(home())});
        // c.zip stays out although Documents lies inside the granted folder, and docs-link gives
        // no way around that.
        QCOMPARE(names(fromHome), (QStringList{"b.zip", "a.zip"}));
    }

    // A folder reached through a link of the user's own is walked where it lies; for
    // Downloads, only when no one else may write there.
    void linkedFolderIsWalkedAtItsTarget_data()
    {
        QTest::addColumn<unsigned>("mode");
        QTest::addColumn<bool>("walked");
        // Octal modes: 0755 lets only the owner write, 0757 adds everyone else and 0775 the group.
        // The suffix makes the literal match the unsigned column.
        QTest::newRow("own folder") << 0755u << true;
        QTest::newRow("others may write") << 0757u << false;
        QTest::newRow("its group may write") << 0775u << false;
    }
    void linkedFolderIsWalkedAtItsTarget()
    {
        QFETCH(unsigned, mode);
        QFETCH(bool, walked);
        FixtureTree tree(home());
        tree.file("disk/Downloads/a.deb", "1");
        // Applied to the real folder, since it is the target's mode that decides, not the link's.
        QVERIFY(tree.chmod("disk/Downloads", mode));
        tree.symlink("Downloads", tree.path("disk/Downloads"));
        const auto items = scanFolders({granted(tree.path("Downloads"))});
        QCOMPARE(items.size(), walked ? 1 : 0);
        if (!walked)
            return;
        // The id is the file's path at the target, while folderPath keeps the link's path as it
        // was granted.
        QCOMPARE(items.first().id, tree.path("disk/Downloads/a.deb"));
        QCOMPARE(items.first().folderPath, tree.path("Downloads"));
    }

    void orderIsCategoryThenLargestFirst()
    {
        FixtureTree tree(home());
        tree.file("D/small.zip", "1");
        tree.file("D/big.zip", "1234");
        tree.file("D/same1.dmg", "12");
        tree.file("D/same2.dmg", "12");
        sparseFile(tree, "D/movie.mov", 2'000'000'000);
        tree.file("D/Screenshot 1.png", "123");
        const auto items = scanFolders({granted(tree.path("D"))});
        QCOMPARE(items.size(), 6);
        // Both disk images have 2 bytes, so their order is left open and only the category is
        // checked.
        QCOMPARE(items.at(0).category, CleanCategory::installer);
        QCOMPARE(items.at(1).category, CleanCategory::installer);
        // The category outranks the size: the 3-byte screenshot comes after the 1-byte archive,
        // and the 2 GB movie comes last. Within the archives, 4 bytes precede 1.
        QCOMPARE(names(items.mid(2)), (QStringList{"big.zip", "small.zip", "Screenshot 1.png", "movie.mov"}));
    }

    // Progress every 200 files, then once with the empty path; the limit ends each folder
    // at the file past it.
    void progressAndLimit_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("finalCount");
        // Below the limit, the 450 files and late.zip are all examined and listed. Above it, Big
        // lists 30,000 files and ends at number 30,001; late.zip is then number 30,002, which ends
        // Other with nothing listed.
        QTest::newRow("450 files") << 450 << 451 << 451;
        QTest::newRow("past the limit") << 30'005 << 30'000 << 30'002;
    }
    void progressAndLimit()
    {
        QFETCH(int, files);
        QFETCH(int, listed);
        QFETCH(int, finalCount);
        FixtureTree tree(home());
        QDir().mkpath(tree.path("Big"));
        for (int i = 0; i < files; ++i) {
            // Padding to five digits gives names like f00042.zip. Opening for writing creates an
            // empty file, which is listed as well, and the file closes at the end of each turn.
            QFile f(tree.path(QStringLiteral("Big/f%1.zip").arg(i, 5, 10, QLatin1Char('0'))));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        tree.file("Other/late.zip", "1");

        QList<Report> reports;
        const auto items = scanFolders({granted(tree.path("Big")), granted(tree.path("Other"))},
                                       [&](int n, const QString &path) { reports.append({n, path}); });
        QCOMPARE(items.size(), listed);
        QCOMPARE(names(items).contains(QStringLiteral("late.zip")), files < CleanCategories::maximumExamined);
        // 450 files give reports at 200 and 400 plus the closing one, so 3; past the limit it is
        // 30,000 / 200 + 1 = 151.
        QCOMPARE(reports.size(), std::min(files, CleanCategories::maximumExamined) / 200 + 1);
        // Stops before the closing report, which has its own rules. The others all name a file in
        // Big, as it is walked first and the one file in Other falls on no multiple of 200.
        for (int i = 0; i + 1 < reports.size(); ++i) {
            QCOMPARE(reports.at(i).examined, 200 * (i + 1));
            QVERIFY(reports.at(i).path.startsWith(tree.path("Big/f")));
        }
        QCOMPARE(reports.last().examined, finalCount);
        QCOMPARE(reports.last().path, QString());
    }

    void cancelledOrEmptyWalkStillReportsOnce_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("noFolders");
        QTest::newRow("cancelled before the first folder") << true << false;
        QTest::newRow("no folders") << false << true;
    }
    void cancelledOrEmptyWalkStillReportsOnce()
    {
        QFETCH(bool, cancelled);
        QFETCH(bool, noFolders);
        FixtureTree tree(home());
        tree.file("D/a.zip", "1");
        FolderCleanCancellation cancellation;
        // Cancelled before the walk starts, so a.zip must not be listed even though its folder is
        // usable.
        if (cancelled)
            cancellation.cancel();
        QList<Report> reports;
        const auto items = scanFolders(noFolders ? QList<GrantedFolder>{} : QList<GrantedFolder>{granted(tree.path("D"))},
                                       [&](int n, const QString &path) { reports.append({n, path}); }, &cancellation);
        QVERIFY(items.isEmpty());
        // A caller can rely on the closing call, with count 0 and an empty path, even when no file
        // was examined.
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first().examined, 0);
        QCOMPARE(reports.first().path, QString());
    }
};

BRINMOOR_TEST_MAIN(TestFolderScan)
#include "tst_folder_scan.moc"
