/*
 * Drives the Flatpak and apt update lookups from raw command output up to the Updates tab, with a
 * scripted command runner in place of real commands and fixture files in a sandboxed home. Text
 * passes through the parsers, is matched to installed applications by Flatpak ID or through dpkg's
 * file lists, and comes out as AppUpdate rows that the view model and the QML screen show. init()
 * rebuilds the fixtures before each test but scripts no answers, so a test that needs them calls
 * scriptAll() or runner->script() before its lookup. The runner's record of calls is shared with
 * the tests, which use it to prove what was asked and what was not.
 */
#include "QuickTree.h"
#include "ScreenBackdrop.h"
#include "TestMain.h"

#include "AppFixtures.h"
#include "FakeClock.h"
#include "FakeCommandRunner.h"
#include "FakeServices.h"
#include "QmlHarness.h"
#include "modules/applications/DesktopEntries.h"
#include "modules/applications/SystemUpdates.h"
#include "modules/applications/UninstallerViewModel.h"
#include "modules/applications/UpdateChecks.h"
#include "platform/Folders.h"
#include "platform/SystemFeatures.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"

#include <QQuickItem>
#include <QSignalSpy>

namespace {

// The program comes first, then its arguments. The runner records the arguments without the
// program, so the tests put the name back in front before comparing with these lists.
const QStringList flatpakUser{"flatpak", "remote-ls", "--updates", "--app", "--columns=application,version,branch", "--user"};
const QStringList flatpakSystem{"flatpak", "remote-ls", "--updates", "--app", "--columns=application,version,branch", "--system"};
const QStringList aptList{"apt", "list", "--upgradable"};

// QVERIFY returns from this helper only: a failed open marks the test as failed, but the calling
// init() carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile creates the file but no directories, so missing parents have to be made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The path doubles as the ID, which is why the tests can expect update IDs such as "flatpak-" plus
// the application's path. Without a version the field keeps its default; the distribution's
// programs use that, as their installed version comes from apt's line.
InstalledApp installed(const QString &path, const QString &name, const QString &version = {})
{
    InstalledApp a;
    a.id = a.path = path;
    a.name = name;
    if (!version.isEmpty())
        a.version = version;
    return a;
}

// Keeps the event loop running while it waits, so a future that needs the main thread can still
// finish. After 20 seconds it gives up and returns a default T, which for the lookups here is an
// empty list.
template <class T>
T waitFor(QFuture<T> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 20000))
        return T{};
    return future.result();
}

// Keeps the order of the updates, so comparing the result with a list also checks how a lookup
// orders its rows.
QStringList lines(const QList<AppUpdate> &updates)
{
    QStringList out;
    for (const AppUpdate &u : updates)
        out.append(u.name + ": " + u.versionLine());
    return out;
}

} // namespace

