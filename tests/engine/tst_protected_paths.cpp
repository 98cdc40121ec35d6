/*
 * Checks which paths count as protected from removal and which files count as junk, largely
 * through tables of paths with expected answers. Two entrances are tested: isProtectedPath works
 * for the sandbox's home folder and the files in it, while ProtectedPathRules takes any home as an
 * argument, which allows homes below /var or behind a link. Tests that need links or a
 * user-dirs.dirs file create them on disk first and ask afterwards, since the answer depends on
 * what is there at that moment. The junk checks at the end go by the path text and need no files.
 */
#include "TestMain.h"

#include "FixtureTree.h"
#include "engine/ProtectedPaths.h"
#include "platform/Folders.h"

#include <QDir>
#include <QTemporaryDir>

class TestProtectedPaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before each data row, not just once per slot. The row "no file" in
    // namedUserFolders writes nothing and relies on the user-dirs.dirs of earlier rows being gone.
    void init() { TestSandbox::current()->reset(); }

    void ruleTable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isProtected");

        QTest::newRow("system") << "/System" << true;
        QTest::newRow("system below, other case") << "/system/library/coreservices" << true;
        QTest::newRow("usr upper case") << "/USR/local" << true;
        // A location covers itself and what lies below it, compared by whole components. A plain
        // prefix test would take /SystemData for something inside /System.
        QTest::newRow("no component boundary") << "/SystemData" << false;
        QTest::newRow("library lookalike") << "/LibraryX/Fonts" << false;
        // The root contains every protected location but is not one itself; the rules look from a
        // location downwards, not up.
        QTest::newRow("root folder") << "/" << false;
        QTest::newRow("home of all users") << "/home" << false;
        QTest::newRow("temporary folder") << "/tmp/x" << false;
        // Repeated and trailing slashes have to be removed before comparing: this is /etc/passwd,
        // which lies below /etc.
        QTest::newRow("trailing and repeated slashes") << "//etc//passwd/" << true;
        QTest::newRow("boot") << "/boot/vmlinuz" << true;
        QTest::newRow("proc") << "/proc/1/status" << true;
        QTest::newRow("sys") << "/sys/class" << true;
        QTest::newRow("run") << "/run/user/1000" << true;
        QTest::newRow("drives folder") << "/run/media" << true;
        // Files on mounted drives are open although /run is protected. The opening starts below
        // /run/media, so that folder itself stays protected, and /run/mediax doesn't match it and
        // falls back to the rule for /run.
        QTest::newRow("file on a drive") << "/run/media/me/Disk/setup.deb" << false;
        QTest::newRow("drive lookalike") << "/run/mediax/me/Disk" << true;
        QTest::newRow("root's home") << "/root" << true;
        QTest::newRow("lib64") << "/lib64/ld.so" << true;
        QTest::newRow("snap") << "/snap/core" << true;
        // A path that can't be placed counts as protected. Empty and relative paths depend on a
        // working folder the rules don't know, so the answer is the one that prevents removal.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("relative") << "Documents/a.txt" << true;
        QTest::newRow("dot relative") << "./x" << true;

        QTest::newRow("home") << "~" << false;
        QTest::newRow("downloads") << "~/Downloads" << false;
        QTest::newRow("home library") << "~/Library" << false;
        QTest::newRow("caches") << "~/Library/Caches" << false;
        QTest::newRow("documents") << "~/Documents" << true;
        QTest::newRow("a document") << "~/Documents/report.pdf" << true;
        QTest::newRow("ssh key") << "~/.ssh/config" << true;
        QTest::newRow("mail store") << "~/Library/Mail/V10" << true;
        // Case is ignored below the home folder too, as it is for the system folders above.
        QTest::newRow("keychains lower case") << "~/library/keychains/login.keychain" << true;
        QTest::newRow("desktop keyring") << "~/.local/share/keyrings/login.keyring" << true;
        // Only certain folders below ~/.local/share are protected. Covering the whole of it would
        // also lock the Trash.
        QTest::newRow("desktop trash") << "~/.local/share/Trash/files/a" << false;
        QTest::newRow("pictures") << "~/Pictures" << true;
        QTest::newRow("pictures lookalike") << "~/PicturesOld" << false;
        // Dot-dot is resolved before the comparison, in both directions: this row ends in
        // Documents and is protected, the next one leaves Documents and is not.
        QTest::newRow("dot-dot into documents") << "~/Downloads/../Documents/a.txt" << true;
        QTest::newRow("dot-dot out of documents") << "~/Documents/../Downloads/a.txt" << false;
        // An exception inside a protected container: Caches and its content are released, while
        // the neighbouring Preferences stay protected. The exception also ends at a component
        // boundary, so CachesX gets nothing from it.
        QTest::newRow("mail cache released") << "~/Library/Containers/com.apple.mail/Data/Library/Caches/x" << false;
        QTest::newRow("mail cache itself") << "~/Library/Containers/com.apple.mail/Data/Library/Caches" << false;
        QTest::newRow("mail preferences") << "~/Library/Containers/com.apple.mail/Data/Library/Preferences" << true;
        QTest::newRow("mail cache lookalike") << "~/Library/Containers/com.apple.mail/Data/Library/CachesX" << true;
        QTest::newRow("photos cache") << "~/Library/Containers/com.apple.Photos/Data/Library/Caches/a" << false;
        QTest::newRow("videos") << "~/Videos/clip.mp4" << true;
        QTest::newRow("thunderbird mail") << "~/.thunderbird/abc.default/ImapMail/INBOX" << true;
        QTest::newRow("evolution mail") << "~/.local/share/evolution/mail/local" << true;
        QTest::newRow("thunderbird snap mail") << "~/snap/thunderbird/common/.thunderbird/p/ImapMail" << true;
        QTest::newRow("kmail store") << "~/.local/share/local-mail/inbox/cur/1" << true;
        QTest::newRow("kde wallet") << "~/.local/share/kwalletd/kdewallet.kwl" << true;
        QTest::newRow("firefox snap cache") << "~/snap/firefox/common/.cache/mozilla/firefox/p/cache2" << false;
        QTest::newRow("thunderbird cache") << "~/.cache/thunderbird/abc.default/cache2" << false;
        // The mail store below ~/.local/share/evolution is protected, but the folder of the same
        // program below ~/.cache is not, so a program's name alone must not decide.
        QTest::newRow("evolution cache") << "~/.cache/evolution/mail" << false;
        QTest::newRow("browser profile") << "~/.mozilla/firefox/abc.default/places.sqlite" << false;
        QTest::newRow("chrome profile") << "~/.config/google-chrome/Default/History" << false;
    }

    void ruleTable()
    {
        QFETCH(QString, path);
        QFETCH(bool, isProtected);
        QCOMPARE(isProtectedPath(path), isProtected);
        // The same path written out in full gives the same answer.
        if (path.startsWith('~'))
            QCOMPARE(isProtectedPath(Folders::home() + path.mid(1)), isProtected);
    }

    // The user's folders as the desktop names them in user-dirs.dirs.
    void namedUserFolders_data()
    {
        QTest::addColumn<QByteArray>("userDirs");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isProtected");
        const QByteArray german = "# written by xdg-user-dirs-update\n"
                                  "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                  "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                                  "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n"
                                  "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                  "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"
                                  "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                                  "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n";
        QTest::newRow("documents") << german << "~/Dokumente/Vertrag.pdf" << true;
        QTest::newRow("desktop") << german << "~/Schreibtisch" << true;
        QTest::newRow("music") << german << "~/Musik/a.ogg" << true;
        QTest::newRow("pictures") << german << "~/Bilder/x.jpg" << true;
        QTest::newRow("other case") << german << "~/bilder/x.jpg" << true;
        // The file names this folder as well, but not every key leads to protection: downloads,
        // templates and the public share stay open.
        QTest::newRow("downloads stay open") << german << "~/Downloads/a.deb" << false;
        QTest::newRow("templates stay open") << german << "~/Vorlagen/a" << false;
        // Names from the file add to the built-in ones and don't replace them, so ~/Documents is
        // still protected when the file says Dokumente.
        QTest::newRow("the part's own names stay") << german << "~/Documents/a" << true;
        // A null array means that no file is written. Dokumente is then an ordinary folder, which
        // shows that the rows above get their answer from the file.
        QTest::newRow("no file") << QByteArray() << "~/Dokumente/a" << false;
        QTest::newRow("outside the home") << QByteArray("XDG_DOCUMENTS_DIR=\"/data/docs\"\n") << "/data/docs/a" << true;
        QTest::newRow("beside it") << QByteArray("XDG_DOCUMENTS_DIR=\"/data/docs\"\n") << "/data/docs2" << false;
        // The value is the home folder itself, which is how a folder is turned off in this file.
        // Taken literally, it would protect everything below home, including Downloads.
        QTest::newRow("turned off") << QByteArray("XDG_DESKTOP_DIR=\"$HOME/\"\n") << "~/Downloads/a" << false;
        // Taken literally, this would protect every path there is, so the entry has to be ignored.
        QTest::newRow("set to the root") << QByteArray("XDG_MUSIC_DIR=\"/\"\n") << "~/Downloads/a" << false;
        QTest::newRow("relative value") << QByteArray("XDG_MUSIC_DIR=\"Musik\"\n") << "~/Musik/a" << false;
        QTest::newRow("bare word") << QByteArray("XDG_MUSIC_DIR=$HOME/Musik\n") << "~/Musik/a" << true;
        // After the C++ escapes the file holds \"Filme\" with its backslashes; the reader must
        // drop those to arrive at the folder name with plain quotes.
        QTest::newRow("escaped quote") << QByteArray("XDG_VIDEOS_DIR=\"$HOME/Meine \\\"Filme\\\"\"\n")
                                       << "~/Meine \"Filme\"/a.mp4" << true;
        // A value without its closing quote is dropped as a whole, not read up to the end of the
        // line, while the bare word above is accepted.
        QTest::newRow("unclosed quote") << QByteArray("XDG_MUSIC_DIR=\"$HOME/Musik\n") << "~/Musik/a" << false;
        QTest::newRow("comment") << QByteArray("# XDG_DOCUMENTS_DIR=\"$HOME/Alt\"\n") << "~/Alt/a" << false;
        QTest::newRow("another key") << QByteArray("XDG_PUBLICSHARE_DIR=\"$HOME/Public\"\n") << "~/Public/a" << false;
        QTest::newRow("dot-dot into it") << german << "~/Downloads/../Bilder/x" << true;
    }

    void namedUserFolders()
    {
        QFETCH(QByteArray, userDirs);
        QFETCH(QString, path);
        QFETCH(bool, isProtected);
        if (!userDirs.isNull())
            FixtureTree(Folders::configHome()).file("user-dirs.dirs", userDirs);
        QCOMPARE(isProtectedPath(path), isProtected);
        if (path.startsWith('~'))
            QCOMPARE(isProtectedPath(Folders::home() + path.mid(1)), isProtected);
    }

    // Where a protected folder really lies when it is a link; a link that makes a user
    // folder the home folder itself protects no more than that folder's name.
    void linkedUserFolders()
    {
        FixtureTree home(Folders::home());
        // A second tree outside the home folder stands for another disk, so nothing in it is
        // protected by its own path.
        FixtureTree disk;
        home.file(".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                                            "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
        home.symlink("Bilder", disk.folder("photos"));
        // If this link were followed like the others, its target, the home folder, would become
        // protected with all its content. The checks on Downloads and .cache below would then
        // fail.
        home.symlink("Schreibtisch", Folders::home());
        home.symlink(".ssh", disk.folder("dotfiles/ssh"));
        QVERIFY(isProtectedPath(disk.path("photos/2024/a.jpg")));
        QVERIFY(isProtectedPath(disk.path("dotfiles/ssh/id_ed25519")));
        // Only the link's target is covered: dotfiles/ssh is protected, its parent dotfiles is
        // not.
        QVERIFY(!isProtectedPath(disk.path("dotfiles/vimrc")));
        QVERIFY(isProtectedPath(home.path("Schreibtisch")));
        QVERIFY(!isProtectedPath(home.path("Downloads/a.deb")));
        QVERIFY(!isProtectedPath(home.path(".cache/pip")));
        // A new file of named folders takes effect at once.
        home.file(".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n");
        // The link Bilder still exists and still points here, but the file no longer names it, so
        // its target loses the protection. An answer kept from the earlier checks would show up
        // here.
        QVERIFY(!isProtectedPath(disk.path("photos/2024/a.jpg")));
        QVERIFY(isProtectedPath(home.path("Fotos/a.jpg")));
    }

    void resolvedLinksAreJudged()
    {
        FixtureTree home(Folders::home());
        home.file("Documents/secret.txt", "x");
        home.folder("Downloads");
        home.folder("Work");
        const QString docsLink = home.symlink("Downloads/docs", home.path("Documents"));
        const QString workLink = home.symlink("Downloads/work", home.path("Work"));
        QVERIFY(isProtectedPath(docsLink));
        QVERIFY(isProtectedPath(docsLink + "/secret.txt"));
        // A path whose end doesn't exist can't be resolved as a whole. The link in its existing
        // part must still be followed, which leads into Documents.
        QVERIFY(isProtectedPath(docsLink + "/not-yet-there/x"));
        // The counterpart to the checks above: being a link is no reason for protection, only the
        // target is.
        QVERIFY(!isProtectedPath(workLink));
        // A link to a system folder.
        QVERIFY(isProtectedPath(home.symlink("Downloads/etc", "/etc")));
        // A released location stays released wherever its links point.
        home.folder("Library/Containers/com.apple.mail/Data/Library");
        const QString cache = home.symlink("Library/Containers/com.apple.mail/Data/Library/Caches",
                                           home.path("Documents"));
        QVERIFY(!isProtectedPath(cache));
        // This is the same file that was protected through docsLink above. The exception is
        // matched against the path as written and comes before the look at the link's target.
        QVERIFY(!isProtectedPath(cache + "/secret.txt"));
    }

    void homeBelowASystemFolder_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isProtected");
        QTest::newRow("home itself") << "/var/home/u" << "/var/home/u" << false;
        QTest::newRow("downloads") << "/var/home/u/Downloads/a" << "/var/home/u/Downloads/a" << false;
        QTest::newRow("via tilde") << "/var/home/u" << "~/Library/Caches" << false;
        QTest::newRow("documents") << "/var/home/u" << "/var/home/u/Documents/a" << true;
        QTest::newRow("ssh") << "/var/home/u" << "~/.ssh" << true;
        // Only the given home is carved out of /var; what lies beside it, including the folder of
        // all homes and other users' homes, remains protected.
        QTest::newRow("system beside it") << "/var/home/u" << "/var/lib/dpkg" << true;
        QTest::newRow("parent of homes") << "/var/home/u" << "/var/home" << true;
        QTest::newRow("other user's home") << "/var/home/u" << "/var/home/v/Downloads" << true;
        // /root is protected for ordinary users, as ruleTable shows, but here it is the home
        // itself, so the home's rules apply: the cache is open, Documents is not.
        QTest::newRow("root's cache") << "/root" << "/root/.cache/pip" << false;
        QTest::newRow("root's documents") << "/root" << "/root/Documents" << true;
    }

    void homeBelowASystemFolder()
    {
        QFETCH(QString, home);
        QFETCH(QString, path);
        QFETCH(bool, isProtected);
        // The tilde means this row's home, not the sandbox's, so it is written out before the
        // rules see the path.
        if (path.startsWith('~'))
            path = home + path.mid(1);
        const ProtectedPathRules rules(home);
        QCOMPARE(rules.isProtected(path), isProtected);
    }

    void homeReachedThroughALink()
    {
        // The home folder as the environment gives it is a link to the real folder.
        FixtureTree tree;
        const QString real = tree.folder("real/u");
        const QString linked = tree.symlink("users", tree.path("real"));
        // The rules get the home as linked/u although the folder really is real/u. Both spellings
        // must give the same answers, for protected folders as well as for released ones.
        const ProtectedPathRules rules(linked + "/u");
        QVERIFY(rules.isProtected(real + "/Documents/a"));
        QVERIFY(rules.isProtected(linked + "/u/Documents/a"));
        QVERIFY(!rules.isProtected(real + "/Downloads/a"));
        QVERIFY(!rules.isProtected(real + "/Library/Containers/com.apple.mail/Data/Library/Caches/x"));
    }

    void homeLinkedIntoASystemFolder()
    {
        // /home/u where /home links to a folder below /var: the real folder is the home.
        QTemporaryDir var("/var/tmp/brinmoor-test-XXXXXX");
        if (!var.isValid())
            QSKIP("no writable /var/tmp here");
        QDir().mkpath(var.path() + "/home/u");
        FixtureTree tree;
        const QString linkedHomes = tree.symlink("home", var.path() + "/home");
        const ProtectedPathRules rules(linkedHomes + "/u");
        QVERIFY(!rules.isProtected(linkedHomes + "/u/Downloads/a"));
        // Written out, this path is below /var and would be protected by that rule. It stays open
        // because the home is also recognised by its resolved path.
        QVERIFY(!rules.isProtected(var.path() + "/home/u/Downloads/a"));
        QVERIFY(!rules.isProtected(var.path() + "/home/u"));
        QVERIFY(rules.isProtected(linkedHomes + "/u/Documents/a"));
        QVERIFY(rules.isProtected(var.path() + "/home/u/.ssh"));
        QVERIFY(rules.isProtected(var.path() + "/home/v/Downloads"));
        // By name this lies outside any system folder; only following the link shows that it is
        // below /var. It is another user's home, so the exemption for u doesn't cover it.
        QVERIFY(rules.isProtected(linkedHomes + "/v"));
    }

    void listsAsBuilt()
    {
        const ProtectedPathRules rules("/Users/u");
        QCOMPARE(rules.locations().first(), "/System");
        QVERIFY(rules.locations().contains("/Users/u/Library/Application Support/com.apple.TCC"));
        QVERIFY(rules.locations().contains("/Users/u/.local/share/keyrings"));
        QVERIFY(!rules.locations().contains("/Users/u"));
        // An exact count, so a new exception in the rules makes this fail until the number is
        // changed on purpose.
        QCOMPARE(rules.exceptions().size(), 2);
    }

    void junkClassifiers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isJunk");
        QTest::addColumn<QString>("reason");
        QTest::newRow("log upper case") << "/x/Report.LOG" << true << "log";
        QTest::newRow("iso upper case") << "/x/setup.ISO" << true << "installer";
        QTest::newRow("pkg") << "/x/tool.pkg" << true << "installer";
        QTest::newRow("dmg") << "/x/App.dmg" << true << "installer";
        QTest::newRow("partial chrome") << "/x/a.crdownload" << true << "partial download";
        QTest::newRow("partial safari") << "/x/a.download" << true << "partial download";
        QTest::newRow("tmp") << "/x/a.tmp" << true << "partial download";
        QTest::newRow("under caches") << "/home/u/Library/Caches/app/blob.bin" << true << "cache";
        // Anything below a logs folder is reported as "cache"; the reason "log" comes from the
        // file's extension, which this one lacks.
        QTest::newRow("under logs, no log extension") << "/home/u/Library/Logs/app/output.txt" << true << "cache";
        QTest::newRow("finder metadata") << "/x/.DS_Store" << true << "finder metadata";
        // The metadata name is matched with exact case, unlike the extensions, where .LOG and .ISO
        // count as well.
        QTest::newRow("metadata other case") << "/x/.ds_store" << false << "cache";
        // "cache" is also what junkReason returns for a file that isn't junk, so the reason means
        // something only together with isLikelyJunkFile.
        QTest::newRow("archive") << "/x/archive.zip" << false << "cache";
        // The extension is taken from the last component only, so the dot in the folder name x.log
        // has no effect.
        QTest::newRow("dot in folder only") << "/x.log/file" << false << "cache";
        QTest::newRow("caches folder itself") << "/home/u/Library/Caches" << false << "cache";
        // The Linux counterparts: packages and images, the cache folder, applications' logs.
        QTest::newRow("deb") << "/x/tool_1.0_amd64.deb" << true << "installer";
        QTest::newRow("rpm") << "/x/tool-1.0.x86_64.rpm" << true << "installer";
        QTest::newRow("AppImage") << "/x/Tool.AppImage" << true << "installer";
        QTest::newRow("flatpakref") << "/x/org.tool.flatpakref" << true << "installer";
        QTest::newRow("snap") << "/x/tool_1.snap" << true << "installer";
        QTest::newRow("disk image") << "/x/raspios.img" << true << "installer";
        QTest::newRow("under XDG cache") << Folders::cacheHome() + "/app/blob.bin" << true << "cache";
        // As with Library/Caches, the folder itself is not junk, only what it contains.
        QTest::newRow("XDG cache itself") << Folders::cacheHome() << false << "cache";
        QTest::newRow("state logs") << Folders::stateHome() + "/app/logs/run.txt" << true << "cache";
        QTest::newRow("config log") << Folders::configHome() + "/app/log/run.txt" << true << "cache";
        QTest::newRow("config settings") << Folders::configHome() + "/app/settings.json" << false << "cache";
        // A log folder counts only directly inside an application's folder. Here data lies between
        // the two, so the file is not taken for a log.
        QTest::newRow("logs folder too deep") << Folders::configHome() + "/app/data/logs/x" << false << "cache";
    }

    void junkClassifiers()
    {
        QFETCH(QString, path);
        QFETCH(bool, isJunk);
        QFETCH(QString, reason);
        QCOMPARE(isLikelyJunkFile(path), isJunk);
        QCOMPARE(junkReason(path), reason);
    }
};

BRINMOOR_TEST_MAIN(TestProtectedPaths)
#include "tst_protected_paths.moc"
