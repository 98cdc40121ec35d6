/*
 * Turns the system monitor's samples into one-off threshold alerts for temperature, disk space,
 * processor load and battery. Each sample goes to evaluate, which compares the enabled kinds with
 * their limits and calls fire or rearm; between the two thresholds lies a gap where nothing
 * happens, so a value hovering at its limit does not alert again and again. fire acts only on an
 * armed kind: it disarms it, lists the alert and posts a desktop notification. Settings are read
 * once at construction; the setters change the member first and then store it.
 */
#include "monitor/AlertCenter.h"

#include "monitor/MonitorRecords.h"
#include "monitor/SystemMonitor.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settings/ByteCount.h"
#include "settings/Localization.h"
#include "settings/Texts.h"

#include <QUuid>
#include <cmath>

namespace {

// Created by the first shared() call and deleted only by resetShared(); it has no QObject parent.
AlertCenter *sharedInstance = nullptr;

// Changing a key leaves the value saved under the old one unread, and the fallback in the
// constructor applies again.
const QString keyTemperature = QStringLiteral("app.alert.temperature");
const QString keyTemperatureC = QStringLiteral("app.alert.temperatureC");
const QString keyDisk = QStringLiteral("app.alert.disk");
const QString keyDiskGB = QStringLiteral("app.alert.diskGB");
const QString keyCpu = QStringLiteral("app.alert.cpu");
const QString keyCpuPercent = QStringLiteral("app.alert.cpuPercent");
const QString keyBattery = QStringLiteral("app.alert.battery");
const QString keyBatteryPercent = QStringLiteral("app.alert.batteryPercent");

// Halves away from zero, as the messages show numbers.
qint64 rounded(double v) { return qint64(std::round(v)); }

// Decimal, so a limit of 10 means 10,000,000,000 bytes.
constexpr double gigabyte = 1e9;

} // namespace

// The result is also part of the title's text key and of the notification identifier, so a new
// spelling here needs matching text keys.
QString alertKindRawValue(AlertKind kind)
{
    switch (kind) {
    case AlertKind::temperature: return QStringLiteral("temperature");
    case AlertKind::disk: return QStringLiteral("disk");
    case AlertKind::cpu: return QStringLiteral("cpu");
    case AlertKind::battery: break;
    }
    return QStringLiteral("battery");
}

const QList<AlertKind> &allAlertKinds()
{
    // The constructor arms what is listed here; a kind left out would stay silent until something
    // re-armed it.
    static const QList<AlertKind> kinds{AlertKind::temperature, AlertKind::disk, AlertKind::cpu, AlertKind::battery};
    return kinds;
}

AlertCenter &AlertCenter::shared()
{
    if (!sharedInstance)
        sharedInstance = new AlertCenter();
    return *sharedInstance;
}

AlertCenter *AlertCenter::create(QQmlEngine *, QJSEngine *)
{
    AlertCenter *center = &shared();
    // Without this the QML engine could delete the object while sharedInstance still points to it.
    QJSEngine::setObjectOwnership(center, QJSEngine::CppOwnership);
    return center;
}

void AlertCenter::resetShared()
{
    delete sharedInstance;
    // The null makes the next shared() build a new center that reads the settings again;
    // references taken before are dead.
    sharedInstance = nullptr;
}

AlertCenter::AlertCenter()
{
    const UserDefaults &d = UserDefaults::standard();
    // The fallbacks apply only where there is no value, so a stored false or 0 is kept.
    m_temperatureEnabled = d.boolValue(keyTemperature).value_or(true);
    m_temperatureLimit = d.doubleValue(keyTemperatureC).value_or(95.0);
    m_diskEnabled = d.boolValue(keyDisk).value_or(true);
    m_diskLimitGB = d.doubleValue(keyDiskGB).value_or(10.0);
    m_cpuEnabled = d.boolValue(keyCpu).value_or(true);
    m_cpuLimitPercent = d.doubleValue(keyCpuPercent).value_or(85.0);
    m_batteryEnabled = d.boolValue(keyBattery).value_or(true);
    m_batteryLimitPercent = d.doubleValue(keyBatteryPercent).value_or(15.0);
    // The armed kinds are not saved: after a restart, a value still beyond its limit alerts again.
    for (AlertKind k : allAlertKinds())
        m_armed.insert(k);
    // The listed alerts render their text when read: the lists that show them take them
    // again after a change of language.
    connect(Texts::shared(), &Texts::languageChanged, this, [this] {
        if (!m_active.isEmpty())
            Q_EMIT activeChanged();
    });
}

