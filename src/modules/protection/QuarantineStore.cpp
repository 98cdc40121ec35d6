#include "modules/protection/QuarantineStore.h"

#include "engine/FileRemoval.h"
#include "engine/FileScanner.h"
#include "engine/ProtectedPaths.h"
#include "engine/TrashUndoPaths.h"
#include "platform/Clock.h"
#include "platform/FileDescriptor.h"
#include "platform/FileLock.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"
#include "platform/TrashBin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <atomic>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using PrivateFile::writeAll;

// Seconds of the manifest's dates count from 1 January 2001, 00:00 UTC.
constexpr qint64 referenceEpochMs = 978307200000LL;

QByteArray encodePath(const QString &path) { return QFile::encodeName(path); }

// Paths read back from the manifest are judged as the undo store judges its own.
using TrashUndoPaths::isNormalisedAbsolute;
using TrashUndoPaths::nameOf;
using TrashUndoPaths::parentOf;

bool isSingleComponent(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains('/')
           && !name.contains(QChar(0)) && QFile::decodeName(QFile::encodeName(name)) == name;
}

bool lstatAt(int dirFd, const QByteArray &name, struct stat *st)
{
    return ::fstatat(dirFd, name.constData(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool existsNoFollow(const QString &path)
{
    struct stat st;
    return ::lstat(encodePath(path).constData(), &st) == 0;
}


int openFolder(const QString &path, bool followLink)
{
    return ::open(encodePath(path).constData(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
}

// The quarantine folder, opened; a link in its place is never followed.
int openQuarantineFolder(bool create)
{
    if (create) {
        Folders::ensureProgramFolder();
        Folders::makePrivateFolder(QuarantineStore::folder(), 0700);
    }
    return openFolder(QuarantineStore::folder(), false);
}

void copyTimes(int fd, const struct stat &st)
{
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(fd, times);
}

// Copies the entry `name` of `fromDir` to the new name `toName` in `toDir`: files with
// their bytes, folders with everything below them, links as links, FIFOs as FIFOs; modes
// and modification times come along. Never replaces anything: `created` tells whether the
// top entry was made here, so a caller cleans up only what it made.
bool copyEntry(int fromDir, const QByteArray &name, int toDir, const QByteArray &toName, bool *created)
{
    *created = false;
    struct stat st;
    if (!lstatAt(fromDir, name, &st))
        return false;
    const mode_t mode = st.st_mode & 07777;

    if (S_ISLNK(st.st_mode)) {
        QByteArray target(qMax<qsizetype>(st.st_size, 64) + 1, Qt::Uninitialized);
        const ssize_t n = ::readlinkat(fromDir, name.constData(), target.data(), size_t(target.size()));
        if (n < 0 || n >= target.size())
            return false;
        target.truncate(n);
        if (::symlinkat(target.constData(), toDir, toName.constData()) != 0)
            return false;
        *created = true;
        return true;
    }
    if (S_ISFIFO(st.st_mode)) {
        if (::mkfifoat(toDir, toName.constData(), mode) != 0)
            return false;
        *created = true;
        return true;
    }
    if (S_ISREG(st.st_mode)) {
        FileDescriptor in(::openat(fromDir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened;
        if (!in.ok() || ::fstat(in.get(), &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev)
            return false;
        FileDescriptor out(::openat(toDir, toName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.ok())
            return false;
        *created = true;
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                break;
            if (!writeAll(out.get(), buffer, n))
                return false;
        }
        if (::fsync(out.get()) != 0)
            return false;
        ::fchmod(out.get(), mode);
        copyTimes(out.get(), opened);
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        FileDescriptor in(::openat(fromDir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened;
        if (!in.ok() || ::fstat(in.get(), &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev)
            return false;
        if (::mkdirat(toDir, toName.constData(), 0700) != 0)
            return false;
        *created = true;
        FileDescriptor out(::openat(toDir, toName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!out.ok())
            return false;
        QList<QByteArray> children;
        if (!FileRemoval::listNames(in.get(), &children))
            return false;
        for (const QByteArray &child : children) {
            bool childCreated = false;
            if (!copyEntry(in.get(), child, out.get(), child, &childCreated))
                return false;
        }
        ::fchmod(out.get(), mode);
        copyTimes(out.get(), opened);
        return true;
    }
    // Sockets and devices cannot be copied.
    return false;
}

// Moves the entry `name` of `fromDir` (whose path is `fromPath`) to `toName` in `toDir`,
// never replacing anything. Across file systems the entry is copied and the original is
// then removed; when the copy fails the original stays and the partial copy goes. With
// `partialName` the copy is made under that name and takes `toName` only once it is
// whole, so `toName` never names a partial copy.
bool moveEntry(const QString &fromPath, int fromDir, const QByteArray &name, int toDir, const QByteArray &toName,
               const QByteArray &partialName = {})
{
    if (moveWithoutReplacing(encodePath(fromPath), toDir, toName))
        return true;
    if (errno != EXDEV)
        return false;
    const QByteArray copyName = partialName.isEmpty() ? toName : partialName;
    bool created = false;
    if (!copyEntry(fromDir, name, toDir, copyName, &created)) {
        if (created)
            FileRemoval::removeTree(toDir, copyName);
        return false;
    }
    if (copyName != toName) {
        struct stat st;
        if (lstatAt(toDir, toName, &st) || ::renameat(toDir, copyName.constData(), toDir, toName.constData()) != 0) {
            FileRemoval::removeTree(toDir, copyName);
            return false;
        }
        ::fsync(toDir);
    }
    if (!FileRemoval::removeTree(fromDir, name)) {
        struct stat st;
        if (lstatAt(fromDir, name, &st) && !S_ISDIR(st.st_mode)) {
            // The original is whole and still there: nothing has moved.
            FileRemoval::removeTree(toDir, toName);
            return false;
        }
        // A folder partly removed: the copy is the whole item, so it counts as moved.
    }
    return true;
}

// Sets the permission bits of an entry of an open folder; a link keeps its own.
void setMode(int dirFd, const QByteArray &name, mode_t mode)
{
    struct stat st;
    if (lstatAt(dirFd, name, &st) && !S_ISLNK(st.st_mode))
        ::fchmodat(dirFd, name.constData(), mode, 0);
}

QuarantineStore::StepHook &stepHook()
{
    static QuarantineStore::StepHook hook;
    return hook;
}

void reachedStep(const char *step)
{
    if (const auto &hook = stepHook())
        hook(step);
}

QString idText(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// The hidden name a copy across file systems is made under before it takes its own.
QByteArray partialName(const QUuid &id) { return encodePath('.' + idText(id) + QStringLiteral(".partial")); }

// The ids of the quarantines running in this process, from their record to their
// confirmation. Guarded by QuarantineStore::lock().
QSet<QUuid> &running()
{
    static QSet<QUuid> ids;
    return ids;
}

// The id and name of a stored item's name "<UUID>-<name>"; nothing for other names.
std::optional<std::pair<QUuid, QString>> parseStoredName(const QString &entry)
{
    if (entry.size() < 38 || entry.at(36) != '-')
        return std::nullopt;
    const QString idPart = entry.left(36);
    const QUuid id = QUuid::fromString(idPart);
    if (id.isNull() || idText(id) != idPart)
        return std::nullopt;
    return std::make_pair(id, entry.mid(37));
}

// Keeps a manifest that does not read beside the new one, under a name not yet taken.
bool moveDamagedManifestAside(int folderFd)
{
    const QString stamp = Clock::now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QByteArray manifest = encodePath(QuarantineStore::manifestPath());
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString suffix = attempt == 1 ? QString() : QStringLiteral("-%1").arg(attempt);
        const QByteArray name = encodePath(QStringLiteral("manifest.damaged-%1%2.json").arg(stamp, suffix));
        if (moveWithoutReplacing(manifest, folderFd, name))
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace

QMutex &QuarantineStore::lock()
{
    static QMutex mutex;
    return mutex;
}

namespace {

// One read-modify-write of the manifest: the threads of this copy take the store's
// mutex, another copy of the program on this home the manifest's file lock, so that no
// change made by one is lost to the other's write.
class ManifestGuard
{
public:
    ManifestGuard()
        : m_locker(&QuarantineStore::lock())
        // "Quarantine.lock" beside the folder: the folder holds only items and the manifest.
        , m_fileLock(QuarantineStore::folder())
    {
    }

private:
    QMutexLocker<QMutex> m_locker;
    FileLock m_fileLock;
};

} // namespace

void QuarantineStore::setStepHook(StepHook hook) { stepHook() = std::move(hook); }

QString QuarantineStore::folder() { return Folders::programFile(QStringLiteral("Quarantine")); }

QString QuarantineStore::manifestPath() { return folder() + QStringLiteral("/manifest.json"); }

QString QuarantineStore::storedName(const QuarantineItem &item) { return idText(item.id) + '-' + item.name; }

QString QuarantineStore::storedLocation(const QuarantineItem &item) { return folder() + '/' + storedName(item); }

QString QuarantineStore::restoredName(const QString &name)
{
    const int dot = name.lastIndexOf('.');
    if (dot <= 0 || dot == name.size() - 1)
        return name + QStringLiteral(" (restored)");
    return name.left(dot) + QStringLiteral(" (restored)") + name.mid(dot);
}

bool QuarantineStore::isActionable(const QuarantineItem &item)
{
    return !item.id.isNull() && isSingleComponent(item.name) && isNormalisedAbsolute(item.originalPath)
           && !isProtectedPath(item.originalPath);
}

std::optional<QuarantineItem> QuarantineStore::quarantine(const QString &path, const QString &family)
{
    if (!path.startsWith('/'))
        return std::nullopt;
    const QString source = QDir::cleanPath(path);
    const QString name = nameOf(source);
    if (!isSingleComponent(name) || isProtectedPath(source))
        return std::nullopt;
    struct stat st;
    if (::lstat(encodePath(source).constData(), &st) != 0)
        return std::nullopt;

    const qint64 size = S_ISDIR(st.st_mode) ? FileScanner::allocatedSize(source, false)
                        : S_ISREG(st.st_mode) ? qint64(st.st_size)
                                              : 0;

    recoverOnce();
    FileDescriptor folderFd(openQuarantineFolder(true));
    FileDescriptor parentFd(openFolder(parentOf(source), true));
    if (!folderFd.ok() || !parentFd.ok())
        return std::nullopt;

    QuarantineItem item;
    item.id = QUuid::createUuid();
    item.name = name;
    item.originalPath = source;
    item.storedPath = storedLocation(item);
    item.family = family;
    item.date = Clock::now();
    item.sizeBytes = qMax<qint64>(size, 0);
    if (!S_ISLNK(st.st_mode))
        item.mode = uint(st.st_mode & 07777);

    // The intent first: from here on a crash leaves an entry that recover() settles.
    item.pending = true;
    {
        const ManifestGuard guard;
        QList<QuarantineItem> list = readManifest();
        list.append(item);
        if (!writeManifest(list))
            return std::nullopt;
        running().insert(item.id);
    }
    reachedStep("recorded");

    const QByteArray stored = encodePath(storedName(item));
    const QByteArray sourceName = encodePath(name);
    if (!moveEntry(source, parentFd.get(), sourceName, folderFd.get(), stored, partialName(item.id))) {
        const ManifestGuard guard;
        running().remove(item.id);
        QList<QuarantineItem> list = readManifest();
        list.removeIf([&](const QuarantineItem &entry) { return entry.id == item.id; });
        writeManifest(list);
        return std::nullopt;
    }
    // A folder keeps the x bit, or its owner could neither list nor delete it.
    setMode(folderFd.get(), stored, S_ISDIR(st.st_mode) ? 0700 : 0600);
    reachedStep("moved");

    item.pending = false;
    bool confirmed = false;
    {
        const ManifestGuard guard;
        QList<QuarantineItem> list = readManifest();
        const auto entry = std::find_if(list.begin(), list.end(), [&](const QuarantineItem &e) { return e.id == item.id; });
        if (entry != list.end())
            *entry = item;
        else
            list.append(item);
        confirmed = writeManifest(list);
        if (confirmed)
            running().remove(item.id);
    }
    if (!confirmed) {
        // An item the manifest does not list could never be restored from the screen:
        // it goes back where it was, and its pending entry with it.
        if (moveEntry(item.storedPath, folderFd.get(), stored, parentFd.get(), sourceName) && item.mode)
            setMode(parentFd.get(), sourceName, mode_t(*item.mode));
        const ManifestGuard guard;
        struct stat left;
        if (!lstatAt(folderFd.get(), stored, &left)) {
            QList<QuarantineItem> list = readManifest();
            list.removeIf([&](const QuarantineItem &e) { return e.id == item.id; });
            writeManifest(list);
        }
        running().remove(item.id);
    }
    if (!confirmed)
        return std::nullopt;
    reachedStep("confirmed");
    return item;
}

bool QuarantineStore::restore(const QuarantineItem &item)
{
    if (!isActionable(item))
        return false;
    const QByteArray stored = encodePath(storedName(item));
    FileDescriptor folderFd(openQuarantineFolder(false));
    struct stat st;
    if (!folderFd.ok() || !lstatAt(folderFd.get(), stored, &st)) {
        if (errno == ENOENT) {
            removeFromManifest(item.id);
        }
        return false;
    }

    const QString downloads = Folders::home() + QStringLiteral("/Downloads");
    QString destination = item.originalPath;
    if (existsNoFollow(destination)) {
        destination = downloads + '/' + item.name;
        if (existsNoFollow(destination))
            destination = downloads + '/' + restoredName(item.name);
    }
    if (isProtectedPath(destination))
        return false;
    // Judge where the item would really land, with the folder's links resolved; a
    // folder that is gone is not made again.
    const QString resolvedParent = QFileInfo(parentOf(destination)).canonicalFilePath();
    if (resolvedParent.isEmpty())
        return false;
    const QString destinationName = nameOf(destination);
    const QString target =
        resolvedParent == QLatin1String("/") ? '/' + destinationName : resolvedParent + '/' + destinationName;
    if (isProtectedPath(target))
        return false;
    FileDescriptor parentFd(openFolder(resolvedParent, false));
    if (!parentFd.ok())
        return false;
    const QByteArray targetName = encodePath(destinationName);
    if (!moveEntry(storedLocation(item), folderFd.get(), stored, parentFd.get(), targetName))
        return false;
    if (item.mode)
        setMode(parentFd.get(), targetName, mode_t(*item.mode & 01777));
    removeFromManifest(item.id);
    return true;
}

bool QuarantineStore::deleteItem(const QuarantineItem &item)
{
    if (!isActionable(item))
        return false;
    const QByteArray stored = encodePath(storedName(item));
    FileDescriptor folderFd(openQuarantineFolder(false));
    struct stat st;
    if (folderFd.ok() && lstatAt(folderFd.get(), stored, &st)) {
        if (!FileRemoval::removeTree(folderFd.get(), stored) && lstatAt(folderFd.get(), stored, &st))
            return false;
    } else if (errno != ENOENT) {
        return false;
    }
    removeFromManifest(item.id);
    return true;
}

void QuarantineStore::removeFromManifest(const QUuid &id)
{
    const ManifestGuard guard;
    QList<QuarantineItem> list = readManifest();
    list.removeIf([&](const QuarantineItem &item) { return item.id == id; });
    writeManifest(list);
}

QList<QuarantineItem> QuarantineStore::readManifest()
{
    const PrivateFile::ReadResult file = PrivateFile::read(manifestPath(), maximumManifestBytes);
    if (!file.ok())
        return {};
    return decode(file.data).value_or(QList<QuarantineItem>());
}

QList<QuarantineItem> QuarantineStore::items()
{
    recoverOnce();
    const ManifestGuard guard;
    QList<QuarantineItem> list = readManifest();
    list.removeIf([](const QuarantineItem &item) { return item.pending; });
    return list;
}

void QuarantineStore::recoverOnce()
{
    static std::atomic_bool done = false;
    if (!done.exchange(true))
        recover();
}

void QuarantineStore::recover()
{
    const ManifestGuard guard;
    FileDescriptor folderFd(openQuarantineFolder(false));
    if (!folderFd.ok())
        return;
    QList<QuarantineItem> list = readManifest();
    const qsizetype before = list.size();
    bool changed = false;
    struct stat st;

    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        QuarantineItem &entry = list[i];
        // Running here, or not to be acted on: left as it is.
        if (running().contains(entry.id) || entry.id.isNull() || !isSingleComponent(entry.name))
            continue;
        const QByteArray stored = encodePath(storedName(entry));
        const bool storedThere = lstatAt(folderFd.get(), stored, &st);
        if (!entry.pending) {
            if (!storedThere && errno == ENOENT) {
                list.removeAt(i);
                changed = true;
            }
            continue;
        }
        changed = true;
        if (!storedThere) {
            // The move never happened: the item is where it was.
            list.removeAt(i);
            continue;
        }
        struct stat original;
        if (isNormalisedAbsolute(entry.originalPath)
            && ::lstat(encodePath(entry.originalPath).constData(), &original) == 0 && !S_ISDIR(original.st_mode)
            && !S_ISDIR(st.st_mode)) {
            // A copy made whole whose original was not yet removed: the original stays
            // and the copy goes.
            if (FileRemoval::removeTree(folderFd.get(), stored)) {
                list.removeAt(i);
                continue;
            }
        }
        entry.pending = false;
    }

    // What the folder holds that no entry names: partial copies go, stored items are
    // listed.
    QSet<QUuid> named = running();
    for (const QuarantineItem &entry : std::as_const(list))
        named.insert(entry.id);
    QList<QByteArray> names;
    FileRemoval::listNames(folderFd.get(), &names);
    for (const QByteArray &bytes : std::as_const(names)) {
        const QString entryName = QFile::decodeName(bytes);
        if (QFile::encodeName(entryName) != bytes)
            continue;
        if (entryName.startsWith('.')) {
            const QUuid id = QUuid::fromString(entryName.mid(1, 36));
            if (!id.isNull() && bytes == partialName(id) && !named.contains(id))
                FileRemoval::removeTree(folderFd.get(), bytes);
            continue;
        }
        const auto parsed = parseStoredName(entryName);
        if (!parsed || named.contains(parsed->first) || !isSingleComponent(parsed->second)
            || !lstatAt(folderFd.get(), bytes, &st))
            continue;
        QuarantineItem found;
        found.id = parsed->first;
        found.name = parsed->second;
        // Where it came from is not known: it goes back into Downloads.
        found.originalPath = Folders::home() + QStringLiteral("/Downloads/") + found.name;
        found.storedPath = storedLocation(found);
        found.family = QStringLiteral("Unknown");
        found.date = QDateTime::fromSecsSinceEpoch(st.st_ctim.tv_sec, Qt::UTC);
        found.sizeBytes = S_ISDIR(st.st_mode) ? qMax<qint64>(FileScanner::allocatedSize(found.storedPath, false), 0)
                          : S_ISREG(st.st_mode) ? qint64(st.st_size)
                                                : 0;
        list.append(found);
        named.insert(found.id);
        changed = true;
    }
    if (changed || list.size() != before)
        writeManifest(list);
}

bool QuarantineStore::writeManifest(const QList<QuarantineItem> &items)
{
    const QByteArray bytes = encode(items);
    FileDescriptor folderFd(openQuarantineFolder(true));
    if (!folderFd.ok())
        return false;
    struct stat st;
    if (::lstat(encodePath(manifestPath()).constData(), &st) == 0) {
        const PrivateFile::ReadResult current = PrivateFile::read(manifestPath(), maximumManifestBytes);
        // Its entries would be lost with it; when it cannot be kept aside, it stays.
        if ((!current.ok() || !decode(current.data)) && !moveDamagedManifestAside(folderFd.get()))
            return false;
    }
    return PrivateFile::replace(manifestPath(), bytes, 0600);
}

QByteArray QuarantineStore::encode(const QList<QuarantineItem> &items)
{
    QJsonArray array;
    for (const QuarantineItem &item : items) {
        QJsonObject object{
            {QStringLiteral("id"), idText(item.id)},
            {QStringLiteral("name"), item.name},
            {QStringLiteral("originalPath"), item.originalPath},
            {QStringLiteral("storedPath"), item.storedPath},
            {QStringLiteral("family"), item.family},
            {QStringLiteral("date"), double(item.date.toMSecsSinceEpoch() - referenceEpochMs) / 1000.0},
            {QStringLiteral("sizeBytes"), item.sizeBytes},
        };
        if (item.mode)
            object.insert(QStringLiteral("mode"), qint64(*item.mode));
        if (item.pending)
            object.insert(QStringLiteral("pending"), true);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<QuarantineItem>> QuarantineStore::decode(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<QuarantineItem> items;
    const QJsonArray array = document.array();
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        const QJsonValue id = object.value(QStringLiteral("id"));
        const QJsonValue date = object.value(QStringLiteral("date"));
        const QJsonValue size = object.value(QStringLiteral("sizeBytes"));
        for (const char *key : {"name", "originalPath", "storedPath", "family"}) {
            if (!object.value(QLatin1String(key)).isString())
                return std::nullopt;
        }
        if (!id.isString() || id.toString().size() != 36 || !date.isDouble() || !size.isDouble())
            return std::nullopt;
        QuarantineItem item;
        item.id = QUuid::fromString(id.toString());
        const double seconds = date.toDouble();
        const double bytes = size.toDouble();
        if (item.id.isNull() || !std::isfinite(seconds) || std::abs(seconds) > 1e11 || bytes != std::trunc(bytes))
            return std::nullopt;
        item.name = object.value(QStringLiteral("name")).toString();
        item.originalPath = object.value(QStringLiteral("originalPath")).toString();
        item.storedPath = object.value(QStringLiteral("storedPath")).toString();
        item.family = object.value(QStringLiteral("family")).toString();
        item.date = QDateTime::fromMSecsSinceEpoch(referenceEpochMs + qint64(std::llround(seconds * 1000.0)), Qt::UTC);
        // A size is never below zero.
        item.sizeBytes = qMax<qint64>(size.toInteger(0), 0);
        const QJsonValue mode = object.value(QStringLiteral("mode"));
        if (mode.isDouble() && mode.toDouble() == std::trunc(mode.toDouble()) && mode.toInteger(-1) >= 0
            && mode.toInteger(-1) <= 07777)
            item.mode = uint(mode.toInteger());
        item.pending = object.value(QStringLiteral("pending")).toBool(false);
        items.append(item);
    }
    return items;
}
