/*
 * Feeds hand-written inputs to the optimization scanner and checks the rows, states and texts it
 * gives back: background-task dumps, autostart entries, unit files, systemctl output, process
 * statistics and maintenance tasks. Before each test, init puts a scripted command runner and a
 * recording privileged runner into the shared Service slots, and the tests steer them through raw
 * pointers. Parsers are called directly with text, while the folder, process and task tests go
 * through the public scan functions over fixture trees. The admin command source and the pause are
 * global hooks too, so cleanup clears them after each test. Environment variables and the program
 * language are changed inside single tests and put back there.
 */
#include "TestMain.h"

#include "FakeCommandRunner.h"
#include "FixtureTree.h"
#include "SystemFixture.h"
#include "engine/DesktopEntryFormat.h"
#include "modules/optimization/OptimizationScanner.h"
#include "platform/Folders.h"
#include "platform/SystemSources.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settings/Localization.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

using namespace OptimizationScanner;

namespace {

// Keeps the order of the items, so comparing the result checks the sorting as well as the content.
QStringList namesOf(const QList<OptimizationItem> &items)
{
    QStringList names;
    for (const OptimizationItem &i : items)
        names.append(i.name);
    return names;
}

// Parallel to namesOf: entry n here belongs to name n there, which lets a test check the two lists
// side by side.
QStringList detailsOf(const QList<OptimizationItem> &items)
{
    QStringList details;
    for (const OptimizationItem &i : items)
        details.append(i.detail);
    return details;
}

// Builds an expected record to compare with parsed ones. A path or developer left out is nullopt,
// which is not equal to an empty string, so a parser that stored "" for a missing value would fail
// the comparison.
BTMBItem record(const QString &name, const QString &type, bool enabled, bool allowed,
                std::optional<QString> path = std::nullopt, std::optional<QString> developer = std::nullopt)
{
    BTMBItem r;
    r.name = name;
    r.type = type;
    r.enabled = enabled;
    r.allowed = allowed;
    r.path = std::move(path);
    r.developer = std::move(developer);
    return r;
}

// A dump as the background-task tool prints it: a stray record before the first
// header, another user's section, then ours (uid 501) with the cases that matter.
const char *const fixtureDump = R"(Stray: line
 Name: Before Any Header
 Type: app (0x2)
 Disposition: [enabled, allowed, visible, notified] (0x3)
========== Records for UID 0 : 00000000-0000-0000-0000-000000000000 ==========
 #1:
    UUID: 11111111
    Name: Root Thing
    Type: legacy daemon (0x10010)
    Disposition: [enabled, allowed, visible, notified] (0x3)
========== Records for UID 501 : 22222222-2222-2222-2222-222222222222 ==========
 #1:
                 UUID: 33333333
                 Name: Notes Helper
       Developer Name: Tarn Labs
                 Type: app (0x2)
          Disposition: [enabled, allowed, visible, notified] (0x3)
                  URL: file:///Applications/Notes%20Helper.app/
 #2:
                 Name: Sync Agent
       Developer Name: (null)
                 Type: legacy agent (0x10008)
          Disposition: [disabled, allowed, visible, notified] (0x2)
                  URL: (null)
      Executable Path: //Library/Sync/sync-agent
 #3:
                 Name: Off App
                 Type: app (0x2)
          Disposition: [disabled, allowed, visible, notified] (0x2)
                  URL: /Applications/Off.app
 #4:
                 Name: Drawer
       Developer Name: Drawer
                 Type: agent (0x8)
          Disposition: [enabled, disallowed, visible, notified] (0x1)
 #5:
                 Name: (null)
                 Type: agent (0x8)
          Disposition: [enabled, allowed] (0x3)
 #6:
                 Name: No Type
          Disposition: [enabled, allowed] (0x3)
 #7:
                 Name: Kept Path
                 Type: daemon (0x10)
          Disposition: enabled, allowed
      Executable Path: /usr/local/bin/kept
                  URL: /Library/LaunchDaemons/kept.plist
 #8:
                 Name: alpha tool
       Developer Name: Quill & Co
                 Type: developer (0x20)
          Disposition: [enabled, allowed] (0x3)
========== Records for UID 502 : 44444444 ==========
                 Name: Other User
                 Type: app (0x2)
          Disposition: [enabled, allowed] (0x3)
)";

// The body follows straight after the main group's keys, so its lines belong to [Desktop Entry]
// until the body opens a group of its own; the "other-group" entry relies on that. Returns the
// path the scanner is expected to report.
QString writeEntry(FixtureTree &tree, const QString &relative, const QByteArray &body)
{
    return tree.file(relative, "[Desktop Entry]\nType=Application\nExec=true\n" + body);
}

} // namespace

// The two raw pointers look into runners owned by the Service slots. They may be used from init
// until cleanup, which empties the slots.
class TestOptimizationScanner : public QObject
{
    Q_OBJECT

    ScriptedCommandRunner *m_runner = nullptr;
    // Steered through status (the exit code to report) and installed (whether pkexec is there);
    // calls holds each command line it was asked to run.
    RecordingPrivilegedRunner *m_privileged = nullptr;

private Q_SLOTS:
    // Qt Test runs this before each test function and before each data row, so call counts start
    // at zero for every row.
    void init()
    {
        TestSandbox::current()->reset();
        auto runner = std::make_unique<ScriptedCommandRunner>();
        // The pointer must be taken before the move below, which leaves the local unique_ptr
        // empty.
        m_runner = runner.get();
        Service<CommandRunner>::set(std::move(runner));
        auto privileged = std::make_unique<RecordingPrivilegedRunner>();
        m_privileged = privileged.get();
        Service<PrivilegedRunner>::set(std::move(privileged));
        // An empty source stands for the program's own allow-list, which maintenanceTasks uses on
        // purpose in its last part.
        setAdminCommandSource({});
        setPause({});
    }
    // Runs after a failed check too. That matters for the two hooks: the tests set lambdas that
    // capture their local variables by reference, and those variables are gone once the test
    // returns.
    void cleanup()
    {
        Service<CommandRunner>::set(nullptr);
        Service<PrivilegedRunner>::set(nullptr);
        Service<SystemSources>::set(nullptr);
        setAdminCommandSource({});
        setPause({});
    }

