#pragma once

#include <QList>
#include <QString>

// One of the maintenance tasks the Optimization screen offers. `name` and `detail`
// are the English texts; the screen shows "maint.<id>.name" and "maint.<id>.detail".
struct MaintenanceTask
{
    QString id;
    QString name;
    QString detail;
    QString icon;
    bool requiresAdmin = false; // shown with a lock: it asks for the administrator password

    // The eight tasks in display order.
    static const QList<MaintenanceTask> &all();
    // The task with this id, when the table has one.
    static const MaintenanceTask *find(const QString &id);
};
