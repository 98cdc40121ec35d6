#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QQmlEngine>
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

    bool operator==(const TrashUndoEntry &) const = default;
};

// One undoable batch of moves made under one label.
struct TrashUndoOperation
{
    QUuid id;
    QString label;
    QDateTime date;
    QList<TrashUndoEntry> entries;

    bool operator==(const TrashUndoOperation &) const = default;
};

// Every move to the Trash that the cleanup modules make goes through moveToTrash().
// Moves in quick succession under one label are gathered into a batch; a batch becomes
// one undoable operation, kept (the newest ten) in "trash-undo.json" in the program's
// folder. undoLast() puts the items of the newest operation back where they were.
//
// The store lives on the main thread. The log file is outside input: an entry is
// restored only when its Trash path lies directly in a Trash "files" folder of this
// user and its original path is absolute, normalised and not protected, and moving
// back never replaces anything that took the item's place.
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
        QString label;
        QDateTime date;
        QList<TrashUndoEntry> entries;
    };

    static constexpr int maximumOperations = 10;
    static constexpr int maximumEntries = 5000;
    // A batch is committed this long after its last move…
    static constexpr qint64 commitDelayMs = 2500;
    // …or when a move comes this long after the batch's first one.
    static constexpr qint64 batchWindowMs = 20000;
    // An operation with more entries is put back on a worker thread.
    static constexpr int maximumEntriesOnCallingThread = 64;

    static TrashUndo &shared();
    static TrashUndo *create(QQmlEngine *, QJSEngine *);
    // Tests only: forget the single instance (its pending batch is dropped).
    static void resetShared();

    // Moves the item to the Trash; callable from any thread. True when it moved. The
    // move is recorded on the main thread under `label` once it runs its events.
    // Protected locations are refused (false).
    static bool moveToTrash(const QString &path, const QString &label);

    // Puts back the items of the newest operation (a pending batch is committed and
    // undone first) and returns the result text, also published as `message`. An
    // operation of more than maximumEntriesOnCallingThread entries is put back on a
    // worker thread: the call then returns an empty text at once, `undoing` is true
    // until it is done, and the result comes as `message` and undoFinished(). While
    // an undo runs, another call does nothing.
    Q_INVOKABLE QString undoLast();
    bool isUndoing() const { return m_undoing; }

    const QList<TrashUndoOperation> &operations() const { return m_operations; }
    std::optional<TrashUndoOperation> lastOperation() const;
    const std::optional<Pending> &pending() const { return m_pending; }
    QString message() const { return m_message; }
    bool canUndo() const
    {
        return !m_undoing && (!m_operations.isEmpty() || (m_pending && !m_pending->entries.isEmpty()));
    }
    QString storePath() const { return m_storePath; }

    // Records one move made by moveToTrash (main thread).
    void record(const QString &original, const QString &trashed, const QString &label);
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
    void save();
    void load();
    enum class Restore { restored, failed };
    static Restore restore(const TrashUndoEntry &entry, const QStringList &trashFolders);
    // Restores newest first; the restored and failed counts.
    static std::pair<int, int> restoreAll(const QList<TrashUndoEntry> &entries, const QStringList &trashFolders);
    QString finishUndo(const QUuid &operationId, int restored, int failed);
    static void removeTrashRecord(const TrashUndoEntry &entry);

    QList<TrashUndoOperation> m_operations;
    QString m_message;
    std::optional<Pending> m_pending;
    QDateTime m_commitDue;
    QTimer m_commitTimer;
    QString m_storePath;
    bool m_publishedCanUndo = false;
    bool m_undoing = false;
};
