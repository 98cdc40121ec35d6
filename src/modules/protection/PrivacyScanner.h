#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

// One browser or app trace found by the privacy scan.
struct PrivacyItem
{
    QUuid id;        // new at every scan
    QString path;
    QString name;    // fixed English
    qint64 sizeBytes = 0;
    QString note;    // what removing it costs, with the leftover prefix when it applies
    // The files and folders that removing the trace moves, when they are several: `path`
    // is then the folder they are in (what reveal shows). Empty: `path` itself.
    QStringList paths;

    // What removing the trace moves.
    QStringList targets() const { return paths.isEmpty() ? QStringList{path} : paths; }

    bool operator==(const PrivacyItem &) const = default;
};

// The browser, messaging and recent-items traces of the user: the locations below the
// Library folder as on macOS, and where the same browsers and apps keep the same files
// on Linux (the Chromium family's profiles under the config folder and their caches
// under the cache folder, natively and in their Flatpaks and Snaps as the shared browser
// table lists them; Firefox's profiles natively, in the config folder, in the Flatpak
// and in the Snap; the desktop's recently-used list). A browser's profile gives
// only its traces (cookies, history, form entries, sessions, site storage, caches, the
// download list), never its bookmarks, saved logins, keys, extensions or settings.
// The scan measures; it removes and writes nothing. Blocking: run it off the main thread.
namespace PrivacyScanner {

struct Candidate
{
    QString path;
    QString name;
    QString note;
    QStringList apps;          // application bundles ("<name>.app") that own it
    QStringList desktopEntries; // on Linux: the desktop entries of the apps that own it
    // The trace's parts when it is several files and folders in the folder `path`;
    // the ones that exist make the item.
    QStringList parts = {};
};

// A Firefox profile: its folder and the name it goes by.
struct FirefoxProfile
{
    QString folder;
    QString name;
    bool operator==(const FirefoxProfile &) const = default;
};

// The profiles below one of Firefox's profile roots: the relative paths profiles.ini
// names (inside the root), then the folders in the root or its "Profiles" folder that
// hold a prefs.js or times.json. Only real folders, never links; each once.
QList<FirefoxProfile> firefoxProfiles(const QString &root);

inline const QString leftoverPrefix = QStringLiteral("App not installed \u2014 leftover data. ");

// Every location looked at, in table order, for the current home folder.
QList<Candidate> candidates();

// The traces that exist, largest first (equal sizes in table order). A trace whose
// app is gone is listed only with `includeLeftovers`, its note then prefixed.
QList<PrivacyItem> scan(bool includeLeftovers);

// Where application bundles are looked for: "/Applications", "~/Applications",
// "/System/Applications". Tests put other folders in; empty restores these.
QStringList applicationFolders();
void setApplicationFolders(const QStringList &folders);
// Where desktop entries are looked for: $XDG_DATA_HOME/applications, each
// $XDG_DATA_DIRS/applications and the Flatpak export folders.
QStringList desktopEntryFolders();
void setDesktopEntryFolders(const QStringList &folders);

bool isInstalled(const Candidate &candidate);

} // namespace PrivacyScanner
