/*
 * Turns the control file into a checked request and a status into a file. Reading and writing both
 * open the containing folder first, check its owner, and then reach the file by its bare name
 * relative to that descriptor, so both steps concern the same folder even if its path changes
 * meanwhile. Read bytes go on to the JSON parser, which replaces odd numbers by bounds or zero but
 * refuses an unknown action. Failures come back as a problem text or false, and the descriptors
 * are closed on each way out.
 */
#include "FanControlFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FanControlFiles {

namespace {

// The folder of `path`, opened without following a final link and only when it
// belongs to `owner`; -1 otherwise.
int openOwnedFolder(const QString &path, uid_t owner)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // O_NOFOLLOW covers just the last part of the path; links further up are still resolved. The
    // caller owns the returned descriptor and must close it.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    // The owner is checked on the open descriptor, not on the path, so the folder that was checked
    // is the one used afterwards.
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != owner) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray leafName(const QString &path)
{
    return QFile::encodeName(QFileInfo(path).fileName());
}

} // namespace

ControlRead parseControl(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Text that fails to parse gives a null document, so syntax errors end here as well as arrays.
    if (!doc.isObject())
        return {std::nullopt, QStringLiteral("the control file is not a JSON object")};
    const QJsonObject o = doc.object();
    ControlRequest r;
    r.action = o.value(QStringLiteral("action")).toString();
    if (r.action != QLatin1String("boost") && r.action != QLatin1String("auto"))
        return {std::nullopt, QStringLiteral("unknown action")};
    const double percent = o.value(QStringLiteral("percent")).toDouble(0);
    // A missing or non-numeric member reads as 0, and 1.7 becomes 1.
    r.percent = std::isfinite(percent) ? std::clamp(percent, 0.0, 1.0) : 0.0;
    const double duration = o.value(QStringLiteral("duration")).toDouble(0);
    // Clamping comes before the cast, since converting a double beyond the range of int is
    // undefined: 90.8 becomes 90 and 5000 becomes 600.
    r.duration = std::isfinite(duration) ? int(std::clamp(std::floor(duration), 0.0, double(maxDuration))) : 0;
    const double requestedAt = o.value(QStringLiteral("requestedAt")).toDouble(0);
    // Zero stands for "no usable stamp": a missing, negative or non-finite time ends up the same.
    r.requestedAt = std::isfinite(requestedAt) && requestedAt > 0 ? requestedAt : 0;
    const double heartbeat = o.value(QStringLiteral("heartbeat")).toDouble(0);
    r.heartbeat = std::isfinite(heartbeat) && heartbeat > 0 ? heartbeat : 0;
    return {r, QString()};
}

ControlRead readControl(const QString &path, uid_t owner)
{
    const int dir = openOwnedFolder(path, owner);
    if (dir < 0)
        return {std::nullopt, QStringLiteral("the control folder is missing or not the user's")};
    // O_NONBLOCK keeps the open from hanging when a FIFO without a writer sits at this name; the
    // type check below then turns it away.
    const int fd = ::openat(dir, leafName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Kept at once, because the close that follows may overwrite errno.
    const int openError = errno;
    ::close(dir);
    if (fd < 0) {
        if (openError == ENOENT)
            return {std::nullopt, QString()};
        return {std::nullopt, QStringLiteral("the control file cannot be opened (a link?)")};
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != owner || st.st_size > maxControlSize) {
        ::close(fd);
        return {std::nullopt, QStringLiteral("the control file is not a small plain file of the user's")};
    }
    QByteArray data;
    char buffer[1024];
    // The size was checked above, but the file can grow while it is read, so the loop has its own
    // limit. It stops after at most 4096 + 1024 bytes, enough to tell a file of exactly 4096 bytes
    // from a longer one.
    while (data.size() <= maxControlSize) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buffer, n);
    }
    ::close(fd);
    if (data.size() > maxControlSize)
        return {std::nullopt, QStringLiteral("the control file is too large")};
    return parseControl(data);
}

QByteArray encodeStatus(const Status &status)
{
    QJsonObject o;
    o.insert(QStringLiteral("boosting"), status.boosting);
    o.insert(QStringLiteral("secondsLeft"), status.secondsLeft);
    if (!status.message.isEmpty())
        o.insert(QStringLiteral("message"), status.message);
    o.insert(QStringLiteral("requestedAt"), status.requestedAt);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool writeStatus(const QString &path, uid_t owner, const Status &status)
{
    const int dir = openOwnedFolder(path, owner);
    if (dir < 0)
        return false;
    const QByteArray leaf = leafName(path);
    // For "status.json" and process 812 this is ".status.json.812". It lies in the same folder, as
    // a rename is atomic only within one file system.
    const QByteArray temp = "." + leaf + "." + QByteArray::number(::getpid());
    ::unlinkat(dir, temp.constData(), 0); // a leftover of an earlier run
    // O_EXCL makes the open fail if the name exists again after the unlink, so the data goes into
    // a newly created file.
    const int fd = ::openat(dir, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        ::close(dir);
        return false;
    }
    bool ok = true;
    // Only root may give a file away, hence the test; a group of -1 leaves the group unchanged.
    if (::geteuid() == 0 && ::fchown(fd, owner, gid_t(-1)) != 0)
        ok = false;
    const QByteArray data = encodeStatus(status);
    qsizetype written = 0;
    // A write may take just part of the data, so it goes on from where the last one ended.
    while (ok && written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            written += n;
    }
    // Some file systems report a failed write only on close, so that must be known before the old
    // status is replaced.
    if (::close(fd) != 0)
        ok = false;
    // The rename replaces whatever is at the name, a link included, without following it.
    if (!ok || ::renameat(dir, temp.constData(), dir, leaf.constData()) != 0) {
        ::unlinkat(dir, temp.constData(), 0);
        ::close(dir);
        return false;
    }
    ::close(dir);
    return true;
}

bool present(const QString &path)
{
    struct stat st;
    // lstat looks at the name itself, so a link whose target is gone still counts as present.
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace FanControlFiles
