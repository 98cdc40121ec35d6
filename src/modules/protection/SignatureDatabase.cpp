#include "modules/protection/SignatureDatabase.h"

#include "engine/FileDigest.h"
#include "modules/protection/MalwareScanner.h"
#include "settings/Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <vector>

namespace SignatureDatabase {

const QString source = QStringLiteral("Malware database");

namespace {

constexpr qsizetype chunkBytes = 256 * 1024;
// A container holding more members than this is not a database.
constexpr int maximumMembers = 100000;
constexpr int headerBytes = 512;

QMutex folderMutex;
std::optional<QString> &configuredFolder()
{
    static std::optional<QString> folder;
    return folder;
}

enum class LineKind { signature, harmless };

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

int openForReading(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// Reads up to `size` bytes, going on after an interruption; -1 on an error.
ssize_t readSome(int fd, char *into, size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, into, size);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

QString signatureName(QByteArrayView raw)
{
    QString name = QString::fromUtf8(raw.first(std::min<qsizetype>(raw.size(), maximumNameLength * 4)));
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
    if (name.size() > maximumNameLength)
        name.truncate(maximumNameLength);
    return name.trimmed();
}

} // namespace

// Splits a database's bytes into lines and looks each one up.
class LineReader
{
public:
    LineReader(const Lookup &lookup, LineKind kind, QHash<int, QString> &matches, QSet<int> &harmless)
        : m_lookup(lookup), m_kind(kind), m_matches(matches), m_harmless(harmless)
    {
    }

    // False once the database turned out damaged or too large: stop feeding it.
    bool feed(QByteArrayView bytes)
    {
        m_total += bytes.size();
        if (m_total > maximumDatabaseBytes) {
            m_damaged = true;
            return false;
        }
        while (!bytes.isEmpty()) {
            const qsizetype end = bytes.indexOf('\n');
            const QByteArrayView piece = end < 0 ? bytes : bytes.first(end);
            if (m_pending.size() + piece.size() > maximumLineBytes) {
                m_damaged = true;
                return false;
            }
            if (end < 0) {
                m_pending.append(piece);
                return true;
            }
            if (m_pending.isEmpty()) {
                line(piece);
            } else {
                m_pending.append(piece);
                line(m_pending);
                m_pending.clear();
            }
            bytes = bytes.sliced(end + 1);
        }
        return true;
    }

    // The last line, when the database does not end in a line break.
    void finish()
    {
        if (!m_pending.isEmpty())
            line(m_pending);
        m_pending.clear();
    }

    bool damaged() const { return m_damaged; }
    qint64 lines() const { return m_lines; }

private:
    void line(QByteArrayView text)
    {
        if (text.endsWith('\r'))
            text.chop(1);
        if (text.isEmpty())
            return;
        ++m_lines;
        // digest:size:name[:more fields]
        const qsizetype first = text.indexOf(':');
        const qsizetype second = first < 0 ? -1 : text.sliced(first + 1).indexOf(':');
        if (first <= 0 || second < 0) {
            m_damaged = true;
            return;
        }
        const QByteArrayView digest = text.first(first);
        const QByteArrayView size = text.sliced(first + 1, second);
        QByteArrayView rest = text.sliced(first + 1 + second + 1);
        // Size first: most lines end here. "*" stands for any size.
        std::optional<qint64> wanted;
        if (size != "*") {
            qint64 value = -1;
            const auto [ptr, ec] = std::from_chars(size.data(), size.data() + size.size(), value);
            if (ec != std::errc() || ptr != size.data() + size.size() || value < 0) {
                m_damaged = true;
                return;
            }
            if (!m_lookup.m_sizes.contains(value))
                return;
            wanted = value;
        }
        if (digest.size() != 32 && digest.size() != 40 && digest.size() != 64) {
            m_damaged = true;
            return;
        }
        for (char c : digest) {
            if (!isHex(c)) {
                m_damaged = true;
                return;
            }
        }
        if (digest.size() == 40)
            return; // SHA-1: not taken for files
        const auto it = m_lookup.m_byDigest.constFind(QByteArray::fromHex(digest.toByteArray()));
        if (it == m_lookup.m_byDigest.cend())
            return;
        const qsizetype nameEnd = rest.indexOf(':');
        if (nameEnd >= 0)
            rest = rest.first(nameEnd);
        for (int index : *it) {
            const Lookup::File &file = m_lookup.m_files[index];
            if (wanted && *wanted != file.size)
                continue;
            if (m_kind == LineKind::harmless)
                m_harmless.insert(index);
            else if (!m_matches.contains(index))
                m_matches.insert(index, signatureName(rest));
        }
    }

