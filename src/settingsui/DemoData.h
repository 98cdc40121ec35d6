#pragma once

#include "engine/ScanModels.h"

#include <QList>

// The sample records shown in demo mode in place of what is really on the machine.
// Dates count back from Clock::now(). Nothing here touches the disk.
namespace DemoData {

// Twenty fictional applications in "/Applications", "PixelForge" first.
QList<InstalledApp> demoInstalledApps();

// Five leftovers of an application: the first named after it, the other four those of
// the sample identifier "com.pixelforge.app".
QList<LeftoverItem> demoLeftovers(const InstalledApp &app);

} // namespace DemoData