    // --- The background-task dump -------------------------------------------------

    void dumpKeepsOnlyTheUsersWellFormedRecords()
    {
        // Six of the eight records for uid 501 remain: #5 has "(null)" for a name and #6 has no
        // type. The stray lines before the first header and the sections of uids 0 and 502 add
        // nothing.
        const QList<BTMBItem> records = parseBackgroundTaskDump(QString::fromUtf8(fixtureDump), QStringLiteral("501"));
        // The type is kept without its number: "legacy agent (0x10008)" becomes "legacy agent".
        // Enabled and allowed are read separately, so Sync Agent is disabled but allowed and
        // Drawer is the reverse.
        const QList<BTMBItem> expected{
            // A file URL sets no path.
            record("Notes Helper", "app", true, true, std::nullopt, QStringLiteral("Tarn Labs")),
            // "(null)" URL; the executable path loses one of its two leading slashes.
            record("Sync Agent", "legacy agent", false, true, QStringLiteral("/Library/Sync/sync-agent")),
            record("Off App", "app", false, true, QStringLiteral("/Applications/Off.app")),
            record("Drawer", "agent", true, false, std::nullopt, QStringLiteral("Drawer")),
            // No brackets: neither enabled nor allowed; the URL replaces the executable path.
            record("Kept Path", "daemon", false, false, QStringLiteral("/Library/LaunchDaemons/kept.plist")),
            record("alpha tool", "developer", true, true, std::nullopt, QStringLiteral("Quill & Co")),
        };
        QCOMPARE(records, expected);
        // A uid without a section and an empty dump both give an empty list, not the records of
        // some other user.
        QVERIFY(parseBackgroundTaskDump(QString::fromUtf8(fixtureDump), QStringLiteral("503")).isEmpty());
        QVERIFY(parseBackgroundTaskDump(QString(), QStringLiteral("501")).isEmpty());
    }

    void dumpRecordsBecomeLoginAndBackgroundRows()
    {
        // Starts from the parsed dump rather than hand-made records, so the parser and the two row
        // builders are checked as one chain.
        const QList<BTMBItem> records = parseBackgroundTaskDump(QString::fromUtf8(fixtureDump), QStringLiteral("501"));

        // Only enabled "app" records; a record without a path opens at login.
        const QList<OptimizationItem> login = loginItemsFrom(records);
        // Off App has the type "app" as well but is disabled, so it gives no row.
        QCOMPARE(namesOf(login), QStringList{"Notes Helper"});
        QCOMPARE(login[0].detail, QStringLiteral("Open at Login"));
        QCOMPARE(login[0].enabled, std::optional<bool>(true));
        QVERIFY(!login[0].path);

        // Every background type whatever its state, sorted without regard to case; the
        // dot is the record's "allowed"; a developer equal to the name, or "(null)", is not shown.
        const QList<OptimizationItem> background = backgroundItemsFrom(records);
        // A case-sensitive sort would put "alpha tool" last, since capitals come before small
        // letters there.
        QCOMPARE(namesOf(background), (QStringList{"alpha tool", "Drawer", "Kept Path", "Sync Agent"}));
        // A record with a path shows the path. One without shows the fixed phrase, followed by the
        // developer where there is one worth showing: Quill & Co is added, while Drawer's
        // developer repeats its name and is dropped.
        QCOMPARE(detailsOf(background),
                 (QStringList{"Allow in Background · Quill & Co", "Allow in Background",
                              "/Library/LaunchDaemons/kept.plist", "/Library/Sync/sync-agent"}));
        // Drawer is enabled but disallowed, so its dot is off.
        QCOMPARE(background[1].enabled, std::optional<bool>(false));
        QCOMPARE(background[3].enabled, std::optional<bool>(true)); // disabled but allowed
        QCOMPARE(background[3].path, std::optional<QString>("/Library/Sync/sync-agent"));
        QVERIFY(background[0].id != background[1].id);
    }

    // --- Login items: XDG autostart -----------------------------------------------

