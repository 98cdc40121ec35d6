#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Reads an SQLite file that another program writes (desktop usage records, permission
// stores) as untrusted input. The file is opened read-only, a regular file of a
// bounded size only, never through a link; `trusted_schema` is off, defensive mode on,
// triggers and views are off. The query may read only the real tables it names: a view,
// a virtual table or anything else under such a name gives nothing, as does a query
// that would read anything else. A progress handler ends it at a time limit and at a
// cap on the rows it reads (not only those it returns); each temporary file it makes
// has a size cap. Reaching any limit gives nothing rather than a part. Blocking: call
// off the screen's thread.
namespace UntrustedDatabase {

struct Limits
{
    qint64 maximumFileBytes = 64LL * 1024 * 1024;
    int timeLimitMs = 3000;
    // Rows the query may step through in its tables and sorters.
    qint64 maximumRowsRead = 2000000;
    // Rows it may return; one more and the whole read gives nothing.
    qint64 maximumRows = 100000;
    // The size each temporary file (sorting, grouping) may reach; one cap for every read
    // of the program (the last read's).
    qint64 maximumTemporaryBytes = 32LL * 1024 * 1024;
    // Whether the file is read as it lies, without taking a lock (a store its program
    // keeps open and writes: the reader never makes it wait). Otherwise a lock is taken
    // and waited for at most `busyTimeoutMs`.
    bool immutable = true;
    int busyTimeoutMs = 500;
};

// How a read ended.
enum class Outcome { ok, unreadable, notARealTable, limitReached };

struct Result
{
    Outcome outcome = Outcome::unreadable;
    // Each row's columns: a QString for text, qint64 for an integer, double for a real,
    // QByteArray for a blob, an invalid QVariant for null.
    QList<QVariantList> rows;
    bool ok() const { return outcome == Outcome::ok; }
};

// Runs `sql`, a SELECT, on the file at `path`; it may read only `tables`, each of
// which must be a real table of the file.
Result select(const QString &path, const QStringList &tables, const QByteArray &sql, const Limits &limits = Limits());

} // namespace UntrustedDatabase
