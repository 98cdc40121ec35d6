/*
 * Turns the bookmarks kept in the user defaults into the list of folders the program shows.
 * Storage comes first: add and remove edit the stored bookmarks and then call reload, which
 * resolves them against the disk, drops the dead ones, sorts the rest and emits foldersChanged. A
 * bookmark is the cleaned absolute path as UTF-8 bytes, so making one and resolving one apply
 * matching checks. One instance, built at first use, serves both C++ and QML.
 */
#include "modules/folders/FolderAccessStore.h"

#include "platform/DirectoryWalker.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "platform/VolumeSource.h"
#include "settings/Localization.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <algorithm>

#include <sys/stat.h>

namespace {

// Read and written without a lock, so first use and reset must happen on the same thread.
FolderAccessStore *sharedInstance = nullptr;

const QString downloadsId = QStringLiteral("downloads");

// stat follows symbolic links: a link to a folder counts as a folder, a dangling link does not.
bool isExistingFolder(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "/srv/Music/" gives "Music". The root has no last component, so it is shown as "/".
QString lastComponent(const QString &path)
{
    const QString name = QDir::cleanPath(path).section(QLatin1Char('/'), -1);
    return name.isEmpty() ? QStringLiteral("/") : name;
}

// The added slash keeps "/media2" from counting as below "/media".
bool atOrBelow(const QString &path, const QString &base)
{
    return path == base || path.startsWith(base + QLatin1Char('/'));
}

} // namespace

QUrl realHomeFolderURL()
{
    return QUrl::fromLocalFile(Folders::home());
}

FolderAccessStore::FolderAccessStore()
{
    reload();
}

FolderAccessStore &FolderAccessStore::shared()
{
    if (!sharedInstance)
        sharedInstance = new FolderAccessStore();
    return *sharedInstance;
}

FolderAccessStore *FolderAccessStore::create(QQmlEngine *, QJSEngine *)
{
    FolderAccessStore *store = &shared();
    // Without this the QML engine could take ownership and delete the store at its own end,
    // leaving sharedInstance dangling for the C++ callers.
    QQmlEngine::setObjectOwnership(store, QQmlEngine::CppOwnership);
    return store;
}

void FolderAccessStore::resetShared()
{
    // References obtained from shared() before this call are dangling afterwards.
    delete sharedInstance;
    sharedInstance = nullptr;
}

QVariantList FolderAccessStore::foldersForView() const
{
    QVariantList out;
    out.reserve(m_folders.size());
    for (const GrantedFolder &folder : m_folders)
        out.append(folder.toMap());
    return out;
}

std::optional<QByteArray> FolderAccessStore::makeBookmark(const QString &path)
{
    // A relative path would mean another folder whenever the working directory differs, so it is
    // never stored.
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    const QString clean = QDir::cleanPath(path);
    if (!isExistingFolder(clean))
        return std::nullopt;
    return clean.toUtf8();
}

std::optional<QString> FolderAccessStore::resolveBookmark(const QByteArray &bookmark)
{
    // Stored bytes are accepted only in the form makeBookmark writes: "/srv/b/" or "/srv/a/../b"
    // is refused even if the folder exists.
    const auto path = FileSystem::decodeExactly(bookmark.constData(), std::size_t(bookmark.size()));
    if (!path || path->isEmpty() || !QDir::isAbsolutePath(*path) || QDir::cleanPath(*path) != *path)
        return std::nullopt;
    if (!isExistingFolder(*path))
        return std::nullopt;
    return *path;
}

bool FolderAccessStore::isOnExternalVolume(const QString &path)
{
    const QList<MountEntry> mounts = VolumeSource::shared().mounts();
    const QString mountPoint = VolumeSource::mountPointOf(path, mounts);
    if (mountPoint == QLatin1String("/"))
        return false;
    // A mount at "/run/media/user/STICK" or at "/mnt" itself passes this test and the next; one at
    // "/media" or "/run/media" itself does not, and neither does one at "/home".
    const bool placeForDrives = atOrBelow(mountPoint, QStringLiteral("/media"))
        || atOrBelow(mountPoint, QStringLiteral("/run/media")) || atOrBelow(mountPoint, QStringLiteral("/mnt"));
    if (!placeForDrives || mountPoint == QLatin1String("/media") || mountPoint == QLatin1String("/run/media"))
        return false;
    // The last mount at that point is the one that shows there.
    for (auto it = mounts.crbegin(); it != mounts.crend(); ++it) {
        if (QDir::cleanPath(it->mountPoint) == mountPoint)
            return VolumeSource::isUserVolume(*it);
    }
    return false;
}

QList<QByteArray> FolderAccessStore::storedBookmarks() const
{
    // Anything but an array of data values reads as no bookmarks at all.
    const auto array = UserDefaults::standard().arrayValue(bookmarkKey);
    if (!array)
        return {};
    QList<QByteArray> out;
    out.reserve(array->size());
    for (const QVariant &element : *array) {
        // One element of another type makes the whole list read as empty. reload then sees no
        // difference and leaves the stored value untouched.
        if (element.metaType().id() != QMetaType::QByteArray)
            return {};
        out.append(element.toByteArray());
    }
    return out;
}

void FolderAccessStore::storeBookmarks(const QList<QByteArray> &bookmarks)
{
    QVariantList list;
    list.reserve(bookmarks.size());
    for (const QByteArray &b : bookmarks)
        list.append(b);
    UserDefaults::standard().setValue(bookmarkKey, list);
}

void FolderAccessStore::reload()
{
    QList<GrantedFolder> list;
    GrantedFolder downloads;
    downloads.id = downloadsId;
    // Listed without asking the disk whether it exists. Being first in the list, it also wins over
    // a stored bookmark for the same path.
    downloads.url = QUrl::fromLocalFile(QDir::cleanPath(realHomeFolderURL().toLocalFile() + QStringLiteral("/Downloads")));
    downloads.name = lastComponent(downloads.path());
    downloads.isBuiltInDownloads = true;
    list.append(downloads);

    const QList<QByteArray> stored = storedBookmarks();
    QList<QByteArray> keep;
    for (const QByteArray &bookmark : stored) {
        const auto path = resolveBookmark(bookmark);
        if (!path)
            continue; // the folder is gone: dropped from the list and from storage
        // Kept before the duplicate test: a bookmark for a folder already listed is not shown
        // twice, but it stays in storage.
        keep.append(bookmark);
        const QString clean = QDir::cleanPath(*path);
        const bool listed = std::any_of(list.cbegin(), list.cend(),
                                        [&](const GrantedFolder &f) { return QDir::cleanPath(f.path()) == clean; });
        if (listed)
            continue;
        GrantedFolder folder;
        // Granted folders use their path as id. It starts with a slash, so it cannot collide with
        // the fixed id of the Downloads entry.
        folder.id = clean;
        folder.url = QUrl::fromLocalFile(*path);
        folder.name = lastComponent(*path);
        folder.isExternal = isOnExternalVolume(*path);
        folder.bookmark = bookmark;
        list.append(folder);
    }
    // Written only when a bookmark was dropped, so an ordinary reload does not touch the defaults.
    if (keep != storedBookmarks())
        storeBookmarks(keep);

    // Only the shown list is sorted; storage keeps the order of granting.
    sortForDisplay(list);
    m_folders = list;
    Q_EMIT foldersChanged();
}

bool FolderAccessStore::add(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QString clean = QDir::cleanPath(path);
    // A folder already listed, Downloads included, succeeds without a second bookmark and without
    // a signal.
    for (const GrantedFolder &folder : std::as_const(m_folders)) {
        if (QDir::cleanPath(folder.path()) == clean)
            return true;
    }
    const auto bookmark = makeBookmark(clean);
    if (!bookmark)
        return false;
    QList<QByteArray> stored = storedBookmarks();
    stored.append(*bookmark);
    storeBookmarks(stored);
    reload();
    return true;
}

void FolderAccessStore::remove(const GrantedFolder &folder)
{
    if (folder.isBuiltInDownloads)
        return;
    QList<QByteArray> stored = storedBookmarks();
    // Removes equal duplicates too; otherwise the next reload would list the folder again from the
    // remaining one.
    if (folder.bookmark)
        stored.removeAll(*folder.bookmark);
    storeBookmarks(stored);
    reload();
}

void FolderAccessStore::removeFolder(const QString &id)
{
    for (const GrantedFolder &folder : std::as_const(m_folders)) {
        if (folder.id == id) {
            // The copy is needed because remove ends in reload, which replaces m_folders while a
            // reference into it would still be in use.
            const GrantedFolder copy = folder;
            remove(copy);
            return;
        }
    }
}

void FolderAccessStore::sortForDisplay(QList<GrantedFolder> &folders)
{
    // Built anew for each sort, so the order follows the language in force at that moment.
    QCollator collator{QLocale(currentLanguage())};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(folders.begin(), folders.end(), [&collator](const GrantedFolder &a, const GrantedFolder &b) {
        if (a.isBuiltInDownloads != b.isBuiltInDownloads)
            return a.isBuiltInDownloads;
        if (a.isExternal != b.isExternal)
            return !a.isExternal;
        return collator.compare(a.name, b.name) < 0;
    });
}

std::optional<GrantedFolder> FolderAccessStore::namedFolder(const QList<GrantedFolder> &folders, const QString &name)
{
    for (const GrantedFolder &folder : folders) {
        if (!folder.isExternal && QDir::cleanPath(folder.path()).section(QLatin1Char('/'), -1) == name)
            return folder;
    }
    return std::nullopt;
}
