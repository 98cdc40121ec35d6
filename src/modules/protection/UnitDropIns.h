#pragma once

#include <QString>
#include <QStringList>

// The unit folders the malware checks read and the drop-ins ("<unit>.d/*.conf") that
// change a unit's commands there. Nothing here follows a link.
namespace UnitDropIns {

bool isFolderItself(const QString &path);
bool isRegularFileItself(const QString &path);

// The user's units and the system's user units.
QStringList userUnitFolders();

// The unit folders read here whose drop-ins apply to a unit of `folder`, the first
// winning for a drop-in name in several: the user's units and the system's user units
// share theirs; any other folder has its own.
QStringList unitScopeFolders(const QString &folder);

bool isUnitFolder(const QString &folder);

bool isDropInFolderName(const QString &path);

constexpr int maximumDropInsPerFolder = 400;

// A unit's drop-in files in the order systemd applies them: by file name; of the same
// name in several folders, the first folder's.
QStringList dropInFiles(const QStringList &folders, const QString &unitName);

} // namespace UnitDropIns
