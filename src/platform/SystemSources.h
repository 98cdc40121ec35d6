#pragma once

#include "platform/Service.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

// Raw readings of the machine for the system monitor: /proc, /sys, getifaddrs,
// UPower and UDisks2 (the home volume's capacities come from VolumeSource). Every reader gives a neutral value (none, empty)
// when it cannot read; none throws. All readers may be called from any thread.

// Processor ticks summed over all processors, as /proc/stat counts them.
struct CpuTimes
{
    quint64 user = 0;
    quint64 nice = 0;
    quint64 system = 0; // system + irq + softirq
    quint64 idle = 0;   // idle + iowait
};

// /proc/meminfo, bytes. A field the file lacks is none.
struct MemoryInfo
{
    std::optional<qint64> total;
    std::optional<qint64> available; // MemAvailable, else MemFree + Buffers + Cached
    std::optional<qint64> swapTotal;
    std::optional<qint64> swapFree;
    std::optional<qint64> cache; // the page cache: Buffers + Cached
};

// One interface as the interface list gives it.
struct InterfaceReading
{
    QString name;
    bool up = false;
    bool running = false;
    bool loopback = false;
    std::optional<QString> ipv4; // numeric form; the last one listed
    // 64-bit byte counters from sysfs; none when the interface has none.
    std::optional<quint64> received;
    std::optional<quint64> sent;
};

// What sysfs says about an interface's kind.
struct InterfaceTraits
{
    QString label;       // "Wi-Fi", "Ethernet", "Bridge", "VPN" or empty when unknown
    bool tunnel = false; // tun/tap or WireGuard device
};

// One entry of /sys/class/power_supply.
struct PowerSupplyReading
{
    QString name;
    QString type;   // "Battery", "Mains", "UPS", "USB", ...
    QString scope;  // "System", "Device" or empty
    QString status; // "Charging", "Discharging", "Full", "Not charging", ...
    std::optional<bool> present;
    std::optional<qint64> capacity; // percent as the driver reports it
    std::optional<qint64> energyNow, energyFull, energyFullDesign, powerNow;     // µWh, µW
    std::optional<qint64> chargeNow, chargeFull, chargeFullDesign, currentNow;  // µAh, µA
    std::optional<qint64> timeToEmpty, timeToFull; // seconds
    std::optional<qint64> cycleCount;
    std::optional<double> temperature; // °C (the driver's tenths converted)
};

// The desktop's own estimate of the battery time (UPower).
struct BatteryEstimate
{
    QString state;        // "charging", "discharging", "fully charged", ...
    qint64 seconds = 0;   // time to empty when discharging, to full when charging
};

// One temperature sensor: its chip ("coretemp", "nvme", a thermal zone's type),
// its label (may be empty) and the reading in °C.
struct TemperatureSensor
{
    QString chip;
    QString label;
    double celsius = 0;
};

// A trip point of a thermal zone: the temperature (°C) at which the kernel acts, and
// how: "active" (fans), "passive" (slowing the processor down), "hot", "critical".
struct ThermalTrip
{
    QByteArray type;
    double celsius = 0;
};

// The machine's thermal state, from calm to throttled hard.
enum class ThermalState { nominal = 0, fair = 1, serious = 2, critical = 3 };

// One process from /proc/<pid>/stat.
struct ProcessTimes
{
    qint32 pid = 0;
    QString name;
    quint64 ticks = 0;       // utime + stime
    qint64 residentBytes = 0;
    quint64 startTicks = 0;  // when it started, in clock ticks after boot (field 22)
    bool kernelThread = false; // a thread of the kernel itself (PF_KTHREAD)
};

class SystemSources
{
public:
    virtual ~SystemSources() = default;

