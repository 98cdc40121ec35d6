#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <utility>

// The local record of the program's cleanups: "history.log" in the program's folder,
// one compact JSON object per line ({"date","event","freed","items"}). Written only
// while the user keeps history. Every file error is swallowed: an append that fails
// loses its one line and never harms the lines already there.
namespace HistoryLog {

struct Entry
{
    QDateTime date;
    QString event;
    qint64 freed = 0;
    qint64 items = 0;
};

// Appends one event line (when "app.saveHistory" is on), then trims the file. A link,
// a FIFO or a second name planted at the log's name is replaced by a log of its own,
// never written through.
void append(const QString &event, qint64 freed, qint64 items);
// The entries in file order; lines that do not parse (not UTF-8, not an entry, a
// negative or out-of-range figure) are skipped one by one. Only the newest readCap
// bytes of the file are read.
QList<Entry> read();
// Sum of freed bytes and items over the "cleanup" entries, less what the "undo" entries
// took back (never below 0); the sums saturate.
std::pair<qint64, qint64> cleanupTotals();
// The log's own size in bytes; 0 when it is missing or something else has its name.
qint64 fileSize();
// A file above 200,000 bytes is cut to its last 1,000 lines.
void trimIfNeeded(const QString &path);
// Where the log lives.
QString filePath();

// One line of the log as the reader sees it; false when it does not parse.
bool parseLine(const QByteArray &line, Entry &entry);

constexpr qint64 trimThreshold = 200000;
constexpr int keptLines = 1000;
// The most that is ever read of the log: far more than its thousand kept lines.
constexpr qint64 readCap = 4LL * 1024 * 1024;

} // namespace HistoryLog
