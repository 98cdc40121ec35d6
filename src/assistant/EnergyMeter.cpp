/*
 * Turns power readings from two replaceable sources into an EnergyReport of baseline, average and
 * seconds. start() sets the baseline and arms the timer, sample() gathers readings, and finish()
 * averages them and passes the result to AISettings. The sources and the interval are static, so
 * every meter shares them. start() must come before finish(), which counts from the time noted
 * there.
 */
#include "assistant/EnergyMeter.h"

#include "assistant/AISettings.h"
#include "platform/Clock.h"
#include "settings/Localization.h"

#include <numeric>

namespace {

EnergyMeter::PowerReading &powerSource()
{
    static EnergyMeter::PowerReading source;
    return source;
}

EnergyMeter::IdleReadings &idleSource()
{
    static EnergyMeter::IdleReadings source;
    return source;
}

int &sampleIntervalMs()
{
    static int ms = 400;
    return ms;
}

// The list must not be empty, or this divides by zero; both callers test that first.
double mean(const QList<double> &values)
{
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

} // namespace

void EnergyMeter::setPowerSource(PowerReading source) { powerSource() = std::move(source); }
void EnergyMeter::setIdleReadingsSource(IdleReadings source) { idleSource() = std::move(source); }
void EnergyMeter::setSampleIntervalMs(int ms) { sampleIntervalMs() = ms > 0 ? ms : 400; }

bool EnergyMeter::isValidReading(double watts) { return watts > 0.5 && watts < 400.0; }

std::optional<double> EnergyMeter::validReading()
{
    if (!powerSource())
        return std::nullopt;
    const std::optional<double> watts = powerSource()();
    if (watts && isValidReading(*watts))
        return watts;
    return std::nullopt;
}

EnergyMeter::EnergyMeter(QObject *parent) : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &EnergyMeter::sample);
}

void EnergyMeter::start()
{
    QList<double> idle;
    if (idleSource()) {
        // Only readings that could be real count.
        for (double w : idleSource()())
            if (isValidReading(w))
                idle << w;
    }
    // Idle readings win over a single fresh one; with neither, the baseline is 0.
    if (!idle.isEmpty())
        m_baseline = mean(idle);
    else
        m_baseline = validReading().value_or(0.0);

    m_samples.clear();
    m_startMs = Clock::nowMSecs();
    // The first sample comes on the next turn of the event loop, then one every interval.
    m_timer.setInterval(0);
    m_timer.start();
}

void EnergyMeter::sample()
{
    if (const auto watts = validReading())
        m_samples << *watts;
    m_timer.setInterval(sampleIntervalMs());
}

EnergyReport EnergyMeter::finish()
{
    // A clock set back during the answer gives 0 seconds, not a negative time.
    const double seconds = std::max<qint64>(0, Clock::nowMSecs() - m_startMs) / 1000.0;
    m_timer.stop();

    // Samples of 14 and 18 W average 16. Without samples one fresh reading stands in, and without
    // that the baseline, so no extra power appears.
    double average = m_baseline;
    if (!m_samples.isEmpty())
        average = mean(m_samples);
    else if (const auto watts = validReading())
        average = *watts;

    const EnergyReport report{m_baseline, average, seconds};
    AISettings &settings = AISettings::shared();
    settings.setLastOnDeviceEnergy(
        localized(QStringLiteral("ai.onDevice.energy"), {report.extraWatts(), report.seconds, report.joules()}));
    settings.recordOnDeviceAnswer(report);
    return report;
}

void EnergyMeter::abandon() { m_timer.stop(); }
