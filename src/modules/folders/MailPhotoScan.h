#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

// One folder of the Mail & Photos screen: a cache that its program rebuilds, or stored
// mail attachments that are only measured.
struct MailPhotoItem
{
    enum class Kind { cache, attachments };

    QUuid id;
    QString path;
    QString name;   // English, shown as it is
    qint64 sizeBytes = 0;
    QString note;   // English: what removing it means
    Kind kind = Kind::cache;
};
Q_DECLARE_METATYPE(MailPhotoItem)

// A fixed place the scan looks at.
struct MailPhotoLocation
{
    QString path;
    QString name;
    QString note;
    MailPhotoItem::Kind kind;
};

// The cache folders for a home folder, in the order the scan measures them: the mail
// and photo programs' caches below Library, then the desktop's own mail and photo
// programs' caches below the cache folder (also where their Flatpak and Snap keep them).
QList<MailPhotoLocation> mailPhotoCacheLocations(const QString &home, const QString &cacheHome);

// Measures the cache folders, the attachments of every Mail data version (V2, V10 …)
// and the Mail Downloads folder of the current home, largest first; equal sizes keep the
// order they were found in. Folders that are missing, empty or unreadable give no item.
// Blocking: run it off the main thread. Never fails.
QList<MailPhotoItem> scanMailAndPhotos();
// The same for a given home and cache folder.
QList<MailPhotoItem> scanMailAndPhotos(const QString &home, const QString &cacheHome);
