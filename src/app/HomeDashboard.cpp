/*
 * Turns volume figures, memory and CPU samples, stored settings and the disk access probe into the
 * texts and ring fractions of the home page. appeared() hooks up the two sources, whose updates
 * enter through setSample() and setVolume(), while refresh() probes access again. These paths lead
 * to announce(), which builds a fresh Shown from the getters, compares it with m_shown and signals
 * the parts that differ. The gauge getters check demo mode first, so the machine's own figures can
 * keep changing behind the sample ones.
 */
#include "app/HomeDashboard.h"

#include "monitor/SystemMonitor.h"
#include "monitor/VolumeFigures.h"
#include "platform/UserDefaults.h"
#include "platform/VolumeSource.h"

#include "settings/DemoMode.h"
#include "settings/AppSettings.h"
#include "settings/ByteCount.h"
#include "settings/Localization.h"
#include "settings/SystemServices.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
using HomeDashboardDemo::demoFreeBytes;
using HomeDashboardDemo::demoStorageFraction;
constexpr int demoMemoryPercent = 62;
constexpr int demoCpuPercent = 18;
} // namespace

HomeDashboard::HomeDashboard(QObject *parent)
    : QObject(parent)
{
    connect(&AppSettings::shared(), &AppSettings::userNameChanged, this, &HomeDashboard::greetingChanged);
    m_aiEnabled = readAiEnabled();
    // An empty key is treated like a change of this one: the value is read again, and the signal
    // goes out only if the result differs.
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        if (!key.isEmpty() && key != QLatin1String("ai.enabled"))
            return;
        const bool enabled = readAiEnabled();
        if (enabled == m_aiEnabled)
            return;
        m_aiEnabled = enabled;
        Q_EMIT aiEnabledChanged();
    });
    // The baseline is taken before refresh(), so the first comparison is against real texts and
    // not the empty strings of a default Shown.
    m_shown = shown();
    refresh();
}

bool HomeDashboard::readAiEnabled()
{
    return UserDefaults::standard().boolValue(QStringLiteral("ai.enabled")).value_or(true);
}

QString HomeDashboard::assistantAction() const
{
    return localized(m_aiEnabled ? QStringLiteral("home.chat") : QStringLiteral("home.setup"));
}

QString HomeDashboard::assistantHelp() const
{
    return localized(m_aiEnabled ? QStringLiteral("home.help.open") : QStringLiteral("home.help.setup"),
                     {QStringLiteral("Zelvie")});
}

bool HomeDashboard::canGrantAccess()
{
    return canOpenFullDiskAccessSettings();
}

void HomeDashboard::grantAccess()
{
    openFullDiskAccessSettings();
}

QString HomeDashboard::greetingFor(const QString &userName)
{
    const QString subtitle = localized(QStringLiteral("home.subtitle"));
    if (userName.isEmpty())
        return subtitle;
    return localized(QStringLiteral("home.greeting"), {userName, subtitle});
}

double HomeDashboard::ringFraction(double fraction)
{
    // std::clamp() would hand NaN back, since comparisons with NaN are false; here it draws the
    // minimum instead.
    if (std::isnan(fraction))
        return 0.01;
    return std::clamp(fraction, 0.01, 1.0);
}

QString HomeDashboard::greeting() const { return greetingFor(AppSettings::shared().userName()); }

bool HomeDashboard::demoMode() const
{
    return DemoMode::isOn();
}

QString HomeDashboard::storageValue() const
{
    if (demoMode())
        return localized(QStringLiteral("home.metric.free"), {byteCountText(qint64(demoFreeBytes))});
    if (!m_volumeKnown)
        return QStringLiteral("—");
    return localized(QStringLiteral("home.metric.free"), {byteCountText(qint64(m_free))});
}

double HomeDashboard::storageFraction() const
{
    if (demoMode())
        return demoStorageFraction;
    // Written as a negated >= so that a NaN total is turned away along with zero and negative
    // ones.
    if (!m_volumeKnown || !(m_total >= 1.0))
        return 0.0;
    // With m_used at -1, a total of 500 and 200 free give 300 used; free above total gives 0.
    const double used = m_used >= 0 ? m_used : std::max(0.0, m_total - m_free);
    return volumeUsedShare(qint64(used), qint64(m_free));
}

QString HomeDashboard::memoryValue() const
{
    if (demoMode())
        return localized(QStringLiteral("home.metric.used"), {demoMemoryPercent});
    // Truncated, while the ring is rounded: a fraction of 0.626 reads as 62 but draws as 63.
    return localized(QStringLiteral("home.metric.used"), {qint64(std::trunc(memoryFraction() * 100.0))});
}

double HomeDashboard::memoryFraction() const
{
    if (demoMode())
        return demoMemoryPercent / 100.0;
    if (!(m_memoryTotal >= 1.0))
        return 0.0;
    return m_memoryUsed / m_memoryTotal;
}

