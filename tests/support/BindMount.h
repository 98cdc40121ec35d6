#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

// A folder mounted onto a second folder (a bind mount) for the life of the object: the
// same files seen under two paths, with one device and inode each. Needs root; where
// it cannot be made, `skipReason()` says why (for QSKIP). Unmounted when the object
// goes, so also when a test fails half-way.
class BindMount
{
public:
    BindMount(const QString &source, const QString &target)
        : m_target(QFile::encodeName(target))
    {
        QDir().mkpath(target);
        if (::mount(QFile::encodeName(source).constData(), m_target.constData(), nullptr, MS_BIND, nullptr) == 0)
            m_mounted = true;
        else
            m_error = errno;
    }
    ~BindMount()
    {
        if (m_mounted)
            ::umount2(m_target.constData(), MNT_DETACH);
    }
    BindMount(const BindMount &) = delete;
    BindMount &operator=(const BindMount &) = delete;

    bool isMounted() const { return m_mounted; }
    QByteArray skipReason() const
    {
        return QByteArray("a bind mount needs root here (mount: ") + std::strerror(m_error) + ")";
    }

private:
    QByteArray m_target;
    bool m_mounted = false;
    int m_error = 0;
};
