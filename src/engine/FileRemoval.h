#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Removal of a file-system entry relative to an open folder, never following a
// symbolic link: a link is removed itself, a folder is entered only through a
// descriptor opened with O_NOFOLLOW and checked to be the folder that was listed, so
// a path swapped for a link mid-walk cannot redirect the removal.
namespace FileRemoval {

// Removes the entry `name` of the folder `dirFd` with everything below it. Goes on
// past members it cannot remove; true only when the entry itself is gone.
bool removeTree(int dirFd, const QByteArray &name);

// The names in the open folder (hidden ones included, "." and ".." left out), in the
// order the file system returns them; false when it cannot be listed.
bool listNames(int dirFd, QList<QByteArray> *names);

// Deletes a file or folder at once, without the Trash. The item itself is never
// followed: a symbolic link that took its place is removed as a link, and a folder is
// entered only through descriptors checked to be the folder listed. The item's own
// folder is reached by walking its path without following a link of the user's
// (ItemFolder): a folder above it swapped for a link refuses the deletion. Refuses
// protected locations and folders that hold a protected location below them. True only
// when the item is gone. Blocking: worker threads only.
bool deleteWithoutFollowing(const QString &path);

// The same for an application bundle: an ".app" folder (not a link) lying directly in
// one of `roots` may be deleted although its root is a protected location (the system's
// application folder); anything else follows the ordinary rule above.
bool deleteBundleWithoutFollowing(const QString &path, const QStringList &roots);

} // namespace FileRemoval
