/*
 * Works out the home, XDG and program folders afresh on each call, and reads the user's named
 * folders. home() and xdgFolder() look first at an override shared under a mutex, then at the
 * environment. userDirs() passes the text from userDirsText() to parseUserDirs(), which touches no
 * file itself. makePrivateFolder() creates a folder and then sets its mode through a descriptor.
 */
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

QMutex overrideMutex;
QString homeOverride;

QString xdgFolder(const char *variable, const QString &fallbackBelowHome)
{
    {
        // The block releases the mutex before Folders::home() below takes it again; it is not
        // recursive, so holding it there would deadlock.
        QMutexLocker lock(&overrideMutex);
        if (!homeOverride.isEmpty())
            return QDir::cleanPath(homeOverride + '/' + fallbackBelowHome);
    }
    const QString value = qEnvironmentVariable(variable);
    // The XDG rules ignore relative values.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(Folders::home() + '/' + fallbackBelowHome);
}

} // namespace

namespace Folders {

QString home()
{
    {
        QMutexLocker lock(&overrideMutex);
        if (!homeOverride.isEmpty())
            return homeOverride;
    }
    const QString env = qEnvironmentVariable("HOME");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    return QDir::homePath();
}

QString configHome() { return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")); }
QString appSupport() { return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")); }
QString cacheHome() { return xdgFolder("XDG_CACHE_HOME", QStringLiteral(".cache")); }
QString stateHome() { return xdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state")); }
QString userDirsFile() { return configHome() + QStringLiteral("/user-dirs.dirs"); }

// A line that does not parse is skipped by itself and the rest still count. When a key appears
// twice, the later usable line wins.
QHash<QString, QString> parseUserDirs(const QByteArray &text, const QString &home)
{
    QHash<QString, QString> dirs;
    const QString cleanHome = QDir::cleanPath(home);
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        // "XDG_" and "_DIR" take 8 bytes together, so a longer key has a name between them. The
        // size test also drops "XDG_DIR", where both tests match on a shared underscore.
        if (!key.startsWith("XDG_") || !key.endsWith("_DIR") || key.size() <= 8)
            continue;
        // The value is a double-quoted word (a backslash takes the next byte as it is),
        // or a bare word.
        const QByteArray raw = line.mid(eq + 1).trimmed();
        QByteArray value;
        if (raw.startsWith('"')) {
            bool closed = false;
            for (qsizetype i = 1; i < raw.size(); ++i) {
                const char c = raw.at(i);
                if (c == '\\' && i + 1 < raw.size()) {
                    value.append(raw.at(++i));
                } else if (c == '"') {
                    // The closing quote must be the last byte: "/a" followed by a comment leaves
                    // closed false, and the line is dropped.
                    closed = i == raw.size() - 1;
                    break;
                } else {
                    value.append(c);
                }
            }
            if (!closed)
                continue;
        } else {
            if (raw.contains(' ') || raw.contains('\t') || raw.contains('"'))
                continue;
            value = raw;
        }
        QString path;
        if (value == "$HOME" || value.startsWith("$HOME/"))
            path = cleanHome + QLatin1Char('/') + QFile::decodeName(value.mid(5));
        else if (value.startsWith('/'))
            path = QFile::decodeName(value);
        else
            continue; // relative values mean nothing
        // "$HOME/Music" arrives as /home/u//Music, because mid(5) keeps its slash, and cleaning
        // makes it /home/u/Music. The test below needs that clean form: with home /home/u, /home
        // becomes the prefix /home/ and is dropped, while /home/us stays. Root is compared without
        // an added slash, since "//" would match nothing.
        path = QDir::cleanPath(path);
        // The home folder itself (or anything above it) is how a folder is turned off.
        if (path == cleanHome || cleanHome.startsWith(path == QLatin1String("/") ? path : path + QLatin1Char('/')))
            continue;
        // XDG_MUSIC_DIR has 13 bytes, so mid(4, 5) gives "MUSIC".
        dirs.insert(QString::fromLatin1(key.mid(4, key.size() - 8)), path);
    }
    return dirs;
}

QByteArray userDirsText()
{
    // The file may be a link (kept with the user's other settings); it is read only when
    // it leads to a regular file, without blocking, and only its first 64 KiB.
    const int fd = ::open(QFile::encodeName(userDirsFile()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st;
    QByteArray text;
    // The check is made on the open descriptor, so the file tested is the very file read, even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        constexpr qsizetype cap = 64 * 1024;
        char buffer[4096];
        while (text.size() < cap) {
            // The request shrinks near the cap, so the text never exceeds 65536 bytes even after
            // short reads.
            const ssize_t n = ::read(fd, buffer, size_t(std::min<qsizetype>(sizeof buffer, cap - text.size())));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            text.append(buffer, n);
        }
    }
    ::close(fd);
    return text;
}

QHash<QString, QString> userDirs() { return parseUserDirs(userDirsText(), home()); }

QString homeRelative(const QString &path)
{
    const QString root = QDir::cleanPath(home());
    if (root.isEmpty() || root == QLatin1String("/"))
        return path;
    if (path == root)
        return QStringLiteral("~");
    // The slash keeps a neighbour apart: with home /home/u, /home/u/x becomes ~/x but
    // /home/user2/x is returned unchanged.
    if (path.startsWith(root + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(root.size());
    return path;
}

QString programFolder() { return appSupport() + QStringLiteral("/Brinmoor"); }
QString programFile(const QString &name) { return programFolder() + '/' + name; }
QString programCacheFolder() { return cacheHome() + QStringLiteral("/Brinmoor"); }

// An existing folder gets the mode as well. Parents made by mkpath() keep default permissions.
bool makePrivateFolder(const QString &path, unsigned mode)
{
    QDir dir(path);
    if (!dir.exists()) {
        const QString parent = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(parent))
            return false;
        // A failed mkdir() is accepted when the folder exists by now, as when another process made
        // it in between. The umask can clear bits of the mode here; fchmod() below sets them
        // exactly.
        if (::mkdir(QFile::encodeName(path).constData(), mode) != 0 && !dir.exists())
            return false;
    }
    // The mode is set on the folder itself: a link in its place is never followed
    // to change another folder's mode.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        ::fchmod(fd, mode);
        ::close(fd);
    }
    // Only the folder's presence decides the result. A link to a folder also gives true, with its
    // target's mode untouched.
    return QFileInfo(path).isDir();
}

bool ensureProgramFolder() { return makePrivateFolder(programFolder(), 0700); }

void setHomeOverride(const QString &home)
{
    QMutexLocker lock(&overrideMutex);
    homeOverride = home.isEmpty() ? QString() : QDir::cleanPath(home);
}

} // namespace Folders
