/*
 * Exercises the settings code that talks to the desktop: secret storage, the autostart entry, the
 * full disk access probe, sounds and the reset of all data. Each test begins with a reset sandbox
 * and fake services; tests that need the real secret store or the real autostart service put it in
 * place of the fake themselves. Files are laid out under the sandbox's home and configuration
 * folders, the code is called, and the result is read back from disk or from the fake's counters.
 * The reset tests come last and combine these parts, checking both what must go and what must
 * stay.
 */
#include "FakeServices.h"
#include "FixtureTree.h"
#include "TestMain.h"

#include "platform/Folders.h"
#include "platform/SecretServiceStore.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settings/SystemServices.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so callers comparing
// with expected content fail in either case.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The keychain cases run against the desktop's Secret Service that scripts/test starts
// on a private bus; without one (a developer's plain shell) they are skipped, unless
// BRINMOOR_REQUIRE_SECRET_SERVICE says it must be there.
class TestSystemServices : public QObject
{
    Q_OBJECT

    bool secretServiceUp()
    {
        // The variable must hold a non-zero whole number: "1" switches the service off, while a
        // word such as "yes" is read as 0 and does not.
        if (qEnvironmentVariableIntValue("BRINMOOR_NO_SECRET_SERVICE"))
            return false;
        // A round trip decides: the value is written, read back and removed again. The result of
        // the write is not looked at, because only a value that can be read back proves a usable
        // service.
        SecretServiceStore probe;
        probe.write("brinmoor.test.probe", "1");
        const bool up = probe.read("brinmoor.test.probe").has_value();
        probe.remove("brinmoor.test.probe");
        return up;
    }

private Q_SLOTS:
    void init()
    {
        // Runs before every test function and every data row. The sandbox is reset first and the
        // fakes are installed after it, so a real service that an earlier test put in place is
        // replaced here and no test has to restore it.
        TestSandbox::current()->reset();
        TestSandbox::installFakeServices();
    }

    void keychainAgainstTheSecretService()
    {
        if (qEnvironmentVariableIntValue("BRINMOOR_NO_SECRET_SERVICE"))
            QSKIP("this run has no Secret Service on purpose");
        if (!secretServiceUp()) {
            // In a run that promises the service, its absence is a failure. Otherwise a broken
            // setup would show up only as a skipped test.
            if (qEnvironmentVariableIntValue("BRINMOOR_REQUIRE_SECRET_SERVICE"))
                QFAIL("no Secret Service is reachable, but this run must have one");
            QSKIP("no Secret Service reachable");
        }
        // Replaces the in-memory fake, so that the keychain functions below work on the real
        // service.
        Service<SecretStore>::set(std::make_unique<SecretServiceStore>());
        const QString key = QStringLiteral("brinmoor.test.apiKey");
        // The real service may outlive a single run, so a value left under this key by an
        // interrupted one is cleared before absence is checked.
        keychainDelete(key);
        QVERIFY(!keychainRead(key));
        // The text holds letters outside ASCII, so the comparison below also shows that the
        // encoding survives the way there and back.
        QVERIFY(keychainSave("sk-first ünïcode", key));
        QCOMPARE(keychainRead(key), std::optional<QString>("sk-first ünïcode"));
        // Saving under a key that is already used must replace the value, not add a second one
        // beside it.
        keychainSave("sk-second", key);
        QCOMPARE(keychainRead(key), std::optional<QString>("sk-second"));
        keychainSave(QString(), key); // an empty value deletes
        QVERIFY(!keychainRead(key));
        keychainSave("x", key);
        keychainDelete(key);
        QVERIFY(!keychainRead(key));
        // A removal tells what it did: removed, then nothing there.
        QVERIFY(keychainSave("y", key));
        QCOMPARE(SecretStore::shared().remove(key).outcome, SecretStore::Removal::removed);
        const SecretStore::Removal again = SecretStore::shared().remove(key);
        // done() is wider than the outcome "removed": it also holds when there was nothing to
        // remove. The reason is printed if it does not.
        QVERIFY2(again.done(), qPrintable(again.reason));
        // Nothing of the secret reached the defaults.
        QVERIFY(!QFile(UserDefaults::standardFilePath()).exists()
                || !QFile(UserDefaults::standardFilePath()).open(QIODevice::ReadOnly)
                || !QFile(UserDefaults::standardFilePath()).readAll().contains("sk-"));
    }

