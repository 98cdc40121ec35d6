#pragma once

#include "settings/LocalizedText.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QSet>
#include <QVariantList>
#include <optional>

class SystemStats;
class SystemMonitor;

// The four values the alert center watches, raw values "temperature", "disk",
// "cpu", "battery" in this order.
enum class AlertKind { temperature, disk, cpu, battery };
QString alertKindRawValue(AlertKind kind);
const QList<AlertKind> &allAlertKinds();

// One raised alert; at most one per kind is listed.
class ActiveAlert
{
    Q_GADGET
    QML_VALUE_TYPE(activeAlert)
    Q_PROPERTY(QString id READ kindRaw)
    Q_PROPERTY(QString kind READ kindRaw)
    Q_PROPERTY(QString message READ message)
    Q_PROPERTY(QDateTime date MEMBER date)
public:
    AlertKind kind = AlertKind::temperature;
    LocalizedText words; // the body text, kept as key and figures when it fired
    QDateTime date;      // when it fired

    QString kindRaw() const { return alertKindRawValue(kind); }
    // The body text in the language in use.
    QString message() const { return words.text(); }
    friend bool operator==(const ActiveAlert &, const ActiveAlert &) = default;
};

// Threshold alerts on the system monitor's samples. Each kind fires once, is listed
// in `active` and posted as a desktop notification, and stays quiet until its value
// is back well inside its limit.
//
//   AlertCenter::shared().observe(SystemMonitor::shared()); // at launch
class AlertCenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QVariantList active READ activeList NOTIFY activeChanged)
    Q_PROPERTY(bool temperatureEnabled READ temperatureEnabled WRITE setTemperatureEnabled NOTIFY settingsChanged)
    Q_PROPERTY(double temperatureLimit READ temperatureLimit WRITE setTemperatureLimit NOTIFY settingsChanged)
    Q_PROPERTY(bool diskEnabled READ diskEnabled WRITE setDiskEnabled NOTIFY settingsChanged)
    Q_PROPERTY(double diskLimitGB READ diskLimitGB WRITE setDiskLimitGB NOTIFY settingsChanged)
    Q_PROPERTY(bool cpuEnabled READ cpuEnabled WRITE setCpuEnabled NOTIFY settingsChanged)
    Q_PROPERTY(double cpuLimitPercent READ cpuLimitPercent WRITE setCpuLimitPercent NOTIFY settingsChanged)
    Q_PROPERTY(bool batteryEnabled READ batteryEnabled WRITE setBatteryEnabled NOTIFY settingsChanged)
    Q_PROPERTY(double batteryLimitPercent READ batteryLimitPercent WRITE setBatteryLimitPercent NOTIFY settingsChanged)

public:
    static constexpr qint64 cpuSustainSeconds = 120;

    static AlertCenter &shared();
    static AlertCenter *create(QQmlEngine *, QJSEngine *);
    static void resetShared(); // tests only

    // Evaluates every sample the monitor publishes. Idempotent per monitor.
    void observe(SystemMonitor &monitor);

    // Compares one sample with the limits; fires or re-arms each kind. Main thread.
    void evaluate(const SystemStats &stats);
    // The listed alert renders `message` each time it is read, so the list follows a
    // change of language; the desktop notification is posted in the language of now.
    void fire(AlertKind kind, const LocalizedText &message);
    // A message that is no table text (tests).
    void fire(AlertKind kind, const QString &message) { fire(kind, LocalizedText::plain(message)); }
    void rearm(AlertKind kind);
    void notify(AlertKind kind, const QString &message);
    // Empties the list the screens show. Which kinds are armed stays as it is, so a
    // dismissed kind fires again only after its value was back inside its limit.
    Q_INVOKABLE void dismissAll();

    const QList<ActiveAlert> &active() const { return m_active; }
    bool isArmed(AlertKind kind) const { return m_armed.contains(kind); }

    bool temperatureEnabled() const { return m_temperatureEnabled; }
    double temperatureLimit() const { return m_temperatureLimit; }
    bool diskEnabled() const { return m_diskEnabled; }
    double diskLimitGB() const { return m_diskLimitGB; }
    bool cpuEnabled() const { return m_cpuEnabled; }
    double cpuLimitPercent() const { return m_cpuLimitPercent; }
    bool batteryEnabled() const { return m_batteryEnabled; }
    double batteryLimitPercent() const { return m_batteryLimitPercent; }
    void setTemperatureEnabled(bool on);
    void setTemperatureLimit(double celsius);
    void setDiskEnabled(bool on);
    void setDiskLimitGB(double gigabytes);
    void setCpuEnabled(bool on);
    void setCpuLimitPercent(double percent);
    void setBatteryEnabled(bool on);
    void setBatteryLimitPercent(double percent);

Q_SIGNALS:
    void activeChanged();
    void settingsChanged();

private:
    AlertCenter();
    QVariantList activeList() const;
    void store(const QString &key, bool value);
    void store(const QString &key, double value);
    void removeKind(AlertKind kind);

    QList<ActiveAlert> m_active;
    bool m_temperatureEnabled = true;
    double m_temperatureLimit = 95.0;
    bool m_diskEnabled = true;
    double m_diskLimitGB = 10.0;
    bool m_cpuEnabled = true;
    double m_cpuLimitPercent = 85.0;
    bool m_batteryEnabled = true;
    double m_batteryLimitPercent = 15.0;

    QSet<AlertKind> m_armed;
    std::optional<QDateTime> m_cpuHighSince;
    QList<QObject *> m_observed;
};
