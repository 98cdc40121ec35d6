#include "engine/TrashUndo.h"

#include "engine/ProgressTracker.h"
#include "engine/ProtectedPaths.h"
#include "engine/TrashUsage.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"
#include "platform/TrashBin.h"
#include "settings/Localization.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QRandomGenerator>
#include <QSet>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using PrivateFile::writeAll;

TrashUndo *sharedInstance = nullptr;

// The Trash paths of the counted operations, for the threads that empty the Trash.
QMutex countedMutex;
QSet<QString> countedPaths;
bool countedPublished = false;

// Dates in the log count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 referenceEpochMs = 978307200000LL;
// A log larger than this is not a log this program wrote.
constexpr qint64 maximumLogBytes = 128LL * 1024 * 1024;

QByteArray encodePath(const QString &path) { return QFile::encodeName(path); }

bool existsNoFollow(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

QString parentOf(const QString &path)
{
    const int slash = path.lastIndexOf('/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString &path) { return path.mid(path.lastIndexOf('/') + 1); }

bool isNormalisedAbsolute(const QString &path)
{
    return path.startsWith('/') && path != QLatin1String("/") && QDir::cleanPath(path) == path
           && !path.contains(QChar(0));
}

double secondsFromReference(const QDateTime &date) { return double(date.toMSecsSinceEpoch() - referenceEpochMs) / 1000.0; }

std::optional<QDateTime> dateFromReference(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double seconds = value.toDouble();
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e12)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(referenceEpochMs + qRound64(seconds * 1000.0), Qt::UTC);
}

// A stored count: a whole, non-negative number within the 64-bit range; else nullopt.
std::optional<qint64> storedCount(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!(number >= 0 && number < 9.2e18) || number != std::floor(number))
        return std::nullopt;
    return qint64(number);
}

// One line of the journal: a move about to be made (no `trashed` yet) or made; or, with
// `freed` set (and no move), the counted figures of a batch.
struct JournalLine
{
    QString session;
    qint64 move = 0;
    QUuid batch;
    QString label;
    QDateTime date;
    QString original;
    QString trashed;
    qint64 bytes = -1;
    qint64 freed = -1;
    qint64 items = -1;

    bool isCount() const { return freed >= 0; }
};

QByteArray encodeLine(const JournalLine &line)
{
    if (line.isCount()) {
        const QJsonObject count{{"session", line.session},
                                {"batch", line.batch.toString(QUuid::WithoutBraces).toUpper()},
                                {"freed", double(line.freed)},
                                {"items", double(std::max<qint64>(0, line.items))}};
        return QJsonDocument(count).toJson(QJsonDocument::Compact) + '\n';
    }
    QJsonObject object{{"session", line.session},
                       {"move", double(line.move)},
                       {"batch", line.batch.toString(QUuid::WithoutBraces).toUpper()},
                       {"label", line.label},
                       {"date", secondsFromReference(line.date)},
                       {"original", line.original}};
    if (!line.trashed.isEmpty())
        object.insert(QStringLiteral("trashed"), line.trashed);
    if (!line.trashed.isEmpty() && line.bytes >= 0)
        object.insert(QStringLiteral("bytes"), double(line.bytes));
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// A line as read back: every field checked, paths absolute and normalised.
std::optional<JournalLine> decodeLine(const QByteArray &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue session = object.value("session");
    if (object.contains(QStringLiteral("freed"))) {
        const QJsonValue batch = object.value("batch");
        const std::optional<qint64> freed = storedCount(object.value("freed"));
        const std::optional<qint64> items = storedCount(object.value("items"));
        if (!session.isString() || !batch.isString() || batch.toString().size() != 36 || !freed || !items)
            return std::nullopt;
        const QUuid id = QUuid::fromString(batch.toString());
        if (id.isNull())
            return std::nullopt;
        JournalLine line;
        line.session = session.toString();
        line.batch = id;
        line.freed = *freed;
        line.items = *items;
        return line;
    }
    const QJsonValue move = object.value("move");
    const QJsonValue batch = object.value("batch");
    const QJsonValue label = object.value("label");
    const QJsonValue original = object.value("original");
    const QJsonValue trashed = object.value("trashed");
    const std::optional<QDateTime> date = dateFromReference(object.value("date"));
    if (!session.isString() || !move.isDouble() || !batch.isString() || !label.isString() || !original.isString()
        || !date || !(trashed.isUndefined() || trashed.isString()))
        return std::nullopt;
    const double number = move.toDouble();
    if (!(number >= 1 && number < 9e15) || number != std::floor(number))
        return std::nullopt;
    const QUuid id = QUuid::fromString(batch.toString());
    if (batch.toString().size() != 36 || id.isNull())
        return std::nullopt;
    JournalLine line{session.toString(), qint64(number), id, label.toString(), *date, original.toString(),
                     trashed.toString()};
    if (!line.trashed.isEmpty())
        line.bytes = storedCount(object.value("bytes")).value_or(-1);
    if (!isNormalisedAbsolute(line.original) || (!trashed.isUndefined() && !isNormalisedAbsolute(line.trashed)))
        return std::nullopt;
    return line;
}

// The journal of moves, shared by every thread that moves items to the Trash. Lines are
// appended through a descriptor opened without following a link; whatever else has the
// journal's name is replaced by a journal of its own.
class Journal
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
    Ticket begin(const QString &original, const QString &label)
    {
        QMutexLocker lock(&m_mutex);
        Ticket ticket = ticketFor(label);
        m_inFlight.insert(ticket.move);
        append(JournalLine{m_session, ticket.move, ticket.batch, ticket.label, ticket.date, original, {}});
        return ticket;
    }

    // Writes where the item went.
    void done(const Ticket &ticket, const QString &original, const QString &trashed, qint64 bytes)
    {
        QMutexLocker lock(&m_mutex);
        append(JournalLine{m_session, ticket.move, ticket.batch, ticket.label, ticket.date, original, trashed, bytes});
        m_inFlight.remove(ticket.move);
        moveEnded(ticket);
    }

    // The move did not happen (or left no trace to undo).
    void abandon(const Ticket &ticket)
    {
        QMutexLocker lock(&m_mutex);
        m_inFlight.remove(ticket.move);
        moveEnded(ticket);
    }

    // A move already made, written at once.
    Ticket made(const QString &original, const QString &trashed, const QString &label, qint64 bytes)
    {
        QMutexLocker lock(&m_mutex);
        const Ticket ticket = ticketFor(label);
        append(JournalLine{m_session, ticket.move, ticket.batch, ticket.label, ticket.date, original, trashed, bytes});
        return ticket;
    }

    // The open batch of `label`: the one the last move joined, when it was under this
    // label and no batch was ended since; null otherwise.
    QUuid openBatch(const QString &label)
    {
        QMutexLocker lock(&m_mutex);
        return m_current && m_current->label == label ? m_current->batch : QUuid();
    }

    // Writes the counted figures of `batch`, which ends it.
    void counted(const QUuid &batch, qint64 freed, qint64 items)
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

    // The next move starts a new batch (only when `batch` is the current one, or always
    // when it is null).
    void endBatch(const QUuid &batch = QUuid())
    {
        QMutexLocker lock(&m_mutex);
        if (m_current && (batch.isNull() || m_current->batch == batch))
            m_current.reset();
    }

    // The journal's text, read without following a link and with a size cap; with this
    // run's session, whose lines the running store records itself.
    std::pair<QByteArray, QString> contents()
    {
        QMutexLocker lock(&m_mutex);
        const PrivateFile::ReadResult file = PrivateFile::read(TrashUndo::journalPath(), TrashUndo::maximumJournalBytes);
        return {file.ok() ? file.data : QByteArray(), m_session};
    }

    // Rewrites the journal with only the lines the store may still need: this run's
    // moves in progress, and this run's made moves that `held` says the log does not
    // hold yet. Called after the log was saved.
    void compact(const std::function<bool(const JournalLine &)> &held)
    {
        QMutexLocker lock(&m_mutex);
        const QString path = TrashUndo::journalPath();
        const PrivateFile::ReadResult file = PrivateFile::read(path, TrashUndo::maximumJournalBytes);
        if (file.status == PrivateFile::ReadStatus::missing)
            return;
        QByteArray kept;
        if (file.ok()) {
            for (const QByteArray &text : file.data.split('\n')) {
                const std::optional<JournalLine> line = decodeLine(text);
                if (!line || line->session != m_session)
                    continue;
                const bool needed = line->isCount()           ? !held(*line)
                                    : line->trashed.isEmpty() ? m_inFlight.contains(line->move)
                                                              : !held(*line);
                if (needed)
                    kept += text + '\n';
            }
        }
        closeFile();
        if (!Folders::ensureProgramFolder())
            return;
        PrivateFile::replace(path, kept, 0600);
    }

    void flush()
    {
        QMutexLocker lock(&m_mutex);
        if (m_fd >= 0 && m_unsynced > 0)
            ::fdatasync(m_fd);
        m_unsynced = 0;
    }

    // As if the program ended: the file is closed, the next lines belong to a new run.
    void reset()
    {
        QMutexLocker lock(&m_mutex);
        closeFile();
        m_current.reset();
        m_inFlight.clear();
        m_session = newSession();
    }

    static Journal &instance()
    {
        static Journal journal;
        return journal;
    }

private:
    static QString newSession()
    {
        return QString::number(QRandomGenerator::global()->generate64(), 36) + '-'
               + QString::number(QCoreApplication::applicationPid());
    }

    Ticket ticketFor(const QString &label)
    {
        const QDateTime now = Clock::now();
        if (!m_current || m_current->label != label || m_lastMove.msecsTo(now) >= TrashUndo::commitDelayMs
            || m_lastMove.msecsTo(now) < 0)
            m_current = Ticket{0, QUuid::createUuid(), label, now};
        m_lastMove = now;
        Ticket ticket = *m_current;
        ticket.move = m_nextMove++;
        return ticket;
    }

    // The pause before the next move counts from the end of this one: a move that takes
    // long (a large item copied to another volume's Trash) does not split its clean.
    void moveEnded(const Ticket &ticket)
    {
        if (m_current && m_current->batch == ticket.batch)
            m_lastMove = Clock::now();
    }

    void append(const JournalLine &line)
    {
        if (!ensureOpen())
            return;
        if (!writeAll(m_fd, encodeLine(line))) {
            closeFile();
            return;
        }
        if (++m_unsynced >= TrashUndo::journalLinesPerSync) {
            ::fdatasync(m_fd);
            m_unsynced = 0;
        }
    }

    // Whether the name still leads to the file that is open.
    bool stillOpen(const QByteArray &encoded) const
    {
        struct stat byName {};
        struct stat open {};
        return ::lstat(encoded.constData(), &byName) == 0 && ::fstat(m_fd, &open) == 0 && byName.st_dev == open.st_dev
               && byName.st_ino == open.st_ino;
    }

    static int openForAppending(const QByteArray &encoded, bool create)
    {
        const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT : 0);
        const int fd = ::open(encoded.constData(), flags, 0600);
        if (fd < 0)
            return -1;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    bool ensureOpen()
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
        m_fd = fd;
        m_path = path;
        m_unsynced = 0;
        return true;
    }

    void closeFile()
    {
        if (m_fd >= 0) {
            if (m_unsynced > 0)
                ::fdatasync(m_fd);
            ::close(m_fd);
        }
        m_fd = -1;
        m_unsynced = 0;
    }

    QMutex m_mutex;
    int m_fd = -1;
    QString m_path;
    int m_unsynced = 0;
    QString m_session = newSession();
    std::optional<Ticket> m_current;
    QDateTime m_lastMove;
    qint64 m_nextMove = 1;
    QSet<qint64> m_inFlight;
};

