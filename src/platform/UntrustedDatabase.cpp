/*
 * Runs one read-only query on a SQLite file under limits and returns either the complete rows or
 * an outcome without rows. select() checks the file, opens it through a VFS wrapper that caps
 * temporary files, checks the schema, and only then compiles and steps the query. Three guards act
 * meanwhile: the authorizer while SQL is compiled, the progress handler while it runs, and the
 * wrapper on each temporary write. The order matters, because the schema check needs the progress
 * handler in place but would be denied by the authorizer. The wrapper, its method table and the
 * temporary cap are shared by the whole process.
 */
#include "platform/UntrustedDatabase.h"

#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UntrustedDatabase {

namespace {

// A file system layer over the system's own that caps the size of every temporary file
// SQLite writes for a query (sorters, grouping, materialised subqueries), so that a
// hostile query can never fill the disk.
constexpr const char *vfsName = "brinmoor-untrusted";
// Process-wide and atomic, because SQLite gives the write callback no query context. It starts at
// 32 MiB (33,554,432 bytes) until select() stores its own limit.
std::atomic<qint64> temporaryCap {32LL * 1024 * 1024};

struct CappedFile
{
    // Must stay the first member: SQLite hands back a sqlite3_file pointer, which the callbacks
    // cast to CappedFile.
    sqlite3_file base;       // its pMethods points at cappedMethods
    bool capped;             // a temporary file
    // Points into the same block, which SQLite allocates and frees, so it is never deleted here.
    sqlite3_file *real;      // the system layer's file, right after this header
};

// Set once in registerVfs(), before the wrapper is registered, and only read afterwards; the same
// holds for the method table.
sqlite3_vfs *realVfs = nullptr;
sqlite3_io_methods cappedMethods {};

sqlite3_file *realOf(sqlite3_file *file)
{
    return reinterpret_cast<CappedFile *>(file)->real;
}

int cappedClose(sqlite3_file *file)
{
    sqlite3_file *real = realOf(file);
    // Closes the inner file without releasing memory. A null pMethods means the inner file was
    // never opened.
    const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    return rc;
}
// Like the other forwarders, passes the inner file on and not `file`: the system layer would read
// its own fields out of the wrapper's header.
int cappedRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    sqlite3_file *real = realOf(file);
    return real->pMethods->xRead(real, buffer, amount, offset);
}
int cappedWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    auto *f = reinterpret_cast<CappedFile *>(file);
    // Tests where the write ends, in 64-bit arithmetic. With a cap of 33,554,432, a 4,096-byte
    // write at 33,550,336 ends exactly on the cap and passes; the next page is refused.
    // SQLITE_FULL reaches select(), which reports limitReached. The database file itself is not
    // capped.
    if (f->capped && offset + amount > temporaryCap.load())
        return SQLITE_FULL;
    return f->real->pMethods->xWrite(f->real, buffer, amount, offset);
}
int cappedTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    sqlite3_file *real = realOf(file);
    return real->pMethods->xTruncate(real, size);
}
int cappedSync(sqlite3_file *file, int flags)
{
    sqlite3_file *real = realOf(file);
    return real->pMethods->xSync(real, flags);
}
int cappedFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    sqlite3_file *real = realOf(file);
    return real->pMethods->xFileSize(real, size);
}
int cappedLock(sqlite3_file *file, int level)
{
    sqlite3_file *real = realOf(file);
    return real->pMethods->xLock(real, level);
}
int cappedUnlock(sqlite3_file *file, int level)
{
    sqlite3_file *real = realOf(file);
    return real->pMethods->xUnlock(real, level);
}
int cappedCheckReservedLock(sqlite3_file *file, int *out)
{
    sqlite3_file *real = realOf(file);
    return real->pMethods->xCheckReservedLock(real, out);
}
int cappedFileControl(sqlite3_file *file, int op, void *arg)
{
    sqlite3_file *real = realOf(file);
    return real->pMethods->xFileControl(real, op, arg);
}
int cappedSectorSize(sqlite3_file *file)
{
    sqlite3_file *real = realOf(file);
    return real->pMethods->xSectorSize(real);
}
int cappedDeviceCharacteristics(sqlite3_file *file)
{
    sqlite3_file *real = realOf(file);
    return real->pMethods->xDeviceCharacteristics(real);
}

