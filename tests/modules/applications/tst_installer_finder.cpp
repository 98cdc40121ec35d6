/*
 * Checks the installer scan against real files laid out in a sandboxed Downloads folder. A test
 * builds a small tree through FixtureTree, runs findInstallers and compares the paths, names and
 * sizes that come back. Together the tests pin down which extensions count, where the walk goes,
 * how results are ordered and what a linked Downloads folder does. The sandbox is the state they
 * share, so it is reset before each one.
 */
#include "TestMain.h"

#include "FixtureTree.h"
#include "modules/applications/InstallerFinder.h"

#include <QFile>
#include <QSet>

namespace {

QStringList pathsOf(const QList<InstallerItem> &items)
{
    QStringList out;
    for (const auto &i : items)
        out.append(i.path);
    return out;
}

// A file of a logical size with (almost) no blocks on disk.
QString sparseFile(FixtureTree &tree, const QString &relative, qint64 size)
{
    const QString path = tree.file(relative);
    QFile f(path);
    // Growing the empty file leaves a hole instead of written data, so a size of several gigabytes
    // costs next to nothing on disk.
    if (f.open(QIODevice::ReadWrite))
        f.resize(size);
    return path;
}

} // namespace

class TestInstallerFinder : public QObject
{
    Q_OBJECT

    FixtureTree downloads() { return FixtureTree(InstallerFinder::downloadsFolder()); }

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so a file made for one row
    // cannot turn up in the next.
    void init() { TestSandbox::current()->reset(); }

    void extensionsDecide_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("dmg") << "Tool.dmg" << true;
        QTest::newRow("DMG") << "Tool.DMG" << true;
        QTest::newRow("Pkg") << "Setup.Pkg" << true;
        QTest::newRow("deb") << "tool_1.0_amd64.deb" << true;
        QTest::newRow("rpm") << "tool-1.0.x86_64.rpm" << true;
        QTest::newRow("AppImage") << "Tool-x86_64.AppImage" << true;
        QTest::newRow("flatpakref") << "org.example.Tool.flatpakref" << true;
        QTest::newRow("snap") << "tool_1.0.SNAP" << true;
        QTest::newRow("iso") << "debian.iso" << false;
        // Ends in the letters pkg, but the whole suffix after the last dot is what counts.
        QTest::newRow("mpkg") << "Old.mpkg" << false;
        QTest::newRow("xip") << "Xcode.xip" << false;
        QTest::newRow("dmg inside the name") << "notes.dmg.txt" << false;
        QTest::newRow("no extension") << "dmg" << false;
    }
    void extensionsDecide()
    {
        QFETCH(QString, name);
        QFETCH(bool, found);
        FixtureTree d = downloads();
        const QString path = d.sizedFile("sub/" + name, 1000);
        const QList<InstallerItem> items = InstallerFinder::findInstallers();
        QCOMPARE(pathsOf(items), found ? QStringList{path} : QStringList{});
        if (found) {
            QCOMPARE(items[0].name, name);
            QCOMPARE(items[0].sizeBytes, qint64(1000));
        }
    }

    void walkReachesDeepAndPackagedItemsButNotHiddenOnes()
    {
        FixtureTree d = downloads();
        const QString deep = d.sizedFile("a/b/c/deep.dmg", 3000);
        d.sizedFile(".cache/hidden-folder.dmg", 9000);
        d.sizedFile(".hidden.dmg", 9000);
        // One dotted folder on the way hides everything below it, even though c and the file have
        // plain names.
        d.sizedFile("a/.b/c/under-hidden.pkg", 9000);
        const QString inBundle = d.sizedFile("Thing.app/Contents/Resources/inner.dmg", 2000);
        // A folder with an installer extension is a record of its own, with size 0, and the walk
        // still goes on inside it.
        const QString folderPkg = d.folder("Bundle.pkg");
        const QString inPkg = d.sizedFile("Bundle.pkg/Contents/Packages/part.dmg", 1000);
        // Logical size, not allocated size.
        const QString sparse = sparseFile(d, "Huge.dmg", qint64(5) << 30);
        d.symlink("link.dmg", deep);

        const QList<InstallerItem> items = InstallerFinder::findInstallers();
        QHash<QString, InstallerItem> byPath;
        for (const auto &i : items)
            byPath.insert(i.path, i);
        QCOMPARE(QSet<QString>(byPath.keyBegin(), byPath.keyEnd()),
                 (QSet<QString>{deep, inBundle, folderPkg, inPkg, sparse, d.path("link.dmg")}));
        // 5 << 30 is 5368709120, more than 32 bits hold, hence the qint64 before the shift.
        QCOMPARE(byPath[sparse].sizeBytes, qint64(5) << 30);
        QCOMPARE(byPath[folderPkg].sizeBytes, qint64(0));
        QCOMPARE(byPath[folderPkg].name, QStringLiteral("Bundle.pkg"));
        // The link is listed by its own name but does not take on the 3000 bytes of its target.
        QCOMPARE(byPath[d.path("link.dmg")].sizeBytes, qint64(0));
        // Largest first.
        QCOMPARE(items.first().path, sparse);
        for (int i = 1; i < items.size(); ++i)
            QVERIFY(items[i - 1].sizeBytes >= items[i].sizeBytes);
    }

    void secondScanGivesSamePathsWithNewIds()
    {
        FixtureTree d = downloads();
        d.sizedFile("a.dmg", 500);
        d.sizedFile("b.pkg", 700);
        d.sizedFile("c.deb", 500);
        const QList<InstallerItem> first = InstallerFinder::findInstallers();
        const QList<InstallerItem> second = InstallerFinder::findInstallers();
        QCOMPARE(first.size(), 3);
        // a.dmg and c.deb tie at 500 bytes, so equal lists also mean that ties come out in a
        // repeatable order.
        QCOMPARE(pathsOf(second), pathsOf(first));
        QSet<QUuid> ids;
        for (int i = 0; i < first.size(); ++i) {
            QCOMPARE(second[i].sizeBytes, first[i].sizeBytes);
            QVERIFY(!first[i].id.isNull());
            ids.insert(first[i].id);
            ids.insert(second[i].id);
        }
        // Three items in two scans: an id kept from the first scan, or shared by two items, would
        // leave fewer than six.
        QCOMPARE(ids.size(), 6);
        QCOMPARE(first[0].sizeBytes, qint64(700));
    }

    void missingOrLinkedDownloads()
    {
        QVERIFY(InstallerFinder::findInstallers().isEmpty());
        // Downloads kept elsewhere through a link: walked where it lies; links inside
        // it still lead nowhere.
        FixtureTree home(TestSandbox::current()->home());
        const QString kept = home.sizedFile("disk/Downloads/x.dmg", 100);
        home.sizedFile("other/y.dmg", 100);
        home.symlink("disk/Downloads/other", home.path("other"));
        home.symlink("Downloads", home.path("disk/Downloads"));
        // The record carries the real path under disk/Downloads, not the one through the link.
        QCOMPARE(pathsOf(InstallerFinder::findInstallers()), QStringList{kept});
        // A link to nothing, or to a file.
        QFile::remove(home.path("Downloads"));
        home.symlink("Downloads", home.path("nowhere"));
        QVERIFY(InstallerFinder::findInstallers().isEmpty());
        // Removing a link deletes the link and not its target.
        QFile::remove(home.path("Downloads"));
        home.symlink("Downloads", kept);
        QVERIFY(InstallerFinder::findInstallers().isEmpty());
    }
};

BRINMOOR_TEST_MAIN(TestInstallerFinder)
#include "tst_installer_finder.moc"
