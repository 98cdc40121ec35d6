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

    bool operator==(const PrivacyItem &) const = default;
};

// The browser, messaging and recent-items traces of the user: the locations below the
// Library folder as on macOS, and where the same browsers and apps keep the same files
// on Linux (the Chromium family's profiles under the config folder and their caches
// under the cache folder, Firefox under ~/.mozilla, the desktop's recently-used list).
// The scan measures; it removes and writes nothing. Blocking: run it off the main thread.
namespace PrivacyScanner {

struct Candidate
{
    QString path;
    QString name;
    QString note;
    QStringList apps;          // application bundles ("<name>.app") that own it
    QStringList desktopEntries; // on Linux: the desktop entries of the apps that own it
};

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
