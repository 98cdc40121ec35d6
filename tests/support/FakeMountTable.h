#pragma once

#include "platform/MountTable.h"

// A mount table of chosen folders, for scans of "mounted volumes" inside a test folder.
class FakeMountTable : public MountTable
{
public:
    explicit FakeMountTable(QStringList mountPoints = {}) : mountPoints(std::move(mountPoints)) {}
    QList<Volume> volumes() const override
    {
        QList<Volume> out;
        for (const QString &mp : mountPoints)
            out.append(Volume{mp, QStringLiteral("/dev/fake"), QStringLiteral("ext4")});
        return out;
    }
    QStringList mountPoints;
};
