/*
 * Remembers measured bundle sizes in a table that is saved as JSON, so a bundle whose folder keeps
 * its modification time need not be measured again. size() loads the file at first use, answers
 * from the table or measures, and schedules one deferred save for new results. When the timer
 * fires, saveTimerFired() checks that the save is due and has saveIfDue() copy the table on a pool
 * thread and pass it to writeFile(). One lock guards the table and the pending save, a second one
 * puts the file writes in order; measuring and writing happen outside the first.
 */
#include "AppSizeCache.h"

#include "engine/FileScanner.h"
#include "platform/Clock.h"
#include "platform/Folders.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSaveFile>
#include <QThreadPool>
#include <QTimer>

#include <cerrno>
#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct CacheState
{
    QMutex lock; // guards everything below
    bool loaded = false;
    QHash<QString, AppSizeCache::Entry> table;
    bool pending = false;
    QDateTime due;
    std::function<qint64(const QString &)> measure;
    std::function<void(qint64)> arm; // a test's timer
    quint64 snapshots = 0; // numbers the writers' snapshots
};

CacheState &state()
{
    static CacheState s;
    return s;
}

// Writers may finish out of order; an older snapshot never overwrites a newer one.
QMutex writeLock;
quint64 lastWritten = 0;

QByteArray encodePath(const QString &path) { return QFile::encodeName(path); }

// The bundle folder's modification time in seconds since 1970; 0 when it cannot be read.
double modificationTime(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || path.contains(QChar(0)) || ::lstat(encodePath(path).constData(), &st) != 0)
        return 0;
    // The nanoseconds become the fraction: 10 s and 500,000,000 ns give 10.5.
    return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
}

std::optional<QByteArray> readCacheFile(const QString &path)
{
    const int fd = ::open(encodePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > AppSizeCache::maximumFileBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    // With AutoCloseHandle the QFile closes the descriptor; only after a failed open must it be
    // closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // One byte beyond the limit is asked for, so a file that grew after fstat() gives itself away
    // and is refused instead of being cut short.
    const QByteArray bytes = file.read(AppSizeCache::maximumFileBytes + 1);
    if (bytes.size() > AppSizeCache::maximumFileBytes)
        return std::nullopt;
    return bytes;
}

// Called with the lock held.
void loadLocked(CacheState &s)
{
    if (s.loaded)
        return;
    // Set before reading, so a missing or unreadable file is tried once and not at each lookup.
    s.loaded = true;
    if (const auto bytes = readCacheFile(AppSizeCache::filePath()))
        s.table = AppSizeCache::decode(*bytes);
}

// The object whose timer runs the deferred save; it lives on the application's thread.
QObject *timerHost()
{
    static QObject *host = [] {
        auto *object = new QObject;
        // Whichever thread comes first creates the object, so it is moved to the application's
        // thread, whose event loop runs the timer.
        if (auto *app = QCoreApplication::instance())
            object->moveToThread(app->thread());
        return object;
    }();
    return host;
}

void armTimer(qint64 delayMs)
{
    // The function is copied under the lock and called without it, so it may call back into the
    // cache; the mutex is not recursive.
    std::function<void(qint64)> arm;
    {
        CacheState &s = state();
        QMutexLocker lock(&s.lock);
        arm = s.arm;
    }
    if (arm) {
        arm(delayMs);
        return;
    }
    if (!QCoreApplication::instance())
        return;
    QObject *host = timerHost();
    // size() may run on a worker thread, while the timer must start on its host's thread; the
    // queued call carries it there.
    QMetaObject::invokeMethod(
        host, [host, delayMs] { QTimer::singleShot(int(delayMs), host, &AppSizeCache::saveTimerFired); },
        Qt::QueuedConnection);
}

void scheduleSave()
{
    CacheState &s = state();
    {
        QMutexLocker lock(&s.lock);
        if (s.pending)
            return; // the pending save writes this change too
        // Set under the same lock as the test, so of several workers finishing together only one
        // arms the timer.
        s.pending = true;
        s.due = Clock::now().addMSecs(AppSizeCache::saveDelayMs);
    }
    // Called after the lock is released, because armTimer() takes the same one.
    armTimer(AppSizeCache::saveDelayMs);
}

void writeFile(const QByteArray &bytes, quint64 snapshot)
{
    QMutexLocker lock(&writeLock);
    // If snapshot 2 was written first, lastWritten is 2 and snapshot 1 is dropped when it arrives
    // late.
    if (snapshot <= lastWritten)
        return;
    if (!Folders::ensureProgramFolder())
        return;
    const QString path = AppSizeCache::filePath();
    // A link in the file's place is replaced, never written through.
    struct stat st {};
    if (::lstat(encodePath(path).constData(), &st) == 0 && S_ISLNK(st.st_mode))
        ::unlink(encodePath(path).constData());
    // QSaveFile writes to a temporary file and moves it into place at commit(), so a failed write
    // leaves the former file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return;
    }
    if (file.commit())
        lastWritten = snapshot;
}

} // namespace

