#include "engine/TrashUndo.h"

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
#include <QPointer>
#include <QThreadPool>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TrashUndo *sharedInstance = nullptr;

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
}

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
    QString trashed;
    if (!TrashBin::shared().moveToTrash(original, &trashed))
        return false;
    if (trashed.isEmpty())
        return true;
    if (QCoreApplication *app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [original, trashed, label] { TrashUndo::shared().record(original, trashed, label); },
            Qt::QueuedConnection);
    }
    return true;
}

void TrashUndo::record(const QString &original, const QString &trashed, const QString &label)
{
    const QDateTime now = Clock::now();
    const TrashUndoEntry entry{original, trashed};
    if (m_pending && m_pending->label == label && m_pending->date.msecsTo(now) < batchWindowMs
        && m_pending->entries.size() < maximumEntries) {
        m_pending->entries.append(entry);
    } else {
        commitPending();
        m_pending = Pending{label, now, {entry}};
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
    if (!batch || batch->entries.isEmpty())
        return;
    m_operations.append(TrashUndoOperation{QUuid::createUuid(), batch->label, batch->date, batch->entries});
    while (m_operations.size() > maximumOperations)
        m_operations.removeFirst();
    save();
    emit operationsChanged();
    publishCanUndo();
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
    if (m_operations.isEmpty())
        return localized(QStringLiteral("undo.none"));

    const TrashUndoOperation operation = m_operations.last();
    const QStringList folders = userTrashFolders();
    if (operation.entries.size() <= maximumEntriesOnCallingThread) {
        const auto [restored, failed] = restoreAll(operation.entries, folders);
        return finishUndo(operation.id, restored, failed);
    }

    // A large batch is put back on a worker thread, so that the window stays live; the
    // operation stays in the log until it is done, so that an undo cut short by the
    // end of the program can be run again.
    m_undoing = true;
    emit undoingChanged();
    publishCanUndo();
    QPointer<TrashUndo> self(this);
    QThreadPool::globalInstance()->start([self, operation, folders] {
        const auto [restored, failed] = restoreAll(operation.entries, folders);
        QMetaObject::invokeMethod(
            self.data(),
            [self, id = operation.id, restored, failed] {
                if (!self)
                    return;
                self->m_undoing = false;
                emit self->undoingChanged();
                self->finishUndo(id, restored, failed);
            },
            Qt::QueuedConnection);
    });
    return {};
}

std::pair<int, int> TrashUndo::restoreAll(const QList<TrashUndoEntry> &entries, const QStringList &folders)
{
    int restored = 0;
    int failed = 0;
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (restore(*it, folders) == Restore::restored)
            ++restored;
        else
            ++failed;
    }
    return {restored, failed};
}

QString TrashUndo::finishUndo(const QUuid &operationId, int restored, int failed)
{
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

    const QString text = (restored == 1 && failed == 0)
                             ? localized(QStringLiteral("undo.result.one"))
                             : localized(QStringLiteral("undo.result"), {restored, failed});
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
        // when its Trash copy is gone and its original name is taken again.
        if (!existsNoFollow(original))
            return Restore::failed;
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
        for (const TrashUndoEntry &e : op.entries)
            entries.append(QJsonObject{{"original", e.original}, {"trashed", e.trashed}});
        const double seconds = double(op.date.toMSecsSinceEpoch() - referenceEpochMs) / 1000.0;
        array.append(QJsonObject{{"id", op.id.toString(QUuid::WithoutBraces).toUpper()},
                                 {"label", op.label},
                                 {"date", seconds},
                                 {"entries", entries}});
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
        for (const QJsonValue &entryValue : entries.toArray()) {
            if (!entryValue.isObject())
                return std::nullopt;
            const QJsonObject entry = entryValue.toObject();
            const QJsonValue original = entry.value("original");
            const QJsonValue trashed = entry.value("trashed");
            if (!original.isString() || !trashed.isString())
                return std::nullopt;
            op.entries.append(TrashUndoEntry{original.toString(), trashed.toString()});
        }
        result.append(op);
    }
    return result;
}

void TrashUndo::save()
{
    // The program's folder is private, whoever creates it.
    if (!Folders::ensureProgramFolder())
        return;
    PrivateFile::replace(m_storePath, encode(m_operations), 0600);
}

void TrashUndo::load()
{
    // Opened without following a link and read only when it is a plain file.
    const PrivateFile::ReadResult file = PrivateFile::read(m_storePath, maximumLogBytes);
    if (!file.ok())
        return;
    if (const auto decoded = decode(file.data))
        m_operations = *decoded;
    m_publishedCanUndo = canUndo();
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
