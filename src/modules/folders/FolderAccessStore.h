#pragma once

#include "engine/FolderRecords.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <optional>

// The user's real home folder (there is no application container to see past).
QUrl realHomeFolderURL();

// The folders the user granted to the program, kept across launches in the user
// defaults as a list of bookmarks (one per folder, in the order granted), plus the
// built-in Downloads entry that is never stored. A bookmark whose folder no longer
// exists is dropped from the list and from storage at the next reload.
//
// Display order: Downloads first, then folders on internal disks, then external ones,
// each group by name (case-insensitive, in the current language's collation).
// Main thread only.
class FolderAccessStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QVariantList folders READ foldersForView NOTIFY foldersChanged)
    Q_PROPERTY(bool hasDesktopFolder READ hasDesktopFolder NOTIFY foldersChanged)
    Q_PROPERTY(bool hasDocumentsFolder READ hasDocumentsFolder NOTIFY foldersChanged)

public:
    static inline const QString bookmarkKey = QStringLiteral("folderCleaner.bookmarks");

    static FolderAccessStore &shared();
    static FolderAccessStore *create(QQmlEngine *, QJSEngine *);
    // Tests only: the next use builds the store anew from storage.
    static void resetShared();

    const QList<GrantedFolder> &folders() const { return m_folders; }
    QVariantList foldersForView() const;

    // Grants a folder. True when it is listed afterwards (newly or already); false when
    // it is not an existing folder, in which case nothing changed.
    Q_INVOKABLE bool add(const QString &path);
    // Withdraws a granted folder; the built-in Downloads entry stays.
    void remove(const GrantedFolder &folder);
    Q_INVOKABLE void removeFolder(const QString &id);
    // Rebuilds the list from storage.
    Q_INVOKABLE void reload();

    // The first internal entry whose folder is named exactly "Desktop" / "Documents".
    std::optional<GrantedFolder> desktopFolder() const { return namedFolder(m_folders, QStringLiteral("Desktop")); }
    std::optional<GrantedFolder> documentsFolder() const { return namedFolder(m_folders, QStringLiteral("Documents")); }
    bool hasDesktopFolder() const { return desktopFolder().has_value(); }
    bool hasDocumentsFolder() const { return documentsFolder().has_value(); }

    // The bookmark of an existing folder (the path as given must name one); nothing
    // otherwise.
    static std::optional<QByteArray> makeBookmark(const QString &path);
    // The folder a bookmark names: an absolute, normalised path of an existing folder;
    // nothing otherwise.
    static std::optional<QString> resolveBookmark(const QByteArray &bookmark);
    // Whether a folder lies on a user volume mounted below /media, /run/media or /mnt.
    static bool isOnExternalVolume(const QString &path);
    // Sorts into display order (stable).
    static void sortForDisplay(QList<GrantedFolder> &folders);
    // The first entry that is not external and whose folder has exactly that name.
    static std::optional<GrantedFolder> namedFolder(const QList<GrantedFolder> &folders, const QString &name);

Q_SIGNALS:
    void foldersChanged();

private:
    FolderAccessStore();
    QList<QByteArray> storedBookmarks() const;
    void storeBookmarks(const QList<QByteArray> &bookmarks);

    QList<GrantedFolder> m_folders;
};
