#pragma once

#include "monitor/MonitorRecords.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class SystemMonitor;
struct AccessoryBattery;
struct BluetoothBatteryReport;

// One reading before merging.
struct RawBatteryDevice
{
    QString address;  // upper case
    QString category;
    int percent = 0;
    QString model;    // the device's own name when the reader knows one
};

// Keeps the system monitor's `batteryDevices`: the charge of mice, keyboards,
// headphones and other accessories, from the kernel's device batteries and from
// BlueZ, merged without duplicates and sorted by name.
//
//   DeviceBatteries::shared().attach(SystemMonitor::shared()); // at launch
//
// The monitor asks for a refresh at most every 20 s. The kernel's entries are
// read anew each time; BlueZ is asked at most once a minute while it knows device
// names (at every refresh while it knows none), one question at a time. A report
// that finds nothing keeps the last one.
class DeviceBatteries : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 bluetoothRefreshSeconds = 60;

    static DeviceBatteries &shared();
    static void resetShared(); // tests only

    // Refreshes whenever `monitor` says a refresh is due and hands it the list.
    void attach(SystemMonitor &monitor);

    // Rebuilds the list now and asks BlueZ when that is due. Main thread.
    void refreshDevices();

    bool isBluetoothReportRunning() const { return m_reportRunning; }
    const QHash<QString, QString> &bluetoothNames() const { return m_names; }

    // The published list: readings in order, the first of two with the same address
    // or with the same name and charge winning; sorted by name ignoring case.
    static QList<BatteryDevice> merge(const QList<RawBatteryDevice> &readings, const QHash<QString, QString> &names);
    static QList<RawBatteryDevice> readings(const QList<AccessoryBattery> &accessories,
                                            const BluetoothBatteryReport &report);

Q_SIGNALS:
    // A rebuilt list, published on every rebuild (also when unchanged).
    void rebuilt(const QList<BatteryDevice> &devices);

private:
    DeviceBatteries() = default;
    void rebuild();

    QPointer<SystemMonitor> m_monitor;
    QHash<QString, QString> m_names;              // the last non-empty report's names
    QList<RawBatteryDevice> m_bluetoothReadings;  // and its levels
    QDateTime m_lastReport;                       // when the last report was asked for
    bool m_reportRunning = false;
    quint64 m_rebuildGeneration = 0;
};
