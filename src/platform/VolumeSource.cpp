/*
 * Decides which mounts count as volumes, finds the mount a path lies on and reads its capacities.
 * A reading goes from the mount table through mountPointOf to a stat call on a thread of its own,
 * for which the caller waits a limited time. A mount whose call runs over that time enters a set
 * shared by all sources, and requests for it fail at once until the late call returns and its
 * thread takes the mount out again.
 */
#include "platform/VolumeSource.h"

#include "platform/MountInfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <sys/statvfs.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

BRINMOOR_DEFAULT_SERVICE(VolumeSource, LinuxVolumeSource)

namespace {

// The added slash keeps "/runner" from counting as below "/run".
bool isBelow(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// Shared by the caller and the thread it starts; each holds a shared_ptr, so whichever ends last
// frees it. The mutex guards the flags and the result.
struct PendingRead
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false; // the caller stopped waiting
    bool ok = false;
    struct statvfs result {};
};

QMutex stuckMutex;
QSet<QString> &stuckMounts()
{
    static QSet<QString> set;
    return set;
}

} // namespace

// The whole is used plus available, not the volume's size, so blocks kept back from ordinary users
// do not count: 30 used and 70 available give 0.3. Negative figures count as 0.
double volumeUsedShare(qint64 usedBytes, qint64 availableBytes)
{
    const qint64 used = std::max<qint64>(usedBytes, 0);
    const qint64 available = std::max<qint64>(availableBytes, 0);
    if (used + available < 1)
        return 0;
    return double(used) / (double(used) + double(available));
}

// Rounds up, so a single used byte already shows: used 1 and available 999 give 100 / 1000, which
// is 0 with a remainder, hence 1. For the same reason 995 and 5 give 100. The 128-bit type keeps
// the sum and the hundredfold from overflowing.
int volumeUsedPercent(qint64 usedBytes, qint64 availableBytes)
{
    const __int128 used = std::max<qint64>(usedBytes, 0);
    const __int128 whole = used + std::max<qint64>(availableBytes, 0);
    if (whole < 1)
        return 0;
    const __int128 hundredfold = used * 100;
    return int(hundredfold / whole + (hundredfold % whole != 0 ? 1 : 0));
}

QList<MountEntry> VolumeSource::parseMountInfo(const QByteArray &text)
{
    return ::parseMountInfo(text);
}

bool VolumeSource::isUserVolume(const MountEntry &e)
{
    static const QSet<QString> pseudo{
        "proc", "sysfs", "tmpfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs", "pstore",
        "debugfs", "tracefs", "configfs", "fusectl", "mqueue", "hugetlbfs", "bpf", "autofs", "binfmt_misc",
        "overlay", "squashfs", "efivarfs", "nsfs", "rpc_pipefs", "ramfs", "selinuxfs", "nfsd", "ecryptfs",
        "fuse.gvfsd-fuse", "fuse.portal", "fuse.snapfuse", "fuse.lxcfs", "fuse.squashfuse", "fuse.xdg-document-portal",
        "fuse.doc", "fuse.appimagelauncherfs", "devfs", "none", "shiftfs", "aufs"};
    static const QSet<QString> network{"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "afs", "ceph", "glusterfs"};
    if (pseudo.contains(e.fsType))
        return false;
    const bool block = e.source.startsWith(QLatin1String("/dev/"));
    const bool fuse = e.fsType.startsWith(QLatin1String("fuse."));
    if (!block && !fuse && !network.contains(e.fsType) && e.fsType != QLatin1String("zfs"))
        return false;
    // A bind mount of a sub-folder is not a volume of its own; btrfs subvolumes are.
    if (e.root != QLatin1String("/") && e.fsType != QLatin1String("btrfs"))
        return false;

    const QString mp = QDir::cleanPath(e.mountPoint);
    if (mp == QLatin1String("/"))
        return true;
    for (const QString &part : mp.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part.startsWith(QLatin1Char('.')))
            return false;
    static const QStringList systemPlaces{"/proc", "/sys", "/dev", "/boot", "/efi", "/snap", "/var/snap",
                                          "/var/lib", "/tmp", "/var/tmp", "/sysroot"};
    for (const QString &place : systemPlaces)
        if (isBelow(mp, place))
            return false;
    if (isBelow(mp, QStringLiteral("/run")) && !isBelow(mp, QStringLiteral("/run/media")))
        return false;
    return true;
}

// The longest mount point above the path wins: with /, /home and /home/u/disk, the path
// /home/u/disk/a gives /home/u/disk and /home/u2 gives /home. Only the text is compared; links are
// not followed. Without a match the answer is /.
QString VolumeSource::mountPointOf(const QString &path, const QList<MountEntry> &mounts)
{
    const QString clean = QDir::cleanPath(path);
    QString best = QStringLiteral("/");
    for (const MountEntry &m : mounts) {
        const QString mp = QDir::cleanPath(m.mountPoint);
        if (mp.size() > best.size() && isBelow(clean, mp))
            best = mp;
    }
    return best;
}

LinuxVolumeSource::LinuxVolumeSource(int timeLimitMs, const QString &mountInfoPath, const QString &labelFolder,
                                     StatFunction stat)
    : m_stat(stat ? std::move(stat) : StatFunction([](const char *p, struct statvfs *st) { return ::statvfs(p, st); }))
    , m_timeLimitMs(timeLimitMs)
    , m_mountInfoPath(mountInfoPath)
    , m_labelFolder(labelFolder)
{
}

QList<MountEntry> LinuxVolumeSource::mounts()
{
    QFile file(m_mountInfoPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseMountInfo(file.readAll());
}

QString LinuxVolumeSource::labelOf(const QString &source) const
{
    if (!source.startsWith(QLatin1String("/dev/")))
        return {};
    // Both sides are resolved to the real device, since the source may itself be a link, as under
    // /dev/mapper.
    const QString device = QFileInfo(source).canonicalFilePath();
    if (device.isEmpty())
        return {};
    QDirIterator it(m_labelFolder, QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().canonicalFilePath() == device) {
            // udev writes unsafe characters of a label as \xNN.
            QByteArray raw = QFile::encodeName(it.fileName());
            QByteArray out;
            for (int i = 0; i < raw.size(); ++i) {
                bool ok = false;
                if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
                    const int code = raw.mid(i + 2, 2).toInt(&ok, 16);
                    if (ok) {
                        out.append(char(code));
                        i += 3;
                        continue;
                    }
                }
                out.append(raw[i]);
            }
            // The bytes are gathered before decoding, because one character may span several of
            // them: \xc3\xa9 is a single é.
            return QString::fromUtf8(out);
        }
    }
    return {};
}

