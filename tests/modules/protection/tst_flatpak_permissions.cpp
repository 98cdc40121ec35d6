/*
 * Checks how the permissions of Flatpak applications are read, merged and revoked, from metadata
 * and override files and a D-Bus permission store up to the QML page that lists them. One private
 * bus and one store process serve the whole run, while each test gets a fresh folder tree with a
 * user and a system installation. A test reads rows, picks one, revokes it, and then compares the
 * bytes of the override file, the content of the store or a second read. The reader's paths, the
 * registered store and the named bus connection are process-wide state, so the tests rely on
 * init() setting them and cleanup() putting them back. Where the store program is not installed,
 * init() registers an in-memory store instead.
 */
#include "FakeServices.h"
#include "MemoryPermissionStore.h"
#include "FixtureTree.h"
#include "ProtectionFixtures.h"
#include "QmlHarness.h"
#include "QuickTree.h"
#include "ScreenBackdrop.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "engine/KeyFile.h"
#include "modules/protection/AppPermissions.h"
#include "modules/protection/PermissionGroups.h"
#include "modules/protection/PrivacyViewModel.h"
#include "modules/protection/ProtectionViewState.h"
#include "platform/PermissionStore.h"
#include "settings/AppSettings.h"

#include <QAbstractItemModelTester>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent>

using namespace ProtectionFixtures;

namespace {

// Looked up at this fixed path, with no search through PATH; if nothing is there, no bus is
// started and m_storeProblem says why.
const QString storeProgram = QStringLiteral("/usr/libexec/xdg-permission-store");
// The name under which Qt keeps the private connection. QDBusConnection(busName) finds the same
// connection again, which is how callStore() and the adapter made in init() reach the bus opened
// in initTestCase().
const QString busName = QStringLiteral("brinmoor-permission-store-test");

// An application deployed the way Flatpak lays it out: "current" and "active" are links
// to the branch and the deployed commit, which holds the metadata and the exported
// desktop entry.
void deploy(FixtureTree &tree, const QString &installation, const QString &id, const QByteArray &metadata,
            const QByteArray &desktopName = {})
{
    // The installation is given relative to the fixture tree, so the same string serves for
    // writing here and for m_tree->path() later.
    const QString app = installation + "/app/" + id;
    tree.file(app + "/x86_64/stable/0123abcd/metadata", metadata);
    // The German name gets " (de)" appended so that a test can tell which line of the entry was
    // used: "Chat" in English, "Chat (de)" in German. With an empty desktopName no entry is
    // exported at all.
    if (!desktopName.isEmpty())
        tree.file(app + "/x86_64/stable/0123abcd/export/share/applications/" + id + ".desktop",
                  "[Desktop Entry]\nType=Application\nName=" + desktopName + "\nName[de]=" + desktopName
                      + " (de)\nExec=" + id.toUtf8() + "\n");
    // The link targets are relative to the folder that holds each link: "active" leads to
    // stable/0123abcd and "current" to x86_64/stable, so that current/active/metadata ends at the
    // file written above.
    tree.symlink(app + "/x86_64/stable/active", "0123abcd");
    tree.symlink(app + "/current", "x86_64/stable");
}

// "category|app|bundleID|rawService|allowed|note?" for each entry, in read order.
QStringList rowsOf(const QList<PermissionEntry> &entries)
{
    // Flattens entries to strings so that a whole read can be compared in one step, order
    // included, and a mismatch prints as readable text.
    QStringList rows;
    for (const PermissionEntry &e : entries) {
        QString category = QStringLiteral("-");
        // The category is looked up from the service identifier, not taken from the entry, so
        // these rows also test the category table. A service that no category lists keeps "-".
        for (const PermissionCategory &c : PermissionCategory::all())
            if (c.services.contains(e.rawService))
                category = c.id;
        // The multi-argument arg() fills the places in one pass, so a "%1" inside an application's
        // name would stay as it is. A note is reduced to its presence: "allowed" becomes
        // "allowed|note"; its wording is compared separately in staticPermissions().
        rows << QStringLiteral("%1|%2|%3|%4|%5%6")
                    .arg(category, e.app, e.bundleID, e.rawService, e.allowed ? "allowed" : "denied",
                         e.note.isEmpty() ? QString() : QStringLiteral("|note"));
    }
    return rows;
}

// Returns the first match as a pointer into the caller's list, so that list must outlive the
// pointer and stay unchanged. With no match the result is null; tests that dereference it directly
// depend on the row being there.
const PermissionEntry *find(const QList<PermissionEntry> &entries, const QString &bundleID, const QString &rawService)
{
    for (const PermissionEntry &e : entries)
        if (e.bundleID == bundleID && e.rawService == rawService)
            return &e;
    return nullptr;
}

// A file that cannot be opened gives "<missing>" and not an empty array, so a comparison can tell
// it from an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Qt Test calls the private slots: initTestCase() and cleanupTestCase() once around the run,
// init() and cleanup() around each test function and each of its data rows. The processes and the
// store's folder last for the run, while m_tree is replaced every time.
class TestFlatpakPermissions : public QObject
{
    Q_OBJECT

    std::unique_ptr<FixtureTree> m_tree;
    // Both are relative to the tree; m_tree->path() turns them into the absolute paths that the
    // reader is given.
    QString m_user, m_system;
    QProcess m_bus, m_store;
    QString m_busAddress;
    // Empty stands for "the real store is running"; init() and cleanup() choose their branch by
    // it.
    QString m_storeProblem; // why the real store is not there, when it is not
    QTemporaryDir m_storeHome; // the store's HOME and XDG_DATA_HOME: never the user's