    // The counterpart of the test above, for a run in which BRINMOOR_NO_SECRET_SERVICE is set.
    // Writing must report failure and reading must give no value.
    void noSecretServiceGivesNothing()
    {
        if (!qEnvironmentVariableIntValue("BRINMOOR_NO_SECRET_SERVICE"))
            QSKIP("runs in the run without a session bus");
        SecretServiceStore store;
        QVERIFY(!store.write("brinmoor.test.k", "value")); // the failure is told
        QVERIFY(!store.read("brinmoor.test.k"));
        // Without any keyring no key can have been stored: removing counts as done.
        const SecretStore::Removal removal = store.remove("brinmoor.test.k");
        QVERIFY2(removal.done(), qPrintable(removal.reason));
    }

    // Follows one entry from absent to registered and back. registerApp and unregisterApp return
    // an optional failure text, so an empty result means success and the negated calls are the
    // good case.
    void autostartEntry()
    {
        // The test's own binary serves as the program, because the service looks whether the
        // program exists: the path that does not exist further down gives NotFound.
        const QString exe = QCoreApplication::applicationFilePath();
        XdgAutostartService service(exe);
        QCOMPARE(service.status(), int(LoginItemService::NotRegistered));
        QVERIFY(!service.registerApp());
        QCOMPARE(service.status(), int(LoginItemService::Enabled));
        QFile entry(XdgAutostartService::entryPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString body = QString::fromUtf8(entry.readAll());
        QVERIFY(body.contains("Exec=" + XdgAutostartService::execLine(exe) + "\n"));
        // The entry must lie inside the sandbox's home, so that running the test leaves the
        // autostart folder of the real user alone.
        QVERIFY(entry.fileName().startsWith(TestSandbox::current()->home()));
        QVERIFY(!service.unregisterApp());
        QCOMPARE(service.status(), int(LoginItemService::NotRegistered));
        QVERIFY(!QFile::exists(XdgAutostartService::entryPath()));

        // With a program that does not exist the state is NotFound, and registering must give back
        // a failure text.
        XdgAutostartService nowhere(QStringLiteral("/no/such/brinmoor"));
        QCOMPARE(nowhere.status(), int(LoginItemService::NotFound));
        QVERIFY(nowhere.registerApp().has_value());
    }

    void execLineQuoting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << "/opt/brinmoor/brinmoor" << "\"/opt/brinmoor/brinmoor\"";
        QTest::newRow("space") << "/opt/my apps/brinmoor" << "\"/opt/my apps/brinmoor\"";
        // Special characters are escaped on two levels. Inside the quotes a double quote or dollar
        // sign needs a backslash, and the desktop file format needs that backslash doubled. The
        // path /opt/a"b$c/x therefore has two backslashes before the quote and two before the
        // dollar sign in the written line.
        QTest::newRow("quote and dollar") << "/opt/a\"b$c/x" << "\"/opt/a\\\\\"b\\\\$c/x\"";
    }
    void execLineQuoting()
    {
        QFETCH(QString, path);
        QFETCH(QString, line);
        QCOMPARE(XdgAutostartService::execLine(path), line);
        // What the entry says is read back as the same program.
        QCOMPARE(XdgAutostartService::programOfExecLine(line + " --module smartscan"), path);
    }