    void autostartEntries()
    {
        // Each entry below covers one rule of the autostart lookup, and all are scanned in a
        // single call, so the rules are also checked against each other: which folder wins, what
        // hides an entry, and which name is shown.
        FixtureTree user(TestSandbox::current()->path(".config/autostart"));
        FixtureTree system1;
        FixtureTree system2;
        // Folders earlier in the variable come first, so system1 outranks system2. The XDG base
        // directory specification has relative paths ignored, hence the one in the middle.
        qputenv("XDG_CONFIG_DIRS", (system1.root() + ":relative/dir:" + system2.root()).toUtf8());
        // Two desktop names separated by a colon; matching either one is enough, as "gnome only"
        // shows with the second.
        qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");

        // The file name decides what overrides what: the user's override.desktop replaces the
        // system's, so "Mine" is listed and "Theirs" is not.
        const QString override = writeEntry(user, "override.desktop", "Name=Mine\n");
        writeEntry(system1, "autostart/override.desktop", "Name=Theirs\n");
        // A hidden entry in the user's folder still takes the place of the system entry with the
        // same file name. Were it skipped before the folders are merged, "Shown Below Hidden"
        // would come up.
        writeEntry(user, "hidden.desktop", "Name=Hidden\nHidden=true\n");
        writeEntry(system1, "autostart/hidden.desktop", "Name=Shown Below Hidden\n");
        writeEntry(user, "gnome-off.desktop", "Name=Gnome Off\nX-GNOME-Autostart-enabled=false\n");
        writeEntry(user, "kde-only.desktop", "Name=KDE Only\nOnlyShowIn=KDE;XFCE;\n");
        const QString gnomeOnly = writeEntry(user, "gnome-only.desktop", "Name=gnome only\nOnlyShowIn=KDE;GNOME;\n");
        writeEntry(user, "not-gnome.desktop", "Name=Not Gnome\nNotShowIn=GNOME;\n");
        writeEntry(user, "missing-tryexec.desktop", "Name=Missing TryExec\nTryExec=/nonexistent/brinmoor-tool\n");
        // Checks two things: "\s" in a value is the escape for a blank, giving "Zed Tool", and a
        // TryExec without a slash is looked up among the programs in PATH.
        const QString tryExec = writeEntry(user, "tryexec.desktop", "Name=Zed\\sTool\nTryExec=sh\n");
        // With no Name key the row takes the file name without its suffix.
        const QString noName = writeEntry(user, "no-name.desktop", "Comment=nothing here\n");
        // The two entries share a Name but not a file name, so neither replaces the other and both
        // rows stay.
        const QString sameA = writeEntry(user, "same-a.desktop", "Name=Same\n");
        const QString sameB = writeEntry(system1, "autostart/same-b.desktop", "Name=Same\n");
        const QString shadowed = writeEntry(system1, "autostart/shadow.desktop", "Name=First Shadow\n");
        writeEntry(system2, "autostart/shadow.desktop", "Name=Second Shadow\n");
        // The Name stands in the second group, so the main group has none and the row falls back
        // to "other-group".
        writeEntry(user, "other-group.desktop", "[Desktop Action x]\nName=Not The Name\n");
        // Neither the wrong suffix nor a folder with the right one counts as an entry; the next
        // two lines must add no row.
        user.file("notes.txt", "Name=Not an entry\n");
        user.folder("folder.desktop");
        // A link is never followed: listed under its own name.
        const QString target = writeEntry(system2, "elsewhere/real.desktop", "Name=Behind A Link\nHidden=true\n");
        // The target says Hidden=true and has a Name of its own. The row appearing as "linked"
        // shows that neither was read.
        const QString linked = user.symlink("linked.desktop", target);

        const QList<OptimizationItem> items = loginItems();
        // Unset before the checks, because a failing QCOMPARE returns from the function at once
        // and would leave the variables set for the tests that follow.
        qunsetenv("XDG_CONFIG_DIRS");
        qunsetenv("XDG_CURRENT_DESKTOP");

        // Sorted without regard to case: "gnome only" stands between "First Shadow" and "Mine".
        QCOMPARE(namesOf(items), (QStringList{"First Shadow", "gnome only", "linked", "Mine", "no-name", "other-group",
                                              "Same", "Same", "Zed Tool"}));
        QCOMPARE(items[0].path, std::optional<QString>(shadowed));
        QCOMPARE(items[1].path, std::optional<QString>(gnomeOnly));
        QCOMPARE(items[2].path, std::optional<QString>(linked));
        QCOMPARE(items[3].path, std::optional<QString>(override));
        QCOMPARE(items[3].detail, override); // the entry file, shown as the detail
        QCOMPARE(items[4].path, std::optional<QString>(noName));
        QCOMPARE(items[6].path, std::optional<QString>(sameA)); // equal names keep their order
        QCOMPARE(items[7].path, std::optional<QString>(sameB));
        QCOMPARE(items[8].path, std::optional<QString>(tryExec));
        for (const OptimizationItem &i : items)
            QCOMPARE(i.enabled, std::optional<bool>(true));
    }

