/*
 * Builds small privacy databases in a temporary folder and checks what AppPermissions reads from
 * them, how it names the apps, and how it revokes a permission. Paths, application folders,
 * locator and command runner are process-wide settings: init points them at fixtures before each
 * test and data row, and cleanup takes them back. A read test writes its rows with makeDatabase,
 * calls readPermissions and compares the entries, in one case reduced to Seen values. The revoke
 * test needs no database, only a scripted runner in place of the real tool.
 */
#include "TestMain.h"

#include "FakeCommandRunner.h"
#include "FixtureTree.h"
#include "modules/protection/AppPermissions.h"
#include "modules/protection/PrivacyScanner.h"
#include "platform/UserDefaults.h"
#include "settings/Localization.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <plist/plist.h>
#include <sqlite3.h>

namespace {

// The fields are QVariant so that a row can hold a value of the wrong type, such as a number for
// the client or no auth_value at all.
struct AccessRow
{
    QVariant service;
    QVariant client;
    QVariant authValue;
};

// A privacy database with an "access" table holding the rows; values keep their SQL types.
bool makeDatabase(const QString &path, const QList<AccessRow> &rows)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return false;
    // Service, client and auth_value are declared without a type, so SQLite converts nothing: the
    // text "2" stays text and 42 stays an integer. With a declared type, the rows that test wrong
    // types could be changed on insertion. The other two columns are never filled and stay NULL.
    bool ok = sqlite3_exec(db, "CREATE TABLE access (service, client, client_type INTEGER, auth_value, auth_reason INTEGER);",
                           nullptr, nullptr, nullptr)
              == SQLITE_OK;
    for (const AccessRow &row : rows) {
        sqlite3_stmt *statement = nullptr;
        // Once ok is false, later rows are no longer prepared or bound. The statement then stays
        // null, which sqlite3_finalize accepts, so the loop needs no early exit and the database
        // still gets closed.
        ok = ok && sqlite3_prepare_v2(db, "INSERT INTO access (service, client, auth_value) VALUES (?, ?, ?);", -1, &statement, nullptr) == SQLITE_OK;
        const QVariant values[] = {row.service, row.client, row.authValue};
        for (int i = 0; ok && i < 3; ++i) {
            const QVariant &v = values[i];
            // An invalid QVariant becomes NULL, an int an integer, and anything else text. Bind
            // positions count from 1, hence i + 1.
            if (!v.isValid())
                sqlite3_bind_null(statement, i + 1);
            else if (v.typeId() == QMetaType::Int)
                sqlite3_bind_int64(statement, i + 1, v.toInt());
            else {
                const QByteArray text = v.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite take its own copy. The byte array ends with this
                // block, before sqlite3_step reads the value.
                sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
        }
        ok = ok && sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return ok;
}

// An application bundle whose Info.plist names the identifier.
void makeBundle(FixtureTree &tree, const QString &relative, const QString &bundleID)
{
    plist_t dict = plist_new_dict();
    // The dictionary takes ownership of the string node, so the single plist_free below releases
    // both.
    plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string(bundleID.toUtf8().constData()));
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(dict, &xml, &length);
    // QByteArray copies the buffer, so the XML can be freed straight afterwards.
    tree.file(relative + "/Contents/Info.plist", QByteArray(xml, length));
    free(xml);
    plist_free(dict);
}

// The part of a PermissionEntry that readRules compares. The id is left out and checked there for
// uniqueness instead.
struct Seen
{
    QString app, bundleID, service, rawService;
    bool allowed;
    bool operator==(const Seen &) const = default;
};

QList<Seen> seen(const QList<PermissionEntry> &entries)
{
    QList<Seen> list;
    for (const PermissionEntry &e : entries)
        list.append({e.app, e.bundleID, e.service, e.rawService, e.allowed});
    return list;
}

void setLanguage(const QString &language) { UserDefaults::standard().setString(QStringLiteral("app.language"), language); }

} // namespace

namespace QTest {
// QCOMPARE uses this to print a differing element. The result is made with qstrdup because QTest
// releases it with delete[].
template <>
char *toString(const Seen &s)
{
    return qstrdup(QStringLiteral("%1|%2|%3|%4|%5").arg(s.app, s.bundleID, s.service, s.rawService).arg(s.allowed).toUtf8().constData());
}
} // namespace QTest

