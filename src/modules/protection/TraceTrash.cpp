#include "modules/protection/TraceTrash.h"

#include "engine/ProtectedPaths.h"
#include "engine/TrashUndo.h"
#include "engine/TrashUsage.h"
#include "platform/TrashBin.h"
#include "platform/ThreadHandOff.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isRegularFile(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString parentOf(const QString &path)
{
    const int slash = path.lastIndexOf('/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString &path) { return path.mid(path.lastIndexOf('/') + 1); }

// Puts an item the Trash took back where it was, never replacing anything, and drops
// its Trash record.
void putBack(const QString &original, const QString &trashed)
{
    const int dirFd = ::open(QFile::encodeName(parentOf(original)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    const bool moved = moveWithoutReplacing(QFile::encodeName(trashed), dirFd, QFile::encodeName(nameOf(original)));
    ::close(dirFd);
    if (!moved)
        return;
    const QString info = parentOf(parentOf(trashed)) + QStringLiteral("/info/") + nameOf(trashed) + QStringLiteral(".trashinfo");
    if (isRegularFile(info))
        QFile::remove(info);
}

} // namespace

namespace TraceTrash {

QStringList companions(const QString &path)
{
    QStringList found;
    if (!isRegularFile(path))
        return found;
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString companion = path + QLatin1String(suffix);
        if (isRegularFile(companion))
            found.append(companion);
    }
    return found;
}

bool moveToTrash(const QString &path, const QString &label) { return moveToTrash(QStringList{path}, label); }

bool moveToTrash(const QStringList &paths, const QString &label)
{
    QStringList all;
    for (const QString &path : paths) {
        const QString original = QDir::cleanPath(path);
        struct stat st;
        if (paths.size() > 1 && ::lstat(QFile::encodeName(original).constData(), &st) != 0)
            continue;
        if (!all.contains(original))
            all.append(original);
        for (const QString &companion : companions(original)) {
            if (!all.contains(companion))
                all.append(companion);
        }
    }
    if (all.isEmpty())
        return false;
    if (all.size() == 1)
        return TrashUndo::moveToTrash(all.first(), label);

    for (const QString &item : all) {
        if (isProtectedPath(item))
            return false;
    }
    struct Moved
    {
        QString from;
        QString to;
        qint64 bytes = 0;
    };
    QList<Moved> moved;
    for (const QString &item : all) {
        // What the disk gets back once it leaves the Trash: an undo takes that much
        // back out of the statistics.
        const qint64 bytes = trashAllocatedSize(item);
        QString trashed;
        if (!TrashBin::shared().moveToTrash(item, &trashed) || trashed.isEmpty()) {
            // The parts of a trace stay together: the ones moved come back.
            for (auto it = moved.crbegin(); it != moved.crend(); ++it)
                putBack(it->from, it->to);
            return false;
        }
        moved.append({item, trashed, bytes});
    }
    if (QCoreApplication *app = QCoreApplication::instance()) {
        const auto recordThem = [moved, label] {
            for (const Moved &item : moved)
                TrashUndo::shared().record(item.from, item.to, label, item.bytes);
        };
        // On the main thread the batch holds the moves at once, so that the removal
        // counted right after them finds its batch.
        if (QThread::currentThread() == app->thread())
            recordThem();
        else
            ThreadHandOff::post(app, recordThem);
    }
    return true;
}

} // namespace TraceTrash