    virtual std::optional<CpuTimes> cpuTimes() = 0;
    virtual MemoryInfo memory() = 0;
    // Interfaces in the order the system lists them, with their counters.
    virtual QList<InterfaceReading> interfaces() = 0;
    virtual QHash<QString, InterfaceTraits> interfaceTraits() = 0;
    virtual QList<PowerSupplyReading> powerSupplies() = 0;
    // Blocking (D-Bus); call off the main thread.
    virtual std::optional<BatteryEstimate> batteryEstimate() = 0;
    virtual QList<TemperatureSensor> temperatureSensors() = 0;
    virtual std::optional<QString> loadAverage() = 0;
    virtual std::optional<double> uptimeSeconds() = 0;
    virtual QList<ProcessTimes> processes() = 0;
    virtual qint64 clockTicksPerSecond() = 0;
    // Blocking (D-Bus); call off the main thread. "Verified", "Failing" or none.
    virtual std::optional<QString> bootDiskSmartStatus() = 0;
    // How far the enabled thermal zones are past their trip points; nominal when
    // there are none or none can be read. A zone's temperature may be read through
    // the firmware: call off the main thread.
    virtual ThermalState thermalState() = 0;

    static SystemSources &shared() { return Service<SystemSources>::get(); }
};
BRINMOOR_DECLARE_SERVICE(SystemSources)

// The Linux backend. Every path is read below `root` ("/" for the real machine, a
// fixture tree in tests). The interface list (getifaddrs) and the D-Bus services
// only exist for the real root; a test hands in its own.
class LinuxSystemSources : public SystemSources
{
public:
    using AddressReader = std::function<QList<InterfaceReading>()>;
    using EstimateReader = std::function<std::optional<BatteryEstimate>()>;
    using SmartReader = std::function<std::optional<QString>()>;
    using BusProvider = std::function<QDBusConnection()>;

    explicit LinuxSystemSources(const QString &root = QStringLiteral("/"));
    ~LinuxSystemSources() override;

    // Replaces the getifaddrs walk (flags and addresses; counters still come from sysfs).
    void setAddressReader(AddressReader reader) { m_addresses = std::move(reader); }
    void setEstimateReader(EstimateReader reader) { m_estimate = std::move(reader); }
    void setSmartReader(SmartReader reader) { m_smart = std::move(reader); }
    // The bus that UPower and UDisks2 are asked on (the system bus for the real root;
    // none for another root unless a test gives one).
    void setBus(BusProvider bus) { m_bus = std::move(bus); }

    std::optional<CpuTimes> cpuTimes() override;
    MemoryInfo memory() override;
    QList<InterfaceReading> interfaces() override;
    QHash<QString, InterfaceTraits> interfaceTraits() override;
    QList<PowerSupplyReading> powerSupplies() override;
    std::optional<BatteryEstimate> batteryEstimate() override;
    QList<TemperatureSensor> temperatureSensors() override;
    std::optional<QString> loadAverage() override;
    std::optional<double> uptimeSeconds() override;
    QList<ProcessTimes> processes() override;
    qint64 clockTicksPerSecond() override;
    std::optional<QString> bootDiskSmartStatus() override;
    ThermalState thermalState() override;

    QString path(const char *relative) const;
    QString path(const QString &relative) const;

private:
    // A file read at every sample, through a descriptor kept open between samples (the
    // live machine only); at most maximumKeptFiles are kept.
    std::optional<QByteArray> readKept(const QString &file, qsizetype cap);
    static constexpr std::size_t maximumKeptFiles = 64;

    QString m_root;
    std::mutex m_keptMutex;
    std::map<QString, int> m_kept;
    AddressReader m_addresses;
    EstimateReader m_estimate;
    SmartReader m_smart;
    BusProvider m_bus;
};

// The parsers, kept apart so they can be tested on text alone.
namespace ProcParse {
std::optional<CpuTimes> cpuLine(const QByteArray &procStat);
MemoryInfo meminfo(const QByteArray &text);
std::optional<QString> loadAverage(const QByteArray &procLoadavg);
std::optional<double> uptime(const QByteArray &procUptime);
// One /proc/<pid>/stat line; names with blanks and ")" survive.
std::optional<ProcessTimes> pidStat(const QByteArray &line, qint64 pageSize);
// One zone's state at `celsius`: the most severe trip reached (temperature at or above
// the trip's): critical or hot give critical, passive serious, active fair; trips at
// 0 °C or below (unused slots) and of other types count for nothing.
ThermalState thermalZoneState(double celsius, const QList<ThermalTrip> &trips);
} // namespace ProcParse

// Reads a small file of the system through a descriptor opened with O_NOFOLLOW,
// only when it is a regular file; at most `cap` bytes. None when it cannot be read.
std::optional<QByteArray> readSystemFile(const QString &path, qsizetype cap = 64 * 1024);
