#pragma once

#include <QString>

// The swap that puts a new version in place once the program has ended. It is a fixed
// script written into the private staging folder; the paths reach it only as
// arguments. It waits for the program's process to end, renames the installation
// aside, renames the new application into its place (both in the same folder, so
// nothing is copied), puts the old one back if that fails, removes the staging folder
// (and with it the old version) only once a working program is in place, and starts it.
namespace UpdateSwap {

// The script's text.
const QByteArray &scriptText();

// Writes the script into `stagingFolder` and starts it detached. Empty on success,
// else the failure's text.
QString launch(const QString &stagingFolder, qint64 processId, const QString &target, const QString &newApp);

} // namespace UpdateSwap