Journal &journal() { return Journal::instance(); }

// The Trash records of this user: original place -> (deletion date, path in the Trash)
// for every record whose item is there.
QHash<QString, QList<std::pair<QByteArray, QString>>> trashRecords(const QStringList &trashFolders)
{
    QHash<QString, QList<std::pair<QByteArray, QString>>> records;
    for (const QString &folder : trashFolders) {
        // A volume's Trash names places relative to the volume's top folder.
        const QString top = nameOf(folder).startsWith(QLatin1String(".Trash-")) ? parentOf(folder)
                            : nameOf(parentOf(folder)) == QLatin1String(".Trash") ? parentOf(parentOf(folder))
                                                                                  : QString();
        const QDir info(folder + QStringLiteral("/info"));
        const QStringList names = info.entryList({QStringLiteral("*.trashinfo")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &name : names) {
            const QString trashed = folder + QStringLiteral("/files/") + name.chopped(10);
            if (!existsNoFollow(encodePath(trashed)))
                continue;
            const PrivateFile::ReadResult record = PrivateFile::read(info.filePath(name), 64 * 1024);
            if (!record.ok())
                continue;
            QString place;
            QByteArray deleted;
            for (const QByteArray &line : record.data.split('\n')) {
                if (line.startsWith("Path="))
                    place = QUrl::fromPercentEncoding(line.mid(5));
                else if (line.startsWith("DeletionDate="))
                    deleted = line.mid(13);
            }
            if (!place.startsWith('/')) {
                if (top.isEmpty() || place.isEmpty())
                    continue;
                place = QDir::cleanPath(top + '/' + place);
            }
            records[place].append({deleted, trashed});
        }
    }
    return records;
}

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
}

