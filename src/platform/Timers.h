#pragma once

#include <QObject>
#include <functional>

// One-shot deliveries on the main queue after a fixed delay. Tests replace the
// scheduler so that a timeline of seconds runs in no time and without sleeping.
namespace Timers {

using Scheduler = std::function<void(int ms, QObject *context, std::function<void()> work)>;

// Runs `work` on `context`'s thread `ms` milliseconds from now, through its event queue;
// never once `context` is gone. The caller holds no reference to `context` through it.
void singleShot(int ms, QObject *context, std::function<void()> work);

// Replaces the scheduler; an empty function restores the Qt timer. Main thread only.
void setScheduler(Scheduler scheduler);

} // namespace Timers
