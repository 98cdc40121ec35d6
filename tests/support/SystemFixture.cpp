/*
 * Writes small text files below a fixture root, laid out like the parts of /proc and /sys a system
 * monitor reads. Each method builds a relative path and its contents and hands both to the
 * inherited file helper, so the tree itself is the only state they share. Methods for different
 * devices can be called in any order.
 */
#include "SystemFixture.h"

void SystemFixture::procStat(const QByteArray &cpuLine)
{
    // The line break after cpuLine is added here, so callers pass the line without one. The cpu0
    // line holds fixed numbers unrelated to it.
    file(QStringLiteral("proc/stat"), cpuLine + "\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 12345\nctxt 99\n");
}

void SystemFixture::meminfo(const QByteArray &text)
{
    file(QStringLiteral("proc/meminfo"), text);
}

void SystemFixture::hwmon(const QString &folder, const QByteArray &chip,
                          const QList<QPair<qint64, QByteArray>> &temps, bool runtimeSuspended)
{
    const QString base = QStringLiteral("sys/class/hwmon/%1/").arg(folder);
    file(base + "name", chip + "\n");
    // Sensors count from 1, while trip points below count from 0. Temperatures {45000, "Core"} and
    // {50000, ""} give temp1_input, temp1_label and temp2_input, with no temp2_label.
    int n = 1;
    for (const auto &[milli, label] : temps) {
        file(base + QStringLiteral("temp%1_input").arg(n), QByteArray::number(milli) + "\n");
        if (!label.isEmpty())
            file(base + QStringLiteral("temp%1_label").arg(n), label + "\n");
        ++n;
    }
    file(base + "device/power/runtime_status", runtimeSuspended ? "suspended\n" : "active\n");
}

void SystemFixture::thermalZone(int index, const QByteArray &type, qint64 milliCelsius)
{
    const QString base = QStringLiteral("sys/class/thermal/thermal_zone%1/").arg(index);
    file(base + "type", type + "\n");
    file(base + "temp", QByteArray::number(milliCelsius) + "\n");
}

void SystemFixture::thermalTrips(int index, const QList<QPair<QByteArray, qint64>> &trips, const QByteArray &mode)
{
    const QString base = QStringLiteral("sys/class/thermal/thermal_zone%1/").arg(index);
    int n = 0;
    for (const auto &[type, milli] : trips) {
        file(base + QStringLiteral("trip_point_%1_type").arg(n), type + "\n");
        file(base + QStringLiteral("trip_point_%1_temp").arg(n), QByteArray::number(milli) + "\n");
        ++n;
    }
    // An empty mode leaves the file out altogether, which a reader sees differently from an empty
    // file.
    if (!mode.isEmpty())
        file(base + "mode", mode + "\n");
}

void SystemFixture::powerSupply(const QString &name, const QMap<QByteArray, QByteArray> &attributes)
{
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        file(QStringLiteral("sys/class/power_supply/%1/%2").arg(name, QString::fromUtf8(it.key())), it.value() + "\n");
}

void SystemFixture::netInterface(const QString &name, quint64 received, quint64 sent, NetKind kind,
                                 const QByteArray &flags)
{
    const QString base = QStringLiteral("sys/class/net/%1/").arg(name);
    setCounters(name, received, sent);
    file(base + "flags", flags + "\n");
    // The type is the same for every kind, tunnels included, so kinds differ only by the markers
    // and DEVTYPE lines below.
    file(base + "type", "1\n");
    QByteArray uevent = "INTERFACE=" + name.toUtf8() + "\n";
    switch (kind) {
    case Ethernet: folder(base + "device"); break;
    case Wireless: folder(base + "device"); folder(base + "wireless"); uevent += "DEVTYPE=wlan\n"; break;
    case Tunnel: file(base + "tun_flags", "0x1001\n"); break;
    case WireGuard: uevent += "DEVTYPE=wireguard\n"; break;
    case Bridge: uevent += "DEVTYPE=bridge\n"; break;
    case Virtual: break;
    }
    // Written after the switch because some kinds append a DEVTYPE line to it first.
    file(base + "uevent", uevent);
}

// Also usable alone after netInterface, to move the counters on between two readings while flags
// and kind stay put.
void SystemFixture::setCounters(const QString &name, quint64 received, quint64 sent)
{
    const QString base = QStringLiteral("sys/class/net/%1/statistics/").arg(name);
    file(base + "rx_bytes", QByteArray::number(received) + "\n");
    file(base + "tx_bytes", QByteArray::number(sent) + "\n");
}

// The name goes in verbatim between the parentheses, so one with spaces or brackets tests how a
// reader finds the end of that field. User and system time are fixed at 10 and 5 ticks.
void SystemFixture::processStat(qint32 pid, const QByteArray &name, quint64 startTicks, quint64 flags)
{
    // Fields 3 to 24: state ppid pgrp session tty tpgid flags minflt cminflt majflt
    // cmajflt utime stime cutime cstime priority nice threads itrealvalue starttime vsize rss.
    file(QStringLiteral("proc/%1/stat").arg(pid),
         QByteArray::number(pid) + " (" + name + ") S 1 1 1 0 -1 " + QByteArray::number(flags)
             + " 100 0 0 0 10 5 0 0 20 0 1 0 " + QByteArray::number(startTicks) + " 1000000 50 0 0 0\n");
}
