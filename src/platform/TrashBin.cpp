/*
 * Moves items into a freedesktop Trash, lists mounted volumes and runs the desktop's emptying
 * tool. A move first walks to the item's folder and keeps it open as a descriptor, then picks the
 * home Trash or one on the item's own file system, writes a record that reserves a name, and only
 * then renames the item to that name. The helpers report failure through errno, which the naming
 * loop reads to tell a taken name from a real error, so cleanup calls must not disturb it. Volume
 * listing is separate: it filters parsed mount entries and marks the system ones as hidden.
 */
#include "platform/TrashBin.h"

#include "platform/MountInfo.h"

#include "platform/Folders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

BRINMOOR_DEFAULT_SERVICE(TrashBin, FreedesktopTrashBin)

namespace {

// File systems that are the kernel's windows rather than storage.
const QSet<QByteArray> &pseudoFileSystems()
{
    // Compared by exact type name, so each FUSE variant needs its own entry. A type listed here is
    // dropped from volumes() altogether, not merely marked hidden.
    static const QSet<QByteArray> types{
        "proc", "sysfs", "cgroup", "cgroup2", "devpts", "mqueue", "debugfs", "tracefs",
        "securityfs", "pstore", "bpf", "configfs", "fusectl", "hugetlbfs", "autofs",
        "binfmt_misc", "efivarfs", "devtmpfs", "nsfs", "rpc_pipefs", "selinuxfs",
        "ramfs", "fuse.gvfsd-fuse", "fuse.portal", "overlay"};
    return types;
}

bool isSystemMountPoint(const QString &point)
{
    static const QStringList roots{"/boot", "/proc", "/sys", "/dev", "/run", "/snap", "/var/lib", "/efi"};
    // Has to come before the loop, because "/run" is one of the roots: "/run/media/ann/usb" stays
    // visible while "/run/user/1000" counts as system.
    if (point.startsWith(QLatin1String("/run/media/")))
        return false;
    for (const QString &root : roots) {
        // The added slash keeps the match to whole components: "/boot/efi" matches "/boot",
        // "/bootstrap" does not.
        if (point == root || point.startsWith(root + '/'))
            return true;
    }
    return false;
}

} // namespace

