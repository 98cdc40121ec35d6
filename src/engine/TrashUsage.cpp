#include "engine/TrashUsage.h"

#include "engine/FileRemoval.h"
#include "engine/FileScanner.h"
#include "engine/ProgressTracker.h"
#include "engine/ProtectedPaths.h"
#include "engine/TrashUndo.h"
#include "platform/DirectoryWalker.h"
#include "platform/TrashBin.h"
#include "settings/ByteCount.h"
#include "settings/Localization.h"
#include "platform/ThreadHandOff.h"

#include <QCoreApplication>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <ctime>
#include <fcntl.h>
#include <fts.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString join(const QString &folder, const QString &name)
{
    return folder == QLatin1String("/") ? '/' + name : folder + '/' + name;
}

bool lstatPath(const QString &path, struct stat *st)
{
    return ::lstat(QFile::encodeName(path).constData(), st) == 0;
}

bool isRealFolder(const QString &path)
{
    struct stat st;
    return lstatPath(path, &st) && S_ISDIR(st.st_mode);
}

// The user's Trash folders on one volume, with the checks the freedesktop Trash asks
// for: a shared ".Trash" must be a real folder with the sticky bit; a ".Trash-$uid" must
// be a real folder owned by the user.
QStringList volumeTrashFolders(const QString &root, uint uid)
{
    QStringList result;
    const QString uidText = QString::number(uid);
    struct stat st;
    const QString shared = join(root, QStringLiteral(".Trash"));
    if (lstatPath(shared, &st) && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QString own = shared + '/' + uidText;
        struct stat ownSt;
        if (lstatPath(own, &ownSt) && S_ISDIR(ownSt.st_mode) && ownSt.st_uid == uid)
            result.append(own);
    }
    const QString single = join(root, QStringLiteral(".Trash-") + uidText);
    if (lstatPath(single, &st) && S_ISDIR(st.st_mode) && st.st_uid == uid)
        result.append(single);
    return result;
}

qint64 allocatedOf(const struct stat &st) { return qint64(st.st_blocks) * 512; }

// `uncounted` is the part of `freed` that the statistics did not count when the items
// went to the Trash.
EmptyTrashResult successResult(qint64 freed, qint64 uncounted, int removed, bool toolEmptied)
{
    if (freed >= 1) {
        // The statistics live on the main thread; emptying runs anywhere.
        QCoreApplication *app = QCoreApplication::instance();
        if (app && uncounted >= 1) {
            QMetaObject::invokeMethod(
                app, [uncounted] { ProgressTracker::shared().record(uncounted, 0); }, Qt::QueuedConnection);
        } else if (app) {
            // Counted when they went to the Trash; the disk gets the space back only now.
            QMetaObject::invokeMethod(
                app, [] { ProgressTracker::shared().noteSpaceReturned(); }, Qt::QueuedConnection);
        }
        return {true, LocalizedText(QStringLiteral("trash.emptiedBytes"), {LocalizedText::bytesArgument(freed)}),
                freed};
    }
    // When the desktop's tool emptied a Trash the program could not, it was not empty.
    if (removed >= 1 || toolEmptied)
        return {true, LocalizedText(QStringLiteral("trash.emptied")), 0};
    return {true, LocalizedText(QStringLiteral("trash.alreadyEmpty")), 0};
}

EmptyTrashResult failureResult(qint64 freed)
{
    if (freed < 1)
        return {false, LocalizedText(QStringLiteral("trash.failed")), 0};
    return {false, LocalizedText(QStringLiteral("trash.partial"), {LocalizedText::bytesArgument(freed)}), freed};
}

// The allocated bytes of one Trash entry given by its path's bytes, so that a name that
// is not valid in the file-name encoding is measured as itself.
qint64 entryAllocatedSize(QByteArray root)
{
    struct stat st;
    if (::lstat(root.constData(), &st) == 0 && !S_ISDIR(st.st_mode))
        return allocatedOf(st);

    char *roots[] = {root.data(), nullptr};
    FTS *fts = ::fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR, nullptr);
    if (!fts)
        return 0;
    qint64 total = 0;
    while (FTSENT *entry = ::fts_read(fts)) {
        switch (entry->fts_info) {
        case FTS_F:
        case FTS_SL:
        case FTS_SLNONE:
        case FTS_DEFAULT:
            total += allocatedOf(*entry->fts_statp);
            break;
        default:
            break;
        }
    }
    ::fts_close(fts);
    return total;
}

