/*
 * Builds made-up home folders in a sandbox, then checks which traces PrivacyScanner reports in
 * them and how TraceTrash moves such traces to the Trash. Before each test or data row, init()
 * resets the sandbox and points the scanner at application and desktop-entry folders of the test's
 * own, so an app counts as installed only where a test has put it there. A test then writes
 * traces, scans, and compares names, paths, sizes and notes. The tests that move files also go
 * through the shared TrashUndo, which they reset before and after, and some swap in a TrashBin
 * that refuses chosen names.
 */
#include "TestMain.h"

#include "FixtureTree.h"
#include "engine/TrashUndo.h"
#include "modules/protection/PrivacyScanner.h"
#include "modules/protection/TraceTrash.h"
#include "platform/TrashBin.h"
#include "platform/Folders.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Both prefixes end in a slash, so a relative path is made by plain concatenation.
const QString lib = QStringLiteral("Library/");
const QString support = QStringLiteral("Library/Application Support/");

// Looks up the current sandbox on each call, so the tree belongs to the test that is running.
FixtureTree homeTree() { return FixtureTree(TestSandbox::current()->home()); }

// The absolute form of a path in the sandbox home, for comparing with the paths the scanner
// reports.
QString home(const QString &relative) { return TestSandbox::current()->path(relative); }

// Keeps the scan's order, so comparing the result checks the sorting as well. Tests that don't
// care about order sort the list first.
QStringList names(const QList<PrivacyItem> &items)
{
    QStringList list;
    for (const PrivacyItem &item : items)
        list.append(item.name);
    return list;
}

// A file that can't be opened gives a marker rather than an empty array, so a missing file is
// never mistaken for an empty one and shows up clearly in a failed comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The sandbox's real Trash, refusing names with a chosen ending.
class PickyTrashBin : public FreedesktopTrashBin
{
public:
    // An empty ending refuses nothing, which gives the rows where every part moves.
    explicit PickyTrashBin(const QString &refused) : m_refused(refused) {}
    // Matches the end of the whole path: "History" refuses .../Default/History but lets
    // History-wal through, and "-shm" refuses just that companion. A refusal returns before the
    // real Trash is touched, so the file stays where it was and pathInTrash is not written.
    bool moveToTrash(const QString &path, QString *pathInTrash) override
    {
        // The emptiness check is needed because every path ends with the empty string; without it
        // an empty ending would refuse everything.
        if (!m_refused.isEmpty() && path.endsWith(m_refused))
            return false;
        return FreedesktopTrashBin::moveToTrash(path, pathInTrash);
    }

private:
    QString m_refused;
};

} // namespace

// Each private slot is a test, and a slot ending in _data supplies the rows for the one it is
// named after. QtTest runs init() and cleanup() around every row, while the _data slot runs once,
// before the first row's init().
class TestPrivacyScanner : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_roots;
    // These three dereference m_roots, so they may be called only after init() has made it, and
    // not from a _data slot, whose paths would belong to an earlier test or to none.
    QString systemApps() const { return m_roots->filePath("Applications"); }
    QString systemOwnApps() const { return m_roots->filePath("System/Applications"); }
    QString entries() const { return m_roots->filePath("share/applications"); }