void AlertCenter::observe(SystemMonitor &monitor)
{
    // A second connection would evaluate every sample twice.
    if (m_observed.contains(&monitor))
        return;
    m_observed.append(&monitor);
    connect(&monitor, &SystemMonitor::sampled, this, &AlertCenter::evaluate);
    // Forgetting a destroyed monitor matters because a new one may get the same address and would
    // then be taken for already observed.
    connect(&monitor, &QObject::destroyed, this, [this](QObject *gone) { m_observed.removeAll(gone); });
}

void AlertCenter::evaluate(const SystemStats &stats)
{
    if (m_temperatureEnabled && stats.temperatures) {
        // The processor's reading, else the hottest sensor's; the message says which.
        const bool fromCpu = stats.temperatures->cpu.has_value();
        const std::optional<double> v = fromCpu ? stats.temperatures->cpu : stats.temperatures->hottest;
        if (v) {
            // With a limit of 95, 95 fires and 89 re-arms; anything from 90 up to 95 changes
            // nothing.
            if (*v >= m_temperatureLimit) {
                fire(AlertKind::temperature,
                     LocalizedText(fromCpu ? QStringLiteral("alert.temperature.message")
                                           : QStringLiteral("alert.temperature.hottestMessage"),
                                   {rounded(*v), rounded(m_temperatureLimit)}));
            } else if (*v < m_temperatureLimit - 5) {
                rearm(AlertKind::temperature);
            }
        }
    }

    // Until the home volume has been read once, its free space is unknown, not 0.
    if (m_diskEnabled && stats.diskTotal > 0) {
        const double free = double(stats.diskFree);
        // With a limit of 10, less than 10 GB free fires and more than 11 GB re-arms.
        if (free < m_diskLimitGB * gigabyte) {
            const QString limit = QString::number(qint64(m_diskLimitGB)) + QStringLiteral(" GB");
            fire(AlertKind::disk, LocalizedText(QStringLiteral("alert.disk.message"),
                                                {LocalizedText::bytesArgument(stats.diskFree), limit}));
        } else if (free > m_diskLimitGB * gigabyte + gigabyte) {
            rearm(AlertKind::disk);
        }
    }

    if (m_cpuEnabled) {
        const double v = stats.cpuUsage;
        const QDateTime now = Clock::now();
        // The usage is a fraction and the limit a percentage, so 85 is compared as 0.85. The first
        // high sample only starts the clock; a later one fires once 120 seconds have passed. High
        // at 12:00:00 and still high at 12:02:00 fires, but one sample below the limit in between
        // starts the count over.
        if (v >= m_cpuLimitPercent / 100.0) {
            if (!m_cpuHighSince)
                m_cpuHighSince = now;
            else if (m_cpuHighSince->secsTo(now) >= cpuSustainSeconds)
                fire(AlertKind::cpu, LocalizedText(QStringLiteral("alert.cpu.message"), {rounded(m_cpuLimitPercent)}));
        } else {
            m_cpuHighSince.reset();
            // With a limit of 85, a sample of 0.80 resets the clock but leaves the kind disarmed;
            // only below 0.75 is it armed again.
            if (v < (m_cpuLimitPercent - 10) / 100.0)
                rearm(AlertKind::cpu);
        }
    }

    // On the charger the battery is neither fired nor re-armed, so a listed alert stays until a
    // sample off the charger is high enough.
    if (m_batteryEnabled && stats.batteryLevel && !stats.batteryCharging) {
        const double v = *stats.batteryLevel * 100.0;
        // With a limit of 15, 15 percent fires and anything above 20 re-arms.
        if (v <= m_batteryLimitPercent)
            fire(AlertKind::battery, LocalizedText(QStringLiteral("alert.battery.message"), {rounded(v)}));
        else if (v > m_batteryLimitPercent + 5)
            rearm(AlertKind::battery);
    }
}

