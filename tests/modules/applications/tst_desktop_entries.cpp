#include "TestMain.h"

#include "AppFixtures.h"
#include "FakeCommandRunner.h"
#include "modules/applications/DesktopEntries.h"
#include "modules/applications/LeftoverFinder.h"
#include "modules/applications/UninstallerViewModel.h"
#include "engine/ProgressTracker.h"
#include "engine/TrashUndo.h"
#include "platform/CommandRunner.h"
#include "platform/Folders.h"
#include "settings/AppSettings.h"

#include <QMutex>
#include <QSignalSpy>

#include <sys/stat.h>

namespace {

QByteArray entry(const QString &name, const QString &extra = {}, const QString &type = "Application")
{
    QString text = "# a comment\n[Desktop Entry]\nType=" + type + "\n";
    if (!name.isNull())
        text += "Name=" + name + "\nName[de]=Deutsch\n";
    text += extra;
    text += "\n[Desktop Action New]\nName=Other group\n";
    return text.toUtf8();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

bool there(const QString &path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

qint64 allocated(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

// Flatpak as the tests see it: records each call and removes the application folder
// when told to succeed.
class FakeFlatpak : public CommandRunner
{
public:
    CommandResult run(const QString &program, const QStringList &arguments, double timeoutSeconds) override
    {
        QMutexLocker lock(&mutex);
        calls.append(QStringList{program} + arguments);
        Q_UNUSED(timeoutSeconds);
        if (!succeed)
            return CommandResult{QString(), 1};
        QDir(removes).removeRecursively();
        return CommandResult{QString(), 0};
    }
    QMutex mutex;
    QList<QStringList> calls;
    bool succeed = true;
    QString removes;
};

} // namespace

// The programs of the desktop's menu as applications: listing, reading, leftovers and
// removal, on folders of the sandbox that stand for the machine's.
class TestDesktopEntries : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }
    DesktopEntries::Locations locs;
    std::unique_ptr<AppRootsFixture> roots;

    QString userApps() const { return locs.applicationFolders[0]; }
    QString systemApps() const { return locs.applicationFolders[1]; }

private slots:
    void initTestCase() { TestSandbox::installFakeServices(); }

    void init()
    {
        TestSandbox::current()->reset();
        AppSettings::shared().setLanguage("en");
        roots = std::make_unique<AppRootsFixture>(home() + "/none", home() + "/Applications");
        // The system's folders lie in a protected place (Documents), as /usr does.
        locs.applicationFolders = {home() + "/.local/share/applications", home() + "/Documents/usr/applications",
                                   home() + "/.local/share/flatpak/exports/share/applications",
                                   home() + "/snapd/applications"};
        locs.userFlatpakApps = home() + "/.local/share/flatpak/app";
        locs.systemFlatpakApps = home() + "/Documents/flatpak/app";
        locs.snapRoot = home() + "/snaproot";
        locs.snapDesktopFolder = home() + "/snapd/applications";
        DesktopEntries::setLocationsForTesting(locs);
        // No command of this machine runs (the update checks ask Flatpak and apt).
        Service<CommandRunner>::set(std::make_unique<ScriptedCommandRunner>());
    }

    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone();
        Service<CommandRunner>::set(nullptr);
        roots.reset();
        DesktopEntries::setLocationsForTesting(std::nullopt);
    }

    void parseGroup()
    {
        const auto keys = DesktopEntries::parseGroup(entry("Editor", "Exec=env LANG=C \"/opt/my editor/run\" %F\nNoDisplay=false"));
        QCOMPARE(keys.value("Name"), QString("Editor"));
        QVERIFY(!keys.contains("Name[de]"));
        QCOMPARE(keys.value("NoDisplay"), QString("false"));
        QVERIFY(!DesktopEntries::parseGroup("[Other]\nName=x\n").contains("Name"));
    }

