/*
 * Tells databases from other files by the ending of their names, in any letter case, and wraps the
 * system calls that open and read them.
 */
#include "modules/protection/SignatureDatabaseFiles.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace SignatureDatabase {

std::optional<LineKind> kindOfName(const QString &name)
{
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String(".hdb")) || lower.endsWith(QLatin1String(".hsb")))
        return LineKind::signature;
    if (lower.endsWith(QLatin1String(".fp")) || lower.endsWith(QLatin1String(".sfp")))
        return LineKind::harmless;
    return std::nullopt;
}

bool isContainer(const QString &name)
{
    const QString lower = name.toLower();
    return lower.endsWith(QLatin1String(".cvd")) || lower.endsWith(QLatin1String(".cld"));
}

bool isDatabaseName(const QString &name) { return kindOfName(name) || isContainer(name); }

int openForReading(const QString &path)
{
    // O_NOFOLLOW makes open() fail when the last part of the path is a link. O_NONBLOCK keeps it
    // from waiting for a writer on a FIFO; callers still have to check for a regular file.
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

ssize_t readSome(int fd, char *into, size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, into, size);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

bool stopped(const std::atomic<bool> *cancelled)
{
    // Relaxed order is enough, as the flag announces no other data.
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

} // namespace SignatureDatabase