qint64 AppSizeCache::size(const QString &bundlePath)
{
    // Read before measuring: if the folder changes meanwhile, the older time is stored, no longer
    // matches at the next lookup, and the bundle is measured again.
    const double modified = modificationTime(bundlePath);
    CacheState &s = state();
    std::function<qint64(const QString &)> measure;
    {
        QMutexLocker lock(&s.lock);
        loadLocked(s);
        const auto it = s.table.constFind(bundlePath);
        // Any difference in time counts, an earlier one too, as when a bundle is replaced by an
        // older copy.
        if (it != s.table.cend() && it->modified == modified && it->size > 0)
            return it->size;
        // Measuring runs without the lock so that other lookups can go on. Two threads asking for
        // the same bundle may both measure it; the later insert stays.
        measure = s.measure;
    }
    const qint64 measured = measure ? measure(bundlePath) : FileScanner::bundleSize(bundlePath);
    // A result of zero or less is returned but not stored, so the next call measures again.
    if (measured > 0) {
        {
            QMutexLocker lock(&s.lock);
            s.table.insert(bundlePath, Entry{measured, modified});
        }
        scheduleSave();
    }
    return measured;
}

QString AppSizeCache::filePath() { return Folders::programFile(QStringLiteral("app-size-cache.json")); }

bool AppSizeCache::saveIfDue()
{
    CacheState &s = state();
    QHash<QString, Entry> snapshot;
    quint64 number = 0;
    {
        QMutexLocker lock(&s.lock);
        if (!s.pending || Clock::now() < s.due)
            return false;
        loadLocked(s);
        // Bundles deleted since they were measured leave the table.
        for (auto it = s.table.begin(); it != s.table.end();) {
            struct stat st {};
            // Any failure of stat() drops the entry, not only a missing path; the bundle is
            // measured again when next asked for.
            if (::stat(encodePath(it.key()).constData(), &st) != 0)
                it = s.table.erase(it);
            else
                ++it;
        }
        // Cleared under the same lock that covers the copy, so a size stored afterwards finds no
        // save pending and schedules its own.
        s.pending = false;
        s.due = QDateTime();
        snapshot = s.table;
        number = ++s.snapshots;
    }
    writeFile(encode(snapshot), number);
    return true;
}

void AppSizeCache::saveTimerFired()
{
    CacheState &s = state();
    qint64 remaining = 0;
    {
        QMutexLocker lock(&s.lock);
        if (!s.pending)
            return;
        remaining = Clock::now().msecsTo(s.due);
    }
    if (remaining > 0) {
        // A timer that fires 300 ms before the due time is armed for those 300 ms. The upper bound
        // keeps a clock that was set back from causing a long wait.
        armTimer(qMin(remaining, saveDelayMs));
        return;
    }
    // The stat() calls and the file write run on a pool thread, away from the thread of the timer.
    QThreadPool::globalInstance()->start([] { saveIfDue(); });
}

bool AppSizeCache::isSavePending()
{
    CacheState &s = state();
    QMutexLocker lock(&s.lock);
    return s.pending;
}

QDateTime AppSizeCache::saveDue()
{
    CacheState &s = state();
    QMutexLocker lock(&s.lock);
    return s.due;
}

QByteArray AppSizeCache::encode(const QHash<QString, Entry> &table)
{
    QJsonObject root;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        QJsonObject entry;
        entry.insert(QStringLiteral("size"), it->size);
        entry.insert(QStringLiteral("modified"), it->modified);
        root.insert(it.key(), entry);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

QHash<QString, AppSizeCache::Entry> AppSizeCache::decode(const QByteArray &json)
{
    // One malformed entry rejects the whole file, and the cache then starts empty; the sizes can
    // be measured again.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    const QJsonObject root = doc.object();
    QHash<QString, Entry> table;
    table.reserve(root.size());
    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        if (!it->isObject())
            return {};
        const QJsonObject entry = it->toObject();
        const QJsonValue size = entry.value(QStringLiteral("size"));
        const QJsonValue modified = entry.value(QStringLiteral("modified"));
        if (!size.isDouble() || !modified.isDouble())
            return {};
        // The size is a whole 64-bit number; anything else makes the file unreadable.
        const double d = size.toDouble();
        // The bound lies just below 2^63, about 9.223e18, so the number fits a qint64. A size of
        // 12.5 fails the test for a whole number.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9.2e18 || d > 9.2e18)
            return {};
        const double m = modified.toDouble();
        if (!std::isfinite(m))
            return {};
        // The size is taken with toInteger() and not from d, since a double holds each whole
        // number exactly only up to 2^53.
        table.insert(it.key(), Entry{size.toInteger(), m});
    }
    return table;
}

void AppSizeCache::setMeasure(std::function<qint64(const QString &)> measure)
{
    CacheState &s = state();
    QMutexLocker lock(&s.lock);
    s.measure = std::move(measure);
}

void AppSizeCache::setSaveTimer(std::function<void(qint64)> arm)
{
    CacheState &s = state();
    QMutexLocker lock(&s.lock);
    s.arm = std::move(arm);
}

void AppSizeCache::resetForTesting()
{
    CacheState &s = state();
    QMutexLocker lock(&s.lock);
    // The snapshot counter stays as it is: set back to 0 with lastWritten unchanged, it would make
    // new saves look old and writeFile() would drop them. The functions set by a test stay too.
    s.loaded = false;
    s.table.clear();
    s.pending = false;
    s.due = QDateTime();
}
