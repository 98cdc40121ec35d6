#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// Where the program keeps and looks for things. Every answer is read from the
// environment at the time of the call (HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME, XDG_STATE_HOME), unless a test set an explicit home with setHomeOverride().
namespace Folders {

QString home();
// `path` with the home folder written "~" ("~/Downloads/x"); other paths as they are.
QString homeRelative(const QString &path);
// $XDG_CONFIG_HOME, else ~/.config
QString configHome();
// The Application Support folder: $XDG_DATA_HOME, else ~/.local/share
QString appSupport();
// $XDG_CACHE_HOME, else ~/.cache
QString cacheHome();
// $XDG_STATE_HOME, else ~/.local/state
QString stateHome();
// The desktop's file of the user's named folders: <configHome>/user-dirs.dirs
QString userDirsFile();
// The user's named folders as that file gives them, by key ("DOCUMENTS", "DESKTOP",
// "DOWNLOAD", "MUSIC", "PICTURES", "VIDEOS"…): absolute, cleaned paths. A folder that
// is not set, is set to a relative path, or is set to the home folder itself or above
// it (the desktop's way of turning it off) is absent. No file: an empty table.
QHash<QString, QString> userDirs();
// The file's text as userDirs() reads it: only a regular file (a link to one included),
// at most 64 KiB; empty when there is none.
QByteArray userDirsText();
// The same, read from the file's text.
QHash<QString, QString> parseUserDirs(const QByteArray &text, const QString &home);
// The program's own folder: <appSupport>/Brinmoor
QString programFolder();
// A file inside the program's folder.
QString programFile(const QString &name);
// The program's cache folder, for what can always be made again: <cacheHome>/Brinmoor
QString programCacheFolder();
// Creates the program's folder (and missing parents) with mode 0700; true when it exists afterwards.
bool ensureProgramFolder();
// Creates a folder and its missing parents; the last component gets the given mode.
bool makePrivateFolder(const QString &path, unsigned mode = 0700);

// Tests: a fixed home folder; the XDG folders then default below it. Empty clears it.
void setHomeOverride(const QString &home);

} // namespace Folders
