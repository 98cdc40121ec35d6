#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Builds a small file tree for a test: /proc and /sys look-alikes, a home folder laid
// out for a scan, a folder of files with chosen sizes and dates.
class FixtureTree
{
public:
    // A fresh temporary root, or an existing folder to build into.
    FixtureTree();
    explicit FixtureTree(const QString &root);

    QString root() const { return m_root; }
    QString path(const QString &relative) const;

    // Writes a file (parents created); returns its full path.
    QString file(const QString &relative, const QByteArray &content = {});
    // A file of exactly `size` bytes (sparse-free: real bytes on disk).
    QString sizedFile(const QString &relative, qint64 size);
    // A sparse file of `size` bytes: large sizes without writing them.
    QString sparseFile(const QString &relative, qint64 size);
    QString folder(const QString &relative);
    QString symlink(const QString &relative, const QString &target);
    QString fifo(const QString &relative);
    // Sets the modification (and access) time.
    bool touch(const QString &relative, const QDateTime &when);
    bool chmod(const QString &relative, unsigned mode);

    // The bytes a path's blocks take on disk (st_blocks * 512, the link itself when it
    // is one); 0 when it cannot be read. A sparse file takes less than its length.
    static qint64 allocated(const QString &path);

private:
    QTemporaryDir m_temp;
    QString m_root;
};
