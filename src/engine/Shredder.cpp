#include "engine/Shredder.h"

#include "engine/FileRemoval.h"
#include "engine/ProtectedPaths.h"
#include "engine/ShredProgress.h"
#include "platform/TrashBin.h"
#include "settings/Localization.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/rand.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ShredResult failure(const QString &path, int error, qint64 written = 0)
{
    return ShredResult{written, ShredError{ShredError::fileSystem, error, path}};
}

ShredResult refused(const QString &path, qint64 written = 0)
{
    return ShredResult{written, ShredError{ShredError::protectedPath, 0, path}};
}

ShredResult hasOtherNames(const QString &path)
{
    return ShredResult{0, ShredError{ShredError::otherNames, 0, path}};
}

// A file by its device and inode.
using FileKey = QPair<quint64, quint64>;
FileKey keyOf(const struct stat &st) { return {quint64(st.st_dev), quint64(st.st_ino)}; }

bool sameObject(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

QString childPath(const QString &folder, const QByteArray &name)
{
    const QString n = QFile::decodeName(name);
    return folder == QLatin1String("/") ? '/' + n : folder + '/' + n;
}

// Random bytes for an overwriting pass. OpenSSL's generator runs in user space and is
// many times faster than asking the kernel for every chunk; where it fails, the
// system's generator fills the buffer instead.
void fillRandom(char *data, qint64 length)
{
    if (RAND_bytes(reinterpret_cast<unsigned char *>(data), int(length)) != 1)
        ::arc4random_buf(data, size_t(length));
}

bool writeAll(int fd, const char *data, qint64 length, qint64 offset)
{
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(length), off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        length -= n;
        offset += n;
    }
    return true;
}

// Whether anything at or below the folder entry is protected. Read-only: what cannot be
// listed here is met again, and reported, by the shredding walk.
bool containsProtected(int dirFd, const QByteArray &name, const QString &path)
{
    if (isProtectedPath(path))
        return true;
    struct stat st;
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
        return false;
    const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    QList<QByteArray> children;
    FileRemoval::listNames(fd, &children);
    bool found = false;
    for (const QByteArray &child : children) {
        if (containsProtected(fd, child, childPath(path, child))) {
            found = true;
            break;
        }
    }
    ::close(fd);
    return found;
}

// The regular files with several names below a folder entry: how many names each has,
// and how many of them lie below the entry (with the first one met). Read-only.
struct LinkCount
{
    nlink_t names = 0;
    nlink_t inside = 0;
    QString firstPath;
};

void countLinks(int dirFd, const QByteArray &name, const QString &path, QHash<FileKey, LinkCount> *counts)
{
    struct stat st;
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
        LinkCount &c = (*counts)[keyOf(st)];
        if (c.inside++ == 0)
            c.firstPath = path;
        c.names = st.st_nlink;
        return;
    }
    if (!S_ISDIR(st.st_mode))
        return;
    const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    QList<QByteArray> children;
    FileRemoval::listNames(fd, &children);
    for (const QByteArray &child : children)
        countLinks(fd, child, childPath(path, child), counts);
    ::close(fd);
}

