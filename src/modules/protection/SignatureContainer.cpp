#include "modules/protection/SignatureContainer.h"

#include "engine/FileDigest.h"
#include "modules/protection/SignatureDatabaseFiles.h"
#include "modules/protection/SignatureLineReader.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <vector>

namespace SignatureDatabase {

namespace {

// A container holding more members than this is not a database.
constexpr int maximumMembers = 100000;
constexpr int headerBytes = 512;

struct ArchiveReader
{
    struct archive *a = archive_read_new();
    ~ArchiveReader() { archive_read_free(a); }
};

// The bytes after a container's header, handed to the archive reader and digested on
// the way, so that the whole can be checked against the digest its header names.
struct ContainerSource
{
    int fd = -1;
    FileDigest::Hasher md5{FileDigest::Algorithm::md5};
    std::vector<char> buffer = std::vector<char>(static_cast<size_t>(chunkBytes));
    bool failed = false;

    static la_ssize_t read(struct archive *, void *data, const void **out)
    {
        auto *source = static_cast<ContainerSource *>(data);
        const ssize_t n = readSome(source->fd, source->buffer.data(), source->buffer.size());
        if (n < 0) {
            source->failed = true;
            return -1;
        }
        source->md5.add(QByteArrayView(source->buffer.data(), n));
        *out = source->buffer.data();
        return la_ssize_t(n);
    }

    // What the archive reader left unread, digested too.
    bool drain()
    {
        for (;;) {
            const ssize_t n = readSome(fd, buffer.data(), buffer.size());
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            md5.add(QByteArrayView(buffer.data(), n));
        }
    }
};

// The header's MD5 of what follows it (its sixth field), as raw bytes; none when the
// header names none.
std::optional<QByteArray> headerDigest(QByteArrayView header)
{
    const QList<QByteArray> fields = header.toByteArray().split(':');
    if (fields.size() < 6 || fields[5].size() != 32 || !std::all_of(fields[5].cbegin(), fields[5].cend(), isHex))
        return std::nullopt;
    return QByteArray::fromHex(fields[5]);
}

} // namespace

bool streamContainer(int fd, bool published, const Lookup &lookup, QHash<int, QString> &matches,
                     QSet<int> &harmless, LineCounts &counts, const std::atomic<bool> *cancelled)
{
    char header[headerBytes];
    qsizetype got = 0;
    while (got < headerBytes) {
        const ssize_t n = readSome(fd, header + got, size_t(headerBytes - got));
        if (n <= 0)
            return false;
        got += n;
    }
    if (!QByteArrayView(header, headerBytes).startsWith("ClamAV-VDB:"))
        return false;
    // A published container names the MD5 of everything after its header: a container
    // cut short or changed is known by it, wherever the cut fell. A container unpacked
    // and kept by the updater (".cld") is checked by its archive alone.
    const std::optional<QByteArray> expected = headerDigest(QByteArrayView(header, headerBytes));
    if (published && !expected)
        return false;

    ArchiveReader archive;
    if (!archive.a)
        return false;
    archive_read_support_filter_gzip(archive.a);
    archive_read_support_format_tar(archive.a);
    ContainerSource source;
    source.fd = fd;
    if (archive_read_open(archive.a, &source, nullptr, &ContainerSource::read, nullptr) != ARCHIVE_OK)
        return false;

    bool sound = true;
    qint64 unpacked = 0;
    std::vector<char> buffer(static_cast<size_t>(chunkBytes));
    struct archive_entry *entry = nullptr;
    for (int members = 0;; ++members) {
        if (stopped(cancelled))
            return sound;
        const int status = archive_read_next_header(archive.a, &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return false;
        // Far too many members, a member claiming to be larger than any database, or
        // more unpacked than a database holds (a member skipped is unpacked too).
        if (members >= maximumMembers || archive_entry_size(entry) > maximumDatabaseBytes
            || archive_filter_bytes(archive.a, 0) > maximumDatabaseBytes)
            return false;
        const char *rawName = archive_entry_pathname(entry);
        const QString name = QFile::decodeName(rawName ? rawName : "");
        const std::optional<LineKind> kind = kindOfName(name);
        if (!kind || archive_entry_filetype(entry) != AE_IFREG) {
            if (archive_read_data_skip(archive.a) != ARCHIVE_OK)
                return false;
            continue;
        }
        LineReader reader(lookup, *kind, matches, harmless);
        for (;;) {
            if (stopped(cancelled))
                break;
            const la_ssize_t n = archive_read_data(archive.a, buffer.data(), buffer.size());
            if (n < 0) {
                counts.add(reader, *kind);
                return false;
            }
            if (n == 0)
                break;
            unpacked += n;
            if (unpacked > maximumDatabaseBytes || !reader.feed(QByteArrayView(buffer.data(), n))) {
                counts.add(reader, *kind);
                return false;
            }
        }
        reader.finish();
        counts.add(reader, *kind);
        sound = sound && !reader.damaged();
    }
    if (published && !stopped(cancelled))
        sound = sound && source.drain() && source.md5.finish() == *expected;
    return sound && !source.failed;
}

} // namespace SignatureDatabase
