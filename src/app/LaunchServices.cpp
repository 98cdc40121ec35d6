/*
 * Binds the launch sequence's table of entry points to the program's real services. The lambdas
 * and the PendingServices functions look up their shared instance when called, so filling the
 * table starts nothing by itself.
 */
#include "app/LaunchServices.h"

#include "engine/AutoScanScheduler.h"
#include "modules/protection/MalwareMonitor.h"
#include "monitor/FanController.h"
#include "monitor/MonitorCompanions.h"
#include "monitor/SystemMonitor.h"
#include "settingsui/BrinmoorUpdater.h"
#include "settingsui/DemoData.h"

#include <QObject>
#include <QString>

LaunchServices LaunchServices::production()
{
    LaunchServices s;
    s.startSystemMonitor = [] {
        SystemMonitor::shared().start();
        // The alert center and the accessory batteries follow every sample from now on.
        startMonitorCompanions(SystemMonitor::shared());
    };
    // The connection is returned so that the caller can end the subscription; with `context` as
    // receiver, it also ends when that object is destroyed.
    s.subscribeToMonitor = [](QObject *context, std::function<void()> onChange) {
        return QObject::connect(&SystemMonitor::shared(), &SystemMonitor::statsChanged, context,
                                [onChange = std::move(onChange)] { onChange(); });
    };
    // The leading :: is needed: inside this member function the plain name would find the struct's
    // own field, not the free function.
    s.seedDemoShredQueue = &::seedDemoShredQueue;
    s.startScheduledScan = &PendingServices::startScheduledScan;
    s.checkForUpdatesIfDue = &PendingServices::checkForUpdatesIfDue;
    s.startMalwareMonitor = &PendingServices::startMalwareMonitor;
    s.fanBoosting = [] { return FanController::shared().boosting(); };
    s.writeFanControl = [](const QString &action, double percent, int duration) {
        FanController::shared().writeControl(action, percent, duration);
    };
    return s;
}

namespace PendingServices {

void startScheduledScan()
{
    AutoScanScheduler::shared().start();
}

void checkForUpdatesIfDue()
{
    // What an update left beside the installation goes first.
    BrinmoorUpdater::shared().startRepair();
    BrinmoorUpdater::shared().checkIfDue();
}

void startMalwareMonitor()
{
    MalwareMonitor::shared().start();
}

} // namespace PendingServices
