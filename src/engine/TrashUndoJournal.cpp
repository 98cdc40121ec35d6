/*
 * Records moves to the Trash as lines appended to one file that several running copies of the
 * program may share. A move is announced by begin and closed by done or abandon, or is written in
 * one step by made; ticketFor groups moves into batches by label and pause. compact later drops
 * the lines that are no longer needed. Within the process m_mutex guards the state, and the
 * private helpers that use members rely on their caller holding it. Between processes, appending
 * takes a shared file lock and compacting an exclusive one, while a locked marker file shows which
 * sessions are still running.
 */
#include "engine/TrashUndoJournal.h"

#include "engine/TrashUndo.h"
#include "platform/Clock.h"
#include "platform/FileLock.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using PrivateFile::writeAll;
using TrashUndoFormat::JournalLine;

} // namespace

// The number stays in m_inFlight until the ticket goes to done or abandon, and for that long
// compact keeps the line written here. The ticket is returned even when the line could not be
// written.
TrashUndoJournal::Ticket TrashUndoJournal::begin(const QString &original, const QString &label)
{
    QMutexLocker lock(&m_mutex);
    Ticket ticket = ticketFor(label);
    m_inFlight.insert(ticket.move);
    append(JournalLine{m_session, ticket.move, ticket.batch, ticket.label, ticket.date, original, {}});
    return ticket;
}

// Writes a second line with the same move number, now with the destination. The line from begin
// then no longer counts as in progress and goes at the next compact.
void TrashUndoJournal::done(const Ticket &ticket, const QString &original, const QString &trashed, qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    append(JournalLine{m_session, ticket.move, ticket.batch, ticket.label, ticket.date, original, trashed, bytes});
    m_inFlight.remove(ticket.move);
    moveEnded(ticket);
}

// Writes nothing: the line from begin stays in the file until compact finds its number no longer
// in flight.
void TrashUndoJournal::abandon(const Ticket &ticket)
{
    QMutexLocker lock(&m_mutex);
    m_inFlight.remove(ticket.move);
    moveEnded(ticket);
}

TrashUndoJournal::Ticket TrashUndoJournal::made(const QString &original, const QString &trashed, const QString &label,
                                                qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    const Ticket ticket = ticketFor(label);
    append(JournalLine{m_session, ticket.move, ticket.batch, ticket.label, ticket.date, original, trashed, bytes});
    return ticket;
}

QUuid TrashUndoJournal::openBatch(const QString &label)
{
    QMutexLocker lock(&m_mutex);
    return m_current && m_current->label == label ? m_current->batch : QUuid();
}

// `freed` must not be negative, since encodeLine recognises a count line by that alone.
void TrashUndoJournal::counted(const QUuid &batch, qint64 freed, qint64 items)
{
    QMutexLocker lock(&m_mutex);
    JournalLine line;
    line.session = m_session;
    line.batch = batch;
    line.freed = freed;
    line.items = items;
    append(line);
    if (m_current && m_current->batch == batch)
        m_current.reset();
}

void TrashUndoJournal::endBatch(const QUuid &batch)
{
    QMutexLocker lock(&m_mutex);
    if (m_current && (batch.isNull() || m_current->batch == batch))
        m_current.reset();
}

// A journal that cannot be read, or exceeds the cap, gives empty text; the session is returned
// either way.
std::pair<QByteArray, QString> TrashUndoJournal::contents()
{
    QMutexLocker lock(&m_mutex);
    const PrivateFile::ReadResult file = PrivateFile::read(TrashUndo::journalPath(), TrashUndo::maximumJournalBytes);
    return {file.ok() ? withoutOtherRuns(file.data) : QByteArray(), m_session};
}

void TrashUndoJournal::compact(const std::function<bool(const JournalLine &)> &held)
{
    QMutexLocker lock(&m_mutex);
    const QString path = TrashUndo::journalPath();
    // No other copy appends between the read and the rename.
    const FileLock journalLock(path);
    const PrivateFile::ReadResult file = PrivateFile::read(path, TrashUndo::maximumJournalBytes);
    if (file.status == PrivateFile::ReadStatus::missing)
        return;
    QByteArray kept;
    if (file.ok()) {
        // Each session is asked about once: sessionRunning opens and locks a file and may delete
        // it, and all lines of one run must get the same answer.
        QHash<QString, bool> running;
        for (const QByteArray &text : file.data.split('\n')) {
            const std::optional<JournalLine> line = TrashUndoFormat::decodeLine(text);
            if (!line)
                continue;
            if (line->session != m_session) {
                // Another copy's run: kept while it runs, dropped once it ended (its
                // lines were taken into the log at this run's start).
                auto known = running.constFind(line->session);
                if (known == running.constEnd())
                    known = running.insert(line->session, sessionRunning(line->session));
                if (*known)
                    kept += text + '\n';
                continue;
            }
            // After move 7 was begun and done, its first line is dropped because 7 is not in
            // flight, while its second stays until `held` confirms it. Count lines follow `held`
            // too.
            const bool needed = line->isCount()           ? !held(*line)
                                : line->trashed.isEmpty() ? m_inFlight.contains(line->move)
                                                          : !held(*line);
            if (needed)
                kept += text + '\n';
        }
    }
    // The descriptor would go on pointing at the old file after the replacement, and later lines
    // would be lost with it. The next append opens the new file.
    closeFile();
    if (!Folders::ensureProgramFolder())
        return;
    PrivateFile::replace(path, kept, 0600);
}