bool TrashUndo::moveToTrash(const QString &path, const QString &label)
{
    const QString original = QDir::cleanPath(path);
    // The rule holds for the path as written and as resolved; a relative path is refused.
    if (isProtectedPath(original))
        return false;
    // Journalled before the move: whenever the program ends, a move that happened is
    // found again at the next start.
    const Journal::Ticket ticket = journal().begin(original, label);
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
        QMetaObject::invokeMethod(
            app,
            [ticket, original, trashed, bytes] {
                TrashUndo::shared().recordMove(ticket.batch, ticket.label, ticket.date,
                                               TrashUndoEntry{original, trashed, bytes});
            },
            Qt::QueuedConnection);
    }
    return true;
}

void TrashUndo::record(const QString &original, const QString &trashed, const QString &label, qint64 bytes)
{
    const Journal::Ticket ticket = journal().made(original, trashed, label, bytes);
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
        }
    }
    return counts;
}

QString TrashUndo::finishUndo(const TrashUndoOperation &operation, const Counts &counts)
{
    const QUuid &operationId = operation.id;
    const QString &label = operation.label;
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
    // restored items' own sizes, never more than the batch counted.
    if (operation.counted() && counts.restored > 0) {
        ProgressTracker::shared().takeBack(std::min(operation.freed, counts.restoredBytes),
                                           std::min<qint64>(operation.items, counts.restored), operation.date);
    }

    // The text names the operation, so that an undo never acts on another one unsaid;
    // one whose items all left the Trash says so (it is dropped all the same).
    QString text;
    if (counts.restored == 0 && counts.failed == 0 && counts.gone > 0)
        text = localized(QStringLiteral("undo.gone"), {label});
    else if (counts.restored == 1 && counts.failed == 0 && counts.gone == 0)
        text = localized(QStringLiteral("undo.result.one"), {label});
    else
        text = localized(QStringLiteral("undo.result"), {counts.restored, label, counts.failed + counts.gone});
    m_message = text;
    emit messageChanged();
    emit undoFinished(text);
    return text;
}

