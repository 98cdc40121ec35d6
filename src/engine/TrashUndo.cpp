#include "engine/TrashUndo.h"

#include "engine/ProgressTracker.h"
#include "engine/ProtectedPaths.h"
#include "engine/TrashUndoFormat.h"
#include "engine/TrashUndoJournal.h"
#include "engine/TrashUndoPaths.h"
#include "engine/TrashUndoRecovery.h"
#include "engine/TrashUsage.h"
#include "platform/Clock.h"
#include "platform/FileLock.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"
#include "platform/TrashBin.h"
#include "settings/Localization.h"
#include "settings/Texts.h"
#include "platform/ThreadHandOff.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TrashUndoFormat::JournalLine;
using TrashUndoPaths::encodePath;
using TrashUndoPaths::existsNoFollow;
using TrashUndoPaths::nameOf;
using TrashUndoPaths::parentOf;

TrashUndo *sharedInstance = nullptr;

// The Trash paths of the counted operations, for the threads that empty the Trash.
QMutex countedMutex;
QSet<QString> countedPaths;
bool countedPublished = false;

// A log larger than this is not a log this program wrote.
constexpr qint64 maximumLogBytes = 128LL * 1024 * 1024;

TrashUndoJournal &journal() { return TrashUndoJournal::instance(); }

} // namespace

TrashUndo &TrashUndo::shared()
{
    if (!sharedInstance)
        sharedInstance = new TrashUndo();
    return *sharedInstance;
}

TrashUndo *TrashUndo::create(QQmlEngine *, QJSEngine *)
{
    TrashUndo *store = &shared();
    QQmlEngine::setObjectOwnership(store, QQmlEngine::CppOwnership);
    return store;
}

void TrashUndo::resetShared()
{
    delete sharedInstance;
    sharedInstance = nullptr;
    journal().reset();
    QMutexLocker lock(&countedMutex);
    countedPaths.clear();
    countedPublished = false;
}

QString TrashUndo::journalPath() { return Folders::programFile(QStringLiteral("trash-undo.journal")); }

TrashUndo::TrashUndo()
    : m_storePath(Folders::programFile(QStringLiteral("trash-undo.json")))
{
    m_commitTimer.setSingleShot(true);
    connect(&m_commitTimer, &QTimer::timeout, this, &TrashUndo::commitIfDue);
    // Moves made in the last seconds before quitting are logged too.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &TrashUndo::commitPending);
    load();
    // The result line and the operations' names are rendered when read: a change of
    // language re-renders them.
    connect(Texts::shared(), &Texts::languageChanged, this, [this] {
        if (!m_message.isEmpty())
            emit messageChanged();
        if (!m_operations.isEmpty())
            emit operationsChanged();
    });
}

bool TrashUndo::moveToTrash(const QString &path, const QString &label)
{
    const QString original = QDir::cleanPath(path);
    // The rule holds for the path as written and as resolved; a relative path is refused.
    if (isProtectedPath(original))
        return false;
    // Journalled before the move: whenever the program ends, a move that happened is
    // found again at the next start.
    const TrashUndoJournal::Ticket ticket = journal().begin(original, label);
    // What the disk gets back once the item leaves the Trash, as the cleanup modules
    // count it.
    const qint64 bytes = trashAllocatedSize(original);
    QString trashed;
    if (!TrashBin::shared().moveToTrash(original, &trashed)) {
        journal().abandon(ticket);
        return false;
    }
    if (trashed.isEmpty()) {
        journal().abandon(ticket);
        return true;
    }
    journal().done(ticket, original, trashed, bytes);
    if (QCoreApplication *app = QCoreApplication::instance()) {
        const auto recordIt = [ticket, original, trashed, bytes] {
            TrashUndo::shared().recordMove(ticket.batch, ticket.label, ticket.date,
                                           TrashUndoEntry{original, trashed, bytes});
        };
        // On the main thread the batch holds the move at once, so that a clean counted
        // right after it (ProgressTracker::record) finds its batch; from a worker it
        // arrives with the main thread's next events, before the worker's own result.
        if (QThread::currentThread() == app->thread())
            recordIt();
        else
            ThreadHandOff::post(app, recordIt);
    }
    return true;
}

