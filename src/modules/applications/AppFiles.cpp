/*
 * Wraps a few file-system calls and name rules for the application searches, and reports failure
 * as an empty or false result. The functions that go to the disk first refuse an empty path and
 * one with a NUL inside, because the system calls would stop at the NUL and act on a shorter path.
 * The name functions work on text alone.
 */
#include "AppFiles.h"

#include <QFile>
#include <QTimeZone>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QDateTime fromTimestamp(const struct statx_timestamp &t)
{
    // Nanoseconds are cut to whole milliseconds: 5 s and 1,999,999 ns give 5001.
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000, Qt::UTC);
}

} // namespace

namespace AppFiles {

std::optional<Dates> dates(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return std::nullopt;
    struct statx st {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_BTIME | STATX_MTIME, &st) != 0)
        return std::nullopt;
    // The kernel reports in stx_mask which fields it filled in, so each time is tested before it
    // is used.
    Dates d;
    // A birth time of 0 is a file system that keeps none.
    if ((st.stx_mask & STATX_BTIME) && (st.stx_btime.tv_sec != 0 || st.stx_btime.tv_nsec != 0))
        d.created = fromTimestamp(st.stx_btime);
    if (st.stx_mask & STATX_MTIME)
        d.modified = fromTimestamp(st.stx_mtime);
    return d;
}

bool exists(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

QStringList entryNames(const QString &folder, bool includeHidden)
{
    if (folder.isEmpty() || folder.contains(QChar(0)))
        return {};
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // On success the stream owns the descriptor and closedir() closes it; on failure it must be
    // closed here.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return {};
    }
    QStringList names;
    for (;;) {
        errno = 0;
        const struct dirent *e = ::readdir(dir);
        if (!e)
            break;
        const QByteArray raw(e->d_name);
        if (raw == "." || raw == "..")
            continue;
        if (!includeHidden && raw.startsWith('.'))
            continue;
        const QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) != raw)
            continue;
        names.append(name);
    }
    ::closedir(dir);
    return names;
}

bool isPlainComponent(const QString &text)
{
    return !text.isEmpty() && text != QLatin1String(".") && text != QLatin1String("..")
        && !text.contains(QLatin1Char('/')) && !text.contains(QChar(0));
}

QString pathExtension(const QString &name)
{
    // A dot at position 0 does not count: ".app" has no extension, while "a.tar.gz" gives "gz".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

QString deletingPathExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QString join(const QString &folder, const QString &name)
{
    // A folder that already ends in "/" gets no second one, so "/" and "usr" give "/usr".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace AppFiles
