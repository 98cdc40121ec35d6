#pragma once

#include "platform/Timers.h"

#include <QList>
#include <QPointer>
#include <algorithm>

// Holds every one-shot delivery until the test moves its time on; then runs the ones
// that have come due, in the order of their due time (and of scheduling for equal
// times), skipping those whose context is gone. Installed for its lifetime.
class FakeTimers
{
public:
    FakeTimers()
    {
        Timers::setScheduler([this](int ms, QObject *context, std::function<void()> work) {
            m_pending.append({m_now + ms, m_sequence++, QPointer<QObject>(context), std::move(work)});
        });
    }
    ~FakeTimers() { Timers::setScheduler({}); }
    FakeTimers(const FakeTimers &) = delete;
    FakeTimers &operator=(const FakeTimers &) = delete;

    // Milliseconds since the fake timers were installed.
    qint64 now() const { return m_now; }
    // Deliveries not yet run (whether or not their context still lives).
    int pendingCount() const { return int(m_pending.size()); }

    // Moves the time on by `ms`, running what comes due on the way (also what those
    // deliveries schedule, when it comes due within the same span).
    void advance(qint64 ms)
    {
        const qint64 end = m_now + ms;
        for (;;) {
            auto next = std::min_element(m_pending.begin(), m_pending.end(), [](const Entry &a, const Entry &b) {
                return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
            });
            if (next == m_pending.end() || next->due > end)
                break;
            Entry entry = std::move(*next);
            m_pending.erase(next);
            m_now = std::max(m_now, entry.due);
            if (entry.context)
                entry.work();
        }
        m_now = end;
    }

private:
    struct Entry
    {
        qint64 due;
        quint64 sequence;
        QPointer<QObject> context;
        std::function<void()> work;
    };
    QList<Entry> m_pending;
    qint64 m_now = 0;
    quint64 m_sequence = 0;
};
