#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <algorithm>
#include <optional>

// The records the system monitor publishes. Plain values; optional readings are
// std::optional in C++ and read as `undefined` from QML when absent.

namespace MonitorValue {
template <class T>
QVariant toVariant(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}
} // namespace MonitorValue

// Temperature summary in degrees Celsius: the hottest sensor per component, the
// hottest of all, and how many sensors gave a plausible reading (at least 1).
class TemperatureReadings
{
    Q_GADGET
    QML_VALUE_TYPE(temperatureReadings)
    Q_PROPERTY(QVariant cpu READ cpuValue)
    Q_PROPERTY(QVariant gpu READ gpuValue)
    Q_PROPERTY(QVariant battery READ batteryValue)
    Q_PROPERTY(QVariant ssd READ ssdValue)
    Q_PROPERTY(QVariant board READ boardValue)
    Q_PROPERTY(QVariant hottest READ hottestValue)
    Q_PROPERTY(int sensorCount MEMBER sensorCount)
public:
    std::optional<double> cpu;
    std::optional<double> gpu;
    std::optional<double> battery;
    std::optional<double> ssd;
    std::optional<double> board;
    std::optional<double> hottest;
    int sensorCount = 0;

    // The processor reading, else the hottest one: what a single figure shows.
    std::optional<double> headline() const { return cpu ? cpu : hottest; }

    QVariant cpuValue() const { return MonitorValue::toVariant(cpu); }
    QVariant gpuValue() const { return MonitorValue::toVariant(gpu); }
    QVariant batteryValue() const { return MonitorValue::toVariant(battery); }
    QVariant ssdValue() const { return MonitorValue::toVariant(ssd); }
    QVariant boardValue() const { return MonitorValue::toVariant(board); }
    QVariant hottestValue() const { return MonitorValue::toVariant(hottest); }

    friend bool operator==(const TemperatureReadings &, const TemperatureReadings &) = default;
};

// One listed network interface with its rates, running totals and peaks.
class NetworkInterfaceUsage
{
    Q_GADGET
    QML_VALUE_TYPE(networkInterfaceUsage)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QVariant address READ addressValue)
    Q_PROPERTY(QString kind READ kindRaw)
    Q_PROPERTY(bool isVPN MEMBER isVPN)
    Q_PROPERTY(bool isConnected MEMBER isConnected)
    Q_PROPERTY(double downRate MEMBER downRate)
    Q_PROPERTY(double upRate MEMBER upRate)
    Q_PROPERTY(qint64 sessionDown MEMBER sessionDown)
    Q_PROPERTY(qint64 sessionUp MEMBER sessionUp)
    Q_PROPERTY(double peakDown MEMBER peakDown)
    Q_PROPERTY(double peakUp MEMBER peakUp)
public:
    enum class Kind { wifi, ethernet, vpn, bridge, other };
    static QString kindRawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(const QString &raw);

    QString id;
    QString name;
    QString label;
    std::optional<QString> address;
    Kind kind = Kind::other;
    bool isVPN = false;
    bool isConnected = false;
    double downRate = 0;
    double upRate = 0;
    qint64 sessionDown = 0;
    qint64 sessionUp = 0;
    double peakDown = 0;
    double peakUp = 0;

    QVariant addressValue() const { return MonitorValue::toVariant(address); }
    QString kindRaw() const { return kindRawValue(kind); }

    friend bool operator==(const NetworkInterfaceUsage &, const NetworkInterfaceUsage &) = default;
};