QString HomeDashboard::cpuValue() const
{
    if (demoMode())
        return QString::number(demoCpuPercent) + '%';
    // Converting NaN or infinity to qint64 is undefined, so such a reading is shown as 0%.
    const double percent = std::isfinite(m_cpu) ? std::trunc(m_cpu * 100.0) : 0.0;
    return QString::number(qint64(percent)) + '%';
}

double HomeDashboard::cpuFraction() const { return demoMode() ? demoCpuPercent / 100.0 : m_cpu; }

bool HomeDashboard::showAccessWarning() const { return !demoMode() && !m_hasAccess; }

HomeDashboard::Shown HomeDashboard::shown() const
{
    // The ring as drawn, to a whole percent: a finer change is not seen.
    const auto ring = [](double fraction) { return int(std::lround(ringFraction(fraction) * 100.0)); };
    Shown s;
    s.storageValue = storageValue();
    s.storageRing = ring(storageFraction());
    s.memoryValue = memoryValue();
    s.memoryRing = ring(memoryFraction());
    s.cpuValue = cpuValue();
    s.cpuRing = ring(cpuFraction());
    s.demo = demoMode();
    s.warning = showAccessWarning();
    s.canGrant = canGrantAccess();
    return s;
}

void HomeDashboard::announce()
{
    const Shown now = shown();
    // m_shown is replaced before the signals go out, so a slot that leads back here compares with
    // the new state and does not repeat them.
    const Shown before = std::exchange(m_shown, now);
    if (now.storageValue != before.storageValue || now.storageRing != before.storageRing)
        Q_EMIT storageChanged();
    // Either half can move alone: going from 0.624 to 0.626 keeps the text but takes the ring from
    // 62 to 63.
    if (now.memoryValue != before.memoryValue || now.memoryRing != before.memoryRing)
        Q_EMIT memoryChanged();
    if (now.cpuValue != before.cpuValue || now.cpuRing != before.cpuRing)
        Q_EMIT cpuChanged();
    if (now.demo != before.demo || now.warning != before.warning || now.canGrant != before.canGrant)
        Q_EMIT accessChanged();
}

void HomeDashboard::setVolume(bool known, double totalBytes, double freeBytes, double usedBytes)
{
    // All four figures are stored even when nothing visible changes; only the signal is held back.
    m_volumeKnown = known;
    m_total = totalBytes;
    m_free = freeBytes;
    m_used = usedBytes;
    announce();
}

void HomeDashboard::setSample(double memoryUsed, double memoryTotal, double cpuUsage)
{
    // The getters read the members, so the sample is put in place on trial, measured with shown(),
    // and then taken back for each gauge that would look the same.
    const double oldUsed = m_memoryUsed, oldTotal = m_memoryTotal, oldCpu = m_cpu;
    m_memoryUsed = memoryUsed;
    m_memoryTotal = memoryTotal;
    m_cpu = cpuUsage;
    const Shown now = shown();
    // A gauge that would look the same keeps the figures it shows (demo mode shows its
    // own: the machine's are kept for when it ends).
    if (now.demo)
        return;
    if (now.memoryValue == m_shown.memoryValue && now.memoryRing == m_shown.memoryRing) {
        // Used and total go back as a pair, since the fraction needs both from one sample. From
        // 0.500, a sample of 0.503 still gives text 50 and ring 50, so 0.500 stays; 0.506 gives
        // ring 51 and is taken.
        m_memoryUsed = oldUsed;
        m_memoryTotal = oldTotal;
    }
    if (now.cpuValue == m_shown.cpuValue && now.cpuRing == m_shown.cpuRing)
        m_cpu = oldCpu;
    announce();
}

void HomeDashboard::refresh()
{
    m_hasAccess = hasFullDiskAccess();
    // Demo mode may have changed since: every part is compared.
    announce();
}

void HomeDashboard::appeared()
{
    SystemMonitor &monitor = SystemMonitor::shared();
    monitor.start();
    // The page can appear more than once; the flag keeps the connections to one set, as a second
    // would handle every update twice.
    if (!m_following) {
        m_following = true;
        auto follow = [this] {
            const SystemStats stats = SystemMonitor::shared().stats();
            setSample(double(stats.memoryUsed), double(stats.memoryTotal), stats.cpuUsage);
        };
        connect(&monitor, &SystemMonitor::statsChanged, this, follow);
        // Takes the figures already there instead of waiting for the next signal.
        follow();
        // The storage card shows the one store's figures, as they move (the sidebar too).
        VolumeFigures &figures = VolumeFigures::shared();
        // Figures that are not known are skipped, so the card keeps what it had: a dash at first,
        // later the last known volume.
        auto followVolume = [this] {
            const VolumeFigures &f = VolumeFigures::shared();
            if (f.known())
                setVolume(true, f.totalBytes(), f.freeBytes(), f.usedBytes());
        };
        connect(&figures, &VolumeFigures::changed, this, followVolume);
        followVolume();
    }
    // Runs on every appearance, as access may have changed meanwhile; in demo mode it also does
    // the announcing that setSample() leaves out.
    refresh();
}
