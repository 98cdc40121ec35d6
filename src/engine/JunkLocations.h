#pragma once

#include "engine/InstallerExtensions.h"
#include "engine/ScanModels.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Where a Linux desktop keeps what the junk scan looks for in the Library layout
// (Library/Caches, Library/Logs, the browsers' profiles, Library/Developer, Downloads'
// installers). Each row names the location it stands for; the scan takes a row in that
// location's category and under its rules, beside the location itself. Only caches,
// logs and installers are here: never settings, profiles or the user's own data. The
// categories without a Linux counterpart (saved application state, device backups) are
// scanned at their own locations only.
namespace JunkLocations {

// The folder a row's path is below.
enum class Base {
    home,
    cacheHome,  // $XDG_CACHE_HOME
    configHome, // $XDG_CONFIG_HOME
    stateHome,  // $XDG_STATE_HOME
    downloads,  // the desktop's download folder (user-dirs.dirs)
};

// How a row finds its candidates.
enum class Rule {
    // Each entry directly inside, as the category's own folder listing takes them.
    listing,
    // The location itself, when it exists.
    itself,
    // In each profile folder (a real folder, not hidden), the Chromium cache folders.
    chromiumProfiles,
    // In each profile (not hidden), the Firefox cache folders.
    firefoxProfiles,
    // In each application's folder (a real folder, not hidden), its "logs" or "log"
    // folder when that is a real folder.
    appLogFolders,
    // Each entry directly inside (hidden ones included) whose extension is an installer's.
    installers,
};

struct Counterpart
{
    ScanCategory::Value category;
    const char *standsFor; // the location of the Library layout, as the scan writes it
    Base base;
    QString path; // below the base; empty: the base itself
    Rule rule;
    // Left out when it is the same folder as this one below the home folder, which the
    // scan already takes as the location it stands for.
    const char *unlessSameAs = nullptr;
};

// The table, in gathering order within each category.
const QList<Counterpart> &counterparts();

// A row's folder or file with the base filled in (the environment read now); empty when
// the base is not set (no download folder named).
QString pathOf(const Counterpart &row);

// The browsers' folders directly inside $XDG_CACHE_HOME: the cache listings pass them
// over, as the user caches pass over the browsers in Library/Caches.
const QSet<QString> &browserCacheFolderNames();

// The browsers as the scans that read their profiles see them (the traces of the
// Protection screen beside the caches here).
// The Chromium family: each member's folder below $XDG_CONFIG_HOME and $XDG_CACHE_HOME
// and the profile root of the Library layout it stands for, in table order.
struct ChromiumBrowser
{
    QString folder;
    QString standsFor;
    QString flatpakId; // the Flatpak's application id ("org.chromium.Chromium"); empty: none
    QString snapName;  // the Snap's name; empty: none
};
QList<ChromiumBrowser> chromiumBrowsers();
// Where a member of the Chromium family keeps its profiles (the folder holding "Default"
// and "Profile <n>") and its cache.
enum class Sandbox { none, flatpak, snap };
struct ChromiumHome
{
    ChromiumBrowser browser;
    QString userData;
    QString cache;
    Sandbox sandbox = Sandbox::none;
};
// Every member's homes below a home folder (empty: the user's): natively below
// $XDG_CONFIG_HOME and $XDG_CACHE_HOME (~/.config and ~/.cache for another home), then
// each Flatpak's (~/.var/app/<id>/config/<folder>, …/cache/<folder>), then each Snap's
// (profiles in ~/snap/chromium/common/chromium, else ~/snap/<name>/current/.config/<folder>;
// cache in ~/snap/<name>/common/.cache/<folder>), in table order. The Smart Scan rows of
// the family read the same places.
QList<ChromiumHome> chromiumHomes(const QString &home = QString());
// The folders Firefox keeps its profiles and profiles.ini in: the profile rows of the
// table, then the Flatpak's and the Snap's.
QStringList firefoxProfileRoots();
// The folders Firefox keeps its profiles' caches in: the cache rows of the table.
QStringList firefoxCacheRoots();

} // namespace JunkLocations
