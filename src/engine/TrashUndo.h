#pragma once

#include "settings/LocalizedText.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QSet>
#include <QHash>
#include <QTimer>
#include <QUuid>
#include <QVariantList>
#include <optional>
#include <utility>

// One item moved to the Trash: where it was and where it now lies.
struct TrashUndoEntry
{
    QString original;
    QString trashed;
    // The allocated bytes the item held when it was moved; -1 when not known.
    qint64 bytes = -1;

    bool operator==(const TrashUndoEntry &) const = default;
};

// One undoable batch of moves made under one label.
struct TrashUndoOperation
{
    QUuid id;
    // What made the moves, as a table key ("module.Clean Folders") that is shown in the
    // language in use (LocalizedText::named); a log of an earlier version holds the
    // title itself, shown as it is.
    QString label;
    QDateTime date;
    QList<TrashUndoEntry> entries;
    // What the cleanup statistics counted for this batch (see TrashUndo::countBatch);
    // -1 when the batch was not counted.
    qint64 freed = -1;
    qint64 items = -1;

    bool counted() const { return freed >= 0; }
    bool operator==(const TrashUndoOperation &) const = default;
};

// Every move to the Trash that the cleanup modules make goes through moveToTrash().
// Moves under one label (a table key, the same in every language) that follow each other
// with gaps shorter than commitDelayMs are gathered into one batch, whatever its size; a
// batch becomes one undoable operation, kept (the newest ten) in "trash-undo.json" in the
// program's folder. undoLast() puts the items of the newest operation back where they
// were and says which operation it was.
//
// A cleanup module that counts its clean in the statistics tells the store so
// (countBatch): the batch keeps the counted figures, an undo takes back out of the
// statistics what it restored, and emptying or shredding the Trash does not count the
// batch's items a second time (countedTrashItems).
//
// Each move is written to a journal ("trash-undo.journal" beside the log) before it is
// made and again once it is done, so that a move survives the end of the program even
// before its batch reaches the log; the next start adds what the journal holds to the
// log. A journalled move that never happened is dropped then.
//
// The store lives on the main thread. The log and the journal are outside input: an
// entry is restored only when its Trash path lies directly in a Trash "files" folder
// of this user and its original path is absolute, normalised and not protected, and
// moving back never replaces anything that took the item's place.
class TrashUndo : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QVariantList operations READ operationsForView NOTIFY operationsChanged)
    Q_PROPERTY(QVariantMap lastOperation READ lastOperationForView NOTIFY operationsChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool undoing READ isUndoing NOTIFY undoingChanged)

public:
    // The batch being collected, not yet an operation.
    struct Pending
    {
        QUuid id;
        QString label;
        QDateTime date;
        QList<TrashUndoEntry> entries;
        qint64 freed = -1;
        qint64 items = -1;
    };

    static constexpr int maximumOperations = 10;
    // Older operations are kept only while all kept operations together hold at most
    // this many entries; the newest one is kept whole whatever its size.
    static constexpr int maximumStoredEntries = 50000;
    // A batch is committed this long after its last move; a move that comes later
    // starts a new batch.
    static constexpr qint64 commitDelayMs = 2500;
    // The journal is flushed to disk after this many lines (and at every commit).
    static constexpr int journalLinesPerSync = 32;
    // A journal larger than this is not one this program wrote.
    static constexpr qint64 maximumJournalBytes = 256LL * 1024 * 1024;
    // An operation with more entries is put back on a worker thread.
    static constexpr int maximumEntriesOnCallingThread = 64;

    static TrashUndo &shared();
    static TrashUndo *create(QQmlEngine *, QJSEngine *);
    // Tests only: forget the single instance (its pending batch is dropped) and close
    // the journal, as if the program had ended; the next instance recovers what the
    // journal holds.
    static void resetShared();

    // Moves the item to the Trash; callable from any thread. True when it moved. The
    // move is journalled before it is made and recorded on the main thread under
    // `label`: at once when called there, else once it runs its events. Protected locations are refused (false). The
    // entry keeps the item's allocated size (trashAllocatedSize), measured
    // right before the move.
    static bool moveToTrash(const QString &path, const QString &label);

    // The newest batch of moves under `label` was counted in the cleanup statistics
    // as `freed` bytes and `items` items (main thread; ProgressTracker::record with a
    // label calls it). The batch ends here: the next move starts a new one. Nothing
    // happens when no batch of that label is open.
    void countBatch(const QString &label, qint64 freed, qint64 items);
    // The Trash paths of the items whose bytes the statistics counted when they were
    // moved there; callable from any thread (without a store yet, read from the log).
    static QSet<QString> countedTrashItems();
    // Drops from the operations the items that are no longer in the Trash (it was
    // emptied), and the operations left with none: Undo is no longer offered for what it
    // can no longer bring back. Main thread.
    void forgetEmptied();

    // Puts back the items of the newest operation (a pending batch is committed and
    // undone first) and returns the result text, also published as `message`. An
    // operation of more than maximumEntriesOnCallingThread entries is put back on a
    // worker thread: the call then returns an empty text at once, `undoing` is true
    // until it is done, and the result comes as `message` and undoFinished(). While
    // an undo runs, another call does nothing.
    Q_INVOKABLE QString undoLast();
    // The newest batch still to undo that moved `original` (its id, or an empty text):
    // read when a removal's result arrives, it names that removal's batch.
    Q_INVOKABLE QString batchMoving(const QString &original) const;
    // Whether the batch is still to undo (false once it was undone).
    Q_INVOKABLE bool holdsBatch(const QString &batch) const;
    // Whether the batch is the one undoLast() would take back: a screen offers Undo for
    // its own removal only while no other removal came after it.
    Q_INVOKABLE bool isLastBatch(const QString &batch) const;
    bool isUndoing() const { return m_undoing; }

    const QList<TrashUndoOperation> &operations() const { return m_operations; }
    std::optional<TrashUndoOperation> lastOperation() const;
    const std::optional<Pending> &pending() const { return m_pending; }
    // The last undo's result, in the language in use when read.
    QString message() const { return m_message.text(); }
    bool canUndo() const
    {
        return !m_undoing && (!m_operations.isEmpty() || (m_pending && !m_pending->entries.isEmpty()));
    }
    QString storePath() const { return m_storePath; }
    static QString journalPath();

    // Records one move made without moveToTrash (main thread); it is journalled first.
    void record(const QString &original, const QString &trashed, const QString &label, qint64 bytes = -1);
    // Turns the pending batch into an operation and saves the log.
    void commitPending();
    // Commits the pending batch when its commit time has come (by Clock::now()). The
    // commit timer calls it; tests call it after moving a fake clock.
    void commitIfDue();
    // Whether a commit is waiting, and when it is due.
    bool isCommitScheduled() const { return m_commitDue.isValid(); }
    QDateTime commitDue() const { return m_commitDue; }

    // The log's JSON text and its reader (nullopt when the text is not a valid log).
    static QByteArray encode(const QList<TrashUndoOperation> &operations);
    static std::optional<QList<TrashUndoOperation>> decode(const QByteArray &json);

    // The Trash folders ("…/Trash", "…/.Trash-1000", "…/.Trash/1000") of this user
    // whose "files" folder may hold a restorable item.
    static QStringList userTrashFolders();
    // Whether an entry read from the log may be acted on.
    static bool isRestorable(const TrashUndoEntry &entry, const QStringList &trashFolders);

    QVariantList operationsForView() const;
    QVariantMap lastOperationForView() const;

