/*
 * Deletes files and folder trees through open folder descriptors instead of whole paths. The two
 * path-based entry points call locate(), which yields the parent folder as an open descriptor plus
 * the item's own name, then apply the protection rules, and removeTree() works downwards from that
 * descriptor. The rules also judge the location as actually walked, so those checks have to stay
 * between locate() and removeLocated().
 */
#include "engine/FileRemoval.h"

#include "engine/ProtectedPaths.h"
#include "platform/TrashBin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileRemoval {

bool listNames(int dirFd, QList<QByteArray> *names)
{
    // closedir() closes the descriptor its stream was made from, so a copy is handed over and the
    // caller's stays open. The copy shares its read position with the original, which is why the
    // stream is rewound before reading.
    const int copy = ::dup(dirFd);
    if (copy < 0)
        return false;
    DIR *dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return false;
    }
    ::rewinddir(dir);
    while (struct dirent *entry = ::readdir(dir)) {
        const char *n = entry->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        names->append(QByteArray(n));
    }
    ::closedir(dir);
    return true;
}

bool removeTree(int dirFd, const QByteArray &name)
{
    struct stat st;
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(dirFd, name.constData(), 0) == 0;

    const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened;
    // The folder opened must have the device and inode that fstatat() saw; if another was put
    // under the name in between, nothing in it is touched.
    if (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        ::close(fd);
        return false;
    }
    QList<QByteArray> children;
    // Failures here need no handling of their own: whatever remains makes the final AT_REMOVEDIR
    // fail, since that removes only an empty folder.
    listNames(fd, &children);
    for (const QByteArray &child : children)
        removeTree(fd, child);
    ::close(fd);
    return ::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) == 0;
}

namespace {

// The item as it now lies: its folder opened by walking the path without following a
// link of the user's (ItemFolder), its own name kept.
struct Located
{
    QString standardized;
    std::unique_ptr<ItemFolder> folder;
    QString resolved() const { return folder->itemPath(); }
};

std::optional<Located> locate(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    const QString standardized = ProtectedPathRules::current()->standardize(path);
    if (standardized.isEmpty() || standardized == QLatin1String("/"))
        return std::nullopt;
    auto folder = std::make_unique<ItemFolder>(standardized);
    if (!folder->isOpen())
        return std::nullopt;
    return Located{standardized, std::move(folder)};
}

bool removeLocated(const Located &item)
{
    return removeTree(item.folder->fd(), item.folder->name());
}

} // namespace

bool deleteWithoutFollowing(const QString &path)
{
    if (isProtectedPath(path))
        return false;
    const auto item = locate(path);
    if (!item)
        return false;
    // Judged again as the item now lies: the folder as walked, the item itself not.
    if (isProtectedPath(item->resolved()))
        return false;
    if (ProtectedPathRules::current()->mayProtectBelow(item->standardized.toLower(), item->resolved().toLower()))
        return false;
    return removeLocated(*item);
}

bool deleteBundleWithoutFollowing(const QString &path, const QStringList &roots)
{
    const auto item = locate(path);
    if (!item)
        return false;
    bool inRoot = false;
    for (const QString &root : roots) {
        // canonicalFilePath() is empty for a root that does not exist, and such a root never
        // matches. The comparison is with the item's direct parent, so a bundle in a subfolder of
        // a root does not qualify.
        const QString resolvedRoot = QFileInfo(root).canonicalFilePath();
        if (!resolvedRoot.isEmpty() && resolvedRoot == item->folder->folder())
            inRoot = true;
    }
    struct stat st;
    const bool isFolder = ::fstatat(item->folder->fd(), item->folder->name().constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
                          && S_ISDIR(st.st_mode);
    const QString name = QFile::decodeName(item->folder->name());
    // The length test rules out a folder called just ".app".
    const bool isBundle = inRoot && isFolder && name.endsWith(QLatin1String(".app"), Qt::CaseInsensitive)
                          && name.size() > 4;
    if (!isBundle)
        return deleteWithoutFollowing(path);
    // Nothing protected may lie inside the bundle.
    if (ProtectedPathRules::current()->mayProtectBelow(item->standardized.toLower(), item->resolved().toLower()))
        return false;
    return removeLocated(*item);
}

} // namespace FileRemoval
