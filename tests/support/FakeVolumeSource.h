#pragma once

#include "platform/VolumeSource.h"

#include <QHash>

// Volumes by mount point, and a mount table. A path reads the capacities of the
// longest mount point above it; an unlisted one reads nothing.
class FakeVolumeSource : public VolumeSource
{
public:
    std::optional<VolumeCapacities> capacities(const QString &path) override
    {
        ++reads;
        const QString mp = mountPointOf(path, table);
        if (!volumes.contains(mp))
            return std::nullopt;
        return volumes.value(mp);
    }
    QList<MountEntry> mounts() override { return table; }

    // Adds a mounted volume with a simple ext4-style entry and its capacities.
    void addVolume(const QString &mountPoint, const VolumeCapacities &c, const QString &source = {})
    {
        MountEntry e;
        e.mountPoint = mountPoint;
        e.fsType = QStringLiteral("ext4");
        e.source = source.isEmpty() ? QStringLiteral("/dev/fake%1").arg(table.size()) : source;
        e.root = QStringLiteral("/");
        e.deviceId = QStringLiteral("8:%1").arg(table.size());
        table.append(e);
        volumes.insert(mountPoint, c);
    }

    QList<MountEntry> table;
    QHash<QString, VolumeCapacities> volumes;
    int reads = 0;
};

inline VolumeCapacities capacitiesOf(const QString &name, std::optional<qint64> total, std::optional<qint64> important,
                                     std::optional<qint64> opportunistic = std::nullopt)
{
    VolumeCapacities c;
    c.name = name;
    c.totalBytes = total;
    c.importantBytes = important;
    c.opportunisticBytes = opportunistic;
    return c;
}
