#pragma once

#include "platform/Service.h"

#include <QString>
#include <memory>

// A hold on one process, taken when it was listed: the pid, when that process started
// and (on the live machine) a pidfd that keeps naming that very process even after
// its pid is given to another one.
class ProcessHandle
{
public:
    ProcessHandle(qint32 pid, quint64 startTicks, int pidfd = -1);
    ~ProcessHandle();
    ProcessHandle(const ProcessHandle &) = delete;
    ProcessHandle &operator=(const ProcessHandle &) = delete;

    qint32 pid() const { return m_pid; }
    quint64 startTicks() const { return m_startTicks; }
    int pidfd() const { return m_pidfd; }

private:
    qint32 m_pid;
    quint64 m_startTicks;
    int m_pidfd;
};

// Asking a process to quit. A signal goes only to the process that was listed: the
// hold is taken by pidfd and checked against the listed start time, and both are
// checked again right before the signal, so a pid that was reused meanwhile is never
// signalled.
class ProcessControl
{
public:
    virtual ~ProcessControl() = default;
    // This program's own pid.
    virtual qint32 ownPid() = 0;
    // A hold on `pid` when it still is the process that started at `startTicks` and
    // not a kernel thread; none otherwise (gone, reused, or no pidfd on this kernel).
    virtual std::shared_ptr<ProcessHandle> hold(qint32 pid, quint64 startTicks) = 0;
    // Sends SIGTERM to the held process when it still runs with its start time.
    // True when the signal was delivered.
    virtual bool terminate(const ProcessHandle &handle) = 0;

    static ProcessControl &shared() { return Service<ProcessControl>::get(); }
};
BRINMOOR_DECLARE_SERVICE(ProcessControl)

// The Linux backend: pidfd_open and pidfd_send_signal, start times from
// <root>/proc/<pid>/stat ("/" on the live machine, a fixture tree in tests).
class LinuxProcessControl : public ProcessControl
{
public:
    explicit LinuxProcessControl(const QString &root = QStringLiteral("/"));

    qint32 ownPid() override;
    std::shared_ptr<ProcessHandle> hold(qint32 pid, quint64 startTicks) override;
    bool terminate(const ProcessHandle &handle) override;

private:
    // The start time in the process table now; none when it is gone, unreadable or a
    // kernel thread.
    std::optional<quint64> currentStart(qint32 pid) const;

    QString m_root;
};
