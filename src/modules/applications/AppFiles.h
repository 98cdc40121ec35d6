#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// Small file-system helpers of the Applications searches.
namespace AppFiles {

struct Dates
{
    // The birth time; absent where the file system keeps none.
    std::optional<QDateTime> created;
    std::optional<QDateTime> modified;
};

// The birth and modification times of a path, a final symbolic link not followed;
// nothing when the path cannot be read.
std::optional<Dates> dates(const QString &path);

// Whether anything exists at the path, symbolic links followed (a dangling link: no).
bool exists(const QString &path);

// The names directly inside a folder (a link to a folder is followed), in the order the
// file system lists them. Names that do not come back to the same bytes through the
// file-name encoding are left out, so two names never collapse into one. Nothing when
// the folder cannot be listed.
QStringList entryNames(const QString &folder, bool includeHidden);

// Whether a text may stand as exactly one path component: not empty, not "." or "..",
// without "/" and without NUL.
bool isPlainComponent(const QString &text);

// The part after the last "." of a name ("" when there is none, or when the only "."
// starts the name); the name without that part and its ".".
QString pathExtension(const QString &name);
QString deletingPathExtension(const QString &name);

// folder + "/" + name.
QString join(const QString &folder, const QString &name);

} // namespace AppFiles
