#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

// What dpkg records about the packages it installed, read from its database below a
// system root ("" for "/"): the file lists "var/lib/dpkg/info/<name>[:<arch>].list" (one
// absolute path a line) and the status file "var/lib/dpkg/status" (stanzas of
// "Field: value" lines, blank lines between them).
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

constexpr qint64 maximumListBytes = 16 * 1024 * 1024;
constexpr qint64 maximumStatusBytes = 64 * 1024 * 1024;

// For each of `paths` (absolute, as the system names them:
// "/usr/share/applications/x.desktop") the installed package whose file list names it.
// Every list is read once and the status file once, for all paths together. A path that
// no list names, that lists of several installed packages name, or whose package the
// status file does not record as installed ("install ok installed", or held) is left out.
QHash<QString, Package> owners(const QString &systemRoot, const QSet<QString> &paths);

// The stanzas of a status file's text that record an installed package, by name; a
// stanza with a field it needs twice, or a line that is no field, is passed over.
QMultiHash<QString, Package> installedPackages(const QByteArray &status);

// "115.0esr-1" for "1:115.0esr-1": the version as package managers show it.
QString versionWithoutEpoch(const QString &version);

} // namespace PackageDatabase
