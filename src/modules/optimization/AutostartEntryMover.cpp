#include "modules/optimization/AutostartEntryMover.h"

#include "engine/TrashUndo.h"
#include "modules/optimization/LaunchItemFiles.h"
#include "modules/optimization/OptimizationScanner.h"
#include "modules/optimization/OptimizationViewModel.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <optional>

#include <fcntl.h>
#include <unistd.h>

using LaunchItemFiles::existsNoFollow;
using LaunchItemFiles::isPlainName;
using LaunchItemFiles::renameNoReplace;

namespace AutostartEntryMover {

bool isDesktopEntryName(const QString &name)
{
    return isPlainName(name) && name.size() > 8 && name.endsWith(QLatin1String(".desktop"));
}

QString writtenCopiesFolder()
{
    return OptimizationViewModel::disabledAutostartFolder() + QStringLiteral("/written");
}

namespace {

constexpr qint64 maximumEntryBytes = 64 * 1024;

// Present while the user's autostart folder is one that a hiding copy was written into
// after making it.
QString madeFolderNote()
{
    return writtenCopiesFolder() + QStringLiteral("/.made-autostart-folder");
}

// Takes away the autostart folder made for the hiding copies once it is empty again.
void removeMadeFolderWhenEmpty()
{
    if (existsNoFollow(madeFolderNote()) && ::rmdir(QFile::encodeName(OptimizationScanner::autostartFolder()).constData()) == 0)
        ::unlink(QFile::encodeName(madeFolderNote()).constData());
}

// Creates a file that is not there yet (never replacing anything, never through a
// link) with exactly these bytes; on any failure nothing is left behind.
bool writeNewFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = PrivateFile::writeAll(fd, bytes);
    if (::close(fd) != 0 || !written) {
        ::unlink(native.constData());
        return false;
    }
    return true;
}

// Whether the file at `path` holds exactly what the copy at `writtenCopy` holds.
bool holdsWrittenCopy(const QString &path, const QString &writtenCopy)
{
    const PrivateFile::ReadResult copy = PrivateFile::read(writtenCopy, maximumEntryBytes);
    const PrivateFile::ReadResult now = PrivateFile::read(path, maximumEntryBytes);
    return copy.ok() && now.ok() && copy.data == now.data;
}

} // namespace

bool disableAutostartEntry(const QString &path, const QString &label)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString folder = QDir::cleanPath(info.path());
    if (!isDesktopEntryName(name))
        return false;
    const QString userFolder = OptimizationScanner::autostartFolder();
    const QString entry = userFolder + QLatin1Char('/') + name;
    const QStringList systemFolders = OptimizationScanner::systemAutostartFolders();
    const bool own = folder == QDir::cleanPath(userFolder);
    if (!own && !systemFolders.contains(folder))
        return false;
    if (!own && existsNoFollow(entry))
        return false; // the user has an entry of that name now: it is theirs
    std::optional<QString> systemEntry;
    for (const QString &f : systemFolders) {
        if (existsNoFollow(f + QLatin1Char('/') + name)) {
            systemEntry = f + QLatin1Char('/') + name;
            break;
        }
    }
    Folders::ensureProgramFolder();
    const QString saved = OptimizationViewModel::disabledAutostartFolder();
    if (!QDir().mkpath(writtenCopiesFolder()))
        return false;
    QString movedTo;
    if (own) {
        const QString destination = saved + QLatin1Char('/') + name;
        // An earlier copy of the same name goes to the Trash, where it can be put back.
        if (existsNoFollow(destination) && !TrashUndo::moveToTrash(destination, label))
            return false;
        if (!renameNoReplace(entry, destination))
            return false;
        movedTo = destination;
        if (!systemEntry)
            return true; // nothing of that name would start in its place
    }
    if (!systemEntry)
        return false;
    const PrivateFile::ReadResult original = PrivateFile::read(*systemEntry, maximumEntryBytes);
    const QByteArray copy = OptimizationScanner::hiddenCopy(original.ok() ? original.data : QByteArray());
    const QString writtenCopy = writtenCopiesFolder() + QLatin1Char('/') + name;
    // An autostart folder made for the copy is noted, so that the last restore takes it
    // away again.
    if (!QFileInfo(userFolder).isDir() && QDir().mkpath(userFolder))
        PrivateFile::replace(madeFolderNote(), QByteArray());
    if (PrivateFile::replace(writtenCopy, copy) && writeNewFile(entry, copy))
        return true;
    ::unlink(QFile::encodeName(writtenCopy).constData());
    if (!movedTo.isEmpty())
        renameNoReplace(movedTo, entry);
    return false;
}

RestoreOutcome restoreAutostartEntry(const QString &name, const QString &label)
{
    if (!isDesktopEntryName(name))
        return RestoreOutcome::failed;
    const QString saved = OptimizationViewModel::disabledAutostartFolder() + QLatin1Char('/') + name;
    const QString writtenCopy = writtenCopiesFolder() + QLatin1Char('/') + name;
    const QString entry = OptimizationScanner::autostartFolder() + QLatin1Char('/') + name;
    const bool hasSaved = existsNoFollow(saved);
    const bool hasCopy = existsNoFollow(writtenCopy);
    if (!hasSaved && !hasCopy)
        return RestoreOutcome::failed;
    const bool ours = hasCopy && existsNoFollow(entry) && holdsWrittenCopy(entry, writtenCopy);
    if (ours && ::unlink(QFile::encodeName(entry).constData()) != 0)
        return RestoreOutcome::failed;
    if (hasSaved) {
        QDir().mkpath(OptimizationScanner::autostartFolder());
        if (existsNoFollow(entry) && !TrashUndo::moveToTrash(entry, label))
            return RestoreOutcome::failed;
        if (!renameNoReplace(saved, entry))
            return RestoreOutcome::failed;
        ::unlink(QFile::encodeName(writtenCopy).constData());
        return RestoreOutcome::restored;
    }
    const bool changed = !ours && existsNoFollow(entry);
    ::unlink(QFile::encodeName(writtenCopy).constData());
    removeMadeFolderWhenEmpty();
    return changed ? RestoreOutcome::leftAsItIs : RestoreOutcome::restored;
}

} // namespace AutostartEntryMover
