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
    // Where the system's own files lie ("" for "/"): its /usr/share and dpkg's lists.
    QString systemRoot;
};
Locations locations();
// Tests: other locations (nothing: the built ones again).
void setLocationsForTesting(const std::optional<Locations> &locations);

// The [Desktop Entry] group of a file: nothing unless it is an application that is shown
// (Type=Application, neither NoDisplay nor Hidden true) with a name.
std::optional<Entry> readEntry(const QString &desktopFile);
// The keys of the [Desktop Entry] group, unlocalized values only.
QHash<QString, QString> parseGroup(const QByteArray &text);
// The localized value of a key of the [Desktop Entry] group for a locale ("de_DE",
// "de"): key[de_DE], else key[de], else the first key[de_XX] of another country;
// empty when the group has none for the language.
QString localizedValue(const QByteArray &text, const QString &key, const QString &locale);
// The program's language, with the desktop's country when the desktop speaks it
// ("de_DE" for a German desktop, "de" otherwise). readEntry() names entries in it.
QString programLocale();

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

// What uninstalling the application of a listed path takes away.
enum class Removal {
    // An entry of the system's folders: the distribution's package manager (or whoever
    // installed it for every user) owns it; nothing here removes it.
    packaged,
    // A snap: snapd owns it; nothing here removes it.
    snap,
    // Flatpak uninstalls it.
    flatpak,
    // The user's own copy of an entry the system has too: only the copy goes, and the
    // system's launcher shows again. The program stays installed.
    ownCopy,
    // The user's own entry for a program installed elsewhere, or no longer there: only
    // the entry goes.
    launcher,
    // The user's own entry and the program it runs, a file of the user's home folder.
    program,
};
struct RemovalPlan
{
    Removal removal = Removal::packaged;
    QString program; // the program file, for Removal::program
};
// Reads the entry again: call it right before acting. Blocking.
RemovalPlan removalPlan(const QString &path);
// Whether a desktop file of the system's folders came with the distribution: it lies
// below /usr/share, or a package of dpkg's lists owns it. For a desktop file the last
// readPackageRecords() read the lists for, its answer; for another, the lists are read
// now. Blocking.
bool isDistributionEntry(const QString &desktopFile);
// Whether the program a desktop file runs can be found, and where (resolved through
// PATH when the entry names it bare).
std::optional<QString> programPath(const QString &desktopFile);

struct Uninstalled
{
    bool gone = false;           // the application is no longer listed
    bool programRemoved = false; // its own files went with it: its leftovers may follow
    qint64 freed = 0;            // what was removed, measured on disk before it went
};
// Uninstalls a Flatpak application through Flatpak (a package manager's removal, not a
// file removal); anything else is left alone here. Blocking: worker threads only.
Uninstalled uninstall(const InstalledApp &app, const RemovalPlan &plan);
// The files uninstalling the user's own entry moves to the Trash as `plan` says: the
// entry of the user's menu folder, and for Removal::program the program it runs. Nothing
// for an entry of another folder, a Flatpak application or a snap.
QStringList ownFiles(const InstalledApp &app, const RemovalPlan &plan);

// The record of an entry's application: its name, its Flatpak or snap id (else the
// desktop ID) as identifier, the version its package states where one can be read, its
// size and its folder's birth time. The size is the installation folder for Flatpak and
// Snap; for a desktop file it is what uninstalling removes (the user's entry, with its
// program for Removal::program), and for an entry of the system its dpkg package's
// installed size (see readPackageRecords()), else the program it runs.
InstalledApp appInfo(const Entry &entry);
// Reads which of the distribution's packages owns each desktop file of the system's
// folders among `paths` (dpkg's records below the system root, read once for all of
// them), for the records built until the next call: appInfo() then gives such an entry
// its package's installed size and version (without the epoch), as the package manager
// states them, and isDistributionEntry() whether a list names it. An entry no installed
// package owns keeps the size of its program.
// Called once per inventory, before its records are built. Blocking.
void readPackageRecords(const QStringList &paths);
// The same from a listed path (the path applicationPath() gave, or a desktop file).
std::optional<InstalledApp> appInfo(const QString &path);

// Where such an application keeps its own files in the home folder: ~/.config,
// ~/.local/share and ~/.cache under what ties a folder to it: its identifier (desktop ID,
// Flatpak or snap id) and the file name of the program its entry runs, and its display
// name only where that is the program's name written otherwise; ~/.var/app/<id> for
// Flatpak, ~/snap/<name> for Snap. A folder that merely shares the display name
// ("~/.config/Notes" for a "Notes" running "notes-app") is not among them, nor are the
// desktop's shared folders (applications, icons, Trash…). A launcher of the user's for a
// program installed elsewhere (its own copy of a system entry included) keeps no files:
// what matches its name belongs to that program, so it has none.
QStringList leftoverCandidates(const InstalledApp &app);

// Folders of ~/.config, ~/.local/share and ~/.cache that belong to the desktop or to
// every program, never to one application.
bool isSharedFolderName(const QString &name);

} // namespace DesktopEntries