    // An entry is named in the program's language when it carries that name.
    void autostartNameInTheProgramLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::newRow("English") << "en" << "Text Editor Settings";
        QTest::newRow("German") << "de" << "Textbearbeitungs-Einstellungen";
    }
    void autostartNameInTheProgramLanguage()
    {
        // One entry carries an English default name and two translations. The German row must pick
        // Name[de], the English row the plain Name, and the French text must not come up in
        // either.
        QFETCH(QString, language);
        FixtureTree user(TestSandbox::current()->path(".config/autostart"));
        writeEntry(user, "editor-settings.desktop",
                   "Name=Text Editor Settings\nName[de]=Textbearbeitungs-Einstellungen\nName[fr]=Réglages\n");
        // Names a folder that does not exist, so that entries installed on the test machine stay
        // out. Leaving the variable unset would bring in the default system folder instead.
        qputenv("XDG_CONFIG_DIRS", "/nonexistent-brinmoor-dir");
        UserDefaults::standard().setValue("app.language", language);
        const QList<OptimizationItem> items = loginItems();
        // Put back before the check, since a failed comparison returns early and the other tests
        // expect English texts.
        UserDefaults::standard().setValue("app.language", "en");
        qunsetenv("XDG_CONFIG_DIRS");
        // value(0) gives an empty string when nothing was listed, so a missing entry fails the
        // comparison instead of reading past the end of the list.
        QTEST(namesOf(items).value(0), "name");
    }

    // Each row tests one key alone, without folders or overriding. The body is appended to a
    // minimal entry and desktops is written as XDG_CURRENT_DESKTOP would be.
    void autostartRules_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("desktops");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("plain") << QByteArray("Name=A\n") << "GNOME" << true;
        QTest::newRow("hidden false") << QByteArray("Hidden=false\n") << "GNOME" << true;
        QTest::newRow("hidden") << QByteArray("Hidden=true\n") << "GNOME" << false;
        // The key counts under every desktop, not just GNOME, which is why this row and the next
        // run with KDE.
        QTest::newRow("gnome disabled") << QByteArray("X-GNOME-Autostart-enabled=false\n") << "KDE" << false;
        QTest::newRow("gnome enabled") << QByteArray("X-GNOME-Autostart-enabled=true\n") << "KDE" << true;
        QTest::newRow("only another desktop") << QByteArray("OnlyShowIn=KDE;\n") << "GNOME" << false;
        // With no desktop known, an OnlyShowIn list cannot match, so the entry is off.
        QTest::newRow("only, no desktop known") << QByteArray("OnlyShowIn=KDE;\n") << "" << false;
        QTest::newRow("only, second of ours") << QByteArray("OnlyShowIn=XFCE;\n") << "ubuntu:XFCE" << true;
        // The last name has no closing semicolon and must still be recognized.
        QTest::newRow("not shown in ours") << QByteArray("NotShowIn=XFCE;GNOME\n") << "GNOME" << false;
        QTest::newRow("not shown elsewhere") << QByteArray("NotShowIn=KDE;\n") << "GNOME" << true;
        QTest::newRow("try exec missing") << QByteArray("TryExec=brinmoor-no-such-tool\n") << "GNOME" << false;
        // A value with a slash that is not an absolute path counts as missing; it is neither
        // looked up in PATH nor resolved against the current folder.
        QTest::newRow("try exec relative path") << QByteArray("TryExec=bin/sh\n") << "GNOME" << false;
        QTest::newRow("try exec found") << QByteArray("TryExec=/bin/sh\n") << "GNOME" << true;
        QTest::newRow("keys of another group") << QByteArray("[Other]\nHidden=true\n") << "GNOME" << true;
    }
    void autostartRules()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, desktops);
        QFETCH(bool, enabled);
        // Parses just the main group, with its escapes already resolved, and autostartEnabled
        // decides from those keys alone.
        const auto keys = DesktopEntryFormat::parseGroupUnescaped("[Desktop Entry]\nName=X\n" + body);
        // Skipping empty parts turns "" into an empty list; otherwise it would be a list holding
        // one desktop with an empty name.
        QCOMPARE(autostartEnabled(keys, desktops.split(':', Qt::SkipEmptyParts)), enabled);
    }

    // --- Background items: systemctl ----------------------------------------------

    void unitStates_data()
    {
        // "listed" says whether the state gives a row at all and "allowed" what its dot shows. For
        // a state that is not listed, the test does not look at "allowed".
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("enabled") << "enabled" << true << true;
        QTest::newRow("enabled-runtime") << "enabled-runtime" << true << true;
        QTest::newRow("linked") << "linked" << true << true;
        QTest::newRow("linked-runtime") << "linked-runtime" << true << true;
        // Disabled and masked units keep their row with the dot off, so the user can still see
        // them.
        QTest::newRow("disabled") << "disabled" << true << false;
        QTest::newRow("masked") << "masked" << true << false;
        QTest::newRow("masked-runtime") << "masked-runtime" << true << false;
        // From here on come states that the list leaves out altogether, as they are not a plain on
        // or off.
        QTest::newRow("static") << "static" << false << false;
        QTest::newRow("indirect") << "indirect" << false << false;
        QTest::newRow("generated") << "generated" << false << false;
        QTest::newRow("transient") << "transient" << false << false;
        QTest::newRow("alias") << "alias" << false << false;
        QTest::newRow("bad") << "bad" << false << false;
    }
    void unitStates()
    {
        QFETCH(QString, state);
        QFETCH(bool, listed);
        QFETCH(bool, allowed);
        // The state is the second column. The third, the preset, reads "enabled" in every row, so
        // a parser that took the wrong column would show the disabled and masked units as allowed.
        // No unit folders are given, so no path can be found.
        const QList<BTMBItem> records = parseUnitFileList("sync.service  " + state + "  enabled\n", {});
        QCOMPARE(records.size(), listed ? 1 : 0);
        if (listed) {
            // One state sets both flags, and the ".service" suffix is cut from the name.
            QCOMPARE(records[0], record("sync", "agent", allowed, allowed));
            const QList<OptimizationItem> rows = backgroundItemsFrom(records);
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows[0].enabled, std::optional<bool>(allowed));
            QCOMPARE(rows[0].detail, QStringLiteral("Allow in Background"));
        }
    }

    // Follows the whole route: the unit list from systemctl, the unit folders from
    // systemd-analyze, then a lookup of each unit's file in those folders in their order.
    void backgroundItemsThroughSystemctl()
    {
        FixtureTree userUnits;
        FixtureTree vendorUnits;
        const QString mine = userUnits.file("notes-sync.service", "[Service]\nExecStart=/bin/true\n");
        vendorUnits.file("notes-sync.service", "[Service]\nExecStart=/bin/false\n");
        const QString vendor = vendorUnits.file("Audio.service", "[Service]\nExecStart=/bin/true\n");
        // Masking a unit means linking it to /dev/null, so this is what a masked unit looks like
        // on disk.
        const QString masked = userUnits.symlink("tracker.service", "/dev/null");

        const QStringList list{"systemctl", "--user", "list-unit-files", "--type=service", "--no-legend", "--no-pager"};
        const QStringList paths{"systemd-analyze", "--user", "unit-paths"};
        // Four of these lines give rows. Left out are the column heading, the static unit, the
        // name with a slash, the name starting with a dash, the unit that is not a service, the
        // blank line and the closing count.
        m_runner->script(list,
                         QStringLiteral("UNIT FILE STATE PRESET\n"
                                        "notes-sync.service      enabled   enabled\n"
                                        "Audio.service           linked    -\n"
                                        "dbus.service            static    -\n"
                                        "tracker.service         masked    enabled\n"
                                        "gone.service            disabled  enabled\n"
                                        "weird/../x.service      enabled   enabled\n"
                                        "-dash.service           enabled   enabled\n"
                                        "sleep.target            enabled   enabled\n"
                                        "\n5 unit files listed.\n"),
                         0);
        // The user's folder comes before the vendor's, which decides whose notes-sync.service is
        // reported. The relative line ahead of them must not disturb that.
        m_runner->script(paths, "relative/folder\n" + userUnits.root() + "\n" + vendorUnits.root() + "\n", 0);

        const QList<OptimizationItem> items = backgroundItems();
        QCOMPARE(namesOf(items), (QStringList{"Audio", "gone", "notes-sync", "tracker"}));
        QCOMPARE(items[0].path, std::optional<QString>(vendor));
        QCOMPARE(items[0].enabled, std::optional<bool>(true));
        QVERIFY(!items[1].path); // in no unit folder
        QCOMPARE(items[1].detail, QStringLiteral("Allow in Background"));
        QCOMPARE(items[1].enabled, std::optional<bool>(false));
        QCOMPARE(items[2].path, std::optional<QString>(mine)); // the first folder wins
        QCOMPARE(items[2].detail, mine);
        QCOMPARE(items[3].path, std::optional<QString>(masked)); // a link is found, not followed
        QCOMPARE(items[3].enabled, std::optional<bool>(false));

        // Exactly two commands in this order: the folders are asked for once for all units, not
        // once per unit.
        QCOMPARE(m_runner->calls.size(), 2);
        QCOMPARE(QStringList{m_runner->calls[0].program} + m_runner->calls[0].arguments, list);
        QCOMPARE(QStringList{m_runner->calls[1].program} + m_runner->calls[1].arguments, paths);
        // Both calls must carry a time limit, so that a user manager that does not answer cannot
        // hold up the scan for good.
        QCOMPARE(m_runner->calls[0].timeout, 8.0);
        QCOMPARE(m_runner->calls[1].timeout, 8.0);
    }

    void systemctlFailuresGiveNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("hasOutput");
        QTest::newRow("time-out") << -1 << false;
        // Here the command does print a usable line, but its exit status is not zero, so the line
        // must not be taken.
        QTest::newRow("no user manager") << 1 << true;
        QTest::newRow("not UTF-8") << 0 << false;
    }
    void systemctlFailuresGiveNothing()
    {
        QFETCH(int, status);
        QFETCH(bool, hasOutput);
        // Without output the runner hands back nullopt, not an empty string; that is how a
        // timed-out or undecodable result reaches the scanner.
        m_runner->script({"systemctl", "--user", "list-unit-files", "--type=service", "--no-legend", "--no-pager"},
                         hasOutput ? std::optional<QString>("a.service enabled enabled\n") : std::nullopt, status);
        QVERIFY(backgroundItems().isEmpty());
        QCOMPARE(m_runner->calls.size(), 1); // no path lookup for nothing
    }

    // --- Launch agents: the user's own units --------------------------------------

    void launchAgentsFromTheUnitFolder()
    {
        QVERIFY(launchAgents().isEmpty()); // no folder at all
        FixtureTree units(launchAgentFolder());
        QVERIFY(launchAgents().isEmpty()); // an empty folder

        // The leading dash is one of systemd's command prefixes and must not hide the program's
        // path. Foo.app in that path gives the detail "From Foo".
        const QString foo = units.file("foo-sync.service",
                                       "[Unit]\nDescription=x\n[Service]\nExecStart=-/opt/Apps/Foo.app/Contents/MacOS/foo --bg\n");
        const QString plain = units.file("a-plain.service", "[Service]\nExecStart=/usr/bin/plain\n");
        // The length is given so that exactly these ten bytes are written: two that are not valid
        // UTF-8 and eight of text. A unit that cannot be read as text is still listed, with the
        // general detail.
        const QString broken = units.file("broken.service", QByteArray("\xff\xfe garbage", 10));
        units.file("notes.txt", "ExecStart=/Foo.app/x\n");
        // Timers get no row of their own here, and neither do folders, even one named like a
        // service.
        units.file("timer.timer", "[Timer]\n");
        units.folder("default.target.wants");
        units.folder("dir.service");
        FixtureTree elsewhere;
        const QString linkTarget = elsewhere.file("linked.service", "[Service]\nExecStart=/opt/Bar.app/bar\n");
        // The target runs something in Bar.app, yet the row must say "Startup item" and not "From
        // Bar": the link is listed by its own name and path and its target is not read.
        const QString link = units.symlink("linked.service", linkTarget);
        const QString hidden = units.file(".hidden.service", "[Service]\nExecStart=/x/Hidden.app/run\n");
        // Nothing is left of this name once the suffix is cut, so it gives no row, unlike
        // .hidden.service above.
        units.file(".service", "[Service]\n");

        const QList<OptimizationItem> items = launchAgents();
        QCOMPARE(namesOf(items), (QStringList{".hidden", "a-plain", "broken", "foo-sync", "linked"}));
        QCOMPARE(detailsOf(items),
                 (QStringList{"From Hidden", "Startup item", "Startup item", "From Foo", "Startup item"}));
        QCOMPARE(items[0].path, std::optional<QString>(hidden));
        QCOMPARE(items[1].path, std::optional<QString>(plain));
        QCOMPARE(items[2].path, std::optional<QString>(broken));
        QCOMPARE(items[3].path, std::optional<QString>(foo));
        QCOMPARE(items[4].path, std::optional<QString>(link));
        // No value, rather than false: this scan makes no statement on whether the unit is
        // switched on.
        for (const OptimizationItem &i : items)
            QVERIFY(!i.enabled);
    }

    // An empty program column means that no command is found, and an empty bundle column that the
    // path has no .app folder in it.
    void unitPrograms_data()
    {
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("bundle");
        QTest::newRow("plain") << QByteArray("[Service]\nExecStart=/usr/bin/tool -x\n") << "/usr/bin/tool" << "";
        // Several prefix characters in a row are all stripped before the path begins.
        QTest::newRow("prefixes") << QByteArray("[Service]\nExecStart=@-:+!/opt/Foo.app/Contents/foo name\n")
                                  << "/opt/Foo.app/Contents/foo" << "Foo";
        // The quotes keep the blank inside the path. Splitting at the first blank would give
        // "/opt/My" and lose the bundle.
        QTest::newRow("quoted with a space") << QByteArray("[Service]\nExecStart=\"/opt/My Tool.app/run\" --x\n")
                                             << "/opt/My Tool.app/run" << "My Tool";
        // With nested bundles the outermost one names the item: "A", not "B".
        QTest::newRow("first bundle from the left") << QByteArray("[Service]\nExecStart=/A.app/B.app/x\n")
                                                    << "/A.app/B.app/x" << "A";
        QTest::newRow("case matters") << QByteArray("[Service]\nExecStart=/opt/Foo.APP/x\n") << "/opt/Foo.APP/x" << "";
        QTest::newRow("first line wins") << QByteArray("[Service]\nExecStart=/One.app/a\nExecStart=/Two.app/b\n")
                                         << "/One.app/a" << "One";
        // An empty assignment drops the commands before it, as systemd does for lists, so the
        // first command after it counts.
        QTest::newRow("an empty line clears") << QByteArray("[Service]\nExecStart=/One.app/a\nExecStart=\nExecStart=/Two.app/b\n")
                                              << "/Two.app/b" << "Two";
        // ExecStartPre is a different key, a comment does not count, and ExecStart outside
        // [Service] means nothing, so no program is found.
        QTest::newRow("other groups and comments")
            << QByteArray("[Unit]\nExecStart=/Unit.app/x\n[Service]\n# ExecStart=/Comment.app/x\nExecStartPre=/Pre.app/x\n")
            << "" << "";
        QTest::newRow("no command") << QByteArray("[Service]\nType=oneshot\n") << "" << "";
        // Written the way systemd reads them: a continued line, the "|" prefix, a
        // backslash before a blank, the home folder's "%h".
        QTest::newRow("continued line") << QByteArray("[Service]\nExecStart=\\\n  /opt/Foo.app/run --x\n")
                                        << "/opt/Foo.app/run" << "Foo";
        QTest::newRow("pipe prefix") << QByteArray("[Service]\nExecStart=|/opt/Foo.app/run\n") << "/opt/Foo.app/run" << "Foo";
        QTest::newRow("escaped blank") << QByteArray("[Service]\nExecStart=/opt/My\\ Tool.app/run --x\n")
                                       << "/opt/My Tool.app/run" << "My Tool";
        // The expected path is built from Folders::home(), the folder that "%h" must resolve to,
        // so the row holds whatever home the test runs with.
        QTest::newRow("home folder") << QByteArray("[Service]\nExecStart=%h/Apps/Foo.app/run\n")
                                     << Folders::home() + "/Apps/Foo.app/run" << "Foo";
        // The comment line is skipped without ending the continuation, so the path on the third
        // line still belongs to ExecStart.
        QTest::newRow("comment inside a continued line")
            << QByteArray("[Service]\nExecStart=\\\n# the program\n  /opt/Foo.app/run\n") << "/opt/Foo.app/run" << "Foo";
        // There is no further line to join, so the closing backslash is dropped and the command
        // before it stands.
        QTest::newRow("continued to the end of the file") << QByteArray("[Service]\nExecStart=/opt/Foo.app/run \\")
                                                          << "/opt/Foo.app/run" << "Foo";
        // In the unit itself the Environment line ends in two backslashes. The first escapes the
        // second, so the line is not continued and ExecStart stays a line of its own.
        QTest::newRow("an escaped backslash ends a line")
            << QByteArray("[Service]\nEnvironment=A=\\\\\nExecStart=/opt/Foo.app/run\n") << "/opt/Foo.app/run" << "Foo";
    }
    void unitPrograms()
    {
        QFETCH(QByteArray, unit);
        QFETCH(QString, program);
        QFETCH(QString, bundle);
        const std::optional<QString> found = DesktopEntryFormat::unitProgram(unit);
        QCOMPARE(found.value_or(QString()), program);
        // The bundle is asked for only when a program was found; without one, both results are
        // compared as empty strings.
        QCOMPARE(found ? bundleNameOfProgram(*found).value_or(QString()) : QString(), bundle);
    }

    // --- Busy processes -------------------------------------------------------------

    void heavyProcessesOverOneInterval()
    {
        // Processor use is the growth in ticks between two snapshots of /proc divided by the time
        // between them. The test supplies both snapshots and the time, so nothing really waits.
        SystemFixture fx;
        fx.meminfo("MemTotal:        1000000 kB\nMemAvailable:     500000 kB\n");
        // The slot owns the object; the plain pointer stays valid until cleanup and is needed to
        // ask for the clock rate. The fixture root replaces the real /proc.
        auto *sources = new LinuxSystemSources(fx.root());
        Service<SystemSources>::set(std::unique_ptr<SystemSources>(sources));
        const qint64 tps = sources->clockTicksPerSecond();
        const double seconds = 10.0;
        // Ticks for a share of one processor over the interval.
        auto ticks = [&](double percent) { return qRound64(percent / 100.0 * double(tps) * seconds); };
        // 1000000 kB are 1024000000 bytes. With pages of 4096 bytes that makes 250000 pages, so 1
        // % is 2500.
        const qint64 pages = 1024000000 / ::sysconf(_SC_PAGESIZE) / 100; // 1 % of memory
        // Writes one stat line as the kernel lays it out: the used ticks go into the user time
        // field, with system time left at 0, and the pages into the resident size. Names with
        // blanks check that the parser goes by the parentheses and not by counting words.
        auto stat = [&](int pid, const char *name, qint64 used) {
            fx.file(QStringLiteral("proc/%1/stat").arg(pid),
                    QStringLiteral("%1 (%2) S 1 1 1 0 -1 0 0 0 0 0 %3 0 0 0 20 0 1 0 100 100 %4 0\n")
                        .arg(pid)
                        .arg(QString::fromUtf8(name))
                        .arg(used)
                        .arg(pages)
                        .toUtf8());
        };
        // A start above zero makes a mistake visible: taking the total since the process began,
        // not the growth, would show even the idle process as busy.
        const qint64 base = 1000;
        stat(11, "just below", base);
        stat(12, "my busy app", base);
        stat(13, "at the line", base);
        stat(14, "idle", base);
        bool paused = false;
        // Called between the two snapshots in place of the real wait. It rewrites the stat files
        // for the second snapshot and returns the seconds that are to count as passed.
        setPause([&] {
            paused = true;
            stat(11, "just below", base + ticks(2.9));
            stat(12, "my busy app", base + ticks(12.5));
            stat(13, "at the line", base + ticks(3.0));
            stat(14, "idle", base);
            stat(15, "born later", ticks(50)); // in one snapshot only
            return seconds;
        });

        const QList<OptimizationItem> items = heavyProcesses();
        QVERIFY(paused);
        // Busiest first. The limit of 3 % is inclusive: 3.0 is listed and 2.9 is not. The process
        // born later used 50 % but has no earlier value to compare with, so it is left out.
        QCOMPARE(namesOf(items), (QStringList{"my busy app", "at the line"}));
        QCOMPARE(detailsOf(items), (QStringList{"CPU 12.5% · Mem 1.0%", "CPU 3.0% · Mem 1.0%"}));
        QVERIFY(!items[0].path);
        QVERIFY(!items[0].enabled);
    }

    // --- Maintenance tasks ----------------------------------------------------------

    void maintenanceTasks_data()
    {
        // Each row ties a task id to the admin task it must ask for and to its texts for success
        // and failure.
        QTest::addColumn<QString>("id");
        QTest::addColumn<AdminTask>("task");
        QTest::addColumn<QString>("ok");
        QTest::addColumn<QString>("failed");
        QTest::newRow("flushDNS") << "flushDNS" << AdminTask::flushDnsCache << "DNS cache flushed."
                                  << "Couldn't flush DNS. If you cancelled the password prompt, try again.";
        QTest::newRow("spotlight") << "spotlight" << AdminTask::reindexSearch << "The file index is being rebuilt."
                                   << "Couldn't rebuild the file index. If you cancelled the password prompt, try again.";
        QTest::newRow("permissions") << "permissions" << AdminTask::resetHomePermissions
                                     << "Home folder permissions reset."
                                     << "Couldn't repair permissions. If you cancelled the password prompt, try again.";
        QTest::newRow("freeRAM") << "freeRAM" << AdminTask::freeMemory << "File cache dropped; its memory is free again."
                                 << "Couldn't free RAM. If you cancelled the password prompt, try again.";
        // From this row on, the failure text does not mention the password prompt.
        QTest::newRow("launchServices") << "launchServices" << AdminTask::rebuildAppDatabase
                                        << "App launcher database rebuilt." << "Couldn't rebuild the app launcher database.";
        QTest::newRow("maintenanceScripts") << "maintenanceScripts" << AdminTask::runMaintenanceScripts
                                            << "Maintenance scripts run." << "Couldn't run maintenance scripts.";
    }
    void maintenanceTasks()
    {
        QFETCH(QString, id);
        QFETCH(AdminTask, task);
        QFETCH(QString, ok);
        QFETCH(QString, failed);
        const MaintenanceTask *entry = MaintenanceTask::find(id);
        QVERIFY(entry);
        QVERIFY(entry->requiresAdmin);
        const QString unavailable = QStringLiteral("This task is not available on this system.");

        // Records which task the source was asked for. With installed it is captured by reference,
        // so changing installed later switches the same source over to "no such program".
        QList<AdminTask> asked;
        bool installed = true;
        setAdminCommandSource([&](AdminTask t) -> std::optional<AdminCommand> {
            asked.append(t);
            if (!installed)
                return std::nullopt;
            // The task's number is part of the path, so running the command of a different task
            // would show in the recorded call.
            return AdminCommand{QStringLiteral("/usr/sbin/task-%1").arg(int(t)), {QStringLiteral("--fixed")}};
        });
        const QStringList command{QStringLiteral("/usr/sbin/task-%1").arg(int(task)), QStringLiteral("--fixed")};

        m_privileged->status = 0;
        const TaskOutcome done = runTask(*entry);
        QCOMPARE(done.text, ok);
        QVERIFY(done.succeeded);
        // One run asks the source once and starts one command, passed on exactly as the source
        // gave it.
        QCOMPARE(asked, QList<AdminTask>{task});
        QCOMPARE(m_privileged->calls, QList<QStringList>{command});

        m_privileged->status = 126; // the prompt was dismissed
        const TaskOutcome refused = runTask(*entry);
        QCOMPARE(refused.text, failed);
        QVERIFY(!refused.succeeded);
        m_privileged->status = 1;
        QCOMPARE(run(*entry), failed);
        // Told apart from a failed command: without pkexec the task could not be tried, so the
        // text says unavailable instead of failed.
        m_privileged->status = -1; // no pkexec
        QCOMPARE(run(*entry), unavailable);
        // One call for each of the statuses 0, 126, 1 and -1: none of them makes the task try
        // again.
        QCOMPARE(m_privileged->calls.size(), 4);

        installed = false; // the task's program is not on this machine
        m_privileged->status = 0;
        QCOMPARE(run(*entry), unavailable);
        // Still four: without a command nothing reaches the privileged runner, although it would
        // now report success.
        QCOMPARE(m_privileged->calls.size(), 4);

        // The program's own allow-list: what the engine gives for the task, or nothing run.
        setAdminCommandSource({});
        m_privileged->calls.clear();
        // What the engine gives depends on the programs installed on the test machine, so the
        // expectation is worked out from it. Either the very same command runs and succeeds, or
        // nothing runs and the task is unavailable.
        const std::optional<AdminCommand> real = adminCommand(task);
        QCOMPARE(run(*entry), real ? ok : unavailable);
        QCOMPARE(m_privileged->calls,
                 real ? QList<QStringList>{QStringList{real->program} + real->arguments} : QList<QStringList>{});
    }

    // Each task that cannot run here says why before it is run: no counterpart on this
    // system, its program missing, or no pkexec to ask for the password.
    void unavailableTasksSayWhy()
    {
        // Captured by reference, so filling the set further down makes those programs disappear
        // for the source already installed.
        QSet<AdminTask> missing;
        setAdminCommandSource([&](AdminTask t) -> std::optional<AdminCommand> {
            if (missing.contains(t))
                return std::nullopt;
            return AdminCommand{QStringLiteral("/usr/sbin/task"), {}};
        });
        // These two have no counterpart on this system, so they are unavailable even while the
        // source offers a command for every task.
        QHash<QString, QString> expected{
            {"purgeable", "Not available: this system keeps no local snapshots to thin."},
            {"mail", "Not available: this system has no mail index to rebuild."}};
        // The result holds just the tasks that cannot run; one that can is absent rather than
        // mapped to an empty text.
        QCOMPARE(unavailableTasks(), expected);
        QVERIFY(!unavailableReason(*MaintenanceTask::find("flushDNS")));

        missing = {AdminTask::flushDnsCache, AdminTask::runMaintenanceScripts};
        expected.insert("flushDNS", "Not available: resolvectl is not installed.");
        expected.insert("maintenanceScripts", "Not available: anacron is not installed.");
        QCOMPARE(unavailableTasks(), expected);

        // Without pkexec no task that needs the administrator can be asked for.
        m_privileged->installed = false;
        const QString noPkexec = "Not available: pkexec, which asks for the administrator password, is not installed.";
        // The four tasks whose program is present, so the missing pkexec is what stops them.
        for (const char *id : {"spotlight", "permissions", "freeRAM", "launchServices"})
            QCOMPARE(unavailableReason(*MaintenanceTask::find(id)), std::optional<QString>(noPkexec));
        // Both its program and pkexec are missing now, and the missing program is the reason
        // given.
        QCOMPARE(unavailableReason(*MaintenanceTask::find("flushDNS")), std::optional<QString>(expected["flushDNS"]));
        QVERIFY(m_privileged->calls.isEmpty()); // asking runs nothing

        // The reason is put together when it is asked for, so a change of language shows at once
        // without a new scan.
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        QCOMPARE(unavailableReason(*MaintenanceTask::find("flushDNS")),
                 std::optional<QString>(QStringLiteral("Nicht verfügbar: resolvectl ist nicht installiert.")));
        // The other tests compare English texts.
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }

    void tasksWithoutACounterpartAndUnknownIds()
    {
        // The source would offer a command for any task, so a flag that stays false shows the
        // tasks are turned away before a command is even looked up.
        bool asked = false;
        setAdminCommandSource([&](AdminTask) -> std::optional<AdminCommand> {
            asked = true;
            return AdminCommand{QStringLiteral("/bin/true"), {}};
        });
        for (const char *id : {"purgeable", "mail"}) {
            const MaintenanceTask *task = MaintenanceTask::find(QString::fromLatin1(id));
            QVERIFY(task);
            QCOMPARE(run(*task), QStringLiteral("This task is not available on this system."));
        }
        // Built by hand instead of taken from the table, to reach the branch for an id that no
        // task has.
        MaintenanceTask unknown;
        unknown.id = QStringLiteral("defragment");
        QCOMPARE(run(unknown), QStringLiteral("Unknown task."));
        QVERIFY(!runTask(unknown).succeeded);
        unknown.id = QStringLiteral("FlushDNS"); // ids compare exactly
        QCOMPARE(run(unknown), QStringLiteral("Unknown task."));
        QVERIFY(!asked);
        QVERIFY(m_privileged->calls.isEmpty());
        QVERIFY(m_runner->calls.isEmpty());
    }

    // Pins the ids, their order and their texts, so that a change to the table or to the
    // translations alone is noticed.
    void taskTableAndItsTexts()
    {
        const QList<MaintenanceTask> &all = MaintenanceTask::all();
        QStringList ids;
        for (const MaintenanceTask &t : all) {
            ids.append(t.id);
            // Mail is the one task not marked as needing the administrator. Purgeable is marked
            // so, although it cannot run here either.
            QCOMPARE(t.requiresAdmin, t.id != QLatin1String("mail"));
            // The text key is built from the id, as in "maint.flushDNS.name", so renaming an id
            // means renaming its keys in every language.
            QCOMPARE(localized("maint." + t.id + ".name"), t.name);
            QCOMPARE(localized("maint." + t.id + ".detail"), t.detail);
        }
        QCOMPARE(ids, (QStringList{"flushDNS", "purgeable", "spotlight", "permissions", "mail", "freeRAM",
                                   "launchServices", "maintenanceScripts"}));
        // Every text of the module has its German form.
        const TextTable::Language english = TextTable::table().value("en");
        const TextTable::Language german = TextTable::table().value("de");
        int checked = 0;
        for (auto it = english.begin(); it != english.end(); ++it) {
            // Starts from the English keys: a text that is missing in German fails here with its
            // key as the message.
            if (it.key().startsWith("maint.") || it.key().startsWith("opt.item.")) {
                QVERIFY2(!german.value(it.key()).isEmpty(), qPrintable(it.key()));
                ++checked;
            }
        }
        // Keeps the loop from passing without having checked anything, as it would if the key
        // prefixes changed. It is a lower bound, so new texts can be added freely.
        QVERIFY(checked >= 42);
    }
};

// The class with Q_OBJECT is declared in this source file, so the generated moc file has to be
// included here as well, after the class it refers to.
BRINMOOR_TEST_MAIN(TestOptimizationScanner)
#include "tst_optimization_scanner.moc"
