#include "engine/HistoryLog.h"

#include "platform/Clock.h"
#include "platform/Folders.h"
#include "settings/AppSettings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

// The whole file, read through a descriptor that does not follow a link; nothing
// when it is missing, not a regular file or unreadable.
std::optional<QByteArray> readRegularFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        data.append(buffer, n);
    }
    ::close(fd);
    return data;
}

QList<QByteArray> nonEmptyLines(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    lines.removeIf([](const QByteArray &l) { return l.isEmpty(); });
    return lines;
}

qint64 wholeNumber(const QJsonValue &v)
{
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18)
        return 0;
    return qint64(d);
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
    const QByteArray encoded = QFile::encodeName(path);
    int fd = ::open(encoded.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
        // Only a log that is really not there is started anew; any other failure
        // (permissions, a link planted in its place, a full disk) loses this line and
        // leaves the existing log alone.
        fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            fd = ::open(encoded.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    }
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    writeAll(fd, line);
    ::fchmod(fd, 0600);
    ::close(fd);
    trimIfNeeded(path);
}

void trimIfNeeded(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if (st.st_size <= trimThreshold)
        return;
    const std::optional<QByteArray> text = readRegularFile(path);
    if (!text)
        return;
    QList<QByteArray> lines = nonEmptyLines(*text);
    if (lines.size() > keptLines)
        lines = lines.mid(lines.size() - keptLines);
    const QByteArray kept = lines.join('\n') + '\n';

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    ::fchmod(file.handle(), 0600);
    file.write(kept);
    file.commit();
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
    entry.freed = wholeNumber(object.value(QStringLiteral("freed")));
    entry.items = wholeNumber(object.value(QStringLiteral("items")));
    return true;
}

QList<Entry> read()
{
    const std::optional<QByteArray> text = readRegularFile(filePath());
    if (!text)
        return {};
    // Text that is not UTF-8 is no log.
    if (!QUtf8StringView(*text).isValidUtf8())
        return {};
    QList<Entry> entries;
    for (const QByteArray &line : nonEmptyLines(*text)) {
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
    for (const Entry &e : read()) {
        if (e.event == QLatin1String("cleanup")) {
            freed += e.freed;
            items += e.items;
        }
    }
    return {freed, items};
}

qint64 fileSize()
{
    struct stat st {};
    if (::stat(QFile::encodeName(filePath()).constData(), &st) != 0)
        return 0;
    return qint64(st.st_size);
}

} // namespace HistoryLog
