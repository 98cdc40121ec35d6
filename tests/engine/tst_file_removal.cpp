#include "TestMain.h"

#include "HomeOnlyTrashBin.h"

#include "AsNobody.h"
#include "FixtureTree.h"
#include "engine/FileRemoval.h"
#include "platform/TrashBin.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes = "data")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

bool there(const QString &path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

} // namespace

// Permanent deletion without following links, and the one exception for application
// bundles directly in an application folder that is itself protected.
class TestFileRemoval : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }

private slots:
    void init() { TestSandbox::current()->reset(); }

    void deleteWithoutFollowing()
    {
        const QString elsewhere = home() + "/elsewhere";
        writeFile(elsewhere + "/keep.txt");
        writeFile(home() + "/junk/folder/a.txt");
        QVERIFY(QFile::link(elsewhere, home() + "/junk/link"));
        writeFile(home() + "/Documents/private.txt");

        QVERIFY(FileRemoval::deleteWithoutFollowing(home() + "/junk/folder"));
        QVERIFY(!there(home() + "/junk/folder"));
        // A link goes as a link; what it points at stays.
        QVERIFY(FileRemoval::deleteWithoutFollowing(home() + "/junk/link"));
        QVERIFY(!there(home() + "/junk/link"));
        QVERIFY(QFile::exists(elsewhere + "/keep.txt"));
        // Protected locations and folders holding one are refused.
        QVERIFY(!FileRemoval::deleteWithoutFollowing(home() + "/Documents/private.txt"));
        QVERIFY(!FileRemoval::deleteWithoutFollowing(home()));
        QVERIFY(QFile::exists(home() + "/Documents/private.txt"));
        QVERIFY(!FileRemoval::deleteWithoutFollowing("relative/path"));
        QVERIFY(!FileRemoval::deleteWithoutFollowing(home() + "/missing"));
    }

    // A folder above the item replaced by a link to a folder outside the home: neither
    // the deletion nor the move to the Trash acts through it.
    void parentReplacedByALink_data()
    {
        QTest::addColumn<bool>("toTrash");
        QTest::addColumn<QString>("parent"); // the folder replaced, below the home folder
        QTest::addColumn<QString>("item");   // below the parent
        for (const bool toTrash : {false, true}) {
            const char *how = toTrash ? "trash" : "delete";
            QTest::addRow("cache folder, %s", how) << toTrash << ".cache" << "junk";
            QTest::addRow("downloads, %s", how) << toTrash << "Downloads" << "tool.deb";
            QTest::addRow("two levels up, %s", how) << toTrash << ".config" << "Code/logs";
        }
    }
    void parentReplacedByALink()
    {
        QFETCH(bool, toTrash);
        QFETCH(QString, parent);
        QFETCH(QString, item);
        FixtureTree h(home());
        FixtureTree outside;
        const QString path = h.path(parent + "/" + item);
        h.sizedFile(parent + "/" + item + "/a.bin", 4096);
        const QString victim = outside.sizedFile("target/" + item + "/a.bin", 4096);
        QVERIFY(QDir().rename(h.path(parent), h.path(parent + ".scanned")));
        h.symlink(parent, outside.path("target"));

        HomeOnlyTrashBin trash;
        auto remove = [&] { return toTrash ? trash.moveToTrash(path, nullptr) : FileRemoval::deleteWithoutFollowing(path); };
        QVERIFY(!remove());
        QVERIFY(QFile::exists(victim));
        QVERIFY(QFileInfo(h.path(parent)).isSymLink());
        QVERIFY(QDir(trash.homeTrash() + "/files").isEmpty());
        // Without the link the same item goes.
        QVERIFY(QFile::remove(h.path(parent)));
        QVERIFY(QDir().rename(h.path(parent + ".scanned"), h.path(parent)));
        QVERIFY(remove());
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(QFile::exists(victim));
    }

    // The walk to an item's folder follows only links this user can neither make nor
    // replace: the administrator's, in a folder only the administrator may change.
    void itemFolderFollowsOnlyTheAdministratorsLinks_data()
    {
        QTest::addColumn<QString>("path");   // below the fixture
        QTest::addColumn<QString>("folder"); // the folder as walked; empty: refused
        QTest::addColumn<QString>("name");
        QTest::newRow("no link") << "real/u/item" << "real/u" << "item";
        QTest::newRow("administrator's link") << "sys/u/item" << "real/u" << "item";
        QTest::newRow("relative link through dot-dot") << "rel/u/item" << "real/u" << "item";
        QTest::newRow("the user's link") << "real/u/own/item" << "" << "";
        QTest::newRow("link in a folder anyone may change") << "open/sys/u/item" << "" << "";
        QTest::newRow("the item itself a link") << "real/u/own" << "real/u" << "own";
        QTest::newRow("missing folder") << "real/u/none/item" << "" << "";
    }
    void itemFolderFollowsOnlyTheAdministratorsLinks()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        if (::geteuid() != 0)
            QSKIP("the administrator's links need the administrator to make them");
        QTemporaryDir temp;
        const QString base = temp.path();
        QVERIFY(::chmod(QFile::encodeName(base).constData(), 0755) == 0);
        FixtureTree t(base);
        t.file("real/u/item");
        t.chmod("real", 0755);
        t.chmod("real/u", 0755);
        t.symlink("real/u/own", base + "/real/u");
        t.symlink("sys", base + "/real");
        t.symlink("rel", "./real/../real");
        t.folder("open");
        t.chmod("open", 0777);
        t.symlink("open/sys", "../real");
        // The user's folder and link belong to the unprivileged user.
        QVERIFY(::lchown(QFile::encodeName(t.path("real/u")).constData(), 65534, 65534) == 0);
        QVERIFY(::lchown(QFile::encodeName(t.path("real/u/own")).constData(), 65534, 65534) == 0);

        const QString full = base + "/" + path;
        const QString expected = folder.isEmpty() ? QString() : base + "/" + folder + "\n" + name;
        auto walk = [full] {
            const ItemFolder opened(full);
            return opened.isOpen() ? opened.folder() + "\n" + QFile::decodeName(opened.name()) : QString();
        };
        // Run as the unprivileged user; the answer comes back as one byte.
        const qint64 agreed = runAsNobody([&] { return qint64(walk() == expected ? 1 : 0); });
        if (agreed < 0)
            QSKIP("cannot run as an unprivileged user here");
        QCOMPARE(agreed, 1);
        // The administrator trusts no link on the way.
        if (path.startsWith("sys") || path.startsWith("rel"))
            QCOMPARE(walk(), QString());
        else
            QCOMPARE(walk(), expected);
    }

    // The root stands in for the system's application folder: it lies in a protected
    // location (Documents), so only the bundle exception can delete anything in it.
    void bundleException_data()
    {
        QTest::addColumn<QString>("relative"); // below the protected root
        QTest::addColumn<bool>("asRoot");      // the root is named as an application folder
        QTest::addColumn<bool>("deleted");
        QTest::newRow("bundle in a root") << "Tool.app" << true << true;
        QTest::newRow("bundle, root not named") << "Tool.app" << false << false;
        QTest::newRow("upper-case extension") << "Tool.APP" << true << true;
        QTest::newRow("nested bundle") << "Vendor/Tool.app" << true << false;
        QTest::newRow("not a bundle") << "Tool" << true << false;
        QTest::newRow("plain file named .app") << "file.app" << true << false;
        QTest::newRow("link named .app") << "Link.app" << true << false;
    }

    void bundleException()
    {
        QFETCH(QString, relative);
        QFETCH(bool, asRoot);
        QFETCH(bool, deleted);
        const QString root = home() + "/Documents/Apps";
        writeFile(root + "/Tool.app/Contents/Info.plist");
        writeFile(root + "/Tool.APP/Contents/Info.plist");
        writeFile(root + "/Vendor/Tool.app/Contents/Info.plist");
        writeFile(root + "/Tool/Contents/Info.plist");
        writeFile(root + "/file.app");
        writeFile(home() + "/target/Contents/Info.plist");
        QVERIFY(QFile::link(home() + "/target", root + "/Link.app"));

        const QString path = root + "/" + relative;
        const QStringList roots = asRoot ? QStringList{root} : QStringList{home() + "/Applications"};
        QCOMPARE(FileRemoval::deleteBundleWithoutFollowing(path, roots), deleted);
        QCOMPARE(there(path), !deleted);
        QVERIFY(QFile::exists(home() + "/target/Contents/Info.plist"));
    }

    void bundleInOrdinaryFolder()
    {
        // Outside a protected folder a bundle follows the ordinary rule and goes.
        const QString path = home() + "/Downloads/Dropped.app";
        writeFile(path + "/Contents/Info.plist");
        QVERIFY(FileRemoval::deleteBundleWithoutFollowing(path, {home() + "/Applications"}));
        QVERIFY(!there(path));
    }
};

BRINMOOR_TEST_MAIN(TestFileRemoval)
#include "tst_file_removal.moc"
