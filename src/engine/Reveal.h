#pragma once

#include <QString>

// Shows a path in the file manager with the item selected; when the item is gone but
// its folder is there, shows the folder; when neither is there, beeps. Without a file
// manager that answers on D-Bus, the folder is opened instead. Main thread.
void revealInFinder(const QString &path);

// Opens the item with its default application, or beeps when nothing is there.
void openOrBeep(const QString &path);
