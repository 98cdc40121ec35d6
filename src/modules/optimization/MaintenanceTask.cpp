/*
 * Keeps the table of maintenance tasks in one constant list and answers lookups with references
 * and pointers into it, so neither call copies a row.
 */
#include "modules/optimization/MaintenanceTask.h"

const QList<MaintenanceTask> &MaintenanceTask::all()
{
    // Built on the first call, which C++ makes safe when several threads arrive together, and kept
    // until the program ends. Each id must also have a row in taskRow() of the optimization
    // scanner: a task without one runs to "maint.result.unknown".
    static const QList<MaintenanceTask> table{
        {QStringLiteral("flushDNS"), QStringLiteral("Flush DNS Cache"),
         QStringLiteral("Clear stale DNS entries that can cause network problems."), QStringLiteral("network"), true},
        {QStringLiteral("purgeable"), QStringLiteral("Free Space Held by Snapshots"),
         QStringLiteral("Thin file-system snapshots that keep the space of deleted files in use."),
         QStringLiteral("internaldrive"), true},
        {QStringLiteral("spotlight"), QStringLiteral("Rebuild the File Index"),
         QStringLiteral("Rebuild the index the system searches for file names."), QStringLiteral("magnifyingglass"), true},
        {QStringLiteral("permissions"), QStringLiteral("Repair Disk Permissions"),
         QStringLiteral("Reset your home folder's permissions to their defaults."), QStringLiteral("lock.shield"), true},
        {QStringLiteral("mail"), QStringLiteral("Rebuild the Mail Index"), QStringLiteral("Rebuild the mail program's search index."),
         QStringLiteral("envelope"), false},
        {QStringLiteral("freeRAM"), QStringLiteral("Free Up RAM"),
         QStringLiteral("Drop the kernel's file cache so the memory it holds is free again."), QStringLiteral("memorychip"), true},
        {QStringLiteral("launchServices"), QStringLiteral("Rebuild the App Launcher Database"),
         QStringLiteral("Rebuild the app-launch database."), QStringLiteral("arrow.triangle.2.circlepath"), true},
        {QStringLiteral("maintenanceScripts"), QStringLiteral("Run Maintenance Scripts"),
         QStringLiteral("Run the system's daily, weekly, and monthly upkeep scripts."), QStringLiteral("gearshape.2"),
         true},
    };
    return table;
}

const MaintenanceTask *MaintenanceTask::find(const QString &id)
{
    // A linear search is enough for so few rows.
    for (const MaintenanceTask &task : all()) {
        // The comparison is exact, so "flushdns" does not find "flushDNS". The pointer refers to
        // the static table: it stays valid, and the caller must not delete it.
        if (task.id == id)
            return &task;
    }
    return nullptr;
}