void TrashUndoJournal::flush()
{
    QMutexLocker lock(&m_mutex);
    if (m_fd >= 0 && m_unsynced > 0)
        ::fdatasync(m_fd);
    m_unsynced = 0;
}

void TrashUndoJournal::reset()
{
    QMutexLocker lock(&m_mutex);
    closeFile();
    // The marker's name is removed while its lock is still held, so no other copy finds it there
    // unlocked. The path needs m_markedSession, which is cleared only afterwards.
    if (m_sessionFd >= 0) {
        ::unlink(QFile::encodeName(sessionMarkerPath(m_markedSession)).constData());
        ::close(m_sessionFd);
        m_sessionFd = -1;
        m_markedSession.clear();
    }
    m_current.reset();
    m_inFlight.clear();
    m_session = newSession();
}

TrashUndoJournal &TrashUndoJournal::instance()
{
    static TrashUndoJournal journal;
    return journal;
}

// The result must match the pattern in sessionRunning, or other copies would take this run for
// ended. A random value of 71 and process id 4321 give "1z-4321"; 64 bits need at most 13 digits
// in base 36.
QString TrashUndoJournal::newSession()
{
    return QString::number(QRandomGenerator::global()->generate64(), 36) + '-'
           + QString::number(QCoreApplication::applicationPid());
}

TrashUndoJournal::Ticket TrashUndoJournal::ticketFor(const QString &label)
{
    const QDateTime now = Clock::now();
    // A pause of exactly commitDelayMs already starts a new batch, and so does a clock set back,
    // which makes the difference negative. Without a current batch the test ends before
    // m_lastMove, still unset at the first move, is used.
    if (!m_current || m_current->label != label || m_lastMove.msecsTo(now) >= TrashUndo::commitDelayMs
        || m_lastMove.msecsTo(now) < 0)
        m_current = Ticket{0, QUuid::createUuid(), label, now};
    m_lastMove = now;
    // Only the copy gets a number; m_current keeps 0 and lends its batch, label and start date to
    // each move that joins.
    Ticket ticket = *m_current;
    ticket.move = m_nextMove++;
    return ticket;
}

// A slow move from an earlier batch must not lengthen the pause allowed to the current one, hence
// the comparison.
void TrashUndoJournal::moveEnded(const Ticket &ticket)
{
    if (m_current && m_current->batch == ticket.batch)
        m_lastMove = Clock::now();
}

void TrashUndoJournal::append(const JournalLine &line)
{
    // Other copies append beside this one; none rewrites the journal meanwhile.
    const FileLock journalLock(TrashUndo::journalPath(), FileLock::shared);
    if (!ensureOpen())
        return;
    // Closing sends the next append through ensureOpen, which ends a half-written line before
    // anything follows it. The failed line itself is not retried.
    if (!writeAll(m_fd, TrashUndoFormat::encodeLine(line))) {
        closeFile();
        return;
    }
    if (++m_unsynced >= TrashUndo::journalLinesPerSync) {
        ::fdatasync(m_fd);
        m_unsynced = 0;
    }
}

// Compares device and inode, because another copy's compact puts a new file under the same name.
// lstat looks at a link itself, so a link there does not match.
bool TrashUndoJournal::stillOpen(const QByteArray &encoded) const
{
    struct stat byName {};
    struct stat open {};
    return ::lstat(encoded.constData(), &byName) == 0 && ::fstat(m_fd, &open) == 0 && byName.st_dev == open.st_dev
           && byName.st_ino == open.st_ino;
}

