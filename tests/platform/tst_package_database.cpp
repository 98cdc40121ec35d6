#include "FixtureTree.h"
#include "TestMain.h"

#include "platform/PackageDatabase.h"

// dpkg's records as one reader answers them: several questions from one reading of the
// lists, a reading that stops early when only presence is asked, one package's list.
class TestPackageDatabase : public QObject
{
    Q_OBJECT

    // Installed: tools, shell, twin; "gone" left only its configuration files.
    static void writeDatabase(FixtureTree &tree, bool withStatus)
    {
        const QString info = "var/lib/dpkg/info/";
        tree.file(info + "tools.list", "/.\n/usr/bin/tool\n/usr/bin/shared\n/usr/bin/twice\n/usr/bin/twice\n");
        tree.file(info + "gone.list", "/usr/bin/leftover\n");
        tree.file(info + "shell.list", "/usr/bin/shared\n");
        tree.file(info + "twin.LIST", "/usr/bin/oddcase\n");
        if (withStatus)
            tree.file("var/lib/dpkg/status",
                      "Package: tools\nStatus: install ok installed\nVersion: 1.0-1\n\n"
                      "Package: gone\nStatus: deinstall ok config-files\nVersion: 2.0\n\n"
                      "Package: shell\nStatus: install ok installed\nVersion: 3.0\n\n"
                      "Package: twin\nStatus: install ok installed\nVersion: 4.0\n");
    }

    static QSet<QString> askedPaths()
    {
        return {"/usr/bin/tool", "/usr/bin/leftover", "/usr/bin/shared", "/usr/bin/twice",
                "/usr/bin/oddcase", "/usr/bin/nowhere", "/usr/bin/to", "relative/tool"};
    }

private Q_SLOTS:
    // One reading answers for each path whether a list names it and which installed
    // package owns it; the two answers differ where the status file or the lists' names
    // say less than a list's line.
    void ownership_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("owner"); // "" for none

        QTest::newRow("an installed package's file") << "/usr/bin/tool" << true << "tools";
        QTest::newRow("a package not installed") << "/usr/bin/leftover" << true << "";
        QTest::newRow("two installed packages list it") << "/usr/bin/shared" << true << "";
        QTest::newRow("one list names it twice") << "/usr/bin/twice" << true << "tools";
        QTest::newRow("list not named as dpkg names it") << "/usr/bin/oddcase" << true << "";
        QTest::newRow("no list names it") << "/usr/bin/nowhere" << false << "";
        QTest::newRow("start of a listed line") << "/usr/bin/to" << false << "";
        QTest::newRow("not an absolute path") << "relative/tool" << false << "";
    }

    void ownership()
    {
        QFETCH(QString, path);
        QFETCH(bool, listed);
        QFETCH(QString, owner);

        FixtureTree tree;
        writeDatabase(tree, true);
        const PackageDatabase::Ownership answer = PackageDatabase::ownership(tree.root(), askedPaths());
        QCOMPARE(answer.listed.contains(path), listed);
        QCOMPARE(answer.owners.value(path).name, owner);
        if (!owner.isEmpty())
            QVERIFY(!answer.owners.value(path).version.isEmpty());
        QCOMPARE(PackageDatabase::owners(tree.root(), askedPaths()).value(path).name, owner);

        // Without the status file the lists still say what they name; nothing is owned.
        FixtureTree bare;
        writeDatabase(bare, false);
        const PackageDatabase::Ownership unknown = PackageDatabase::ownership(bare.root(), askedPaths());
        QCOMPARE(unknown.listed, answer.listed);
        QVERIFY(unknown.owners.isEmpty());
    }

    // When only presence is asked, the lists of packages named like a wanted program are
    // read first and the reading ends once every path is found; asked in full, every list
    // naming a path is known. Without the lists' folder nothing is known at all.
    void searchStopsOnceAllFound_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QStringList>("listsOfFirst"); // the lists found naming the first path

        const QString daemon = "/usr/bin/tool-daemon";
        QTest::newRow("stops at the likely list") << QStringList{daemon} << true << QStringList{"tool.list"};
        QTest::newRow("every list when asked in full") << QStringList{daemon} << false
                                                       << QStringList{"aaa.list", "tool.list"};
        QTest::newRow("goes on for a path not yet found")
            << QStringList{daemon, "/usr/bin/other"} << true << QStringList{"tool.list", "aaa.list"};
    }

    void searchStopsOnceAllFound()
    {
        QFETCH(QStringList, paths);
        QFETCH(bool, stop);
        QFETCH(QStringList, listsOfFirst);

        FixtureTree tree;
        tree.file("var/lib/dpkg/info/aaa.list", "/usr/bin/tool-daemon\n");
        tree.file("var/lib/dpkg/info/tool.list", "/usr/share/doc/tool\n/usr/bin/tool-daemon\n");
        tree.file("var/lib/dpkg/info/zzz.list", "/usr/bin/other\n");
        PackageDatabase::ListSearch search;
        for (const QString &path : paths)
            search.add(path);
        search.stopWhenAllFound = stop;
        const auto found = PackageDatabase::searchLists(tree.root(), search);
        QVERIFY(found);
        QCOMPARE(found->value(paths.first()), listsOfFirst);
        QCOMPARE(found->size(), paths.size());
        QCOMPARE(PackageDatabase::listed(tree.root(), QSet<QString>(paths.cbegin(), paths.cend())),
                 QSet<QString>(paths.cbegin(), paths.cend()));

        FixtureTree empty;
        QVERIFY(!PackageDatabase::searchLists(empty.root(), search));
        QVERIFY(PackageDatabase::listed(empty.root(), {paths.first()}).isEmpty());
    }

    // One package's list: of its architecture when there is one, else the plain one; a
    // name dpkg would not give, or a list that is a link, is never read.
    void packageFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("architecture");
        QTest::addColumn<QStringList>("files");

        const QStringList plain{"/.", "/usr/bin/tool"};
        QTest::newRow("the architecture's list") << "tool" << "amd64" << QStringList{"/usr/bin/tool-amd64"};
        QTest::newRow("another architecture: the plain list") << "tool" << "i386" << plain;
        QTest::newRow("no architecture") << "tool" << "" << plain;
        QTest::newRow("a path for a name") << "../info/tool" << "" << QStringList();
        QTest::newRow("a path for an architecture") << "tool" << "../../x" << QStringList();
        QTest::newRow("list is a link") << "linked" << "" << QStringList();
        QTest::newRow("no list") << "missing" << "amd64" << QStringList();
    }

    void packageFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, architecture);
        QFETCH(QStringList, files);

        FixtureTree tree;
        tree.file("var/lib/dpkg/info/tool.list", "/.\n/usr/bin/tool\nnot a path\n");
        tree.file("var/lib/dpkg/info/tool:amd64.list", "/usr/bin/tool-amd64\n");
        tree.symlink("var/lib/dpkg/info/linked.list", tree.file("elsewhere/linked.list", "/usr/bin/linked\n"));
        QCOMPARE(PackageDatabase::packageFiles(tree.root(), name, architecture), files);
    }
};

BRINMOOR_TEST_MAIN(TestPackageDatabase)
#include "tst_package_database.moc"