// Drops the records in "info" whose item is gone from "files": left by a move to the
// Trash, an undo or an emptying that was interrupted between its two steps. A record
// younger than a minute may belong to a move in progress (the record is made first)
// and stays.
void removeOrphanRecords(int filesFd, int infoFd)
{
    QList<QByteArray> infos;
    FileRemoval::listNames(infoFd, &infos);
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    for (const QByteArray &info : infos) {
        if (!info.endsWith(".trashinfo"))
            continue;
        const QByteArray item = info.left(info.size() - int(qstrlen(".trashinfo")));
        struct stat st;
        if (item.isEmpty() || ::fstatat(filesFd, item.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
            continue;
        if (::fstatat(infoFd, info.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (qint64(now.tv_sec) - qint64(st.st_mtim.tv_sec) < orphanRecordAgeSeconds)
            continue;
        ::unlinkat(infoFd, info.constData(), 0);
    }
}

// Empties one Trash folder's "files", entry by entry, and drops the records in "info"
// of what is gone. What was counted when it went to the Trash (`counted`) adds to
// `freed` but not to `uncounted`.
void emptyFolder(const QString &trashFolder, const QSet<QString> &counted, qint64 *freed, qint64 *uncounted,
                 int *removed)
{
    const QString filesPath = trashFolder + QStringLiteral("/files");
    const int filesFd =
        ::open(QFile::encodeName(filesPath).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (filesFd < 0)
        return;
    QList<QByteArray> names;
    if (!FileRemoval::listNames(filesFd, &names)) {
        ::close(filesFd);
        return;
    }
    const int infoFd = ::open(QFile::encodeName(trashFolder + QStringLiteral("/info")).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    for (const QByteArray &name : names) {
        const QString entryPath = filesPath + '/' + QFile::decodeName(name);
        // A name without an exact text form is measured through its own bytes: its text
        // may name another entry.
        const qint64 size = FileSystem::decodeExactly(name.constData(), size_t(name.size()))
                                ? FileScanner::allocatedSize(entryPath, false)
                                : entryAllocatedSize(QFile::encodeName(filesPath) + '/' + name);
        // Checked right before acting, with the entry's links resolved.
        if (isProtectedPath(entryPath))
            continue;
        if (!FileRemoval::removeTree(filesFd, name))
            continue;
        *freed += size;
        if (!counted.contains(entryPath))
            *uncounted += size;
        *removed += 1;
        if (infoFd >= 0) {
            const QByteArray info = name + ".trashinfo";
            struct stat st;
            if (::fstatat(infoFd, info.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                ::unlinkat(infoFd, info.constData(), 0);
        }
    }
    if (infoFd >= 0) {
        removeOrphanRecords(filesFd, infoFd);
        ::close(infoFd);
    }
    ::close(filesFd);
}

} // namespace

QStringList trashFolders(TrashFolderUse use)
{
    TrashBin &bin = TrashBin::shared();
    QStringList folders{bin.homeTrash()};
    const uint uid = bin.userId();
    for (const TrashBin::Volume &volume : bin.volumes()) {
        if (use == TrashFolderUse::emptying && (volume.hidden || volume.root == QLatin1String("/")))
            continue;
        for (const QString &folder : volumeTrashFolders(volume.root, uid)) {
            if (!folders.contains(folder))
                folders.append(folder);
        }
    }
    return folders;
}

qint64 trashAllocatedSize(const QString &path) { return entryAllocatedSize(QFile::encodeName(path)); }

TrashUsage trashUsage()
{
    TrashUsage usage;
    const QStringList folders = trashFolders(TrashFolderUse::listing);
    for (int position = 0; position < folders.size(); ++position) {
        const QString files = folders[position] + QStringLiteral("/files");
        if (!isRealFolder(files))
            continue;
        const int fd = ::open(QFile::encodeName(files).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        QList<QByteArray> names;
        const bool listed = fd >= 0 && FileRemoval::listNames(fd, &names);
        if (listed) {
            const int infoFd = ::open(QFile::encodeName(folders[position] + QStringLiteral("/info")).constData(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (infoFd >= 0) {
                removeOrphanRecords(fd, infoFd);
                ::close(infoFd);
            }
        }
        if (fd >= 0)
            ::close(fd);
        if (!listed) {
            if (position == 0)
                usage.accessible = false;
            continue;
        }
        usage.items += names.size();
        for (const QByteArray &name : names)
            usage.bytes += entryAllocatedSize(QFile::encodeName(files) + '/' + name);
    }
    return usage;
}

EmptyTrashResult emptyTrash()
{
    qint64 freed = 0;
    qint64 uncounted = 0;
    int removed = 0;
    const QSet<QString> counted = TrashUndo::countedTrashItems();
    for (const QString &folder : trashFolders(TrashFolderUse::emptying))
        emptyFolder(folder, counted, &freed, &uncounted, &removed);
    // What left the Trash can no longer be undone: the undo store forgets it (main thread).
    if (QCoreApplication *app = QCoreApplication::instance())
        ThreadHandOff::post(app, [] { TrashUndo::shared().forgetEmptied(); });

    if (trashUsage().isEmpty())
        return successResult(freed, uncounted, removed, false);

    if (TrashBin::shared().emptyWithDesktopTool() != TrashBin::ToolResult::succeeded)
        return failureResult(freed);
    if (trashUsage().isEmpty())
        return successResult(freed, uncounted, removed, true);
    return failureResult(freed);
}

QFuture<TrashUsage> trashUsageInBackground() { return QtConcurrent::run(trashUsage); }

QFuture<EmptyTrashResult> emptyTrashInBackground()
{
    TrashUndo::countedTrashItems(); // the undo store starts here, on its own thread
    return QtConcurrent::run(emptyTrash);
}