void TrashUndo::record(const QString &original, const QString &trashed, const QString &label, qint64 bytes)
{
    const TrashUndoJournal::Ticket ticket = journal().made(original, trashed, label, bytes);
    recordMove(ticket.batch, ticket.label, ticket.date, TrashUndoEntry{original, trashed, bytes});
}

void TrashUndo::countBatch(const QString &label, qint64 freed, qint64 items)
{
    freed = std::max<qint64>(0, freed);
    items = std::max<qint64>(0, items);
    QUuid batch = journal().openBatch(label);
    if (batch.isNull() && m_pending && m_pending->label == label && !m_pending->entries.isEmpty())
        batch = m_pending->id;
    if (batch.isNull())
        return;
    journal().counted(batch, freed, items);
    applyCount(batch, freed, items);
}

void TrashUndo::applyCount(const QUuid &batch, qint64 freed, qint64 items)
{
    if (m_pending && m_pending->id == batch) {
        m_pending->freed = freed;
        m_pending->items = items;
        // The clean is over: its batch is one operation now.
        commitPending();
        return;
    }
    for (qsizetype i = m_operations.size() - 1; i >= 0; --i) {
        if (m_operations.at(i).id == batch) {
            m_operations[i].freed = freed;
            m_operations[i].items = items;
            save();
            return;
        }
    }
    // The moves are still on their way to the main thread.
    m_unplacedCounts.insert(batch, {freed, items});
}

void TrashUndo::publishCounted()
{
    QSet<QString> paths;
    for (const TrashUndoOperation &op : std::as_const(m_operations)) {
        if (!op.counted())
            continue;
        for (const TrashUndoEntry &entry : op.entries)
            paths.insert(entry.trashed);
    }
    if (m_pending && m_pending->freed >= 0) {
        for (const TrashUndoEntry &entry : std::as_const(m_pending->entries))
            paths.insert(entry.trashed);
    }
    QMutexLocker lock(&countedMutex);
    countedPaths = std::move(paths);
    countedPublished = true;
}

QSet<QString> TrashUndo::countedTrashItems()
{
    {
        QMutexLocker lock(&countedMutex);
        if (countedPublished)
            return countedPaths;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        shared(); // its start publishes them
        QMutexLocker lock(&countedMutex);
        return countedPaths;
    }
    // No store yet and not on its thread: the log as it lies.
    QSet<QString> paths;
    const PrivateFile::ReadResult file =
        PrivateFile::read(Folders::programFile(QStringLiteral("trash-undo.json")), maximumLogBytes);
    if (file.ok()) {
        for (const TrashUndoOperation &op : decode(file.data).value_or(QList<TrashUndoOperation>{})) {
            if (!op.counted())
                continue;
            for (const TrashUndoEntry &entry : op.entries)
                paths.insert(entry.trashed);
        }
    }
    return paths;
}

void TrashUndo::recordMove(const QUuid &batch, const QString &label, const QDateTime &date, const TrashUndoEntry &entry)
{
    if (m_pending && m_pending->id == batch) {
        m_pending->entries.append(entry);
        if (m_pending->freed >= 0)
            publishCounted();
    } else {
        // A move that reaches the main thread after its batch was committed joins it.
        auto committed = std::find_if(m_operations.begin(), m_operations.end(),
                                      [&](const TrashUndoOperation &op) { return op.id == batch; });
        if (committed != m_operations.end()) {
            committed->entries.append(entry);
            m_dirty = true;
            if (committed->counted())
                publishCounted();
        } else {
            commitPending();
            m_pending = Pending{batch, label, date, {entry}};
            if (const auto count = m_unplacedCounts.constFind(batch); count != m_unplacedCounts.constEnd()) {
                m_pending->freed = count->first;
                m_pending->items = count->second;
                m_unplacedCounts.erase(count);
                publishCounted();
            }
        }
    }
    scheduleCommit();
    publishCanUndo();
}

