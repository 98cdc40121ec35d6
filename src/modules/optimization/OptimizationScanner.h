#pragma once

#include "engine/CommandRunners.h"
#include "modules/optimization/MaintenanceTask.h"
#include "engine/OptimizationItem.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

// What starts with the session and what loads the processor right now, as rows of the
// Optimization screen, and the maintenance tasks. Every reader blocks until its files
// are read and its child processes end, keeps no state between calls and may run on
// any thread; call them from background work, never on the main thread. None reports
// an error: a failure gives a shorter or empty list.
namespace OptimizationScanner {

// The user's own systemd user units: the ".service" entries directly in the user unit
// folder, in name order (a link is listed, never followed). Name: the file name
// without ".service"; detail: "From <bundle>" when the unit's program lies inside a
// "*.app" folder, else "Launch Agent".
QList<OptimizationItem> launchAgents();
// The enabled XDG autostart entries, sorted by name.
QList<OptimizationItem> loginItems();
// The user units systemd reports as enabled, linked, disabled or masked, sorted by name;
// the dot shows whether each one is allowed to start.
QList<OptimizationItem> backgroundItems();
// Every process that used at least 3.0 % of one processor over one second, busiest first.
QList<OptimizationItem> heavyProcesses();

// Runs one maintenance task and returns the text to show as its result. Blocks while
// the authentication prompt is open and the task runs; never on the main thread.
QString run(const MaintenanceTask &task);

// The result of a task with whether it did its work: a refusal, a failure, a task
// that is not available here and an unknown task all count as not succeeded.
struct TaskOutcome
{
    QString text;
    bool succeeded = false;
    QString key; // the text's key, so the screen can show it again in another language
};
TaskOutcome runTask(const MaintenanceTask &task);

// Why a task cannot run on this system, as the one line the screen shows beside it:
// no counterpart here, its program or pkexec is not installed, or the home repair
// cannot be done for this account. Nothing when it can run. Looks at installed files
// only; call it off the main thread like the readers.
std::optional<QString> unavailableReason(const MaintenanceTask &task);
// The reasons of all tasks that cannot run here, by task id.
QHash<QString, QString> unavailableTasks();

// A service unit's file name that systemctl may be handed: ends in ".service", has a
// name before it, no "/", no leading "-", no blanks or control characters.
bool isServiceUnitName(const QString &name);

// --- The building blocks, for the readers above and for tests -----------------------

// One record of what starts at login or runs in the background, whatever its source.
struct BTMBItem
{
    QString name;
    QString type;                       // "app", "agent", "legacy agent", "daemon"…
    std::optional<QString> developer;   // none when absent, empty or "(null)"
    bool enabled = false;
    bool allowed = false;
    std::optional<QString> path;

    friend bool operator==(const BTMBItem &, const BTMBItem &) = default;
};

// The record types that count as background items.
const QSet<QString> &backgroundItemTypes();

// The folder of the user's own units: $XDG_CONFIG_HOME/systemd/user (else ~/.config/…).
QString launchAgentFolder();
// The units of `folder` that start the service `serviceName` by being its namesakes:
// "backup.timer", "backup.path" and "backup.socket" for "backup.service", those that
// are there (a link counts, a folder does not).
QStringList triggerUnits(const QString &folder, const QString &serviceName);

// The user's autostart folder, $XDG_CONFIG_HOME/autostart.
QString autostartFolder();
// The system's autostart folders: each absolute $XDG_CONFIG_DIRS entry + "/autostart",
// else /etc/xdg/autostart.
QStringList systemAutostartFolders();
// The user's copy of a desktop entry that hides it: the entry with "Hidden=true" as
// the first line of its [Desktop Entry] group (any Hidden= of its own left out); a
// bare hiding entry when it has no such group.
QByteArray hiddenCopy(const QByteArray &entry);
// The bundle name ("Foo" for ".../Foo.app/...") of the program a unit file starts; none
// when the file cannot be read, starts nothing or its program lies in no "*.app" folder.
std::optional<QString> appName(const QString &agentPath);
// The first folder, from the left, of a program path that ends in ".app", less
// those four characters.
std::optional<QString> bundleNameOfProgram(const QString &programPath);

// A background-task dump as text: the records of the section of `uid`.
QList<BTMBItem> parseBackgroundTaskDump(const QString &dump, const QString &uid);

// The autostart entries the session starts, one "app" record per file name: the
// user's folder ($XDG_CONFIG_HOME/autostart) first, then each $XDG_CONFIG_DIRS/autostart
// (else /etc/xdg/autostart); a file name seen once hides its later namesakes.
QList<BTMBItem> autostartRecords();
// Whether a desktop entry's keys let the session start it, for `currentDesktops`
// ($XDG_CURRENT_DESKTOP split at ":").
bool autostartEnabled(const QHash<QString, QString> &keys, const QStringList &currentDesktops);

// The user units through systemctl, one "agent" record each.
QList<BTMBItem> userServiceRecords();
// The records of `systemctl --user list-unit-files` output; `unitFolders` are the unit
// search folders in which each unit's file is looked up (first hit wins).
QList<BTMBItem> parseUnitFileList(const QString &output, const QStringList &unitFolders);

// The list rows built from records: the filters, details and order of each list.
QList<OptimizationItem> loginItemsFrom(const QList<BTMBItem> &records);
QList<OptimizationItem> backgroundItemsFrom(const QList<BTMBItem> &records);

// Waits between the two process snapshots and returns the seconds that passed.
using Pause = std::function<double()>;
// Tests: replaces the one-second wait; an empty function restores it.
void setPause(Pause pause);

// Tests: where a task's command comes from; empty means the program's allow-list.
using AdminCommandSource = std::function<std::optional<AdminCommand>(AdminTask)>;
void setAdminCommandSource(AdminCommandSource source);

} // namespace OptimizationScanner
