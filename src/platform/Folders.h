#pragma once

#include <QString>

// Where the program keeps and looks for things. Every answer is read from the
// environment at the time of the call (HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME), unless a test set an explicit home with setHomeOverride().
namespace Folders {

QString home();
// $XDG_CONFIG_HOME, else ~/.config
QString configHome();
// The Application Support folder: $XDG_DATA_HOME, else ~/.local/share
QString appSupport();
// $XDG_CACHE_HOME, else ~/.cache
QString cacheHome();
// The program's own folder: <appSupport>/Brinmoor
QString programFolder();
// A file inside the program's folder.
QString programFile(const QString &name);
// Creates the program's folder (and missing parents) with mode 0700; true when it exists afterwards.
bool ensureProgramFolder();
// Creates a folder and its missing parents; the last component gets the given mode.
bool makePrivateFolder(const QString &path, unsigned mode = 0700);

// Tests: a fixed home folder; the XDG folders then default below it. Empty clears it.
void setHomeOverride(const QString &home);

} // namespace Folders
