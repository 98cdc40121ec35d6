/*
 * Checks which files and folders in the user's Library and package data folders count as remains
 * of an application. Two routes are tested: candidatePaths and findLeftovers start from one given
 * application, while findOrphanedLeftovers starts from what lies on disk and drops whatever
 * belongs to an installed one. Tests lay out files in the sandbox, run a finder and compare paths,
 * sizes and owners with values worked out here. Tests of the second route also set up their own
 * application roots first, because the result depends on what is installed.
 */
#include "TestMain.h"

#include "AppFixtures.h"
#include "FixtureTree.h"
#include "modules/applications/LeftoverFinder.h"
#include "platform/Folders.h"

#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>

namespace {

// Serves both as the list of permitted parents in insideLibraryFolder and as the places for
// decoys. A folder that the finder searches must be named here too, or its results fail the inside
// check.
const QStringList libraryFolders{
    "Application Support", "Caches", "Preferences", "Containers", "Logs", "WebKit", "HTTPStorages",
    "Saved Application State", "Application Scripts", "Group Containers", "LaunchAgents"};

// Space taken on disk, which is what the finder reports, unlike the logical size of the file.
// st_blocks counts units of 512 bytes, so 8 blocks give 4096. lstat measures a link itself, and a
// path that cannot be read leaves the zeroed struct and yields 0.
qint64 allocated(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return qint64(st.st_blocks) * 512;
}

// Describes an application without creating it: the path under /Applications need not exist. An
// empty optional means that the bundle has no identifier.
InstalledApp app(const QString &name, const std::optional<QString> &bundleID)
{
    InstalledApp a;
    a.id = a.path = "/Applications/" + name + ".app";
    a.name = name;
    a.bundleID = bundleID;
    return a;
}

QStringList pathsOf(const QList<LeftoverItem> &items)
{
    QStringList out;
    for (const auto &i : items)
        out.append(i.path);
    return out;
}

// Every path lies directly inside one of the Library folders that the finder searches.
bool insideLibraryFolder(const QString &path)
{
    const QString library = LeftoverFinder::libraryFolder();
    const QFileInfo info(path);
    const QString name = info.fileName();
    // These names would pass a plain parent comparison while pointing at the folder itself or
    // above it. A NUL character would cut the path short once it reaches the file system.
    if (name.isEmpty() || name == "." || name == ".." || path.contains(QChar(0)))
        return false;
    // The parent is cut off as text and never normalised: for ".../Caches/Foo" four characters go,
    // the name and its slash. A path such as ".../Caches/../x" keeps "/Caches/.." as its parent
    // and matches no folder.
    const QString parent = path.left(path.size() - name.size() - 1);
    for (const QString &folder : libraryFolders) {
        if (parent == library + "/" + folder)
            return true;
    }
    return false;
}

} // namespace

class TestLeftoverFinder : public QObject
{
    Q_OBJECT

    FixtureTree lib() { return FixtureTree(LeftoverFinder::libraryFolder()); }

private Q_SLOTS:
    // Runs before each data row as well, so every row starts without the Library that an earlier
    // one filled.
    void init() { TestSandbox::current()->reset(); }

