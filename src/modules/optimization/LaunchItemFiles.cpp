/*
 * Works on directory entries through POSIX calls, so that an entry which is a symbolic link is
 * examined or renamed as the link itself. Failure shows as false or an empty list, without a
 * reason.
 */
#include "modules/optimization/LaunchItemFiles.h"

#include "platform/DirectoryWalker.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LaunchItemFiles {

bool existsNoFollow(const QString &path)
{
    // A link whose target is gone still counts as existing; a path lstat cannot reach counts as
    // absent.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two errors can mean that the flag or the call is unsupported. Others, such as
    // EEXIST for a taken `to`, are final. The linkat fallback also fails on an existing name, but
    // it cannot take folders.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::linkat(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), 0) != 0)
        return false;
    // Both names exist now; if the old one cannot go, the new one is taken back.
    if (::unlink(src.constData()) != 0) {
        ::unlink(dst.constData());
        return false;
    }
    return true;
}

bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QList<FolderName> folderNames(const QString &folder)
{
    QList<FolderName> names;
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return names;
    // On success the stream owns dirFd and closedir closes it; on failure it must be closed by
    // hand.
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return names;
    }
    while (const dirent *e = ::readdir(dir)) {
        const char *raw = e->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        const std::optional<QString> name = FileSystem::decodeExactly(raw, std::strlen(raw));
        if (!name || !isPlainName(*name))
            continue;
        struct stat st {};
        const bool isFolder = ::fstatat(dirFd, raw, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        names.append({*name, isFolder});
    }
    ::closedir(dir);
    return names;
}

} // namespace LaunchItemFiles
