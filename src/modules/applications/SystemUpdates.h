#pragma once

#include "modules/applications/AppUpdate.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The updates the system itself knows of: the Flatpak remotes for Flatpak applications,
// and the distribution's package manager for the programs it installed. Nothing is
// installed here; the update action sends the user to the software center.
namespace Updater {

// ---- Flatpak remotes ------------------------------------------------------------------

// One line of "flatpak remote-ls --updates --app --columns=application,version,branch".
struct FlatpakRemoteUpdate
{
    QString application;
    QString version; // may be empty: the remote has a newer build of the same version
    QString branch;

    friend bool operator==(const FlatpakRemoteUpdate &, const FlatpakRemoteUpdate &) = default;
};

// The rows of that command's output, by column (tab-separated; spaces where there is no
// tab). A header, a blank line or a line whose first column is not a Flatpak
// application ID is skipped.
QList<FlatpakRemoteUpdate> parseFlatpakUpdates(const QString &output);
// Whether a text is a Flatpak application ID ("org.example.App").
bool isFlatpakID(const QString &id);
// The software center's address of an application: "appstream:" + its ID.
QUrl appstreamURL(const QString &id);

// What one installation's remotes answered, as cached: "app.flatpakUpdateCache" in the
// user defaults, one entry per installation ("user", "system"), fresh for twelve hours
// like the store's answers.
struct FlatpakAnswer
{
    QList<FlatpakRemoteUpdate> updates;
    QDateTime checked;

    friend bool operator==(const FlatpakAnswer &, const FlatpakAnswer &) = default;
};
QHash<QString, FlatpakAnswer> loadFlatpakCache();
void saveFlatpakCache(const QHash<QString, FlatpakAnswer> &cache);

// For each installation that holds one of the given Flatpak applications, the updates
// its remotes offer (asked again when the cached answer is twelve hours old), as
// updates of source `flatpak` ordered by name. Asking the remotes goes out to the
// network: switched off by "app.storeLookups" = false like the store lookups. Call on
// the main thread; the commands run on a worker thread.
QFuture<QList<AppUpdate>> checkFlatpakUpdates(const QList<InstalledApp> &apps);

// ---- The distribution's packages ------------------------------------------------------

// One line of "apt list --upgradable".
struct UpgradablePackage
{
    QString name;
    QString architecture;
    QString installedVersion;
    QString latestVersion;

    friend bool operator==(const UpgradablePackage &, const UpgradablePackage &) = default;
};

// The packages of that command's output ("name/suite latest arch [upgradable from:
// installed]", the bracket in any language). Other lines are skipped.
QList<UpgradablePackage> parseAptUpgradable(const QString &output);
// The desktop entries a package installed, as dpkg lists its files below `systemRoot`
// ("<name>:<arch>.list", else "<name>.list"): absolute paths below `systemRoot`.
QStringList packageDesktopEntries(const QString &systemRoot, const UpgradablePackage &package);

// The upgradable packages as of the package manager's last refresh, each shown under
// the applications whose desktop entries it ships (updates of source `packages`,
// ordered by name). Reads only what is on this computer. Blocking: worker threads only.
QList<AppUpdate> packageUpdates(const QList<InstalledApp> &apps);
// The same, run on a worker thread.
QFuture<QList<AppUpdate>> checkPackageUpdates(const QList<InstalledApp> &apps);

// How long the commands may run.
constexpr double flatpakTimeoutSeconds = 120;
constexpr double aptTimeoutSeconds = 60;

} // namespace Updater
