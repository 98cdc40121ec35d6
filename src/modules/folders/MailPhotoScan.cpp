/*
 * Looks for mail and photo caches and for mail attachments at known places below the home and
 * cache folders, and measures what it finds. mailPhotoCacheLocations() only puts paths together
 * without touching the disk. scanMailAndPhotos() sends those and the attachment folders through
 * one helper, which drops what is absent or takes no space, and then sorts the rest by size.
 */
#include "modules/folders/MailPhotoScan.h"

#include "engine/FileScanner.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString rebuildsNote = QStringLiteral("Safe — rebuilds automatically");

QString join(const QString &base, const QString &relative)
{
    return QDir::cleanPath(base + QLatin1Char('/') + relative);
}

// Whether anything (a folder, a file, a link) is there, without following a link.
bool exists(const QString &path)
{
    // QFileInfo::exists() follows links and is false for one whose target is gone, so the second
    // test is what finds a dangling link.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

} // namespace

QList<MailPhotoLocation> mailPhotoCacheLocations(const QString &home, const QString &cacheHome)
{
    const QString library = join(home, QStringLiteral("Library"));
    const QString mail = QStringLiteral("Mail Cache");
    const QString photos = QStringLiteral("Photos Cache");
    const QString legacy = QStringLiteral("Photos Cache (legacy)");
    const auto cache = MailPhotoItem::Kind::cache;
    QList<MailPhotoLocation> rows{
        {join(library, QStringLiteral("Containers/com.apple.mail/Data/Library/Caches")), mail, rebuildsNote, cache},
        {join(library, QStringLiteral("Containers/com.apple.Photos/Data/Library/Caches")), photos, rebuildsNote, cache},
        {join(library, QStringLiteral("Caches/com.apple.Photos")), legacy, rebuildsNote, cache},
        {join(library, QStringLiteral("Caches/com.apple.PhotoApps")), legacy, rebuildsNote, cache},
    };
    // The desktop's mail programs keep their caches apart from their mail stores; the
    // photo managers keep thumbnails and previews. Each row is named by its program.
    const QString thunderbird = QStringLiteral("Thunderbird Cache");
    const QString evolution = QStringLiteral("Evolution Cache");
    const QString shotwell = QStringLiteral("Shotwell Cache");
    const QString digikam = QStringLiteral("digiKam Cache");
    // One program can have several rows under the same name, such as Thunderbird with its plain,
    // Flatpak and snap folders. They are not merged: each folder found becomes an item of its own.
    const QList<std::pair<QString, QString>> desktop{
        {join(cacheHome, QStringLiteral("thunderbird")), thunderbird},
        {join(cacheHome, QStringLiteral("evolution")), evolution},
        {join(home, QStringLiteral(".var/app/org.mozilla.Thunderbird/cache")), thunderbird},
        {join(home, QStringLiteral("snap/thunderbird/common/.cache")), thunderbird},
        {join(home, QStringLiteral(".var/app/org.gnome.Evolution/cache")), evolution},
        {join(cacheHome, QStringLiteral("shotwell")), shotwell},
        {join(cacheHome, QStringLiteral("digikam")), digikam},
        {join(home, QStringLiteral(".var/app/org.gnome.Shotwell/cache")), shotwell},
        {join(home, QStringLiteral(".var/app/org.kde.digikam/cache")), digikam},
    };
    for (const auto &[folder, name] : desktop)
        rows.append({folder, name, rebuildsNote, cache});
    return rows;
}

QList<MailPhotoItem> scanMailAndPhotos()
{
    return scanMailAndPhotos(Folders::home(), Folders::cacheHome());
}

QList<MailPhotoItem> scanMailAndPhotos(const QString &home, const QString &cacheHome)
{
    QList<MailPhotoItem> items;
    // The last argument goes straight to allocatedSize(): false for the caches, true for the
    // attachment folders.
    auto add = [&items](const QString &path, const QString &name, const QString &note, MailPhotoItem::Kind kind,
                        bool includeProtected) {
        if (!exists(path))
            return;
        const qint64 size = FileScanner::allocatedSize(path, includeProtected);
        // An empty result is left out of the list. The id is made anew here, so the same folder
        // has a different id after each scan and cannot be recognised by it.
        if (size >= 1)
            items.append({QUuid::createUuid(), path, name, size, note, kind});
    };

    for (const MailPhotoLocation &row : mailPhotoCacheLocations(home, cacheHome))
        add(row.path, row.name, row.note, row.kind, false);

    const QString library = join(home, QStringLiteral("Library"));
    const QString mailFolder = join(library, QStringLiteral("Mail"));
    // A missing mail folder gives an empty list, so the loop below does nothing. Files are listed
    // too, but one whose name starts with "V" has no attachments path below it and add() drops it.
    QStringList versions = QDir(mailFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                      QDir::NoSort);
    // Plain code-point order, so V10 comes before V9.
    std::sort(versions.begin(), versions.end());
    for (const QString &version : std::as_const(versions)) {
        if (!version.startsWith(QLatin1Char('V')))
            continue;
        // For "V10" this measures Library/Mail/V10/MailData/Attachments and names the row "Mail
        // Attachments (V10)".
        add(join(mailFolder, version + QStringLiteral("/MailData/Attachments")),
            QStringLiteral("Mail Attachments (%1)").arg(version),
            QStringLiteral("Stored by Mail — removing these can break old emails"), MailPhotoItem::Kind::attachments,
            true);
    }

    add(join(library, QStringLiteral("Containers/com.apple.mail/Data/Library/Mail Downloads")),
        QStringLiteral("Mail Downloads"), QStringLiteral("Attachments saved from Mail"),
        MailPhotoItem::Kind::attachments, true);

    // Largest first. Being stable, the sort leaves items of equal size in the order they were
    // added: caches, attachments by version, then downloads.
    std::stable_sort(items.begin(), items.end(),
                     [](const MailPhotoItem &a, const MailPhotoItem &b) { return a.sizeBytes > b.sizeBytes; });
    return items;
}