int cappedShmMap(sqlite3_file *file, int page, int size, int extend, void volatile **out)
{
    sqlite3_file *real = realOf(file);
    // The shared-memory methods exist only from version 2 of a method table. The wrapper announces
    // version 3 whatever the inner file has, so the test is needed before each such call.
    return real->pMethods->iVersion >= 2 ? real->pMethods->xShmMap(real, page, size, extend, out) : SQLITE_IOERR;
}
int cappedShmLock(sqlite3_file *file, int offset, int n, int flags)
{
    sqlite3_file *real = realOf(file);
    return real->pMethods->iVersion >= 2 ? real->pMethods->xShmLock(real, offset, n, flags) : SQLITE_IOERR;
}
void cappedShmBarrier(sqlite3_file *file)
{
    sqlite3_file *real = realOf(file);
    if (real->pMethods->iVersion >= 2)
        real->pMethods->xShmBarrier(real);
}
int cappedShmUnmap(sqlite3_file *file, int deleteFlag)
{
    sqlite3_file *real = realOf(file);
    // With no shared memory below there is nothing to unmap, so success is the right answer,
    // unlike for mapping or locking.
    return real->pMethods->iVersion >= 2 ? real->pMethods->xShmUnmap(real, deleteFlag) : SQLITE_OK;
}
int cappedFetch(sqlite3_file *file, sqlite3_int64 offset, int amount, void **out)
{
    sqlite3_file *real = realOf(file);
    // Before version 3 there are no mapped reads. Success with a null pointer tells SQLite to use
    // xRead instead.
    if (real->pMethods->iVersion >= 3)
        return real->pMethods->xFetch(real, offset, amount, out);
    *out = nullptr;
    return SQLITE_OK;
}
int cappedUnfetch(sqlite3_file *file, sqlite3_int64 offset, void *pointer)
{
    sqlite3_file *real = realOf(file);
    return real->pMethods->iVersion >= 3 ? real->pMethods->xUnfetch(real, offset, pointer) : SQLITE_OK;
}

// Builds the wrapper in memory that SQLite provides: header first, inner file directly behind it.
// This relies on szOsFile covering both parts.
int cappedOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *f = reinterpret_cast<CappedFile *>(file);
    f->real = reinterpret_cast<sqlite3_file *>(f + 1);
    // Covers temporary databases, their journals, transient tables and statement journals. The
    // main database, its journal and its WAL file carry other flags and stay uncapped.
    f->capped = (flags & (SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB
                          | SQLITE_OPEN_SUBJOURNAL))
                != 0;
    f->base.pMethods = nullptr;
    const int rc = realVfs->xOpen(realVfs, name, f->real, flags, outFlags);
    // SQLite calls xClose even after a failed open if pMethods is set. Following the inner file's
    // state gets it closed exactly when it needs to be.
    if (f->real->pMethods)
        f->base.pMethods = &cappedMethods;
    return rc;
}

// The VFS callbacks ignore their first argument, which is the wrapper, and pass `realVfs`, since
// the system layer expects its own object.
int vfsDelete(sqlite3_vfs *, const char *name, int syncDir) { return realVfs->xDelete(realVfs, name, syncDir); }
int vfsAccess(sqlite3_vfs *, const char *name, int flags, int *out) { return realVfs->xAccess(realVfs, name, flags, out); }
int vfsFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return realVfs->xFullPathname(realVfs, name, size, out);
}
int vfsRandomness(sqlite3_vfs *, int size, char *out) { return realVfs->xRandomness(realVfs, size, out); }
int vfsSleep(sqlite3_vfs *, int micro) { return realVfs->xSleep(realVfs, micro); }
int vfsCurrentTime(sqlite3_vfs *, double *out) { return realVfs->xCurrentTime(realVfs, out); }
int vfsGetLastError(sqlite3_vfs *, int size, char *out)
{
    return realVfs->xGetLastError ? realVfs->xGetLastError(realVfs, size, out) : 0;
}

