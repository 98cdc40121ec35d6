/*
 * Takes a flock() on the side file by trying without blocking and sleeping between tries until a
 * deadline. The constructor does all of this, and sets m_fd once the lock is had; on failure m_fd
 * stays -1 and the destructor has nothing to close.
 */
#include "platform/FileLock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QString FileLock::lockPathFor(const QString &guardedPath)
{
    return guardedPath + QStringLiteral(".lock");
}

FileLock::FileLock(const QString &guardedPath, Mode mode, int timeoutMs)
{
    // Opened without following a link: a link in the lock's place is not ours to create.
    const int fd = ::open(QFile::encodeName(lockPathFor(guardedPath)).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    const int operation = (mode == exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const QDeadlineTimer deadline(timeoutMs);
    int pause = 1;
    for (;;) {
        if (::flock(fd, operation) == 0) {
            m_fd = fd;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        // Checked after a try, so a timeout of 0 still makes one attempt.
        if (deadline.hasExpired())
            break;
        QThread::msleep(pause);
        // The pauses run 1, 2, 4, 8, 16, 32 and then 50 ms.
        pause = std::min(pause * 2, 50);
    }
    ::close(fd);
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the last descriptor releases the lock
}