    const Lookup &m_lookup;
    LineKind m_kind;
    QHash<int, QString> &m_matches;
    QSet<int> &m_harmless;
    QByteArray m_pending;
    qint64 m_total = 0;
    qint64 m_lines = 0;
    bool m_damaged = false;
};

QString folder()
{
    {
        QMutexLocker lock(&folderMutex);
        if (configuredFolder())
            return *configuredFolder();
    }
    return MalwareScanner::systemPath(QStringLiteral("/var/lib/clamav"));
}

void setFolder(const std::optional<QString> &path)
{
    QMutexLocker lock(&folderMutex);
    configuredFolder() = path;
}

QStringList databaseFiles(const QString &folder)
{
    QStringList files;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (kindOfName(entry.fileName()) || isContainer(entry.fileName()))
            files.append(entry.filePath());
    }
    return files;
}

QStringList databaseFiles()
{
    return databaseFiles(folder());
}

Lookup::File Lookup::digests(const QString &path, QByteArrayView bytes)
{
    return {path, bytes.size(), FileDigest::ofBytes(FileDigest::Algorithm::md5, bytes),
            FileDigest::ofBytes(FileDigest::Algorithm::sha256, bytes)};
}

void Lookup::add(const QString &path, QByteArrayView bytes)
{
    insert(digests(path, bytes));
}

void Lookup::insert(File file)
{
    const int index = int(m_files.size());
    m_sizes.insert(file.size);
    m_byDigest[file.md5].append(index);
    m_byDigest[file.sha256].append(index);
    m_files.append(std::move(file));
}

bool Lookup::addFile(const QString &path, qint64 maximum)
{
    const int fd = openForReading(path);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 1 && st.st_size <= maximum;
    FileDigest::Hasher md5(FileDigest::Algorithm::md5);
    FileDigest::Hasher sha256(FileDigest::Algorithm::sha256);
    qint64 total = 0;
    std::vector<char> buffer(static_cast<size_t>(chunkBytes));
    while (ok) {
        const ssize_t n = readSome(fd, buffer.data(), buffer.size());
        if (n < 0 || total + n > maximum) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        md5.add(QByteArrayView(buffer.data(), n));
        sha256.add(QByteArrayView(buffer.data(), n));
        total += n;
    }
    ::close(fd);
    if (!ok || total < 1)
        return false;
    insert({path, total, md5.finish(), sha256.finish()});
    return true;
}

namespace {

bool stopped(const std::atomic<bool> *cancelled)
{
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

// A plain database file, streamed; false when it could not be read whole.
bool streamPlain(int fd, LineReader &reader, const std::atomic<bool> *cancelled)
{
    std::vector<char> buffer(static_cast<size_t>(chunkBytes));
    for (;;) {
        if (stopped(cancelled))
            return true;
        const ssize_t n = readSome(fd, buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (!reader.feed(QByteArrayView(buffer.data(), n)))
            return false;
    }
    reader.finish();
    return !reader.damaged();
}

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

// A container: its header, then the digest databases among the archive's members.
bool streamContainer(int fd, bool published, const Lookup &lookup, QHash<int, QString> &matches,
                     QSet<int> &harmless, qint64 &lines, const std::atomic<bool> *cancelled)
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
                lines += reader.lines();
                return false;
            }
            if (n == 0)
                break;
            unpacked += n;
            if (unpacked > maximumDatabaseBytes || !reader.feed(QByteArrayView(buffer.data(), n))) {
                lines += reader.lines();
                return false;
            }
        }
        reader.finish();
        lines += reader.lines();
        sound = sound && !reader.damaged();
    }
    if (published && !stopped(cancelled))
        sound = sound && source.drain() && source.md5.finish() == *expected;
    return sound && !source.failed;
}

} // namespace

QList<Match> Lookup::run(const QStringList &databases, const std::atomic<bool> *cancelled)
{
    QHash<int, QString> matches;
    QSet<int> harmless;
    for (const QString &path : databases) {
        if (stopped(cancelled))
            break;
        const QString name = QFileInfo(path).fileName();
        const std::optional<LineKind> kind = kindOfName(name);
        if (!kind && !isContainer(name))
            continue;
        const int fd = openForReading(path);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0)
                ::close(fd);
            m_status.unreadable.append(path);
            continue;
        }
        // Back to blocking reads: a regular file never blocks for long.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        bool sound = false;
        if (kind) {
            LineReader reader(*this, *kind, matches, harmless);
            sound = streamPlain(fd, reader, cancelled);
            m_status.linesRead += reader.lines();
        } else {
            qint64 lines = 0;
            sound = streamContainer(fd, name.toLower().endsWith(QLatin1String(".cvd")), *this, matches, harmless,
                                    lines, cancelled);
            m_status.linesRead += lines;
        }
        ::close(fd);
        ++m_status.files;
        if (!sound)
            m_status.unreadable.append(path);
    }

    QList<Match> result;
    for (int index = 0; index < m_files.size(); ++index) {
        const auto it = matches.constFind(index);
        if (it != matches.cend() && !harmless.contains(index))
            result.append({m_files[index].path, *it});
    }
    return result;
}

MalwareFinding finding(const Match &match)
{
    const QString name = match.signature.isEmpty() ? QStringLiteral("?") : match.signature;
    return MalwareFinding{QUuid::createUuid(), match.path, MalwareFinding::lastPathComponent(match.path),
                          QStringLiteral("Malware"), localized(QStringLiteral("malware.detail.database"), {name}),
                          source, false};
}

} // namespace SignatureDatabase
