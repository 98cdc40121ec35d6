#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct TrashUndoEntry;

// How the undo store names the paths it keeps and judges those it reads back. The log
// and the journal are outside input: a path read from them is acted on only when these
// checks pass.
namespace TrashUndoPaths {

QByteArray encodePath(const QString &path);

bool existsNoFollow(const QByteArray &path);

QString parentOf(const QString &path);

QString nameOf(const QString &path);

bool isNormalisedAbsolute(const QString &path);

// Whether an entry read from the log may be acted on (TrashUndo::isRestorable): both
// paths absolute and normalised, the Trash path directly in the "files" folder of one of
// `trashFolders`, the original place not protected.
bool isRestorable(const TrashUndoEntry &entry, const QStringList &trashFolders);

} // namespace TrashUndoPaths
