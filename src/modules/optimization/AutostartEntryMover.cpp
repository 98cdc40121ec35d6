#include "modules/optimization/AutostartEntryMover.h"

#include "engine/RemovalService.h"
#include "modules/optimization/LaunchItemFiles.h"
#include "modules/optimization/LaunchItemMoveRecord.h"
#include "modules/optimization/OptimizationScanner.h"
#include "modules/optimization/OptimizationViewModel.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"

#include <QCryptographicHash>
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
using Move = LaunchItemMoveRecord::Move;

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

// The name a hiding copy is written under before it takes its own, in the same folder.
QString partialPath(const QString &entry)
{
    const QFileInfo info(entry);
    const QByteArray digest = QCryptographicHash::hash(info.fileName().toUtf8(), QCryptographicHash::Sha256).toHex();
    return info.path() + QStringLiteral("/.brinmoor-") + QString::fromLatin1(digest.left(24)) + QStringLiteral(".partial");
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Creates a file that is not there yet (never replacing anything, never through a
// link) with exactly these bytes, whole or not at all: they are written and flushed
// under another name first, which then takes the file's name in one step. On any
// failure nothing is left behind.
bool writeNewFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray partial = QFile::encodeName(partialPath(path));
    // What a write cut short left under that name is ours.
    ::unlink(partial.constData());
    const int fd = ::open(partial.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = PrivateFile::writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written) {
        ::unlink(partial.constData());
        return false;
    }
    LaunchItemMoveRecord::step("written");
    if (!renameNoReplace(QFile::decodeName(partial), path)) {
        ::unlink(partial.constData());
        return false;
    }
    syncFolder(QFileInfo(path).path());
    return true;
}

// Whether the file at `path` holds exactly what the copy at `writtenCopy` holds.
bool holdsWrittenCopy(const QString &path, const QString &writtenCopy)
{
    const PrivateFile::ReadResult copy = PrivateFile::read(writtenCopy, maximumEntryBytes);
    const PrivateFile::ReadResult now = PrivateFile::read(path, maximumEntryBytes);
    // An empty file is a copy whose write an earlier version of the program left cut
    // short: it made the file, nobody else did.
    return copy.ok() && now.ok() && (copy.data == now.data || now.data.isEmpty());
}

RestoreOutcome restoreSteps(const QString &name, const QString &label)
{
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
    if (ours)
        LaunchItemMoveRecord::step("unhidden");
    if (hasSaved) {
        QDir().mkpath(OptimizationScanner::autostartFolder());
        if (existsNoFollow(entry) && !RemovalService::clearToTrash(entry, label))
            return RestoreOutcome::failed;
        if (!renameNoReplace(saved, entry))
            return RestoreOutcome::failed;
        LaunchItemMoveRecord::step("moved back");
        ::unlink(QFile::encodeName(writtenCopy).constData());
        return RestoreOutcome::restored;
    }
    const bool changed = !ours && existsNoFollow(entry);
    ::unlink(QFile::encodeName(writtenCopy).constData());
    removeMadeFolderWhenEmpty();
    return changed ? RestoreOutcome::leftAsItIs : RestoreOutcome::restored;
}

bool disableSteps(const QString &name, bool own, const std::optional<QString> &systemEntry)
{
    const QString userFolder = OptimizationScanner::autostartFolder();
    const QString entry = userFolder + QLatin1Char('/') + name;
    const QString saved = OptimizationViewModel::disabledAutostartFolder();
    QString movedTo;
    if (own) {
        const QString destination = saved + QLatin1Char('/') + name;
        if (!renameNoReplace(entry, destination))
            return false;
        LaunchItemMoveRecord::step("moved aside");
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
    if (PrivateFile::replace(writtenCopy, copy)) {
        LaunchItemMoveRecord::step("copy kept");
        if (writeNewFile(entry, copy)) {
            LaunchItemMoveRecord::step("hidden");
            return true;
        }
    }
    ::unlink(QFile::encodeName(writtenCopy).constData());
    if (!movedTo.isEmpty())
        renameNoReplace(movedTo, entry);
    return false;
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
    if (!QDir().mkpath(writtenCopiesFolder()))
        return false;
    // An earlier copy of the same name goes to the Trash, where it can be put back; then
    // whatever lies aside under this name is what this disable put there.
    const QString earlier = OptimizationViewModel::disabledAutostartFolder() + QLatin1Char('/') + name;
    if (own && existsNoFollow(earlier) && !RemovalService::clearToTrash(earlier, label))
        return false;
    // Written down first: a disable cut short is undone at the next start.
    const auto record = LaunchItemMoveRecord::begin(
        Move{LaunchItemMoveRecord::Kind::autostart, LaunchItemMoveRecord::Direction::disable, name, {}});
    if (!record)
        return false;
    LaunchItemMoveRecord::step("recorded");
    const bool done = disableSteps(name, own, systemEntry);
    record->finish();
    return done;
}

RestoreOutcome restoreAutostartEntry(const QString &name, const QString &label)
{
    if (!isDesktopEntryName(name))
        return RestoreOutcome::failed;
    // Written down first: a restore cut short is finished at the next start.
    const auto record = LaunchItemMoveRecord::begin(
        Move{LaunchItemMoveRecord::Kind::autostart, LaunchItemMoveRecord::Direction::restore, name, {}});
    if (!record)
        return RestoreOutcome::failed;
    LaunchItemMoveRecord::step("recorded");
    const RestoreOutcome outcome = restoreSteps(name, label);
    record->finish();
    return outcome;
}

void finishInterrupted(const LaunchItemMoveRecord::Move &move, const QString &label)
{
    if (move.kind != LaunchItemMoveRecord::Kind::autostart || !isDesktopEntryName(move.name))
        return;
    const QString entry = OptimizationScanner::autostartFolder() + QLatin1Char('/') + move.name;
    ::unlink(QFile::encodeName(partialPath(entry)).constData());
    // A disable cut short is undone and a restore finished: both are a restore of what
    // was put aside, the hiding copy taken away only while it holds what was written.
    restoreSteps(move.name, label);
}

} // namespace AutostartEntryMover
