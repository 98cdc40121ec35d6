#include "modules/protection/SignatureDatabase.h"

#include "engine/FileDigest.h"
#include "modules/protection/MalwareScanner.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"
#include "settings/Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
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

bool isDatabaseName(const QString &name) { return kindOfName(name) || isContainer(name); }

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
        if (isDatabaseName(entry.fileName()))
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

void Lookup::add(const QString &path, const Content &content)
{
    insert({path, content.size, content.md5, content.sha256});
}

bool Lookup::addFile(const QString &path, qint64 maximum)
{
    const std::optional<Content> content = readContent(path, maximum);
    if (!content)
        return false;
    add(path, *content);
    return true;
}

std::optional<Content> readContent(const QString &path, qint64 maximum)
{
    const int fd = openForReading(path);
    if (fd < 0)
        return std::nullopt;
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
        return std::nullopt;
    return Content{total, md5.finish(), sha256.finish()};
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

// The lines read from a database, and how many of them were harmless-list lines.
struct LineCounts
{
    qint64 lines = 0;
    qint64 harmless = 0;

    void add(const LineReader &reader, LineKind kind)
    {
        lines += reader.lines();
        if (kind == LineKind::harmless)
            harmless += reader.lines();
    }
};

// A container: its header, then the digest databases among the archive's members.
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

// One database read through a lookup, and what it counted ---------------------------

// A database's identity: one whose identity changed is counted again.
using Identity = DatabaseIdentity;

Identity identityOf(const struct stat &st)
{
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + qint64(st.st_mtim.tv_nsec),
            quint64(st.st_ino)};
}

qint64 nowNanoseconds()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + qint64(now.tv_nsec);
}

// A database modified this little before it was read may change again within the same
// tick of the file system's clock, keeping its identity: its count is not remembered.
constexpr qint64 settleNanoseconds = qint64(2) * 1'000'000'000;

// What one database gave a pass.
struct Counted
{
    Identity identity;
    qint64 lines = 0;
    qint64 harmless = 0;
    bool unreadable = false;
    friend bool operator==(const Counted &, const Counted &) = default;
};

struct Reading
{
    bool opened = false; // a regular file, opened and read
    bool cancelled = false;
    bool keep = false;   // read whole, unchanged while it was read and settled before
    Counted counted;
};

Reading readDatabase(const QString &path, const Lookup &lookup, QHash<int, QString> &matches, QSet<int> &harmless,
                     const std::atomic<bool> *cancelled)
{
    Reading reading;
    const QString name = QFileInfo(path).fileName();
    const std::optional<LineKind> kind = kindOfName(name);
    const int fd = openForReading(path);
    struct stat before {};
    if (fd < 0 || ::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return reading;
    }
    reading.opened = true;
    reading.counted.identity = identityOf(before);
    const qint64 startedAt = nowNanoseconds();
    // Back to blocking reads: a regular file never blocks for long.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    bool sound = false;
    LineCounts counts;
    if (kind) {
        LineReader reader(lookup, *kind, matches, harmless);
        sound = streamPlain(fd, reader, cancelled);
        counts.add(reader, *kind);
    } else {
        sound = streamContainer(fd, name.toLower().endsWith(QLatin1String(".cvd")), lookup, matches, harmless, counts,
                                cancelled);
    }
    struct stat after {};
    const bool unchanged = ::fstat(fd, &after) == 0 && identityOf(after) == reading.counted.identity;
    ::close(fd);
    reading.counted.lines = counts.lines;
    reading.counted.harmless = counts.harmless;
    reading.counted.unreadable = !sound;
    reading.cancelled = stopped(cancelled);
    reading.keep = !reading.cancelled && unchanged && reading.counted.identity.modified <= startedAt - settleNanoseconds;
    return reading;
}

void tally(Status &status, const QString &path, bool opened, const Counted &counted)
{
    if (!opened) {
        status.unreadable.append(path);
        return;
    }
    ++status.files;
    status.linesRead += counted.lines;
    status.harmlessLines += counted.harmless;
    if (counted.unreadable)
        status.unreadable.append(path);
}

// The remembered counts --------------------------------------------------------------

using CountTable = QMap<QString, Counted>; // by database path
// Per database read by a pass: its count to remember, or none to forget the old one.
using Remember = QHash<QString, std::optional<Counted>>;

const QLatin1String cacheFormat("brinmoor.malware-database-counts");
constexpr int cacheVersion = 1;
constexpr qint64 maximumCacheBytes = 1024 * 1024;
constexpr qsizetype maximumCacheEntries = 10000;