    // At start the entry is pointed at the running program when the one it names is gone
    // (the installation moved) or when an installed copy runs and the entry names a
    // build; an entry that is turned off, or that names another program still there while
    // a build runs, stays as it is.
    void autostartEntryFollowsAMovedInstallation_data()
    {
        // "named" picks the program the entry points to: "gone" is a path that is never created,
        // "self" the running program, "build" and "installed" two other programs that exist.
        // "repaired" is the expected answer of repairIfMoved.
        QTest::addColumn<QString>("named");
        QTest::addColumn<bool>("runningInstalled");
        QTest::addColumn<bool>("turnedOff");
        QTest::addColumn<bool>("repaired");
        QTest::newRow("named program gone") << "gone" << false << false << true;
        QTest::newRow("names the running program") << "self" << false << false << false;
        QTest::newRow("names another build, a build runs") << "build" << false << false << false;
        // The same target as in the row above, but now an installed copy is running. Only this
        // difference turns the expected answer into a repair.
        QTest::newRow("names a build, an installed copy runs") << "build" << true << false << true;
        QTest::newRow("names another installed copy") << "installed" << true << false << false;
        // The named program is missing, which alone would call for a repair. The entry being
        // turned off must win over that.
        QTest::newRow("turned off") << "gone" << false << true << false;
    }
    void autostartEntryFollowsAMovedInstallation()
    {
        QFETCH(QString, named);
        QFETCH(bool, runningInstalled);
        QFETCH(bool, turnedOff);
        QFETCH(bool, repaired);
        FixtureTree tree;
        // Makes an executable script at relative/bin/brinmoor. The file brinmoor-app, placed next
        // to the bin folder and not inside it, is what makes a copy count as installed in these
        // cases.
        const auto program = [&tree](const QString &relative, bool installed) {
            const QString path = tree.file(relative + "/bin/brinmoor", "#!/bin/sh\n");
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            if (installed)
                tree.file(relative + "/brinmoor-app", "marker\n");
            return path;
        };
        const QString running = program("running", runningInstalled);
        const QString build = program("build", false);
        const QString installed = program("installed", true);
        // Only the path is built here and no file is made, so the program named by the entry does
        // not exist.
        const QString target = named == "gone" ? tree.path("moved/bin/brinmoor")
                               : named == "self" ? running
                               : named == "build" ? build
                                                  : installed;
        FixtureTree autostart(Folders::configHome() + "/autostart");
        // The entry is written by hand and not through registerApp, because the cases need targets
        // other than the running program and also the Hidden line of an entry that is turned off.
        const QByteArray before = "[Desktop Entry]\nType=Application\nName=Brinmoor\nExec="
                                  + XdgAutostartService::execLine(target).toUtf8() + "\n"
                                  + (turnedOff ? "Hidden=true\n" : "");
        autostart.file("brinmoor.desktop", before);

        XdgAutostartService service(running);
        QCOMPARE(service.repairIfMoved(), repaired);
        const QByteArray after = readAll(XdgAutostartService::entryPath());
        // An entry left alone must be the same byte for byte, so a rewrite with equal meaning
        // would fail as well.
        if (!repaired) {
            QCOMPARE(after, before);
            return;
        }
        QVERIFY2(after.contains("Exec=" + XdgAutostartService::execLine(running).toUtf8() + "\n"), after.constData());
        QCOMPARE(service.status(), int(LoginItemService::Enabled));
        // Repaired once, it stays.
        QVERIFY(!service.repairIfMoved());
    }

