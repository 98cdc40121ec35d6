#include "platform/ProcessControl.h"

#include "platform/SystemSources.h"

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

BRINMOOR_DEFAULT_SERVICE(ProcessControl, LinuxProcessControl)

ProcessHandle::ProcessHandle(qint32 pid, quint64 startTicks, int pidfd)
    : m_pid(pid)
    , m_startTicks(startTicks)
    , m_pidfd(pidfd)
{
}

ProcessHandle::~ProcessHandle()
{
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

LinuxProcessControl::LinuxProcessControl(const QString &root)
    : m_root(root.endsWith(QLatin1Char('/')) ? root.chopped(1) : root)
{
}

qint32 LinuxProcessControl::ownPid()
{
    return qint32(::getpid());
}

std::optional<quint64> LinuxProcessControl::currentStart(qint32 pid) const
{
    const auto line = readSystemFile(m_root + QStringLiteral("/proc/%1/stat").arg(pid), 4096);
    if (!line)
        return std::nullopt;
    const auto p = ProcParse::pidStat(*line, 1);
    if (!p || p->pid != pid || p->kernelThread)
        return std::nullopt;
    return p->startTicks;
}

std::shared_ptr<ProcessHandle> LinuxProcessControl::hold(qint32 pid, quint64 startTicks)
{
    // pid 0 is no process and 1 is the system's init.
    if (pid < 2 || pid == ownPid())
        return nullptr;
#ifdef SYS_pidfd_open
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0u));
    if (fd < 0)
        return nullptr;
    auto handle = std::make_shared<ProcessHandle>(pid, startTicks, fd);
    // Read after the pidfd was opened: when the start still matches, the pidfd names
    // the listed process and not a newcomer with its pid.
    if (currentStart(pid) != startTicks)
        return nullptr;
    return handle;
#else
    Q_UNUSED(startTicks)
    return nullptr; // no way to hold a process safely here: no quitting then
#endif
}

bool LinuxProcessControl::terminate(const ProcessHandle &handle)
{
    if (handle.pidfd() < 0 || handle.pid() < 2 || handle.pid() == ownPid())
        return false;
    if (currentStart(handle.pid()) != handle.startTicks())
        return false;
#ifdef SYS_pidfd_send_signal
    // Through the pidfd: a process that ended in the meantime is not replaced by a
    // newcomer with its pid; the call then fails with ESRCH.
    return ::syscall(SYS_pidfd_send_signal, handle.pidfd(), SIGTERM, nullptr, 0u) == 0;
#else
    return false;
#endif
}