std::optional<VolumeCapacities> LinuxVolumeSource::capacities(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QList<MountEntry> table = mounts();
    const QString mountPoint = mountPointOf(path, table);
    {
        QMutexLocker lock(&stuckMutex);
        if (stuckMounts().contains(mountPoint))
            return std::nullopt;
    }

    // statvfs on a hung network mount blocks in the kernel; it runs on a thread of
    // its own so that the caller waits at most the time limit.
    auto pending = std::make_shared<PendingRead>();
    // The thread may outlive this call and this object, so it gets its own copies of the path and
    // the function.
    const QByteArray encoded = QFile::encodeName(path);
    std::thread([pending, encoded, mountPoint, stat = m_stat] {
        struct statvfs st {};
        const bool ok = stat(encoded.constData(), &st) == 0;
        bool abandoned = false;
        {
            // finished is set and abandoned read under one lock, so either the caller sees the
            // result or this thread learns that the caller has left.
            std::lock_guard<std::mutex> lock(pending->mutex);
            pending->finished = true;
            pending->ok = ok;
            pending->result = st;
            abandoned = pending->abandoned;
        }
        pending->done.notify_all();
        if (abandoned) {
            QMutexLocker lock(&stuckMutex);
            stuckMounts().remove(mountPoint);
        }
    }).detach();

    std::unique_lock<std::mutex> lock(pending->mutex);
    if (!pending->done.wait_for(lock, std::chrono::milliseconds(m_timeLimitMs), [&] { return pending->finished; })) {
        // pending->mutex is still held while the mount is inserted, so the thread cannot see
        // abandoned and remove the mount before it is in the set.
        pending->abandoned = true;
        QMutexLocker stuck(&stuckMutex);
        stuckMounts().insert(mountPoint);
        return std::nullopt;
    }
    if (!pending->ok)
        return std::nullopt;
    const struct statvfs &st = pending->result;
    // statvfs counts blocks in f_frsize units; f_bsize stands in where that is zero.
    const qint64 unit = st.f_frsize ? qint64(st.f_frsize) : qint64(st.f_bsize);
    VolumeCapacities c;
    c.totalBytes = qint64(st.f_blocks) * unit;
    c.importantBytes = qint64(st.f_bavail) * unit;
    // Unsigned counts would wrap if more blocks were free than exist, so that case gives 0. With a
    // unit of 4096, 1000 blocks, 400 free and 350 available, usedBytes is 2457600 and
    // importantBytes 1433600.
    c.usedBytes = qint64(st.f_blocks >= st.f_bfree ? st.f_blocks - st.f_bfree : 0) * unit;
    // Linux keeps no space that it would release on demand: no opportunistic figure.
    for (const MountEntry &m : table)
        if (QDir::cleanPath(m.mountPoint) == mountPoint)
            c.name = labelOf(m.source);
    return c;
}
