#pragma once

#include <QMutex>
#include <functional>
#include <optional>

// The bytes a shredding task has written, passed on to the screen on the main thread
// at most once per 0.25 seconds. Written to from any thread.
class ShredProgress
{
public:
    using Update = std::function<void(qint64 written, qint64 total)>;
    // Milliseconds of a clock that never goes back.
    using MonotonicClock = std::function<qint64()>;

    static constexpr qint64 throttleMs = 250;

    // `total` is the figure updates are measured against (never below 1); `onUpdate`
    // runs on the main thread. Tests pass their own clock.
    ShredProgress(qint64 total, Update onUpdate, MonotonicClock clock = {});

    // Adds written bytes; the first addition, and any made more than 0.25 s after the
    // last update, queue an update with the count at that moment. There is no final
    // update: the caller shows completion itself.
    void add(qint64 bytes);

    qint64 written() const;
    qint64 total() const { return m_total; }

private:
    mutable QMutex m_lock;
    qint64 m_written = 0;
    std::optional<qint64> m_lastSentMs; // none: the distant past
    const qint64 m_total;
    const Update m_onUpdate;
    const MonotonicClock m_clock;
};
