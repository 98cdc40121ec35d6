#pragma once

#include "platform/Service.h"

#include <QList>
#include <QString>

// The mounted file systems that a user sees as volumes: the start-up volume "/" first,
// then the disks, removable media and network shares, in the order the system lists
// them. Pseudo file systems (proc, sysfs, cgroups, tmpfs…) and the system's own mounts
// below /boot, /etc, /proc, /sys, /dev, /run (except /run/media), /snap, /tmp, /usr and
// /var are left out, and so is a mount point with a hidden component.
class MountTable
{
public:
    struct Volume
    {
        QString mountPoint;
        QString device;
        QString type;
    };

    virtual ~MountTable() = default;
    virtual QList<Volume> volumes() const = 0;

    static MountTable &shared() { return Service<MountTable>::get(); }
    // Whether a mount (as the system lists it) is a user-visible volume.
    static bool isUserVolume(const Volume &volume);
};
BRINMOOR_DECLARE_SERVICE(MountTable)

// Reads the kernel's mount list of this process.
class ProcMountTable : public MountTable
{
public:
    QList<Volume> volumes() const override;
};
