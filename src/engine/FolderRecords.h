#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

// The records of the folder modules: the folders the program may clean and the files a
// Clean Folders scan lists. Plain values; the store and the scan live with the module.

// One folder the program may clean: the built-in Downloads folder, or a folder the
// user granted.
struct GrantedFolder
{
    // "downloads" for the built-in entry; otherwise the folder's normalised path.
    QString id;
    QUrl url;
    QString name;
    bool isBuiltInDownloads = false;
    // On a user volume mounted below /media, /run/media or /mnt.
    bool isExternal = false;
    // The stored form of a granted folder (its absolute path as UTF-8); none for the
    // built-in entry.
    std::optional<QByteArray> bookmark;

    bool operator==(const GrantedFolder &) const = default;

    QString path() const { return url.toLocalFile(); }
    QVariantMap toMap() const;
};

// The four kinds of files Clean Folders lists, in display order.
enum class CleanCategory { installer, archive, screenshot, large };

// One file a Clean Folders scan listed.
struct FolderCleanItem
{
    QString id; // the file's path
    QUrl url;
    QString name;
    qint64 size = 0;
    QDateTime modified; // invalid when the file system gave none
    CleanCategory category = CleanCategory::large;
    // The granted folder whose walk found the file: its name and normalised path.
    QString folderName;
    QString folderPath;
    // The file's identity when it was listed (device and inode), checked again right
    // before it is moved; 0 for items that were never on disk (samples).
    quint64 device = 0;
    quint64 inode = 0;

    bool operator==(const FolderCleanItem &) const = default;

    QString path() const { return url.toLocalFile(); }
};
