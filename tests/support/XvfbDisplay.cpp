/*
 * Runs an Xvfb server as a child process for as long as the object lives. The constructor forks,
 * and the child becomes the server while the parent waits on a pipe for the display number. It
 * leaves either a display name or a failure text behind, and the destructor stops a server that is
 * still running.
 */
#include "XvfbDisplay.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

XvfbDisplay::XvfbDisplay()
{
    // Close-on-exec is set on both ends; the child clears it on the write end alone, so that
    // descriptor survives into the server.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        m_failure = QStringLiteral("Xvfb: no pipe for its display number");
        return;
    }
    m_pid = ::fork();
    if (m_pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        m_failure = QStringLiteral("Xvfb: could not fork");
        return;
    }
    if (m_pid == 0) {
        // The server writes its display number to the pipe once it accepts clients;
        // its own output goes nowhere. It goes with the test, also one that crashed.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(fds[0]);
        ::fcntl(fds[1], F_SETFD, 0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        const QByteArray fd = QByteArray::number(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                 static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // The number may arrive in pieces, so bytes gather until the line break: "99\n" becomes ":99".
    // A read of 0 means the write end has closed and no more will come.
    QByteArray number;
    pollfd wait{fds[0], POLLIN, 0};
    // Ten seconds for the server to come up, however slow the machine.
    while (!number.endsWith('\n') && ::poll(&wait, 1, 10'000) > 0) {
        char buffer[16];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, n);
    }
    ::close(fds[0]);
    bool ok = false;
    number.trimmed().toInt(&ok);
    if (ok) {
        m_name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        return;
    }
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        // The child has been reaped and its process id may be reused, so the destructor must not
        // signal it.
        m_pid = -1;
        m_failure = WIFEXITED(status) && WEXITSTATUS(status) == 127
                        ? QStringLiteral("Xvfb is not installed (scripts/setup installs it)")
                        : QStringLiteral("Xvfb stopped before it gave a display");
    } else {
        m_failure = QStringLiteral("Xvfb gave no display within ten seconds");
    }
}

XvfbDisplay::~XvfbDisplay()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    // A signal can interrupt the wait, which is then repeated so that no zombie remains.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
}