    // Goes through the "current" and "active" links, so it names the metadata file that deploy()
    // wrote into the commit folder.
    QString editorMetadata() const { return m_tree->path(m_user + "/app/org.example.Editor/current/active/metadata"); }

    // Talks to the store directly, not through the program's adapter.
    QDBusMessage callStore(const QString &method, const QVariantList &arguments)
    {
        // The addresses come from the adapter's constants, so the test and the adapter talk to the
        // same service, while the call itself is built here and stays independent of the adapter's
        // code.
        QDBusMessage call = QDBusMessage::createMethodCall(DBusPermissionStore::serviceName, DBusPermissionStore::objectPath,
                                                           DBusPermissionStore::interfaceName, method);
        call.setArguments(arguments);
        // Blocks for at most five seconds. A failure or a timeout comes back as a message of type
        // ErrorMessage, not as an exception, so callers have to look at type().
        return QDBusConnection(busName).call(call, QDBus::Block, 5000);
    }

    // The apps the store holds for one resource, read back over the bus.
    QStringList storedApps(const QString &table, const QString &id)
    {
        // The first argument of the reply maps each application to its answers; only the keys
        // matter here. An error reply also gives an empty list, so an empty result alone does not
        // prove that the resource exists.
        const QDBusMessage reply = callStore(QStringLiteral("Lookup"), {table, id});
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        QStringList apps = qdbus_cast<QMap<QString, QStringList>>(reply.arguments().first()).keys();
        apps.sort();
        return apps;
    }

    void requireStore()
    {
        if (!m_storeProblem.isEmpty())
            QSKIP(qPrintable(m_storeProblem));
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestSandbox::installFakeServices();
        // Qt D-Bus has to know this container type, a map from application to answers, before it
        // can convert it, so it is registered ahead of any traffic with the store.
        qDBusRegisterMetaType<QMap<QString, QStringList>>();
        // Leaves both processes unstarted; cleanupTestCase() finds them in the state NotRunning
        // and passes over them.
        if (!QFile::exists(storeProgram)) {
            m_storeProblem = storeProgram + QStringLiteral(" is not installed (package xdg-desktop-portal)");
            return;
        }
        // A private bus of the test's own, so that neither the developer's session nor its
        // store is ever reached; the store keeps its database in a temporary folder.
        m_bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        QVERIFY2(m_bus.waitForStarted(5000), "dbus-daemon could not be started");
        // Output may arrive in pieces, so this waits for a complete line. If nothing comes for
        // five seconds, or the daemon ends, waitForReadyRead() returns false, the loop stops and
        // the check for an empty address fails the setup.
        while (!m_bus.canReadLine() && m_bus.waitForReadyRead(5000)) {
        }
        m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!m_busAddress.isEmpty());
        // Qt keeps the connection under busName after this local object is gone, until
        // disconnectFromBus() in cleanupTestCase().
        QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, busName);
        QVERIFY(bus.isConnected());