int TrashUndoJournal::openForAppending(const QByteArray &encoded, bool create)
{
    // O_APPEND places each write at the current end even when other copies have written meanwhile,
    // and O_NONBLOCK keeps the open from waiting on a FIFO.
    const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT : 0);
    const int fd = ::open(encoded.constData(), flags, 0600);
    if (fd < 0)
        return -1;
    struct stat st {};
    // A second hard link would mean that appending here also changes a file known by another name.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool TrashUndoJournal::ensureOpen()
{
    const QString path = TrashUndo::journalPath();
    const QByteArray encoded = QFile::encodeName(path);
    if (m_fd >= 0 && path == m_path && stillOpen(encoded))
        return true;
    closeFile();
    if (!Folders::ensureProgramFolder())
        return false;
    int fd = openForAppending(encoded, true);
    if (fd < 0) {
        // A link, a FIFO or a second name of some other file: replaced, never followed.
        struct stat st {};
        if (::lstat(encoded.constData(), &st) != 0 || S_ISDIR(st.st_mode))
            return false;
        // Only a regular file's text is carried over; a link or a FIFO is replaced by an empty
        // journal.
        QByteArray kept;
        if (S_ISREG(st.st_mode)) {
            const PrivateFile::ReadResult old = PrivateFile::read(path, TrashUndo::maximumJournalBytes);
            if (old.ok())
                kept = old.data;
        }
        if (!PrivateFile::replace(path, kept, 0600))
            return false;
        fd = openForAppending(encoded, false);
        if (fd < 0)
            return false;
    }
    ::fchmod(fd, 0600);
    // A line cut short by the end of an earlier run is ended, so that the next one
    // stands on its own.
    struct stat st {};
    // Preset to a line break so that an empty file or a failed read adds nothing. A second
    // descriptor is needed because `fd` is write-only.
    char last = '\n';
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        const int reader = ::open(encoded.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (reader >= 0) {
            if (::pread(reader, &last, 1, st.st_size - 1) != 1)
                last = '\n';
            ::close(reader);
        }
    }
    if (last != '\n')
        writeAll(fd, "\n");
    // The marker comes before this session's first line; otherwise another copy could read that
    // line and take the run for ended.
    markSessionRunning();
    m_fd = fd;
    m_path = path;
    m_unsynced = 0;
    return true;
}

void TrashUndoJournal::closeFile()
{
    if (m_fd >= 0) {
        if (m_unsynced > 0)
            ::fdatasync(m_fd);
        ::close(m_fd);
    }
    m_fd = -1;
    m_unsynced = 0;
}

QString TrashUndoJournal::sessionMarkerPath(const QString &session)
{
    return Folders::programFile(QStringLiteral("sessions/") + session);
}

void TrashUndoJournal::markSessionRunning()
{
    if (m_sessionFd >= 0 && m_markedSession == m_session)
        return;
    const QString folder = Folders::programFile(QStringLiteral("sessions"));
    if (!Folders::makePrivateFolder(folder, 0700))
        return;
    const QByteArray path = QFile::encodeName(sessionMarkerPath(m_session));
    // A copy that finds the marker unlocked removes it: the lock is taken on the name
    // that is still there.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        struct stat byName {};
        struct stat open {};
        // If another copy removes the name between open and flock, the lock is on a file nobody
        // can find. The inode comparison notices this, and the next attempt creates the marker
        // again. The descriptor then stays open, as closing it would release the lock.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &open) == 0 && ::lstat(path.constData(), &byName) == 0
            && open.st_dev == byName.st_dev && open.st_ino == byName.st_ino) {
            m_sessionFd = fd;
            m_markedSession = m_session;
            return;
        }
        ::close(fd);
    }
}

// Not a pure query: it deletes the marker of a run that has ended. Callers ask only about sessions
// other than their own.
bool TrashUndoJournal::sessionRunning(const QString &session)
{
    // The session is read from the journal: only the form this program writes names a file.
    static const QRegularExpression form(QStringLiteral("^[0-9a-z]{1,16}-[0-9]{1,10}$"));
    // A session with a slash or a dot, such as "../x", fails here and counts as ended, so it never
    // becomes part of a path.
    if (!form.match(session).hasMatch())
        return false;
    const QByteArray path = QFile::encodeName(sessionMarkerPath(session));
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // A running copy holds an exclusive lock, so a shared request fails with EWOULDBLOCK. Two
    // copies checking at once both get the shared lock and do not mistake each other for the run.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!held)
        ::unlink(path.constData()); // the run ended without removing it
    ::close(fd);
    return held;
}

// The opposite choice to compact: lines of other running copies are left out, while those of ended
// runs, of this run and undecodable ones stay. Text ending in a line break splits into a last
// empty piece, which is skipped.
QByteArray TrashUndoJournal::withoutOtherRuns(const QByteArray &text) const
{
    QByteArray kept;
    QHash<QString, bool> running;
    for (const QByteArray &raw : text.split('\n')) {
        const std::optional<JournalLine> line = TrashUndoFormat::decodeLine(raw);
        if (line && line->session != m_session) {
            auto known = running.constFind(line->session);
            if (known == running.constEnd())
                known = running.insert(line->session, sessionRunning(line->session));
            if (*known)
                continue;
        }
        if (!raw.isEmpty())
            kept += raw + '\n';
    }
    return kept;
}
