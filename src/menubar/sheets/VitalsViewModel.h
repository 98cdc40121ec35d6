#pragma once

#include "menubar/KeyedRowModel.h"
#include "monitor/AlertCenter.h"
#include "monitor/FanController.h"
#include "monitor/MonitorRecords.h"

#include <QFuture>
#include <QObject>
#include <QQmlEngine>
#include <functional>
#include <optional>

// The vitals sheet: every vital of the computer at once — three gauges, four tiles,
// the active alerts, the temperature sensors and the batteries. It keeps nothing of its
// own: each figure is built again when the monitor, the fan controller (the power
// draw) or the alert center publishes.
class VitalsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString processorName READ processorName NOTIFY figuresChanged)
    Q_PROPERTY(KeyedRowModel *gauges READ gauges CONSTANT)
    Q_PROPERTY(KeyedRowModel *tiles READ tiles CONSTANT)
    Q_PROPERTY(KeyedRowModel *alerts READ alerts CONSTANT)
    Q_PROPERTY(bool hasAlerts READ hasAlerts NOTIFY figuresChanged)
    Q_PROPERTY(bool hasSensors READ hasSensors NOTIFY figuresChanged)
    Q_PROPERTY(QString sensorCount READ sensorCount NOTIFY figuresChanged)
    Q_PROPERTY(KeyedRowModel *sensors READ sensors CONSTANT)
    Q_PROPERTY(QString charge READ charge NOTIFY figuresChanged)
    Q_PROPERTY(KeyedRowModel *batteryRows READ batteryRows CONSTANT)
    Q_PROPERTY(KeyedRowModel *devices READ devices CONSTANT)
    // The fan section.
    Q_PROPERTY(KeyedRowModel *fans READ fans CONSTANT)
    Q_PROPERTY(QString boostText READ boostText NOTIFY figuresChanged)
    Q_PROPERTY(bool hasPower READ hasPower NOTIFY figuresChanged)
    Q_PROPERTY(QString fanPowerText READ fanPowerText NOTIFY figuresChanged)
    Q_PROPERTY(bool boosting READ boosting NOTIFY figuresChanged)
    Q_PROPERTY(bool canBoost READ canBoost NOTIFY figuresChanged)
    Q_PROPERTY(int durationMinutes READ durationMinutes WRITE setDurationMinutes NOTIFY figuresChanged)
    Q_PROPERTY(QString fanStatus READ fanStatus NOTIFY figuresChanged)

public:
    struct Services
    {
        std::function<void()> startMonitoring; // monitor, details, fans
        // The thermal state the system reports: 0 nominal … 3 critical.
        std::function<int()> thermalState;
        std::function<QFuture<std::optional<QString>>()> processorName;
        // The fan controller's operations.
        std::function<void(double percent)> boost;
        std::function<void()> restore;
        std::function<void(int minutes)> setDurationMinutes;

        static Services production();
    };

    // What the fan section reads of the fan controller.
    struct FanState
    {
        QList<FanStatus> fans;
        bool boosting = false;
        int minutesLeft = 0;
        std::optional<QString> message;
        bool busy = false;
        std::optional<double> powerWatts;
        std::optional<double> powerDelta;
        int durationMinutes = 10;
        static FanState of(const FanController &controller);
    };

    explicit VitalsViewModel(QObject *parent = nullptr);
    explicit VitalsViewModel(Services services, QObject *parent = nullptr);

    // The inputs; in the program they follow the shared stores.
    void setSample(const SystemStats &stats, const MenuDetails &details);
    void setDevices(const QList<BatteryDevice> &devices);
    void setFanState(const FanState &state);
    void setAlerts(const QList<ActiveAlert> &alerts);

    QString processorName() const;
    KeyedRowModel *gauges() { return &m_gauges; }
    KeyedRowModel *tiles() { return &m_tiles; }
    KeyedRowModel *alerts() { return &m_alerts; }
    bool hasAlerts() const { return !m_alertList.isEmpty(); }
    bool hasSensors() const { return m_hasSensors; }
    QString sensorCount() const { return m_sensorCount; }
    KeyedRowModel *sensors() { return &m_sensors; }
    QString charge() const { return m_charge; }
    KeyedRowModel *batteryRows() { return &m_batteryRows; }
    KeyedRowModel *devices() { return &m_devices; }
    KeyedRowModel *fans() { return &m_fans; }
    QString boostText() const { return m_boostText; }
    bool hasPower() const { return m_fan.powerWatts.has_value(); }
    QString fanPowerText() const { return m_fanPowerText; }
    bool boosting() const { return m_fan.boosting; }
    bool canBoost() const { return !m_fan.busy && !m_fan.fans.isEmpty(); }
    int durationMinutes() const { return m_fan.durationMinutes; }
    void setDurationMinutes(int minutes);
    QString fanStatus() const { return m_fanStatus; }

    // The sheet is shown: sampling, the detail reading and the fan poll start.
    Q_INVOKABLE void appeared();
    // Empties the list of active alerts; which kinds may fire again stays as it is.
    Q_INVOKABLE void clearAlerts();
    Q_INVOKABLE void close();
    Q_INVOKABLE void refresh();
    // 1.0 for Max, 0.5 for Middle.
    Q_INVOKABLE void boost(double percent);
    Q_INVOKABLE void restore();

Q_SIGNALS:
    void figuresChanged();
    void dismissRequested();

private:
    Services m_services;
    SystemStats m_stats;
    MenuDetails m_details;
    QList<BatteryDevice> m_deviceList;
    FanState m_fan;
    QString m_boostText;
    QString m_fanPowerText;
    QString m_fanStatus;
    QList<ActiveAlert> m_alertList;
    std::optional<QString> m_processorName;
    bool m_hasSensors = false;
    QString m_sensorCount;
    QString m_charge;
    KeyedRowModel m_gauges;
    KeyedRowModel m_tiles;
    KeyedRowModel m_alerts;
    KeyedRowModel m_sensors;
    KeyedRowModel m_batteryRows;
    KeyedRowModel m_devices;
    KeyedRowModel m_fans;
};
