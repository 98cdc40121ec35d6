#pragma once

#include "modules/protection/MalwareRecords.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <utility>

// The file-digest signatures of the malware databases that a signature updater keeps on
// the system (in /var/lib/clamav): lines "digest:size:name" with an MD5 (".hdb") or
// SHA-256 (".hsb") digest of a whole file, as plain files or inside the updater's
// containers (".cvd", ".cld": a 512-byte header, then a tar archive, usually gzip'd).
// ".fp" and ".sfp" lines in the same form name files known to be harmless.
//
// The databases hold millions of lines and are never held in memory: a check first
// takes the digests of the few files it read, then streams every database once and
// looks each line up among them, by size first, then by digest.
//
// Nothing here trusts the databases: a line, a header or an archive that is damaged,
// cut short or far too large ends that database with a note, never the check; the
// others are still read. A database that is not sound as a whole gives nothing: no
// match and no harmless entry, whether a container fails its checksum or its archive,
// or a plain database holds one damaged line among good ones.
namespace SignatureDatabase {

// Where the databases are looked for: /var/lib/clamav below the scanner's system root,
// unless a test set another folder.
QString folder();
void setFolder(const std::optional<QString> &folder);

// The database files of the folder, in name order: regular files (never through a
// link) ending in .hdb, .hsb, .fp, .sfp, .cvd or .cld.
QStringList databaseFiles(const QString &folder);
QStringList databaseFiles();

// At most this many bytes of lines are read from one database (after unpacking).
constexpr qint64 maximumDatabaseBytes = qint64(2) * 1024 * 1024 * 1024;
// A longer line is no digest signature: the database is damaged.
constexpr qint64 maximumLineBytes = 4096;
// The longest signature name kept.
constexpr int maximumNameLength = 200;

struct Match
{
    QString path;
    QString signature;
};

struct Status
{
    qint64 files = 0;         // databases read (by count(): or known unchanged)
    qint64 linesRead = 0;     // signature lines read from the sound ones (or remembered)
    qint64 harmlessLines = 0; // of those, the lines of harmless lists (".fp", ".sfp")
    QStringList unreadable;   // databases that could not be read whole (damaged, cut, too large)
};

// The databases' lines as one pass over them counts them, without looking anything up.
// What a pass counted is remembered per database file, by its identity (path, size,
// modification time in nanoseconds, inode), in countCacheFile(): this count and every
// Lookup::run remember what they read whole, and a database whose identity is the
// remembered one is not read again. A database whose identity changed is read again,
// and so is one modified less than two seconds before it was last read (a change in
// the same tick of the file system's clock would keep its time). Databases not among
// `databases` leave the remembered counts. Blocking: call it on a worker.
Status count(const QStringList &databases);
// What the counts are remembered in: a small file in the program's cache folder. It is
// outside input: read with a size cap, every field checked, taken for nothing but the
// counts; a damaged or foreign file is ignored and written anew.
QString countCacheFile();

// A file's content as a look-up knows it: its size and digests.
struct Content
{
    qint64 size = 0;
    QByteArray md5;
    QByteArray sha256;
};
// Reads a regular file of 1 to `maximum` bytes (never through a link) and takes its
// digests; none when it could not be read.
std::optional<Content> readContent(const QString &path, qint64 maximum);

// A database file's identity: path aside, its size, modification time in nanoseconds
// and inode.
struct DatabaseIdentity
{
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds since 1970
    quint64 inode = 0;
    friend bool operator==(const DatabaseIdentity &, const DatabaseIdentity &) = default;
};

// How many times Lookup::run has streamed the databases (a run over no database does
// not count) since the program started.
qint64 passes();

// What one pass answered, by content (a file's answer depends on its size and digests
// alone): a later check of a file with the same content, against the same unchanged
// databases, takes its answer here instead of streaming them again.
class Answers
{
public:
    // Whether these answers hold for the databases as they are now: the same files, in
    // the same order, each read whole by the pass, settled before it (as for the
    // remembered counts) and not changed since.
    bool holdFor(const QStringList &databases) const;
    // The answer for a content the pass looked up: the signature that names it, or an
    // empty optional when no database does (or a harmless list names it); nullptr when
    // the pass did not look it up.
    const std::optional<QString> *find(const Content &content) const;
    qsizetype size() const { return m_byContent.size(); }
    // Keeps the answer for a content; only for answers that hold for the same databases.
    void insert(const Content &content, const std::optional<QString> &signature);
    // These answers for the given contents alone.
    Answers only(const QList<Content> &contents) const;
    // Whether both passes read the same databases with the same identities.
    bool sameDatabases(const Answers &other) const { return m_databases == other.m_databases; }

private:
    friend class Lookup;
    // Each database the pass read, with its identity when it was read whole, unchanged
    // and settled (none: nothing it answered is trusted later).
    QList<std::pair<QString, std::optional<DatabaseIdentity>>> m_databases;
    QHash<QByteArray, std::optional<QString>> m_byContent;
};

// One check's look-up: add the files first, then run it once.
class Lookup
{
public:
    struct File
    {
        QString path;
        qint64 size = 0;
        QByteArray md5;
        QByteArray sha256;
    };
    // A file's digests as add() takes them; safe from any thread, so that the digests
    // of many files can be taken at once and added in a fixed order.
    static File digests(const QString &path, QByteArrayView bytes);

    // Adds a file by its bytes; its digests are taken now.
    void add(const QString &path, QByteArrayView bytes);
    // Adds a file whose digests were taken with digests().
    void add(File file) { insert(std::move(file)); }
    // Adds a file whose content was read already.
    void add(const QString &path, const Content &content);
    // Reads a regular file of 1 to `maximum` bytes (never through a link) and adds it;
    // false when it could not be read.
    bool addFile(const QString &path, qint64 maximum);
    bool isEmpty() const { return m_files.isEmpty(); }
    qsizetype size() const { return m_files.size(); }

    // Streams each database once; the files whose digest a database names, one match
    // per file (the first signature found), none for a file a ".fp"/".sfp" line names.
    // Stops early when `cancelled` turns true. What it counted in the databases it read
    // whole is remembered for count().
    QList<Match> run(const QStringList &databases, const std::atomic<bool> *cancelled = nullptr);
    const Status &status() const { return m_status; }
    // After run(): its answer for every file added, by content. Empty before a run, and
    // after one that was cut short.
    Answers answers() const;

private:
    friend class LineReader;
    void insert(File file);

    QList<File> m_files;
    Answers m_answers;
    QSet<qint64> m_sizes;
    QHash<QByteArray, QList<int>> m_byDigest; // raw MD5 or SHA-256 digest to files
    Status m_status;
};

// A finding for a match: kind "Malware", the signature as its family.
MalwareFinding finding(const Match &match);
extern const QString source; // "Malware database"

} // namespace SignatureDatabase