bool registerVfs()
{
    static std::once_flag once;
    static bool registered = false;
    // Runs once per process. A failure is remembered as well: `registered` stays false and every
    // later select() returns early.
    std::call_once(once, [] {
        if (sqlite3_initialize() != SQLITE_OK)
            return;
        realVfs = sqlite3_vfs_find(nullptr);
        if (!realVfs)
            return;
        // Announces the shared-memory and mapped-read methods set below; inner files with an older
        // table are handled in the forwarders.
        cappedMethods.iVersion = 3;
        cappedMethods.xClose = cappedClose;
        cappedMethods.xRead = cappedRead;
        cappedMethods.xWrite = cappedWrite;
        cappedMethods.xTruncate = cappedTruncate;
        cappedMethods.xSync = cappedSync;
        cappedMethods.xFileSize = cappedFileSize;
        cappedMethods.xLock = cappedLock;
        cappedMethods.xUnlock = cappedUnlock;
        cappedMethods.xCheckReservedLock = cappedCheckReservedLock;
        cappedMethods.xFileControl = cappedFileControl;
        cappedMethods.xSectorSize = cappedSectorSize;
        cappedMethods.xDeviceCharacteristics = cappedDeviceCharacteristics;
        // Shared memory and mapped reads for a database the desktop keeps in WAL mode.
        cappedMethods.xShmMap = cappedShmMap;
        cappedMethods.xShmLock = cappedShmLock;
        cappedMethods.xShmBarrier = cappedShmBarrier;
        cappedMethods.xShmUnmap = cappedShmUnmap;
        cappedMethods.xFetch = cappedFetch;
        cappedMethods.xUnfetch = cappedUnfetch;
        // SQLite keeps this pointer after registration, so the object must be static.
        static sqlite3_vfs vfs {};
        // Version 1 ends at xGetLastError, so SQLite takes the time from xCurrentTime and expects
        // none of the later members.
        vfs.iVersion = 1;
        // The size SQLite allocates for each file. Leaving out either part would let the inner
        // file write past the block.
        vfs.szOsFile = int(sizeof(CappedFile)) + realVfs->szOsFile;
        vfs.mxPathname = realVfs->mxPathname;
        vfs.zName = vfsName;
        vfs.xOpen = cappedOpen;
        vfs.xDelete = vfsDelete;
        vfs.xAccess = vfsAccess;
        vfs.xFullPathname = vfsFullPathname;
        // This layer loads no shared libraries; select() also turns extension loading off on its
        // connection.
        vfs.xDlOpen = nullptr;
        vfs.xDlError = nullptr;
        vfs.xDlSym = nullptr;
        vfs.xDlClose = nullptr;
        vfs.xRandomness = vfsRandomness;
        vfs.xSleep = vfsSleep;
        vfs.xCurrentTime = vfsCurrentTime;
        vfs.xGetLastError = vfsGetLastError;
        // The 0 keeps it from becoming the default, so other connections in the process go on
        // using the system layer unless they ask for this name.
        registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    });
    return registered;
}

// Shared between select() and the progress handler through a raw pointer, so it has to live until
// the connection is closed.
struct Watch
{
    QElapsedTimer clock;
    qint64 timeLimitMs = 0;
    qint64 maximumRowsRead = 0;
    // Null during the schema check, when only the time limit applies.
    sqlite3_stmt *statement = nullptr;
    // Tells a limit of ours from other failures, including the row limit, for which SQLite itself
    // reports no error.
    bool stopped = false;
};

