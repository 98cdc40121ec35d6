/*
 * Splits paths as plain text and decides whether a stored entry may be restored. isRestorable
 * builds on the other helpers: it checks the form of both paths first, then the place in the
 * Trash, then whether the original location is protected.
 */
#include "engine/TrashUndoPaths.h"

#include "engine/ProtectedPaths.h"
#include "engine/TrashUndo.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace TrashUndoPaths {

QByteArray encodePath(const QString &path) { return QFile::encodeName(path); }

// A dangling link counts as existing, since lstat does not follow it.
bool existsNoFollow(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// "/a/b" gives "/a"; "/a" and a text without a slash both give "/".
QString parentOf(const QString &path)
{
    const int slash = path.lastIndexOf('/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString &path) { return path.mid(path.lastIndexOf('/') + 1); }

// Comparing with the cleaned path refuses "/a/../b", "/a//b" and "/a/". A null character would cut
// the path short in system calls.
bool isNormalisedAbsolute(const QString &path)
{
    return path.startsWith('/') && path != QLatin1String("/") && QDir::cleanPath(path) == path
           && !path.contains(QChar(0));
}

bool isRestorable(const TrashUndoEntry &entry, const QStringList &trashFolders)
{
    if (!isNormalisedAbsolute(entry.original) || !isNormalisedAbsolute(entry.trashed))
        return false;
    // The item must lie directly in the "files" folder of one of this user's Trash folders.
    const QString filesFolder = parentOf(entry.trashed);
    // "/t/files/x" passes only when "/t" is among `trashFolders`.
    const QString name = nameOf(entry.trashed);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || nameOf(filesFolder) != QLatin1String("files") || !trashFolders.contains(parentOf(filesFolder)))
        return false;
    return !isProtectedPath(entry.original);
}

} // namespace TrashUndoPaths