// Reading, merging and writing the file is one step per process.
QMutex cacheMutex;

// A whole decimal number of the file, within bounds; the 64-bit ones are text, which a
// JSON number cannot hold exactly.
template<typename T>
std::optional<T> decimal(const QJsonValue &value, T minimum, T maximum)
{
    if (!value.isString())
        return std::nullopt;
    const QByteArray text = value.toString().toLatin1();
    T number{};
    const auto [ptr, ec] = std::from_chars(text.constData(), text.constData() + text.size(), number);
    if (text.isEmpty() || ec != std::errc() || ptr != text.constData() + text.size() || number < minimum
        || number > maximum)
        return std::nullopt;
    return number;
}

QByteArray encodeCounts(const CountTable &table)
{
    QJsonArray list;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        list.append(QJsonObject{
            {QStringLiteral("path"), it.key()},
            {QStringLiteral("size"), QString::number(it->identity.size)},
            {QStringLiteral("modified"), QString::number(it->identity.modified)},
            {QStringLiteral("inode"), QString::number(it->identity.inode)},
            {QStringLiteral("lines"), QString::number(it->lines)},
            {QStringLiteral("harmless"), QString::number(it->harmless)},
            {QStringLiteral("unreadable"), it->unreadable},
        });
    }
    const QJsonObject root{{QStringLiteral("format"), cacheFormat},
                           {QStringLiteral("version"), cacheVersion},
                           {QStringLiteral("databases"), list}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// The table of a file of this format, every entry whole and within bounds; none for
// anything else.
std::optional<CountTable> decodeCounts(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue list = root.value(QStringLiteral("databases"));
    if (root.value(QStringLiteral("format")).toString() != cacheFormat
        || root.value(QStringLiteral("version")).toInt(-1) != cacheVersion || !list.isArray()
        || list.toArray().size() > maximumCacheEntries)
        return std::nullopt;
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    CountTable table;
    for (const QJsonValue &value : list.toArray()) {
        const QJsonObject entry = value.toObject();
        const QString path = entry.value(QStringLiteral("path")).toString();
        const auto size = decimal<qint64>(entry.value(QStringLiteral("size")), 0, most);
        const auto modified = decimal<qint64>(entry.value(QStringLiteral("modified")), -most, most);
        const auto inode = decimal<quint64>(entry.value(QStringLiteral("inode")), 0,
                                            std::numeric_limits<quint64>::max());
        // No database holds more lines than bytes.
        const auto lines = decimal<qint64>(entry.value(QStringLiteral("lines")), 0, maximumDatabaseBytes);
        const auto harmless = decimal<qint64>(entry.value(QStringLiteral("harmless")), 0, maximumDatabaseBytes);
        const QJsonValue unreadable = entry.value(QStringLiteral("unreadable"));
        if (!value.isObject() || !path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)) || table.contains(path)
            || !size || !modified || !inode || !lines || !harmless || *harmless > *lines || !unreadable.isBool())
            return std::nullopt;
        table.insert(path, Counted{{*size, *modified, *inode}, *lines, *harmless, unreadable.toBool()});
    }
    return table;
}

struct StoredCounts
{
    CountTable table;
    bool present = false; // something stands at the file's name
    bool sound = false;   // and it is a table of this format
};

// Called with cacheMutex held.
StoredCounts loadCounts()
{
    StoredCounts stored;
    const PrivateFile::ReadResult read = PrivateFile::read(countCacheFile(), maximumCacheBytes);
    if (read.status == PrivateFile::ReadStatus::missing)
        return stored;
    stored.present = true;
    if (const std::optional<CountTable> table = read.ok() ? decodeCounts(read.data) : std::nullopt) {
        stored.table = *table;
        stored.sound = true;
    }
    return stored;
}

// Puts what a pass read into the file: the databases not among `databases` leave it,
// each database read gets its new count or loses its old one. Written only when that
// changes it, or when what stood there was no sound table.
void rememberCounts(const QStringList &databases, const Remember &read)
{
    QMutexLocker lock(&cacheMutex);
    const StoredCounts stored = loadCounts();
    const QSet<QString> listed(databases.cbegin(), databases.cend());
    CountTable table;
    for (auto it = stored.table.cbegin(); it != stored.table.cend(); ++it) {
        if (listed.contains(it.key()))
            table.insert(it.key(), *it);
    }
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        if (*it)
            table.insert(it.key(), **it);
        else
            table.remove(it.key());
    }
    if (stored.sound ? table == stored.table : !stored.present && table.isEmpty())
        return;
    if (!Folders::makePrivateFolder(Folders::programCacheFolder()))
        return;
    PrivateFile::replace(countCacheFile(), encodeCounts(table));
}

