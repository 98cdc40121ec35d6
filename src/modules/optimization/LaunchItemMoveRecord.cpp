/*
 * Keeps a JSON file per item as a journal of its move, with an flock on the open file as the sign
 * that the move is alive. begin() checks, locks, writes and syncs the file and returns an object
 * that holds the descriptor. The caller does its steps and then calls finish(), which deletes the
 * file before letting go of the lock. If the object goes without finish(), the file stays and the
 * lock falls; mendUnfinished() later locks such files, passes each valid move to a callback and
 * deletes them.
 */
#include "modules/optimization/LaunchItemMoveRecord.h"

#include "modules/optimization/LaunchItemFiles.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file of exactly 65536 bytes is still read; a larger one is left unread, fails to parse as
// empty and is removed.
constexpr qint64 maximumRecordBytes = 64 * 1024;
constexpr int maximumFiles = 16;

// Returned by reference so that setStepHook() can replace the one hook that step() calls.
std::function<void(const char *)> &stepHook()
{
    static std::function<void(const char *)> hook;
    return hook;
}

const char *kindName(LaunchItemMoveRecord::Kind kind)
{
    return kind == LaunchItemMoveRecord::Kind::unit ? "unit" : "autostart";
}

// The record's file: named by a digest of the item, so that any name fits.
QString recordPath(LaunchItemMoveRecord::Kind kind, const QString &name)
{
    // The NUL keeps kind and name apart, and the kind gives a unit and an autostart entry of the
    // same name separate files. 32 hex digits plus ".json" make a 37-character file name, however
    // long the item's name is.
    const QByteArray key = QByteArray(kindName(kind)) + '\0' + name.toUtf8();
    return LaunchItemMoveRecord::folder() + QLatin1Char('/')
           + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32))
           + QStringLiteral(".json");
}

// Syncing a file does not by itself put its directory entry on disk, so creating and deleting a
// record both sync the folder too. This is best effort: a failure is not reported.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Whether `fd` is still the file at `path`: a record removed by the move that held it
// is over, even when it was opened before.
bool stillLinked(int fd, const QString &path)
{
    struct stat held {};
    struct stat named {};
    // Device and inode together tell the held file from a new one created at the same path.
    return ::fstat(fd, &held) == 0 && held.st_nlink > 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0
           && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

} // namespace

LaunchItemMoveRecord::LaunchItemMoveRecord(int fd, QString path)
    : m_fd(fd)
    , m_path(std::move(path))
{
}

LaunchItemMoveRecord::~LaunchItemMoveRecord()
{
    // Without finish() (a move stopped midway) the record stays for the next start.
    if (m_fd >= 0)
        ::close(m_fd);
}

QString LaunchItemMoveRecord::folder()
{
    return Folders::programFile(QStringLiteral("LaunchItemMoves"));
}

std::unique_ptr<LaunchItemMoveRecord> LaunchItemMoveRecord::begin(const Move &move)
{
    // Reading the JSON back applies the limits recovery will apply, so a move with 17 files or a
    // name like "a/b" is refused before anything is created.
    const QByteArray json = toJson(move);
    if (!fromJson(json))
        return nullptr;
    Folders::ensureProgramFolder();
    const QString dir = folder();
    if (!QDir().mkpath(dir))
        return nullptr;
    const QString path = recordPath(move.kind, move.name);
    const QByteArray native = QFile::encodeName(path);
    // Without O_EXCL, an empty file left by a stop between creation and writing can be used again,
    // while any content makes begin() give up below. O_CLOEXEC keeps programs started meanwhile
    // from inheriting the descriptor and, with it, the lock.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    // Held by a move under way, or left by one cut short: not now.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0
        || !stillLinked(fd, path)) {
        ::close(fd);
        return nullptr;
    }
    // On disk before the first step.
    if (!PrivateFile::writeAll(fd, json) || ::fsync(fd) != 0) {
        ::unlink(native.constData());
        ::close(fd);
        return nullptr;
    }
    syncFolder(dir);
    return std::unique_ptr<LaunchItemMoveRecord>(new LaunchItemMoveRecord(fd, path));
}