    // Localized names: the program's language with the desktop's country first, then
    // the language alone, then the language of another country; else the plain name.
    void localizedName_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("language") << "Name[de]=Textbearbeitung\nName[fr]=Éditeur" << "de" << "Textbearbeitung";
        QTest::newRow("language and country")
            << "Name[de_AT]=Österreich\nName[de]=Deutsch\nName[de_CH]=Schweiz" << "de_CH" << "Schweiz";
        QTest::newRow("language before another country")
            << "Name[de_AT]=Österreich\nName[de]=Deutsch" << "de_DE" << "Deutsch";
        QTest::newRow("only another country") << "Name[de_DE]=Bildbetrachter" << "de" << "Bildbetrachter";
        QTest::newRow("encoding and modifier of the locale")
            << "Name[de_DE]=Bildbetrachter" << "de_DE.UTF-8@euro" << "Bildbetrachter";
        QTest::newRow("another language only") << "Name[fr]=Éditeur\nName[sr@latin]=Urednik" << "de" << "";
        QTest::newRow("a script variant is not the language") << "Name[sr@latin]=Urednik" << "sr" << "";
        QTest::newRow("other keys and groups")
            << "GenericName[de]=Editor\n[Desktop Action New]\nName[de]=Neues Fenster" << "de" << "";
    }
    void localizedName()
    {
        QFETCH(QString, keys);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        const QByteArray text = ("[Desktop Entry]\nType=Application\nName=Editor\n" + keys + "\n").toUtf8();
        QCOMPARE(DesktopEntries::localizedValue(text, "Name", locale), expected);
    }

    // The listing names each entry in the program's language, and again after a change.
    void entriesInProgramLanguage()
    {
        writeFile(systemApps() + "/viewer.desktop",
                  "[Desktop Entry]\nType=Application\nName=Image Viewer\nName[de_DE]=Bildbetrachter\n");
        writeFile(userApps() + "/plain.desktop", "[Desktop Entry]\nType=Application\nName=Plain\nName[fr]=Simple\n");
        auto names = [] {
            QStringList out;
            for (const auto &e : DesktopEntries::entries())
                out.append(e.name);
            return out;
        };
        AppSettings::shared().setLanguage("de");
        QCOMPARE(names(), (QStringList{"Plain", "Bildbetrachter"}));
        // Its leftovers are looked for under its desktop ID, never under a display name in
        // any language: a folder of that name need not be its.
        const auto viewer = DesktopEntries::appInfo(systemApps() + "/viewer.desktop");
        QVERIFY(viewer);
        QCOMPARE(viewer->name, QString("Bildbetrachter"));
        const QStringList candidates = DesktopEntries::leftoverCandidates(*viewer);
        QVERIFY2(candidates.contains(Folders::configHome() + "/viewer"), qPrintable(candidates.join(", ")));
        for (const QString &c : {QString("Bildbetrachter"), QString("Image Viewer"), QString("image viewer")})
            QVERIFY2(!candidates.contains(Folders::configHome() + "/" + c), qPrintable(candidates.join(", ")));
        AppSettings::shared().setLanguage("en");
        QCOMPARE(names(), (QStringList{"Plain", "Image Viewer"}));
    }

    // The panel's "Source": Flatpak, Snap, the distribution's package (an entry below the
    // system's /usr/share, or one a dpkg package lists) or the user's own.
    void source()
    {
        const QString root = home() + "/Documents/root";
        locs.systemRoot = root;
        locs.applicationFolders = {home() + "/.local/share/applications", root + "/usr/local/share/applications",
                                   root + "/usr/share/applications",
                                   home() + "/.local/share/flatpak/exports/share/applications",
                                   home() + "/snapd/applications"};
        DesktopEntries::setLocationsForTesting(locs);
        writeFile(root + "/usr/share/applications/org.distro.Viewer.desktop", entry("Viewer"));
        writeFile(root + "/usr/local/share/applications/local-tool.desktop", entry("Local Tool"));
        writeFile(root + "/usr/local/share/applications/owned.desktop", entry("Owned"));
        writeFile(root + "/var/lib/dpkg/info/other.list", "/usr/bin/other\n/usr/local/share/applications/owned.desktop.bak\n");
        writeFile(root + "/var/lib/dpkg/info/owned.list", "/.\n/usr/local/share/applications/owned.desktop\n/usr/bin/owned\n");
        writeFile(home() + "/bin/mine", QByteArray(100, 'x'));
        writeFile(userApps() + "/mine.desktop", entry("Mine", "Exec=" + home() + "/bin/mine"));
        writeFile(locs.userFlatpakApps + "/org.example.Paint/current/active/files/bin/paint", QByteArray(100, 'x'));
        writeFile(locs.applicationFolders[3] + "/org.example.Paint.desktop", entry("Paint", "X-Flatpak=org.example.Paint"));
        writeFile(locs.snapRoot + "/chat/current/meta/snap.yaml", "name: chat\nversion: '1.4'\n");
        writeFile(locs.snapDesktopFolder + "/chat_chat.desktop", entry("Chat"));

        UninstallerViewModel vm;
        vm.loadApps();
        QTRY_COMPARE_WITH_TIMEOUT(vm.stateName(), QString("ready"), 10000);
        QHash<QString, QString> sources;
        for (const InstalledApp &a : vm.apps())
            sources.insert(a.name, vm.appForView(a).value("source").toString());
        const QHash<QString, QString> expected{{"Viewer", "distribution"}, {"Owned", "distribution"},
                                               {"Local Tool", "own"},      {"Mine", "own"},
                                               {"Paint", "flatpak"},       {"Chat", "snap"}};
        QCOMPARE(sources, expected);
    }

    // The inventory's one reading of dpkg's lists says which of its entries a package
    // lists: the lists are not read again for each of them. An entry the inventory did
    // not read them for is looked up when asked.
    void distributionEntriesFromTheInventory()
    {
        const QString root = home() + "/Documents/root";
        locs.systemRoot = root;
        locs.applicationFolders = {home() + "/.local/share/applications", root + "/usr/local/share/applications"};
        DesktopEntries::setLocationsForTesting(locs);
        const QString folder = root + "/usr/local/share/applications/";
        for (const QString name : {"owned", "own", "later"})
            writeFile(folder + name + ".desktop", entry(name));
        writeFile(root + "/var/lib/dpkg/info/owned.list", "/usr/local/share/applications/owned.desktop\n");
        DesktopEntries::readPackageRecords({folder + "owned.desktop", folder + "own.desktop"});
        // The lists as they are after the inventory.
        QVERIFY(QFile::remove(root + "/var/lib/dpkg/info/owned.list"));
        writeFile(root + "/var/lib/dpkg/info/all.list",
                  "/usr/local/share/applications/own.desktop\n/usr/local/share/applications/later.desktop\n");
        QVERIFY(DesktopEntries::isDistributionEntry(folder + "owned.desktop"));
        QVERIFY(!DesktopEntries::isDistributionEntry(folder + "own.desktop"));
        QVERIFY(DesktopEntries::isDistributionEntry(folder + "later.desktop"));
    }

    // An entry of a distribution package shows the package's figures, as dpkg records
    // them: its "Installed-Size" and its version without the epoch. An entry no installed
    // package plainly owns keeps the size of the program it runs and has no version.
    void packageFigures_data()
    {
        QTest::addColumn<QString>("list");      // the list naming chromium.desktop ("" for none)
        QTest::addColumn<QByteArray>("status"); // chromium's stanzas (null: no status file at all)
        QTest::addColumn<qint64>("size");       // -1: the program's size
        QTest::addColumn<QString>("version");   // null: none
        QTest::addColumn<bool>("firefoxFound");
        QTest::addColumn<QString>("twist"); // what else is wrong with dpkg's records

        const QByteArray installed = "Package: chromium\nStatus: install ok installed\nPriority: optional\n"
                                     "Installed-Size: 250000\nArchitecture: amd64\nVersion: 1:120.0.6099.224-1~deb12u1\n"
                                     "Depends: chromium-common (= 1:120.0.6099.224-1~deb12u1)\nDescription: web browser\n"
                                     " Chromium is an open-source browser.\n .\n More text.\n";
        const QString version = "120.0.6099.224-1~deb12u1";
        QTest::newRow("package found") << "chromium" << installed << qint64(250000) * 1024 << version << true << QString();
        QTest::newRow("multi-arch list") << "chromium:amd64" << installed << qint64(250000) * 1024 << version << true << QString();
        QTest::newRow("list of another architecture") << "chromium:i386" << installed << qint64(-1) << QString() << true << QString();
        QTest::newRow("held package")
            << "chromium" << QByteArray(installed).replace("install ok", "hold ok") << qint64(250000) * 1024 << version << true << QString();
        QTest::newRow("owned by no package") << "" << installed << qint64(-1) << QString() << true << QString();
        QTest::newRow("package not installed")
            << "chromium" << QByteArray(installed).replace("install ok installed", "deinstall ok config-files") << qint64(-1)
            << QString() << true << QString();
        QTest::newRow("no epoch")
            << "chromium" << QByteArray(installed).replace("Version: 1:", "Version: ") << qint64(250000) * 1024 << version << true << QString();
        // Two records run together (a blank line lost): neither is trusted.
        QTest::newRow("garbled stanza")
            << "chromium" << QByteArray(installed).replace("Depends:", "Package: chromium-common\nVersion: 9.9\nDepends:")
            << qint64(-1) << QString() << true << QString();
        QTest::newRow("line that is no field")
            << "chromium" << QByteArray(installed).replace("Description: web browser\n", "web browser\n") << qint64(-1)
            << QString() << true << QString();
        QTest::newRow("size that is no number")
            << "chromium" << QByteArray(installed).replace("250000", "lots") << qint64(-1) << version << true << QString();
        QTest::newRow("status missing") << "chromium" << QByteArray() << qint64(-1) << QString() << false << QString();
        // Links are never followed, and a file two installed packages list is neither's.
        QTest::newRow("list is a link") << "chromium" << installed << qint64(-1) << QString() << true << "list link";
        QTest::newRow("status is a link") << "chromium" << installed << qint64(-1) << QString() << false << "status link";
        QTest::newRow("two installed packages list it") << "chromium" << installed << qint64(-1) << QString() << true << "second owner";
        QTest::newRow("status empty") << "chromium" << QByteArray("") << qint64(-1) << QString() << false << QString();
    }

    void packageFigures()
    {
        QFETCH(QString, list);
        QFETCH(QByteArray, status);
        QFETCH(qint64, size);
        QFETCH(QString, version);
        QFETCH(bool, firefoxFound);
        QFETCH(QString, twist);

        const QString root = home() + "/Documents/root";
        locs.systemRoot = root;
        locs.applicationFolders = {home() + "/.local/share/applications", root + "/usr/share/applications",
                                   home() + "/.local/share/flatpak/exports/share/applications", home() + "/snapd/applications"};
        DesktopEntries::setLocationsForTesting(locs);
        // The launchers run small wrappers, as the distribution's browsers do.
        writeFile(root + "/usr/bin/chromium", QByteArray(8000, 'c'));
        writeFile(root + "/usr/bin/firefox-esr", QByteArray(500, 'f'));
        writeFile(root + "/usr/share/applications/chromium.desktop", entry("Chromium", "Exec=" + root + "/usr/bin/chromium %U"));
        writeFile(root + "/usr/share/applications/firefox-esr.desktop", entry("Firefox ESR", "Exec=" + root + "/usr/bin/firefox-esr %u"));
        const QString info = root + "/var/lib/dpkg/info/";
        writeFile(info + "chromium-common:amd64.list", "/.\n/usr\n/usr/share/applications\n/usr/lib/chromium/chrome\n");
        writeFile(info + "firefox-esr.list", "/.\n/usr/bin/firefox-esr\n/usr/share/applications/firefox-esr.desktop\n");
        if (!list.isEmpty())
            writeFile(info + list + ".list", "/.\n/usr/bin/chromium\n/usr/share/applications/chromium.desktop\n/usr/share/doc/chromium\n");
        if (status.isEmpty() && !status.isNull())
            writeFile(root + "/var/lib/dpkg/status", QByteArray());
        else if (!status.isNull())
            writeFile(root + "/var/lib/dpkg/status",
                      "Package: firefox-esr\nStatus: install ok installed\nInstalled-Size: 240000\nArchitecture: amd64\n"
                      "Version: 115.6.0esr-1~deb12u1\nDescription: Mozilla Firefox\n long text\n\n"
                      + status
                      + "\nPackage: chromium-common\nStatus: install ok installed\nInstalled-Size: 90000\n"
                        "Architecture: amd64\nVersion: 1:120.0-1\n");

        auto moveBehindLink = [&](const QString &path) {
            const QString elsewhere = home() + "/Documents/elsewhere/" + QFileInfo(path).fileName();
            QDir().mkpath(QFileInfo(elsewhere).absolutePath());
            QVERIFY(QFile::rename(path, elsewhere));
            QVERIFY(QFile::link(elsewhere, path));
        };
        if (twist == "list link")
            moveBehindLink(info + list + ".list");
        if (twist == "status link")
            moveBehindLink(root + "/var/lib/dpkg/status");
        if (twist == "second owner") {
            writeFile(info + "chromium-shell.list", "/.\n/usr/share/applications/chromium.desktop\n");
            QFile status(root + "/var/lib/dpkg/status");
            QVERIFY(status.open(QIODevice::Append));
            status.write("\nPackage: chromium-shell\nStatus: install ok installed\nInstalled-Size: 10\nVersion: 1.0\n");
        }

        UninstallerViewModel vm;
        vm.loadApps();
        QTRY_COMPARE_WITH_TIMEOUT(vm.stateName(), QString("ready"), 10000);
        QHash<QString, InstalledApp> byName;
        for (const InstalledApp &a : vm.apps())
            byName.insert(a.name, a);
        QVERIFY(byName.contains("Chromium") && byName.contains("Firefox ESR"));

        const InstalledApp chromium = byName.value("Chromium");
        QCOMPARE(chromium.sizeBytes, size >= 0 ? size : allocated(root + "/usr/bin/chromium"));
        QCOMPARE(chromium.version, version.isNull() ? std::optional<QString>() : std::optional<QString>(version));
        // The panel shows the same fields.
        const QVariantMap view = vm.appForView(chromium);
        QCOMPARE(view.value("hasVersion").toBool(), !version.isNull());
        QCOMPARE(view.value("version").toString(), version.isNull() ? QString() : version);

        const InstalledApp firefox = byName.value("Firefox ESR");
        QCOMPARE(firefox.sizeBytes, firefoxFound ? qint64(240000) * 1024 : allocated(root + "/usr/bin/firefox-esr"));
        QCOMPARE(firefox.version, firefoxFound ? std::optional<QString>("115.6.0esr-1~deb12u1") : std::optional<QString>());
        // Both stay the distribution's, whatever dpkg's records say.
        QCOMPARE(vm.appForView(chromium).value("source").toString(), QString("distribution"));
    }

    // A desktop file shipped in one package (the data) that runs a program of another
    // (the binaries) measures both packages; the program is found where its links lead
    // (the alternatives) and under the name dpkg lists it by (merged /usr).
    void packageFiguresCountTheProgramsPackage_data()
    {
        QTest::addColumn<QString>("programList"); // the package listing the program ("" for none)
        QTest::addColumn<QString>("listedAs");    // the name that list gives it
        QTest::addColumn<QByteArray>("programStatus");
        QTest::addColumn<qint64>("kib");

        const QByteArray vim = "Package: vim\nStatus: install ok installed\nInstalled-Size: 3800\nVersion: 2:9.0.1378-2\n";
        QTest::newRow("program in another package") << "vim" << "/usr/bin/vim.basic" << vim << qint64(245 + 3800);
        QTest::newRow("merged /usr spelling") << "vim" << "/bin/vim.basic" << vim << qint64(245 + 3800);
        QTest::newRow("program in the same package") << "vim-common" << "/usr/bin/vim.basic" << vim << qint64(245);
        QTest::newRow("program owned by no package") << "" << QString() << vim << qint64(245);
        QTest::newRow("program's package not installed")
            << "vim" << "/usr/bin/vim.basic" << QByteArray(vim).replace("install ok installed", "deinstall ok config-files")
            << qint64(245);
        QTest::newRow("link target listed, not the link")
            << "vim" << "/usr/bin/vim" << vim << qint64(245);
    }

    void packageFiguresCountTheProgramsPackage()
    {
        QFETCH(QString, programList);
        QFETCH(QString, listedAs);
        QFETCH(QByteArray, programStatus);
        QFETCH(qint64, kib);

        const QString root = home() + "/Documents/root";
        locs.systemRoot = root;
        locs.applicationFolders = {home() + "/.local/share/applications", root + "/usr/share/applications"};
        DesktopEntries::setLocationsForTesting(locs);
        writeFile(root + "/usr/bin/vim.basic", QByteArray(9000, 'v'));
        QDir().mkpath(root + "/etc/alternatives");
        QVERIFY(QFile::link(root + "/usr/bin/vim.basic", root + "/etc/alternatives/vim"));
        QVERIFY(QFile::link(root + "/etc/alternatives/vim", root + "/usr/bin/vim"));
        writeFile(root + "/usr/share/applications/vim.desktop", entry("Vim", "Exec=" + root + "/usr/bin/vim %F"));
        const QString info = root + "/var/lib/dpkg/info/";
        QByteArray common = "/.\n/usr/share/applications/vim.desktop\n";
        if (programList == "vim-common")
            common += listedAs.toUtf8() + "\n";
        writeFile(info + "vim-common.list", common);
        if (programList == "vim")
            writeFile(info + "vim.list", "/.\n" + listedAs.toUtf8() + "\n/usr/share/doc/vim\n");
        writeFile(root + "/var/lib/dpkg/status",
                  "Package: vim-common\nStatus: install ok installed\nInstalled-Size: 245\nVersion: 2:9.0.1378-2\n\n"
                      + programStatus);

        UninstallerViewModel vm;
        vm.loadApps();
        QTRY_COMPARE_WITH_TIMEOUT(vm.stateName(), QString("ready"), 10000);
        QCOMPARE(vm.apps().size(), 1);
        const InstalledApp app = vm.apps().constFirst();
        QCOMPARE(app.name, QString("Vim"));
        QCOMPARE(app.sizeBytes, kib * 1024);
        QCOMPARE(app.version, std::optional<QString>("9.0.1378-2"));
    }

    // The data of a removed Flatpak application and of a removed snap, found by the
    // Leftovers scan, go to the Trash and come back with undo, byte for byte.
    void packageDataToTrashAndBack()
    {
        TrashUndo::resetShared();
        ProgressTracker::resetShared();
        writeFile(locs.userFlatpakApps + "/org.example.Kept/current/active/files/bin/kept", QByteArray(10, 'k'));
        const QByteArray settings(5000, 's');
        writeFile(home() + "/.var/app/org.gone.Editor/config/editor/settings.ini", settings);
        writeFile(home() + "/.var/app/org.example.Kept/config/kept.ini", QByteArray(5000, 'k'));
        writeFile(home() + "/snap/gone/common/data.db", QByteArray(9000, 'd'));
        const QString editor = home() + "/.var/app/org.gone.Editor";
        const QString snap = home() + "/snap/gone";

        UninstallerViewModel vm;
        QSignalSpy scanned(&vm, &UninstallerViewModel::orphanScanChanged);
        vm.scanOrphans();
        QTRY_VERIFY(scanned.count() > 0 && !vm.isScanningLeftovers());
        QStringList found;
        for (const LeftoverItem &i : vm.orphanedLeftovers())
            found.append(i.path);
        found.sort();
        QCOMPARE(found, (QStringList{editor, snap}));

        QSignalSpy done(&vm, &UninstallerViewModel::orphansDeleted);
        vm.deleteOrphanIDs(found, /*shred=*/false);
        QTRY_COMPARE(done.count(), 1);
        QVERIFY(!there(editor) && !there(snap));
        QVERIFY(vm.orphanedLeftovers().isEmpty());
        QVERIFY(there(home() + "/.var/app/org.example.Kept"));

        QCoreApplication::sendPostedEvents();
        TrashUndo::shared().commitPending();
        TrashUndo::shared().undoLast();
        QTRY_VERIFY(there(editor) && there(snap));
        QFile back(editor + "/config/editor/settings.ini");
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), settings);
        TrashUndo::resetShared();
    }

    void listing()
    {
        writeFile(userApps() + "/org.example.Editor.desktop", entry("Editor"));
        writeFile(systemApps() + "/org.example.Editor.desktop", entry("System copy of Editor"));
        writeFile(userApps() + "/hidden-here.desktop", entry("Hidden", "Hidden=true"));
        writeFile(systemApps() + "/hidden-here.desktop", entry("Shown elsewhere")); // hidden by the user's
        writeFile(systemApps() + "/nodisplay.desktop", entry("Helper", "NoDisplay=true"));
        writeFile(systemApps() + "/link.desktop", entry("Link", {}, "Link"));
        writeFile(systemApps() + "/noname.desktop", entry(QString()));
        writeFile(systemApps() + "/kde/viewer.desktop", entry("Viewer"));
        writeFile(systemApps() + "/notes.txt", entry("Not an entry"));
        QVERIFY(::mkfifo(QFile::encodeName(systemApps() + "/fifo.desktop").constData(), 0600) == 0);
        writeFile(home() + "/elsewhere/real.desktop", entry("Linked"));
        QVERIFY(QFile::link(home() + "/elsewhere/real.desktop", systemApps() + "/linked.desktop"));

        QStringList found;
        for (const auto &e : DesktopEntries::entries())
            found.append(e.desktopID + "=" + e.name);
        QCOMPARE(found, (QStringList{"org.example.Editor=Editor", "kde-viewer=Viewer", "linked=Linked"}));
    }

    void flatpakAndSnap()
    {
        // A user's Flatpak application, exported twice (two launchers): listed once.
        const QString flatpakFolder = locs.userFlatpakApps + "/org.example.Paint";
        writeFile(flatpakFolder + "/current/active/files/share/metainfo/org.example.Paint.metainfo.xml",
                  "<component><releases><release version=\"3.2.1\" date=\"2026-01-01\"/><release version=\"3.2\"/></releases></component>");
        writeFile(flatpakFolder + "/x86_64/stable/abc/files/bin/paint", QByteArray(20000, 'x'));
        writeFile(locs.applicationFolders[2] + "/org.example.Paint.desktop", entry("Paint", "X-Flatpak=org.example.Paint"));
        writeFile(locs.applicationFolders[2] + "/org.example.Paint.Viewer.desktop", entry("Paint Viewer", "X-Flatpak=org.example.Paint"));
        // A snap exported under "<snap>_<app>.desktop".
        writeFile(locs.snapRoot + "/chat/current/meta/snap.yaml", "name: chat\nversion: '1.4'\n");
        writeFile(locs.snapDesktopFolder + "/chat_chat.desktop", entry("Chat"));
        // A plain entry whose program lies where "Exec" says.
        writeFile(home() + "/bin/tool", QByteArray(9000, 't'));
        writeFile(userApps() + "/tool.desktop", entry("Tool", "Exec=" + home() + "/bin/tool --x %U"));

        QStringList paths;
        for (const QUrl &u : AppEnumerator::appURLs())
            paths.append(u.toLocalFile());
        QCOMPARE(paths, (QStringList{userApps() + "/tool.desktop", flatpakFolder, locs.snapRoot + "/chat"}));

        const InstalledApp paint = AppEnumerator::appInfo(QUrl::fromLocalFile(flatpakFolder));
        QCOMPARE(paint.name, QString("Paint"));
        QCOMPARE(paint.bundleID, std::optional<QString>("org.example.Paint"));
        QCOMPARE(paint.version, std::optional<QString>("3.2.1"));
        QCOMPARE(paint.sizeBytes, roots->defaultSize); // measured as a folder
        QVERIFY(!paint.isFromAppStore);

        const InstalledApp chat = AppEnumerator::appInfo(QUrl::fromLocalFile(locs.snapRoot + "/chat"));
        QCOMPARE(chat.name, QString("Chat"));
        QCOMPARE(chat.bundleID, std::optional<QString>("chat"));
        QCOMPARE(chat.version, std::optional<QString>("1.4"));

        const InstalledApp tool = AppEnumerator::appInfo(QUrl::fromLocalFile(userApps() + "/tool.desktop"));
        QCOMPARE(tool.bundleID, std::optional<QString>("tool"));
        QVERIFY(!tool.version);
        QVERIFY(tool.sizeBytes >= 9000); // the program's size, not the entry's
    }

    void leftovers()
    {
        InstalledApp app;
        app.id = app.path = userApps() + "/org.example.Editor.desktop";
        app.name = "Editor";
        app.bundleID = "org.example.Editor";
        // The user's own entry for a program of the home folder.
        writeFile(home() + "/bin/editor", "x");
        writeFile(app.path, entry("Editor", "Exec=" + home() + "/bin/editor"));
        writeFile(home() + "/.config/org.example.Editor/settings.ini", "x");
        writeFile(home() + "/.local/share/editor/db", "x");
        writeFile(home() + "/.cache/Editor/blob", "x");
        writeFile(home() + "/.cache/other/blob", "x");
        QStringList found;
        for (const auto &l : LeftoverFinder::findLeftovers(app)) {
            found.append(l.path.mid(home().size() + 1));
            QCOMPARE(l.parentName, std::optional<QString>("Editor"));
            QVERIFY(l.parentInstalled);
        }
        found.sort();
        QCOMPARE(found, (QStringList{".cache/Editor", ".config/org.example.Editor", ".local/share/editor"}));

        // Folders every program shares never count, whatever the application is called.
        for (const QString &shared : QStringList{"applications", "Trash", "flatpak", "icons", "Brinmoor", "autostart"}) {
            InstalledApp named = app;
            named.name = shared;
            named.bundleID = shared;
            for (const QString &candidate : DesktopEntries::leftoverCandidates(named))
                QVERIFY2(!candidate.endsWith("/" + shared), qPrintable(candidate));
        }
        InstalledApp flatpak = app;
        flatpak.id = flatpak.path = locs.userFlatpakApps + "/org.example.Paint";
        flatpak.bundleID = "org.example.Paint";
        QVERIFY(DesktopEntries::leftoverCandidates(flatpak).contains(home() + "/.var/app/org.example.Paint"));
        InstalledApp odd = app;
        odd.bundleID = "../../etc";
        odd.name = "a/b";
        // Neither is one plain folder name: only the program's own name is looked for.
        for (const QString &candidate : DesktopEntries::leftoverCandidates(odd))
            QVERIFY2(candidate.endsWith("/editor", Qt::CaseInsensitive), qPrintable(candidate));

        // A launcher of a program that stays installed has no files of its own: what is
        // named like it belongs to that program. So for the user's copy of a system entry,
        // and for a launcher of a system program or of a program that is not there.
        writeFile(home() + "/Documents/usr/bin/editor", "x");
        for (const QString &exec : {home() + "/Documents/usr/bin/editor", QString("no-such-program-here"), QString()}) {
            writeFile(app.path, entry("Editor", exec.isEmpty() ? QString() : "Exec=" + exec));
            QVERIFY2(LeftoverFinder::findLeftovers(app).isEmpty(), qPrintable(exec));
        }
        writeFile(app.path, entry("Editor", "Exec=" + home() + "/bin/editor"));
        writeFile(systemApps() + "/org.example.Editor.desktop", entry("Editor"));
        QVERIFY(LeftoverFinder::findLeftovers(app).isEmpty());
    }

    // Uninstalling from the view model. The user's own entry goes to the Trash, with the
    // program it runs from the home folder and then its leftovers; a launcher whose
    // program stays installed (the user's copy of a system entry, or a launcher of a
    // system program) goes alone and takes no leftovers; the system's entry and a snap
    // are not offered; a Flatpak application is handed to Flatpak, and its leftovers go
    // to the Trash only when Flatpak removed it. The statistics count what went,
    // measured on disk.
    void uninstall_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("flatpakSucceeds");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("gone");
        QTest::addColumn<bool>("leftoversGo");
        QTest::addColumn<int>("listedAfter");
        QTest::newRow("user's own program") << "program" << true << true << true << true << 5;
        QTest::newRow("user's copy of a system entry") << "ownCopy" << true << true << true << false << 6;
        QTest::newRow("user's launcher of a system program") << "launcher" << true << true << true << false << 5;
        QTest::newRow("system's desktop file") << "system" << true << false << false << false << 6;
        QTest::newRow("flatpak removed") << "flatpak" << true << true << true << true << 5;
        QTest::newRow("flatpak refused") << "flatpak" << false << true << false << false << 6;
        QTest::newRow("snap") << "snap" << true << false << false << false << 6;
    }

    void uninstall()
    {
        QFETCH(QString, which);
        QFETCH(bool, flatpakSucceeds);
        QFETCH(bool, offered);
        QFETCH(bool, gone);
        QFETCH(bool, leftoversGo);
        QFETCH(int, listedAfter);
        TrashUndo::resetShared();
        ProgressTracker::resetShared();
        // The system's programs lie in a protected place, as /usr/bin does; the user's
        // own one in the home folder.
        const QString systemBrowser = home() + "/Documents/usr/bin/browser";
        writeFile(systemBrowser, QByteArray(300'000, 'b'));
        const QString userProgram = home() + "/bin/user-tool";
        writeFile(userProgram, QByteArray(9000, 't'));
        writeFile(userApps() + "/user.tool.desktop", entry("User Tool", "Exec=" + userProgram + " --flag %U"));
        writeFile(systemApps() + "/browser.desktop", entry("Browser", "Exec=" + systemBrowser + " %U"));
        writeFile(userApps() + "/browser.desktop", entry("Browser", "Exec=" + systemBrowser + " --incognito %U"));
        writeFile(userApps() + "/web-mail.desktop", entry("Web Mail", "Exec=" + systemBrowser + " --app=mail"));
        writeFile(systemApps() + "/system.tool.desktop", entry("System Tool", "Exec=" + systemBrowser));
        const QString flatpakFolder = locs.userFlatpakApps + "/org.example.Paint";
        writeFile(flatpakFolder + "/x86_64/stable/abc/files/bin/paint", "x");
        // Flatpak exports its entries as links into the application's folder.
        const QString exported = flatpakFolder + "/current/active/export/share/applications/org.example.Paint.desktop";
        writeFile(exported, entry("Paint", "X-Flatpak=org.example.Paint"));
        QDir().mkpath(locs.applicationFolders[2]);
        QVERIFY(QFile::link(exported, locs.applicationFolders[2] + "/org.example.Paint.desktop"));
        writeFile(locs.snapRoot + "/chat/current/meta/snap.yaml", "version: 1\n");
        writeFile(locs.snapDesktopFolder + "/chat_chat.desktop", entry("Chat"));
        struct Case
        {
            QString path;
            QStringList leftovers;
            QStringList ownFiles; // what uninstalling moves to the Trash besides the leftovers
        };
        const QHash<QString, Case> cases{
            // Tied to it by its desktop ID and its program's name.
            {"program", {userApps() + "/user.tool.desktop", {home() + "/.config/user.tool", home() + "/.cache/user-tool"},
                         {userApps() + "/user.tool.desktop", userProgram}}},
            {"ownCopy", {userApps() + "/browser.desktop",
                         {home() + "/.config/browser", home() + "/.local/share/browser", home() + "/.cache/Browser"},
                         {userApps() + "/browser.desktop"}}},
            {"launcher", {userApps() + "/web-mail.desktop", {home() + "/.config/web-mail"}, {userApps() + "/web-mail.desktop"}}},
            {"system", {systemApps() + "/system.tool.desktop", {home() + "/.config/system.tool"}, {}}},
            {"flatpak", {flatpakFolder, {home() + "/.var/app/org.example.Paint"}, {}}},
            {"snap", {locs.snapRoot + "/chat", {home() + "/snap/chat"}, {}}},
        };
        const Case c = cases.value(which);
        // A folder of the user's that only shares the display name belongs to no program.
        writeFile(home() + "/.cache/user tool/keep", "x");
        qint64 leftoverBytes = 0;
        for (const QString &leftover : c.leftovers) {
            writeFile(leftover + "/data", "x");
            leftoverBytes += allocated(leftover + "/data");
        }
        qint64 ownBytes = 0;
        for (const QString &file : c.ownFiles)
            ownBytes += allocated(file);
        if (which == "flatpak")
            ownBytes = roots->defaultSize; // the folder as measured when listed

        auto runner = std::make_unique<FakeFlatpak>();
        runner->succeed = flatpakSucceeds;
        runner->removes = flatpakFolder;
        FakeFlatpak *flatpak = runner.get();
        Service<CommandRunner>::set(std::move(runner));

        auto services = UninstallerViewModel::Services::standard();
        services.storeUpdates = noUpdates;
        services.feedUpdates = noUpdates;
        services.flatpakUpdates = noUpdates;
        services.packageUpdates = noUpdates;
        UninstallerViewModel vm(services);
        vm.loadApps();
        QTRY_COMPARE(vm.stateName(), QString("ready"));
        QCOMPARE(vm.apps().size(), 6);
        vm.toggleApp(c.path);
        QCOMPARE(vm.selectedAppIDList(), offered ? QStringList{c.path} : QStringList{});
        QCOMPARE(vm.uninstallPlan({c.path}).value("count").toInt(), offered ? 1 : 0);
        vm.uninstallApps({c.path});
        QTRY_COMPARE_WITH_TIMEOUT(vm.stateName(), QString("ready"), 10000);
        QTRY_VERIFY(!vm.isScanningLeftovers());
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents(); // the Trash moves are recorded here

        QCOMPARE(there(c.path), !gone);
        // What was offered and stayed is named.
        QCOMPARE(vm.notRemoved(), offered && !gone ? QStringList{"Paint"} : QStringList{});
        for (const QString &leftover : c.leftovers)
            QVERIFY2(there(leftover) == !leftoversGo, qPrintable(leftover));
        QCOMPARE(vm.apps().size(), listedAfter);
        if (which == "ownCopy") // the system's launcher shows again
            QVERIFY(std::any_of(vm.apps().cbegin(), vm.apps().cend(),
                                [&](const InstalledApp &a) { return a.path == systemApps() + "/browser.desktop"; }));
        QVERIFY(there(systemBrowser));

        // Whatever went is in the Trash, recoverable; nothing else went there.
        QStringList expectedInTrash;
        if (gone)
            expectedInTrash += c.ownFiles;
        if (leftoversGo)
            expectedInTrash += c.leftovers;
        expectedInTrash.sort();
        QStringList trashed;
        QList<TrashUndoEntry> entries;
        for (const auto &op : TrashUndo::shared().operations())
            entries += op.entries;
        if (const auto pending = TrashUndo::shared().pending())
            entries += pending->entries;
        for (const auto &e : entries)
            trashed.append(e.original);
        trashed.sort();
        QCOMPARE(trashed, expectedInTrash);

        QVERIFY(there(home() + "/.cache/user tool/keep"));
        // One record of everything that went: the application's own files and its leftovers.
        const qint64 ownItems = which == "flatpak" ? 1 : c.ownFiles.size();
        QCOMPARE(ProgressTracker::shared().totalFreed(), (gone ? ownBytes : 0) + (leftoversGo ? leftoverBytes : 0));
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), (gone ? ownItems : 0) + (leftoversGo ? c.leftovers.size() : 0));
        QCOMPARE(ProgressTracker::shared().sessions(), gone ? 1 : 0);
        if (which == "flatpak")
            QCOMPARE(flatpak->calls, (QList<QStringList>{{"flatpak", "uninstall", "--user", "--noninteractive", "-y", "org.example.Paint"}}));
        else
            QVERIFY(flatpak->calls.isEmpty());
        Service<CommandRunner>::set(nullptr);
    }

    // A launcher of the user's goes alone, leaving its program of the home folder and the
    // files named like it, when another launcher runs the same program, and when it named
    // a program elsewhere as the confirmation showed it and was changed since.
    void programStaysWithLauncher_data()
    {
        QTest::addColumn<QString>("otherLauncherExec"); // another launcher, "" for none
        QTest::addColumn<bool>("changedAfterListing");
        QTest::newRow("another launcher runs it") << "--safe" << false;
        QTest::newRow("changed after the listing") << "" << true;
    }

    void programStaysWithLauncher()
    {
        QFETCH(QString, otherLauncherExec);
        QFETCH(bool, changedAfterListing);
        TrashUndo::resetShared();
        const QString program = home() + "/Applications/Tool.AppImage";
        writeFile(program, QByteArray(9000, 't'));
        const QString systemProgram = home() + "/Documents/usr/bin/tool";
        writeFile(systemProgram, "x");
        const QString launcher = userApps() + "/tool.desktop";
        writeFile(launcher, entry("Tool", "Exec=" + (changedAfterListing ? systemProgram : program)));
        if (!otherLauncherExec.isEmpty())
            writeFile(userApps() + "/tool-safe.desktop", entry("Tool (safe mode)", "Exec=" + program + " " + otherLauncherExec));
        writeFile(home() + "/.config/tool/data", "x");
        auto services = UninstallerViewModel::Services::standard();
        services.storeUpdates = noUpdates;
        services.feedUpdates = noUpdates;
        services.flatpakUpdates = noUpdates;
        services.packageUpdates = noUpdates;
        UninstallerViewModel vm(services);
        vm.loadApps();
        QTRY_COMPARE(vm.stateName(), QString("ready"));
        if (changedAfterListing)
            writeFile(launcher, entry("Tool", "Exec=" + program));
        vm.uninstallApps({launcher});
        QTRY_COMPARE_WITH_TIMEOUT(vm.stateName(), QString("ready"), 10000);
        QTRY_VERIFY(!vm.isScanningLeftovers());
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(!there(launcher));
        QVERIFY(there(program));
        QVERIFY(there(home() + "/.config/tool"));
        QCOMPARE(vm.apps().size(), otherLauncherExec.isEmpty() ? 0 : 1);
    }

    // The user's own launcher "Notes" runs ~/bin/notes-app. Its leftovers are what is tied
    // to it (its desktop ID, its program's name), never ~/.config/Notes, the user's folder
    // that only shares the display name. The question lists each leftover with its size
    // and its own tick box; an unticked one stays. What went is recorded once, and the
    // result offers Undo, which puts everything back.
    void launcherLeftoversAreTiedToTheProgram_data()
    {
        QTest::addColumn<bool>("untickConfig");
        QTest::newRow("every leftover ticked") << false;
        QTest::newRow("one leftover unticked") << true;
    }
    void launcherLeftoversAreTiedToTheProgram()
    {
        QFETCH(bool, untickConfig);
        TrashUndo::resetShared();
        ProgressTracker::resetShared();
        const QString program = home() + "/bin/notes-app";
        writeFile(program, QByteArray(9000, 'n'));
        const QString launcher = userApps() + "/notes-app.desktop";
        writeFile(launcher, entry("Notes", "Exec=" + program + " %U"));
        const QString usersNotes = home() + "/.config/Notes";
        writeFile(usersNotes + "/shopping.txt", QByteArray(6000, 's'));
        writeFile(home() + "/.local/share/notes/journal.txt", "mine too");
        const QString config = home() + "/.config/notes-app";
        const QString cache = home() + "/.cache/notes-app";
        writeFile(config + "/settings.ini", QByteArray(5000, 'c'));
        writeFile(cache + "/index", QByteArray(20000, 'i'));

        auto services = UninstallerViewModel::Services::standard();
        services.storeUpdates = noUpdates;
        services.feedUpdates = noUpdates;
        services.flatpakUpdates = noUpdates;
        services.packageUpdates = noUpdates;
        UninstallerViewModel vm(services);
        vm.loadApps();
        QTRY_COMPARE(vm.stateName(), QString("ready"));
        QTRY_VERIFY(!vm.isScanningLeftovers());

        vm.askRemoval("apps", {launcher}, false);
        QCOMPARE(vm.removalQuestion().value("kind").toString(), QString("apps"));
        QTRY_VERIFY(!vm.removalQuestion().value("loading").toBool());
        QHash<QString, QVariantMap> rows;
        for (const QVariant &row : vm.removalQuestion().value("leftovers").toList())
            rows.insert(row.toMap().value("path").toString(), row.toMap());
        QCOMPARE(QSet<QString>(rows.keyBegin(), rows.keyEnd()), (QSet<QString>{config, cache}));
        QCOMPARE(rows.value(config).value("bytes").toLongLong(), allocated(config + "/settings.ini"));
        QCOMPARE(rows.value(cache).value("bytes").toLongLong(), allocated(cache + "/index"));
        QVERIFY(rows.value(config).value("ticked").toBool() && rows.value(cache).value("ticked").toBool());
        if (untickConfig) {
            vm.setQuestionLeftoverTicked(config, false);
            QCOMPARE(vm.removalQuestion().value("leftoverBytes").toLongLong(), allocated(cache + "/index"));
        }

        vm.uninstallApps({launcher});
        QTRY_COMPARE_WITH_TIMEOUT(vm.stateName(), QString("ready"), 10000);
        QTRY_VERIFY(!vm.isScanningLeftovers());
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();

        QVERIFY(!there(launcher));
        QVERIFY(!there(program));
        QVERIFY(!there(cache));
        QCOMPARE(there(config), untickConfig);
        QVERIFY(there(usersNotes + "/shopping.txt"));
        QVERIFY(there(home() + "/.local/share/notes/journal.txt"));
        const int items = untickConfig ? 3 : 4;
        QCOMPARE(ProgressTracker::shared().sessions(), 1);
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), items);
        const QVariantMap result = vm.removalResult();
        QCOMPARE(result.value("kind").toString(), QString("apps"));
        QCOMPARE(result.value("removed").toInt(), items);
        QVERIFY(result.value("canUndo").toBool());
        QVERIFY2(result.value("message").toString().startsWith(QString("Moved %1 items (").arg(items)),
                 qPrintable(result.value("message").toString()));
        QVERIFY(vm.removalQuestion().isEmpty());

        // Undo puts the launcher, its program and its leftovers back and takes the
        // figures back out of the statistics.
        vm.undoRemoval();
        QTRY_VERIFY(there(launcher));
        QVERIFY(there(program));
        QVERIFY(there(cache + "/index"));
        QCOMPARE(ProgressTracker::shared().totalFreed(), 0);
        QCOMPARE(vm.removalResult().value("kind").toString(), QString("undo"));
        QTRY_COMPARE_WITH_TIMEOUT(vm.stateName(), QString("ready"), 10000);
        QTRY_COMPARE(vm.apps().size(), 1);
    }

    // A dropped launcher or AppImage is treated as its row: the screen is handed the row
    // to ask about, and nothing is removed by the drop itself. A drop that matches no row
    // says so and removes nothing.
    void droppedLauncherIsItsRow_data()
    {
        QTest::addColumn<QString>("dropped"); // below the home folder
        QTest::addColumn<bool>("matches");
        QTest::newRow("the launcher itself") << ".local/share/applications/notes.desktop" << true;
        QTest::newRow("a copy of the launcher") << "Desktop/notes.desktop" << true;
        QTest::newRow("the AppImage it runs") << "Applications/Notes.AppImage" << true;
        QTest::newRow("an AppImage no launcher runs") << "Downloads/Other.AppImage" << false;
        QTest::newRow("a launcher of no listed program") << "Desktop/stranger.desktop" << false;
    }
    void droppedLauncherIsItsRow()
    {
        QFETCH(QString, dropped);
        QFETCH(bool, matches);
        TrashUndo::resetShared();
        ProgressTracker::resetShared();
        const QString appImage = home() + "/Applications/Notes.AppImage";
        writeFile(appImage, QByteArray(9000, 'n'));
        const QString launcher = userApps() + "/notes.desktop";
        writeFile(launcher, entry("Notes", "Exec=" + appImage));
        writeFile(home() + "/Desktop/notes.desktop", entry("Notes", "Exec=" + appImage));
        writeFile(home() + "/Desktop/stranger.desktop", entry("Stranger", "Exec=stranger"));
        writeFile(home() + "/Downloads/Other.AppImage", "x");
        writeFile(home() + "/.config/Notes/data", "x");
        auto services = UninstallerViewModel::Services::standard();
        services.storeUpdates = noUpdates;
        services.feedUpdates = noUpdates;
        services.flatpakUpdates = noUpdates;
        services.packageUpdates = noUpdates;
        UninstallerViewModel vm(services);
        vm.loadApps();
        QTRY_COMPARE(vm.stateName(), QString("ready"));
        QSignalSpy matched(&vm, &UninstallerViewModel::dropMatched);
        QSignalSpy results(&vm, &UninstallerViewModel::removalResultChanged);
        vm.uninstallDropped({QUrl::fromLocalFile(home() + "/" + dropped)});
        QCOMPARE(vm.stateName(), QString("ready")); // nothing starts before the question
        if (matches) {
            QTRY_COMPARE(matched.size(), 1);
            QCOMPARE(matched.first().first().toStringList(), QStringList{launcher});
        } else {
            QTRY_COMPARE(results.size(), 1);
            QCOMPARE(matched.size(), 0);
            const QString name = dropped.mid(dropped.lastIndexOf('/') + 1);
            QCOMPARE(vm.removalResult().value("message").toString(),
                     "1 dropped item matches no listed application, so nothing was removed: " + name);
        }
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        for (const QString &kept : {launcher, appImage, home() + "/" + dropped, home() + "/.config/Notes/data"})
            QVERIFY2(there(kept), qPrintable(kept));
        QCOMPARE(ProgressTracker::shared().sessions(), 0);
    }
};

BRINMOOR_TEST_MAIN(TestDesktopEntries)
#include "tst_desktop_entries.moc"