private Q_SLOTS:
    // Replacing m_roots deletes the previous temporary folder along with the apps put there. The
    // new one starts empty, so no app is installed until a test writes one.
    void init()
    {
        TestSandbox::current()->reset();
        m_roots = std::make_unique<QTemporaryDir>();
        // Must follow the creation of m_roots, since the paths are built from it. The folder in
        // the sandbox home stands for the user's own Applications, the other two for the system's.
        PrivacyScanner::setApplicationFolders({systemApps(), home("Applications"), systemOwnApps()});
        PrivacyScanner::setDesktopEntryFolders({entries()});
    }

    // The lists are held by the scanner, not by this object, so they are cleared here to keep one
    // test's folders from reaching the next.
    void cleanup()
    {
        PrivacyScanner::setApplicationFolders({});
        PrivacyScanner::setDesktopEntryFolders({});
    }

    // Scans with leftovers on, the wider setting, so an empty result can't be put down to hidden
    // leftovers. The three folders set by init() are still returned although nothing has been
    // created in them.
    void nothingExists()
    {
        QVERIFY(PrivacyScanner::scan(true).isEmpty());
        QCOMPARE(PrivacyScanner::applicationFolders().size(), 3);
    }

    // The system's own lists have no owner: listed whatever the leftover setting is.
    void recentDocumentsWithoutOwner_data()
    {
        // A trailing slash in the relative path marks a folder to be created; without it a file is
        // written.
        QTest::addColumn<bool>("leftovers");
        QTest::addColumn<QString>("relative");
        QTest::newRow("macOS, leftovers off") << false << support + "com.apple.sharedfilelist/com.apple.LSSharedFileList.ApplicationRecentDocuments/";
        QTest::newRow("macOS, leftovers on") << true << support + "com.apple.sharedfilelist/com.apple.LSSharedFileList.ApplicationRecentDocuments/";
        QTest::newRow("desktop list") << false << ".local/share/recently-used.xbel";
    }
    void recentDocumentsWithoutOwner()
    {
        QFETCH(bool, leftovers);
        QFETCH(QString, relative);
        FixtureTree tree = homeTree();
        if (relative.endsWith('/'))
            tree.folder(relative.chopped(1));
        else
            tree.file(relative, "<xbel/>");
        const QList<PrivacyItem> items = PrivacyScanner::scan(leftovers);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().name, QStringLiteral("Recent Documents"));
        QCOMPARE(items.first().note, QStringLiteral("\u26A0\uFE0F Clears the recent-files list"));
        // The reported path has no trailing slash, so it is cut from the expected one too.
        QCOMPARE(items.first().path, home(relative.endsWith('/') ? relative.chopped(1) : relative));
    }

    // A trace whose app is in none of the places: hidden, or listed as a leftover; the
    // app in any of the places makes it an ordinary trace.
    void owner_data()
    {
        // The installed column holds a token such as @sys instead of a real path, because the
        // temporary folder of the row does not exist yet when this slot runs. owner() fills the
        // token in.
        QTest::addColumn<QString>("trace");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("leftovers");
        QTest::addColumn<QString>("note"); // empty: not listed
        const QString cache = QStringLiteral("Safe \u2014 no logout");
        // The leftover note is the ordinary note with a sentence in front, so the warning about
        // the missing app doesn't replace what deleting the trace means.
        const QString leftover = QStringLiteral("App not installed \u2014 leftover data. ") + cache;
        const QString macCache = lib + "Caches/Google/Chrome/blob";
        const QString linuxCache = ".cache/google-chrome/Default/Cache/blob";
        QTest::newRow("mac, no app, leftovers off") << macCache << "" << false << "";
        QTest::newRow("mac, no app, leftovers on") << macCache << "" << true << leftover;
        QTest::newRow("mac, /Applications") << macCache << "@sys/Google Chrome.app" << false << cache;
        QTest::newRow("mac, ~/Applications") << macCache << "@home/Google Chrome.app" << false << cache;
        QTest::newRow("mac, /System/Applications") << macCache << "@own/Google Chrome.app" << false << cache;
        QTest::newRow("linux, no app, leftovers off") << linuxCache << "" << false << "";
        QTest::newRow("linux, no app, leftovers on") << linuxCache << "" << true << leftover;
        QTest::newRow("linux, desktop entry") << linuxCache << "@entries/google-chrome.desktop" << false << cache;
        QTest::newRow("linux, flatpak entry") << linuxCache << "@entries/com.google.Chrome.desktop" << false << cache;
        QTest::newRow("linux, bundle") << linuxCache << "@sys/Google Chrome.app" << false << cache;
    }
    // Writes one cache file, installs the app in at most one place, and expects either no row or
    // one "Chrome Cache" row with the given note.
    void owner()
    {
        QFETCH(QString, trace);
        QFETCH(QString, installed);
        QFETCH(bool, leftovers);
        QFETCH(QString, note);
        homeTree().sizedFile(trace, 5000);
        if (!installed.isEmpty()) {
            // For example, "@entries/google-chrome.desktop" becomes
            // share/applications/google-chrome.desktop below the temporary folder.
            installed.replace("@sys", systemApps()).replace("@home", home("Applications"))
                .replace("@own", systemOwnApps()).replace("@entries", entries());
            const QFileInfo info(installed);
            // A plain file with the right name is enough here, even for a name ending in .app:
            // these rows depend on the name being present, not on what the bundle contains.
            FixtureTree(info.absolutePath()).file(info.fileName(), "x");
        }
        const QList<PrivacyItem> items = PrivacyScanner::scan(leftovers);
        QCOMPARE(items.size(), note.isEmpty() ? 0 : 1);
        if (!note.isEmpty()) {
            QCOMPARE(items.first().name, QStringLiteral("Chrome Cache"));
            QCOMPARE(items.first().note, note);
            // The row stands for a cache folder, so the 5000 bytes of the file inside are checked
            // as a lower bound and not as an exact size.
            QVERIFY(items.first().sizeBytes >= 5000);
        }
    }

    // Sizes: a file by its own size, an empty folder 0 and still listed; largest first,
    // equal sizes in table order.
    void sizesAndOrder()
    {
        FixtureTree tree = homeTree();
        tree.file(lib + "Safari/History.db", "");
        tree.sizedFile(support + "Google/Chrome/Default/History", 3000);
        tree.sizedFile(support + "Google/Chrome/Default/Cookies", 3000);
        tree.folder(lib + "Caches/com.apple.Safari");
        tree.file(support + "Firefox/profiles.ini", "[Profile0]\nName=default\nIsRelative=1\nPath=Profiles/x.default\n");
        // The largest file of all, yet it must give no row: Firefox keeps bookmarks and history
        // together in places.sqlite. If it were listed, it would push the 40000-byte cookies from
        // first place.
        tree.sizedFile(support + "Firefox/Profiles/x.default/places.sqlite", 90000);
        tree.sizedFile(support + "Firefox/Profiles/x.default/cookies.sqlite", 40000);
        // These bundles lie in the sandbox home's Applications, one of the folders set by init().
        // Without them a scan with leftovers off would hide all the rows.
        tree.file("Applications/Safari.app/Contents/Info.plist", "x");
        tree.file("Applications/Google Chrome.app/Contents/Info.plist", "x");
        tree.file("Applications/Firefox.app/Contents/Info.plist", "x");
        const QList<PrivacyItem> items = PrivacyScanner::scan(false);
        QCOMPARE(names(items), (QStringList{"Firefox Cookies", "Chrome History", "Chrome Cookies", "Safari History", "Safari Cache"}));
        QCOMPARE(items.first().path, home(support + "Firefox/Profiles/x.default/cookies.sqlite"));
        QCOMPARE(items.first().sizeBytes, qint64(40000));
        QCOMPARE(items.at(1).sizeBytes, qint64(3000));
        QCOMPARE(items.at(3).sizeBytes, qint64(0));
        QCOMPARE(items.at(4).sizeBytes, qint64(0));
        QCOMPARE(items.at(3).note, QStringLiteral("\u26A0\uFE0F You'll be logged out of some sites"));
        QCOMPARE(items.at(1).path, home(support + "Google/Chrome/Default/History"));
        // Rows need ids of their own even when they come from different browsers; the first two
        // rows stand for that.
        QVERIFY(items.first().id != items.at(1).id);
    }

    // A Linux home: the Chromium family's profiles, Firefox and the messaging apps, each
    // under the name of the location it stands for.
    void linuxHome()
    {
        FixtureTree tree = homeTree();
        tree.sizedFile(".config/google-chrome/Default/History", 90000);
        // Cookies are found in the profile's Network subfolder as well as directly in the profile,
        // and a profile other than Default is named in the row.
        tree.sizedFile(".config/google-chrome/Profile 2/Network/Cookies", 80000);
        tree.sizedFile(".config/google-chrome/Guest Profile/History", 70000); // not a profile of the user
        tree.sizedFile(".config/BraveSoftware/Brave-Browser/Default/History", 60000);
        tree.sizedFile(".config/vivaldi/Default/History", 50000); // no Vivaldi installed
        tree.file(".mozilla/firefox/profiles.ini", "[Profile0]\nPath=abcd.default-release\n");
        tree.sizedFile(".mozilla/firefox/abcd.default-release/cookies.sqlite", 40000);
        tree.sizedFile(".config/Signal/sql/db.sqlite", 20000);
        tree.sizedFile(".local/share/TelegramDesktop/tdata/key", 10000);
        // Entry file names vary by package, so this list mixes plain names with variants such as
        // firefox-esr and the reverse-domain name of Telegram.
        for (const char *entry : {"google-chrome.desktop", "brave-browser.desktop", "firefox-esr.desktop",
                                  "signal-desktop.desktop", "org.telegram.desktop.desktop"})
            FixtureTree(entries()).file(entry, "[Desktop Entry]\n");
        const QList<PrivacyItem> items = PrivacyScanner::scan(false);
        QCOMPARE(names(items), (QStringList{"Chrome History", "Chrome Cookies (Profile 2)", "Brave History", "Firefox Cookies",
                                            "Signal Data", "Telegram Data"}));
        QCOMPARE(items.at(1).path, home(".config/google-chrome/Profile 2/Network/Cookies"));
        QCOMPARE(items.at(3).path, home(".mozilla/firefox/abcd.default-release/cookies.sqlite"));
        QCOMPARE(items.at(4).note, QStringLiteral("\u26A0\uFE0F Chat history \u2014 deleting is permanent"));
        // Every member of the browser table is looked at: Vivaldi's trace is a leftover.
        QVERIFY(names(PrivacyScanner::scan(true)).contains("Vivaldi History"));
    }

    // Every member of the shared browser table, wherever it lives (natively, in its
    // Flatpak, in its Snap), gives each profile's history and cookies and its cache,
    // the rows of a sandbox or of a further profile saying whose they are.
    void chromiumFamilyHomes_data()
    {
        // The userData and cache paths are relative to the home. An empty sandbox means a native
        // install, whose first profile gets no suffix in its row names.
        QTest::addColumn<QString>("userData");
        QTest::addColumn<QString>("cache");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sandbox");
        QTest::addColumn<QString>("firstProfile"); // "" : the user-data folder itself
        QTest::newRow("chromium") << ".config/chromium" << ".cache/chromium" << "chromium.desktop" << "Chromium" << ""
                                  << "Default";
        QTest::newRow("vivaldi") << ".config/vivaldi" << ".cache/vivaldi" << "vivaldi-stable.desktop" << "Vivaldi" << ""
                                 << "Default";
        // Opera keeps its first profile directly in the user-data folder, so History is expected
        // at .config/opera/History and not in a Default folder below it.
        QTest::newRow("opera") << ".config/opera" << ".cache/opera" << "opera.desktop" << "Opera" << "" << "";
        QTest::newRow("chrome") << ".config/google-chrome" << ".cache/google-chrome" << "google-chrome.desktop"
                                << "Chrome" << "" << "Default";
        QTest::newRow("chromium flatpak") << ".var/app/org.chromium.Chromium/config/chromium"
                                          << ".var/app/org.chromium.Chromium/cache/chromium"
                                          << "org.chromium.Chromium.desktop" << "Chromium" << "Flatpak" << "Default";
        QTest::newRow("vivaldi flatpak") << ".var/app/com.vivaldi.Vivaldi/config/vivaldi"
                                         << ".var/app/com.vivaldi.Vivaldi/cache/vivaldi" << "com.vivaldi.Vivaldi.desktop"
                                         << "Vivaldi" << "Flatpak" << "Default";
        QTest::newRow("opera flatpak") << ".var/app/com.opera.Opera/config/opera" << ".var/app/com.opera.Opera/cache/opera"
                                       << "com.opera.Opera.desktop" << "Opera" << "Flatpak" << "";
        QTest::newRow("brave flatpak") << ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser"
                                       << ".var/app/com.brave.Browser/cache/BraveSoftware/Brave-Browser"
                                       << "com.brave.Browser.desktop" << "Brave" << "Flatpak" << "Default";
        QTest::newRow("chrome flatpak") << ".var/app/com.google.Chrome/config/google-chrome"
                                        << ".var/app/com.google.Chrome/cache/google-chrome" << "com.google.Chrome.desktop"
                                        << "Chrome" << "Flatpak" << "Default";
        QTest::newRow("edge flatpak") << ".var/app/com.microsoft.Edge/config/microsoft-edge"
                                      << ".var/app/com.microsoft.Edge/cache/microsoft-edge" << "com.microsoft.Edge.desktop"
                                      << "Edge" << "Flatpak" << "Default";
        QTest::newRow("chromium snap") << "snap/chromium/common/chromium" << "snap/chromium/common/.cache/chromium"
                                       << "chromium_chromium.desktop" << "Chromium" << "Snap" << "Default";
        // Here the profile data and the cache lie in different branches of the snap, current and
        // common, so one can't be derived from the other by a fixed suffix.
        QTest::newRow("brave snap") << "snap/brave/current/.config/BraveSoftware/Brave-Browser"
                                    << "snap/brave/common/.cache/BraveSoftware/Brave-Browser" << "brave_brave.desktop"
                                    << "Brave" << "Snap" << "Default";
    }
    // Sizes fall from 9000 to 4000 in the order the rows are expected, so the result can be
    // compared by position: first profile, then Profile 3, then the cache.
    void chromiumFamilyHomes()
    {
        QFETCH(QString, userData);
        QFETCH(QString, cache);
        QFETCH(QString, entry);
        QFETCH(QString, name);
        QFETCH(QString, sandbox);
        QFETCH(QString, firstProfile);
        FixtureTree tree = homeTree();
        // With an empty firstProfile the user-data folder is the profile; otherwise it is a
        // subfolder, such as .config/chromium/Default.
        const QString first = firstProfile.isEmpty() ? userData : userData + '/' + firstProfile;
        tree.sizedFile(first + "/History", 9000);
        tree.sizedFile(first + "/Cookies", 8000);
        tree.sizedFile(userData + "/Profile 3/History", 7000);
        tree.sizedFile(userData + "/Profile 3/Network/Cookies", 6000);
        tree.sizedFile(userData + "/Profile 3/Bookmarks", 5000); // the user's own: never a trace
        tree.sizedFile(userData + "/Profile 3/Login Data", 5000);
        tree.sizedFile(cache + "/Default/Cache/Cache_Data/data_0", 4000);

        // Without the browser installed its traces are leftovers only.
        QVERIFY(PrivacyScanner::scan(false).isEmpty());
        // The same process has just scanned without this entry, so the second scan passes only if
        // installed apps are looked up afresh and not remembered.
        FixtureTree(entries()).file(entry, "[Desktop Entry]\n");
        const QList<PrivacyItem> items = PrivacyScanner::scan(false);

        // For Chromium's Flatpak this gives "Chromium History (Flatpak)" and "Chromium History
        // (Flatpak, Profile 3)"; for a native install, "Chromium History" and "Chromium History
        // (Profile 3)".
        const QString own = sandbox.isEmpty() ? QString() : " (" + sandbox + ")";
        const QString further = sandbox.isEmpty() ? QString(" (Profile 3)") : " (" + sandbox + ", Profile 3)";
        QCOMPARE(names(items), (QStringList{name + " History" + own, name + " Cookies" + own, name + " History" + further,
                                            name + " Cookies" + further, name + " Cache" + own}));
        QCOMPARE(items.at(0).path, home(first + "/History"));
        QCOMPARE(items.at(3).path, home(userData + "/Profile 3/Network/Cookies"));
        // The cache is one row for the whole cache folder, not one per profile, though the data
        // lies in its Default subfolder.
        QCOMPARE(items.at(4).path, home(cache));
        QVERIFY(items.at(4).sizeBytes >= 4000);
        QCOMPARE(items.at(4).note, QStringLiteral("Safe \u2014 no logout"));
    }

    // Firefox, wherever it keeps its profiles: each profile gives its traces, and moving
    // every one of them to the Trash leaves bookmarks, logins, keys, extensions and
    // settings where they are.
    void firefoxProfileTracesOnly_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("profile"); // relative to the root, as profiles.ini names it
        QTest::newRow("native") << ".mozilla/firefox" << "abcd.default-release";
        QTest::newRow("config folder") << ".config/mozilla/firefox" << "abcd.default-release";
        QTest::newRow("flatpak") << ".var/app/org.mozilla.firefox/.mozilla/firefox" << "abcd.default-release";
        QTest::newRow("snap") << "snap/firefox/common/.mozilla/firefox" << "abcd.default-release";
        // In this layout the profile path has two parts, so the scanner has to join the whole Path
        // value to the root.
        QTest::newRow("macOS layout") << support + "Firefox" << "Profiles/abcd.default-release";
    }
    // Fills a profile with files to keep and files to remove, moves each row's targets to the
    // Trash, then checks every file on both lists.
    void firefoxProfileTracesOnly()
    {
        QFETCH(QString, root);
        QFETCH(QString, profile);
        TrashUndo::resetShared();
        FixtureTree tree = homeTree();
        // The Install and General sections are not profiles. Install even names the same folder in
        // its Default line, and the profile must still give each row once, without a suffix.
        tree.file(root + "/profiles.ini",
                  "[Install4F96D1932A9F858E]\nDefault=" + profile.toUtf8() + "\n\n[Profile0]\nName=default-release\n"
                  "IsRelative=1\nPath=" + profile.toUtf8() + "\nDefault=1\n\n[General]\nVersion=2\n");
        const QString p = root + '/' + profile + '/';
        // Some of these sit right beside traces: the moz-extension folder shares storage/default
        // with the https site folder below, so site data has to be picked folder by folder and not
        // by moving storage/default whole.
        const QStringList kept = {"places.sqlite", "places.sqlite-wal", "favicons.sqlite", "logins.json", "key4.db",
                                  "cert9.db", "prefs.js", "user.js", "extensions.json", "extensions/addon@example.xpi",
                                  "permissions.sqlite", "storage/default/moz-extension+++1234/idb/data.sqlite",
                                  "storage/permanent/chrome/idb/data.sqlite", "storage.sqlite"};
        const QStringList traces = {"cookies.sqlite", "cookies.sqlite-wal", "cookies.sqlite-shm", "formhistory.sqlite",
                                    "sessionstore.jsonlz4", "sessionstore-backups/recovery.jsonlz4",
                                    "webappsstore.sqlite", "storage/default/https+++example.org/ls/data.sqlite",
                                    "downloads.json", "cache2/entries/ABCD", "startupCache/startupCache.8.little"};
        // Each file holds its own relative name, so the later check also notices a kept file that
        // was emptied or swapped with another.
        for (const QString &file : kept + traces)
            tree.file(p + file, file.toUtf8());
        // Firefox is installed both as a desktop entry and as a bundle, so every row, Linux or
        // macOS layout, counts as installed with leftovers off.
        FixtureTree(entries()).file("firefox.desktop", "[Desktop Entry]\n");
        tree.file("Applications/Firefox.app/Contents/Info.plist", "x");

        const QList<PrivacyItem> items = PrivacyScanner::scan(false);
        QStringList found = names(items);
        found.sort();
        // Eleven trace files give only six rows, because related files share one; the cookie
        // database and its two companions are a single "Firefox Cookies".
        QCOMPARE(found, (QStringList{"Firefox Cache", "Firefox Cookies", "Firefox Downloads", "Firefox Form History",
                                     "Firefox Session", "Firefox Site Data"}));
        for (const PrivacyItem &item : items) {
            // A row's path may be the profile folder itself, hence the second case with the
            // trailing slash cut off. That is why the move below uses targets(): moving such a
            // path would take the kept files along.
            QVERIFY2(item.path.startsWith(home(p)) || item.path == home(p.chopped(1)), qPrintable(item.path));
            QVERIFY(item.sizeBytes > 0);
            QVERIFY2(TraceTrash::moveToTrash(item.targets(), QStringLiteral("Privacy")), qPrintable(item.name));
        }
        for (const QString &file : kept)
            QVERIFY2(readAll(tree.path(p + file)) == file.toUtf8(), qPrintable(file));
        for (const QString &file : traces)
            QVERIFY2(!QFileInfo::exists(tree.path(p + file)), qPrintable(file));
        // With Firefox still installed and its profile still there, an empty scan shows that no
        // row was left half moved.
        QVERIFY(PrivacyScanner::scan(false).isEmpty());
        QCoreApplication::processEvents();
        TrashUndo::resetShared();
    }

    // The profiles of a root: what profiles.ini names inside it (under its name), and
    // unnamed folders that hold a profile; never a path leading out of the root, an
    // absolute one or a link.
    void firefoxProfilesOfARoot()
    {
        FixtureTree tree = homeTree();
        const QString root = tree.folder(".mozilla/firefox");
        // Cuts the file name off to get the folder. It holds a prefs.js, so it looks like a real
        // profile and can be rejected only for lying outside the root.
        const QString outside = tree.file("elsewhere/prefs.js", "x").chopped(int(qstrlen("/prefs.js")));
        // Profile1 stands before Profile0 on purpose, and Profile0 has no IsRelative line, so its
        // path must be taken as relative. The last three lead out of the root by dots, by an
        // absolute path and through a link.
        tree.file(".mozilla/firefox/profiles.ini",
                  "[Profile1]\nName=work\nIsRelative=1\nPath=Profiles/w.work\n\n"
                  "[Profile0]\nName=default-release\nPath=abcd.default-release\n\n"
                  "[Profile2]\nName=up\nIsRelative=1\nPath=../../elsewhere\n\n"
                  "[Profile3]\nName=absolute\nIsRelative=0\nPath=" + outside.toUtf8() + "\n\n"
                  "[Profile4]\nName=linked\nIsRelative=1\nPath=linked\n");
        tree.file(".mozilla/firefox/Profiles/w.work/prefs.js", "x");
        // An empty folder is enough for a profile that profiles.ini names; only unnamed folders
        // have to show a profile's files.
        tree.folder(".mozilla/firefox/abcd.default-release");
        tree.symlink(".mozilla/firefox/linked", outside);
        // Not named in profiles.ini, but times.json marks it as a profile, so it is returned under
        // its folder name. Crash Reports holds no such file and is left out.
        tree.file(".mozilla/firefox/zz.extra/times.json", "{}");
        tree.file(".mozilla/firefox/Crash Reports/InstallTime", "1");
        const QList<PrivacyScanner::FirefoxProfile> profiles = PrivacyScanner::firefoxProfiles(root);
        // Named profiles come first, in the order of profiles.ini and not of their section
        // numbers, and the unnamed folder follows.
        QCOMPARE(profiles, (QList<PrivacyScanner::FirefoxProfile>{{root + "/Profiles/w.work", "work"},
                                                                   {root + "/abcd.default-release", "default-release"},
                                                                   {root + "/zz.extra", "zz.extra"}}));

        // Two profiles: each row says whose it is.
        tree.file(".mozilla/firefox/abcd.default-release/formhistory.sqlite", "f");
        tree.file(".mozilla/firefox/Profiles/w.work/formhistory.sqlite", "f");
        // No Firefox is installed in this test, so leftovers must be on for any row to appear.
        QStringList found = names(PrivacyScanner::scan(true));
        found.sort();
        QCOMPARE(found, (QStringList{"Firefox Form History (default-release)", "Firefox Form History (work)"}));
    }

    // A protected location inside a trace counts as nothing.
    void protectedContentCountsZero()
    {
        FixtureTree tree = homeTree();
        tree.sizedFile(lib + "Safari/Form Values/entries", 9000);
        tree.file("Applications/Safari.app/Contents/Info.plist", "x");
        const QList<PrivacyItem> items = PrivacyScanner::scan(false);
        QCOMPARE(names(items), QStringList{"Safari Form Values"});
        QCOMPARE(items.first().sizeBytes, qint64(0));
    }

    // A live database goes to the Trash with its companions in one batch, and one undo
    // brings all of them back; when one companion will not move, nothing moves.
    void databaseTraceMovesWithCompanions_data()
    {
        // The refused value is the path ending given to PickyTrashBin. The two failing rows put
        // the refusal on a companion and on the database itself, and the outcome has to be the
        // same.
        QTest::addColumn<QString>("refused");
        QTest::newRow("all move") << QString();
        QTest::newRow("shm refused") << "-shm";
        QTest::newRow("database refused") << "History";
    }
    void databaseTraceMovesWithCompanions()
    {
        QFETCH(QString, refused);
        TrashUndo::resetShared();
        // The bin must be in place before the move; it is taken out again at the end so that later
        // tests get the usual one.
        Service<TrashBin>::set(std::make_unique<PickyTrashBin>(refused));
        FixtureTree tree = homeTree();
        const QString db = tree.file(".config/google-chrome/Default/History", "db");
        tree.file(".config/google-chrome/Default/History-wal", "wal");
        tree.file(".config/google-chrome/Default/History-shm", "shm");
        // Starts with the database's name like the others, but is no companion: only -wal and -shm
        // count, and this file must stay put in every row.
        tree.file(".config/google-chrome/Default/History-other", "unrelated");
        QCOMPARE(TraceTrash::companions(db), (QStringList{db + "-wal", db + "-shm"}));

        const bool moved = TraceTrash::moveToTrash(db, QStringLiteral("Privacy"));
        QCOMPARE(moved, refused.isEmpty());
        // Lets events queued by the move be delivered before the files and the undo state are
        // looked at.
        QCoreApplication::processEvents();
        QCOMPARE(readAll(db + "-other"), QByteArray("unrelated"));
        const QDir trashFiles(Folders::appSupport() + "/Trash/files");
        if (!moved) {
            QCOMPARE(readAll(db), QByteArray("db"));
            QCOMPARE(readAll(db + "-wal"), QByteArray("wal"));
            QCOMPARE(readAll(db + "-shm"), QByteArray("shm"));
            // Hidden entries are included, so that a dot file left behind would also be noticed.
            // The info folder is checked too, as the freedesktop Trash keeps a record there for
            // each file in files.
            QVERIFY(trashFiles.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
            QVERIFY(QDir(Folders::appSupport() + "/Trash/info").isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
            QVERIFY(!TrashUndo::shared().canUndo());
        } else {
            QVERIFY(!QFile::exists(db) && !QFile::exists(db + "-wal") && !QFile::exists(db + "-shm"));
            // Pending moves are committed before the operations are counted: one operation with
            // three entries, for the database, -wal and -shm.
            TrashUndo::shared().commitPending();
            QCOMPARE(TrashUndo::shared().operations().size(), 1);
            QCOMPARE(TrashUndo::shared().operations().first().entries.size(), 3);
            QCOMPARE(TrashUndo::shared().operations().first().label, QStringLiteral("Privacy"));
            TrashUndo::shared().undoLast();
            QCOMPARE(readAll(db), QByteArray("db"));
            QCOMPARE(readAll(db + "-wal"), QByteArray("wal"));
            QCOMPARE(readAll(db + "-shm"), QByteArray("shm"));
        }
        Service<TrashBin>::set(nullptr);
        TrashUndo::resetShared();
    }

    // A trace of several parts moves in one batch, each database with its companions;
    // when one part will not move, none does.
    void severalPartsMoveTogether_data()
    {
        QTest::addColumn<QString>("refused");
        QTest::newRow("all move") << QString();
        // The ending matches the folder's own path. The folder is listed last in the move, after
        // the database, so the database and its companion must also end up in their places.
        QTest::newRow("folder refused") << "sessionstore-backups";
    }
    void severalPartsMoveTogether()
    {
        QFETCH(QString, refused);
        TrashUndo::resetShared();
        Service<TrashBin>::set(std::make_unique<PickyTrashBin>(refused));
        FixtureTree tree = homeTree();
        const QString db = tree.file("profile/webappsstore.sqlite", "db");
        tree.file("profile/webappsstore.sqlite-wal", "wal");
        // Drops the last path component, leaving the sessionstore-backups folder, which is moved
        // as one part.
        const QString backups = tree.file("profile/sessionstore-backups/recovery.jsonlz4", "r").section('/', 0, -2);
        const QString gone = tree.path("profile/sessionstore.jsonlz4"); // not there: passed over
        const bool moved = TraceTrash::moveToTrash(QStringList{db, gone, backups}, QStringLiteral("Privacy"));
        QCOMPARE(moved, refused.isEmpty());
        QCoreApplication::processEvents();
        if (!moved) {
            QCOMPARE(readAll(db), QByteArray("db"));
            QCOMPARE(readAll(db + "-wal"), QByteArray("wal"));
            QCOMPARE(readAll(backups + "/recovery.jsonlz4"), QByteArray("r"));
            QVERIFY(!TrashUndo::shared().canUndo());
        } else {
            QVERIFY(!QFile::exists(db) && !QFile::exists(db + "-wal") && !QFile::exists(backups));
            TrashUndo::shared().commitPending();
            QCOMPARE(TrashUndo::shared().operations().size(), 1);
            // The database, its -wal and the backups folder make three entries; the missing file
            // adds none and doesn't make the move fail.
            QCOMPARE(TrashUndo::shared().operations().first().entries.size(), 3);
        }
        // One missing part is passed over, but when all are missing nothing can be moved and the
        // call reports failure.
        QVERIFY(!TraceTrash::moveToTrash(QStringList{gone, gone + "2"}, QStringLiteral("Privacy")));
        Service<TrashBin>::set(nullptr);
        TrashUndo::resetShared();
    }

    // A trace that is no database (or a folder) moves alone.
    void plainTraceMovesAlone()
    {
        TrashUndo::resetShared();
        FixtureTree tree = homeTree();
        tree.file(".cache/google-chrome/Default/Cache/data_0", "x");
        tree.file(".cache/google-chrome-wal", "not a companion of a folder");
        QVERIFY(TraceTrash::companions(tree.path(".cache/google-chrome")).isEmpty());
        QVERIFY(TraceTrash::moveToTrash(tree.path(".cache/google-chrome"), QStringLiteral("Privacy")));
        QVERIFY(QFile::exists(tree.path(".cache/google-chrome-wal")));
        QCoreApplication::processEvents();
        TrashUndo::shared().commitPending();
        QCOMPARE(TrashUndo::shared().operations().first().entries.size(), 1);
        TrashUndo::resetShared();
    }
};

// The moc file is included after the class because a class with Q_OBJECT declared in a .cpp file
// needs its generated code in the same translation unit.
BRINMOOR_TEST_MAIN(TestPrivacyScanner)
#include "tst_privacy_scanner.moc"
