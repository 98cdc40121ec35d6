#pragma once

#include <QtGlobal>

#include <functional>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// Root reads any folder, so a test of an unreadable folder runs its measure in a child
// process as an unprivileged user. -1 when that cannot be done.
//
// The child is a fork of a process with threads: a lock another thread held at the
// fork stays held in the child for good. A child that has not answered within half a
// minute is taken for stuck that way, killed, and the measure is tried once more.
inline qint64 runAsNobody(const std::function<qint64()> &measure)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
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
        if (child < 0) {
            ::close(fds[0]);
            return -1;
        }
        pollfd ready{fds[0], POLLIN, 0};
        qint64 result = -1;
        const bool answered = ::poll(&ready, 1, 30'000) == 1;
        if (answered && ::read(fds[0], &result, sizeof result) != sizeof result)
            result = -1;
        ::close(fds[0]);
        if (!answered)
            ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        if (answered)
            return result;
    }
    return -1;
}
