/*
 * Turns the platform's capacities and mount table into the volume figures that screens and menus
 * show. The list starts with the home folder's volume and goes on with the filtered mounts, which
 * leave that volume out so it does not appear twice. Nothing is cached here: each call asks
 * VolumeSource again, and the "Later" forms run the same blocking reads on a worker thread.
 */
#include "engine/VolumeInfo.h"

#include "platform/Folders.h"
#include "platform/VolumeSource.h"
#include "settings/Localization.h"

#include <QDir>
#include <QSet>
#include <QtConcurrent>

std::optional<VolumeInfo> VolumeInfo::read(const QString &path)
{
    const std::optional<VolumeCapacities> c = VolumeSource::shared().capacities(path);
    // Total and free space are both required; a volume lacking either gives nothing rather than a
    // misleading zero.
    if (!c || !c->totalBytes || !c->importantBytes)
        return std::nullopt;
    const qint64 important = *c->importantBytes;
    // Without an opportunistic figure the purgeable space comes out as 0. With 120 against an
    // important 100 it is 20; with 90 it is held at 0.
    const qint64 opportunistic = c->opportunisticBytes.value_or(important);
    VolumeInfo info;
    info.name = c->name.isEmpty() ? localized(QStringLiteral("volume.unnamed")) : c->name;
    info.totalBytes = *c->totalBytes;
    info.freeBytes = important;
    info.purgeableBytes = std::max<qint64>(0, opportunistic - important);
    if (c->usedBytes)
        info.usedBytes = std::max<qint64>(0, *c->usedBytes);
    return info;
}

double VolumeInfo::usedShare() const
{
    return volumeUsedShare(used(), freeBytes);
}

QList<VolumeInfo> VolumeInfo::all()
{
    QList<VolumeInfo> list;
    // When the home volume cannot be read, the list holds only the others and no entry has
    // holdsHome set.
    if (auto home = read(Folders::home())) {
        home->holdsHome = true;
        list.append(*home);
    }
    for (const QUrl &url : mountedVolumeURLs())
        if (const auto info = read(url))
            list.append(*info);
    return list;
}

QFuture<std::optional<VolumeInfo>> VolumeInfo::readLater(const QString &path)
{
    return QtConcurrent::run([path] { return read(path); });
}

QFuture<QList<VolumeInfo>> VolumeInfo::allLater()
{
    return QtConcurrent::run([] { return all(); });
}

QList<QUrl> mountedVolumeURLs()
{
    const QList<MountEntry> mounts = VolumeSource::shared().mounts();
    if (mounts.isEmpty())
        return {};
    const QString home = QDir::cleanPath(Folders::home());
    // The home folder's own volume comes first in VolumeInfo::all(); it is not
    // repeated here, whether it is "/" or a volume of its own such as /home.
    const QString homeVolume = VolumeSource::mountPointOf(home, mounts);
    QList<QUrl> urls;
    QSet<QString> seenPoints;
    QSet<QString> seenFileSystems;
    // A separate first pass, because the table may list a second mount of the root or home file
    // system before the main one; that copy must be known by the time the next loop meets it.
    for (const MountEntry &m : mounts) {
        const QString mp = QDir::cleanPath(m.mountPoint);
        if (mp == QLatin1String("/") || mp == homeVolume)
            seenFileSystems.insert(m.deviceId + QLatin1Char('\n') + m.root);
    }
    // The key joins device and root, so two subtrees of one device mounted apart remain two
    // volumes.
    for (const MountEntry &m : mounts) {
        if (!VolumeSource::isUserVolume(m))
            continue;
        const QString mp = QDir::cleanPath(m.mountPoint);
        if (mp == QLatin1String("/") || mp == home || mp == homeVolume)
            continue;
        // A file system mounted at two places is one volume.
        const QString fsKey = m.deviceId + QLatin1Char('\n') + m.root;
        if (seenPoints.contains(mp) || seenFileSystems.contains(fsKey))
            continue;
        seenPoints.insert(mp);
        seenFileSystems.insert(fsKey);
        urls.append(QUrl::fromLocalFile(mp));
    }
    return urls;
}

QVariantList mountedVolumeMenuItems()
{
    QVariantList out;
    for (const QUrl &url : mountedVolumeURLs()) {
        const QString path = url.toLocalFile();
        // "/media/usb" gives the title "usb".
        QString title = QDir::cleanPath(path).section(QLatin1Char('/'), -1);
        if (title.isEmpty())
            title = path;
        out.append(QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("path"), path}});
    }
    return out;
}
