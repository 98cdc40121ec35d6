/*
 * Hands one monitor to two shared stores, the alerts first, then the accessory batteries.
 */
#include "monitor/MonitorCompanions.h"

#include "monitor/AlertCenter.h"
#include "monitor/DeviceBatteries.h"
#include "monitor/SystemMonitor.h"

void startMonitorCompanions(SystemMonitor &monitor)
{
    AlertCenter::shared().observe(monitor);
    DeviceBatteries::shared().attach(monitor);
}
