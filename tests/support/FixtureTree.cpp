/*
 * Creates files, folders, links and pipes below one root: a temporary folder removed with the
 * object, or a folder given by the caller, which stays. Names go through path(), and missing
 * parent folders are made first. The creating methods return the full path even when the system
 * call failed.
 */
#include "FixtureTree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

// m_temp is declared before m_root, so it is already constructed when its path is read here.
FixtureTree::FixtureTree()
    : m_root(m_temp.path())
{
}

FixtureTree::FixtureTree(const QString &root)
    : m_root(root)
{
    QDir().mkpath(root);
}

QString FixtureTree::path(const QString &relative) const { return QDir(m_root).filePath(relative); }

QString FixtureTree::file(const QString &relative, const QByteArray &content)
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
    return full;
}

QString FixtureTree::sizedFile(const QString &relative, qint64 size)
{
    return file(relative, QByteArray(size, 'x'));
}

QString FixtureTree::sparseFile(const QString &relative, qint64 size)
{
    // The file starts empty and truncate() then extends it, leaving a hole instead of written
    // bytes.
    const QString full = file(relative);
    ::truncate(QFile::encodeName(full).constData(), off_t(size));
    return full;
}

QString FixtureTree::folder(const QString &relative)
{
    const QString full = path(relative);
    QDir().mkpath(full);
    return full;
}

// The target is stored as given, not resolved against the root, so it may dangle.
QString FixtureTree::symlink(const QString &relative, const QString &target)
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(full).constData());
    return full;
}

QString FixtureTree::fifo(const QString &relative)
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    ::mkfifo(QFile::encodeName(full).constData(), 0600);
    return full;
}

bool FixtureTree::touch(const QString &relative, const QDateTime &when)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    struct timeval times[2];
    // 1500 ms becomes 1 s and 500000 µs; lutimes() then stamps a link itself, not its target.
    times[0].tv_sec = times[1].tv_sec = ms / 1000;
    times[0].tv_usec = times[1].tv_usec = (ms % 1000) * 1000;
    return ::lutimes(QFile::encodeName(path(relative)).constData(), times) == 0;
}

bool FixtureTree::chmod(const QString &relative, unsigned mode)
{
    return ::chmod(QFile::encodeName(path(relative)).constData(), mode) == 0;
}

qint64 FixtureTree::allocated(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return qint64(st.st_blocks) * 512;
}
