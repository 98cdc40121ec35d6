/*
 * Replaces the installed program folder with the one unpacked in a staging folder beside it, and
 * puts the old one back when that was cut short. swapAndRelaunch starts a helper script, exchanges
 * the folders and then confirms, in that order. The exchange is one atomic rename where the file
 * system offers it, else two renames guarded by a marker file in the staging folder. repair and
 * the script both look for that marker, and both lock the staging folder before they act on it.
 */
#include "settingsui/UpdateSwap.h"

#include "engine/FileRemoval.h"
#include "platform/DetachedProcess.h"
#include "platform/FileDescriptor.h"
#include "settingsui/BrinmoorUpdater.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UpdateSwap {

namespace {

std::function<void(const char *)> &stepHook()
{
    static std::function<void(const char *)> hook;
    return hook;
}

bool twoStepOnly = false;

// Announces that a stage has been reached. The hook runs synchronously, so whatever it does
// happens between two stages on disk; without a hook this does nothing.
void step(const char *name)
{
    if (stepHook())
        stepHook()(name);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}


int openFolder(int dirFd, const char *name)
{
    return ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool isOwnFolder(int dirFd, const char *name)
{
    struct stat st {};
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

bool isRegular(int dirFd, const char *name)
{
    struct stat st {};
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// A whole copy of the program: a real folder with the marker file and bin/brinmoor.
bool isCompleteApp(int dirFd, const char *name)
{
    if (!isOwnFolder(dirFd, name))
        return false;
    // The files are looked up through the open descriptor, so both checks concern the same folder
    // even if its name is moved meanwhile.
    const FileDescriptor app(openFolder(dirFd, name));
    if (!app || !isRegular(app.get(), BrinmoorUpdater::markerFileName))
        return false;
    const FileDescriptor bin(openFolder(app.get(), "bin"));
    return bin && isRegular(bin.get(), "brinmoor");
}

// Renames without ever replacing what lies at the destination. Where the file system
// has no RENAME_NOREPLACE, the name is reserved with an empty folder first: a rename
// replaces only an empty folder.
bool moveWithoutReplacing(int fromDir, const char *from, int toDir, const char *to)
{
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return true;
    // These three codes are taken to mean that the flag is not supported; any other, such as
    // EEXIST, is final and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    if (::mkdirat(toDir, to, 0700) != 0)
        return false;
    if (::renameat(fromDir, from, toDir, to) == 0)
        return true;
    // Kept across the cleanup, because callers turn errno into the text they return.
    const int error = errno;
    ::unlinkat(toDir, to, AT_REMOVEDIR);
    errno = error;
    return false;
}

bool writeMarker(int stagingFd)
{
    const int fd = ::openat(stagingFd, markerName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    // The marker must be on disk before the installation moves away.
    return ok && ::fsync(stagingFd) == 0;
}

// This also takes the lock: when it returns false, the lock is held until `stagingFd` is closed. A
// flock belongs to the open file, so a lock taken through a separate open in this same process
// counts as elsewhere too, and so does an error.
bool isLockedElsewhere(int stagingFd)
{
    return ::flock(stagingFd, LOCK_EX | LOCK_NB) != 0;
}

} // namespace

// repair deletes folders that pass this test, so a looser match could cost the user an unrelated
// folder.
bool isStagingName(const QString &name)
{
    const QLatin1String prefix(stagingPrefix);
    if (!name.startsWith(prefix))
        return false;
    const QString id = name.mid(prefix.size());
    // Only the canonical form this program writes: 36 characters, upper-case.
    return id.size() == 36 && id == id.toUpper() && !QUuid::fromString(id).isNull();
}

QString newStagingName()
{
    return QLatin1String(stagingPrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Does not wait for the lock. The caller owns the returned descriptor, and closing it releases the
// lock; -1 covers a failed open as well as a lock held elsewhere.
int lockStaging(const QString &stagingFolder)
{
    const int fd = ::open(QFile::encodeName(stagingFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QString exchange(const QString &target, const QString &stagingFolder)
{
    const QFileInfo targetInfo(target);
    const QFileInfo stagingInfo(stagingFolder);
    // Both folders must share a parent: a rename cannot cross file systems, and repair looks for
    // staging folders only beside the target.
    if (!isStagingName(stagingInfo.fileName()) || stagingInfo.absolutePath() != targetInfo.absolutePath())
        return systemError(EINVAL);
    const QByteArray targetName = QFile::encodeName(targetInfo.fileName());
    const QByteArray stagingName = QFile::encodeName(stagingInfo.fileName());
    const char *app = BrinmoorUpdater::appFolderName;

    const FileDescriptor parent(::open(QFile::encodeName(targetInfo.absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent)
        return systemError(errno);
    if (!isOwnFolder(parent.get(), stagingName.constData()))
        return systemError(EPERM);
    const FileDescriptor staging(openFolder(parent.get(), stagingName.constData()));
    if (!staging)
        return systemError(errno);
    const FileDescriptor expanded(openFolder(staging.get(), expandedName));
    if (!expanded)
        return systemError(errno);
    if (!isCompleteApp(expanded.get(), app) || !isCompleteApp(parent.get(), targetName.constData()))
        return systemError(ENOENT);

    step("begin");
    if (!twoStepOnly) {
        // Both names change places in one atomic step, so the target names a whole program
        // throughout. The old copy ends up in the expanded folder, and no marker is needed.
        if (::renameat2(expanded.get(), app, parent.get(), targetName.constData(), RENAME_EXCHANGE) == 0) {
            step("exchanged");
            return QString();
        }
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return systemError(errno);
    }

    // The two-step move: while the installation is away, the marker tells the repair
    // which staging folder holds it.
    if (!writeMarker(staging.get())) {
        const int error = errno;
        ::unlinkat(staging.get(), markerName, 0);
        return systemError(error);
    }
    step("marked");
    // The gap opens here: until the next move succeeds, the target is absent and the old copy lies
    // in the staging folder under previousName.
    if (!moveWithoutReplacing(parent.get(), targetName.constData(), staging.get(), previousName)) {
        const int error = errno;
        ::unlinkat(staging.get(), markerName, 0);
        return systemError(error);
    }
    step("aside");
    if (!moveWithoutReplacing(expanded.get(), app, parent.get(), targetName.constData())) {
        const int error = errno;
        // The marker stays when the old copy cannot go back: the repair finds it there.
        if (moveWithoutReplacing(staging.get(), previousName, parent.get(), targetName.constData()))
            ::unlinkat(staging.get(), markerName, 0);
        return systemError(error);
    }
    // The new copy is in place, so the marker has done its work. One that could not be removed is
    // not consulted while the target is whole.
    step("placed");
    ::unlinkat(staging.get(), markerName, 0);
    step("unmarked");
    return QString();
}

// Works in two passes: the first puts the old copy back if the target is not whole, the second
// removes leftover staging folders. After a stop at "aside" the first pass restores the old copy;
// after "placed" the target is whole and only the second runs. The result counts removed folders,
// and 0 also covers the cases where nothing could be examined.
int repair(const QString &target)
{
    const QFileInfo targetInfo(target);
    const QByteArray targetName = QFile::encodeName(targetInfo.fileName());
    if (targetName.isEmpty() || targetName == "." || targetName == "..")
        return 0;
    const FileDescriptor parent(::open(QFile::encodeName(targetInfo.absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat parentStat {};
    if (!parent || ::fstat(parent.get(), &parentStat) != 0 || parentStat.st_uid != ::geteuid())
        return 0;

    QList<QByteArray> names;
    if (!FileRemoval::listNames(parent.get(), &names))
        return 0;
    QList<QByteArray> stagings;
    for (const QByteArray &name : names) {
        // The name test works on decoded text, so a name whose bytes do not survive decoding and
        // encoding is left alone.
        if (QFile::encodeName(QFile::decodeName(name)) == name && isStagingName(QFile::decodeName(name))
            && isOwnFolder(parent.get(), name.constData()))
            stagings.append(name);
    }

    if (!isCompleteApp(parent.get(), targetName.constData())) {
        // A two-step move cut short: the old copy goes back. An empty folder at the
        // installation's path is a reservation of that move and goes first.
        for (const QByteArray &name : std::as_const(stagings)) {
            const FileDescriptor staging(openFolder(parent.get(), name.constData()));
            // A folder locked elsewhere may belong to an install in progress. Of the others, only
            // one with both the marker and a whole old copy can supply the program.
            if (!staging || isLockedElsewhere(staging.get()) || !isRegular(staging.get(), markerName)
                || !isCompleteApp(staging.get(), previousName))
                continue;
            ::unlinkat(parent.get(), targetName.constData(), AT_REMOVEDIR);
            if (moveWithoutReplacing(staging.get(), previousName, parent.get(), targetName.constData())) {
                ::unlinkat(staging.get(), markerName, 0);
                break;
            }
        }
        // Without a program in place nothing is removed: the copies stay for the user.
        if (!isCompleteApp(parent.get(), targetName.constData()))
            return 0;
    }

    int removed = 0;
    for (const QByteArray &name : std::as_const(stagings)) {
        const FileDescriptor staging(openFolder(parent.get(), name.constData()));
        if (!staging || isLockedElsewhere(staging.get()))
            continue;
        // The lock is held while the folder goes.
        if (FileRemoval::removeTree(parent.get(), name))
            ++removed;
    }
    return removed;
}

void setStepHook(std::function<void(const char *step)> hook)
{
    stepHook() = std::move(hook);
}

void setTwoStepOnly(bool on)
{
    twoStepOnly = on;
}

// The script spells out file names that the code takes from scriptName, markerName, previousName
// and relaunchName, so the two must be changed together. It polls every 0.2 seconds until the
// process or the script is gone, then waits up to 60 seconds for the lock. Descriptor 9 is closed
// before the program starts, so that the program does not inherit the lock and can take it itself.
const QByteArray &scriptText()
{
    // The helper runs without the program: it is started before the swap, so that
    // however the program ends (a quit, a crash, a kill between the two moves), what
    // a cut-short move left is put right here and the installation never stays empty.
    static const QByteArray text = QByteArrayLiteral(
        "#!/bin/bash\n"
        "# Arguments: the program's process id, the installation folder and the staging\n"
        "# folder beside it that holds this script. Once the program has ended, an\n"
        "# installation a two-step move left away goes back from the staging folder; the\n"
        "# installed version is started only when the program confirmed the swap.\n"
        "PATH=/usr/bin:/bin\n"
        "cd / || exit 1\n"
        "pid=\"$1\"\n"
        "target=\"$2\"\n"
        "staging=\"$3\"\n"
        "script=\"$staging/relaunch.sh\"\n"
        "# A failed install removes its staging folder, this script with it.\n"
        "while kill -0 \"$pid\" 2>/dev/null && [ -e \"$script\" ]; do sleep 0.2; done\n"
        "[ -d \"$staging\" ] && [ ! -L \"$staging\" ] && [ -O \"$staging\" ] || exit 0\n"
        "# Held as the program held it, so that no start-up repair acts on it meanwhile.\n"
        "exec 9<\"$staging\" || exit 0\n"
        "flock -x -w 60 9 || exit 1\n"
        "file() { [ -f \"$1\" ] && [ ! -L \"$1\" ]; }\n"
        "whole() { [ -d \"$1\" ] && [ ! -L \"$1\" ] && [ -O \"$1\" ] && file \"$1/brinmoor-app\" && file \"$1/bin/brinmoor\"; }\n"
        "if file \"$staging/swapping\" && ! whole \"$target\" && whole \"$staging/previous\"; then\n"
        "    rmdir -- \"$target\" 2>/dev/null\n"
        "    mv -T -n -- \"$staging/previous\" \"$target\"\n"
        "fi\n"
        "whole \"$target\" && rm -f -- \"$staging/swapping\"\n"
        "relaunch=no\n"
        "file \"$staging/relaunch\" && whole \"$target\" && relaunch=yes\n"
        "exec 9<&-\n"
        "# Gone once its work is done; the next start removes the staging folder.\n"
        "rm -f -- \"$script\"\n"
        "[ \"$relaunch\" = yes ] || exit 0\n"
        "cd \"$HOME\" 2>/dev/null\n"
        "exec \"$target/bin/brinmoor\" </dev/null >/dev/null 2>&1\n");
    return text;
}

QString launch(const QString &stagingFolder, qint64 processId, const QString &target)
{
    const QString script = QDir(stagingFolder).filePath(QLatin1String(scriptName));
    const QByteArray path = QFile::encodeName(script);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0)
        return systemError(errno);
    const QByteArray &text = scriptText();
    qsizetype written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, size_t(text.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes may leave errno at 0, and the text for 0 would describe
            // success.
            const QString error = systemError(errno ? errno : EIO);
            ::close(fd);
            return error;
        }
        written += n;
    }
    // Closed before the helper starts, and checked, as some file systems report a failed write
    // only here.
    if (::close(fd) != 0)
        return systemError(errno);

    QString error;
    // bash takes the script path first; the rest become $1, $2 and $3, in the order the script
    // reads them.
    if (!DetachedProcess::start(QStringLiteral("/bin/bash"), {script, QString::number(processId), target, stagingFolder},
                                &error))
        return error;
    return QString();
}

QString confirm(const QString &stagingFolder)
{
    const FileDescriptor staging(::open(QFile::encodeName(stagingFolder).constData(),
                                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!staging)
        return systemError(errno);
    // The file stays empty: its presence alone tells the helper to start the program.
    const int fd = ::openat(staging.get(), relaunchName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return systemError(errno);
    ::close(fd);
    return QString();
}

QString swapAndRelaunch(const QString &target, const QString &stagingFolder, qint64 processId)
{
    // The helper comes first, so that it is already watching if the program dies during the
    // exchange.
    QString error = launch(stagingFolder, processId, target);
    if (!error.isEmpty())
        return error;
    step("armed");
    // After a failure here the helper is still running: its wait ends when the script or the
    // process is gone, and without the confirmation it starts nothing.
    error = exchange(target, stagingFolder);
    if (!error.isEmpty())
        return error;
    // The swap is already done at this point: if the confirmation fails, the new version is in
    // place but the helper does not start it.
    error = confirm(stagingFolder);
    if (!error.isEmpty())
        return error;
    step("confirmed");
    return QString();
}

} // namespace UpdateSwap
