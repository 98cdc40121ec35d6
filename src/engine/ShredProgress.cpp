#include "engine/ShredProgress.h"

#include <QCoreApplication>
#include <chrono>

ShredProgress::ShredProgress(qint64 total, Update onUpdate, MonotonicClock clock)
    : m_total(qMax<qint64>(total, 1))
    , m_onUpdate(std::move(onUpdate))
    , m_clock(clock ? std::move(clock) : MonotonicClock([] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    }))
{
}

void ShredProgress::add(qint64 bytes)
{
    QMutexLocker lock(&m_lock);
    m_written += bytes;
    const qint64 now = m_clock();
    if (m_lastSentMs && now - *m_lastSentMs <= throttleMs)
        return;
    m_lastSentMs = now;
    const qint64 copy = m_written;
    lock.unlock();
    if (!m_onUpdate)
        return;
    if (QCoreApplication *app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [update = m_onUpdate, copy, total = m_total] { update(copy, total); }, Qt::QueuedConnection);
    }
}

qint64 ShredProgress::written() const
{
    QMutexLocker lock(&m_lock);
    return m_written;
}
