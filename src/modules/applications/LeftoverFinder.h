#pragma once

#include "engine/ScanModels.h"

#include <QList>
#include <QSet>
#include <QString>

// Finds what applications leave in the user's Library folder: the traces of one
// installed application, and the entries of four Library folders that no installed
// application owns any more. Both searches are blocking and keep no state; nothing here
// removes anything. Results come largest first, equal sizes in the order found.
//
// Bundle identifiers and names come from the applications' own Info.plist files, so
// they are outside input: one becomes a path only when it is exactly one plain path
// component, and every path found lies directly inside the Library folder it names.
namespace LeftoverFinder {

// The home folder's "Library".
QString libraryFolder();

// The candidate paths searched for one application, in search order (duplicates kept).
QStringList candidatePaths(const InstalledApp &app);

// The Library entries of one application that exist.
QList<LeftoverItem> findLeftovers(const InstalledApp &app);

// Whether an application is about AI, by its identifier or else its name.
bool isAIApp(const InstalledApp &app);

// The lower-cased identifiers, names, display names and file names of the installed
// applications.
QSet<QString> installedNames();

// Entries of Preferences, Containers, Saved Application State and LaunchAgents that
// belong to no installed application (and are not the system's own "com.apple." ones),
// and the data a removed Flatpak application (~/.var/app/<id>) or snap (~/snap/<name>)
// left in the home folder (the installations are those of DesktopEntries::locations()).
QList<LeftoverItem> findOrphanedLeftovers();

} // namespace LeftoverFinder
