/*
 * Lists the mounted volumes that matter to a user by passing each entry of the mount table through
 * isUserVolume(). The result has one volume per mount point and starts with the root, which is
 * added without device or type when the table cannot be opened or lacks it.
 */
#include "platform/MountTable.h"

#include <QFile>
#include <QSet>

#include <mntent.h>
#include <stdio.h>

BRINMOOR_DEFAULT_SERVICE(MountTable, ProcMountTable)

bool MountTable::isUserVolume(const Volume &volume)
{
    const QString &mp = volume.mountPoint;
    if (!mp.startsWith(QLatin1Char('/')))
        return false;
    if (mp == QLatin1String("/"))
        return true;
    // One hidden folder anywhere in the path rules the volume out, as in "/home/u/.cache/x".
    for (const QString &part : mp.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part.startsWith(QLatin1Char('.')))
            return false;
    }
    static const char *const systemRoots[] = {"/boot", "/efi", "/proc", "/sys", "/dev", "/snap", "/var", "/tmp", "/usr", "/etc"};
    for (const char *root : systemRoots) {
        const QLatin1String r(root);
        // The slash test keeps "/variant" from matching "/var". The position exists because an
        // equal path was already handled.
        if (mp == r || (mp.startsWith(r) && mp.at(r.size()) == QLatin1Char('/')))
            return false;
    }
    // Of everything at or below /run, only mounts inside /run/media/ stay, where removable disks
    // appear.
    if ((mp == QLatin1String("/run") || mp.startsWith(QLatin1String("/run/"))) && !mp.startsWith(QLatin1String("/run/media/")))
        return false;
    // A share's device may read "host:/path", without a leading slash, so the type has to identify
    // it.
    static const QSet<QString> networkTypes = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs",
                                               "davfs", "fuse.gvfsd-fuse", "9p", "virtiofs"};
    // A disk, or a network share.
    return volume.device.startsWith(QLatin1Char('/')) || networkTypes.contains(volume.type);
}

QList<MountTable::Volume> ProcMountTable::volumes() const
{
    QList<Volume> out;
    FILE *table = ::setmntent("/proc/self/mounts", "r");
    if (!table)
        return {Volume{QStringLiteral("/"), {}, {}}};
    QSet<QString> seen;
    struct mntent entry;
    char buffer[4096];
    // getmntent_r decodes the table's octal escapes itself. Its strings lie in the buffer that the
    // next call overwrites, so they are converted to QString at once.
    while (::getmntent_r(table, &entry, buffer, sizeof(buffer))) {
        Volume v{QFile::decodeName(entry.mnt_dir), QFile::decodeName(entry.mnt_fsname),
                 QString::fromLatin1(entry.mnt_type)};
        // The first accepted entry for a mount point wins. A rejected one is not remembered, so a
        // later entry at the same place can still be taken.
        if (seen.contains(v.mountPoint) || !isUserVolume(v))
            continue;
        seen.insert(v.mountPoint);
        if (v.mountPoint == QLatin1String("/"))
            out.prepend(v);
        else
            out.append(v);
    }
    ::endmntent(table);
    if (!seen.contains(QStringLiteral("/")))
        out.prepend(Volume{QStringLiteral("/"), {}, {}});
    return out;
}
