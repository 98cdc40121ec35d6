/*
 * Keeps one temporary directory for the process, with the inputs under "files" and the sandboxed
 * home beside it under "home". fresh() empties only "files", so what writeAt() puts in the home
 * stays until it is overwritten or removed.
 */
#include "FuzzScratch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>

#include <dirent.h>
#include <sys/stat.h>

namespace FuzzScratch {

QList<QByteArray> split(const QByteArray &data, int maximum)
{
    QList<QByteArray> parts;
    qsizetype from = 0;
    // Stops one part short of `maximum`, leaving room for the rest appended below: three joined
    // parts with a maximum of 2 give the first, then the other two still joined. Empty input gives
    // one empty part, so the list is never empty.
    while (parts.size() + 1 < maximum) {
        const qsizetype at = data.indexOf(separator, from);
        if (at < 0)
            break;
        parts.append(data.mid(from, at - from));
        from = at + 1;
    }
    parts.append(data.mid(from));
    return parts;
}

QString folder()
{
    static QTemporaryDir *dir = [] {
        const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm")
                                                                                : QDir::tempPath();
        auto *d = new QTemporaryDir(base + QStringLiteral("/brinmoor-fuzz-XXXXXX"));
        if (!d->isValid())
            std::abort();
        return d;
    }();
    // Only names the subfolder; fresh() or a write creates it.
    return dir->path() + QStringLiteral("/files");
}

namespace {

// Opens up every folder below `path` (a reader may have left one that cannot be listed),
// never through a link.
void openUp(const QByteArray &path)
{
    struct stat st {};
    // lstat() describes a link itself, so a link to a folder ends here and nothing outside the
    // tree has its mode changed. The mode is set before opendir(), which needs read permission.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    ::chmod(path.constData(), 0700);
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            openUp(path + '/' + name);
    }
    ::closedir(dir);
}

} // namespace

QString fresh()
{
    const QString path = folder();
    QDir root(path);
    // Permissions are opened up only after a removal fails, sparing the usual input the extra
    // walk.
    if (root.exists() && !root.removeRecursively()) {
        openUp(QFile::encodeName(path));
        root.removeRecursively();
    }
    QDir().mkpath(path);
    return path;
}

QString write(const QString &relative, const QByteArray &bytes)
{
    return writeAt(folder() + QLatin1Char('/') + relative, bytes);
}

QString writeAt(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return path;
}

QString makeFolder(const QString &relative)
{
    const QString path = folder() + QLatin1Char('/') + relative;
    QDir().mkpath(path);
    return path;
}

void pointHomeHere()
{
    const QString base = QFileInfo(folder()).path();
    const QString home = base + QStringLiteral("/home");
    QDir().mkpath(home);
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
    qputenv("XDG_STATE_HOME", (home + QStringLiteral("/.local/state")).toUtf8());
}

} // namespace FuzzScratch
