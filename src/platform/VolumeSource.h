#pragma once

#include "platform/MountInfo.h"
#include "platform/Service.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

struct statvfs;

// What the file system reports of the volume that holds a path. A figure the
// platform has no counterpart for is absent.
struct VolumeCapacities
{
    QString name;                       // the volume's label; empty when it has none
    std::optional<qint64> totalBytes;
    std::optional<qint64> importantBytes;     // free space the user can write to
    std::optional<qint64> opportunisticBytes; // free space plus what the system would release
    // What the files on it take (blocks in use, without the blocks kept back for root);
    // absent where the platform cannot tell it apart from total minus free.
    std::optional<qint64> usedBytes;
};

// The share of a volume in use as df(1) reckons it: what is used against what is used
// plus what the user can still write, so blocks reserved for root count on neither side.
// 0 when nothing is known.
double volumeUsedShare(qint64 usedBytes, qint64 availableBytes);
// The same share in whole percent, rounded up as df(1) rounds it.
int volumeUsedPercent(qint64 usedBytes, qint64 availableBytes);

// One mounted file system as the mount table lists it.

// The mounted volumes and their capacities.
class VolumeSource
{
public:
    virtual ~VolumeSource() = default;
    // The capacities of the volume holding the path; nothing when it cannot be read
    // (missing path, failing or hung file system).
    virtual std::optional<VolumeCapacities> capacities(const QString &path) = 0;
    // Every mounted file system in the mount table's order, pseudo ones included.
    virtual QList<MountEntry> mounts() = 0;

    static VolumeSource &shared() { return Service<VolumeSource>::get(); }

    // Parses the text of a mountinfo table (proc(5)); malformed lines are skipped.
    static QList<MountEntry> parseMountInfo(const QByteArray &text);
    // Whether a mount is a volume a user would call one: a real or network file
    // system, mounted from its top, at a place that is not the system's own.
    static bool isUserVolume(const MountEntry &entry);
    // The mount point of the mount that holds a path (longest matching mount point;
    // "/" when none matches better). No file-system access.
    static QString mountPointOf(const QString &path, const QList<MountEntry> &mounts);
};
BRINMOOR_DECLARE_SERVICE(VolumeSource)

// statvfs(3) and /proc/self/mountinfo. A capacity read that does not answer within
// the time limit (a hung network mount) gives nothing; while such a read is still
// stuck, further reads of that mount give nothing at once instead of piling up.
class LinuxVolumeSource : public VolumeSource
{
public:
    // The file-system query; statvfs(3) unless a test puts in its own.
    using StatFunction = std::function<int(const char *path, struct statvfs *result)>;

    explicit LinuxVolumeSource(int timeLimitMs = 2000, const QString &mountInfoPath = QStringLiteral("/proc/self/mountinfo"),
                               const QString &labelFolder = QStringLiteral("/dev/disk/by-label"), StatFunction stat = {});
    std::optional<VolumeCapacities> capacities(const QString &path) override;
    QList<MountEntry> mounts() override;

private:
    QString labelOf(const QString &source) const;

    StatFunction m_stat;
    int m_timeLimitMs;
    QString m_mountInfoPath;
    QString m_labelFolder;
};