Q_SIGNALS:
    void operationsChanged();
    void canUndoChanged();
    void messageChanged();
    void undoingChanged();
    // An undo is done; `message` holds its text.
    void undoFinished(const QString &message);

private:
    TrashUndo();
    void scheduleCommit();
    void publishCanUndo();
    // Adds a journalled move to its batch: the pending one, a committed operation of
    // the same id, or a new pending batch.
    void recordMove(const QUuid &batch, const QString &label, const QDateTime &date, const TrashUndoEntry &entry);
    void trimOperations();
    // Saves the log; then the journal drops what the log holds.
    void save();
    // Takes in what another copy of the program changed in the log since this copy last
    // read or wrote it: operations it added join, operations it removed go. True when
    // the list changed. The caller holds the log's lock.
    bool mergeStoredLocked();
    // Rewrites the journal without what the log holds.
    void compactJournal();
    void load();
    // Adds the moves that the journal of an earlier run holds and the log does not.
    bool recoverJournal();
    // alreadyBack: an undo cut short had put the item back, only its Trash record stayed.
    enum class Restore { restored, failed, gone, alreadyBack };
    static Restore restore(const TrashUndoEntry &entry, const QStringList &trashFolders);
    struct Counts
    {
        int restored = 0;
        int failed = 0;
        int gone = 0; // no longer in the Trash
        int alreadyBack = 0; // put back by an earlier undo that was cut short
        qint64 restoredBytes = 0; // the known sizes of the restored entries, those already back included
    };
    // Restores newest first.
    static Counts restoreAll(const QList<TrashUndoEntry> &entries, const QStringList &trashFolders);
    QString finishUndo(const TrashUndoOperation &operation, const Counts &counts);
    // Gives a batch its counted figures, wherever it is now.
    void applyCount(const QUuid &batch, qint64 freed, qint64 items);
    // Publishes the Trash paths of the counted operations to countedTrashItems().
    void publishCounted();
    static void removeTrashRecord(const TrashUndoEntry &entry);

    QList<TrashUndoOperation> m_operations;
    // The ids in the log as this copy last read or wrote it.
    QSet<QUuid> m_storedIds;
    LocalizedText m_message;
    std::optional<Pending> m_pending;
    QDateTime m_commitDue;
    QTimer m_commitTimer;
    QString m_storePath;
    bool m_publishedCanUndo = false;
    bool m_undoing = false;
    // A committed operation got entries that are not saved yet.
    bool m_dirty = false;
    // Counts of batches whose moves have not reached the main thread yet.
    QHash<QUuid, std::pair<qint64, qint64>> m_unplacedCounts;
};
