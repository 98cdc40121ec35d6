#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex overrideMutex;
QString homeOverride;

QString xdgFolder(const char *variable, const QString &fallbackBelowHome)
{
    {
        QMutexLocker lock(&overrideMutex);
        if (!homeOverride.isEmpty())
            return QDir::cleanPath(homeOverride + '/' + fallbackBelowHome);
    }
    const QString value = qEnvironmentVariable(variable);
    // The XDG rules ignore relative values.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(Folders::home() + '/' + fallbackBelowHome);
}

} // namespace

namespace Folders {

QString home()
{
    {
        QMutexLocker lock(&overrideMutex);
        if (!homeOverride.isEmpty())
            return homeOverride;
    }
    const QString env = qEnvironmentVariable("HOME");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    return QDir::homePath();
}

QString configHome() { return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")); }
QString appSupport() { return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")); }
QString cacheHome() { return xdgFolder("XDG_CACHE_HOME", QStringLiteral(".cache")); }
QString programFolder() { return appSupport() + QStringLiteral("/Brinmoor"); }
QString programFile(const QString &name) { return programFolder() + '/' + name; }

bool makePrivateFolder(const QString &path, unsigned mode)
{
    QDir dir(path);
    if (!dir.exists()) {
        const QString parent = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(parent))
            return false;
        if (::mkdir(QFile::encodeName(path).constData(), mode) != 0 && !dir.exists())
            return false;
    }
    // The mode is set on the folder itself: a link in its place is never followed
    // to change another folder's mode.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        ::fchmod(fd, mode);
        ::close(fd);
    }
    return QFileInfo(path).isDir();
}

bool ensureProgramFolder() { return makePrivateFolder(programFolder(), 0700); }

void setHomeOverride(const QString &home)
{
    QMutexLocker lock(&overrideMutex);
    homeOverride = home.isEmpty() ? QString() : QDir::cleanPath(home);
}

} // namespace Folders