    void candidates_data()
    {
        QTest::addColumn<QString>("name");
        // A QVariant column lets a row say "no identifier" with an invalid value, which an empty
        // string could not express.
        QTest::addColumn<QVariant>("bundleID");
        QTest::addColumn<QStringList>("relative");
        // Eleven paths come from the identifier, one per Library folder, followed by three from
        // the name. The suffix depends on the folder: .plist in Preferences and LaunchAgents,
        // .savedState in Saved Application State.
        QTest::newRow("identifier and name")
            << "Foo" << QVariant("com.example.foo")
            << QStringList{"Application Support/com.example.foo", "Caches/com.example.foo",
                           "Preferences/com.example.foo.plist", "Containers/com.example.foo", "Logs/com.example.foo",
                           "WebKit/com.example.foo", "HTTPStorages/com.example.foo",
                           "Saved Application State/com.example.foo.savedState",
                           "Application Scripts/com.example.foo", "Group Containers/com.example.foo",
                           "LaunchAgents/com.example.foo.plist", "Application Support/Foo", "Caches/Foo", "Logs/Foo"};
        QTest::newRow("no identifier: name only")
            << "Foo" << QVariant() << QStringList{"Application Support/Foo", "Caches/Foo", "Logs/Foo"};
        // The three name paths would repeat identifier paths, so each is listed once and eleven
        // remain.
        QTest::newRow("name equal to identifier")
            << "com.example.foo" << QVariant("com.example.foo")
            << QStringList{"Application Support/com.example.foo", "Caches/com.example.foo",
                           "Preferences/com.example.foo.plist", "Containers/com.example.foo", "Logs/com.example.foo",
                           "WebKit/com.example.foo", "HTTPStorages/com.example.foo",
                           "Saved Application State/com.example.foo.savedState",
                           "Application Scripts/com.example.foo", "Group Containers/com.example.foo",
                           "LaunchAgents/com.example.foo.plist"};
        QTest::newRow("empty name, no identifier") << "" << QVariant() << QStringList{};
        // Identifier and name are judged separately: a bad one drops its own paths and leaves
        // those of the other.
        QTest::newRow("hostile identifier, sound name")
            << "Foo" << QVariant("../Documents") << QStringList{"Application Support/Foo", "Caches/Foo", "Logs/Foo"};
        QTest::newRow("sound identifier, hostile name")
            << "../../.ssh" << QVariant("com.example.foo")
            << QStringList{"Application Support/com.example.foo", "Caches/com.example.foo",
                           "Preferences/com.example.foo.plist", "Containers/com.example.foo", "Logs/com.example.foo",
                           "WebKit/com.example.foo", "HTTPStorages/com.example.foo",
                           "Saved Application State/com.example.foo.savedState",
                           "Application Scripts/com.example.foo", "Group Containers/com.example.foo",
                           "LaunchAgents/com.example.foo.plist"};
    }
    void candidates()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, bundleID);
        QFETCH(QStringList, relative);
        const auto id = bundleID.isValid() ? std::optional<QString>(bundleID.toString()) : std::nullopt;
        QStringList expected;
        for (const QString &r : relative)
            expected.append(LeftoverFinder::libraryFolder() + "/" + r);
        // Compares lists, not sets: the order of candidates matters because it later breaks ties
        // between equal sizes.
        QCOMPARE(LeftoverFinder::candidatePaths(app(name, id)), expected);
    }

    void hostileIdentifiersYieldNothing_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("parent") << "..";
        QTest::newRow("self") << ".";
        QTest::newRow("climb") << "../Documents";
        QTest::newRow("deep climb") << "../../../../etc";
        QTest::newRow("absolute") << "/home";
        QTest::newRow("inner slash") << "com.example/../../Documents";
        QTest::newRow("trailing slash") << "Documents/";
        // The NUL is appended as a QChar because a C string literal would end there. Cut at the
        // NUL, the value would read com.example.foo, for which every Library folder holds a decoy.
        QTest::newRow("nul") << QString("com.example.foo") + QChar(0) + "/../../Documents";
    }
    void hostileIdentifiersYieldNothing()
    {
        QFETCH(QString, value);
        // Decoys that a plain join of the value would reach.
        FixtureTree home(TestSandbox::current()->home());
        home.sizedFile("Documents/thesis.txt", 5000);
        // Where "../Documents" lands when it is joined to a folder such as Library/Caches.
        home.sizedFile("Library/Documents/x", 100);
        for (const QString &folder : libraryFolders)
            home.sizedFile("Library/" + folder + "/com.example.foo/x", 100);
        // The value "." with the suffix .plist makes this file name, so the value has to be
        // refused before the suffix is added.
        home.sizedFile("Library/Preferences/..plist", 10);

        const InstalledApp hostile = app(value, value);
        // The value serves as both name and identifier. This loop comes before the check for
        // emptiness so that a failure prints the path that got out.
        for (const QString &p : LeftoverFinder::candidatePaths(hostile))
            QVERIFY2(insideLibraryFolder(p), qPrintable(p));
        QVERIFY(LeftoverFinder::candidatePaths(hostile).isEmpty());
        QVERIFY(LeftoverFinder::findLeftovers(hostile).isEmpty());
    }

    void recordsOfOneApp()
    {
        FixtureTree l = lib();
        const QString byId = l.sizedFile("Caches/com.example.foo/blob", 20000);
        l.sizedFile("Caches/Foo/blob", 8000);
        const QString prefs = l.sizedFile("Preferences/com.example.foo.plist", 3000);
        l.sizedFile("Application Support/Foo/data", 8000);
        l.file("Caches/com.example.other/x", "x"); // someone else's
        const QDateTime stamp(QDate(2025, 6, 1), QTime(9, 0), Qt::UTC);
        // Stamped after the blob is written, because creating an entry changes the modification
        // time of its folder.
        QVERIFY(l.touch("Caches/com.example.foo", stamp));

        const QList<LeftoverItem> items = LeftoverFinder::findLeftovers(app("Foo", "com.example.foo"));
        const QString L = LeftoverFinder::libraryFolder();
        // Largest first; the two equal sizes keep candidate order (Application Support before Caches).
        QCOMPARE(pathsOf(items), (QStringList{L + "/Caches/com.example.foo", L + "/Application Support/Foo",
                                              L + "/Caches/Foo", prefs}));
        for (const LeftoverItem &item : items) {
            QCOMPARE(item.id, item.path);
            QCOMPARE(item.name, QFileInfo(item.path).fileName());
            QCOMPARE(item.parentName, std::optional<QString>("Foo"));
            // This route starts from an application at hand, so its parent counts as installed.
            // Orphans carry the opposite value.
            QVERIFY(item.parentInstalled);
            QVERIFY(!item.isAI);
            QVERIFY(item.lastUsed);
            QVERIFY(insideLibraryFolder(item.path));
        }
        // The folder holds a single file and its size equals that file's blocks, so the blocks of
        // the folder itself are not counted.
        QCOMPARE(items[0].sizeBytes, allocated(byId));
        QCOMPARE(items[0].lastUsed, std::optional<QDateTime>(stamp));
        // A plain file measures itself, not 0.
        QCOMPARE(items[3].sizeBytes, allocated(prefs));
        QVERIFY(items[3].sizeBytes > 0);
    }

    void emptyOrLinkedCandidatesAndAIFlag()
    {
        FixtureTree l = lib();
        l.folder("Logs/com.openai.chat"); // exists, measures 0: still a record
        // The argument creates the target first. It lies in Library but outside the candidate
        // folders, so it can only be reached through the link.
        l.symlink("Caches/com.openai.chat", l.folder("elsewhere")); // a link: reported, not followed
        // Following the link would raise the Caches record from 0 to the size of this file.
        l.sizedFile("elsewhere/big", 50000);
        l.symlink("WebKit/com.openai.chat", l.path("nowhere")); // dangling: does not exist

        const QList<LeftoverItem> items = LeftoverFinder::findLeftovers(app("Chat", "com.openai.chat"));
        const QString L = LeftoverFinder::libraryFolder();
        // Both records measure 0, so candidate order decides and Caches comes before Logs.
        QCOMPARE(pathsOf(items), (QStringList{L + "/Caches/com.openai.chat", L + "/Logs/com.openai.chat"}));
        for (const LeftoverItem &item : items) {
            QCOMPARE(item.sizeBytes, qint64(0));
            QVERIFY(item.isAI); // by the identifier
        }
        QVERIFY(LeftoverFinder::findLeftovers(app("Nothing", "com.example.nothing")).isEmpty());
        // Without an identifier, the name alone is enough to set the flag.
        QVERIFY(LeftoverFinder::isAIApp(app("Claude", std::nullopt)));
        QVERIFY(!LeftoverFinder::isAIApp(app("Notes", "com.example.notes")));
    }

    void orphans()
    {
        FixtureTree roots;
        // The fixture points at folders inside roots and is declared after it, so it is destroyed
        // before those folders go away.
        AppRootsFixture fixture(roots.path("sys"), roots.path("home"));
        // This bundle can be recognised by its identifier or by either of its two names. The
        // entries below use each of them in a different letter case, and all are spared.
        makeBundle(roots.path("sys"), "Installed.app", infoPlist("com.example.Installed", "Inst Core", "Installed Thing"));
        makeBundle(roots.path("home"), "Broken.app"); // no Info.plist: its file name counts

        FixtureTree l = lib();
        const QString L = LeftoverFinder::libraryFolder();
        // Preferences (file rule)
        l.sizedFile("Preferences/com.apple.finder.plist", 5000);
        // The com.apple. prefix shields an entry whatever its letter case.
        l.sizedFile("Preferences/COM.Apple.Weird.plist", 5000);
        l.sizedFile("Preferences/com.example.INSTALLED.plist", 5000);
        l.sizedFile("Preferences/inst core.plist", 5000);
        l.sizedFile("Preferences/broken.plist", 5000);
        // Starting with an installed identifier is not enough: the whole name has to match, so
        // this helper's file is an orphan.
        const QString companion = l.sizedFile("Preferences/com.example.Installed.helper.plist", 6000);
        const QString gonePrefs = l.sizedFile("Preferences/com.gone.App.plist", 3000);
        // An empty entry is left out here, as in Containers and Saved Application State.
        // LaunchAgents differs: its empty file is reported below.
        l.file("Preferences/com.gone.Empty.plist");
        const QString hiddenPrefs = l.sizedFile("Preferences/.GlobalPreferences.plist", 1000);
        // Containers (folder rule)
        const QString container = l.sizedFile("Containers/com.gone.App/Data/x", 40000);
        l.folder("Containers/com.gone.Empty");
        l.sizedFile("Containers/installed thing/x", 40000);
        l.sizedFile("Containers/com.apple.Notes/x", 40000);
        // Saved Application State (file rule on folders)
        const QString state = l.sizedFile("Saved Application State/com.gone.App.savedState/windows.plist", 10000);
        l.folder("Saved Application State/com.gone.Empty.savedState");
        // LaunchAgents (launch-agent rule)
        QVariantMap labelled;
        labelled.insert("Label", QStringLiteral("com.gone.Agent"));
        // The label names the owner, not the file. Binary encoding is used here and the default
        // format in the other agents, so both are read.
        const QString agent = l.file("LaunchAgents/agent.plist", PropertyList::encode(labelled, PropertyList::Format::binary));
        QVariantMap relabelled;
        relabelled.insert("Label", QStringLiteral("com.gone.Other"));
        // The file name belongs to an installed application but the label does not, so the agent
        // is reported.
        const QString disguised = l.file("LaunchAgents/com.example.installed.plist", PropertyList::encode(relabelled));
        QVariantMap installedLabel;
        installedLabel.insert("Label", QStringLiteral("COM.EXAMPLE.INSTALLED"));
        // The reverse case: the file name matches nothing, yet the label matches the installed
        // identifier when case is ignored, so the agent is spared.
        l.file("LaunchAgents/whatever.plist", PropertyList::encode(installedLabel));
        QVariantMap appleLabel;
        appleLabel.insert("Label", QStringLiteral("com.apple.thing"));
        l.file("LaunchAgents/not-apple.plist", PropertyList::encode(appleLabel));
        QVariantMap nonString;
        nonString.insert("Label", qint64(5));
        // A label that is not a string counts as no label, and the file name takes its place. The
        // broken and the empty file below fall back in the same way.
        const QString numbered = l.file("LaunchAgents/com.gone.Numbered.plist", PropertyList::encode(nonString));
        const QString broken = l.file("LaunchAgents/com.gone.Broken.plist", "{ not a plist");
        const QString zero = l.file("LaunchAgents/com.gone.Zero.plist");
        // Opening a pipe for reading normally blocks until a writer appears, and none ever does
        // here. The scan has to name it by its file name without waiting on its contents.
        const QString fifo = l.fifo("LaunchAgents/com.gone.Fifo.plist");
        // Neither this file nor the next becomes a record: the .plist suffix is matched in lower
        // case, and other extensions are passed over.
        l.sizedFile("LaunchAgents/com.gone.Upper.PLIST", 4000);
        l.sizedFile("LaunchAgents/com.gone.txt", 4000);
        const QString aiAgent = l.file("LaunchAgents/x.plist", PropertyList::encode(QVariantMap{{"Label", "ai.ollama.serve"}}));

        const QList<LeftoverItem> items = LeftoverFinder::findOrphanedLeftovers();
        QHash<QString, LeftoverItem> byPath;
        for (const LeftoverItem &i : items) {
            byPath.insert(i.path, i);
            QVERIFY2(insideLibraryFolder(i.path), qPrintable(i.path));
            QVERIFY(!i.parentInstalled);
            QCOMPARE(i.id, i.path);
        }
        const QSet<QString> expected{companion, gonePrefs, hiddenPrefs, L + "/Containers/com.gone.App",
                                     L + "/Saved Application State/com.gone.App.savedState", agent, disguised,
                                     numbered, broken, zero, fifo, aiAgent};
        QCOMPARE(QSet<QString>(byPath.keyBegin(), byPath.keyEnd()), expected);
        // The hash merges records with equal paths, so the count is what shows that no path was
        // reported twice.
        QCOMPARE(items.size(), expected.size());

        QCOMPARE(byPath[gonePrefs].parentName, std::optional<QString>("com.gone.App"));
        QCOMPARE(byPath[gonePrefs].name, QStringLiteral("com.gone.App.plist"));
        QCOMPARE(byPath[gonePrefs].sizeBytes, allocated(gonePrefs));
        // Only .plist is cut from the file name. The leading dot stays, and so does the letter
        // case, unlike with launch agents.
        QCOMPARE(byPath[hiddenPrefs].parentName, std::optional<QString>(".GlobalPreferences"));
        QCOMPARE(byPath[L + "/Containers/com.gone.App"].parentName, std::optional<QString>("com.gone.App"));
        // The file lies two levels down, but the record is the folder directly inside Containers,
        // with the sum of what it holds.
        QCOMPARE(byPath[L + "/Containers/com.gone.App"].sizeBytes, allocated(container));
        QCOMPARE(byPath[L + "/Saved Application State/com.gone.App.savedState"].parentName,
                 std::optional<QString>("com.gone.App"));
        QCOMPARE(byPath[L + "/Saved Application State/com.gone.App.savedState"].sizeBytes, allocated(state));
        // Launch agents: the lower-cased label, else the file name.
        QCOMPARE(byPath[agent].parentName, std::optional<QString>("com.gone.agent"));
        QCOMPARE(byPath[disguised].parentName, std::optional<QString>("com.gone.other"));
        QCOMPARE(byPath[numbered].parentName, std::optional<QString>("com.gone.numbered"));
        QCOMPARE(byPath[broken].parentName, std::optional<QString>("com.gone.broken"));
        QCOMPARE(byPath[fifo].parentName, std::optional<QString>("com.gone.fifo"));
        QCOMPARE(byPath[zero].sizeBytes, qint64(0));
        QVERIFY(byPath[aiAgent].isAI);
        QVERIFY(!byPath[agent].isAI);

        // Largest first.
        for (int i = 1; i < items.size(); ++i)
            QVERIFY(items[i - 1].sizeBytes >= items[i].sizeBytes);
    }

    void orphansOfEqualSizeKeepScanOrder()
    {
        FixtureTree roots;
        AppRootsFixture fixture(roots.path("sys"), roots.path("home"));
        FixtureTree l = lib();
        // One entry per folder, all of one size: the folders' scan order decides.
        const QString prefs = l.sizedFile("Preferences/com.gone.A.plist", 4096);
        const QString container = l.sizedFile("Containers/com.gone.B/x", 4096);
        const QString state = l.sizedFile("Saved Application State/com.gone.C.savedState/x", 4096);
        const QString agent = l.sizedFile("LaunchAgents/com.gone.D.plist", 4096);
        const QList<LeftoverItem> items = LeftoverFinder::findOrphanedLeftovers();
        QCOMPARE(items.size(), 4);
        // Results are sorted by size, so equal first and last items mean that all four tie.
        // Without that, the order check below would say nothing about scan order.
        QCOMPARE(items[0].sizeBytes, items[3].sizeBytes);
        // For the two folder entries, path() drops the file name x and leaves the folder that is
        // reported.
        QCOMPARE(pathsOf(items), (QStringList{prefs, QFileInfo(container).path(), QFileInfo(state).path(), agent}));
    }

    // The data of Flatpak applications and snaps no longer installed, in the user's or
    // the system's installation (a fixture root stands for the system's).
    void packageDataOfRemovedApps()
    {
        FixtureTree roots;
        AppRootsFixture fixture(roots.path("sys"), roots.path("home"));
        FixtureTree system;
        DesktopEntries::Locations where;
        where.userFlatpakApps = Folders::home() + "/.local/share/flatpak/app";
        where.systemFlatpakApps = system.path("var/lib/flatpak/app");
        where.snapRoot = system.path("snap");
        // Must come before the scan, so that installed packages are looked up in the fixture and
        // not on the machine that runs the test.
        DesktopEntries::setLocationsForTesting(where);
        FixtureTree home(Folders::home());

        // One application is installed for the user and the next for the system. Either is enough
        // to spare its data under .var/app.
        home.folder(".local/share/flatpak/app/org.user.Kept/current");
        system.folder("var/lib/flatpak/app/org.system.Kept/current");
        system.folder("snap/kept/12");
        home.sizedFile(".var/app/org.user.Kept/data/x", 9000);
        home.sizedFile(".var/app/org.system.Kept/config/x", 9000);
        const QString goneFlatpak = home.sizedFile(".var/app/org.gone.Editor/data/files/big", 50000);
        home.sizedFile(".var/app/org.gone.Editor/cache/c", 8000);
        // Measures 0, so it is left out although no such application is installed.
        home.folder(".var/app/org.gone.Empty");
        home.sizedFile(".var/app/stray-file", 9000); // a file is no application's data
        home.sizedFile("snap/kept/12/x", 9000);
        const QString goneSnap = home.sizedFile("snap/gone/common/data", 20000);
        // The target has contents, so following the link would give snap/linked a size and make it
        // look like the data of a removed snap.
        home.symlink("snap/linked", system.path("snap")); // a link is never followed
        home.sizedFile("snap/ollama/common/models/m", 7000);

        const QList<LeftoverItem> items = LeftoverFinder::findOrphanedLeftovers();
        QHash<QString, LeftoverItem> byPath;
        for (const LeftoverItem &i : items)
            byPath.insert(i.path, i);
        const QString editor = home.path(".var/app/org.gone.Editor");
        const QString snap = home.path("snap/gone");
        const QString ai = home.path("snap/ollama");
        QCOMPARE(QSet<QString>(byPath.keyBegin(), byPath.keyEnd()), (QSet<QString>{editor, snap, ai}));
        QCOMPARE(byPath[editor].parentName, std::optional<QString>("org.gone.Editor"));
        // Data and cache are added up into one record for the whole application folder.
        QCOMPARE(byPath[editor].sizeBytes, allocated(goneFlatpak) + allocated(home.path(".var/app/org.gone.Editor/cache/c")));
        QCOMPARE(byPath[snap].sizeBytes, allocated(goneSnap));
        QVERIFY(!byPath[editor].parentInstalled);
        QVERIFY(byPath[ai].isAI);
        // Flatpak and snap data share one ordering by size: about 58000 bytes, then 20000, then
        // 7000.
        QCOMPARE(pathsOf(items), (QStringList{editor, snap, ai}));

        // Installed again: no longer a leftover.
        system.folder("snap/gone");
        // The installed packages are read afresh on each scan, and the bare folder under the snap
        // root is enough to count as installed.
        QVERIFY(!pathsOf(LeftoverFinder::findOrphanedLeftovers()).contains(snap));
    }

    // The reset sandbox has no Library and this test creates none. The application roots are empty
    // too, so nothing is spared on account of an installed application, and missing folders must
    // simply give empty lists.
    void noLibraryNoResults()
    {
        FixtureTree roots;
        AppRootsFixture fixture(roots.path("sys"), roots.path("home"));
        QVERIFY(LeftoverFinder::findOrphanedLeftovers().isEmpty());
        QVERIFY(LeftoverFinder::findLeftovers(app("Foo", "com.example.foo")).isEmpty());
    }
};

// The class is declared in a source file, so its .moc file has to be included after it to supply
// the code behind Q_OBJECT.
BRINMOOR_TEST_MAIN(TestLeftoverFinder)
#include "tst_leftover_finder.moc"