// The updates the system knows of: Flatpak's remotes and the distribution's package
// manager, read through a scripted command runner from fixture installations.
class TestSystemUpdates : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }
    // Stands for "/" of the machine: the dpkg lists, the system's desktop entries and the system's
    // Flatpak applications all lie below it.
    QString root() const { return home() + "/root"; }
    QString userFlatpak() const { return Folders::appSupport() + "/flatpak/app"; }
    QString systemFlatpak() const { return root() + "/var/lib/flatpak/app"; }
    QString systemEntry(const QString &id) const { return root() + "/usr/share/applications/" + id + ".desktop"; }

    // Not owned: the service holds the runner, and this pointer is valid only between init() and
    // cleanup().
    ScriptedCommandRunner *runner = nullptr;
    std::unique_ptr<FakeClock> clock;

    // Builder in the user's installation; Firefox and GIMP in the system's; three
    // programs of the distribution, of which two have upgradable packages.
    QList<InstalledApp> apps() const
    {
        // The order is relied on: 0 to 2 are Flatpak applications, 3 to 5 the distribution's
        // programs, and tests pick them with all[3], mid(3) or mid(0, 3). Bundle lies in neither
        // place and must never gain an update.
        return {installed(userFlatpak() + "/org.gnome.Builder", "Builder", "45.0"),
                installed(systemFlatpak() + "/org.mozilla.firefox", "Firefox", "120.0"),
                installed(systemFlatpak() + "/org.gimp.GIMP", "GIMP", "2.10.36"),
                installed(systemEntry("firefox-esr"), "Firefox ESR"),
                installed(systemEntry("org.gnome.Calculator"), "Calculator"),
                installed(systemEntry("vlc"), "VLC media player"),
                installed("/Applications/Bundle.app", "Bundle", "1.0")};
    }

    void scriptAll()
    {
        // Only Builder's row counts here. The second line has no valid application ID, and the
        // third names an application that apps() does not contain.
        runner->script(flatpakUser,
                       "org.gnome.Builder\t46.1\tstable\n"
                       "not an id\t1\tstable\n"
                       "org.example.NotInstalled\t1.0\tstable\n",
                       0);
        // Builder 99 is a trap: Builder is installed for the user, so the system's answer must not
        // replace 46.1. GIMP has no row and therefore no update.
        runner->script(flatpakSystem,
                       "org.mozilla.firefox\t121.0\tstable\n"
                       "a line that is not a row at all\n"
                       "org.gnome.Builder\t99\tstable\n",
                       0);
        // The calculator's line has German wording in its bracket, which must not matter. libfoo1
        // is upgradable but owns no desktop entry, and vlc has an entry but no line here, so
        // neither gives an update.
        runner->script(aptList,
                       "Listing... Done\n"
                       "firefox-esr/stable-security 115.6.0esr-1~deb12u1 amd64 [upgradable from: 115.5.0esr-1~deb12u1]\n"
                       "gnome-calculator/stable 1:43.0.1-3 amd64 [aktualisierbar von: 1:43.0.1-2]\n"
                       "broken/line without its bracket\n"
                       "libfoo1/stable 2.0 amd64 [upgradable from: 1.0]\n",
                       0);
    }