// The current snapshot of the machine, replaced as a whole by every sample.
class SystemStats
{
    Q_GADGET
    QML_VALUE_TYPE(systemStats)
    Q_PROPERTY(double cpuUsage MEMBER cpuUsage)
    Q_PROPERTY(qint64 memoryUsed MEMBER memoryUsed)
    Q_PROPERTY(qint64 memoryTotal MEMBER memoryTotal)
    Q_PROPERTY(qint64 diskFree MEMBER diskFree)
    Q_PROPERTY(qint64 diskTotal MEMBER diskTotal)
    Q_PROPERTY(qint64 diskUsed READ diskUsedBytes)
    Q_PROPERTY(QVariant batteryLevel READ batteryLevelValue)
    Q_PROPERTY(bool batteryCharging MEMBER batteryCharging)
    Q_PROPERTY(QVariant batteryTimeRemaining READ batteryTimeRemainingValue)
    Q_PROPERTY(QVariant temperatures READ temperaturesValue)
    Q_PROPERTY(double networkDown MEMBER networkDown)
    Q_PROPERTY(double networkUp MEMBER networkUp)
    Q_PROPERTY(bool networkConnected MEMBER networkConnected)
    Q_PROPERTY(QVariant networkInterface READ networkInterfaceValue)
    Q_PROPERTY(QVariant networkInterfaceType READ networkInterfaceTypeValue)
    Q_PROPERTY(QVariant networkLocalIP READ networkLocalIPValue)
    Q_PROPERTY(qint64 networkSessionDown MEMBER networkSessionDown)
    Q_PROPERTY(qint64 networkSessionUp MEMBER networkSessionUp)
    Q_PROPERTY(double networkPeakDown MEMBER networkPeakDown)
    Q_PROPERTY(double networkPeakUp MEMBER networkPeakUp)
    Q_PROPERTY(QVariantList networkInterfaces READ networkInterfacesList)
    Q_PROPERTY(bool vpnActive MEMBER vpnActive)
    Q_PROPERTY(int thermalState MEMBER thermalState)
public:
    double cpuUsage = 0;          // 0..1, share of processor time not idle since the last sample
    qint64 memoryUsed = 0;        // bytes
    qint64 memoryTotal = 0;       // bytes
    std::optional<qint64> memoryCache; // bytes of file data the kernel keeps cached (Buffers + Cached)
    qint64 diskFree = 0;          // bytes available on the home folder's volume
    qint64 diskTotal = 0;         // bytes
    // Bytes the files take; blocks kept back for root are neither used nor free. Absent
    // where the source cannot tell (then total minus free).
    std::optional<qint64> diskUsed;
    std::optional<double> batteryLevel; // 0..1; none without an internal battery
    bool batteryCharging = false;
    std::optional<QString> batteryTimeRemaining;
    std::optional<TemperatureReadings> temperatures;
    double networkDown = 0;       // bytes per second on the active interface
    double networkUp = 0;
    bool networkConnected = false;
    std::optional<QString> networkInterface;     // interface name
    std::optional<QString> networkInterfaceType; // its display label
    std::optional<QString> networkLocalIP;       // numeric IPv4 address
    qint64 networkSessionDown = 0;
    qint64 networkSessionUp = 0;
    double networkPeakDown = 0;
    double networkPeakUp = 0;
    QList<NetworkInterfaceUsage> networkInterfaces; // the active one first
    bool vpnActive = false;
    // How hot the machine runs for the system: 0 nominal, 1 fair, 2 serious, 3 critical.
    int thermalState = 0;

    QVariant batteryLevelValue() const { return MonitorValue::toVariant(batteryLevel); }
    QVariant batteryTimeRemainingValue() const { return MonitorValue::toVariant(batteryTimeRemaining); }
    QVariant temperaturesValue() const { return MonitorValue::toVariant(temperatures); }
    QVariant networkInterfaceValue() const { return MonitorValue::toVariant(networkInterface); }
    QVariant networkInterfaceTypeValue() const { return MonitorValue::toVariant(networkInterfaceType); }
    QVariant networkLocalIPValue() const { return MonitorValue::toVariant(networkLocalIP); }
    QVariantList networkInterfacesList() const;
    qint64 diskUsedBytes() const { return diskUsed ? *diskUsed : std::max<qint64>(0, diskTotal - diskFree); }
    // The share of the home volume in use as df(1) reckons it (used against used plus free).
    double diskUsedShare() const;

    friend bool operator==(const SystemStats &, const SystemStats &) = default;
};

