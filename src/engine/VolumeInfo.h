#pragma once

#include <QFuture>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <algorithm>
#include <optional>

// The capacity and free space of a mounted volume.
struct VolumeInfo
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(qint64 totalBytes MEMBER totalBytes)
    Q_PROPERTY(qint64 freeBytes MEMBER freeBytes)
    Q_PROPERTY(qint64 purgeableBytes MEMBER purgeableBytes)
    Q_PROPERTY(qint64 usedBytes READ used)

public:
    QString name;             // "Disk" ("Laufwerk"…) when the volume has no name
    qint64 totalBytes = 0;
    qint64 freeBytes = 0;     // what the user can still write
    qint64 purgeableBytes = 0; // space the system would release on top; never below 0
    // What the files take; blocks kept back for root are neither used nor free. Absent
    // where the platform cannot tell (then total minus free).
    std::optional<qint64> usedBytes;
    // The volume that holds the home folder (all() lists it first): a screen shows
    // the one store's figures for it (VolumeFigures), not a reading of its own.
    bool holdsHome = false;

    qint64 used() const { return usedBytes ? *usedBytes : std::max<qint64>(0, totalBytes - freeBytes); }
    // The share in use as df(1) reckons it: used against used plus free.
    double usedShare() const;

    bool operator==(const VolumeInfo &) const = default;

    // The volume holding a file or folder; nothing when its capacities cannot be read.
    // Blocks at most the platform's time limit (a hung network mount gives nothing).
    static std::optional<VolumeInfo> read(const QString &path);
    static std::optional<VolumeInfo> read(const QUrl &url) { return read(url.toLocalFile()); }
    // The home folder's volume first, then every other mounted volume that reads.
    static QList<VolumeInfo> all();

    // The same reads on a worker thread, for screens: the main thread never waits on a
    // file system.
    static QFuture<std::optional<VolumeInfo>> readLater(const QString &path);
    static QFuture<QList<VolumeInfo>> allLater();
};
Q_DECLARE_METATYPE(VolumeInfo)

// The mounted volumes other than the start-up volume ("/") and the home folder's
// volume, in the mount table's order; pseudo, system and hidden mounts are left out.
QList<QUrl> mountedVolumeURLs();
// The same volumes as a location menu lists them: maps with "title" (the URL's last path
// component, its whole path when that is empty) and "path", asked anew at every call.
QVariantList mountedVolumeMenuItems();
