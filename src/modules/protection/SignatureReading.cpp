#include "modules/protection/SignatureReading.h"

#include "modules/protection/SignatureContainer.h"
#include "modules/protection/SignatureDatabaseFiles.h"
#include "modules/protection/SignatureLineReader.h"

#include <QFileInfo>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace SignatureDatabase {

namespace {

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

qint64 nowNanoseconds()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + qint64(now.tv_nsec);
}

// A database modified this little before it was read may change again within the same
// tick of the file system's clock, keeping its identity: its count is not remembered.
constexpr qint64 settleNanoseconds = qint64(2) * 1'000'000'000;

} // namespace

Identity identityOf(const struct stat &st)
{
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + qint64(st.st_mtim.tv_nsec),
            quint64(st.st_ino)};
}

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
    // What the database names is taken only once it turned out sound: a container that
    // fails its checksum, or a plain database with one damaged line, gives no finding
    // at all (its lines before the damage are no more trusted than those after it).
    QHash<int, QString> found;
    QSet<int> known;
    if (kind) {
        LineReader reader(lookup, *kind, found, known);
        sound = streamPlain(fd, reader, cancelled);
        counts.add(reader, *kind);
    } else {
        sound = streamContainer(fd, name.toLower().endsWith(QLatin1String(".cvd")), lookup, found, known, counts,
                                cancelled);
    }
    if (sound) {
        for (auto it = found.cbegin(); it != found.cend(); ++it) {
            if (!matches.contains(it.key()))
                matches.insert(it.key(), it.value());
        }
        harmless.unite(known);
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
    // A database that is not sound gives nothing: its lines are not in use either.
    if (counted.unreadable) {
        status.unreadable.append(path);
        return;
    }
    status.linesRead += counted.lines;
    status.harmlessLines += counted.harmless;
}

} // namespace SignatureDatabase
