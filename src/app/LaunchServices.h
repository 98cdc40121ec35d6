#pragma once

#include <QMetaObject>
#include <functional>

class QObject;

// The entry points of the services that the launch sequence starts and that the quit
// hook talks to. The application uses production(); tests hand in recorders.
struct LaunchServices
{
    // Sample at once, then every 2.0 s (idempotent).
    std::function<void()> startSystemMonitor;
    // Calls `onChange` (in `context`) whenever the monitor's sample changes.
    std::function<QMetaObject::Connection(QObject *context, std::function<void()> onChange)> subscribeToMonitor;
    // Adds the three sample files to the shred queue when it is empty.
    std::function<void()> seedDemoShredQueue;
    // One check at once, then every 1800 s.
    std::function<void()> startScheduledScan;
    // Checks the update feed when automatic checks are on and the last one is old.
    std::function<void()> checkForUpdatesIfDue;
    // Starts watching the launch folders and Downloads.
    std::function<void()> startMalwareMonitor;
    // Whether a timed fan boost is running.
    std::function<bool()> fanBoosting;
    // Writes a fan-control request: action, percent, duration in seconds.
    std::function<void(const QString &action, double percent, int duration)> writeFanControl;

    static LaunchServices production();
};

// The production entry points of the services the launch sequence starts late. Those
// whose service is not part of the program yet do nothing until it lands.
namespace PendingServices {
void startScheduledScan();   // the scheduled background scan (AutoScanScheduler)
void checkForUpdatesIfDue(); // the self-updater
void startMalwareMonitor();  // the real-time malware monitor (MalwareMonitor)
} // namespace PendingServices