// One row of the busiest processes.
class TopProcess
{
    Q_GADGET
    QML_VALUE_TYPE(topProcess)
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(double cpuPercent MEMBER cpuPercent)
    Q_PROPERTY(double memPercent MEMBER memPercent)
    Q_PROPERTY(QVariant pid READ pidValue)
public:
    QUuid id = QUuid::createUuid(); // new for every row of every reading
    QString name;
    double cpuPercent = 0;
    double memPercent = 0;
    std::optional<qint32> pid;
    // When the process started (clock ticks after boot): with the pid, what tells it
    // apart from a later process that got the same pid.
    std::optional<quint64> startTicks;
    bool kernelThread = false;

    QString idText() const { return id.toString(QUuid::WithoutBraces); }
    QVariant pidValue() const { return MonitorValue::toVariant(pid); }

    friend bool operator==(const TopProcess &, const TopProcess &) = default;
};

// Slow-changing details, read on request off the main thread.
class MenuDetails
{
    Q_GADGET
    QML_VALUE_TYPE(menuDetails)
    Q_PROPERTY(QVariant batteryHealthPercent READ batteryHealthPercentValue)
    Q_PROPERTY(QVariant batteryCycleCount READ batteryCycleCountValue)
    Q_PROPERTY(QVariant swapUsedBytes READ swapUsedBytesValue)
    Q_PROPERTY(QVariant uptimeText READ uptimeTextValue)
    Q_PROPERTY(QVariant loadAverage READ loadAverageValue)
    Q_PROPERTY(QVariant smartStatus READ smartStatusValue)
    Q_PROPERTY(QVariantList topProcesses READ topProcessesList)
public:
    std::optional<int> batteryHealthPercent;
    std::optional<int> batteryCycleCount;
    std::optional<qint64> swapUsedBytes;
    std::optional<QString> uptimeText;
    std::optional<QString> loadAverage;
    std::optional<QString> smartStatus;
    QList<TopProcess> topProcesses; // at most 15, busiest first
    QList<TopProcess> topProcessesByMemory; // at most 15, most resident memory first

    QVariant batteryHealthPercentValue() const { return MonitorValue::toVariant(batteryHealthPercent); }
    QVariant batteryCycleCountValue() const { return MonitorValue::toVariant(batteryCycleCount); }
    QVariant swapUsedBytesValue() const { return MonitorValue::toVariant(swapUsedBytes); }
    QVariant uptimeTextValue() const { return MonitorValue::toVariant(uptimeText); }
    QVariant loadAverageValue() const { return MonitorValue::toVariant(loadAverage); }
    QVariant smartStatusValue() const { return MonitorValue::toVariant(smartStatus); }
    QVariantList topProcessesList() const;

    friend bool operator==(const MenuDetails &, const MenuDetails &) = default;
};

// One point of the short history; oldest first in the monitor's sparkline.
class SparkPoint
{
    Q_GADGET
    QML_VALUE_TYPE(sparkPoint)
    Q_PROPERTY(double cpu MEMBER cpu)
    Q_PROPERTY(double memory MEMBER memory)
    Q_PROPERTY(double network MEMBER network)
    Q_PROPERTY(double temp MEMBER temp)
    Q_PROPERTY(double networkDown MEMBER networkDown)
    Q_PROPERTY(double networkUp MEMBER networkUp)
public:
    double cpu = 0;         // 0..1
    double memory = 0;      // 0..1
    double network = 0;     // bytes per second, received + sent
    double temp = 0;        // degrees Celsius
    double networkDown = 0; // bytes per second
    double networkUp = 0;

    friend bool operator==(const SparkPoint &, const SparkPoint &) = default;
};

// The charge of a connected accessory.
class BatteryDevice
{
    Q_GADGET
    QML_VALUE_TYPE(batteryDevice)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString category MEMBER category)
    Q_PROPERTY(int percent MEMBER percent)
    Q_PROPERTY(QString symbolName READ symbolName)
public:
    QString id;       // address in upper case, "-", component or "main"
    QString name;
    QString category;
    int percent = 0;

    QString symbolName() const;

    friend bool operator==(const BatteryDevice &, const BatteryDevice &) = default;
};