QStringList TrashUndo::userTrashFolders() { return trashFolders(TrashFolderUse::listing); }

bool TrashUndo::isRestorable(const TrashUndoEntry &entry, const QStringList &trashFolders)
{
    if (!isNormalisedAbsolute(entry.original) || !isNormalisedAbsolute(entry.trashed))
        return false;
    // The item must lie directly in the "files" folder of one of this user's Trash folders.
    const QString filesFolder = parentOf(entry.trashed);
    const QString name = nameOf(entry.trashed);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || nameOf(filesFolder) != QLatin1String("files") || !trashFolders.contains(parentOf(filesFolder)))
        return false;
    return !isProtectedPath(entry.original);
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
        return Restore::restored;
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
    QJsonArray array;
    for (const TrashUndoOperation &op : operations) {
        QJsonArray entries;
        for (const TrashUndoEntry &e : op.entries) {
            QJsonObject entry{{"original", e.original}, {"trashed", e.trashed}};
            if (e.bytes >= 0)
                entry.insert(QStringLiteral("bytes"), double(e.bytes));
            entries.append(entry);
        }
        QJsonObject object{{"id", op.id.toString(QUuid::WithoutBraces).toUpper()},
                           {"label", op.label},
                           {"date", secondsFromReference(op.date)},
                           {"entries", entries}};
        if (op.counted()) {
            object.insert(QStringLiteral("freed"), double(op.freed));
            object.insert(QStringLiteral("items"), double(std::max<qint64>(0, op.items)));
        }
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<TrashUndoOperation>> TrashUndo::decode(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<TrashUndoOperation> result;
    for (const QJsonValue &value : doc.array()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        const QJsonValue id = object.value("id");
        const QJsonValue label = object.value("label");
        const QJsonValue date = object.value("date");
        const QJsonValue entries = object.value("entries");
        if (!id.isString() || !label.isString() || !date.isDouble() || !entries.isArray())
            return std::nullopt;
        const QString idText = id.toString();
        const QUuid uuid = QUuid::fromString(idText);
        if (idText.size() != 36 || (uuid.isNull() && idText != QLatin1String("00000000-0000-0000-0000-000000000000")))
            return std::nullopt;
        const double seconds = date.toDouble();
        if (!std::isfinite(seconds) || std::abs(seconds) > 1e12)
            return std::nullopt;
        TrashUndoOperation op;
        op.id = uuid;
        op.label = label.toString();
        op.date = QDateTime::fromMSecsSinceEpoch(referenceEpochMs + qRound64(seconds * 1000.0), Qt::UTC);
        // Counted figures are optional (logs written before they existed have none); a
        // figure that is no count leaves the batch uncounted.
        const std::optional<qint64> freed = storedCount(object.value("freed"));
        const std::optional<qint64> items = storedCount(object.value("items"));
        if (freed && items) {
            op.freed = *freed;
            op.items = *items;
        }
        for (const QJsonValue &entryValue : entries.toArray()) {
            if (!entryValue.isObject())
                return std::nullopt;
            const QJsonObject entry = entryValue.toObject();
            const QJsonValue original = entry.value("original");
            const QJsonValue trashed = entry.value("trashed");
            if (!original.isString() || !trashed.isString())
                return std::nullopt;
            op.entries.append(TrashUndoEntry{original.toString(), trashed.toString(),
                                             storedCount(entry.value("bytes")).value_or(-1)});
        }
        result.append(op);
    }
    return result;
}

void TrashUndo::save()
{
    publishCounted();
    // The program's folder is private, whoever creates it.
    if (!Folders::ensureProgramFolder())
        return;
    if (!PrivateFile::replace(m_storePath, encode(m_operations), 0600)) {
        journal().flush(); // the journal stays the record of what the log lacks
        return;
    }
    compactJournal();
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

    // The moves of earlier runs, by batch in the order they were journalled.
    struct Move
    {
        QString original;
        QString trashed;
        qint64 bytes = -1;
    };
    struct Batch
    {
        QUuid id;
        QString label;
        QDateTime date;
        QList<std::pair<QString, qint64>> order; // (session, move)
    };
    QList<Batch> batches;
    QHash<QUuid, qsizetype> batchIndex;
    QHash<std::pair<QString, qint64>, Move> moves;
    QHash<QUuid, std::pair<qint64, qint64>> counts;
    bool earlierRun = false;
    for (const QByteArray &lineText : text.split('\n')) {
        const std::optional<JournalLine> line = decodeLine(lineText);
        if (!line || line->session == session)
            continue;
        earlierRun = true;
        if (line->isCount()) {
            counts.insert(line->batch, {line->freed, line->items});
            continue;
        }
        const std::pair<QString, qint64> key{line->session, line->move};
        auto found = moves.find(key);
        if (found == moves.end()) {
            auto index = batchIndex.constFind(line->batch);
            if (index == batchIndex.constEnd()) {
                index = batchIndex.insert(line->batch, batches.size());
                batches.append(Batch{line->batch, line->label, line->date, {}});
            }
            batches[*index].order.append(key);
            found = moves.insert(key, Move{line->original, {}});
        }
        if (!line->trashed.isEmpty() && found->original == line->original) {
            found->trashed = line->trashed;
            found->bytes = line->bytes;
        }
    }

    QSet<QString> claimed;
    for (const TrashUndoOperation &op : std::as_const(m_operations)) {
        for (const TrashUndoEntry &entry : op.entries)
            claimed.insert(entry.trashed);
    }
    std::optional<QHash<QString, QList<std::pair<QByteArray, QString>>>> records;
    bool changed = false;
    for (const Batch &batch : std::as_const(batches)) {
        QList<TrashUndoEntry> entries;
        for (const auto &key : batch.order) {
            Move move = moves.value(key);
            if (move.trashed.isEmpty()) {
                // Cut short between the two lines: the item went when its place is empty
                // and a Trash record that no entry holds names that place (the newest).
                if (existsNoFollow(encodePath(move.original)))
                    continue;
                if (!records)
                    records = trashRecords(userTrashFolders());
                QList<std::pair<QByteArray, QString>> candidates = records->value(move.original);
                std::sort(candidates.begin(), candidates.end());
                for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
                    if (!claimed.contains(it->second)) {
                        move.trashed = it->second;
                        break;
                    }
                }
                if (move.trashed.isEmpty())
                    continue;
            }
            if (claimed.contains(move.trashed))
                continue;
            claimed.insert(move.trashed);
            entries.append(TrashUndoEntry{move.original, move.trashed, move.bytes});
        }
        if (entries.isEmpty())
            continue;
        changed = true;
        auto existing = std::find_if(m_operations.begin(), m_operations.end(),
                                     [&](const TrashUndoOperation &op) { return op.id == batch.id; });
        if (existing != m_operations.end())
            existing->entries.append(entries);
        else
            m_operations.append(TrashUndoOperation{batch.id, batch.label, batch.date, entries});
    }
    // The counted figures of a batch whose count did not reach the log.
    for (auto count = counts.cbegin(); count != counts.cend(); ++count) {
        for (TrashUndoOperation &op : m_operations) {
            if (op.id == count.key() && !op.counted()) {
                op.freed = count->first;
                op.items = count->second;
                changed = true;
            }
        }
    }
    if (!changed && earlierRun)
        compactJournal(); // nothing to add: the earlier run's lines go
    return changed;
}

static QVariantMap operationForView(const TrashUndoOperation &op)
{
    return QVariantMap{{"id", op.id.toString(QUuid::WithoutBraces)},
                       {"label", op.label},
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
