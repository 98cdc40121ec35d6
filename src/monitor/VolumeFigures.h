#pragma once

#include "engine/VolumeInfo.h"

#include <QObject>
#include <QQmlEngine>
#include <functional>
#include <optional>

class SystemStats;

// The figures of the volume that holds the home folder: free space, capacity and the
// share in use. Every screen that shows them reads them here (the sidebar's footer, its
// ring and tooltip, Home's storage card, the pop-up, the storage panel and the vitals
// sheet; the monitor's samples carry them too), so two screens never show two figures.
//
// The monitor reads the volume with each of its samples and hands it in (take()); the
// monitor runs while any of those screens is shown, so the figures move at its pace.
// When files are removed or put back, the statistics store says so, and the volume is
// read again at once (refresh()), without waiting for the next sample.
class VolumeFigures : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(double totalBytes READ totalBytes NOTIFY changed)
    Q_PROPERTY(double freeBytes READ freeBytes NOTIFY changed)
    Q_PROPERTY(double usedBytes READ usedBytes NOTIFY changed)
    Q_PROPERTY(double usedShare READ usedShare NOTIFY changed)
    Q_PROPERTY(int usedPercent READ usedPercent NOTIFY changed)

public:
    // The blocking read of the home folder's volume; it runs on a worker thread.
    using Reader = std::function<std::optional<VolumeInfo>()>;

    static VolumeFigures &shared();
    static VolumeFigures *create(QQmlEngine *, QJSEngine *);
    // Tests only: the next use creates the store anew, knowing nothing.
    static void resetShared();

    // VolumeInfo::read() of the home folder; a test may put in its own.
    static std::optional<VolumeInfo> readHome();

    const std::optional<VolumeInfo> &volume() const { return m_volume; }
    bool known() const { return m_volume.has_value(); }
    QString name() const { return m_volume ? m_volume->name : QString(); }
    double totalBytes() const { return m_volume ? double(m_volume->totalBytes) : 0.0; }
    double freeBytes() const { return m_volume ? double(m_volume->freeBytes) : 0.0; }
    double usedBytes() const { return m_volume ? double(m_volume->used()) : 0.0; }
    // 0…1 as df(1) reckons it; the ring and the percent line of every screen use it.
    double usedShare() const { return m_volume ? m_volume->usedShare() : 0.0; }
    // The same share in whole percent, rounded up as df(1) shows it.
    int usedPercent() const;

    // Writes the figures into a monitor sample (nothing when none is known yet).
    void applyTo(SystemStats &stats) const;

    // A read is about to start; the number it gets orders it among the others. Main thread.
    quint64 beginRead() { return ++m_started; }
    // What the read numbered `ticket` gave. A read that started before the figures shown
    // were read is dropped; one that gave nothing (a hung or failing mount) keeps them.
    void take(quint64 ticket, const std::optional<VolumeInfo> &volume);

    // Reads the volume again now, on a worker thread. While a read is under way, a
    // request makes one more read after it (never a pile of them behind a hung mount).
    Q_INVOKABLE void refresh();
    // True while refresh()'s own read is under way.
    bool isReading() const { return m_reading; }

    void setReader(Reader reader) { m_reader = std::move(reader); }

Q_SIGNALS:
    void changed();

private:
    VolumeFigures();

    std::optional<VolumeInfo> m_volume;
    quint64 m_started = 0;
    quint64 m_taken = 0;
    bool m_reading = false;
    bool m_readAgain = false;
    Reader m_reader;
};