        // Watcher and spy exist before the store is started; a name registered earlier than the
        // watch would give no signal.
        QDBusServiceWatcher watcher(DBusPermissionStore::serviceName, bus, QDBusServiceWatcher::WatchForRegistration);
        QSignalSpy registered(&watcher, &QDBusServiceWatcher::serviceRegistered);
        // Starts from the inherited environment, so that the program still finds what it needs,
        // and replaces three variables: the bus address leads it to the private bus, the other two
        // lead its files into m_storeHome.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        env.insert(QStringLiteral("HOME"), m_storeHome.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_storeHome.filePath("data"));
        m_store.setProcessEnvironment(env);
        m_store.start(storeProgram, {});
        QVERIFY2(m_store.waitForStarted(5000), "xdg-permission-store could not be started");
        // A started process has not necessarily claimed its bus name yet, and a call made before
        // that could miss it. The wait runs the event loop for up to ten seconds; if it saw no
        // signal, the bus itself is asked whether the name is taken.
        QVERIFY(registered.wait(10000) || bus.interface()->isServiceRegistered(DBusPermissionStore::serviceName));
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(busName);
        // The store goes first, while its bus is still running, and the bus after it.
        for (QProcess *process : {&m_store, &m_bus}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            // Asks for a normal end first and kills the process if it has not finished within five
            // seconds. Each is waited for, so that no child is still running when its QProcess is
            // destroyed.
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // Runs again for each data row too, so every row of revokeOverride() starts from untouched
    // overrides and not from what the row before it wrote.
    void init()
    {
        TestSandbox::current()->reset();
        // The notes, origin labels and messages below are compared as English text.
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        // Points the reader at a database path that this setup does not create, so the exact row
        // lists below hold Flatpak and store entries alone.
        AppPermissions::setDatabasePaths({TestSandbox::current()->path("none/TCC.db")});
        // Assigning the new tree destroys the one before it, and with it the overrides that the
        // previous test wrote.
        m_tree = std::make_unique<FixtureTree>();
        m_user = QStringLiteral("home/.local/share/flatpak");
        m_system = QStringLiteral("var/lib/flatpak");
        AppPermissions::setFlatpakInstallations(AppPermissions::FlatpakInstallations{m_tree->path(m_user), m_tree->path(m_system)});

        // Two applications: the editor for the user (a system copy of it is hidden), the
        // chat system-wide. The user's override takes the editor's downloads away and
        // keeps a group of its own; the system's override gives the chat X11.
        deploy(*m_tree, m_user, "org.example.Editor",
               "[Application]\nname=org.example.Editor\nruntime=org.example.Platform/x86_64/1\n\n"
               "[Context]\nshared=network;ipc;\nsockets=x11;wayland;pulseaudio;\ndevices=dri;\n"
               "filesystems=home;xdg-download;/media:ro;\nfeatures=devel;\n",
               "Editor");
        // This copy would be noticed if it were merged in: devices=all would give the editor a
        // camera row, and its name would be "Old Editor". The expected rows have neither.
        deploy(*m_tree, m_system, "org.example.Editor", "[Context]\nfilesystems=host;\ndevices=all;\n", "Old Editor");
        deploy(*m_tree, m_system, "org.example.Chat",
               "[Application]\nname=org.example.Chat\n\n[Context]\nsockets=session-bus;wayland;pulseaudio;\ndevices=all;\n"
               "filesystems=xdg-documents;xdg-desktop/Shared:create;\nfeatures=bluetooth;\n",
               "Chat");
        // The [Session Bus Policy] group has no row of its own in the expected lists; it is there
        // so that the revoke tests can check that a rewrite keeps foreign groups.
        m_tree->file(m_user + "/overrides/org.example.Editor",
                     "[Context]\nfilesystems=!xdg-download;\n\n[Session Bus Policy]\norg.example.Helper=talk\n");
        // The chat's own metadata has no x11, so its input monitoring and screen recording rows
        // come from this file. The new value joins the metadata's sockets and does not replace
        // them: the microphone row from pulseaudio stays.
        m_tree->file(m_system + "/overrides/org.example.Chat", "[Context]\nsockets=x11;\n");

        // The adapter gets a function and not a connection; the function looks the connection up
        // by name when it is called.
        if (m_storeProblem.isEmpty())
            Service<PermissionStore>::set(
                std::make_unique<DBusPermissionStore>([] { return QDBusConnection(busName); }));
        else
            Service<PermissionStore>::set(std::make_unique<MemoryPermissionStore>());
    }

    void cleanup()
    {
        AppPermissions::setDatabasePaths({});
        AppPermissions::setFlatpakInstallations(std::nullopt);
        // Replaces the test's store, which also ends the life of a MemoryPermissionStore that a
        // test still points to.
        Service<PermissionStore>::set(std::make_unique<MemoryPermissionStore>());
        // The real store lives for the whole run, so an answer left behind would show up as an
        // extra row in a later test. Four pairs are tried although the tests fill just
        // devices/camera and location/location; the replies are ignored, so the pairs that do not
        // exist do no harm.
        if (m_storeProblem.isEmpty()) {
            for (const char *table : {"devices", "location"})
                for (const QString &id : {QStringLiteral("camera"), QStringLiteral("location")})
                    callStore(QStringLiteral("Delete"), {QString::fromLatin1(table), id});
        }
    }

    // The static permissions: the metadata, the system's override, then the user's with
    // its "!" removal; the user's installation hides the system's copy; each value maps
    // onto the service identifiers of the categories.
    void staticPermissions()
    {
        // In the order the installations, the applications and the [Context] keys are read;
        // a pair given by two values (the chat's microphone) is one row.
        QCOMPARE(rowsOf(AppPermissions::readFlatpakPermissions()),
                 (QStringList{
                     "fullDiskAccess|Editor|org.example.Editor|kTCCServiceSystemPolicyAllFiles|allowed",
                     "files|Editor|org.example.Editor|kTCCServiceSystemPolicyRemovableVolumes|allowed",
                     "inputMonitoring|Editor|org.example.Editor|kTCCServiceListenEvent|allowed|note",
                     "screenRecording|Editor|org.example.Editor|kTCCServiceScreenCapture|allowed|note",
                     "microphone|Editor|org.example.Editor|kTCCServiceMicrophone|allowed",
                     "localNetwork|Editor|org.example.Editor|kTCCServiceLocalNetwork|allowed",
                     "developerTools|Editor|org.example.Editor|kTCCServiceDeveloperTool|allowed",
                     "files|Chat|org.example.Chat|kTCCServiceSystemPolicyDocumentsFolder|allowed",
                     "files|Chat|org.example.Chat|kTCCServiceSystemPolicyDesktopFolder|allowed",
                     "automation|Chat|org.example.Chat|kTCCServiceAppleEvents|allowed",
                     "microphone|Chat|org.example.Chat|kTCCServiceMicrophone|allowed",
                     "inputMonitoring|Chat|org.example.Chat|kTCCServiceListenEvent|allowed|note",
                     "screenRecording|Chat|org.example.Chat|kTCCServiceScreenCapture|allowed|note",
                     "camera|Chat|org.example.Chat|kTCCServiceCamera|allowed",
                     "deviceControl|Chat|org.example.Chat|kTCCServiceSystemPolicyDeviceAccess|allowed",
                     "bluetooth|Chat|org.example.Chat|kTCCServiceBluetoothAlways|allowed",
                 }));

        // Holds the rows of both applications, not the editor's alone, and has to stay alive
        // because the pointers from find() lead into it.
        const auto editor = AppPermissions::readFlatpakPermissions();
        const PermissionEntry *home = find(editor, "org.example.Editor", "kTCCServiceSystemPolicyAllFiles");
        QVERIFY(home);
        // The label ends with the key and value that gave the row, here filesystems=home from the
        // metadata.
        QCOMPARE(home->originLabel(), QStringLiteral("org.example.Editor · Flatpak: filesystems=home"));
        // Dereferenced without a check because the exact comparison above has already proved that
        // the row is there.
        QCOMPARE(find(editor, "org.example.Editor", "kTCCServiceScreenCapture")->note,
                 QStringLiteral("Uses the X11 display: any X11 app can read the keys you type and what is on the screen."));

        // The effective context keeps a value's mode and takes "!" values away.
        const auto context = AppPermissions::flatpakContext(m_tree->path(m_user), "org.example.Editor");
        QVERIFY(context);
        // The metadata gives home, xdg-download and /media:ro, and the override adds
        // !xdg-download. The removal takes its counterpart away and does not appear in the result
        // itself, which leaves home and /media:ro.
        QCOMPARE(context->value("filesystems"), (QStringList{"home", "/media:ro"}));
        // An identifier that would climb out of the app folder gives no context at all, not an
        // empty one.
        QVERIFY(!AppPermissions::flatpakContext(m_tree->path(m_user), "../org.example.Editor"));
    }

    // No Flatpak and no store: fewer rows, never an error.
    void nothingInstalled()
    {
        AppPermissions::setFlatpakInstallations(
            AppPermissions::FlatpakInstallations{m_tree->path("nowhere/user"), m_tree->path("nowhere/system")});
        // No socket exists at this address, so connectToBus() hands back a connection that is not
        // connected. That is the state the adapter has to cope with when there is no session bus.
        Service<PermissionStore>::set(std::make_unique<DBusPermissionStore>([] {
            return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nobus"));
        }));
        QVERIFY(AppPermissions::readPermissions().isEmpty());
        // Takes the failed connection's name out of Qt's table again, so it does not outlast the
        // test.
        QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));
    }

    // The real store, filled over the bus: the camera "yes" and the location "no" join the
    // static permissions, with their categories; the read is exactly these rows.
    void storeAndFlatpakTogether()
    {
        requireStore();
        // The arguments are the table, whether to create it, the resource, the application and its
        // answers. The true is needed because a fresh store has no such table yet.
        QDBusMessage set = callStore(QStringLiteral("SetPermission"),
                                     {"devices", true, "camera", "org.example.Editor", QStringList{"yes"}});
        QVERIFY2(set.type() == QDBusMessage::ReplyMessage, qPrintable(set.errorMessage()));
        set = callStore(QStringLiteral("SetPermission"), {"location", true, "location", "org.example.Chat", QStringList{"no", "0"}});
        QVERIFY2(set.type() == QDBusMessage::ReplyMessage, qPrintable(set.errorMessage()));
        // The store keeps its tables in the sandbox, never in the user's data folder.
        QVERIFY(QFile::exists(m_storeHome.filePath("data/flatpak/db/devices")));

        // Read on a worker, as the Protection view model does.
        const QList<PermissionEntry> entries = QtConcurrent::run(&AppPermissions::readPermissions).result();
        // The 16 static rows plus two from the store make 18. Unlike readFlatpakPermissions(),
        // this read does not keep file order: rows of one service stand together, with Chat before
        // Editor. The chat's camera comes from devices=all, the editor's from the store's "yes".
        QCOMPARE(rowsOf(entries), (QStringList{
                                      "automation|Chat|org.example.Chat|kTCCServiceAppleEvents|allowed",
                                      "bluetooth|Chat|org.example.Chat|kTCCServiceBluetoothAlways|allowed",
                                      "camera|Chat|org.example.Chat|kTCCServiceCamera|allowed",
                                      "camera|Editor|org.example.Editor|kTCCServiceCamera|allowed",
                                      "files|Chat|org.example.Chat|kTCCServiceSystemPolicyDesktopFolder|allowed",
                                      "developerTools|Editor|org.example.Editor|kTCCServiceDeveloperTool|allowed",
                                      "deviceControl|Chat|org.example.Chat|kTCCServiceSystemPolicyDeviceAccess|allowed",
                                      "files|Chat|org.example.Chat|kTCCServiceSystemPolicyDocumentsFolder|allowed",
                                      "inputMonitoring|Chat|org.example.Chat|kTCCServiceListenEvent|allowed|note",
                                      "inputMonitoring|Editor|org.example.Editor|kTCCServiceListenEvent|allowed|note",
                                      "localNetwork|Editor|org.example.Editor|kTCCServiceLocalNetwork|allowed",
                                      "location|Chat|org.example.Chat|kTCCServiceLocation|denied",
                                      "microphone|Chat|org.example.Chat|kTCCServiceMicrophone|allowed",
                                      "microphone|Editor|org.example.Editor|kTCCServiceMicrophone|allowed",
                                      "fullDiskAccess|Editor|org.example.Editor|kTCCServiceSystemPolicyAllFiles|allowed",
                                      "files|Editor|org.example.Editor|kTCCServiceSystemPolicyRemovableVolumes|allowed",
                                      "screenRecording|Chat|org.example.Chat|kTCCServiceScreenCapture|allowed|note",
                                      "screenRecording|Editor|org.example.Editor|kTCCServiceScreenCapture|allowed|note",
                                  }));
        const PermissionEntry *camera = find(entries, "org.example.Editor", "kTCCServiceCamera");
        QCOMPARE(camera->originLabel(), QStringLiteral("org.example.Editor · answered when the app asked"));
        // The grant records the table and the resource behind the row, which is what a revoke
        // needs to find the answer again.
        QCOMPARE(camera->grants, (QList<PermissionGrant>{{PermissionGrant::Kind::permissionStore, "devices", "camera", true}}));
    }

    // Revoking a portal answer deletes it from the store; revoking read access to private
    // files writes the user's override, which the next read honours. The application's
    // own metadata stays as it was.
    void revoke()
    {
        requireStore();
        // Two applications share one resource on purpose: deleting the whole "camera" resource
        // would also lose the answer of org.example.Other, and the check after the revoke would
        // notice.
        QVERIFY(callStore(QStringLiteral("SetPermission"), {"devices", true, "camera", "org.example.Editor", QStringList{"yes"}})
                    .type()
                == QDBusMessage::ReplyMessage);
        QVERIFY(callStore(QStringLiteral("SetPermission"), {"devices", true, "camera", "org.example.Other", QStringList{"yes"}})
                    .type()
                == QDBusMessage::ReplyMessage);
        QCOMPARE(storedApps("devices", "camera"), (QStringList{"org.example.Editor", "org.example.Other"}));
        const QByteArray metadataBefore = readAll(editorMetadata());

        // Both revokes below work with this one read, so the second entry was read before the
        // first revoke took place.
        QList<PermissionEntry> entries = AppPermissions::readPermissions();
        QString reason;
        QVERIFY(AppPermissions::revokePermission(*find(entries, "org.example.Editor", "kTCCServiceCamera"), &reason));
        QCOMPARE(storedApps("devices", "camera"), QStringList{"org.example.Other"});

        QVERIFY(AppPermissions::revokePermission(*find(entries, "org.example.Editor", "kTCCServiceSystemPolicyAllFiles"), &reason));
        // The new removal is added behind the one already there. Dropping !xdg-download while
        // writing !home would silently give the downloads back.
        QCOMPARE(readAll(m_tree->path(m_user + "/overrides/org.example.Editor")),
                 QByteArray("[Context]\nfilesystems=!xdg-download;!home;\n\n[Session Bus Policy]\norg.example.Helper=talk\n"));
        QCOMPARE(readAll(editorMetadata()), metadataBefore);

        entries = AppPermissions::readPermissions();
        QVERIFY(!find(entries, "org.example.Editor", "kTCCServiceCamera"));
        QVERIFY(!find(entries, "org.example.Editor", "kTCCServiceSystemPolicyAllFiles"));
        // Revoking home leaves the other filesystems value alone: /media:ro still gives the
        // removable volumes row.
        QVERIFY(find(entries, "org.example.Editor", "kTCCServiceSystemPolicyRemovableVolumes"));
        // This application is deployed in neither installation; the store's answer alone is enough
        // for a row.
        QVERIFY(find(entries, "org.example.Other", "kTCCServiceCamera"));
    }

    // A static permission that several values give is revoked by removing each of them;
    // an override that cannot be written (here "overrides" is a file) is false with the
    // reason, and nothing else changed.
    void revokeOverride_data()
    {
        // The third column is the complete override file expected after the revoke; an empty one
        // marks the case in which the revoke must fail.
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QByteArray>("written");
        // The chat has the microphone through sockets=pulseaudio and through devices=all. Removing
        // just one of them would leave the row in place, so both removals are written, each under
        // its own key.
        QTest::newRow("microphone of pulseaudio and all devices")
            << "org.example.Chat" << "kTCCServiceMicrophone" << QByteArray("[Context]\nsockets=!pulseaudio;\ndevices=!all;\n");
        // The editor's override already has a [Context] group, so the sockets line goes into that
        // group, behind filesystems and before the blank line.
        QTest::newRow("x11 gives two rows, one value")
            << "org.example.Editor" << "kTCCServiceListenEvent"
            << QByteArray("[Context]\nfilesystems=!xdg-download;\nsockets=!x11;\n\n[Session Bus Policy]\norg.example.Helper=talk\n");
        // The metadata says xdg-desktop/Shared:create. The removal names the folder without its
        // mode, since "!" takes the value away as a whole.
        QTest::newRow("a folder below the desktop keeps its name")
            << "org.example.Chat" << "kTCCServiceSystemPolicyDesktopFolder"
            << QByteArray("[Context]\nfilesystems=!xdg-desktop/Shared;\n");
        QTest::newRow("overrides cannot be written") << "org.example.Chat" << "kTCCServiceCamera" << QByteArray();
    }
    void revokeOverride()
    {
        QFETCH(QString, app);
        QFETCH(QString, service);
        QFETCH(QByteArray, written);
        // Absolute, because the failure message is compared with this path in it.
        const QString overrides = m_tree->path(m_user + "/overrides");
        if (written.isEmpty()) {
            // init() has put the editor's override into this folder, so the folder must go before
            // a plain file can take its name.
            QVERIFY(QDir(overrides).removeRecursively());
            m_tree->file(m_user + "/overrides", "not a folder");
        }
        // Read after the swap above: losing the editor's override changes its rows, and a count
        // taken earlier would not match the one after the failed revoke.
        const QList<PermissionEntry> before = AppPermissions::readFlatpakPermissions();
        const PermissionEntry *entry = find(before, app, service);
        QVERIFY(entry);
        QString reason;
        QCOMPARE(AppPermissions::revokePermission(*entry, &reason), !written.isEmpty());
        if (written.isEmpty()) {
            // The reason is filled in on failure and stays empty on success, as the check further
            // down requires.
            QCOMPARE(reason, QStringLiteral("cannot create ") + overrides);
            QCOMPARE(AppPermissions::readFlatpakPermissions().size(), before.size());
            return;
        }
        QVERIFY(reason.isEmpty());
        // Chat is installed system-wide, yet its override too is written to the user's folder, in
        // a file named after the application.
        QCOMPARE(readAll(overrides + "/" + app), written);
        const QList<PermissionEntry> after = AppPermissions::readFlatpakPermissions();
        QVERIFY(!find(after, app, service));
        // Both rows come from the one value x11, so taking away input monitoring takes away screen
        // recording with it.
        if (service == "kTCCServiceListenEvent")
            QVERIFY(!find(after, app, "kTCCServiceScreenCapture"));
    }

    // The store's answers: "yes" allows, a location allows with a granted accuracy, "no"
    // and "NONE" deny; resources without a category and the host's own programs are not
    // listed. A "no" beside a Flatpak permission leaves the row allowed, and its revoke
    // writes the override but keeps the store's "no".
    void storeAnswers()
    {
        auto store = std::make_unique<MemoryPermissionStore>();
        // The service takes ownership below; this plain pointer stays valid until cleanup()
        // registers another store.
        MemoryPermissionStore *memory = store.get();
        // Each item is a table followed by the resource, the application and the answers. Eight go
        // in and five rows come out: the speakers, the notification and the camera answer with an
        // empty application name are left out. An "ask" gives a denied row, not a missing one.
        memory->stored = {
            {"location", {"location", "org.example.Maps", {"EXACT", "1700000000"}}},
            {"location", {"location", "org.example.Weather", {"NONE", "1700000000"}}},
            {"background", {"background", "org.example.Chat", {"yes"}}},
            {"screenshot", {"screenshot", "org.example.Editor", {"ask"}}},
            {"devices", {"speakers", "org.example.Chat", {"yes"}}},
            {"devices", {"camera", "", {"yes"}}},
            {"devices", {"camera", "org.example.Chat", {"no"}}},
            {"notifications", {"notification", "org.example.Chat", {"yes"}}},
        };
        Service<PermissionStore>::set(std::move(store));
        QCOMPARE(rowsOf(AppPermissions::readPortalPermissions()),
                 (QStringList{"camera|Chat|org.example.Chat|kTCCServiceCamera|denied",
                              "location|org.example.Maps|org.example.Maps|kTCCServiceLocation|allowed",
                              "location|org.example.Weather|org.example.Weather|kTCCServiceLocation|denied",
                              "screenRecording|Editor|org.example.Editor|kTCCServiceScreenCapture|denied",
                              "background|Chat|org.example.Chat|background|allowed"}));
        // The chat's camera now has two sources, devices=all from its metadata and the store's
        // "no". They become one row, allowed, with two grants.
        const QList<PermissionEntry> entries = AppPermissions::readPermissions();
        const PermissionEntry *camera = find(entries, "org.example.Chat", "kTCCServiceCamera");
        QVERIFY(camera && camera->allowed);
        QCOMPARE(camera->grants.size(), 2);
        const PermissionEntry *background = find(entries, "org.example.Chat", "background");
        QVERIFY(background);
        // The raw identifier is plain "background"; the name shown to the user is a separate
        // field.
        QCOMPARE(background->service, QStringLiteral("Background Activity"));

        QVERIFY(AppPermissions::revokePermission(*camera));
        // A revoke that deleted every grant would also drop the recorded "no". Here the list of
        // deletions stays empty.
        QCOMPARE(memory->deleted, QStringList());
        // The user had no override for the chat, so the file is created and holds this one
        // removal.
        QCOMPARE(readAll(m_tree->path(m_user + "/overrides/org.example.Chat")), QByteArray("[Context]\ndevices=!all;\n"));
        QVERIFY(AppPermissions::revokePermission(*background));
        // The in-memory store notes a deletion as table/resource/application, and background is
        // both table and resource here.
        QCOMPARE(memory->deleted, QStringList{"background/background/org.example.Chat"});
    }

    // A link planted in the override's place is not read through; the revoke says why.
    void overrideLinkIsLeftAlone()
    {
        // The link's target lies outside both installations, so a change to it would be a write to
        // a file that the revoke has no business with.
        const QString target = m_tree->file("elsewhere/target", "[Context]\n");
        QVERIFY(QDir(m_tree->path(m_user + "/overrides")).removeRecursively());
        m_tree->symlink(m_user + "/overrides/org.example.Editor", target);
        const QList<PermissionEntry> entries = AppPermissions::readFlatpakPermissions();
        QString reason;
        QVERIFY(!AppPermissions::revokePermission(*find(entries, "org.example.Editor", "kTCCServiceDeveloperTool"), &reason));
        // Compares the start of the message alone; what follows it is left open here.
        QVERIFY2(reason.startsWith("cannot read "), qPrintable(reason));
        // The target still has its old bytes, so nothing was written through the link.
        QCOMPARE(readAll(target), QByteArray("[Context]\n"));
    }

    // On the screen: a Flatpak permission whose override cannot be written stays allowed
    // and the page says why; once it can be written the row turns denied.
    void revokeOnScreen()
    {
        const QString overrides = m_tree->path(m_user + "/overrides");
        QVERIFY(QDir(overrides).removeRecursively());
        m_tree->file(m_user + "/overrides", "not a folder");
        Fakes fakes;
        // The fake hands the view model rows read from the fixture tree, so the revoke below works
        // on real grants with real paths.
        fakes.permissions = AppPermissions::readFlatpakPermissions();
        PrivacyViewModel vm(fakes.services());
        ProtectionViewState::Services services = ProtectionViewState::systemServices();
        // Replaces one of the system services, so the result does not depend on what the machine
        // running the test allows.
        services.hasFullDiskAccess = [] { return true; };
        ProtectionViewState state(services);
        state.setVm(&vm);
        vm.startScan();
        // The scan finishes later through the event loop; this macro keeps the loop running until
        // the condition holds or its time is up.
        QTRY_VERIFY(vm.hasScanned());
        const PermissionEntry *bluetooth = find(vm.permissions(), "org.example.Chat", "kTCCServiceBluetoothAlways");
        QVERIFY(bluetooth);
        const QString id = bluetooth->id.toString(QUuid::WithoutBraces);
        state.openGroup("bluetooth");
        QVERIFY(state.detailHasOverrides());

        // Created before the revoke so that it counts from zero; the check below then expects
        // exactly one change of the message.
        QSignalSpy message(&state, &ProtectionViewState::revokeMessageChanged);
        state.revoke(id);
        QTRY_COMPARE(message.size(), 1);
        QCOMPARE(state.revokeMessage(),
                 QStringLiteral("Could not revoke the permission of Chat: cannot create ") + overrides);
        // After the failure the row still says allowed: the view does not run ahead of what is on
        // disk.
        QVERIFY(find(vm.permissions(), "org.example.Chat", "kTCCServiceBluetoothAlways")->allowed);

        // "overrides" is a plain file at this point, so removing it clears the way for the folder,
        // and the second revoke can succeed.
        QVERIFY(QFile::remove(overrides));
        state.revoke(id);
        // On the page the revoked row stays and turns denied, whereas a new read of the files
        // would no longer list it.
        QTRY_VERIFY(!find(vm.permissions(), "org.example.Chat", "kTCCServiceBluetoothAlways")->allowed);
        // A successful revoke also clears the message left by the failed one.
        QCOMPARE(state.revokeMessage(), QString());
        QCOMPARE(readAll(overrides + "/org.example.Chat"), QByteArray("[Context]\nfeatures=!bluetooth;\n"));
    }

    // Key files: escapes, lists and a write that keeps everything else.
    void keyFile()
    {
        // The [Context] group appears twice with the same key. The later line wins, so list()
        // gives just "late" and not the two values of the first group.
        KeyFile file = KeyFile::parse("# kept\n[Context]\nfilesystems = a\\;b;~/x\\sy;\nother=1\n[Context]\n"
                                      "filesystems=late;\n[Environment]\nA=1\n");
        QCOMPARE(file.list("Context", "filesystems"), QStringList{"late"});
        // In a list "\;" is a semicolon inside a value and "\s" a space, so a\;b;\sc; is two
        // values, "a;b" and " c". The semicolon at the end does not add an empty third one.
        QCOMPARE(KeyFile::parse("[C]\nk=a\\;b;\\sc;\n").list("C", "k"), (QStringList{"a;b", " c"}));
        QCOMPARE(file.value("Context", "other"), QString("1"));
        // Setting a key that occurs twice leaves one line: the earlier filesystems line goes and
        // the later one gets the new values. Otherwise an old value would remain in the file.
        file.setList("Context", "filesystems", {"!a;b", " lead"});
        file.setList("Context", "sockets", {"!x11"});
        // A group that does not exist yet is added at the end, after a blank line.
        file.setList("Devices", "d", {"all"});
        QCOMPARE(file.toBytes(), QByteArray("# kept\n[Context]\nother=1\n[Context]\nfilesystems=!a\\;b;\\slead;\nsockets=!x11;\n"
                                            "[Environment]\nA=1\n\n[Devices]\nd=all;\n"));
        // Reading back what was written gives the same values, which shows that the escapes for
        // the semicolon and the leading space match the parser.
        QCOMPARE(KeyFile::parse(file.toBytes()).list("Context", "filesystems"), (QStringList{"!a;b", " lead"}));
    }

    // Rewriting an override keeps the bytes of every line it does not set, also where
    // they are no valid UTF-8, and line ends of "\r\n" as they were.
    void anOverrideRewriteKeepsOtherBytes()
    {
        // Bytes such as 0xff can occur nowhere in valid UTF-8. Decoding the file to a QString and
        // encoding it again would replace them, so this content exposes a rewrite that goes
        // through text.
        const QByteArray other = "# caf\xe9 \xff\xfe\n[Context]\nfilesystems=!xdg-download;\n\n"
                                 "[Session Bus Policy]\norg.example.Na\xefve=talk\r\n[Environment]\nLANG=fr_FR.ISO-8859-1\xa0\n";
        // Overwrites the override that init() wrote for the editor, keeping its one filesystems
        // removal.
        m_tree->file(m_user + "/overrides/org.example.Editor", other);
        const QList<PermissionEntry> before = AppPermissions::readFlatpakPermissions();
        const PermissionEntry *entry = find(before, "org.example.Editor", "kTCCServiceListenEvent");
        QVERIFY(entry);
        QVERIFY(AppPermissions::revokePermission(*entry));
        // The only difference from the input is the sockets line inside [Context].
        QCOMPARE(readAll(m_tree->path(m_user + "/overrides/org.example.Editor")),
                 QByteArray("# caf\xe9 \xff\xfe\n[Context]\nfilesystems=!xdg-download;\nsockets=!x11;\n\n"
                            "[Session Bus Policy]\norg.example.Na\xefve=talk\r\n[Environment]\nLANG=fr_FR.ISO-8859-1\xa0\n"));
    }

    // The permissions card and a group's page with these rows, in both languages.
    void screens_data()
    {
        addLookRows({"tiles", "detail"});
    }
    void screens()
    {
        requireStore();
        QFETCH(QString, state);
        // The return value tells whether this row runs in English; the expected texts below depend
        // on it.
        const bool english = applyLook();
        QVERIFY(callStore(QStringLiteral("SetPermission"), {"devices", true, "camera", "org.example.Editor", QStringList{"yes"}})
                    .type()
                == QDBusMessage::ReplyMessage);
        QVERIFY(callStore(QStringLiteral("SetPermission"), {"location", true, "location", "org.example.Chat", QStringList{"no"}})
                    .type()
                == QDBusMessage::ReplyMessage);
        Fakes fakes;
        // Everything is read from the tree and the store here, before the view exists; the scan
        // then delivers these rows through the fake.
        fakes.permissions = AppPermissions::readPermissions();
        PrivacyViewModel vm(fakes.services());
        QmlHarness qml;
        const QSize size(1000, 900);
        // The added property exposes the screen's own state object, so that the test can fetch it
        // from the root item and watch its lists.
        QQuickItem *view = qml.createFromSource(
            screenOnBackdrop("PrivacyViewModel", "ProtectionView",
                             "    readonly property ProtectionViewState screenState: screen.screenState\n"),
            {{"vm", QVariant::fromValue(&vm)}}, size);
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(size));
        auto *screenState = qvariant_cast<ProtectionViewState *>(view->property("screenState"));
        QVERIFY(screenState);
        // Attached before the scan, so both models are checked while they are filled and not just
        // afterwards. In this mode a broken model rule counts as a test failure.
        QAbstractItemModelTester t1(screenState->groupList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester t2(screenState->detailList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        vm.startScan();
        QTRY_VERIFY(vm.hasScanned());
        qml.settle(100);
        QQuickItem *scroller = qobject_cast<QQuickItem *>(child(view, "scroller"));
        QQuickItem *card = qobject_cast<QQuickItem *>(child(view, "permissionsCard"));
        QVERIFY(scroller && card);
        // Leaves 12 pixels above the card: at y = 400 the view scrolls to 388. For a card closer
        // than that to the top the difference is negative, and the lower bound of 0 keeps the view
        // from scrolling past its start.
        scroller->setProperty("contentY", std::max(0.0, card->y() - 12));
        qml.settle(50);

        // The 18 rows fall into 12 groups: files has three rows, and camera, input monitoring,
        // microphone and screen recording have two each. Location has a tile although its one
        // answer is a "no".
        QStringList tiles;
        for (QQuickItem *t : visibleNamed(view, "tileTitle"))
            tiles << t->property("text").toString();
        if (english)
            QCOMPARE(tiles, (QStringList{"Location Services", "Files & Folders", "Read access to private files", "Automation",
                                         "Bluetooth", "Camera", "Developer Tools", "Device Control and Data Access",
                                         "Input Monitoring", "Local Network", "Microphone",
                                         "Screen & System Audio Recording"}));
        if (state == "detail") {
            // Emits the tile's signal directly, so the test does not depend on where the tile is
            // on the screen.
            QMetaObject::invokeMethod(visibleNamed(view, "tile_screenRecording").first(), "clicked");
            qml.settle(50);
            QStringList names, notes;
            for (QQuickItem *t : visibleNamed(view, "entryName"))
                names << t->property("text").toString();
            // Named by their desktop entries, in the program's language.
            QCOMPARE(names, (english ? QStringList{"Chat", "Editor"} : QStringList{"Chat (de)", "Editor (de)"}));
            for (QQuickItem *t : visibleNamed(view, "entryNote"))
                notes << t->property("text").toString();
            // Both applications have x11, so each entry carries its own note, while the remark
            // about overrides appears once for the page.
            QCOMPARE(notes.size(), 2);
            QCOMPARE(visibleNamed(view, "overrideNote").size(), 1);
        }
        qml.settle(100);
        // Asked after the last settling, so that messages from late bindings are included.
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        // The data tag becomes part of the picture's name, so one row does not overwrite
        // another's.
        QVERIFY(!qml.screenshot(view, QStringLiteral("protection-flatpak-%1").arg(QTest::currentDataTag())).isNull());
    }
};

// Supplies the program's main function. The class is declared in a source file and not in a
// header, so the moc output has to be included after it.
BRINMOOR_TEST_MAIN(TestFlatpakPermissions)
#include "tst_flatpak_permissions.moc"
