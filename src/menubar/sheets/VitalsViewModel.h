#pragma once

#include "menubar/KeyedRowModel.h"
#include "monitor/AlertCenter.h"
#include "monitor/MonitorRecords.h"

#include <QFuture>
#include <QObject>
#include <QQmlEngine>
#include <functional>
#include <optional>

// The vitals sheet: every vital of the computer at once — three gauges, four tiles,
// the active alerts, the temperature sensors and the batteries (the fans have their
// own panel model). It keeps nothing of its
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

public:
    struct Services
    {
        std::function<void()> startMonitoring; // monitor, details, fans
        std::function<QFuture<std::optional<QString>>()> processorName;

        static Services production();
    };

    explicit VitalsViewModel(QObject *parent = nullptr);
    explicit VitalsViewModel(Services services, QObject *parent = nullptr);

    // The inputs; in the program they follow the shared stores.
    void setSample(const SystemStats &stats, const MenuDetails &details);
    void setDevices(const QList<BatteryDevice> &devices);
    void setPower(const std::optional<double> &watts);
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

    // The sheet is shown: sampling, the detail reading and the fan poll start.
    Q_INVOKABLE void appeared();
    // Empties the list of active alerts; which kinds may fire again stays as it is.
    Q_INVOKABLE void clearAlerts();
    Q_INVOKABLE void close();
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void figuresChanged();
    void dismissRequested();

private:
    Services m_services;
    SystemStats m_stats;
    MenuDetails m_details;
    QList<BatteryDevice> m_deviceList;
    std::optional<double> m_power;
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
};