void TrashUndo::publishCanUndo()
{
    if (canUndo() == m_publishedCanUndo)
        return;
    m_publishedCanUndo = canUndo();
    emit canUndoChanged();
}

void TrashUndo::scheduleCommit()
{
    m_commitDue = Clock::now().addMSecs(commitDelayMs);
    m_commitTimer.start(int(commitDelayMs));
}

void TrashUndo::commitIfDue()
{
    if (!m_commitDue.isValid())
        return;
    const qint64 remaining = Clock::now().msecsTo(m_commitDue);
    if (remaining <= 0) {
        commitPending();
        return;
    }
    m_commitTimer.start(int(qMin<qint64>(remaining, commitDelayMs)));
}

void TrashUndo::commitPending()
{
    m_commitTimer.stop();
    m_commitDue = QDateTime();
    std::optional<Pending> batch = std::move(m_pending);
    m_pending.reset();
    const bool added = batch && !batch->entries.isEmpty();
    if (!added && !m_dirty)
        return;
    if (added) {
        journal().endBatch(batch->id);
        m_operations.append(
            TrashUndoOperation{batch->id, batch->label, batch->date, batch->entries, batch->freed, batch->items});
        trimOperations();
    }
    m_dirty = false;
    save();
    emit operationsChanged();
    publishCanUndo();
}

void TrashUndo::trimOperations()
{
    while (m_operations.size() > maximumOperations)
        m_operations.removeFirst();
    qint64 total = 0;
    for (const TrashUndoOperation &op : std::as_const(m_operations))
        total += op.entries.size();
    while (m_operations.size() > 1 && total > maximumStoredEntries) {
        total -= m_operations.first().entries.size();
        m_operations.removeFirst();
    }
}

std::optional<TrashUndoOperation> TrashUndo::lastOperation() const
{
    if (m_operations.isEmpty())
        return std::nullopt;
    return m_operations.last();
}

namespace {

bool movedIn(const QList<TrashUndoEntry> &entries, const QString &original)
{
    return std::any_of(entries.cbegin(), entries.cend(), [&](const TrashUndoEntry &e) { return e.original == original; });
}

} // namespace