private slots:
    void initTestCase() { TestSandbox::installFakeServices(); }

    void init()
    {
        TestSandbox::current()->reset();
        AppSettings::shared().setLanguage("en");
        clock = std::make_unique<FakeClock>();
        auto scripted = std::make_unique<ScriptedCommandRunner>();
        // Taken before the move, after which the unique_ptr is empty.
        runner = scripted.get();
        Service<CommandRunner>::set(std::move(scripted));
        // The fake desktop services are installed once for all tests, so what an earlier test
        // opened or switched off has to be cleared here.
        fake<FakeDesktopServices>().opened.clear();
        fake<FakeDesktopServices>().softwareUpdatesOpened = 0;
        fake<FakeDesktopServices>().softwareCenter = true;

        DesktopEntries::Locations locs;
        locs.applicationFolders = {Folders::appSupport() + "/applications", root() + "/usr/share/applications"};
        locs.userFlatpakApps = userFlatpak();
        locs.systemFlatpakApps = systemFlatpak();
        locs.systemRoot = root();
        DesktopEntries::setLocationsForTesting(locs);
        // This list carries the architecture in its file name and the calculator's does not; both
        // namings have to be found. Lines such as "/usr" and the program itself are there to be
        // ignored.
        writeFile(root() + "/var/lib/dpkg/info/firefox-esr:amd64.list",
                  "/.\n/usr\n/usr/share/applications/firefox-esr.desktop\n/usr/lib/firefox-esr/firefox-esr\n");
        writeFile(root() + "/var/lib/dpkg/info/gnome-calculator.list",
                  "/usr/share/applications/org.gnome.Calculator.desktop\n/usr/bin/gnome-calculator\n");
        // A package without a desktop entry, so its upgrade belongs to no application.
        writeFile(root() + "/var/lib/dpkg/info/libfoo1:amd64.list", "/usr/lib/libfoo.so.1\n");
        writeFile(root() + "/var/lib/dpkg/info/vlc.list", "/usr/share/applications/vlc.desktop\n");
    }

    void cleanup()
    {
        // Comes first so that no work on the global pool is still running when the locations, the
        // runner and the clock are taken away.
        QThreadPool::globalInstance()->waitForDone();
        DesktopEntries::setLocationsForTesting(std::nullopt);
        Service<CommandRunner>::set(nullptr);
        runner = nullptr;
        clock.reset();
    }

    // ---- Reading the commands' output -------------------------------------------------

    void parseFlatpak_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("rows");
        // An empty middle column stays an empty version: "org.b.Two", "", "beta" becomes
        // "org.b.Two||beta".
        QTest::newRow("tabs") << "org.a.One\t1.2\tstable\norg.b.Two\t\tbeta\n"
                              << QStringList{"org.a.One|1.2|stable", "org.b.Two||beta"};
        // With runs of spaces an empty column cannot be seen, so two fields are read as ID and
        // branch: "org.b.Two  beta" has no version.
        QTest::newRow("spaces") << "org.a.One   1.2   stable\norg.b.Two  beta\n"
                                << QStringList{"org.a.One|1.2|stable", "org.b.Two||beta"};
        QTest::newRow("header and blank lines") << "Application ID\tVersion\tBranch\n\n  \norg.a.One\t1\tstable\n"
                                                << QStringList{"org.a.One|1|stable"};
        // Rejected in turn: an ID of two parts, an ID starting with a digit, a tabbed row of two
        // columns, one of four, and a path instead of an ID. The last row counts although no
        // newline ends it.
        QTest::newRow("malformed lines") << "org.a\t1\tstable\n1org.a.b\t1\tstable\norg.a.One\t1\n"
                                            "org.a.One\t1\tstable\textra\n../../etc\t1\tstable\norg.c.Three\t3\tstable"
                                         << QStringList{"org.c.Three|3|stable"};
        QTest::newRow("nothing") << "" << QStringList{};
    }
    void parseFlatpak()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, rows);
        QStringList got;
        // Joined with bars so that an empty version stays visible in a failed comparison.
        for (const auto &row : Updater::parseFlatpakUpdates(output))
            got.append(row.application + "|" + row.version + "|" + row.branch);
        QCOMPARE(got, rows);
    }

    void parseApt_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("rows");
        // The new version is the second field and the installed one stands in the bracket. Both
        // keep their epoch: cutting "from: 2:9.0.1378-1" at its last colon would lose the "2:".
        QTest::newRow("English") << "Listing... Done\nvim/stable 2:9.0.1378-2 amd64 [upgradable from: 2:9.0.1378-1]\n"
                                 << QStringList{"vim|amd64|2:9.0.1378-1|2:9.0.1378-2"};
        // The bracket is recognised by its shape, not its words, and the suites after the slash
        // may be a list with commas.
        QTest::newRow("another language, several suites")
            << "Auflistung… Fertig\nlibc6/stable-updates,stable-security 2.36-9+deb12u4 i386 [aktualisierbar von: 2.36-9+deb12u3]"
            << QStringList{"libc6|i386|2.36-9+deb12u3|2.36-9+deb12u4"};
        // Rejected in turn: the warning, a name without a suite, a name with a capital, no
        // bracket, an unclosed bracket and an empty one. Only git remains, with the architecture
        // "all".
        QTest::newRow("malformed lines")
            << "WARNING: apt does not have a stable CLI interface.\nvim 2.0 amd64 [upgradable from: 1.0]\n"
               "Vim/stable 2.0 amd64 [upgradable from: 1.0]\nvim/stable 2.0 amd64\nvim/stable 2.0 amd64 [upgradable from: 1.0\n"
               "vim/stable 2.0 amd64 []\ngit/stable 1:2.39 all [upgradable from: 1:2.38]"
            << QStringList{"git|all|1:2.38|1:2.39"};
    }
    void parseApt()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, rows);
        QStringList got;
        for (const auto &p : Updater::parseAptUpgradable(output))
            got.append(p.name + "|" + p.architecture + "|" + p.installedVersion + "|" + p.latestVersion);
        QCOMPARE(got, rows);
    }

    // dpkg's list of a package: with its architecture, else without; only desktop
    // entries, below the system's root.
    void packageEntries()
    {
        // Name, architecture, installed and latest version; the versions play no part in finding
        // the list.
        QCOMPARE(Updater::packageDesktopEntries(root(), {"firefox-esr", "amd64", "1", "2"}),
                 QStringList{systemEntry("firefox-esr")});
        // There is no gnome-calculator:amd64.list, so this passes only through the name without
        // the architecture.
        QCOMPARE(Updater::packageDesktopEntries(root(), {"gnome-calculator", "amd64", "1", "2"}),
                 QStringList{systemEntry("org.gnome.Calculator")});
        QVERIFY(Updater::packageDesktopEntries(root(), {"libfoo1", "amd64", "1", "2"}).isEmpty());
        // A package without a list file gives an empty result, not an error.
        QVERIFY(Updater::packageDesktopEntries(root(), {"missing", "amd64", "1", "2"}).isEmpty());
    }

    // ---- Flatpak --------------------------------------------------------------------------

    // Each installation is asked once for its own applications; rows of other
    // installations, of applications not installed and malformed lines give nothing.
    void flatpakUpdates()
    {
        scriptAll();
        const QList<AppUpdate> updates = waitFor(Updater::checkFlatpakUpdates(apps()));
        // Three Flatpak applications give two updates: GIMP has no row, and the system's Builder
        // 99 does not touch the user's Builder.
        QCOMPARE(lines(updates), (QStringList{QString::fromUtf8("Builder: 45.0 → 46.1"), QString::fromUtf8("Firefox: 120.0 → 121.0")}));
        QCOMPARE(updates[0].source, UpdateSource::flatpak);
        QCOMPARE(updates[0].id, "flatpak-" + userFlatpak() + "/org.gnome.Builder");
        // The ID is the path of the URL. Written after "//" it would be a host, which QUrl turns
        // into lower case.
        QCOMPARE(updates[0].downloadURL, std::optional<QUrl>(QUrl("appstream:org.gnome.Builder")));
        QCOMPARE(updates[0].downloadURL->toString(), QString("appstream:org.gnome.Builder")); // the ID's case kept
        QCOMPARE(updates[1].appPath, std::optional<QString>(systemFlatpak() + "/org.mozilla.firefox"));
        QCOMPARE(updateSourceRawValue(UpdateSource::flatpak), QString("Flatpak remote"));
        // One call for each installation, not for each application, and the user's comes first.
        QCOMPARE(runner->calls.size(), 2);
        QCOMPARE(QStringList{"flatpak"} + runner->calls[0].arguments, flatpakUser);
        QCOMPARE(QStringList{"flatpak"} + runner->calls[1].arguments, flatpakSystem);
        QVERIFY(runner->calls[0].timeout > 0);
    }

    // The remotes' answers are kept for twelve hours, as the store's are.
    void flatpakAnswersAreCachedForTwelveHours()
    {
        scriptAll();
        QCOMPARE(waitFor(Updater::checkFlatpakUpdates(apps())).size(), 2);
        QCOMPARE(runner->calls.size(), 2);
        // If the user's remote were asked again, Builder would vanish from the result; two updates
        // below therefore prove that the kept answer was used.
        runner->script(flatpakUser, "", 0); // what a new question would answer
        // Twelve hours are 43200 seconds. At 43199 the answer still holds; one second more reaches
        // the limit exactly, and both installations are asked again, which makes four calls.
        clock->advance(43199);
        QCOMPARE(waitFor(Updater::checkFlatpakUpdates(apps())).size(), 2);
        QCOMPARE(runner->calls.size(), 2);
        clock->advance(1);
        QCOMPARE(lines(waitFor(Updater::checkFlatpakUpdates(apps()))), QStringList{QString::fromUtf8("Firefox: 120.0 → 121.0")});
        QCOMPARE(runner->calls.size(), 4);
        // An application updated since the answer: the installed version is newer.
        QList<InstalledApp> updated = apps();
        // Kept answers are compared with the versions passed in: 121.0 is older than 121.0.1, so
        // Firefox drops out, and Builder is already gone with the user's empty answer.
        updated[1].version = "121.0.1";
        QVERIFY(waitFor(Updater::checkFlatpakUpdates(updated)).isEmpty());
    }

    // A remote that cannot be asked gives nothing and leaves no answer behind.
    void flatpakFailureIsNotCached()
    {
        // Two ways to fail: a command that gives no output at all, and one that prints a good row
        // but exits with 1. The row must not be used either.
        runner->script(flatpakUser, std::nullopt, -1);
        runner->script(flatpakSystem, "org.mozilla.firefox\t121.0\tstable\n", 1);
        QVERIFY(waitFor(Updater::checkFlatpakUpdates(apps())).isEmpty());
        QVERIFY(Updater::loadFlatpakCache().isEmpty());
        scriptAll();
        // The clock has not moved, so the two further calls show that the failures were not
        // remembered.
        QCOMPARE(waitFor(Updater::checkFlatpakUpdates(apps())).size(), 2);
        QCOMPARE(runner->calls.size(), 4);
    }

    // Switched off like the store lookups: nothing is asked, the cache is left alone.
    void flatpakSwitchedOff()
    {
        scriptAll();
        // Version 50 is newer than the installed 45.0 and the answer is fresh, so reading the
        // cache would yield an update. The empty result shows that the switch stops kept answers
        // too.
        const QHash<QString, Updater::FlatpakAnswer> cache{
            {"user", {{{"org.gnome.Builder", "50", "stable"}}, clock->now()}}};
        Updater::saveFlatpakCache(cache);
        UserDefaults::standard().setBool("app.storeLookups", false);
        QVERIFY(waitFor(Updater::checkFlatpakUpdates(apps())).isEmpty());
        QVERIFY(runner->calls.isEmpty());
        QCOMPARE(Updater::loadFlatpakCache(), cache);
        // Without Flatpak applications nothing is asked either.
        UserDefaults::standard().setBool("app.storeLookups", true);
        QVERIFY(waitFor(Updater::checkFlatpakUpdates(apps().mid(3))).isEmpty());
        QVERIFY(runner->calls.isEmpty());
    }

    // The switch that stops the lookups is offered where Flatpak is installed.
    void lookupSwitchWhereFlatpakIs()
    {
        // PATH belongs to the whole process. Both results are stored and PATH is restored before
        // the first QVERIFY, since a failing check returns at once and would leave the changed
        // value to later tests.
        const QByteArray path = qgetenv("PATH");
        const QString bin = home() + "/bin";
        writeFile(bin + "/flatpak", "#!/bin/sh\n");
        QFile::setPermissions(bin + "/flatpak", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        LinuxSystemFeatures features;
        qputenv("PATH", QFile::encodeName(bin));
        const bool with = features.hasAppStoreLookups();
        qputenv("PATH", QFile::encodeName(home() + "/empty"));
        const bool without = features.hasAppStoreLookups();
        qputenv("PATH", path);
        QVERIFY(with);
        QVERIFY(!without);
    }

    // ---- Packages -------------------------------------------------------------------------

    void packageUpdates()
    {
        scriptAll();
        const QList<AppUpdate> updates = waitFor(Updater::checkPackageUpdates(apps()));
        // Calculator comes first although apps() and apt's output both name Firefox ESR before it,
        // so the result follows neither order. The installed versions are those in apt's brackets,
        // as the fixtures have none.
        QCOMPARE(lines(updates), (QStringList{QString::fromUtf8("Calculator: 1:43.0.1-2 → 1:43.0.1-3"),
                                              QString::fromUtf8("Firefox ESR: 115.5.0esr-1~deb12u1 → 115.6.0esr-1~deb12u1")}));
        QCOMPARE(updates[0].source, UpdateSource::packages);
        QCOMPARE(updates[0].id, "package-" + systemEntry("org.gnome.Calculator"));
        // Unlike a Flatpak update, a package has no page to open; its update action goes to the
        // software center's list of updates instead.
        QVERIFY(!updates[0].downloadURL);
        QCOMPARE(runner->calls.size(), 1);
        QCOMPARE(QStringList{"apt"} + runner->calls[0].arguments, aptList);
        // No program of the system's folders: apt is not asked; apt missing: nothing.
        runner->calls.clear();
        // The first three are Flatpak applications, which no package owns.
        QVERIFY(waitFor(Updater::checkPackageUpdates(apps().mid(0, 3))).isEmpty());
        QVERIFY(runner->calls.isEmpty());
        runner->script(aptList, std::nullopt, -1);
        QVERIFY(waitFor(Updater::checkPackageUpdates(apps())).isEmpty());
    }

    // Without GNOME Software or Discover the Update button still answers: it shows the
    // command that updates the application, and opens nothing.
    void updateWithoutSoftwareCenter_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("flatpakMessage");
        QTest::addColumn<QString>("packageMessage");
        QTest::newRow("en") << "en" << "No software center is installed. To update it, run: flatpak update org.gnome.Builder"
                            << "No software center is installed. Update it with the package manager: "
                               "sudo apt install --only-upgrade firefox-esr";
        QTest::newRow("de") << "de"
                            << QString::fromUtf8("Kein Softwarecenter installiert. Zum Aktualisieren ausführen: "
                                                 "flatpak update org.gnome.Builder")
                            << "Kein Softwarecenter installiert. Aktualisiere es mit der Paketverwaltung: "
                               "sudo apt install --only-upgrade firefox-esr";
    }
    void updateWithoutSoftwareCenter()
    {
        QFETCH(QString, language);
        QFETCH(QString, flatpakMessage);
        QFETCH(QString, packageMessage);
        AppSettings::shared().setLanguage(language);
        scriptAll();
        // Set after init(), which turns the software center on for every test.
        fake<FakeDesktopServices>().softwareCenter = false;
        ScriptedApps fx;
        const QList<InstalledApp> all = apps();
        fx.records = {all[0], all[3]};
        auto services = fx.services();
        const auto standard = UninstallerViewModel::Services::standard();
        // Only these two lookups are the real ones; the other services stay scripted. The view
        // model thus runs the whole way from command output to message.
        services.flatpakUpdates = standard.flatpakUpdates;
        services.packageUpdates = standard.packageUpdates;
        UninstallerViewModel vm(services);
        vm.loadApps();
        QTRY_COMPARE_WITH_TIMEOUT(vm.stateName(), QString("ready"), 10000);
        // Waited for separately, because the list of applications can be ready while the lookups
        // are still running.
        QTRY_VERIFY_WITH_TIMEOUT(!vm.isCheckingUpdates(), 10000);
        QCOMPARE(vm.updates().size(), 2);
        // The Flatpak update comes before the package's; the indices here and in updatesTab()
        // depend on it.
        const AppUpdate flatpak = vm.updates()[0];
        const AppUpdate package = vm.updates()[1];
        QCOMPARE(package.packageName, std::optional<QString>("firefox-esr"));

        // Created after loading, so it counts only the two actions below, one signal for each.
        QSignalSpy messages(&vm, &UninstallerViewModel::updateMessagesChanged);
        vm.openUpdateID(flatpak.id);
        vm.openUpdateID(package.id);
        QCOMPARE(vm.updateMessages().value(flatpak.id), flatpakMessage);
        QCOMPARE(vm.updateMessages().value(package.id), packageMessage);
        QCOMPARE(messages.count(), 2);
        QVERIFY(fake<FakeDesktopServices>().opened.isEmpty());
        // A package without a usable name falls back to updating all packages.
        AppUpdate odd = package;
        // An ID of its own, so the message found below can only come from this update.
        odd.id = "package-odd";
        odd.packageName = "Firefox ESR"; // no package name: never put into a command
        UpdateChecks checks({});
        checks.open(odd);
        // Only the end is compared: the sentence before it depends on the language, the command
        // does not.
        QVERIFY(checks.messages().value(odd.id).endsWith(": sudo apt upgrade"));
    }

    // ---- The screen ------------------------------------------------------------------------

    // Both kinds appear on the Updates tab in sections of their own; the update action
    // sends the user to the software center and installs nothing.
    void updatesTab_data() { QmlHarness::addThemeAndLanguageRows(); }
    void updatesTab()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        QmlHarness::applyThemeAndLanguage(theme, language);
        scriptAll();
        ScriptedApps fx;
        const QList<InstalledApp> all = apps();
        fx.records = {all[0], all[3]}; // one Flatpak application, one program of a package
        auto services = fx.services();
        const auto standard = UninstallerViewModel::Services::standard();
        services.flatpakUpdates = standard.flatpakUpdates;
        services.packageUpdates = standard.packageUpdates;
        UninstallerViewModel vm(services);
        QmlHarness qml;
        // The screen exists before loadApps(), so it has to follow the view model through loading
        // instead of starting with finished data.
        QQuickItem *root = qml.createFromSource(screenOnBackdrop("UninstallerViewModel", "ApplicationsView"),
                                                {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 560));
        QVERIFY2(root, qPrintable(qml.report()));
        vm.loadApps();
        QTRY_COMPARE_WITH_TIMEOUT(vm.stateName(), QString("ready"), 10000);
        // Leftovers are waited for as well, so that no late result changes the screen while it is
        // examined.
        QTRY_VERIFY_WITH_TIMEOUT(!vm.isCheckingUpdates() && !vm.isScanningLeftovers() && !vm.isLoadingLeftovers(), 10000);
        QCOMPARE(lines(vm.updates()), (QStringList{QString::fromUtf8("Builder: 45.0 → 46.1"),
                                                   QString::fromUtf8("Firefox ESR: 115.5.0esr-1~deb12u1 → 115.6.0esr-1~deb12u1")}));
        vm.setModeName("updates");

        const AppUpdate flatpak = vm.updates()[0];
        const AppUpdate package = vm.updates()[1];
        vm.openUpdateID(flatpak.id);
        // A Flatpak update opens its own appstream page; the package below raises a counter
        // instead, as it has no URL.
        QCOMPARE(fake<FakeDesktopServices>().opened, QList<QUrl>{QUrl("appstream:org.gnome.Builder")});
        vm.openUpdateID(package.id);
        QCOMPARE(fake<FakeDesktopServices>().softwareUpdatesOpened, 1);
        const QString message = language == "de" ? QString::fromUtf8("Softwarecenter geöffnet — drücke dort auf Aktualisieren")
                                                  : QString::fromUtf8("Opened the software center — press Update there");
        QCOMPARE(vm.updateMessages().value(flatpak.id), message);
        QCOMPARE(vm.updateMessages().value(package.id), message);
        // Only the lists were asked for: nothing was installed.
        for (const auto &call : std::as_const(runner->calls))
            QVERIFY2(call.arguments.first() == "remote-ls" || call.arguments.first() == "list", qPrintable(call.arguments.join(' ')));

        qml.settle(150);
        auto *view = root->findChild<QQuickItem *>("screen");
        QList<QQuickItem *> flatpakSection = allNamed(view, "section_flatpak");
        QList<QQuickItem *> packageSection = allNamed(view, "section_packages");
        QCOMPARE(flatpakSection.size(), 1);
        QCOMPARE(packageSection.size(), 1);
        QVERIFY(flatpakSection[0]->isVisible() && packageSection[0]->isVisible());
        // The section is part of the tree even without updates of its kind and is only hidden;
        // value(0) would give a null pointer if it were missing.
        QVERIFY(!allNamed(view, "section_appStore").value(0)->isVisible());
        QStringList texts;
        QList<QQuickItem *> items;
        visualTree(view, items);
        // isVisible() also takes the parents into account, so titles inside hidden sections cannot
        // satisfy the checks below. Items without a text property add only empty strings.
        for (QQuickItem *item : std::as_const(items))
            if (item->isVisible())
                texts.append(item->property("text").toString());
        QVERIFY(texts.contains(language == "de" ? "Flatpak-Quelle" : "Flatpak remote"));
        QVERIFY(texts.contains(language == "de" ? "Paketverwaltung" : "Package manager"));
        QVERIFY(texts.contains(QString::fromUtf8("115.5.0esr-1~deb12u1 → 115.6.0esr-1~deb12u1")));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        // The data tag in the name keeps the pictures of the different themes and languages apart.
        QVERIFY(!qml.screenshot(root, "applications-system-updates-" + QString(QTest::currentDataTag())).isNull());
    }
};

// Q_OBJECT stands in a .cpp file here, so moc's output has to be included below, after the class
// is defined.
BRINMOOR_TEST_MAIN(TestSystemUpdates)
#include "tst_system_updates.moc"
