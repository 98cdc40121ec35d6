#pragma once

#include "engine/TrashUndoFormat.h"

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <utility>

// The journal of moves, shared by every thread that moves items to the Trash. Lines are
// appended through a descriptor opened without following a link; whatever else has the
// journal's name is replaced by a journal of its own.
class TrashUndoJournal
{
public:
    struct Ticket
    {
        qint64 move = 0;
        QUuid batch;
        QString label;
        QDateTime date;
    };

    // Writes that `original` is about to be moved, in the batch of `label`.
    Ticket begin(const QString &original, const QString &label);

    // Writes where the item went.
    void done(const Ticket &ticket, const QString &original, const QString &trashed, qint64 bytes);

    // The move did not happen (or left no trace to undo).
    void abandon(const Ticket &ticket);

    // A move already made, written at once.
    Ticket made(const QString &original, const QString &trashed, const QString &label, qint64 bytes);

    // The open batch of `label`: the one the last move joined, when it was under this
    // label and no batch was ended since; null otherwise.
    QUuid openBatch(const QString &label);

    // Writes the counted figures of `batch`, which ends it.
    void counted(const QUuid &batch, qint64 freed, qint64 items);

    // The next move starts a new batch (only when `batch` is the current one, or always
    // when it is null).
    void endBatch(const QUuid &batch = QUuid());

    // The journal's text, read without following a link and with a size cap; with this
    // run's session, whose lines the running store records itself.
    std::pair<QByteArray, QString> contents();

    // Rewrites the journal with only the lines the store may still need: this run's
    // moves in progress, and this run's made moves that `held` says the log does not
    // hold yet. Called after the log was saved.
    void compact(const std::function<bool(const TrashUndoFormat::JournalLine &)> &held);

    void flush();

    // As if the program ended: the file is closed, the next lines belong to a new run.
    void reset();

    static TrashUndoJournal &instance();

private:
    static QString newSession();

    Ticket ticketFor(const QString &label);

    // The pause before the next move counts from the end of this one: a move that takes
    // long (a large item copied to another volume's Trash) does not split its clean.
    void moveEnded(const Ticket &ticket);

    void append(const TrashUndoFormat::JournalLine &line);

    // Whether the name still leads to the file that is open.
    bool stillOpen(const QByteArray &encoded) const;

    static int openForAppending(const QByteArray &encoded, bool create);

    bool ensureOpen();

    void closeFile();

    // Another copy of the program on this home keeps its own run's lines in the same
    // journal: while that copy runs, they are neither compacted away nor taken for the
    // lines of a run that ended. A run marks itself with a locked file named after its
    // session in the "sessions" folder; the kernel drops the lock when the run ends.
    void markSessionRunning();
    static QString sessionMarkerPath(const QString &session);
    static bool sessionRunning(const QString &session);
    // The lines that are not another running copy's.
    QByteArray withoutOtherRuns(const QByteArray &text) const;

    QMutex m_mutex;
    int m_fd = -1;
    // The journal's lock file (shared while a line is appended, exclusive while the
    // journal is rewritten) and this run's session marker.
    int m_lockFd = -1;
    int m_sessionFd = -1;
    QString m_markedSession;
    QString m_path;
    int m_unsynced = 0;
    QString m_session = newSession();
    std::optional<Ticket> m_current;
    QDateTime m_lastMove;
    qint64 m_nextMove = 1;
    QSet<qint64> m_inFlight;
};
