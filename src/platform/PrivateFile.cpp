/*
 * Reads and replaces small files through raw descriptors, so that each check applies to the file
 * that was opened and not to a path looked up a second time. replace() holds the folder open and
 * does its create, rename and cleanup relative to that descriptor. Both public reads run through
 * readFrom(), where the tail flag decides whether a file over the cap is refused or read from a
 * later offset.
 */
#include "platform/PrivateFile.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// An empty buffer succeeds without a system call. After false, part of the data may already be in
// the file, which is why replace() then unlinks its temporary file.
bool PrivateFile::writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

namespace {
using PrivateFile::writeAll;

PrivateFile::ReadResult readFrom(const QString &path, qint64 maxBytes, bool tail)
{
    PrivateFile::ReadResult result;
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the fstat() check then
    // turns it away. O_NOFOLLOW covers only the last part of the path.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.status = errno == ENOENT ? PrivateFile::ReadStatus::missing
                        : errno == ELOOP ? PrivateFile::ReadStatus::notRegular
                                         : PrivateFile::ReadStatus::failed;
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        result.status = PrivateFile::ReadStatus::notRegular;
        return result;
    }
    result.size = qint64(st.st_size);
    off_t offset = 0;
    if (result.size > maxBytes) {
        if (!tail) {
            ::close(fd);
            result.status = PrivateFile::ReadStatus::tooLarge;
            return result;
        }
        // With 1000 bytes and a cap of 300 the tail starts at offset 700.
        offset = off_t(result.size - maxBytes);
    }
    // The file may grow while it is read: never take more than the cap (one byte more
    // tells a whole read that it grew past it).
    const qint64 limit = tail ? maxBytes : maxBytes + 1;
    result.data.resize(qsizetype(std::min(result.size, limit)));
    qsizetype done = 0;
    for (;;) {
        // A full buffer does not prove the end of the file. A whole read of 10 bytes with a cap of
        // 100 has a limit of 101: the buffer grows from 10 to 101, and the next pread() returns 0.
        if (done == result.data.size()) {
            if (done >= limit)
                break;
            result.data.resize(qsizetype(std::min<qint64>(limit, done + 65536)));
        }
        const ssize_t n = ::pread(fd, result.data.data() + done, size_t(result.data.size() - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            result.data.clear();
            result.status = PrivateFile::ReadStatus::failed;
            return result;
        }
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    if (!tail && done > maxBytes) {
        result.data.clear();
        result.status = PrivateFile::ReadStatus::tooLarge;
        return result;
    }
    // Cuts off the part of the buffer that no read has filled.
    result.data.truncate(done);
    result.status = PrivateFile::ReadStatus::ok;
    return result;
}

} // namespace

namespace PrivateFile {

bool replace(const QString &path, const QByteArray &data, mode_t mode)
{
    const QByteArray encoded = QFile::encodeName(path);
    // A bare name or a path ending in a slash is refused. "/a" splits into "/" and "a", "/x/y"
    // into "/x" and "y".
    const qsizetype slash = encoded.lastIndexOf('/');
    if (slash < 0 || slash + 1 >= encoded.size())
        return false;
    const QByteArray folder = slash == 0 ? QByteArray("/") : encoded.left(slash);
    const QByteArray name = encoded.mid(slash + 1);
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return false;

    // A fresh name, created exclusively: nothing that was there can be written through.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = '.' + name + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        fd = ::openat(dirFd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        ::close(dirFd);
        return false;
    }
    // The umask may have narrowed the mode given to openat(), so it is set again, before any data
    // is written.
    bool ok = ::fchmod(fd, mode & 0777) == 0 && writeAll(fd, data.constData(), data.size()) && ::fsync(fd) == 0;
    // close() stands first so that it runs even when ok is already false.
    ok = ::close(fd) == 0 && ok;
    // rename() replaces the name itself: a link standing there is replaced, not followed.
    if (ok)
        ok = ::renameat(dirFd, temporary.constData(), dirFd, name.constData()) == 0;
    if (!ok)
        ::unlinkat(dirFd, temporary.constData(), 0);
    ::close(dirFd);
    return ok;
}

ReadResult read(const QString &path, qint64 maxBytes) { return readFrom(path, maxBytes, false); }

ReadResult readTail(const QString &path, qint64 maxBytes) { return readFrom(path, maxBytes, true); }

} // namespace PrivateFile