void TrashUndo::forgetEmptied()
{
    if (m_undoing)
        return;
    const auto gone = [](const TrashUndoEntry &entry) {
        struct stat st;
        return ::lstat(QFile::encodeName(entry.trashed).constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
    };
    bool changed = false;
    if (m_pending) {
        changed = m_pending->entries.removeIf(gone) > 0 || changed;
        if (m_pending->entries.isEmpty())
            m_pending.reset();
    }
    for (TrashUndoOperation &op : m_operations)
        changed = op.entries.removeIf(gone) > 0 || changed;
    changed = m_operations.removeIf([](const TrashUndoOperation &op) { return op.entries.isEmpty(); }) > 0 || changed;
    if (!changed)
        return;
    save();
    emit operationsChanged();
    publishCanUndo();
}

QString TrashUndo::batchMoving(const QString &original) const
{
    if (original.isEmpty())
        return {};
    if (m_pending && movedIn(m_pending->entries, original))
        return m_pending->id.toString(QUuid::WithoutBraces);
    for (auto it = m_operations.crbegin(); it != m_operations.crend(); ++it)
        if (movedIn(it->entries, original))
            return it->id.toString(QUuid::WithoutBraces);
    return {};
}

bool TrashUndo::holdsBatch(const QString &batch) const
{
    const QUuid id = QUuid::fromString(batch);
    if (id.isNull())
        return false;
    if (m_pending && m_pending->id == id && !m_pending->entries.isEmpty())
        return true;
    return std::any_of(m_operations.cbegin(), m_operations.cend(), [&](const TrashUndoOperation &op) { return op.id == id; });
}

bool TrashUndo::isLastBatch(const QString &batch) const
{
    const QUuid id = QUuid::fromString(batch);
    if (id.isNull())
        return false;
    // A pending batch is what undoLast() commits and takes back first.
    if (m_pending && !m_pending->entries.isEmpty())
        return m_pending->id == id;
    return !m_operations.isEmpty() && m_operations.last().id == id;
}

QString TrashUndo::undoLast()
{
    if (m_undoing)
        return {}; // the running undo publishes its result
    if (m_pending)
        commitPending();
    // Moves after the undo make a batch of their own.
    journal().endBatch();
    if (m_operations.isEmpty())
        return localized(QStringLiteral("undo.none"));

    const TrashUndoOperation operation = m_operations.last();
    const QStringList folders = userTrashFolders();
    if (operation.entries.size() <= maximumEntriesOnCallingThread)
        return finishUndo(operation, restoreAll(operation.entries, folders));

    // A large batch is put back on a worker thread, so that the window stays live; the
    // operation stays in the log until it is done, so that an undo cut short by the
    // end of the program can be run again.
    m_undoing = true;
    emit undoingChanged();
    publishCanUndo();
    QPointer<TrashUndo> self(this);
    QThreadPool::globalInstance()->start([self, operation, folders] {
        const Counts counts = restoreAll(operation.entries, folders);
        QMetaObject::invokeMethod(
            self.data(),
            [self, operation, counts] {
                if (!self)
                    return;
                self->m_undoing = false;
                emit self->undoingChanged();
                self->finishUndo(operation, counts);
            },
            Qt::QueuedConnection);
    });
    return {};
}

TrashUndo::Counts TrashUndo::restoreAll(const QList<TrashUndoEntry> &entries, const QStringList &folders)
{
    Counts counts;
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        switch (restore(*it, folders)) {
        case Restore::restored:
            ++counts.restored;
            counts.restoredBytes += std::max<qint64>(0, it->bytes);
            break;
        case Restore::failed:
            ++counts.failed;
            break;
        case Restore::gone:
            ++counts.gone;
            break;
        case Restore::alreadyBack:
            ++counts.alreadyBack;
            counts.restoredBytes += std::max<qint64>(0, it->bytes);
            break;
        }
    }
    return counts;
}

QString TrashUndo::finishUndo(const TrashUndoOperation &operation, const Counts &counts)
{
    const QUuid &operationId = operation.id;
    // The operation's name reads in the language in use whenever the text is read.
    const QVariant label = LocalizedText::named(operation.label).asArgument();
    // The newest operation with this id (ids read from the log need not be unique); it
    // may be gone already when newer moves pushed it out of the log meanwhile.
    for (qsizetype i = m_operations.size() - 1; i >= 0; --i) {
        if (m_operations.at(i).id == operationId) {
            m_operations.removeAt(i);
            break;
        }
    }
    save();
    emit operationsChanged();
    publishCanUndo();

    // What came back out of the Trash leaves the statistics it was counted in: the
    // restored items' own sizes, never more than the batch counted. An undo cut short
    // took nothing back, so what it had put back is taken back now.
    const int back = counts.restored + counts.alreadyBack;
    if (operation.counted() && back > 0) {
        ProgressTracker::shared().takeBack(std::min(operation.freed, counts.restoredBytes),
                                           std::min<qint64>(operation.items, back), operation.date);
    }

    // The text names the operation, so that an undo never acts on another one unsaid;
    // one whose items all left the Trash says so (it is dropped all the same). It counts
    // what this undo moved: items an earlier undo put back before it was cut short are
    // named apart.
    if (counts.alreadyBack > 0)
        m_message = LocalizedText(QStringLiteral("undo.result.resumed"),
                                  {counts.restored, label, counts.alreadyBack, counts.failed + counts.gone});
    else if (counts.restored == 0 && counts.failed == 0 && counts.gone > 0)
        m_message = LocalizedText(QStringLiteral("undo.gone"), {label});
    else if (counts.restored == 1 && counts.failed == 0 && counts.gone == 0)
        m_message = LocalizedText(QStringLiteral("undo.result.one"), {label});
    else
        m_message = LocalizedText(QStringLiteral("undo.result"), {counts.restored, label, counts.failed + counts.gone});
    const QString text = m_message.text();
    emit messageChanged();
    emit undoFinished(text);
    return text;
}

