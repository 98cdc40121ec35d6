#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

// One row of a privacy database as the user sees it: which app holds which permission.
struct PermissionEntry
{
    QUuid id;          // new at every read
    QString app;       // the client's display name
    QString bundleID;  // the client as the database stores it: an identifier or an absolute path
    QString service;   // the service's display name in the current language
    QString rawService; // the database's service identifier ("kTCCServiceCamera")
    bool allowed = false; // only an auth_value of exactly 2

    // The last path component for a command-line client, else the app's name.
    QString displayName() const;
    // The second line under the name: a known daemon's description and its path, the
    // path, "Apple service" / "Apple · <id>", or the identifier.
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

// Both databases; a pair found in the user's database hides the system's row of it.
// Sorted by service name, then app name.
QList<PermissionEntry> readPermissions();
// Asks the system's tool to reset the permission; true when it succeeded.
bool revokePermission(const PermissionEntry &entry);

QString permissionServiceName(const QString &rawService);
QString clientDisplayName(const QString &client);
// Whether a command-line client's name is one of the system's own daemons.
bool isSystemDaemon(const QString &name);

} // namespace AppPermissions