// Called every few hundred steps of the query: past the time limit, or once the query
// has stepped through more rows than allowed, it ends.
int watchProgress(void *context)
{
    auto *watch = static_cast<Watch *>(context);
    qint64 rowsRead = 0;
    if (watch->statement) {
        // Adds rows stepped in full scans, sorts, and one for every 64 virtual machine steps, so
        // that work done without a full scan counts too: 100 scan steps, 1 sort and 6,400 machine
        // steps make 201. The last argument 0 leaves the counters running, so each call sees the
        // total.
        rowsRead = qint64(sqlite3_stmt_status(watch->statement, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0))
                   + qint64(sqlite3_stmt_status(watch->statement, SQLITE_STMTSTATUS_SORT, 0))
                   + qint64(sqlite3_stmt_status(watch->statement, SQLITE_STMTSTATUS_VM_STEP, 0)) / 64;
    }
    if (watch->clock.elapsed() > watch->timeLimitMs || rowsRead > watch->maximumRowsRead) {
        watch->stopped = true;
        // A non-zero result makes SQLite abandon the statement with SQLITE_INTERRUPT.
        return 1;
    }
    return 0;
}

struct Allowed
{
    QStringList tables;
};

// Only reading, and only the named tables: no other table, no attach, no pragma, no
// recursive query, no write.
int authorize(void *context, int action, const char *first, const char *, const char *, const char *)
{
    const auto *allowed = static_cast<const Allowed *>(context);
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
        return SQLITE_OK;
    // Called for each column the query refers to, with the table name in `first`. Case is ignored
    // because SQLite ignores it in table names. A denial makes the compilation fail, so no row is
    // ever read.
    case SQLITE_READ:
        return first && allowed->tables.contains(QString::fromUtf8(first), Qt::CaseInsensitive) ? SQLITE_OK
                                                                                                   : SQLITE_DENY;
    // Denying by default means that an action code not named above, or added by a newer SQLite, is
    // refused.
    default:
        return SQLITE_DENY;
    }
}

// Copies the value out, since SQLite's text and blob pointers last only until the next step. The
// explicit lengths keep embedded zero bytes, and NULL becomes an invalid QVariant.
QVariant columnValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue(qint64(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant::fromValue(sqlite3_column_double(statement, column));
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                                 sqlite3_column_bytes(statement, column));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    default:
        return QVariant();
    }
}

// Whether every name in `tables` is a real, ordinary table of the file: not a view, not
// a virtual table, and no trigger is attached to it.
bool onlyRealTables(sqlite3 *db, const QStringList &tables)
{
    sqlite3_stmt *statement = nullptr;
    // Matching tbl_name as well brings in the indexes and triggers that belong to the table, not
    // just the entry of that name.
    const char *query = "SELECT type, sql FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE OR tbl_name = ?1 COLLATE NOCASE;";
    if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) != SQLITE_OK)
        return false;
    bool real = true;
    for (const QString &table : tables) {
        const QByteArray name = table.toUtf8();
        // One compiled statement serves all names; it must be reset before a new name can be
        // bound.
        sqlite3_reset(statement);
        sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        int tablesSeen = 0;
        int rc = SQLITE_ROW;
        while (real && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
            const QByteArray type(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
            // Virtual tables also have the type "table", so only the SQL text tells them apart.
            // Spacing and case are evened out first. Automatic indexes have no SQL, which gives an
            // empty text here.
            const QByteArray sql = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1))).simplified().toUpper();
            if (type == "table" && !sql.startsWith("CREATE VIRTUAL"))
                ++tablesSeen;
            else if (type != "index")
                real = false; // a view, a trigger or a virtual table under the name
        }
        // Exactly one table must be found and the listing must reach its end. A table with two
        // indexes gives three rows and a count of 1; a missing table gives 0 and fails, as does a
        // listing cut short by the progress handler.
        if (rc != SQLITE_DONE || tablesSeen != 1)
            real = false;
        if (!real)
            break;
    }
    sqlite3_finalize(statement);
    return real;
}

} // namespace

