#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Putting a new version in place. The new application is unpacked into a private
// staging folder beside the installation, ".brinmoor-update-" followed by an
// upper-case UUID, as "expanded/Brinmoor.app". The running program then exchanges
// the two folders in one step (renameat2 with RENAME_EXCHANGE), so at every moment
// either the old or the new copy lies at the installation's path; the old copy is
// left in the staging folder. Where the file system has no exchange, a two-step
// move is used instead, with a marker file in the staging folder while the
// installation is away, so that a cut-short swap can be put right.
//
// A fixed script, started before the swap, waits for the program's process to end,
// however it ended, and puts back an installation that a two-step move cut short left
// in the staging folder: the repair never depends on the program the swap took away.
// It starts the installed version from the home folder only when the program
// confirmed the swap. The paths reach it only as arguments. The next start of the
// program repairs and cleans: stale staging folders beside its installation are removed.
namespace UpdateSwap {

// The staging folder's name: the prefix and a canonical upper-case UUID.
inline constexpr const char *stagingPrefix = ".brinmoor-update-";
bool isStagingName(const QString &name);
QString newStagingName();

// The names inside a staging folder.
inline constexpr const char *expandedName = "expanded";
inline constexpr const char *previousName = "previous";
inline constexpr const char *markerName = "swapping";
inline constexpr const char *scriptName = "relaunch.sh";
// Present once the swap is done: the relaunch script starts the installed version.
inline constexpr const char *relaunchName = "relaunch";

// Holds the staging folder for as long as the returned descriptor stays open (an
// exclusive lock on the folder itself): the start-up repair of another copy of the
// program leaves a locked folder alone. -1 when the folder cannot be opened.
int lockStaging(const QString &stagingFolder);

// Puts "expanded/Brinmoor.app" of `stagingFolder` in place of `target`, the folder
// beside it. Empty on success, else the failure's text; on failure the old copy is at
// `target`. Blocking only for a few renames.
QString exchange(const QString &target, const QString &stagingFolder);

// The start-up repair for the installation at `target`. When nothing lies at
// `target` and a staging folder beside it carries the marker and the old copy, that
// copy goes back. Once a program lies at `target`, every unlocked staging folder
// beside it is removed. Only real folders of this user with a staging name are ever
// touched; links and other names are left alone. Returns how many were removed.
int repair(const QString &target);

// Tests: called with each step's name as the swap reaches it ("armed" once the relaunch
// script runs, "begin", then "exchanged", or "marked", "aside", "placed", "unmarked"
// for the two-step move, and "confirmed" at the end).
void setStepHook(std::function<void(const char *step)> hook);
// Tests: take the two-step move as on a file system without the exchange.
void setTwoStepOnly(bool on);

// The relaunch script's text.
const QByteArray &scriptText();

// Writes the relaunch script into `stagingFolder` and starts it detached; it waits for
// `processId` to end. Empty on success, else the failure's text.
QString launch(const QString &stagingFolder, qint64 processId, const QString &target);

// Tells the relaunch script that the swap is done.
QString confirm(const QString &stagingFolder);

// The whole install step, in this order: the relaunch script started, the exchange,
// the confirmation. Empty on success, else the failure's text; on failure the old copy
// is at `target` (or, when the program is killed meanwhile, goes back there once it
// has ended) and nothing will be started.
QString swapAndRelaunch(const QString &target, const QString &stagingFolder, qint64 processId);

} // namespace UpdateSwap