// Removes the entry, after checking once more that it is not protected and that the
// name still stands for the object that was worked on.
int removeChecked(int dirFd, const QByteArray &name, const QString &path, const struct stat &expected, int flags,
                  bool *refusedOut)
{
    *refusedOut = false;
    if (isProtectedPath(path)) {
        *refusedOut = true;
        return -1;
    }
    struct stat now;
    if (::fstatat(dirFd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (!sameObject(now, expected)) {
        errno = ESTALE;
        return -1;
    }
    return ::unlinkat(dirFd, name.constData(), flags);
}

// `allNamesHere`: the files with several names whose every name is being shredded.
ShredResult shredFile(int dirFd, const QByteArray &name, const QString &path, const struct stat &listed,
                      ShredProgress *progress, const QSet<FileKey> &allNamesHere)
{
    bool wasRefused = false;
    if (!S_ISREG(listed.st_mode)) {
        // A FIFO, socket or device node holds no data of its own: never opened.
        if (removeChecked(dirFd, name, path, listed, 0, &wasRefused) != 0)
            return wasRefused ? refused(path) : failure(path, errno);
        return {};
    }
    if (listed.st_size < 1) {
        // Nothing to overwrite; a failure to delete it is not an error.
        removeChecked(dirFd, name, path, listed, 0, &wasRefused);
        return wasRefused ? refused(path) : ShredResult{};
    }

    const int fd = ::openat(dirFd, name.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return failure(path, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return failure(path, error);
    }
    if (!S_ISREG(st.st_mode) || !sameObject(st, listed)) {
        ::close(fd);
        return failure(path, ESTALE);
    }
    if (st.st_nlink > 1 && !allNamesHere.contains(keyOf(st))) {
        // Another name still holds this content: overwriting it would destroy that
        // file too, and removing this name alone leaves the content readable. The file
        // is left as it is.
        ::close(fd);
        return hasOtherNames(path);
    }

    const qint64 size = st.st_size;
    qint64 written = 0;
    for (int pass = 0; pass < Shredder::passes; ++pass) {
        for (qint64 offset = 0; offset < size;) {
            const qint64 chunk = qMin(size - offset, Shredder::chunkBytes);
            QByteArray buffer(chunk, '\0');
            if (pass < Shredder::passes - 1)
                fillRandom(buffer.data(), chunk);
            if (!writeAll(fd, buffer.constData(), chunk, offset)) {
                const int error = errno;
                ::close(fd);
                return failure(path, error, written);
            }
            offset += chunk;
            written += chunk;
            if (progress)
                progress->add(chunk);
        }
        if (::fsync(fd) != 0) {
            const int error = errno;
            ::close(fd);
            return failure(path, error, written);
        }
    }
    const int rc = removeChecked(dirFd, name, path, st, 0, &wasRefused);
    const int error = errno;
    ::close(fd);
    if (rc != 0)
        return wasRefused ? refused(path, written) : failure(path, error, written);
    return ShredResult{written, std::nullopt};
}

ShredResult shredEntry(int dirFd, const QByteArray &name, const QString &path, ShredProgress *progress,
                       const QSet<FileKey> &allNamesHere)
{
    if (isProtectedPath(path))
        return refused(path);
    struct stat st;
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return failure(path, errno);

    bool wasRefused = false;
    if (S_ISLNK(st.st_mode)) {
        if (removeChecked(dirFd, name, path, st, 0, &wasRefused) != 0)
            return wasRefused ? refused(path) : failure(path, errno);
        return {};
    }
    if (!S_ISDIR(st.st_mode))
        return shredFile(dirFd, name, path, st, progress, allNamesHere);

    const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return failure(path, errno);
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !sameObject(opened, st)) {
        ::close(fd);
        return failure(path, ESTALE);
    }
    QList<QByteArray> children;
    if (!FileRemoval::listNames(fd, &children)) {
        const int error = errno;
        ::close(fd);
        return failure(path, error);
    }
    qint64 written = 0;
    for (const QByteArray &child : children) {
        const ShredResult result = shredEntry(fd, child, childPath(path, child), progress, allNamesHere);
        written += result.written;
        if (!result.ok()) {
            ::close(fd);
            return ShredResult{written, result.error};
        }
    }
    ::close(fd);
    if (removeChecked(dirFd, name, path, st, AT_REMOVEDIR, &wasRefused) != 0)
        return wasRefused ? refused(path, written) : failure(path, errno, written);
    return ShredResult{written, std::nullopt};
}

} // namespace

LocalizedText ShredError::description() const
{
    if (code == protectedPath)
        return LocalizedText(QStringLiteral("shredder.error.protected"));
    if (code == otherNames)
        return LocalizedText(QStringLiteral("shredder.error.otherNames"));
    return LocalizedText::plain(qt_error_string(systemError));
}

QString ShredError::localizedDescription() const { return description().text(); }

ShredResult secureShred(const QString &path, ShredProgress *progress)
{
    const QString clean = QDir::cleanPath(path);
    // Refused before anything is read or written; an empty or relative path is too.
    if (isProtectedPath(clean))
        return refused(clean);
    const int slash = clean.lastIndexOf('/');
    const QByteArray name = QFile::encodeName(clean.mid(slash + 1));
    if (name.isEmpty() || name == "." || name == "..")
        return refused(clean);

    // The item's folder is reached as removals reach it: walked from the root without
    // following a link of the user's, so a folder above it swapped for a link since it
    // was listed refuses the shred instead of redirecting it. Members are judged by
    // their real location: the folder as walked.
    errno = 0;
    ItemFolder folder(clean);
    if (!folder.isOpen())
        return failure(clean, errno != 0 ? errno : ENOENT);
    const int dirFd = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
    if (dirFd < 0)
        return failure(clean, errno);
    const QString resolved = childPath(folder.folder(), name);

    struct stat st;
    QSet<FileKey> allNamesHere;
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
        if (containsProtected(dirFd, name, resolved)) {
            ::close(dirFd);
            return refused(clean);
        }
        // A file with names outside the folder keeps the whole folder untouched; one
        // whose names all lie inside goes with it.
        QHash<FileKey, LinkCount> links;
        countLinks(dirFd, name, resolved, &links);
        for (auto it = links.cbegin(); it != links.cend(); ++it) {
            if (it->inside < it->names) {
                ::close(dirFd);
                return hasOtherNames(it->firstPath);
            }
            allNamesHere.insert(it.key());
        }
    }
    ShredResult result = shredEntry(dirFd, name, resolved, progress, allNamesHere);
    ::close(dirFd);
    return result;
}

QFuture<ShredResult> secureShredInBackground(const QString &path, std::shared_ptr<ShredProgress> progress)
{
    return QtConcurrent::run([path, progress] { return secureShred(path, progress.get()); });
}