void note(Remember &read, const QString &path, const Reading &reading)
{
    // A pass cut short leaves the old count as it was.
    if (reading.cancelled)
        return;
    read.insert(path, reading.keep ? std::optional<Counted>(reading.counted) : std::nullopt);
}

} // namespace

QString countCacheFile()
{
    return Folders::programCacheFolder() + QStringLiteral("/malware-database-counts.json");
}

Status count(const QStringList &databases)
{
    CountTable known;
    {
        QMutexLocker lock(&cacheMutex);
        known = loadCounts().table;
    }
    const Lookup nothing; // counts only
    QHash<int, QString> matches;
    QSet<int> harmless;
    Status status;
    Remember read;
    for (const QString &path : databases) {
        if (!isDatabaseName(QFileInfo(path).fileName()))
            continue;
        // A database as it was when last read: its remembered count, none of its bytes.
        const auto it = known.constFind(path);
        struct stat st {};
        if (it != known.cend() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)
            && identityOf(st) == it->identity) {
            tally(status, path, true, *it);
            continue;
        }
        const Reading reading = readDatabase(path, nothing, matches, harmless, nullptr);
        tally(status, path, reading.opened, reading.counted);
        note(read, path, reading);
    }
    rememberCounts(databases, read);
    return status;
}

namespace {

std::atomic<qint64> passCount{0};

QByteArray contentKey(qint64 size, const QByteArray &md5, const QByteArray &sha256)
{
    QByteArray key = QByteArray::number(size);
    key += ':';
    key += md5;
    key += sha256;
    return key;
}

} // namespace

qint64 passes()
{
    return passCount.load();
}

bool Answers::holdFor(const QStringList &databases) const
{
    if (databases.size() != m_databases.size())
        return false;
    for (qsizetype i = 0; i < databases.size(); ++i) {
        const auto &[path, identity] = m_databases.at(i);
        if (path != databases.at(i) || !identity)
            return false;
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)
            || identityOf(st) != *identity)
            return false;
    }
    return true;
}

const std::optional<QString> *Answers::find(const Content &content) const
{
    const auto it = m_byContent.constFind(contentKey(content.size, content.md5, content.sha256));
    return it == m_byContent.cend() ? nullptr : &*it;
}

void Answers::insert(const Content &content, const std::optional<QString> &signature)
{
    m_byContent.insert(contentKey(content.size, content.md5, content.sha256), signature);
}

Answers Answers::only(const QList<Content> &contents) const
{
    Answers kept;
    kept.m_databases = m_databases;
    for (const Content &content : contents) {
        if (const std::optional<QString> *answer = find(content))
            kept.insert(content, *answer);
    }
    return kept;
}

Answers Lookup::answers() const
{
    return m_answers;
}

QList<Match> Lookup::run(const QStringList &databases, const std::atomic<bool> *cancelled)
{
    if (!databases.isEmpty())
        ++passCount;
    QHash<int, QString> matches;
    QSet<int> harmless;
    Remember read;
    Answers answers;
    bool whole = true;
    for (const QString &path : databases) {
        if (stopped(cancelled)) {
            whole = false;
            break;
        }
        if (!isDatabaseName(QFileInfo(path).fileName())) {
            answers.m_databases.append({path, std::nullopt});
            continue;
        }
        const Reading reading = readDatabase(path, *this, matches, harmless, cancelled);
        tally(m_status, path, reading.opened, reading.counted);
        note(read, path, reading);
        whole = whole && !reading.cancelled;
        answers.m_databases.append(
            {path, reading.opened && reading.keep ? std::optional(reading.counted.identity) : std::nullopt});
    }
    rememberCounts(databases, read);

    QList<Match> result;
    for (int index = 0; index < m_files.size(); ++index) {
        const File &file = m_files[index];
        const auto it = matches.constFind(index);
        const bool matched = it != matches.cend() && !harmless.contains(index);
        if (matched)
            result.append({file.path, *it});
        answers.m_byContent.insert(contentKey(file.size, file.md5, file.sha256),
                                   matched ? std::optional(*it) : std::nullopt);
    }
    m_answers = whole ? std::move(answers) : Answers();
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
