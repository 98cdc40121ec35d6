#include "settingsui/UpdateArchive.h"

#include <QFile>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UpdateArchive {

namespace {

// A path inside the tree: relative, without "..", not empty.
bool isSafeEntryPath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(u'/'))
        return false;
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    for (const QString &part : parts) {
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

struct Archives
{
    struct archive *reader = archive_read_new();
    struct archive *writer = archive_write_disk_new();
    ~Archives()
    {
        archive_read_free(reader);
        archive_write_free(writer);
    }
};

// The extraction itself, relative to the current folder (the destination).
bool extract(int fd, const Caps &caps)
{
    Archives a;
    if (!a.reader || !a.writer)
        return false;
    archive_read_support_format_zip(a.reader);
    archive_write_disk_set_options(a.writer, ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                                 | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS | ARCHIVE_EXTRACT_PERM);
    if (archive_read_open_fd(a.reader, fd, 64 * 1024) != ARCHIVE_OK)
        return false;

    qint64 entries = 0;
    qint64 unpacked = 0;
    struct archive_entry *entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(a.reader, &entry)) == ARCHIVE_OK) {
        if (++entries > caps.maximumEntries)
            return false;
        const char *rawPath = archive_entry_pathname(entry);
        if (!rawPath)
            return false;
        const QString path = QFile::decodeName(rawPath);
        // A name that does not come back to the same bytes is never written.
        if (QFile::encodeName(path) != QByteArray(rawPath) || !isSafeEntryPath(path))
            return false;
        if (archive_entry_hardlink(entry))
            return false;
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const char *target = archive_entry_symlink(entry);
            if (!target || !isContainedLink(path, QFile::decodeName(target)))
                return false;
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return false;
        }
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > caps.maximumUnpackedBytes - unpacked)
            return false;
        // No setuid, setgid or sticky bits, nothing writable by others; the owner can
        // always read and write what the updater unpacked (and remove it again).
        mode_t perm = archive_entry_perm(entry) & 0755;
        perm |= type == AE_IFDIR ? 0700 : 0600;
        archive_entry_set_perm(entry, perm);

        if (archive_write_header(a.writer, entry) != ARCHIVE_OK)
            return false;
        if (type == AE_IFREG) {
            const void *buffer = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int r = ARCHIVE_OK;
            while ((r = archive_read_data_block(a.reader, &buffer, &size, &offset)) == ARCHIVE_OK) {
                unpacked += qint64(size);
                if (unpacked > caps.maximumUnpackedBytes)
                    return false;
                if (archive_write_data_block(a.writer, buffer, size, offset) != ARCHIVE_OK)
                    return false;
            }
            if (r != ARCHIVE_EOF)
                return false;
        }
        if (archive_write_finish_entry(a.writer) != ARCHIVE_OK)
            return false;
    }
    if (status != ARCHIVE_EOF)
        return false;
    return archive_write_close(a.writer) == ARCHIVE_OK;
}

} // namespace

bool isContainedLink(const QString &entryPath, const QString &target)
{
    if (target.isEmpty() || target.startsWith(u'/'))
        return false;
    // Depth of the folder that holds the link, below the top.
    qsizetype depth = entryPath.split(u'/', Qt::SkipEmptyParts).size() - 1;
    bool climbing = true;
    for (const QString &part : target.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // A ".." after a named part could step back out of a linked folder.
            if (!climbing || --depth < 0)
                return false;
            continue;
        }
        climbing = false;
    }
    return true;
}

bool unpack(int fd, const QString &destination, const Caps &caps)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return false;
    const int destinationFd =
        ::open(QFile::encodeName(destination).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (destinationFd < 0)
        return false;
    const int previousFd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The unpacking works relative to the destination (absolute paths are refused), so
    // this thread takes a current folder of its own: the rest of the program keeps its.
    bool ok = ::unshare(CLONE_FS) == 0 && ::fchdir(destinationFd) == 0;
    if (ok)
        ok = extract(fd, caps);
    if (previousFd < 0 || ::fchdir(previousFd) != 0) {
        if (::chdir("/") != 0)
            ok = false;
    }
    if (previousFd >= 0)
        ::close(previousFd);
    ::close(destinationFd);
    return ok;
}

} // namespace UpdateArchive