QStringList TrashUndo::userTrashFolders() { return trashFolders(TrashFolderUse::listing); }

bool TrashUndo::isRestorable(const TrashUndoEntry &entry, const QStringList &trashFolders)
{
    return TrashUndoPaths::isRestorable(entry, trashFolders);
}

TrashUndo::Restore TrashUndo::restore(const TrashUndoEntry &entry, const QStringList &trashFolders)
{
    if (!isRestorable(entry, trashFolders))
        return Restore::failed;
    const QByteArray trashed = encodePath(entry.trashed);
    const QByteArray original = encodePath(entry.original);
    if (!existsNoFollow(trashed)) {
        // An undo that was interrupted may have put this item back already: it is back
        // when its Trash copy is gone and its original name is taken again. Otherwise
        // it left the Trash (emptied, shredded, restored by hand and moved on).
        if (!existsNoFollow(original))
            return Restore::gone;
        removeTrashRecord(entry);
        return Restore::alreadyBack;
    }
    if (existsNoFollow(original))
        return Restore::failed;

    const QString parent = parentOf(entry.original);
    // Before creating missing folders, judge where they would be created: the nearest
    // existing folder with its links resolved, plus the missing rest.
    QString existing = parent;
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/"))
        existing = parentOf(existing);
    const QString resolvedExisting = QFileInfo(existing).canonicalFilePath();
    if (resolvedExisting.isEmpty())
        return Restore::failed;
    const QString planned = QDir::cleanPath(resolvedExisting + '/' + entry.original.mid(existing.size()));
    if (isProtectedPath(planned))
        return Restore::failed;
    if (!QDir().mkpath(parent))
        return Restore::failed;
    // Judge where the item would really land, with the folder's links resolved.
    const QString resolvedParent = QFileInfo(parent).canonicalFilePath();
    if (resolvedParent.isEmpty())
        return Restore::failed;
    const QString name = nameOf(entry.original);
    const QString target = resolvedParent == QLatin1String("/") ? '/' + name : resolvedParent + '/' + name;
    if (isProtectedPath(target))
        return Restore::failed;

    const int dirFd = ::open(encodePath(resolvedParent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return Restore::failed;
    const bool moved = moveWithoutReplacing(trashed, dirFd, encodePath(name));
    ::close(dirFd);
    if (!moved)
        return Restore::failed;

    // The item is back: its Trash record goes.
    removeTrashRecord(entry);
    return Restore::restored;
}

void TrashUndo::removeTrashRecord(const TrashUndoEntry &entry)
{
    const QString trashFolder = parentOf(parentOf(entry.trashed));
    const QByteArray info =
        encodePath(trashFolder + QStringLiteral("/info/") + nameOf(entry.trashed) + QStringLiteral(".trashinfo"));
    struct stat st;
    if (::lstat(info.constData(), &st) == 0 && S_ISREG(st.st_mode))
        ::unlink(info.constData());
}

QByteArray TrashUndo::encode(const QList<TrashUndoOperation> &operations)
{
    return TrashUndoFormat::encode(operations);
}

std::optional<QList<TrashUndoOperation>> TrashUndo::decode(const QByteArray &json)
{
    return TrashUndoFormat::decode(json);
}

bool TrashUndo::mergeStoredLocked()
{
    const PrivateFile::ReadResult file = PrivateFile::read(m_storePath, maximumLogBytes);
    if (!file.ok())
        return false;
    const std::optional<QList<TrashUndoOperation>> stored = decode(file.data);
    if (!stored)
        return false;
    QSet<QUuid> storedNow;
    for (const TrashUndoOperation &op : *stored)
        storedNow.insert(op.id);
    QSet<QUuid> mine;
    for (const TrashUndoOperation &op : std::as_const(m_operations))
        mine.insert(op.id);
    // Removed by the other copy: in the log when this copy last saw it, gone from it now.
    const qsizetype before = m_operations.size();
    m_operations.removeIf([&](const TrashUndoOperation &op) {
        return m_storedIds.contains(op.id) && !storedNow.contains(op.id);
    });
    bool changed = m_operations.size() != before;
    // Added by the other copy: in the log now, never seen here.
    for (const TrashUndoOperation &op : *stored) {
        if (mine.contains(op.id) || m_storedIds.contains(op.id))
            continue;
        const auto at = std::upper_bound(m_operations.begin(), m_operations.end(), op.date,
                                         [](const QDateTime &date, const TrashUndoOperation &o) { return date < o.date; });
        m_operations.insert(at, op);
        changed = true;
    }
    if (changed)
        trimOperations();
    return changed;
}

void TrashUndo::save()
{
    // The program's folder is private, whoever creates it.
    if (!Folders::ensureProgramFolder()) {
        publishCounted();
        return;
    }
    // Another copy of the program on this home may save the log too: its changes are
    // taken in, under the log's lock, before this copy's list replaces the file.
    bool merged = false;
    {
        const FileLock lock(m_storePath);
        merged = mergeStoredLocked();
        publishCounted();
        if (!PrivateFile::replace(m_storePath, encode(m_operations), 0600)) {
            journal().flush(); // the journal stays the record of what the log lacks
            return;
        }
        m_storedIds.clear();
        for (const TrashUndoOperation &op : std::as_const(m_operations))
            m_storedIds.insert(op.id);
    }
    compactJournal();
    if (merged) {
        emit operationsChanged();
        publishCanUndo();
    }
}

void TrashUndo::compactJournal()
{
    // What the log holds leaves the journal.
    QHash<QUuid, QSet<QString>> held;
    for (const TrashUndoOperation &op : std::as_const(m_operations)) {
        QSet<QString> &paths = held[op.id];
        for (const TrashUndoEntry &entry : op.entries)
            paths.insert(entry.trashed);
    }
    QSet<QUuid> counted;
    for (const TrashUndoOperation &op : std::as_const(m_operations)) {
        if (op.counted())
            counted.insert(op.id);
    }
    journal().compact([&held, &counted](const JournalLine &line) {
        if (line.isCount())
            return counted.contains(line.batch);
        const auto it = held.constFind(line.batch);
        return it != held.constEnd() && it->contains(line.trashed);
    });
}

void TrashUndo::load()
{
    // Opened without following a link and read only when it is a plain file.
    const PrivateFile::ReadResult file = PrivateFile::read(m_storePath, maximumLogBytes);
    if (file.ok()) {
        if (const auto decoded = decode(file.data))
            m_operations = *decoded;
    }
    m_storedIds.clear();
    for (const TrashUndoOperation &op : std::as_const(m_operations))
        m_storedIds.insert(op.id);
    if (recoverJournal()) {
        trimOperations();
        save();
    }
    publishCounted();
    m_publishedCanUndo = canUndo();
}

bool TrashUndo::recoverJournal()
{
    const auto [text, session] = journal().contents();
    if (text.isEmpty())
        return false;
    const auto [changed, earlierRun] = TrashUndoRecovery::recover(text, session, m_operations);
    if (!changed && earlierRun)
        compactJournal(); // nothing to add: the earlier run's lines go
    return changed;
}

static QVariantMap operationForView(const TrashUndoOperation &op)
{
    return QVariantMap{{"id", op.id.toString(QUuid::WithoutBraces)},
                       {"label", LocalizedText::named(op.label).text()},
                       {"date", op.date},
                       {"count", op.entries.size()}};
}

QVariantList TrashUndo::operationsForView() const
{
    QVariantList list;
    for (const TrashUndoOperation &op : m_operations)
        list.append(operationForView(op));
    return list;
}

QVariantMap TrashUndo::lastOperationForView() const
{
    return m_operations.isEmpty() ? QVariantMap() : operationForView(m_operations.last());
}
