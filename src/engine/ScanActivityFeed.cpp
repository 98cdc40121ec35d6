#include "engine/ScanActivityFeed.h"

#include "platform/ThreadHandOff.h"

#include <QCoreApplication>

#include <atomic>
#include <ctime>
#include <limits>

namespace ScanActivityFeed {

namespace {

qint64 systemMonotonic()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Set by tests before any walk runs; read without synchronisation so that a dropped
// report costs one clock read and one atomic load only.
MonotonicSource monotonicSource = &systemMonotonic;

// The time of the last report let through; far in the past at start, so the first passes.
constexpr qint64 never = std::numeric_limits<qint64>::min() / 2;
std::atomic<qint64> lastPassed{never};

// Constant-initialized, so a sink installed while static objects are built stays.
constinit std::atomic<Sink> sink{nullptr};

} // namespace

void setSink(Sink s) { sink.store(s, std::memory_order_release); }

void setMonotonicSource(MonotonicSource source) { monotonicSource = source ? source : &systemMonotonic; }

qint64 monotonicNow() { return monotonicSource(); }

void resetThrottle() { lastPassed.store(never, std::memory_order_relaxed); }

bool admit()
{
    const qint64 now = monotonicNow();
    qint64 last = lastPassed.load(std::memory_order_relaxed);
    if (now - last <= throttleNanoseconds)
        return false;
    // Several walkers may get here at once: only the one that moves the time wins.
    return lastPassed.compare_exchange_strong(last, now, std::memory_order_relaxed);
}

void publish(const QString &path)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !sink.load(std::memory_order_acquire))
        return;
    ThreadHandOff::post(app, [path] {
        if (const Sink s = sink.load(std::memory_order_acquire))
            s(path);
    });
}

void report(const QString &path)
{
    if (admit())
        publish(path);
}

} // namespace ScanActivityFeed
