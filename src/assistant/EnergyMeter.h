#pragma once

#include "assistant/ChatRecords.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

// Measures what one on-device answer costs in energy: the system power before the
// answer (the baseline), samples every 0.4 s while it runs, and the difference as an
// EnergyReport. A finished measurement leaves its summary in
// AISettings::lastOnDeviceEnergy and is booked with AISettings::recordOnDeviceAnswer;
// an abandoned one (the answer failed) records nothing.
//
// Lives on the main thread; its sampler is a timer of the same thread, so the sample
// list is only ever touched there.
class EnergyMeter : public QObject
{
    Q_OBJECT
public:
    // One reading of the whole system's power draw in watts; nothing when there is none.
    using PowerReading = std::function<std::optional<double>()>;
    // Recent readings taken while the machine was otherwise idle (the fan controller's
    // list); asking for them may also start the monitoring that keeps the list.
    using IdleReadings = std::function<QList<double>()>;

    // Where the readings come from; an empty function goes back to the default, which
    // has no reading at all (extra power and energy then come out as 0).
    static void setPowerSource(PowerReading source);
    static void setIdleReadingsSource(IdleReadings source);
    // The pause between two samples (400 ms); tests shorten it.
    static void setSampleIntervalMs(int ms);

    // A reading counts only strictly between 0.5 W and 400 W.
    static bool isValidReading(double watts);

    explicit EnergyMeter(QObject *parent = nullptr);

    // Takes the baseline, notes the start time and starts the sampler.
    void start();
    // The answer arrived: stops the sampler, makes the report and books it.
    EnergyReport finish();
    // The answer failed: stops the sampler; nothing is recorded.
    void abandon();

    bool isRunning() const { return m_timer.isActive(); }
    QList<double> samples() const { return m_samples; }
    double baselineWatts() const { return m_baseline; }

private:
    static std::optional<double> validReading();
    void sample();

    QTimer m_timer;
    QList<double> m_samples;
    double m_baseline = 0;
    qint64 m_startMs = 0;
};
