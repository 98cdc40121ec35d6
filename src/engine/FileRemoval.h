#pragma once

#include <QByteArray>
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

} // namespace FileRemoval
