#pragma once

#include <QList>
#include <QString>

// The file steps the Optimization screen puts startup items aside and back with: names
// that stay in their folder, existence without following a link, a rename that never
// replaces anything, and a folder's entries by their exact names.
namespace LaunchItemFiles {

bool existsNoFollow(const QString &path);

// Renames without following a link and without replacing anything at `to`. Where the
// file system cannot refuse a replacement in the rename itself, a hard link of the entry
// (never its target) is made and the old name removed.
bool renameNoReplace(const QString &from, const QString &to);

// A single file name, never a way out of its folder.
bool isPlainName(const QString &name);

struct FolderName
{
    QString name;
    bool isFolder = false;
};

// The entries of a folder, hidden ones included, "." and ".." left out; a name that
// does not come back to its own bytes cannot be acted on and is left out.
QList<FolderName> folderNames(const QString &folder);

} // namespace LaunchItemFiles
