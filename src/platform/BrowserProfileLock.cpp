/*
 * Detects a running browser from the text of symbolic links, without following them. holder()
 * climbs from a path through its parent folders, linkTarget() reads each candidate link, and
 * lockIsLive() splits the text into host and process number and tests both.
 */
#include "platform/BrowserProfileLock.h"

#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <limits>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace BrowserProfileLock {

namespace {

// The target of a symbolic link, or nothing when `path` is not one.
std::optional<QString> linkTarget(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    // lstat() examines the link itself. The target is lock text rather than a real file, so stat()
    // would normally fail here.
    if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return std::nullopt;
    char buffer[512];
    const ssize_t n = ::readlink(native.constData(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::nullopt;
    // readlink() writes no terminating zero, so the length has to be passed along.
    return QString::fromUtf8(buffer, n);
}

} // namespace

bool lockIsLive(const QString &target, Family family)
{
    // "host:+pid" (Firefox) or "host-pid" (Chromium); the host may hold '-' itself.
    const qsizetype cut = family == Family::firefox ? target.lastIndexOf(QStringLiteral(":+"))
                                                    : target.lastIndexOf(QLatin1Char('-'));
    // Cutting at the last separator splits "my-host-1234" into my-host and 1234. A cut at 0 would
    // mean an empty host and is refused.
    if (cut <= 0)
        return false;
    const QString host = target.left(cut);
    bool ok = false;
    const qint64 pid = target.mid(cut + (family == Family::firefox ? 2 : 1)).toLongLong(&ok);
    // kill() takes zero and negative numbers as process groups, and a number too large for pid_t
    // would change in the cast below.
    if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    if (host != QSysInfo::machineHostName())
        return false;
    // Signal 0 delivers nothing and only tests for the process; EPERM means it exists but may not
    // be signalled by this user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

Family holder(const QString &path, const QString &stopAt)
{
    if (!path.startsWith(QLatin1Char('/')))
        return Family::none;
    QString folder = path;
    const QString stop = stopAt.endsWith(QLatin1Char('/')) ? stopAt.chopped(1) : stopAt;
    // The added slash keeps /home/ab from counting as below /home/a. A path outside stopAt ends
    // the loop at once.
    while (folder.size() > stop.size() && folder.startsWith(stop + QLatin1Char('/'))) {
        if (const auto target = linkTarget(folder + QStringLiteral("/lock")); target && lockIsLive(*target, Family::firefox))
            return Family::firefox;
        if (const auto target = linkTarget(folder + QStringLiteral("/SingletonLock"));
            target && lockIsLive(*target, Family::chromium))
            return Family::chromium;
        folder = folder.left(folder.lastIndexOf(QLatin1Char('/')));
    }
    return Family::none;
}

} // namespace BrowserProfileLock
