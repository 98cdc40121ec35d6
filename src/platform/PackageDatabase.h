#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What dpkg records about the packages it installed, read from its database below a
// system root ("" for "/"): the file lists "var/lib/dpkg/info/<name>[:<arch>].list" (one
// absolute path a line) and the status file "var/lib/dpkg/status" (stanzas of
// "Field: value" lines, blank lines between them). Every reader of these records in the
// program asks here.
//
// Nothing here follows a link or reads a special file; every file read is capped. A
// missing, unreadable or damaged database answers with less (nothing at worst), never
// with a package a record does not plainly name. Blocking; stateless.
namespace PackageDatabase {

struct Package
{
    QString name;         // "chromium"
    QString architecture; // "amd64", as the status file states it; may be empty
    QString version;      // as dpkg states it, epoch included ("1:115.0-1"); empty when unreadable
    std::optional<qint64> installedBytes; // "Installed-Size" (KiB) in bytes
};

constexpr qint64 maximumListBytes = 64 * 1024 * 1024;
constexpr qint64 maximumStatusBytes = 64 * 1024 * 1024;

// ---- The file lists ---------------------------------------------------------------------

// The file lists: the regular files of "var/lib/dpkg/info" whose names end in ".list"
// (the extension in any case), hidden ones left out, in name order. None when the
// system keeps no such folder; a folder that is a link is not listed (no lists).
std::optional<QStringList> fileLists(const QString &systemRoot);

// The paths one package's list names, as written (absolute paths, one a line; a line
// that is no file name in the system's encoding is left out): "<name>:<arch>.list" when
// an architecture is given and that list can be read, else "<name>.list". Empty for a
// name or architecture dpkg would not give.
QStringList packageFiles(const QString &systemRoot, const QString &name, const QString &architecture);

// The other spelling of a path on a system whose /bin, /sbin and /lib are links into
// /usr ("/usr/bin/x" for "/bin/x" and back): a list names a file under the name its
// package gave it. "" for a path outside them.
QString mergedUsrAlias(const QString &path);

// What a reading of the file lists looks for.
struct ListSearch
{
    // Each path under every name a list may give it (as written, through a merged /usr,
    // where its links lead…); one name may stand for several paths.
    void add(const QString &path, const QStringList &names);
    void add(const QString &path) { add(path, {path}); }
    bool isEmpty() const { return names.isEmpty(); }

    // A list-given name to the paths it stands for.
    QHash<QString, QStringList> names;
    // Read no more lists once every path is found: the lists of packages named like the
    // start of a wanted file's name ("gnome-keyring" for gnome-keyring-daemon) are read
    // first, so that when every path turns up early the rest are never opened. Only
    // whether a list names a path is then known, not every list that names it.
    bool stopWhenAllFound = false;
};

// For each path of the search that a list names, the lists that name it (file names,
// "<name>[:<arch>].list"), each list read once for all the paths; a line counts only
// whole. None when the system keeps no file lists (see fileLists()); nothing to look for
// reads no list.
std::optional<QHash<QString, QStringList>> searchLists(const QString &systemRoot, const ListSearch &search);

// The paths of `paths` (absolute, as the system names them) that some file list names,
// whether its package is installed or not; the reading stops once all are found.
QSet<QString> listed(const QString &systemRoot, const QSet<QString> &paths);

// ---- The lists with the status file -------------------------------------------------------

struct Ownership
{
    QSet<QString> listed;           // the paths some file list names
    QHash<QString, Package> owners; // of those, the installed package that owns each
};

// For each of `paths` (absolute, as the system names them:
// "/usr/share/applications/x.desktop") whether a file list names it and the installed
// package whose list names it, both from one reading of every list and of the status
// file (read only when a list names a path). A path that lists of several installed
// packages name, or whose package the status file does not record as installed
// ("install ok installed", or held), has no owner; a list whose name does not end in
// ".list" as dpkg writes it names no owner.
Ownership ownership(const QString &systemRoot, const QSet<QString> &paths);
// The owners alone.
QHash<QString, Package> owners(const QString &systemRoot, const QSet<QString> &paths);

// The stanzas of a status file's text that record an installed package, by name; a
// stanza with a field it needs twice, or a line that is no field, is passed over.
QMultiHash<QString, Package> installedPackages(const QByteArray &status);

// "115.0esr-1" for "1:115.0esr-1": the version as package managers show it.
QString versionWithoutEpoch(const QString &version);

} // namespace PackageDatabase
