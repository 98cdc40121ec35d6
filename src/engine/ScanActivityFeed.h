#pragma once

#include <QString>

// The way from a walk to the scan activity store, without the store: walks report every
// item they visit, from any thread; a process-wide throttle lets at most one report
// through every 0.08 seconds (all walks together), and a report that passes is handed
// to the sink on the main thread. A report that is dropped costs one clock read and one
// atomic load. The store (ScanActivity) installs itself as the sink; without a sink, or
// without an application object, a passed report goes nowhere.
namespace ScanActivityFeed {

inline constexpr qint64 throttleNanoseconds = 80'000'000;

// Reports the item being visited. Callable from any thread, at any rate.
void report(const QString &path);
// The throttle alone: true when a report may go through now (and takes the slot).
// Lets a walk build the path text only for the reports that pass.
bool admit();
// Hands a path that passed the throttle to the sink on the main thread.
void publish(const QString &path);

// What receives the passed reports, called on the main thread (nullptr: none).
using Sink = void (*)(const QString &path);
void setSink(Sink sink);

// The monotonic clock of the throttle, in nanoseconds. Tests put in their own while no
// walk is running (it is read without a lock); nullptr restores the system's.
using MonotonicSource = qint64 (*)();
void setMonotonicSource(MonotonicSource source);
qint64 monotonicNow();

// Tests: forget the last report let through, so the next one passes.
void resetThrottle();

} // namespace ScanActivityFeed
