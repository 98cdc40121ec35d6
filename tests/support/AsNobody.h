#pragma once

#include <QtGlobal>

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

// Root reads any folder, so a test of an unreadable folder runs its measure in a child
// process as an unprivileged user. -1 when that cannot be done.
inline qint64 runAsNobody(const std::function<qint64()> &measure)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        qint64 result = -1;
        if (::setgid(65534) == 0 && ::setuid(65534) == 0)
            result = measure();
        (void)!::write(fds[1], &result, sizeof result);
        ::_exit(0);
    }
    ::close(fds[1]);
    qint64 result = -1;
    if (child < 0 || ::read(fds[0], &result, sizeof result) != sizeof result)
        result = -1;
    ::close(fds[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return result;
}
