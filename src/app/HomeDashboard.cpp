#include "app/HomeDashboard.h"

#include "app/HomeVolume.h"
#include "monitor/SystemMonitor.h"
#include "platform/UserDefaults.h"
#include "platform/VolumeSource.h"

#include "settings/DemoMode.h"
#include "settings/AppSettings.h"
#include "settings/ByteCount.h"
#include "settings/Localization.h"
#include "settings/SystemServices.h"

#include <algorithm>
#include <cmath>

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
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        if (!key.isEmpty() && key != QLatin1String("ai.enabled"))
            return;
        const bool enabled = readAiEnabled();
        if (enabled == m_aiEnabled)
            return;
        m_aiEnabled = enabled;
        Q_EMIT aiEnabledChanged();
    });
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
    if (!m_volumeKnown || !(m_total >= 1.0))
        return 0.0;
    const double used = m_used >= 0 ? m_used : std::max(0.0, m_total - m_free);
    return volumeUsedShare(qint64(used), qint64(m_free));
}

QString HomeDashboard::memoryValue() const
{
    if (demoMode())
        return localized(QStringLiteral("home.metric.used"), {demoMemoryPercent});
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
    const double percent = std::isfinite(m_cpu) ? std::trunc(m_cpu * 100.0) : 0.0;
    return QString::number(qint64(percent)) + '%';
}

double HomeDashboard::cpuFraction() const { return demoMode() ? demoCpuPercent / 100.0 : m_cpu; }

bool HomeDashboard::showAccessWarning() const { return !demoMode() && !m_hasAccess; }

void HomeDashboard::setVolume(bool known, double totalBytes, double freeBytes, double usedBytes)
{
    m_volumeKnown = known;
    m_total = totalBytes;
    m_free = freeBytes;
    m_used = usedBytes;
    Q_EMIT gaugesChanged();
}

void HomeDashboard::setSample(double memoryUsed, double memoryTotal, double cpuUsage)
{
    m_memoryUsed = memoryUsed;
    m_memoryTotal = memoryTotal;
    m_cpu = cpuUsage;
    Q_EMIT gaugesChanged();
}

void HomeDashboard::refresh()
{
    m_hasAccess = hasFullDiskAccess();
    Q_EMIT gaugesChanged();
}

void HomeDashboard::appeared()
{
    SystemMonitor &monitor = SystemMonitor::shared();
    monitor.start();
    if (!m_following) {
        m_following = true;
        auto follow = [this] {
            const SystemStats stats = SystemMonitor::shared().stats();
            setSample(double(stats.memoryUsed), double(stats.memoryTotal), stats.cpuUsage);
        };
        connect(&monitor, &SystemMonitor::statsChanged, this, follow);
        follow();
    }
    readHomeVolume(this, [this](const std::optional<VolumeInfo> &volume) {
        if (volume)
            setVolume(true, double(volume->totalBytes), double(volume->freeBytes), double(volume->used()));
        else
            setVolume(false, 0, 0);
    });
    refresh();
}
