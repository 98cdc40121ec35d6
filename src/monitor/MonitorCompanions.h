#pragma once

class SystemMonitor;

// Connects the stores that live on the system monitor's samples: the alert center
// (evaluates every sample) and the accessory batteries (refreshed when the monitor
// says so). Call once at launch, right after starting the monitor; calling it
// again changes nothing.
void startMonitorCompanions(SystemMonitor &monitor);
