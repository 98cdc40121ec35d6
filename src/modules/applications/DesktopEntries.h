#pragma once

#include "engine/ScanModels.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The applications installed the Linux way: the desktop entries ("*.desktop" files) of
// the menu folders, among them those that Flatpak and Snap export. An entry stands for
// its application as a bundle does: a Flatpak application by its installation folder, a
// snap by its folder in /snap, any other one by its desktop file.
//
// Desktop files are outside input: their values name folders only when they are one
// plain path component, and nothing here runs what they name. Blocking; stateless but
// for the folder override of the tests.
namespace DesktopEntries {

enum class Kind { desktopFile, flatpak, snap };

// One application entry of a desktop file.
struct Entry
{
    QString desktopFile; // the file's path
    QString desktopID;   // "org.example.App" for "org.example.App.desktop"
    QString name;
    std::optional<QString> exec;   // the first word of "Exec"
    std::optional<QString> flatpak; // "X-Flatpak": the Flatpak application id
    std::optional<QString> snap;    // "X-SnapInstanceName", or the snap the exported file names
    std::optional<QString> icon;
};

// Where the entries and the installations lie.
struct Locations
{
    // Searched in order, the first one wins for a desktop ID: the user's data folder,
    // each folder of XDG_DATA_DIRS, then the Flatpak and Snap export folders, each +
    // "applications".
    QStringList applicationFolders;
    // The "app" folders of the user's and the system's Flatpak installations.
    QString userFlatpakApps;
    QString systemFlatpakApps;
    // "/snap" and the folder where snapd exports the snaps' desktop files.
    QString snapRoot;
    QString snapDesktopFolder;
};
Locations locations();
// Tests: other locations (nothing: the built ones again).
void setLocationsForTesting(const std::optional<Locations> &locations);

// The [Desktop Entry] group of a file: nothing unless it is an application that is shown
// (Type=Application, neither NoDisplay nor Hidden true) with a name.
std::optional<Entry> readEntry(const QString &desktopFile);
// The keys of the [Desktop Entry] group, unlocalized values only.
QHash<QString, QString> parseGroup(const QByteArray &text);

// Every shown application entry of the folders (sub-folders too, as "vendor-name" IDs),
// one per desktop ID, in folder order, each folder's entries by file name.
QList<Entry> entries();

// The path that stands for an entry's application (see the class comment).
QString applicationPath(const Entry &entry);
// Which kind a listed path is: an installation folder of Flatpak or Snap, else a file.
Kind kindOf(const QString &path);
// Whether a path stands for a desktop-entry application (a desktop file or one of the
// installation folders above).
bool isDesktopApplication(const QString &path);

// Removes the application a path stands for: a desktop file of the user's own is deleted;
// a Flatpak application is uninstalled by Flatpak; anything else (a package of the
// distribution, a snap) belongs to its package manager and is left alone. True only
// when it is gone. Blocking: worker threads only.
bool uninstall(const InstalledApp &app);

// The record of an entry's application: its name, its Flatpak or snap id (else the
// desktop ID) as identifier, the version its package states where one can be read, its
// size (the installation folder, else the program "Exec" names) and its folder's birth time.
InstalledApp appInfo(const Entry &entry);
// The same from a listed path (the path applicationPath() gave, or a desktop file).
std::optional<InstalledApp> appInfo(const QString &path);

// Where such an application keeps its own files in the home folder: ~/.config,
// ~/.local/share and ~/.cache under its identifier and its name (as written and in lower
// case), ~/.var/app/<id> for Flatpak, ~/snap/<name> for Snap. Shared folders of the
// desktop (applications, icons, Trash…) are never among them.
QStringList leftoverCandidates(const InstalledApp &app);

// Folders of ~/.config, ~/.local/share and ~/.cache that belong to the desktop or to
// every program, never to one application.
bool isSharedFolderName(const QString &name);

} // namespace DesktopEntries
