#include "engine/LinkedUserFolders.h"

#include "platform/DirectoryWalker.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isAtOrBelow(const QString &path, const QString &folder)
{
    if (path == folder)
        return true;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

} // namespace

namespace LinkedUserFolders {

QStringList folders()
{
    const QString home = QDir::cleanPath(Folders::home());
    QStringList out{home + QStringLiteral("/Downloads"), home + QStringLiteral("/.cache")};
    for (const QString &other : {Folders::cacheHome(), Folders::userDirs().value(QStringLiteral("DOWNLOAD"))}) {
        const QString cleaned = QDir::cleanPath(other);
        if (!other.isEmpty() && QDir::isAbsolutePath(cleaned) && !out.contains(cleaned))
            out.append(cleaned);
    }
    return out;
}

bool isPrivateOwnFolder(const QString &realFolder)
{
    struct stat st;
    if (::stat(QFile::encodeName(realFolder).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<QString> realPlace(const QString &path)
{
    const QString written = QDir::cleanPath(path);
    if (!QDir::isAbsolutePath(written))
        return std::nullopt;
    for (const QString &folder : folders()) {
        if (!isAtOrBelow(written, folder))
            continue;
        struct stat st;
        if (!FileSystem::linkStatus(folder, &st) || !S_ISLNK(st.st_mode))
            continue;
        // A link that loops or dangles resolves to nothing that stat() accepts.
        const QString target = FileSystem::resolveSymlinks(folder);
        if (target == folder || !isPrivateOwnFolder(target))
            continue;
        const QString real = FileSystem::resolveSymlinks(written);
        // Below the folder, a further link that leads out of its target is not followed.
        if (!isAtOrBelow(real, target))
            continue;
        return real;
    }
    return std::nullopt;
}

} // namespace LinkedUserFolders
