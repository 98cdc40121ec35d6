#include "engine/FileRemoval.h"

#include "engine/ProtectedPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileRemoval {

bool listNames(int dirFd, QList<QByteArray> *names)
{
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
    if (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        ::close(fd);
        return false;
    }
    QList<QByteArray> children;
    listNames(fd, &children);
    for (const QByteArray &child : children)
        removeTree(fd, child);
    ::close(fd);
    return ::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) == 0;
}

namespace {

// The item as it now lies: its parent folder with links resolved, its own name kept.
struct Located
{
    QString standardized;
    QString resolvedParent;
    QString name;
    QString resolved() const { return resolvedParent + QLatin1Char('/') + name; }
};

std::optional<Located> locate(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    const QString standardized = ProtectedPathRules::current()->standardize(path);
    if (standardized.isEmpty() || standardized == QLatin1String("/"))
        return std::nullopt;
    const QFileInfo info(standardized);
    const QString resolvedParent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (resolvedParent.isEmpty())
        return std::nullopt;
    return Located{standardized, resolvedParent == QLatin1String("/") ? QString() : resolvedParent, info.fileName()};
}

bool removeLocated(const Located &item)
{
    const QString parent = item.resolvedParent.isEmpty() ? QStringLiteral("/") : item.resolvedParent;
    const int dirFd = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    const bool ok = removeTree(dirFd, QFile::encodeName(item.name));
    ::close(dirFd);
    return ok;
}

} // namespace

bool deleteWithoutFollowing(const QString &path)
{
    if (isProtectedPath(path))
        return false;
    const auto item = locate(path);
    if (!item)
        return false;
    // Judged again as the item now lies: the parent resolved, the item itself not.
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
        const QString resolvedRoot = QFileInfo(root).canonicalFilePath();
        if (!resolvedRoot.isEmpty() && resolvedRoot == (item->resolvedParent.isEmpty() ? QStringLiteral("/") : item->resolvedParent))
            inRoot = true;
    }
    struct stat st;
    const bool isFolder = ::lstat(QFile::encodeName(item->resolved()).constData(), &st) == 0 && S_ISDIR(st.st_mode);
    const bool isBundle = inRoot && isFolder && item->name.endsWith(QLatin1String(".app"), Qt::CaseInsensitive)
                          && item->name.size() > 4;
    if (!isBundle)
        return deleteWithoutFollowing(path);
    // Nothing protected may lie inside the bundle.
    if (ProtectedPathRules::current()->mayProtectBelow(item->standardized.toLower(), item->resolved().toLower()))
        return false;
    return removeLocated(*item);
}

} // namespace FileRemoval