void LaunchItemMoveRecord::finish()
{
    // A second call does nothing. Below, the unlink must come before the close: with the lock
    // released first, mendUnfinished() could pick up the record and mend a move that is already
    // over.
    if (m_fd < 0)
        return;
    ::unlink(QFile::encodeName(m_path).constData());
    syncFolder(folder());
    ::close(m_fd);
    m_fd = -1;
}

int LaunchItemMoveRecord::mendUnfinished(const std::function<void(const Move &)> &mend)
{
    int mended = 0;
    const QString dir = folder();
    for (const LaunchItemFiles::FolderName &entry : LaunchItemFiles::folderNames(dir)) {
        if (entry.isFolder || !entry.name.endsWith(QLatin1String(".json")))
            continue;
        const QString path = dir + QLatin1Char('/') + entry.name;
        // O_NONBLOCK keeps the open from waiting on a FIFO of this name, which the S_ISREG test
        // then skips.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !stillLinked(fd, path) || ::fstat(fd, &st) != 0
            || !S_ISREG(st.st_mode)) {
            ::close(fd);
            continue; // a move under way holds it
        }
        QByteArray bytes;
        if (st.st_size <= maximumRecordBytes) {
            bytes.resize(qsizetype(st.st_size));
            qsizetype got = 0;
            while (got < bytes.size()) {
                const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
                if (n < 0 && errno == EINTR)
                    continue;
                // End of file or a real error: only the bytes read so far are kept, and fromJson()
                // decides whether they form a whole record.
                if (n <= 0)
                    break;
                got += n;
            }
            bytes.truncate(got);
        }
        // The path must match the one derived from the content, so a record copied to another file
        // name is not mended, though it is still deleted. `mend` runs under the lock, so begin()
        // for the same item returns null meanwhile.
        if (const std::optional<Move> move = fromJson(bytes); move && recordPath(move->kind, move->name) == path) {
            if (mend)
                mend(*move);
            ++mended;
        }
        ::unlink(QFile::encodeName(path).constData());
        ::close(fd);
    }
    syncFolder(dir);
    return mended;
}

void LaunchItemMoveRecord::step(const char *name)
{
    if (stepHook())
        stepHook()(name);
}

void LaunchItemMoveRecord::setStepHook(std::function<void(const char *)> hook)
{
    stepHook() = std::move(hook);
}

QByteArray LaunchItemMoveRecord::toJson(const Move &move)
{
    QJsonObject o;
    o.insert(QStringLiteral("kind"), QLatin1String(kindName(move.kind)));
    o.insert(QStringLiteral("direction"),
             move.direction == Direction::disable ? QStringLiteral("disable") : QStringLiteral("restore"));
    o.insert(QStringLiteral("name"), move.name);
    o.insert(QStringLiteral("files"), QJsonArray::fromStringList(move.files));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// One unknown kind or direction, a missing array or a single bad file name rejects the whole
// record, so `mend` is not given a partial file list. An empty array is accepted.
std::optional<LaunchItemMoveRecord::Move> LaunchItemMoveRecord::fromJson(const QByteArray &json)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    Move move;
    const QString kind = o.value(QStringLiteral("kind")).toString();
    const QString direction = o.value(QStringLiteral("direction")).toString();
    if (kind == QLatin1String("unit"))
        move.kind = Kind::unit;
    else if (kind == QLatin1String("autostart"))
        move.kind = Kind::autostart;
    else
        return std::nullopt;
    if (direction == QLatin1String("disable"))
        move.direction = Direction::disable;
    else if (direction == QLatin1String("restore"))
        move.direction = Direction::restore;
    else
        return std::nullopt;
    move.name = o.value(QStringLiteral("name")).toString();
    if (!LaunchItemFiles::isPlainName(move.name) || !o.value(QStringLiteral("files")).isArray())
        return std::nullopt;
    const QJsonArray files = o.value(QStringLiteral("files")).toArray();
    if (files.size() > maximumFiles)
        return std::nullopt;
    for (const QJsonValue &v : files) {
        if (!v.isString() || !LaunchItemFiles::isPlainName(v.toString()))
            return std::nullopt;
        move.files.append(v.toString());
    }
    return move;
}