Result select(const QString &path, const QStringList &tables, const QByteArray &sql, const Limits &limits)
{
    Result result;
    // Only a regular file of a sane size; a link or a FIFO is never opened.
    struct stat st {};
    // lstat does not follow links, so a link fails the regular-file test. Like the other early
    // returns that set no outcome, this one leaves the value Result starts with.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)
        || st.st_size > limits.maximumFileBytes || !registerVfs())
        return result;
    temporaryCap.store(limits.maximumTemporaryBytes);
    // Encoding keeps characters of the path out of the URI syntax: "a?b.db" becomes "a%3Fb.db",
    // and its tail is not taken for options. With immutable=1 SQLite uses no locks and looks for
    // no changes, so the file must not change meanwhile.
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/") + "?mode=ro"
                           + (limits.immutable ? QByteArray("&immutable=1") : QByteArray());
    sqlite3 *db = nullptr;
    // NOMUTEX fits because the connection never leaves this call. The last argument routes all
    // file access through the capping layer.
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, vfsName)
        != SQLITE_OK) {
        // A failed open usually still yields a handle that has to be closed; closing null does
        // nothing.
        sqlite3_close(db);
        return result;
    }
    // These settings come before any SQL is run, so they already hold when the schema is first
    // read.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    // Bounds a single string, blob or row to 16 MiB; a longer one makes the step fail and ends as
    // unreadable.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 16 * 1024 * 1024);
    sqlite3_exec(db, "PRAGMA temp_store = FILE;", nullptr, nullptr, nullptr);
    if (!limits.immutable)
        sqlite3_busy_timeout(db, limits.busyTimeoutMs);

    Watch watch;
    watch.timeLimitMs = limits.timeLimitMs;
    watch.maximumRowsRead = limits.maximumRowsRead;
    watch.clock.start();
    // Installed ahead of the schema check, because a crafted or damaged schema can take long as
    // well; both share one clock.
    sqlite3_progress_handler(db, 200, watchProgress, &watch);

    if (!onlyRealTables(db, tables)) {
        // A check stopped by the time limit also returns false, so `stopped` decides which of the
        // two outcomes is true.
        result.outcome = watch.stopped ? Outcome::limitReached : Outcome::notARealTable;
        sqlite3_close(db);
        return result;
    }
    Allowed allowed {tables};
    // Only now, since the check above reads sqlite_schema, which need not be among the allowed
    // tables. `allowed` must outlive the connection's use of it.
    sqlite3_set_authorizer(db, authorize, &allowed);
    sqlite3_stmt *statement = nullptr;
    // Empty SQL or a mere comment compiles without error but yields no statement. Only the first
    // statement in `sql` is compiled; text after it is ignored.
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK || !statement) {
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return result;
    }
    watch.statement = statement;
    const int columns = sqlite3_column_count(statement);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        // Reached only when another row exists. With a maximum of 2, a result of exactly 2 rows
        // ends normally, and a third marks the query as stopped.
        if (result.rows.size() >= limits.maximumRows) {
            watch.stopped = true;
            break;
        }
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(columnValue(statement, c));
        result.rows.append(std::move(row));
    }
    // Cleared before the statement is freed, so that the progress handler can never query a dead
    // one.
    watch.statement = nullptr;
    sqlite3_finalize(statement);
    // Has to follow the finalize: sqlite3_close refuses a connection that still has open
    // statements.
    sqlite3_close(db);
    // A read that stopped part way (a limit, a lock, damage) gives nothing rather than a part.
    if (watch.stopped || rc == SQLITE_INTERRUPT || rc == SQLITE_FULL) {
        // `stopped` is tested first because leaving at the row limit keeps `rc` at SQLITE_ROW,
        // which the next branch would call unreadable.
        result.rows.clear();
        result.outcome = Outcome::limitReached;
    } else if (rc != SQLITE_DONE) {
        result.rows.clear();
        result.outcome = Outcome::unreadable;
    } else {
        // The query ran to its end; having no rows is a valid result and still ok.
        result.outcome = Outcome::ok;
    }
    return result;
}

} // namespace UntrustedDatabase
