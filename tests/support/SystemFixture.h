#pragma once

#include "FixtureTree.h"

#include <QList>
#include <QMap>
#include <QPair>

// A /proc and /sys look-alike for the system monitor's readers.
class SystemFixture : public FixtureTree
{
public:
    // /proc/stat with this aggregate "cpu" line (and one per-processor line after it).
    void procStat(const QByteArray &cpuLine);
    void meminfo(const QByteArray &text);
    // /sys/class/hwmon/<folder>: "name" and tempN_input (m°C) with optional labels.
    void hwmon(const QString &folder, const QByteArray &chip, const QList<QPair<qint64, QByteArray>> &temps,
               bool runtimeSuspended = false);
    void thermalZone(int index, const QByteArray &type, qint64 milliCelsius);
    // A zone's trip points, trip_point_N_temp (m°C) and trip_point_N_type in this order,
    // and its mode ("enabled", "disabled"; none written when empty).
    void thermalTrips(int index, const QList<QPair<QByteArray, qint64>> &trips, const QByteArray &mode = {});
    // /sys/class/power_supply/<name> with one file per attribute.
    void powerSupply(const QString &name, const QMap<QByteArray, QByteArray> &attributes);
    // /sys/class/net/<name>: statistics counters, flags, uevent and kind markers.
    enum NetKind { Ethernet, Wireless, Tunnel, WireGuard, Bridge, Virtual };
    void netInterface(const QString &name, quint64 received, quint64 sent, NetKind kind = Ethernet,
                      const QByteArray &flags = "0x1043");
    void setCounters(const QString &name, quint64 received, quint64 sent);
    // /proc/<pid>/stat of a process started `startTicks` after boot; `flags` as the
    // kernel writes them (0x00200000 marks a kernel thread).
    void processStat(qint32 pid, const QByteArray &name, quint64 startTicks, quint64 flags = 0x00400100);
};
