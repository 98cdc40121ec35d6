#include "engine/HistoryLog.h"

#include "platform/Clock.h"
#include "platform/FileLock.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"
#include "settings/AppSettings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <limits>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using PrivateFile::writeAll;

QList<QByteArray> nonEmptyLines(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    lines.removeIf([](const QByteArray &l) { return l.isEmpty(); });
    return lines;
}

// A count read from a line: absent or not a number reads as 0; a negative, fractional
// or out-of-range number makes the line unreadable (nullopt).
std::optional<qint64> wholeNumber(const QJsonValue &v)
{
    if (v.isUndefined() || !v.isDouble())
        return qint64(0);
    const double d = v.toDouble();
    if (!std::isfinite(d) || d < 0 || d >= 9.2233720368547758e18 || d != std::floor(d))
        return std::nullopt;
    return qint64(d);
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return sum;
}

// The newest part of the log: at most readCap bytes from its end, starting at a whole
// line. Nothing when the log is missing or not a regular file.
std::optional<QByteArray> newestPart(const QString &path)
{
    PrivateFile::ReadResult file = PrivateFile::readTail(path, HistoryLog::readCap);
    if (!file.ok())
        return std::nullopt;
    if (file.size > file.data.size()) {
        // Cut inside the file: the first, partial line is not a line.
        const qsizetype newline = file.data.indexOf('\n');
        file.data = newline < 0 ? QByteArray() : file.data.mid(newline + 1);
    }
    return file.data;
}

// Cuts the log to its newest lines; the caller holds the log's lock.
void trimHeld(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if (st.st_size <= HistoryLog::trimThreshold)
        return;
    const std::optional<QByteArray> text = newestPart(path);
    if (!text)
        return;
    QList<QByteArray> lines = nonEmptyLines(*text);
    if (lines.size() > HistoryLog::keptLines)
        lines = lines.mid(lines.size() - HistoryLog::keptLines);
    PrivateFile::replace(path, lines.join('\n') + '\n', 0600);
}

} // namespace

namespace HistoryLog {

QString filePath() { return Folders::programFile(QStringLiteral("history.log")); }

void append(const QString &event, qint64 freed, qint64 items)
{
    if (!AppSettings::shared().saveHistory())
        return;
    Folders::ensureProgramFolder();

    QJsonObject object;
    object.insert(QStringLiteral("date"), Clock::now().toUTC().toString(Qt::ISODate));
    object.insert(QStringLiteral("event"), event);
    object.insert(QStringLiteral("freed"), double(freed));
    object.insert(QStringLiteral("items"), double(items));
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';

    const QString path = filePath();
    // Another copy of the program on this home may append or trim at the same time: the
    // line and the trim that may follow it are one step under the log's lock.
    const FileLock lock(path);
    const QByteArray encoded = QFile::encodeName(path);
    int fd = ::open(encoded.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            fd = ::open(encoded.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    }
    const int openError = fd < 0 ? errno : 0;
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    if (fd >= 0 && S_ISREG(st.st_mode) && st.st_nlink <= 1) {
        writeAll(fd, line);
        ::fchmod(fd, 0600);
        ::close(fd);
        trimHeld(path);
        return;
    }
    if (fd >= 0)
        ::close(fd);
    // Nothing else that has the log's name is written through: a link (the open refuses
    // it), a FIFO, or a file with a second name elsewhere. The name gets a log of its
    // own; a second name's lines are kept, a link's or a FIFO's target is never read.
    // Any other failure (permissions, a folder, a full disk) loses this line and leaves
    // what is there alone.
    if (fd < 0 && openError != ELOOP && openError != ENXIO)
        return;
    QByteArray kept;
    if (fd >= 0 && S_ISREG(st.st_mode)) {
        const PrivateFile::ReadResult old = PrivateFile::readTail(path, HistoryLog::readCap);
        if (old.ok() && old.size == old.data.size()) {
            kept = old.data;
            if (!kept.isEmpty() && !kept.endsWith('\n'))
                kept += '\n';
        }
    }
    PrivateFile::replace(path, kept + line, 0600);
    trimHeld(path);
}

void trimIfNeeded(const QString &path)
{
    const FileLock lock(path);
    trimHeld(path);
}

bool parseLine(const QByteArray &line, Entry &entry)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject object = doc.object();
    const QJsonValue date = object.value(QStringLiteral("date"));
    if (!date.isString())
        return false;
    // The internet date-time form: a full date and time with a zone, no fractions.
    static const QRegularExpression form(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    const QString text = date.toString();
    if (!form.match(text).hasMatch())
        return false;
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid())
        return false;
    entry.date = parsed.toUTC();
    const QJsonValue event = object.value(QStringLiteral("event"));
    entry.event = event.isString() ? event.toString() : QString();
    const std::optional<qint64> freed = wholeNumber(object.value(QStringLiteral("freed")));
    const std::optional<qint64> items = wholeNumber(object.value(QStringLiteral("items")));
    if (!freed || !items)
        return false;
    entry.freed = *freed;
    entry.items = *items;
    return true;
}

QList<Entry> read()
{
    const std::optional<QByteArray> text = newestPart(filePath());
    if (!text)
        return {};
    QList<Entry> entries;
    for (const QByteArray &line : nonEmptyLines(*text)) {
        // A line that is not UTF-8 is skipped on its own; the others still count.
        if (!QUtf8StringView(line).isValidUtf8())
            continue;
        Entry e;
        if (parseLine(line, e))
            entries.append(e);
    }
    return entries;
}

std::pair<qint64, qint64> cleanupTotals()
{
    qint64 freed = 0;
    qint64 items = 0;
    qint64 undoneFreed = 0;
    qint64 undoneItems = 0;
    for (const Entry &e : read()) {
        if (e.event == QLatin1String("cleanup")) {
            freed = saturatingAdd(freed, e.freed);
            items = saturatingAdd(items, e.items);
        } else if (e.event == QLatin1String("undo")) {
            undoneFreed = saturatingAdd(undoneFreed, e.freed);
            undoneItems = saturatingAdd(undoneItems, e.items);
        }
    }
    // What an undo put back is no longer freed.
    return {freed - std::min(freed, undoneFreed), items - std::min(items, undoneItems)};
}

qint64 fileSize()
{
    // The log's own size: a link in its place is not the log.
    struct stat st {};
    if (::lstat(QFile::encodeName(filePath()).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return qint64(st.st_size);
}

} // namespace HistoryLog