bool moveWithoutReplacing(int fromDir, const QByteArray &fromName, int toDir, const QByteArray &toName)
{
    if (::renameat2(fromDir, fromName.constData(), toDir, toName.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these errors mean that the call or its flag is unsupported. Any other, such as EEXIST
    // for a taken name, is the final answer and reaches the caller in errno.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;

    struct stat st;
    if (::fstatat(fromDir, fromName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // Folders cannot be hard-linked, so they take the placeholder route below. linkat fails with
    // EEXIST when the name is taken, which gives files the same no-replace rule as renameat2.
    if (!S_ISDIR(st.st_mode)) {
        // linkat without AT_SYMLINK_FOLLOW links a symbolic link itself.
        if (::linkat(fromDir, fromName.constData(), toDir, toName.constData(), 0) != 0)
            return false;
        ::unlinkat(fromDir, fromName.constData(), 0);
        return true;
    }
    // rename replaces only an empty folder, so anything placed in the reserved name
    // meanwhile makes it fail.
    if (::mkdirat(toDir, toName.constData(), 0700) != 0)
        return false;
    if (::renameat(fromDir, fromName.constData(), toDir, toName.constData()) == 0)
        return true;
    // Removing the placeholder can overwrite errno, and the caller needs the reason the rename
    // failed. The removal itself fails on a folder that has been filled meanwhile, so foreign
    // content stays.
    const int error = errno;
    ::unlinkat(toDir, toName.constData(), AT_REMOVEDIR);
    errno = error;
    return false;
}

bool moveWithoutReplacing(const QByteArray &from, int toDir, const QByteArray &toName)
{
    // With AT_FDCWD a relative `from` is resolved against the working directory; an absolute one
    // ignores it.
    return moveWithoutReplacing(AT_FDCWD, from, toDir, toName);
}

namespace {

// Drops empty and "." parts but keeps "..", which the walk has to resolve against the real folder.
// "/var//./home" and "var/home" give the same list, so the caller must check for the leading slash
// itself.
QList<QByteArray> componentsOf(const QByteArray &path)
{
    QList<QByteArray> parts = path.split('/');
    parts.removeIf([](const QByteArray &part) { return part.isEmpty() || part == "."; });
    return parts;
}

// A link this user can neither make nor replace: the administrator's, in a folder that
// only the administrator may change. Running as the administrator, no link is.
bool linkIsTrusted(int folderFd, const struct stat &link)
{
    // An effective uid of 0 could replace any link, so ownership by uid 0 proves nothing then.
    if (::geteuid() == 0 || link.st_uid != 0)
        return false;
    struct stat folder;
    return ::fstat(folderFd, &folder) == 0 && folder.st_uid == 0 && !(folder.st_mode & (S_IWGRP | S_IWOTH));
}

// Counts links over one whole walk, not per component, so links that point at each other end in a
// refusal at the 41st.
constexpr int maximumLinks = 40;

} // namespace

// Walks with one current folder descriptor, `fd`, and the matching path in `walked`; the two must
// change together. A step that fails leaves `next` at -1, which ends the loop, and the members
// keep their refused state.
ItemFolder::ItemFolder(const QString &absolutePath)
{
    const QString clean = QDir::cleanPath(absolutePath);
    if (clean.isEmpty() || !QDir::isAbsolutePath(clean) || clean == QLatin1String("/"))
        return;
    const QByteArray encoded = QFile::encodeName(clean);
    // "/home/ann/x.txt" splits into the folders "home" and "ann" to walk and the name "x.txt". An
    // item directly in the root leaves nothing to walk, and the folder is "/" itself.
    const qsizetype slash = encoded.lastIndexOf('/');
    const QByteArray name = encoded.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return;

    QList<QByteArray> pending = componentsOf(encoded.left(slash));
    QList<QByteArray> walked;
    int links = 0;
    int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd >= 0 && !pending.isEmpty()) {
        const QByteArray part = pending.takeFirst();
        int next = -1;
        // Can come from a link's target. It is opened from the real current folder; at the root
        // that is the root again, and `walked` is already empty.
        if (part == "..") {
            next = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (next >= 0 && !walked.isEmpty())
                walked.removeLast();
        } else {
            // O_NOFOLLOW makes the open fail on a symbolic link instead of passing through it. The
            // branch below then finds out whether the failure was a link that may be followed.
            next = ::openat(fd, part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next >= 0) {
                walked.append(part);
            } else {
                struct stat st;
                if (::fstatat(fd, part.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)
                    && linkIsTrusted(fd, st) && ++links <= maximumLinks) {
                    QByteArray target(PATH_MAX, '\0');
                    const ssize_t n = ::readlinkat(fd, part.constData(), target.data(), size_t(target.size()));
                    // A result that fills the buffer may be cut short, so it is refused.
                    // readlinkat adds no terminator, hence the truncation to `n`.
                    if (n > 0 && n < target.size()) {
                        target.truncate(n);
                        // The target's parts go before those still to walk. With "/home" linked to
                        // "var/home" and "ann" left, the list becomes "var", "home", "ann", and
                        // the folder ends as "/var/home/ann".
                        pending = componentsOf(target) + pending;
                        if (!target.startsWith('/'))
                            continue; // on from the folder that holds the link
                        // An absolute target starts again at the root, so the recorded path is
                        // emptied too; the old folder is closed below.
                        next = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                        walked.clear();
                    }
                }
            }
        }
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return;
    m_fd = fd;
    m_name = name;
    // An empty `walked` gives "/", the form that itemPath() and joined() test for.
    m_folder = QLatin1Char('/') + QFile::decodeName(walked.join('/'));
}

// Sole owner of the descriptor, as copying is deleted; callers of fd() must not close it or use it
// after this object ends.
ItemFolder::~ItemFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Meaningful only while isOpen() holds. The root case avoids a doubled slash.
QString ItemFolder::itemPath() const
{
    const QString item = QFile::decodeName(m_name);
    return m_folder == QLatin1String("/") ? m_folder + item : m_folder + QLatin1Char('/') + item;
}

namespace {

// A folder of this user, created 0700 when missing. On a shared volume it must be a
// real folder; the home Trash may be a link the user made to a folder of their own.
bool ensureOwnFolder(const QString &path, uint uid, bool linkAllowed = false)
{
    const QByteArray p = QFile::encodeName(path);
    // Creating first and accepting EEXIST leaves no gap between a test and the creation. Whatever
    // already stood there is judged by the checks below.
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    // lstat reports a link as a link, so it fails the folder test; stat looks at the link's target
    // and checks that folder's owner.
    const int rc = linkAllowed ? ::stat(p.constData(), &st) : ::lstat(p.constData(), &st);
    return rc == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
}

bool ensureTrashFolder(const QString &trash, uint uid, bool linkAllowed = false)
{
    // The outer folder must come first, since mkdir makes one level only. `linkAllowed` is not
    // passed on: "files" and "info" must be real folders even in the home Trash.
    return ensureOwnFolder(trash, uid, linkAllowed) && ensureOwnFolder(trash + QStringLiteral("/files"), uid)
           && ensureOwnFolder(trash + QStringLiteral("/info"), uid);
}

// The top folder of the file system that holds `folder` (links resolved).
QString topFolderOf(const QString &folder, dev_t device)
{
    // Climbs while the parent is on the same device. For "/media/usb/docs", "/media/usb" shares
    // the device and "/media" does not, so the result is "/media/usb". `folder` must itself lie on
    // `device`.
    QString top = folder;
    while (top != QLatin1String("/")) {
        const int slash = top.lastIndexOf('/');
        const QString up = slash <= 0 ? QStringLiteral("/") : top.left(slash);
        struct stat st;
        if (::stat(QFile::encodeName(up).constData(), &st) != 0 || st.st_dev != device)
            break;
        top = up;
    }
    return top;
}

QString joined(const QString &folder, const QString &name)
{
    return folder == QLatin1String("/") ? '/' + name : folder + '/' + name;
}

// "report.txt", then "report.2.txt", "report.3.txt", …
QString candidateName(const QString &name, int attempt)
{
    if (attempt == 1)
        return name;
    const int dot = name.lastIndexOf('.');
    // A leading dot is no extension: ".bashrc" becomes ".bashrc.2". Only the last dot counts, so
    // "a.tar.gz" becomes "a.tar.2.gz".
    if (dot <= 0)
        return name + '.' + QString::number(attempt);
    return name.left(dot) + '.' + QString::number(attempt) + name.mid(dot);
}

} // namespace

bool FreedesktopTrashBin::moveToTrash(const QString &path, QString *pathInTrash)
{
    if (path.isEmpty())
        return false;
    // absoluteFilePath leaves symbolic links unresolved, so a link given as the item remains the
    // item.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Everything below acts in the item's folder as walked now, never through a link
    // that took the place of a folder above it.
    const ItemFolder folder(absolute);
    if (!folder.isOpen())
        return false;
    const QString name = QFile::decodeName(folder.name());
    struct stat item;
    if (::fstatat(folder.fd(), folder.name().constData(), &item, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    const uint uid = userId();

    // The home Trash takes what lies on its own file system; anything else goes to its
    // volume's Trash of this user, or is refused.
    QString trash = homeTrash();
    // Stays absolute for the home Trash. On a volume mounted at "/media/usb", the item
    // "/media/usb/docs/a.txt" is recorded as "docs/a.txt" instead.
    QString infoPath = absolute;
    struct stat trashSt;
    // mkpath makes the parents that ensureTrashFolder would not. `trashSt` is filled only when all
    // three parts succeed, so the device test below must stay behind `homeUsable`.
    const bool homeUsable = QDir().mkpath(QFileInfo(trash).absolutePath()) && ensureTrashFolder(trash, uid, true)
                            && ::stat(QFile::encodeName(trash).constData(), &trashSt) == 0;
    if (!homeUsable || trashSt.st_dev != item.st_dev) {
        const QString parent = folder.folder();
        const QString top = topFolderOf(parent, item.st_dev);
        const QString uidText = QString::number(uid);
        trash.clear();
        const QString shared = joined(top, QStringLiteral(".Trash"));
        struct stat st;
        // For uid 1000 the first choice is ".Trash/1000" in a shared folder, which must be a real
        // folder with the sticky bit, so that users cannot remove each other's entries. Otherwise
        // ".Trash-1000" is tried.
        if (::lstat(QFile::encodeName(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)
            && ensureTrashFolder(shared + '/' + uidText, uid))
            trash = shared + '/' + uidText;
        if (trash.isEmpty() && ensureTrashFolder(joined(top, QStringLiteral(".Trash-") + uidText), uid))
            trash = joined(top, QStringLiteral(".Trash-") + uidText);
        // A rename cannot cross file systems, so a Trash on another device is refused here, before
        // any record is written.
        if (trash.isEmpty() || ::stat(QFile::encodeName(trash).constData(), &trashSt) != 0
            || trashSt.st_dev != item.st_dev)
            return false;
        // A volume's Trash records the place relative to the volume's top folder.
        infoPath = QDir(top).relativeFilePath(joined(parent, name));
    }

    const int filesFd = ::open(QFile::encodeName(trash + QStringLiteral("/files")).constData(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int infoFd = ::open(QFile::encodeName(trash + QStringLiteral("/info")).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    bool moved = false;
    QString trashedName;
    if (filesFd >= 0 && infoFd >= 0) {
        // Percent-encoding keeps one path on one line: a space becomes %20 and a line break %0A,
        // while slashes stay readable.
        const QByteArray record = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(infoPath, "/")
                                  + "\nDeletionDate="
                                  + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8()
                                  + "\n";
        for (int attempt = 1; attempt < 10000 && !moved; ++attempt) {
            const QString candidate = candidateName(name, attempt);
            const QByteArray target = QFile::encodeName(candidate);
            const QByteArray info = target + ".trashinfo";
            // The record is made first and exclusively: it reserves the name.
            const int fd = ::openat(infoFd, info.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) {
                // The name is reserved already, so the next candidate is tried; any other error
                // would repeat for every name and ends the loop.
                if (errno == EEXIST)
                    continue;
                break;
            }
            const bool written = ::write(fd, record.constData(), size_t(record.size())) == record.size();
            ::close(fd);
            // The move can still meet a taken name, when "files" holds an entry that has no
            // record. Without the no-replace rule that entry would be lost.
            if (written && moveWithoutReplacing(folder.fd(), folder.name(), filesFd, target)) {
                moved = true;
                trashedName = candidate;
                break;
            }
            // Saved before unlinkat can change it. The record goes because no item came to belong
            // to it; only EEXIST is worth another name.
            const int error = errno;
            ::unlinkat(infoFd, info.constData(), 0);
            if (!written || error != EEXIST)
                break;
        }
    }
    if (filesFd >= 0)
        ::close(filesFd);
    if (infoFd >= 0)
        ::close(infoFd);
    // Written on success only, and the caller may pass null.
    if (moved && pathInTrash)
        *pathInTrash = trash + QStringLiteral("/files/") + trashedName;
    return moved;
}

QString FreedesktopTrashBin::homeTrash() { return Folders::appSupport() + QStringLiteral("/Trash"); }

uint FreedesktopTrashBin::userId() { return uint(::getuid()); }

QList<TrashBin::Volume> FreedesktopTrashBin::parseMountInfo(const QByteArray &mountInfo)
{
    QList<Volume> result;
    // The leading "::" picks the free function from MountInfo; without it the name would mean this
    // method.
    for (const MountEntry &entry : ::parseMountInfo(mountInfo)) {
        if (pseudoFileSystems().contains(entry.fsType.toLatin1()))
            continue;
        result.append({entry.mountPoint, isSystemMountPoint(entry.mountPoint) || entry.fsType == QLatin1String("squashfs")});
    }
    return result;
}

QList<TrashBin::Volume> FreedesktopTrashBin::volumes()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    // An unreadable mount table gives an empty list, the same as no volumes.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A procfs file reports size 0: read until the end.
    return parseMountInfo(file.readAll());
}

TrashBin::ToolResult FreedesktopTrashBin::emptyWithDesktopTool()
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        return ToolResult::missing;
    QProcess process;
    process.setProgram(gio);
    process.setArguments({QStringLiteral("trash"), QStringLiteral("--empty")});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(5000))
        return ToolResult::failed;
    // The tool gets 60 seconds once started; after that it is killed and given 2 seconds to be
    // reaped, so that no running process is left to the QProcess destructor.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(2000);
        return ToolResult::failed;
    }
    // The exit code means something only after a normal exit, so a crash must be ruled out first.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? ToolResult::succeeded
                                                                                   : ToolResult::failed;
}
