/*
 * Keeps a JSON table of line counts per database path, so that counting can skip a database whose
 * size, modification time and inode still match. count() copies the table under the mutex, streams
 * the changed databases through readDatabase() with the mutex released, and hands what it learned
 * to rememberCounts(), which loads the file afresh, merges and replaces it. note() turns each
 * reading into an entry for that merge. A stored file that does not decode as a whole gives an
 * empty table, so its databases are read again.
 */
#include "modules/protection/SignatureCountCache.h"

#include "modules/protection/SignatureDatabaseFiles.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>

#include <sys/stat.h>

#include <charconv>
#include <limits>

namespace SignatureDatabase {

namespace {

using CountTable = QMap<QString, Counted>; // by database path

// encodeCounts() writes both values and decodeCounts() refuses a file where either differs, so a
// change in the fields' meaning needs a new version.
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
    // A JSON number is refused too: it may already have been rounded when it was parsed.
    if (!value.isString())
        return std::nullopt;
    const QByteArray text = value.toString().toLatin1();
    T number{};
    // std::from_chars takes no leading space or plus sign. For "12x" it stops at the "x", so ptr
    // falls short of the end and the text is refused; a number too large for T comes back as an
    // error in ec.
    const auto [ptr, ec] = std::from_chars(text.constData(), text.constData() + text.size(), number);
    if (text.isEmpty() || ec != std::errc() || ptr != text.constData() + text.size() || number < minimum
        || number > maximum)
        return std::nullopt;
    return number;
}

QByteArray encodeCounts(const CountTable &table)
{
    // A QMap runs in key order, so equal tables give the same list order.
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
    // A missing version reads as -1 and a missing format as an empty string, so both fail the
    // comparison.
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
        // Times before 1970 are negative, so the lower bound is not 0 here.
        const auto modified = decimal<qint64>(entry.value(QStringLiteral("modified")), -most, most);
        const auto inode = decimal<quint64>(entry.value(QStringLiteral("inode")), 0,
                                            std::numeric_limits<quint64>::max());
        // No database holds more lines than bytes.
        const auto lines = decimal<qint64>(entry.value(QStringLiteral("lines")), 0, maximumDatabaseBytes);
        const auto harmless = decimal<qint64>(entry.value(QStringLiteral("harmless")), 0, maximumDatabaseBytes);
        const QJsonValue unreadable = entry.value(QStringLiteral("unreadable"));
        // One bad entry refuses the whole table. A path with a NUL would be cut there once it is
        // passed to lstat() as a C string, and a path seen twice would leave open which count
        // holds. More harmless lines than lines, such as 5 of 3, cannot come from a real count.
        if (!value.isObject() || !path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)) || table.contains(path)
            || !size || !modified || !inode || !lines || !harmless || *harmless > *lines || !unreadable.isBool())
            return std::nullopt;
        table.insert(path, Counted{{*size, *modified, *inode}, *lines, *harmless, unreadable.toBool()});
    }
    return table;
}

// Tells rememberCounts() three cases apart: no file, a sound table, and something else that has to
// be overwritten.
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
    // A read that failed for another reason than a missing file leaves sound false, just like
    // content that does not decode.
    if (const std::optional<CountTable> table = read.ok() ? decodeCounts(read.data) : std::nullopt) {
        stored.table = *table;
        stored.sound = true;
    }
    return stored;
}

} // namespace

void rememberCounts(const QStringList &databases, const Remember &read)
{
    // Held from loading to replacing. Otherwise two passes could both load the old table, and the
    // one that writes last would drop the other's new counts.
    QMutexLocker lock(&cacheMutex);
    const StoredCounts stored = loadCounts();
    const QSet<QString> listed(databases.cbegin(), databases.cend());
    CountTable table;
    // Databases that are listed but were not read this time keep their old count; those no longer
    // listed drop out here.
    for (auto it = stored.table.cbegin(); it != stored.table.cend(); ++it) {
        if (listed.contains(it.key()))
            table.insert(it.key(), *it);
    }
    // Runs after the stored entries were copied, so that a new count replaces the old one and an
    // empty optional removes it.
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        if (*it)
            table.insert(it.key(), **it);
        else
            table.remove(it.key());
    }
    // An unsound file is replaced even by an empty table, so that it is not found damaged at every
    // start. With no file and nothing to store, none is made.
    if (stored.sound ? table == stored.table : !stored.present && table.isEmpty())
        return;
    // Giving up here loses only the shortcut: the next count reads the databases again.
    if (!Folders::makePrivateFolder(Folders::programCacheFolder()))
        return;
    PrivateFile::replace(countCacheFile(), encodeCounts(table));
}

void note(Remember &read, const QString &path, const Reading &reading)
{
    // A pass cut short leaves the old count as it was.
    if (reading.cancelled)
        return;
    // An empty optional is still an entry: it tells rememberCounts() to drop the old count, while
    // no entry at all would keep it.
    read.insert(path, reading.keep ? std::optional<Counted>(reading.counted) : std::nullopt);
}

QString countCacheFile()
{
    return Folders::programCacheFolder() + QStringLiteral("/malware-database-counts.json");
}

// Yields the same kind of totals whether a database was read or remembered, as both ways end in
// tally().
Status count(const QStringList &databases)
{
    CountTable known;
    {
        // The lock covers only the copy, so that a long read of the databases does not hold up
        // other passes.
        QMutexLocker lock(&cacheMutex);
        known = loadCounts().table;
    }
    // Without files there are no sizes or digests to hit, so lines are parsed and counted while
    // matches and harmless stay empty.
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
        // lstat() describes a link itself, which then fails S_ISREG, so a link put in a database's
        // place never passes for the remembered file.
        if (it != known.cend() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)
            && identityOf(st) == it->identity) {
            // No entry goes into read for this database, so rememberCounts() keeps the stored one.
            tally(status, path, true, *it);
            continue;
        }
        const Reading reading = readDatabase(path, nothing, matches, harmless, nullptr);
        tally(status, path, reading.opened, reading.counted);
        note(read, path, reading);
    }
    // Called even when nothing was read, because databases that left the list still have to leave
    // the file.
    rememberCounts(databases, read);
    return status;
}

} // namespace SignatureDatabase
