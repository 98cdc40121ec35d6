#pragma once

#include "platform/CommandRunner.h"

#include <QStringList>
#include <optional>

// The program's two general command runners. Both block the calling thread; call
// them from background work, never on the main thread.

// Runs a program as the user with an argument list (`command[0]` is the program,
// found on PATH when it has no slash). Output is standard output as UTF-8, absent
// when it is not UTF-8 or the command did not end in time; status is the exit
// status, -1 when it could not start or ran past `timeout` seconds (it is then ended
// with every process of its group).
CommandResult runShell(const QStringList &command, double timeout);

// The tasks that may run as root. Each one is a fixed program with fixed arguments;
// nothing of them comes from text the program was handed.
enum class AdminTask {
    flushDnsCache,         // resolvectl flush-caches
    freeMemory,            // sysctl -w vm.drop_caches=3
    reindexSearch,         // updatedb
    rebuildAppDatabase,    // update-desktop-database /usr/share/applications
    runMaintenanceScripts, // anacron -f -n -s (the daily, weekly and monthly jobs now)
    // find -P <home> -xdev [ -path <mount> -o … ] -prune -o -user 0 ( -type d -o -links 1 )
    // -execdir chown -h <uid>:<gid> -- {} +: what root owns in the user's home, on its
    // own file system, mount points and hard-linked files left alone, links never followed
    resetHomePermissions,
};

struct AdminCommand
{
    QString program;
    QStringList arguments;
};

// The command of a task on this machine; nothing when its program is not installed
// or (home permissions) the user cannot be resolved to a safe home folder.
std::optional<AdminCommand> adminCommand(AdminTask task);

// The home-permissions task for an account: only the entries root owns go back to the
// user; what others own (container storage's subordinate ids among them) is left alone,
// and so is every mount point below the home (from `mountPoints`, the mount table's
// mount points as the system writes them) with all that lies below it, and every file
// with more than one hard link (it may be a file outside the home). Nothing for root or
// a home that is not an absolute, clean path other than "/".
std::optional<AdminCommand> homePermissionsCommand(uint uid, uint gid, const QString &home,
                                                   const QStringList &mountPoints);

// Runs an allow-listed task as root through the desktop's authentication prompt.
// Returns its exit status: 0 on success, -1 when it could not be started (no
// pkexec, program missing), another status when the prompt was refused, no
// authentication agent is running or the program failed.
int runAdminShell(AdminTask task);
