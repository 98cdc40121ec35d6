/*
 * Runs FileScanner on throwaway home folders and volumes and compares what it reports, as sorted
 * category and path pairs or sorted path lists, with expectations written by hand. The scanning
 * tests lay out their files through FixtureTree, put a fake MountTable in place so that the
 * machine's real mounts play no part, and only then scan. The mount table service and the XDG
 * variables are shared by the whole process, so init() and cleanup() bracket the tests to keep one
 * from leaking into the next. The link and volume tests are table driven: a function ending in
 * _data supplies rows, and its partner runs once for each row.
 */
#include "TestMain.h"

#include "FakeMountTable.h"
#include "FixtureTree.h"
#include "LinuxDesktopHome.h"
#include "engine/FileScanner.h"
#include "engine/JunkLocations.h"
#include "engine/ProtectedPaths.h"
#include "platform/Folders.h"

#include <QFutureWatcher>
#include <QSignalSpy>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Pair = QPair<QString, QString>; // category, path below the fixture root

// Makes scan results comparable. With the root "/home/u", the path "/home/u/.npm" loses eight
// characters, the root and its slash, and becomes ".npm". The items must all lie below the root,
// since the cut goes by length alone and does not compare the prefix.
QList<Pair> pairsOf(const QList<ScanItem> &items, const QString &root)
{
    QList<Pair> out;
    for (const ScanItem &i : items)
        out.append({i.category.rawValue(), i.path.mid(root.size() + 1)});
    // Sorting takes the scan's own order out of the comparison. Duplicates stay in, so an item
    // reported twice still fails a test.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Holds one scan scenario per slot. buildFixture() serves the tests that need the large
// macOS-shaped home and the volume trash folders; the others lay out just what their question
// needs.
class TestJunkScanner : public QObject
{
    Q_OBJECT

    QString m_volumes; // the fixture's mounted volumes live under here
    // A member and not a local, because the scan runs after buildFixture() has returned, while the
    // fake mount table still names folders inside this tree.
    std::unique_ptr<FixtureTree> m_volumeTree;

    // Lays out a home folder and three volumes the way the scan expects to find them.
    void buildFixture()
    {
        // This tree is laid over the sandbox home and goes out of scope when the function returns,
        // yet its files must stay, because the callers scan afterwards. The 1000-byte files below
        // are ones that no category may list; some larger ones, such as COM.APPLE.Thing, must be
        // left out too.
        FixtureTree h(Folders::home());
        h.sizedFile("Library/Caches/SomeApp/blob", 11000);
        h.sizedFile("Library/Caches/com.apple.Safari/f", 12000);
        h.sizedFile("Library/Caches/Google/Chrome/f", 13000);
        // Reported twice: once as the whole Firefox folder and once as the profile's cache2 inside
        // it.
        h.sizedFile("Library/Caches/Firefox/Profiles/abc.default/cache2/f", 14000);
        // Must be left out, which shows that the com.apple. prefix is matched without regard to
        // case. com.apple.Safari above is listed all the same, as a browser cache.
        h.sizedFile("Library/Caches/COM.APPLE.Thing/f", 15000);
        // Belongs to the AI data, not to the user caches, although it lies among them.
        h.sizedFile("Library/Caches/Claude/f", 16000);
        // Holds no bytes, so it must not show up: items that measure 0 are dropped.
        h.folder("Library/Caches/EmptyApp");
        h.sizedFile("Library/Application Support/Google/Chrome/Default/Cache/f", 17000);
        h.sizedFile("Library/Application Support/Google/Chrome/Profile 1/GPUCache/f", 18000);
        h.sizedFile("Library/Application Support/Google/Chrome/Local State", 1000);
        // A Cache folder does not count by its name alone; the hidden folder holding it is not
        // taken for a profile.
        h.sizedFile("Library/Application Support/Google/Chrome/.hidden/Cache/f", 1000);
        h.sizedFile("Library/Logs/app.log", 19000);
        h.sizedFile("Library/Logs/com.apple.xpc/f", 1000);
        h.sizedFile(".local/share/Trash/files/old.txt", 20000);
        h.sizedFile(".local/share/Trash/files/.hidden-old", 21000);
        h.sizedFile(".local/share/Trash/files/com.apple.junk", 1000);
        // Only the entries of the trash's files folder are items; the record beside them in info
        // is not one.
        h.sizedFile(".local/share/Trash/info/old.txt.trashinfo", 1000);
        // The upper-case ending must match as .dmg does, and the hidden .old.pkg on the next line
        // must be found as well, while a.zip is no installer.
        h.sizedFile("Downloads/Setup.DMG", 22000);
        h.sizedFile("Downloads/.old.pkg", 23000);
        h.sizedFile("Downloads/a.zip", 1000);
        h.sizedFile("Library/Saved Application State/org.app.savedState/w", 24000);
        h.sizedFile("Library/Saved Application State/com.apple.Terminal.savedState/w", 1000);
        h.sizedFile("Library/Developer/Xcode/DerivedData/f", 25000);
        h.sizedFile("Library/Application Support/MobileSync/Backup/abc/f", 26000);
        h.sizedFile(".cache/pip/f", 27000);
        h.sizedFile(".cache/huggingface/m", 28000);
        h.sizedFile("Library/Application Support/Dropbox/Cache/f", 29000);
        // A Library folder below Documents, not directly below the home folder, so nothing in it
        // may be reported as a cache.
        h.sizedFile("Documents/Library/Caches/x", 30000);
        // A link lying among the cache entries. Following it would report 30000 bytes of the
        // user's documents as a cache.
        h.symlink("Library/Caches/docs", h.path("Documents"));

        m_volumeTree = std::make_unique<FixtureTree>();
        FixtureTree &v = *m_volumeTree;
        // Trash folders on a volume are kept per user and carry the numeric user id in their path,
        // so the fixture has to use the id the test runs under.
        const QString uid = QString::number(::getuid());
        v.sizedFile("vol1/.Trash-" + uid + "/files/v.bin", 31000);
        v.sizedFile("vol1/.Trash-" + uid + "/files/com.apple.x", 1000);
        v.sizedFile("vol2/.Trash/" + uid + "/files/w.bin", 32000);
        // A shared .Trash counts only with the sticky bit set. The mode 01777 here has it, so
        // w.bin is found.
        v.chmod("vol2/.Trash", 01777);
        v.sizedFile("vol3/.Trash/" + uid + "/files/not-sticky.bin", 33000);
        // The same layout without the sticky bit: not-sticky.bin must stay out of every result.
        v.chmod("vol3/.Trash", 0777);
        v.sizedFile("elsewhere/" + uid + "/files/linked.bin", 34000);
        // The target of vol4's link gets the sticky bit, so that being a link is the only reason
        // left for refusing it. Without the bit, linked.bin would be left out for the same reason
        // as vol3's file and the link would go untested.
        v.chmod("elsewhere", 01777);
        v.folder("vol4");
        v.symlink("vol4/.Trash", v.path("elsewhere"));
        // The fake table names the four volumes but not "elsewhere", which can therefore be
        // reached only through the link on vol4.
        Service<MountTable>::set(std::make_unique<FakeMountTable>(
            QStringList{v.path("vol1"), v.path("vol2"), v.path("vol3"), v.path("vol4")}));
        m_volumes = v.root();
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. The expected lists are
    // complete lists of what a scan finds, so a file left by an earlier row would fail the next
    // one.
    void init() { TestSandbox::current()->reset(); }
    void cleanup()
    {
        // This belongs here and not at the end of a test, because a failed QVERIFY or QCOMPARE
        // returns from the test at once, while cleanup() still runs.
        Service<MountTable>::set(nullptr);
        // Put back the folders that a test moved.
        const QString home = TestSandbox::current()->home();
        qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
        qputenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
        qputenv("XDG_STATE_HOME", (home + "/.local/state").toUtf8());
    }

    // A home shaped like a Linux desktop's: every category finds what Linux keeps of its
    // kind, and nothing of the profiles, the settings or the user's folders.
    void linuxDesktopHome()
    {
        // With no volumes listed, only the trash in the home folder can give entries.
        Service<MountTable>::set(std::make_unique<FakeMountTable>());
        const QString home = Folders::home();
        LinuxDesktopHome::build(home);
        // No category set means every category; an empty set, by contrast, means none.
        const auto items = FileScanner::scanBlocking(std::nullopt);
        QList<Pair> expected = {
            {"browserCache", ".cache/mozilla/firefox/k3x9.default-release/cache2"},
            {"browserCache", ".cache/mozilla/firefox/k3x9.default-release/startupCache"},
            {"browserCache", ".cache/google-chrome/Default/Cache"},
            {"browserCache", ".config/google-chrome/Default/Code Cache"},
            {"browserCache", ".config/google-chrome/Default/GPUCache"},
            {"browserCache", ".config/google-chrome/Profile 1/GPUCache"},
            {"logs", ".xsession-errors"},
            {"logs", ".xsession-errors.old"},
            {"logs", ".config/Code/logs"},
            {"logs", ".config/Slack/logs"},
            {"logs", ".local/state/gnome-boxes/logs"},
            {"trash", ".local/share/Trash/files/alte-Notizen.txt"},
            {"dmgInstallers", "Downloads/code_1.85.1_amd64.deb"},
            {"dmgInstallers", "Downloads/Obsidian-1.5.3.AppImage"},
            {"dmgInstallers", "Downloads/fedora-tool.RPM"},
            {"dmgInstallers", "Downloads/org.gimp.GIMP.flatpakref"},
            {"dmgInstallers", "Downloads/hello_42.snap"},
            {"xcodeCaches", ".gradle/caches"},
            {"xcodeCaches", ".cargo/registry/cache"},
            {"xcodeCaches", ".android/cache"},
            {"toolCaches", ".npm"},
            {"toolCaches", ".cache/pip"},
            {"toolCaches", ".cache/thumbnails"},
            {"toolCaches", ".cache/fontconfig"},
            {"toolCaches", ".cache/thunderbird"},
            {"aiData", ".cache/huggingface"},
        };
        // The list is grouped by category for reading, while pairsOf() returns sorted pairs, so it
        // has to be sorted the same way before the two are compared.
        std::sort(expected.begin(), expected.end());
        QCOMPARE(pairsOf(items, home), expected);

        // The German folders are protected, and nothing found lies in a protected place.
        for (const char *folder : {"Dokumente", "Bilder", "Schreibtisch", "Musik", "Videos", ".thunderbird"})
            QVERIFY2(isProtectedPath(home + '/' + folder), folder);
        for (const ScanItem &i : items) {
            // A second guard beside the exact list: if someone extends the expected list with a
            // path that is protected, this check still fails.
            QVERIFY2(!isProtectedPath(i.path), qPrintable(i.path));
            QVERIFY(i.sizeBytes > 0);
            // AI data is the only unsafe category that this home yields; device backups are the
            // other one, covered by the large fixture.
            QCOMPARE(i.isSafeToDelete, i.category != ScanCategory::aiData);
        }
        // The iterator can be used without comparing it to the end, because the QCOMPARE of the
        // whole list above has already left the test if this entry was not found.
        const auto logs = std::find_if(items.begin(), items.end(),
                                       [&](const ScanItem &i) { return i.path == home + "/.config/Code/logs"; });
        QVERIFY(logs->isDirectory);
        QCOMPARE(logs->sizeBytes, FileScanner::allocatedSize(logs->path));
    }

    // The Chromium family's Flatpaks and Snaps keep their caches in their own homes: the
    // cache folders of each profile there are found and sized, as natively; the profiles'
    // other files and folders (cookies, history, storage) never are.
    void sandboxedChromiumCaches()
    {
        Service<MountTable>::set(std::make_unique<FakeMountTable>());
        const QString home = Folders::home();
        FixtureTree h(home);
        // The list serves twice, for laying out the files and for building the expectation, so a
        // new browser location needs just one line here.
        const QStringList caches = {
            ".var/app/com.google.Chrome/cache/google-chrome/Default/Cache",
            ".var/app/com.google.Chrome/config/google-chrome/Default/GPUCache",
            ".var/app/org.chromium.Chromium/cache/chromium/Default/Cache",
            ".var/app/com.brave.Browser/cache/BraveSoftware/Brave-Browser/Profile 1/Cache",
            ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser/Default/Code Cache",
            ".var/app/com.vivaldi.Vivaldi/cache/vivaldi/Default/Cache",
            ".var/app/com.microsoft.Edge/cache/microsoft-edge/Default/Cache",
            ".var/app/com.opera.Opera/cache/opera/Default/Cache",
            "snap/chromium/common/.cache/chromium/Default/Cache",
            "snap/chromium/common/chromium/Default/GPUCache",
            "snap/brave/common/.cache/BraveSoftware/Brave-Browser/Default/Cache",
            "snap/vivaldi/common/.cache/vivaldi/Default/Cache",
            "snap/opera/common/.cache/opera/Default/Cache",
        };
        // Each folder gets a file with content, since an empty cache folder would measure 0 and be
        // dropped.
        for (const QString &cache : caches)
            h.sizedFile(cache + "/data_0", 20'000);
        // A snap's profiles lie in its current revision's config folder, reached through
        // the "current" link: found at the revision's real place.
        h.sizedFile("snap/brave/123/.config/BraveSoftware/Brave-Browser/Default/GPUCache/data_0", 20'000);
        // Lies right beside the revision's GPUCache, so reporting the whole profile instead of its
        // cache folder would show up here.
        h.sizedFile("snap/brave/123/.config/BraveSoftware/Brave-Browser/Default/History", 20'000);
        // The cache can be reached by two paths, through "current" and through "123". The expected
        // list holds it once, under 123.
        h.symlink("snap/brave/current", h.path("snap/brave/123"));
        // The profiles beside them.
        for (const char *kept : {".var/app/com.google.Chrome/config/google-chrome/Default/Cookies",
                                 ".var/app/com.google.Chrome/config/google-chrome/Default/History",
                                 ".var/app/com.google.Chrome/config/google-chrome/Default/Local Storage/leveldb/x",
                                 ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser/Local State",
                                 "snap/chromium/common/chromium/Default/Cookies",
                                 "snap/chromium/common/chromium/Default/Bookmarks",
                                 "snap/brave/common/.cache/BraveSoftware/Brave-Browser/Default/Session Storage/x"})
            h.sizedFile(kept, 20'000);
        // A file named like a cache folder, beside the profiles.
        h.sizedFile(".var/app/com.google.Chrome/cache/google-chrome/Cache", 20'000);

        // Scans the browser caches alone, so that the comparison below covers them completely
        // without listing what other categories make of the same folders.
        const QList<ScanItem> items = FileScanner::scanBlocking(QSet<ScanCategory>{ScanCategory::browserCache});
        QList<Pair> expected;
        for (const QString &cache : caches)
            expected.append(Pair("browserCache", cache));
        expected.append(Pair("browserCache", "snap/brave/123/.config/BraveSoftware/Brave-Browser/Default/GPUCache"));
        std::sort(expected.begin(), expected.end());
        QCOMPARE(pairsOf(items, home), expected);
        for (const ScanItem &i : items) {
            // The size must be that of the whole folder as allocatedSize() measures it.
            QCOMPARE(i.sizeBytes, FileScanner::allocatedSize(i.path));
            QVERIFY(i.sizeBytes > 0);
            // Together with the exact list, this rules out the plain file named Cache that was
            // laid beside the profiles.
            QVERIFY(i.isDirectory);
        }
    }

    // Each row of the Linux table names the location it stands for, and only caches, logs
    // and installers have rows.
    void counterpartTableNamesItsLocations()
    {
        // The categories a table row may have. Trash, AI data, device backups and the rest are
        // left out, so adding a row for one of them fails here until this set is widened on
        // purpose.
        const QSet<ScanCategory> kinds = {ScanCategory::userCache, ScanCategory::browserCache, ScanCategory::logs,
                                          ScanCategory::dmgInstallers, ScanCategory::xcodeCaches};
        for (const JunkLocations::Counterpart &row : JunkLocations::counterparts()) {
            QVERIFY(kinds.contains(row.category));
            const QString standsFor = QString::fromUtf8(row.standsFor);
            // The location must be written relative to the home folder, as in "Library/Caches",
            // with "Downloads" as the one value allowed outside Library.
            QVERIFY2(standsFor.startsWith("Library/") || standsFor == "Downloads", row.standsFor);
        }
        const QSet<QString> browsers = JunkLocations::browserCacheFolderNames();
        // These are names of top folders inside a cache folder, so Brave appears as BraveSoftware,
        // the folder that holds Brave-Browser.
        QVERIFY(browsers.contains("mozilla") && browsers.contains("google-chrome") && browsers.contains("BraveSoftware"));
    }

    // The cache, config, state and download folders where the environment puts them.
    void foldersTheEnvironmentMoves()
    {
        Service<MountTable>::set(std::make_unique<FakeMountTable>());
        const QString home = Folders::home();
        FixtureTree elsewhere;
        // The variables have to be set before the scan; cleanup() points them back at the sandbox
        // home, even if a check below fails.
        qputenv("XDG_CACHE_HOME", elsewhere.path("cache").toUtf8());
        qputenv("XDG_CONFIG_HOME", elsewhere.path("config").toUtf8());
        qputenv("XDG_STATE_HOME", elsewhere.path("state").toUtf8());
        // The file lies in the moved config folder, so the renamed download folder can be found
        // only if XDG_CONFIG_HOME is honoured first. $HOME is written out literally and has to be
        // expanded by whoever reads the file.
        elsewhere.file("config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"
                                                "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
        FixtureTree h(home);
        h.sizedFile("Téléchargements/outil.AppImage", 5000);
        h.sizedFile("Téléchargements/photo.png", 5000);
        // The plain Downloads folder must still be searched when the user's settings name another
        // one, so old.deb is expected beside outil.AppImage.
        h.sizedFile("Downloads/old.deb", 5000);
        elsewhere.sizedFile("cache/gimp/f", 5000);
        elsewhere.sizedFile("cache/mozilla/firefox/p.default/cache2/f", 5000);
        elsewhere.sizedFile("cache/google-chrome/Default/Cache/f", 5000);
        elsewhere.sizedFile("cache/huggingface/m", 5000);
        // Expected nowhere in the result: a folder with this name is not reported as an ordinary
        // user cache.
        elsewhere.sizedFile("cache/Google/f", 5000);
        elsewhere.sizedFile("config/chromium/Default/GPUCache/f", 5000);
        elsewhere.sizedFile("config/chromium/Default/Cookies", 5000);
        elsewhere.sizedFile("config/Code/logs/f", 5000);
        elsewhere.sizedFile("state/app/log/f", 5000);
        // The tool caches are also looked up in ~/.cache itself, even while XDG_CACHE_HOME points
        // elsewhere.
        h.sizedFile(".cache/pip/f", 5000);

        // Full paths are used here because the items lie under two roots, which pairsOf() cannot
        // cut off with one length.
        QList<Pair> expected = {
            {"userCache", elsewhere.path("cache/gimp")},
            {"browserCache", elsewhere.path("cache/mozilla/firefox/p.default/cache2")},
            {"browserCache", elsewhere.path("cache/google-chrome/Default/Cache")},
            {"browserCache", elsewhere.path("config/chromium/Default/GPUCache")},
            {"logs", elsewhere.path("config/Code/logs")},
            {"logs", elsewhere.path("state/app/log")},
            {"dmgInstallers", home + "/Downloads/old.deb"},
            {"dmgInstallers", home + "/Téléchargements/outil.AppImage"},
            {"toolCaches", home + "/.cache/pip"},
            {"aiData", elsewhere.path("cache/huggingface")},
        };
        std::sort(expected.begin(), expected.end());
        QList<Pair> found;
        for (const ScanItem &i : FileScanner::scanBlocking(std::nullopt))
            found.append({i.category.rawValue(), i.path});
        std::sort(found.begin(), found.end());
        QCOMPARE(found, expected);
    }

    // A scanned folder that is itself a link is listed at its target, by the target's
    // paths, when the target is a folder of the user's own inside the home folder that is
    // not protected; Downloads may also lead to a folder of the user's own on another
    // disk, when no one else may write there.
    void linkedDownloads_data()
    {
        // A target starting with "~/" is a folder to make in the home, one starting with "/" is
        // used as it stands, and the other words select a layout that linkedDownloads() builds.
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("listed");
        QTest::newRow("user folder in the home") << "~/Platte/Downloads" << true;
        QTest::newRow("own folder on another disk") << "elsewhere" << true;
        QTest::newRow("own folder others may write") << "other-writable" << false;
        QTest::newRow("own folder its group may write") << "group-writable" << false;
        QTest::newRow("system folder") << "/etc" << false;
        // Protected only because the test's user-dirs.dirs names it as the documents folder;
        // Pictures in the next row needs no such entry.
        QTest::newRow("named documents folder") << "~/Dokumente" << false;
        QTest::newRow("pictures") << "~/Pictures" << false;
        QTest::newRow("another user's folder") << "foreign" << false;
        QTest::newRow("nothing there") << "missing" << false;
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("a link loop") << "loop" << false;
    }
    void linkedDownloads()
    {
        QFETCH(QString, target);
        QFETCH(bool, listed);
        Service<MountTable>::set(std::make_unique<FakeMountTable>());
        const QString home = Folders::home();
        FixtureTree h(home);
        FixtureTree disk;
        h.file(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
        QString path;
        // The modes differ only in who may write: 0755 the owner alone, 0757 also others, 0775
        // also the group. Only the first may be followed outside the home.
        const QMap<QString, unsigned> modes{{"elsewhere", 0755}, {"other-writable", 0757}, {"group-writable", 0775}};
        if (modes.contains(target) || target == "foreign" || target == "missing") {
            path = disk.path("Downloads");
            // For "missing" nothing is made at the path, so the link in the home leads nowhere.
            if (target != "missing")
                disk.sizedFile("Downloads/tool.deb", 5000);
            // Set explicitly and checked, because the mode a new folder gets depends on the umask,
            // and with the wrong mode the row would test nothing.
            if (modes.contains(target))
                QVERIFY(disk.chmod("Downloads", modes.value(target)));
            // Giving a folder away needs root rights. Without them the row is skipped, since the
            // folder would still be the user's own and the scan would rightly list it.
            if (target == "foreign" && ::chown(QFile::encodeName(path).constData(), 65534, 65534) != 0)
                QSKIP("only the administrator can give a folder to another user");
        } else if (target == "file") {
            path = disk.sizedFile("tool.deb", 5000);
        } else if (target == "loop") {
            // Downloads-2 leads to Downloads, and the link made further down leads from Downloads
            // back to Downloads-2, which closes the loop.
            path = h.path("Downloads-2");
            h.symlink("Downloads-2", h.path("Downloads"));
        } else if (target.startsWith('~')) {
            // Cuts off the "~/": "~/Platte/Downloads" becomes "Platte/Downloads", made below the
            // home folder.
            path = h.path(target.mid(2));
            h.sizedFile(target.mid(2) + "/tool.deb", 5000);
        } else {
            path = target;
        }
        h.symlink("Downloads", path);

        QStringList found;
        for (const ScanItem &i : FileScanner::scanBlocking(QSet<ScanCategory>{ScanCategory::dmgInstallers}))
            found.append(i.path);
        // The item must carry the target's path, not one through ~/Downloads, so
        // "~/Platte/Downloads" yields the home's Platte/Downloads/tool.deb.
        QCOMPARE(found, listed ? QStringList{path + "/tool.deb"} : QStringList{});
    }

    // Every cache root that is a link, taken whole or listed: counted at its target when
    // that is a folder of the user's own inside the home folder; a target outside the
    // home, a device or a protected folder gives nothing, but for ~/.cache, which may be
    // kept on another disk in a folder of the user's own.
    void linkedCacheRoots_data()
    {
        QTest::addColumn<QString>("root");     // below the home folder
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("listing");     // its entries are the items, not itself
        QTest::addColumn<QString>("target");   // "~/…" in the home, else outside it
        QTest::addColumn<bool>("listed");
        const struct
        {
            // The roots with listing false are reported as one item each; those with listing true
            // are searched, and what lies inside is reported.
            const char *root, *category;
            bool listing;
        } roots[] = {
            {".npm", "toolCaches", false},
            {".gradle/caches", "xcodeCaches", false},
            {".cargo/registry/cache", "xcodeCaches", false},
            {".cache", "toolCaches", true},
            {".local/state", "logs", true},
        };
        // Each root gets three rows, one for each place its target may lie, so the five roots give
        // fifteen rows.
        for (const auto &r : roots) {
            QTest::addRow("%s in the home", r.root) << r.root << r.category << r.listing << "~/Platte/kept" << true;
            // The expectation depends on the root here: only .cache may be followed out of the
            // home folder.
            QTest::addRow("%s outside the home", r.root)
                << r.root << r.category << r.listing << "kept" << (QByteArray(r.root) == ".cache");
            // Lying inside the home is not enough; a target below a protected folder gives nothing
            // for any root.
            QTest::addRow("%s in pictures", r.root) << r.root << r.category << r.listing << "~/Pictures/kept" << false;
        }
    }
    void linkedCacheRoots()
    {
        QFETCH(QString, root);
        QFETCH(QString, category);
        QFETCH(bool, listing);
        QFETCH(QString, target);
        QFETCH(bool, listed);
        Service<MountTable>::set(std::make_unique<FakeMountTable>());
        FixtureTree h(Folders::home());
        FixtureTree disk;
        // Chooses the tree that holds the real folder, so that the layout and the expected path
        // below are written once for both cases.
        FixtureTree &holder = target.startsWith('~') ? h : disk;
        const QString where = target.startsWith('~') ? target.mid(2) : target;
        // A log folder is found by name inside an application's folder.
        const QString entry = category == "logs" ? "app/logs" : "entry";
        holder.sizedFile(where + "/" + entry + "/f", 5000);
        h.symlink(root, holder.path(where));

        QStringList found;
        // Limited to the row's own category, so that another category finding the same files
        // cannot blur the result.
        for (const ScanItem &i : FileScanner::scanBlocking(QSet<ScanCategory>{ScanCategory::fromRawValue(category).value()}))
            found.append(i.path);
        // For .cache kept in ~/Platte/kept the item is Platte/kept/entry, for .local/state it is
        // Platte/kept/app/logs, and for .npm it is Platte/kept itself.
        const QString expected = listing ? holder.path(where + "/" + entry) : holder.path(where);
        QCOMPARE(found, listed ? QStringList{expected} : QStringList{});
    }

    // The session log may be a link to /dev/null. The scan must then report no log at all, not an
    // item for the device.
    void linkedItemsToDevices()
    {
        Service<MountTable>::set(std::make_unique<FakeMountTable>());
        FixtureTree h(Folders::home());
        h.symlink(".xsession-errors", "/dev/null");
        QVERIFY(FileScanner::scanBlocking(QSet<ScanCategory>{ScanCategory::logs}).isEmpty());
    }

    // ~/.cache kept in another folder of the home, or on another disk in a folder of the
    // user's own that no one else may write: its tool and browser caches are found there,
    // and its AI model caches stay AI data, named at their real place. Kept where others
    // may write, or in someone else's folder, it is not followed.
    void linkedCacheFolder_data()
    {
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("followed");
        QTest::newRow("in the home") << "home" << true;
        QTest::newRow("on another disk") << "disk" << true;
        QTest::newRow("on another disk, others may write") << "disk-0777" << false;
        QTest::newRow("on another disk, someone else's") << "disk-foreign" << false;
    }
    void linkedCacheFolder()
    {
        QFETCH(QString, kept);
        QFETCH(bool, followed);
        Service<MountTable>::set(std::make_unique<FakeMountTable>());
        const QString home = Folders::home();
        FixtureTree h(home);
        FixtureTree disk;
        FixtureTree &holder = kept == "home" ? h : disk;
        // The folder's name differs by row, so all later paths are built from it and from the
        // holder: "Platte/cache" in the home, "cache" on the other disk.
        const QString cache = kept == "home" ? "Platte/cache" : "cache";
        holder.sizedFile(cache + "/pip/f", 5000);
        holder.sizedFile(cache + "/google-chrome/Default/Cache/f", 6000);
        holder.sizedFile(cache + "/mozilla/firefox/abc.default/cache2/f", 4000);
        holder.sizedFile(cache + "/huggingface/m", 7000);
        holder.symlink(cache + "/outside", home); // a link inside is never followed
        // Only the cache folder itself is opened to others; what lies in it is left as it was
        // made, so the row tests the check on the link's target.
        if (kept == "disk-0777")
            QVERIFY(disk.chmod(cache, 0777));
        if (kept == "disk-foreign" && ::chown(QFile::encodeName(disk.path(cache)).constData(), 65534, 65534) != 0)
            QSKIP("only the administrator can give a folder to another user");
        // Made once the target is complete. In contrast to moving XDG_CACHE_HOME, the cache folder
        // is still ~/.cache here, so pip stays a tool cache wherever the link leads.
        h.symlink(".cache", holder.path(cache));

        QList<Pair> found;
        for (const ScanItem &i : FileScanner::scanBlocking(std::nullopt))
            found.append({i.category.rawValue(), i.path});
        std::sort(found.begin(), found.end());
        // Stays empty when the link is not followed: the AI data behind it must then be missing as
        // well, not only the caches.
        QList<Pair> expected;
        if (followed) {
            expected = {
                {"toolCaches", holder.path(cache + "/pip")},
                {"browserCache", holder.path(cache + "/google-chrome/Default/Cache")},
                {"browserCache", holder.path(cache + "/mozilla/firefox/abc.default/cache2")},
                {"aiData", holder.path(cache + "/huggingface")},
            };
        }
        std::sort(expected.begin(), expected.end());
        QCOMPARE(found, expected);
    }

    // The models of AI tools in the cache folder belong to the AI data only, which is never
    // safe to delete, wherever the environment puts the cache folder.
    void aiModelsInTheCacheFolder_data()
    {
        QTest::addColumn<bool>("cacheMoved");
        QTest::newRow("~/.cache") << false;
        QTest::newRow("cache folder elsewhere") << true;
    }
    void aiModelsInTheCacheFolder()
    {
        QFETCH(bool, cacheMoved);
        Service<MountTable>::set(std::make_unique<FakeMountTable>());
        const QString home = Folders::home();
        FixtureTree h(home);
        FixtureTree elsewhere;
        // The model folders and pip are made in the cache folder of the row, while .lmstudio and
        // .ollama always stay directly below the home.
        FixtureTree &cacheTree = cacheMoved ? elsewhere : h;
        const QString cache = cacheMoved ? "cache" : ".cache";
        if (cacheMoved)
            qputenv("XDG_CACHE_HOME", elsewhere.path("cache").toUtf8());
        const QStringList models = {"huggingface", "torch", "whisper", "lm-studio", "ollama", "gpt4all", "Claude"};
        QStringList expectedAI;
        for (const QString &model : models) {
            // The model file lies two folders deep, but the expected item is the tool's top
            // folder, taken whole.
            cacheTree.sizedFile(cache + "/" + model + "/models/m.bin", 5000);
            expectedAI.append(cacheTree.path(cache + "/" + model));
        }
        cacheTree.sizedFile(cache + "/pip/f", 5000);
        h.sizedFile(".lmstudio/models/m.bin", 5000);
        h.sizedFile(".ollama/models/m.bin", 5000);
        expectedAI << h.path(".lmstudio") << h.path(".ollama");
        expectedAI.sort();

        QStringList ai;
        QStringList other;
        // Scans every category, so a model folder claimed by a second category would land in the
        // other list and fail the last check.
        for (const ScanItem &i : FileScanner::scanBlocking(std::nullopt)) {
            if (i.category == ScanCategory::aiData) {
                ai.append(i.path);
                QVERIFY(!i.isSafeToDelete);
            } else {
                other.append(i.category.rawValue() + " " + i.path);
            }
        }
        ai.sort();
        QCOMPARE(ai, expectedAI);
        // pip is the only item outside the AI data, and its category follows the place: a tool
        // cache in ~/.cache, an ordinary user cache once the cache folder has moved.
        QCOMPARE(other, QStringList{(cacheMoved ? "userCache " : "toolCaches ") + cacheTree.path(cache + "/pip")});
    }

    // Sets the empty set apart from std::nullopt, which scans everything. gatherCandidates() takes
    // no categories, so a result without items comes from filtering the candidates and not from a
    // bare fixture.
    void emptyCategorySetGivesNothing()
    {
        buildFixture();
        QVERIFY(FileScanner::scanBlocking(QSet<ScanCategory>{}).isEmpty());
        // The gathering itself still found candidates.
        QVERIFY(FileScanner::gatherCandidates().size() > 55);
    }

    // Checks the home trash and the volume trash together. Left out are the com.apple. entries,
    // the .trashinfo record, the shared trash without the sticky bit on vol3 and the linked one on
    // vol4.
    void trashCategoryIsTheTrashOnly()
    {
        buildFixture();
        const auto items = FileScanner::scanBlocking(QSet<ScanCategory>{ScanCategory::trash});
        QStringList paths;
        for (const auto &i : items) {
            QCOMPARE(i.category, ScanCategory(ScanCategory::trash));
            paths << i.path;
        }
        paths.sort();
        const QString uid = QString::number(::getuid());
        QStringList expected{Folders::home() + "/.local/share/Trash/files/.hidden-old",
                             Folders::home() + "/.local/share/Trash/files/old.txt",
                             m_volumes + "/vol1/.Trash-" + uid + "/files/v.bin",
                             m_volumes + "/vol2/.Trash/" + uid + "/files/w.bin"};
        expected.sort();
        QCOMPARE(paths, expected);
    }

    // Runs all categories over the large fixture, first comparing which items are found and then
    // checking the rules that hold for each of them.
    void everyCategoryOnTheFixtureHome()
    {
        buildFixture();
        const QString home = Folders::home();
        const auto items = FileScanner::scanBlocking(std::nullopt);
        QList<Pair> expected = {
            {"userCache", "Library/Caches/SomeApp"},
            {"browserCache", "Library/Caches/com.apple.Safari"},
            {"browserCache", "Library/Caches/Google/Chrome"},
            {"browserCache", "Library/Caches/Firefox"},
            {"browserCache", "Library/Caches/Firefox/Profiles/abc.default/cache2"},
            {"browserCache", "Library/Application Support/Google/Chrome/Default/Cache"},
            {"browserCache", "Library/Application Support/Google/Chrome/Profile 1/GPUCache"},
            {"logs", "Library/Logs/app.log"},
            {"trash", ".local/share/Trash/files/old.txt"},
            {"trash", ".local/share/Trash/files/.hidden-old"},
            {"dmgInstallers", "Downloads/Setup.DMG"},
            {"dmgInstallers", "Downloads/.old.pkg"},
            {"appState", "Library/Saved Application State/org.app.savedState"},
            {"xcodeCaches", "Library/Developer/Xcode"},
            {"iosBackups", "Library/Application Support/MobileSync/Backup/abc"},
            {"toolCaches", ".cache/pip"},
            {"cloudCache", "Library/Application Support/Dropbox/Cache"},
            {"aiData", "Library/Caches/Claude"},
            {"aiData", ".cache/huggingface"},
        };
        std::sort(expected.begin(), expected.end());
        // pairsOf() cuts off one root, so the items on the volumes have to be set aside before the
        // comparison and are only counted afterwards.
        QList<ScanItem> homeItems;
        for (const auto &i : items) {
            if (i.path.startsWith(home + "/"))
                homeItems.append(i);
        }
        QCOMPARE(pairsOf(homeItems, home), expected);
        // The two are v.bin on vol1 and w.bin on vol2. Anything accepted from vol3 or vol4 would
        // raise the count.
        QCOMPARE(items.size(), homeItems.size() + 2); // the two volume Trash entries

        for (int n = 0; n < items.size(); ++n) {
            const ScanItem &i = items.at(n);
            QVERIFY(i.sizeBytes > 0);
            // The path serves as the id, so ids are unique only as long as no path is reported
            // twice.
            QCOMPARE(i.id, i.path);
            QCOMPARE(i.name, i.path.section('/', -1));
            // System entries may appear only as browser caches, as com.apple.Safari does.
            QVERIFY(!i.name.toLower().startsWith("com.apple.") || i.category == ScanCategory::browserCache);
            QCOMPARE(i.isSafeToDelete, i.category != ScanCategory::iosBackups && i.category != ScanCategory::aiData);
            QVERIFY(i.lastModified.has_value());
            // The result is ordered from the largest item to the smallest; equal sizes may follow
            // each other in any order.
            if (n > 0)
                QVERIFY(items.at(n - 1).sizeBytes >= i.sizeBytes);
        }
        const auto dmg = std::find_if(items.begin(), items.end(), [](const ScanItem &i) { return i.name == "Setup.DMG"; });
        QVERIFY(!dmg->isDirectory);
        // For a plain file too, the size is the allocated space, not the 22000 bytes asked for
        // when the file was made.
        QCOMPARE(dmg->sizeBytes, FileScanner::allocatedSize(dmg->path));
        const auto firefox = std::find_if(items.begin(), items.end(), [](const ScanItem &i) { return i.name == "Firefox"; });
        QVERIFY(firefox->isDirectory);
    }

    // Covers the gap between gathering candidates and measuring them, in which a file may go away.
    // Measuring must then give an empty item and not fail.
    void candidatesThatVanishOrNeverWere()
    {
        buildFixture();
        // The fixture makes no .npm, so this candidate names something that never existed.
        const FileScanner::ScanCandidate missing{ScanCategory::toolCaches, Folders::home() + "/.npm"};
        const ScanItem item = FileScanner::makeItem(missing);
        QCOMPARE(item.sizeBytes, 0);
        QVERIFY(!item.isDirectory);
        QVERIFY(!item.lastModified);
        // The safe flag comes from the category, so it is set even for an item that was not found.
        QVERIFY(item.isSafeToDelete);
        // A candidate deleted between gathering and measuring measures 0 and is dropped.
        const auto candidates = FileScanner::gatherCandidates();
        // The candidates are a list taken at one moment; deleting the file below does not remove
        // its entry from that list, which is just the situation wanted here.
        const auto log = std::find_if(candidates.begin(), candidates.end(),
                                      [](const auto &c) { return c.path.endsWith("/Library/Logs/app.log"); });
        QVERIFY(log != candidates.end());
        QVERIFY(QFile::remove(log->path));
        QCOMPARE(FileScanner::makeItem(*log).sizeBytes, 0);
        // app.log was the only log the fixture offers, since com.apple.xpc does not count, so
        // nothing is left to report.
        QVERIFY(FileScanner::scanBlocking(QSet<ScanCategory>{ScanCategory::logs}).isEmpty());
        // A symbolic link as a candidate measures nothing.
        FixtureTree h(Folders::home());
        // The target holds the 25000 bytes of DerivedData, so following the link would give an
        // item with a size and fail the check below.
        h.symlink("Library/Logs/big-link", h.path("Library/Developer"));
        QVERIFY(FileScanner::scanBlocking(QSet<ScanCategory>{ScanCategory::logs}).isEmpty());
    }

    // Each row is one mount: where it lies, what it is mounted from and its file system type. The
    // accepted mounts come first, the refused ones after them.
    void userVolumes_data()
    {
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("isVolume");
        QTest::newRow("start-up volume") << "/" << "/dev/vda" << "ext4" << true;
        // A root on an overlay counts as the start-up volume, though it has no device of its own.
        QTest::newRow("overlay root") << "/" << "overlay" << "overlay" << true;
        QTest::newRow("usb stick") << "/run/media/u/STICK" << "/dev/sdb1" << "vfat" << true;
        QTest::newRow("media") << "/media/u/Backup" << "/dev/sdc1" << "ext4" << true;
        QTest::newRow("home partition") << "/home" << "/dev/vda2" << "ext4" << true;
        // A network share counts too, so the device need not be a path below /dev.
        QTest::newRow("nfs share") << "/mnt/share" << "server:/export" << "nfs4" << true;
        QTest::newRow("proc") << "/proc" << "proc" << "proc" << false;
        QTest::newRow("tmpfs") << "/dev/shm" << "tmpfs" << "tmpfs" << false;
        QTest::newRow("runtime folder") << "/run/user/1000" << "tmpfs" << "tmpfs" << false;
        // From here on the device alone does not settle it. The docker and hosts rows have the
        // same /dev/vda and ext4 as the start-up volume, so only the mount point can rule them
        // out.
        QTest::newRow("boot") << "/boot/efi" << "/dev/vda1" << "vfat" << false;
        QTest::newRow("snap") << "/snap/core/1" << "/dev/loop0" << "squashfs" << false;
        QTest::newRow("docker") << "/var/lib/docker/overlay2/x" << "/dev/vda" << "ext4" << false;
        QTest::newRow("hidden") << "/mnt/.private" << "/dev/sdd1" << "ext4" << false;
        QTest::newRow("bind-mounted file") << "/etc/hosts" << "/dev/vda" << "ext4" << false;
    }

    // Tests the decision on plain strings, so nothing is mounted and no fake table is needed.
    void userVolumes()
    {
        QFETCH(QString, mountPoint);
        QFETCH(QString, device);
        QFETCH(QString, type);
        QFETCH(bool, isVolume);
        QCOMPARE(MountTable::isUserVolume({mountPoint, device, type}), isVolume);
    }

    // Scans the same fixture with a width of 1 and of 8. pairsOf() sorts both results, so the test
    // is about which items are found and not about their order.
    void widthDoesNotChangeTheResult()
    {
        buildFixture();
        const auto one = FileScanner::scanBlocking(std::nullopt, 1);
        const auto many = FileScanner::scanBlocking(std::nullopt, 8);
        QCOMPARE(pairsOf(one, "/"), pairsOf(many, "/"));
    }

    void runsOffTheMainThreadAndCanBeCancelled()
    {
        buildFixture();
        QFuture<QList<ScanItem>> future = FileScanner::scan(QSet<ScanCategory>{ScanCategory::logs});
        QFutureWatcher<QList<ScanItem>> watcher;
        // The spy is connected before the watcher gets its future, so a scan that ends at once
        // cannot finish unnoticed.
        QSignalSpy finished(&watcher, &QFutureWatcher<QList<ScanItem>>::finished);
        watcher.setFuture(future);
        // Waits in a running event loop, through which the watcher delivers its signals, and gives
        // up after ten seconds.
        QVERIFY(finished.wait(10000));
        QCOMPARE(future.result().size(), 1);
        QCOMPARE(future.result().first().name, "app.log");

        // Cancelled before and during measuring: no result at all.
        QVERIFY(FileScanner::scanBlocking(std::nullopt, 2, [] { return true; }).isEmpty());
        // Atomic because the scan may ask from more than one thread. The first question is
        // answered with no and each later one with yes, so the scan starts its work and is then
        // stopped.
        std::atomic_int asked{0};
        QVERIFY(FileScanner::scanBlocking(std::nullopt, 2, [&asked] { return ++asked > 1; }).isEmpty());
        // Cancels through the future instead of a callback. The wait comes before the count is
        // read, so that a scan still running cannot add a result later.
        QFuture<QList<ScanItem>> cancelled = FileScanner::scan(std::nullopt);
        cancelled.cancel();
        cancelled.waitForFinished();
        QCOMPARE(cancelled.resultCount(), 0);
    }
};

// The class is declared in a .cpp file, so the code that moc generates for Q_OBJECT has to be
// included here, after the class; without it the test would not link.
BRINMOOR_TEST_MAIN(TestJunkScanner)
#include "tst_junk_scanner.moc"