// Each test starts with both database folders present but no database files, and creates only the
// ones it needs.
class TestAppPermissions : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString userDb() const { return m_dir->filePath("user/TCC.db"); }
    QString systemDb() const { return m_dir->filePath("system/TCC.db"); }

private Q_SLOTS:
    void init()
    {
        TestSandbox::current()->reset();
        setLanguage(QStringLiteral("en"));
        // Assigning the new folder destroys the previous one, which removes its files from disk.
        m_dir = std::make_unique<QTemporaryDir>();
        // SQLite creates a missing database file but not its folder, so both folders must exist
        // before makeDatabase runs.
        QVERIFY(QDir().mkpath(m_dir->filePath("user")) && QDir().mkpath(m_dir->filePath("system")));
        AppPermissions::setDatabasePaths({userDb(), systemDb()});
        PrivacyScanner::setApplicationFolders({m_dir->filePath("Applications")});
        AppPermissions::setApplicationLocator({});
        // Only the databases: no Flatpak installation (the store is the sandbox's empty one).
        AppPermissions::setFlatpakInstallations(AppPermissions::FlatpakInstallations{});
    }

    void cleanup()
    {
        // Runs after a failed test too, so no override reaches the next one. An empty list brings
        // back the default paths, as defaultDatabases checks.
        AppPermissions::setDatabasePaths({});
        PrivacyScanner::setApplicationFolders({});
        AppPermissions::setApplicationLocator({});
        AppPermissions::setFlatpakInstallations(std::nullopt);
        // The service owns the runner that revoke installed; this releases it.
        Service<CommandRunner>::set(nullptr);
    }

    void defaultDatabases()
    {
        // Undoes the override from init. The user's database is expected first and the system's
        // second, the same order init uses.
        AppPermissions::setDatabasePaths({});
        QCOMPARE(AppPermissions::databasePaths(),
                 (QStringList{TestSandbox::current()->path("Library/Application Support/com.apple.TCC/TCC.db"),
                              "/Library/Application Support/com.apple.TCC/TCC.db"}));
    }

    void bothDatabasesMissing() { QVERIFY(AppPermissions::readPermissions().isEmpty()); }

    // The rules of the rows: text service and client, a known service, auth_value 2 as
    // an integer, one entry per pair with the user's database winning; sorted by service
    // then app, case-sensitive.
    void readRules()
    {
        // Nine of these twelve rows survive: the unknown service, the numeric client and the
        // numeric service are dropped. A value of 3, the text "2" and NULL keep their row but
        // count as not allowed.
        QVERIFY(makeDatabase(userDb(), {
            {"kTCCServiceCamera", "us.zoom.xos", 2},
            {"kTCCServiceContactsFull", "org.mail.client", 2},
            {"kTCCServiceContactsLimited", "org.mail.client", 2},
            {"kTCCServiceMicrophone", "/usr/sbin/sshd", 3},
            {"kTCCServiceMicrophone", "org.text.value", "2"},
            {"kTCCServiceSiri", "org.helper", 2},
            {"kTCCServiceBogus", "org.helper", 2},
            {"kTCCServiceCamera", 42, 2},
            {5, "org.number.service", 2},
            {"kTCCServiceCamera", "Arc", 2},
            {"kTCCServiceCamera", "arc.lower", 2},
            {"kTCCServiceCamera", "org.null.auth", QVariant()},
        }));
        // The camera row repeats a pair from the user's database, so its 0 must lose to the 2
        // there. Only the accessibility row is new, which makes ten entries in all.
        QVERIFY(makeDatabase(systemDb(), {
            {"kTCCServiceCamera", "us.zoom.xos", 0},
            {"kTCCServiceAccessibility", "us.zoom.xos", 2},
        }));
        // Only one identifier resolves, and its name "Zoom" comes from the bundle path. The other
        // identifiers must show as they are, and the sshd path as its last component.
        AppPermissions::setApplicationLocator([](const QString &id) -> std::optional<QString> {
            if (id == "us.zoom.xos")
                return QStringLiteral("/Applications/Zoom.app");
            return std::nullopt;
        });
        // Within Camera, "Zoom" precedes "arc.lower" because capitals sort before small letters.
        // The two Contacts rows share app and label but differ in raw service, so both stay.
        const QList<Seen> expected = {
            {"Zoom", "us.zoom.xos", "Accessibility", "kTCCServiceAccessibility", true},
            {"Arc", "Arc", "Camera", "kTCCServiceCamera", true},
            {"Zoom", "us.zoom.xos", "Camera", "kTCCServiceCamera", true},
            {"arc.lower", "arc.lower", "Camera", "kTCCServiceCamera", true},
            {"org.null.auth", "org.null.auth", "Camera", "kTCCServiceCamera", false},
            {"org.mail.client", "org.mail.client", "Contacts", "kTCCServiceContactsFull", true},
            {"org.mail.client", "org.mail.client", "Contacts", "kTCCServiceContactsLimited", true},
            {"org.text.value", "org.text.value", "Microphone", "kTCCServiceMicrophone", false},
            {"sshd", "/usr/sbin/sshd", "Microphone", "kTCCServiceMicrophone", false},
            {"org.helper", "org.helper", "Siri", "kTCCServiceSiri", true},
        };
        const QList<PermissionEntry> entries = AppPermissions::readPermissions();
        QCOMPARE(seen(entries), expected);
        QSet<QUuid> ids;
        for (const PermissionEntry &e : entries)
            ids.insert(e.id);
        QCOMPARE(ids.size(), entries.size());

        // The service names follow the language; Siri is never looked up.
        setLanguage(QStringLiteral("de"));
        // A fresh read is made after the switch, and its entries must carry the labels of the new
        // language.
        const QList<PermissionEntry> german = AppPermissions::readPermissions();
        QCOMPARE(german.first().service, QStringLiteral("Bedienungshilfen"));
        QCOMPARE(german.last().service, QStringLiteral("Siri"));
        setLanguage(QStringLiteral("en"));
    }

    // The name and the line under it, for paths, Apple identifiers and the program's own.
    void names_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("origin");
        QTest::newRow("daemon path") << "/usr/sbin/sshd" << "sshd" << "sshd" << "Remote login over SSH \u00B7 /usr/sbin/sshd";
        QTest::newRow("other path") << "/opt/tool/bin/agent" << "agent" << "agent" << "/opt/tool/bin/agent";
        // Nothing follows the last slash, so the whole path serves as the name.
        QTest::newRow("path ending in /") << "/opt/tool/" << "/opt/tool/" << "/opt/tool/" << "/opt/tool/";
        QTest::newRow("apple, found") << "com.apple.Terminal" << "Terminal" << "Terminal" << "System \u00B7 com.apple.Terminal";
        QTest::newRow("apple, not found") << "com.apple.screensharing" << "com.apple.screensharing"
                                          << "com.apple.screensharing" << "System service";
        // No bundle with this identifier is created, so the name has to come from the identifier
        // itself.
        QTest::newRow("brinmoor") << "com.tarvelinstudio.brinmoor.helper" << "Brinmoor" << "Brinmoor"
                                  << "com.tarvelinstudio.brinmoor.helper";
        QTest::newRow("other app, found") << "org.example.Editor" << "Editor Pro" << "Editor Pro" << "org.example.Editor";
        QTest::newRow("other app, not found") << "org.example.Gone" << "org.example.Gone" << "org.example.Gone"
                                              << "org.example.Gone";
    }
    void names()
    {
        QFETCH(QString, client);
        QFETCH(QString, app);
        QFETCH(QString, displayName);
        QFETCH(QString, origin);
        FixtureTree apps(m_dir->filePath("Applications"));
        makeBundle(apps, "Utilities/Terminal.app", "com.apple.Terminal"); // below the top: not found
        makeBundle(apps, "Terminal.app", "com.apple.Terminal");
        makeBundle(apps, "Editor Pro.app", "org.example.Editor");
        QVERIFY(makeDatabase(userDb(), {{"kTCCServiceCamera", client, 2}}));
        const QList<PermissionEntry> entries = AppPermissions::readPermissions();
        // Checked before first() is used, which must not be called on an empty list.
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().app, app);
        QCOMPARE(entries.first().displayName(), displayName);
        QCOMPARE(entries.first().originLabel(), origin);
    }

    // A database another program holds locked, or one that is not a database, gives no
    // rows and no hang; the other database still counts.
    void unreadableDatabases_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("locked") << "locked";
        QTest::newRow("corrupt") << "corrupt";
        QTest::newRow("no access table") << "empty";
    }
    void unreadableDatabases()
    {
        QFETCH(QString, kind);
        QVERIFY(makeDatabase(systemDb(), {{"kTCCServiceCamera", "org.system", 2}}));
        // Stays null unless the case is "locked", and so also tells whether there is a lock to
        // release.
        sqlite3 *holder = nullptr;
        if (kind == "locked") {
            QVERIFY(makeDatabase(userDb(), {{"kTCCServiceCamera", "org.user", 2}}));
            QCOMPARE(sqlite3_open(QFile::encodeName(userDb()).constData(), &holder), SQLITE_OK);
            // An exclusive transaction keeps other connections from reading, even those in the
            // same process.
            QCOMPARE(sqlite3_exec(holder, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
        } else if (kind == "corrupt") {
            QFile file(userDb());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The real SQLite header ends in a zero byte. Here 0x7f stands in its place, so the
            // file is rejected although its first 15 bytes match.
            file.write(QByteArray("SQLite format 3") + QByteArray(4000, '\x7f'));
        } else {
            QFile file(userDb());
            // Opening for writing leaves a file of zero bytes, which SQLite accepts as an empty
            // database. The read therefore fails on the missing table, not on the format.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QElapsedTimer timer;
        timer.start();
        const QList<PermissionEntry> entries = AppPermissions::readPermissions();
        // The limit is a multiple of the busy timeout, so waiting out the lock is allowed but
        // hanging on it is not.
        QVERIFY(timer.elapsed() < 10 * AppPermissions::busyTimeoutMs);
        if (holder) {
            sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
            sqlite3_close(holder);
        }
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().bundleID, QStringLiteral("org.system"));
        // The lock is gone by now, so the user's database may be readable again and that case is
        // exempt. The other two must still give no result.
        QVERIFY(!AppPermissions::readDatabase(userDb()) || kind == "locked");
    }

    // The read never writes: the database's bytes stay as they were.
    void readOnly()
    {
        QVERIFY(makeDatabase(userDb(), {{"kTCCServiceCamera", "org.user", 2}}));
        QFile file(userDb());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        // With the write permission removed, a reader that insists on opening the file for writing
        // would fail to deliver the row.
        QVERIFY(QFile::setPermissions(userDb(), QFile::ReadOwner));
        QCOMPARE(AppPermissions::readPermissions().size(), 1);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        // Journal and write-ahead files would be traces of a write even where the main file's
        // bytes are unchanged.
        QVERIFY(!QFile::exists(userDb() + "-journal") && !QFile::exists(userDb() + "-wal"));
    }

    // The revoke asks the system's tool with a time limit; a failed or missing tool is false.
    void revoke_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("revoked");
        QTest::newRow("reset") << 0 << true;
        QTest::newRow("refused") << 1 << false;
        QTest::newRow("missing tool") << -1 << false;
    }
    void revoke()
    {
        QFETCH(int, status);
        QFETCH(bool, revoked);
        auto runner = std::make_unique<ScriptedCommandRunner>();
        // Ownership moves to the service on the next line. This plain pointer stays valid until
        // cleanup clears the service.
        ScriptedCommandRunner *calls = runner.get();
        Service<CommandRunner>::set(std::move(runner));
        // The scripted arguments use the raw service name, not the translated label, followed by
        // the client.
        calls->script({"/usr/bin/tccutil", "reset", "kTCCServiceCamera", "us.zoom.xos"}, QString(), status);
        PermissionEntry entry;
        entry.bundleID = "us.zoom.xos";
        entry.rawService = "kTCCServiceCamera";
        QCOMPARE(AppPermissions::revokePermission(entry), revoked);
        // One call in every case: a refusal or a missing tool is not tried again.
        QCOMPARE(calls->calls.size(), 1);
        QVERIFY(calls->calls.first().timeout > 0);
    }

    // The checks are by position: index 26 is the 27th group and the last of the privacy
    // databases, and index 27 is the background entry. There are more services than groups, since
    // several can share one, as the two Contacts services do.
    void categories()
    {
        // The 27 groups of the privacy databases, then the portals' background activity.
        QCOMPARE(PermissionCategory::all().size(), 28);
        QCOMPARE(PermissionCategory::knownServices().size(), 38);
        QCOMPARE(PermissionCategory::all().first().id, QStringLiteral("location"));
        QCOMPARE(PermissionCategory::all().at(26).id, QStringLiteral("siri"));
        QCOMPARE(PermissionCategory::all().last().id, QStringLiteral("background"));
    }
};

BRINMOOR_TEST_MAIN(TestAppPermissions)
#include "tst_app_permissions.moc"
