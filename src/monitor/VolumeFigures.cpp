/*
 * Keeps one set of figures for the home folder's volume and signals when it moves. Readings enter
 * through take(), whether handed in by a caller or fetched by refresh(), which reads on a worker
 * thread and posts the result back. Tickets from beginRead() settle which reading counts, so a
 * ticket has to be drawn before its read starts.
 */
#include "monitor/VolumeFigures.h"

#include "engine/ProgressTracker.h"
#include "monitor/MonitorRecords.h"
#include "monitor/SystemMonitor.h"
#include "platform/Folders.h"
#include "platform/ThreadHandOff.h"
#include "platform/VolumeSource.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

VolumeFigures *sharedFigures = nullptr;

} // namespace

VolumeFigures &VolumeFigures::shared()
{
    if (!sharedFigures)
        sharedFigures = new VolumeFigures();
    return *sharedFigures;
}

VolumeFigures *VolumeFigures::create(QQmlEngine *, QJSEngine *)
{
    VolumeFigures *figures = &shared();
    QJSEngine::setObjectOwnership(figures, QJSEngine::CppOwnership);
    return figures;
}

void VolumeFigures::resetShared()
{
    delete sharedFigures;
    sharedFigures = nullptr;
}

std::optional<VolumeInfo> VolumeFigures::readHome()
{
    return VolumeInfo::read(Folders::home());
}

VolumeFigures::VolumeFigures()
    : m_reader(&VolumeFigures::readHome)
{
    // Every removal and every undo is recorded there: the free space has moved.
    connect(&ProgressTracker::shared(), &ProgressTracker::diskSpaceChanged, this, &VolumeFigures::refresh);
}

int VolumeFigures::usedPercent() const
{
    return m_volume ? volumeUsedPercent(m_volume->used(), m_volume->freeBytes) : 0;
}

void VolumeFigures::applyTo(SystemStats &stats) const
{
    if (!m_volume)
        return;
    stats.diskTotal = m_volume->totalBytes;
    stats.diskFree = m_volume->freeBytes;
    stats.diskUsed = m_volume->used();
}

void VolumeFigures::take(quint64 ticket, const std::optional<VolumeInfo> &volume)
{
    if (ticket <= m_taken)
        return;
    // The ticket counts even if the read gave nothing: when 5 fails first, a late 4 is still
    // dropped and the old figures stay.
    m_taken = ticket;
    if (!volume || volume == m_volume)
        return;
    m_volume = volume;
    Q_EMIT changed();
}

void VolumeFigures::refresh()
{
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    m_reading = true;
    const quint64 ticket = beginRead();
    // The monitor's readers run apart from the shared pool: a hung mount starves nothing.
    QPointer<VolumeFigures> self(this);
    // The reader is copied in, so the worker uses no member of the store; self is tested after the
    // hand-off because resetShared() may have deleted it meanwhile.
    ThreadHandOff::start(SystemMonitor::readerPool(), [self, ticket, reader = m_reader] {
        const std::optional<VolumeInfo> volume = reader();
        ThreadHandOff::post(QCoreApplication::instance(), [self, ticket, volume] {
            if (!self)
                return;
            // Cleared before the repeat, or refresh() would merely set m_readAgain again and start
            // nothing.
            self->m_reading = false;
            self->take(ticket, volume);
            if (std::exchange(self->m_readAgain, false))
                self->refresh();
        });
    });
}
