#include "app/LaunchServices.h"

#include "engine/AutoScanScheduler.h"
#include "monitor/SystemMonitor.h"

#include <QObject>
#include <QString>

LaunchServices LaunchServices::production()
{
    LaunchServices s;
    s.startSystemMonitor = [] { SystemMonitor::shared().start(); };
    s.subscribeToMonitor = [](QObject *context, std::function<void()> onChange) {
        return QObject::connect(&SystemMonitor::shared(), &SystemMonitor::statsChanged, context,
                                [onChange = std::move(onChange)] { onChange(); });
    };
    s.seedDemoShredQueue = &PendingServices::seedDemoShredQueue;
    s.startScheduledScan = &PendingServices::startScheduledScan;
    s.checkForUpdatesIfDue = &PendingServices::checkForUpdatesIfDue;
    s.startMalwareMonitor = &PendingServices::startMalwareMonitor;
    s.fanBoosting = &PendingServices::fanBoosting;
    s.writeFanControl = &PendingServices::writeFanControl;
    return s;
}

namespace PendingServices {

void seedDemoShredQueue()
{
    // Nothing until the shred queue's demo data exists.
}

void startScheduledScan()
{
    AutoScanScheduler::shared().start();
}

void checkForUpdatesIfDue()
{
    // Nothing until the self-updater exists.
}

void startMalwareMonitor()
{
    // Nothing until the real-time malware monitor exists.
}

bool fanBoosting()
{
    // No fan controller yet, so no boost can be running.
    return false;
}

void writeFanControl(const QString &, double, int)
{
    // Nothing until the fan controller exists.
}

} // namespace PendingServices
