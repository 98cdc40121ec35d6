#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

// What gives an app a permission on Linux, so that a revoke can take it away: a value of
// the [Context] group of an installed Flatpak application ("filesystems" "home"), or a
// row of the desktop portals' permission store (table "devices", id "camera").
struct PermissionGrant
{
    enum class Kind { flatpakContext, permissionStore };
    Kind kind = Kind::flatpakContext;
    QString key;   // the [Context] key, or the store's table
    QString value; // the value without its ":ro"/":rw" mode, or the store's id
    bool allowed = true; // a store row that says "no" grants nothing
    bool operator==(const PermissionGrant &) const = default;
};

// One row of a privacy database as the user sees it: which app holds which permission.
struct PermissionEntry
{
    QUuid id;          // new at every read
    QString app;       // the client's display name
    QString bundleID;  // the client as the database stores it: an identifier or an absolute path
    QString service;   // the service's display name in the current language
    QString rawService; // the database's service identifier ("kTCCServiceCamera")
    bool allowed = false; // only an auth_value of exactly 2
    // Linux: where the permission comes from (empty for a row of a privacy database).
    QList<PermissionGrant> grants;
    // A sentence the row shows under its origin (what an X11 socket lets an app do).
    QString note;

    // A Flatpak application's permission, revoked by a user override of Flatpak.
    bool isFlatpakOverride() const;

    // The last path component for a command-line client, else the app's name.
    QString displayName() const;
    // The second line under the name: a known daemon's description and its path, the
    // path, "Apple service" / "Apple · <id>", or the identifier (for a Linux permission
    // followed by where it comes from: the Flatpak values, or the portal).
    QString originLabel() const;
};

// One group of the permissions list.
struct PermissionCategory
{
    QString id;
    QString title;       // English; the screen looks up "permcat.<id>.title"
    QString icon;
    QStringList services; // the database identifiers that belong to the group
    QString explanation; // English; "permcat.<id>.explanation"

    // The 27 groups in their fixed order.
    static const QList<PermissionCategory> &all();
    // Every service identifier the groups name; only these rows are read.
    static const QSet<QString> &knownServices();
};

// The system's privacy permission databases, read only, and the revoke of one entry.
// Every call blocks: run it off the main thread.
namespace AppPermissions {

// The user's database, then the system's.
QStringList databasePaths();
// Tests: other databases; empty restores the two of the system.
void setDatabasePaths(const QStringList &paths);

// Where an application with a bundle identifier lies; nothing when none is found.
using ApplicationLocator = std::function<std::optional<QString>(const QString &bundleID)>;
// Tests: another locator; an empty one restores the search of the application folders.
void setApplicationLocator(ApplicationLocator locator);
// The bundle in the trace scan's application folders whose Info.plist names this
// identifier.
std::optional<QString> findApplication(const QString &bundleID);

// How long a read waits for a database another program holds locked.
constexpr int busyTimeoutMs = 1000;

struct Row
{
    std::optional<QString> service; // absent when not text
    std::optional<QString> client;
    bool allowed = false;
};
// The access rows of one database, in service order; nothing when it cannot be read.
std::optional<QList<Row>> readDatabase(const QString &path);

// Flatpak's two installations: the user's ($XDG_DATA_HOME/flatpak) and the system's
// (/var/lib/flatpak). Each holds "app/<id>/current/active/metadata" and "overrides".
struct FlatpakInstallations
{
    QString user;
    QString system;
};
FlatpakInstallations flatpakInstallations();
// Tests: other installations (nothing: the real ones again).
void setFlatpakInstallations(const std::optional<FlatpakInstallations> &installations);

// The [Context] of an installed application as Flatpak runs it: its metadata, then the
// system's global and own overrides, then the user's; a "!value" takes a value away.
// Values keep their ":ro"/":rw" mode. Nothing when the metadata cannot be read.
std::optional<QHash<QString, QStringList>> flatpakContext(const QString &installation, const QString &appId);
// The static permissions of every installed Flatpak application, mapped onto the
// service identifiers of the categories; an application installed for the user hides
// the system's installation of it.
QList<PermissionEntry> readFlatpakPermissions();
// What the user allowed or denied through the portals, from the permission store.
QList<PermissionEntry> readPortalPermissions();

// Both databases, then the Flatpak applications and the permission store; a pair found
// first hides later rows of it (a Flatpak permission and a portal answer for the same
// pair are one entry, allowed when either allows). Sorted by service name, then app name.
QList<PermissionEntry> readPermissions();
// Takes the permission back: a privacy database's through the system's tool; a portal
// answer is deleted from the store, so the app is asked again; a Flatpak permission is
// taken away by a user override (what "flatpak override --user --nofilesystem=home"
// writes), never by changing the application's own files. False, with the reason in
// `reason`, when something could not be done.
bool revokePermission(const PermissionEntry &entry, QString *reason = nullptr);
// Adds "!value" for each (key, value) to the [Context] of the user's override of an
// application, keeping the file's other groups and keys; written in one step. The error
// text when it could not be written.
std::optional<QString> writeUserOverride(const QString &appId, const QList<PermissionGrant> &removals);

QString permissionServiceName(const QString &rawService);
QString clientDisplayName(const QString &client);
// Whether a command-line client's name is one of the system's own daemons.
bool isSystemDaemon(const QString &name);

} // namespace AppPermissions
