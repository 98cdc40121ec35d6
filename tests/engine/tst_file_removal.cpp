#include "TestMain.h"

#include "engine/FileRemoval.h"

#include <QDir>
#include <QFile>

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
