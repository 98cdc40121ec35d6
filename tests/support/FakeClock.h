#pragma once

#include "platform/Clock.h"

// A clock that stands still until the test moves it. Installed for its lifetime.
class FakeClock
{
public:
    explicit FakeClock(const QDateTime &start = QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC))
        : m_now(start)
    {
        Clock::setSource([this] { return m_now; });
    }
    ~FakeClock() { Clock::setSource({}); }
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;

    QDateTime now() const { return m_now; }
    void set(const QDateTime &t) { m_now = t; }
    void advance(qint64 seconds) { m_now = m_now.addSecs(seconds); }
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};