    void setLaunchAtLoginFollowsTheState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("registers");
        QTest::addColumn<int>("unregisters");
        // The wish is compared with the current state and a call is made only when something has
        // to change. An entry that is already enabled is not registered again.
        QTest::newRow("on while enabled") << int(LoginItemService::Enabled) << true << 0 << 0;
        QTest::newRow("on while off") << int(LoginItemService::NotRegistered) << true << 1 << 0;
        // Waiting for approval counts as registered, so turning it off needs an unregister call.
        // NotFound in the next row has nothing to take back.
        QTest::newRow("off while awaiting approval") << int(LoginItemService::RequiresApproval) << false << 0 << 1;
        QTest::newRow("off while not found") << int(LoginItemService::NotFound) << false << 0 << 0;
        QTest::newRow("off while enabled") << int(LoginItemService::Enabled) << false << 0 << 1;
    }
    void setLaunchAtLoginFollowsTheState()
    {
        QFETCH(int, state);
        QFETCH(bool, on);
        QFETCH(int, registers);
        QFETCH(int, unregisters);
        auto &service = fake<FakeLoginItemService>();
        service.state = state;
        QVERIFY(!setLaunchAtLogin(on));
        QCOMPARE(service.registerCalls, registers);
        QCOMPARE(service.unregisterCalls, unregisters);
        // The first call may have changed the fake's state, so the starting state is set again.
        // With the failure in place, an error is expected exactly when a call is made: "on while
        // enabled" makes 0 + 0 calls, so nothing can be refused and no error comes back.
        service.state = state;
        service.failure = QStringLiteral("refused");
        QCOMPARE(setLaunchAtLogin(on).has_value(), registers + unregisters > 0);
    }

    void statusTexts()
    {
        auto &service = fake<FakeLoginItemService>();
        // Plain numbers are used so that a value outside the known states, here 9, can be tried
        // too.
        const QList<QPair<int, QString>> cases{{0, "Off"}, {1, "Enabled"}, {2, "Waiting for approval in System Settings"},
                                               {3, "Not available from this location"}, {9, "Unknown"}};
        for (const auto &c : cases) {
            service.state = c.first;
            QCOMPARE(launchAtLoginStatusText(), c.second);
        }
    }

    void fullDiskAccessProbe_data()
    {
        QTest::addColumn<QStringList>("files");      // relative path, "=content" or "/" for a folder
        QTest::addColumn<bool>("expected");
        // With none of the probed places present there is no sign of a refusal, so access counts
        // as given.
        QTest::newRow("nothing there") << QStringList{} << true;
        QTest::newRow("safari readable") << QStringList{"Library/Safari/History.db=x"} << true;
        // A database that exists but yields no bytes counts as refused, just like one that cannot
        // be read.
        QTest::newRow("safari empty") << QStringList{"Library/Safari/History.db="} << false;
        // A folder stands in for the unreadable database, since it cannot be read as a file. The
        // Mail folder could be listed, but the database is asked first and its answer is final.
        QTest::newRow("safari unreadable beats mail")
            << QStringList{"Library/Safari/History.db/", "Library/Mail/"} << false;
        // The readable chat.db comes first and gives true. The empty TCC.db would give false if
        // the probe went on to it.
        QTest::newRow("first existing file decides")
            << QStringList{"Library/Messages/chat.db=x", "Library/Application Support/com.apple.TCC/TCC.db="} << true;
        QTest::newRow("mail listable") << QStringList{"Library/Mail/"} << true;
        QTest::newRow("address book listable") << QStringList{"Library/Application Support/AddressBook/"} << true;
    }
    void fullDiskAccessProbe()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, expected);
        FixtureTree home(TestSandbox::current()->home());
        for (const QString &entry : files) {
            // A trailing slash makes a folder. Otherwise the text before the first "=" is the path
            // and everything after it the content, so "History.db=" makes an empty file.
            if (entry.endsWith('/'))
                home.folder(entry);
            else
                home.file(entry.section('=', 0, 0), entry.section('=', 1).toUtf8());
        }
        QCOMPARE(hasFullDiskAccess(), expected);
    }

    void fullDiskAccessProbeNeverHangsOnAFifo()
    {
        FixtureTree home(TestSandbox::current()->home());
        // Opening a FIFO for reading normally blocks until something opens it for writing, and
        // nothing does here. A probe that waited would hang this test instead of failing it, and
        // the expected answer is a plain refusal.
        home.fifo("Library/Safari/History.db");
        QCOMPARE(hasFullDiskAccess(), false);
    }

    void soundsFollowTheSetting()
    {
        auto &player = fake<RecordingSoundPlayer>();
        playSound("Glass");
        QCOMPARE(player.played, QStringList{"Glass"});
        AppSettings::shared().setPlaySounds(false);
        playSound("Glass");
        // The count stays at 1: with sounds turned off the second call must not reach the player
        // at all.
        QCOMPARE(player.played.size(), 1);
        QCOMPARE(SoundPlayer::eventFor("Glass"), QStringLiteral("complete"));
        QVERIFY(SoundPlayer::eventFor("NoSuchSound").isEmpty());
    }

    void resetAllDataLeavesNothing()
    {
        FixtureTree home(TestSandbox::current()->home());
        QVERIFY(Folders::ensureProgramFolder());
        home.file(".local/share/Brinmoor/history.log", "{}\n");
        // Something is put into each kind of storage the reset has to empty: the program folder,
        // the secret store and the defaults.
        keychainSave("sk-secret", "ai.apiKey");
        UserDefaults::standard().setValue("app.userName", "Ada");
        UserDefaults::standard().setValue("stats.totalFreed", 5);
        QVERIFY(resetAllData().complete());
        QVERIFY(!QFile::exists(Folders::programFolder()));
        QVERIFY(!QFile::exists(UserDefaults::standardFilePath()));
        QVERIFY(!keychainRead("ai.apiKey"));
        QCOMPARE(fake<MemorySecretStore>().count(), 0);
        // The shared objects are dropped and built anew, so the empty user name below shows that
        // nothing comes back from disk and not just that memory was cleared.
        UserDefaults::resetStandard();
        AppSettings::resetShared();
        QCOMPARE(AppSettings::shared().userName(), QString());
        QVERIFY(resetAllData().complete()); // a second time, with nothing there, is harmless
    }

    // What the user made stays (rule files, the start-up items put aside); the caches
    // and the emptied settings folder go, and a link in the cache folder's place is
    // removed, never followed.
    void resetAllDataKeepsTheUsersOwnFiles()
    {
        FixtureTree home(TestSandbox::current()->home());
        QVERIFY(Folders::ensureProgramFolder());
        // The rule file and the start-up item lie in the same program folder as quarantine.json.
        // The reset therefore has to choose inside that folder and cannot delete it as a whole.
        const QString rule = home.file(".local/share/Brinmoor/Rules/mine.yar", "rule mine { condition: false }");
        const QString aside = home.file(".local/share/Brinmoor/DisabledAutostart/notes.desktop", "[Desktop Entry]\n");
        home.file(".local/share/Brinmoor/quarantine.json", "{}");
        home.file(".cache/Brinmoor/malware-database-counts.json", "{}");
        UserDefaults::standard().setValue("app.userName", "Ada");
        // Writes the defaults to disk now. Without it the check that the file exists, and with it
        // the later check that its folder is gone, could be about a file that was never made.
        UserDefaults::standard().synchronize();
        QVERIFY(QFile::exists(UserDefaults::standardFilePath()));

        QVERIFY(resetAllData().complete());
        QVERIFY(QFile::exists(rule));
        QVERIFY(QFile::exists(aside));
        QVERIFY(!QFile::exists(home.path(".local/share/Brinmoor/quarantine.json")));
        QVERIFY(!QFileInfo::exists(home.path(".cache/Brinmoor")));
        QVERIFY(!QFileInfo::exists(QFileInfo(UserDefaults::standardFilePath()).absolutePath()));

        // A link planted where the cache folder was: the link goes, its target stays.
        const QString target = home.file("elsewhere/keep.txt", "mine");
        // Possible only because the reset above removed the cache folder, which leaves its name
        // free for the link.
        QVERIFY(QFile::link(home.path("elsewhere"), home.path(".cache/Brinmoor")));
        UserDefaults::resetStandard();
        QVERIFY(resetAllData().complete());
        // The link itself is asked for, since a check for existence follows a link and reports on
        // its target.
        QVERIFY(!QFileInfo(home.path(".cache/Brinmoor")).isSymLink());
        QVERIFY(QFile::exists(target));
        UserDefaults::resetStandard();
        AppSettings::resetShared();
    }

    // The program's own autostart entry goes with its data, also as a link (never its
    // target); the other entries of the folder stay. A removal that fails is told.
    void resetAllDataRemovesItsOwnLoginEntry_data()
    {
        QTest::addColumn<QString>("entry"); // "file", "link", "folder" or "none"
        QTest::addColumn<bool>("removed");
        QTest::newRow("registered") << "file" << true;
        QTest::newRow("a link in its place") << "link" << true;
        QTest::newRow("never registered") << "none" << true;
        // The one case that must fail: what stands at the entry's path is a folder with a file in
        // it, which cannot be removed like a file or a link.
        QTest::newRow("a folder in its place") << "folder" << false;
    }
    void resetAllDataRemovesItsOwnLoginEntry()
    {
        QFETCH(QString, entry);
        QFETCH(bool, removed);
        // Takes the place of the fake login item service, because this test is about the entry on
        // disk.
        Service<LoginItemService>::set(std::make_unique<XdgAutostartService>(QCoreApplication::applicationFilePath()));
        FixtureTree autostart(Folders::configHome() + "/autostart");
        const QString other = autostart.file("other.desktop", "[Desktop Entry]\nName=Other\n");
        const QString target = autostart.file("target.desktop", "[Desktop Entry]\nName=Target\n");
        if (entry == "file")
            QVERIFY(!setLaunchAtLogin(true));
        else if (entry == "link")
            QVERIFY(QFile::link(target, XdgAutostartService::entryPath()));
        else if (entry == "folder")
            autostart.file("brinmoor.desktop/inside", "x");
        // Makes sure there is a program folder, so that the folderRemoved flag checked below
        // stands for a real removal.
        QVERIFY(Folders::ensureProgramFolder());

        const ResetOutcome outcome = resetAllData();
        // The removal of the login entry is the only part that differs between the rows.
        // complete() must follow it, and the failure text must be empty exactly when the entry is
        // gone.
        QCOMPARE(outcome.loginItemRemoved, removed);
        QCOMPARE(outcome.complete(), removed);
        QCOMPARE(outcome.loginItemFailure.isEmpty(), removed);
        // A login entry that cannot be removed must not stop the rest: the folder and the defaults
        // go in every row.
        QVERIFY(outcome.folderRemoved && outcome.defaultsRemoved);
        QCOMPARE(QFileInfo::exists(XdgAutostartService::entryPath()), !removed);
        // Needed beside the check above, which would not see a link whose target is missing.
        QVERIFY(!QFileInfo(XdgAutostartService::entryPath()).isSymLink());
        QCOMPARE(readAll(other), QByteArray("[Desktop Entry]\nName=Other\n"));
        QCOMPARE(readAll(target), QByteArray("[Desktop Entry]\nName=Target\n"));
    }
};

BRINMOOR_TEST_MAIN(TestSystemServices)
#include "tst_system_services.moc"