// Keeps the order of the other alerts and emits nothing; the callers signal the change.
void AlertCenter::removeKind(AlertKind kind)
{
    m_active.erase(std::remove_if(m_active.begin(), m_active.end(),
                                  [kind](const ActiveAlert &a) { return a.kind == kind; }),
                   m_active.end());
}

void AlertCenter::fire(AlertKind kind, const LocalizedText &message)
{
    // evaluate calls this for each sample beyond the limit; this check reduces them to one alert.
    if (!m_armed.contains(kind))
        return;
    // Disarmed before the signal goes out, so a slot that leads back here cannot fire the kind
    // twice.
    m_armed.remove(kind);
    removeKind(kind);
    m_active.append(ActiveAlert{kind, message, Clock::now()});
    Q_EMIT activeChanged();
    notify(kind, message.text());
}

void AlertCenter::rearm(AlertKind kind)
{
    m_armed.insert(kind);
    const qsizetype before = m_active.size();
    removeKind(kind);
    // Samples well inside the limit come here again and again; comparing sizes keeps the lists
    // from refreshing unless an alert really left.
    if (m_active.size() != before)
        Q_EMIT activeChanged();
}

void AlertCenter::dismissAll()
{
    if (m_active.isEmpty())
        return;
    m_active.clear();
    Q_EMIT activeChanged();
}

void AlertCenter::notify(AlertKind kind, const QString &message)
{
    // The alert is already listed and its kind disarmed by now, so switching notifications on
    // later does not post it afterwards.
    if (!AppSettings::shared().notificationsEnabled())
        return;
    const QString raw = alertKindRawValue(kind);
    UserNotification n;
    // The UUID gives two alerts of the same kind different identifiers.
    n.identifier = QStringLiteral("brinmoor.alert.") + raw + QLatin1Char('.')
                   + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // For the cpu kind the key is "alert.cpu.title".
    n.title = localized(QStringLiteral("alert.") + raw + QStringLiteral(".title"));
    n.body = message;
    n.playSound = true;
    NotificationCenter::shared().post(n);
}

QVariantList AlertCenter::activeList() const
{
    QVariantList list;
    list.reserve(m_active.size());
    for (const ActiveAlert &a : m_active)
        list.append(QVariant::fromValue(a));
    return list;
}

// The setter has already assigned the member, so a binding that reads it during this signal gets
// the new value.
void AlertCenter::store(const QString &key, bool value)
{
    Q_EMIT settingsChanged();
    UserDefaults::standard().setBool(key, value);
}

void AlertCenter::store(const QString &key, double value)
{
    Q_EMIT settingsChanged();
    UserDefaults::standard().setDouble(key, value);
}

// The setters evaluate nothing and leave the armed kinds alone; a new limit counts from the next
// sample.
void AlertCenter::setTemperatureEnabled(bool on) { m_temperatureEnabled = on; store(keyTemperature, on); }
void AlertCenter::setTemperatureLimit(double v) { m_temperatureLimit = v; store(keyTemperatureC, v); }
void AlertCenter::setDiskEnabled(bool on) { m_diskEnabled = on; store(keyDisk, on); }
void AlertCenter::setDiskLimitGB(double v) { m_diskLimitGB = v; store(keyDiskGB, v); }
void AlertCenter::setCpuEnabled(bool on) { m_cpuEnabled = on; store(keyCpu, on); }
void AlertCenter::setCpuLimitPercent(double v) { m_cpuLimitPercent = v; store(keyCpuPercent, v); }
void AlertCenter::setBatteryEnabled(bool on) { m_batteryEnabled = on; store(keyBattery, on); }
void AlertCenter::setBatteryLimitPercent(double v) { m_batteryLimitPercent = v; store(keyBatteryPercent, v); }
