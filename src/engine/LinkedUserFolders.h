#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Users often keep their download and cache folders on a second disk and leave a
// symbolic link in the home folder: ~/Downloads, ~/.cache, and the desktop's download
// folder and $XDG_CACHE_HOME where those are set elsewhere. A scan takes such a link's
// target as the folder itself when the target is a folder of the user's own that no
// one else may write (owned by the user, not writable by its group or by others);
// a link to anything else is not followed. Below the real folder the scan walks as
// everywhere: links are never followed, and what it finds is named by its real path,
// so that a clean acts on exactly what was scanned.
namespace LinkedUserFolders {

// The folders this holds for, as written (cleaned, links not resolved), each once.
QStringList folders();

// Where `path` really lies when it is one of folders(), or lies below one, and that
// folder is a link to a folder of the user's own that no one else may write: the real
// path (links resolved). Nothing for any other path, for a folder that is no link, and
// for a link that loops, dangles or leads elsewhere.
std::optional<QString> realPlace(const QString &path);

// Whether a folder's status (links followed) is that of a folder of the current
// user's own that no one else may write.
bool isPrivateOwnFolder(const QString &realFolder);

} // namespace LinkedUserFolders
