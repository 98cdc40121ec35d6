#include "platform/CommandRunner.h"

#include <QFileInfo>
#include <QProcess>

#include <cmath>
#include <csignal>
#include <unistd.h>

BRINMOOR_DEFAULT_SERVICE(CommandRunner, ProcessCommandRunner)
BRINMOOR_DEFAULT_SERVICE(PrivilegedRunner, PkexecRunner)

ProcessCommandRunner::ProcessCommandRunner(int graceMs)
    : m_graceMs(graceMs)
{
}

CommandResult ProcessCommandRunner::run(const QString &program, const QStringList &arguments, double timeoutSeconds)
{
    if (program.isEmpty())
        return {};
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // A session of its own: the child and everything it starts form one process group
    // that can be ended as a whole, and none of them can reach a terminal.
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        return {};
    const qint64 pid = process.processId();

    const double limitMs = std::isfinite(timeoutSeconds) ? std::max(0.0, timeoutSeconds * 1000.0) : 0.0;
    if (!process.waitForFinished(int(std::min(limitMs, 2147483647.0)))) {
        if (pid > 0) {
            ::kill(-pid_t(pid), SIGTERM);
            process.waitForFinished(m_graceMs);
            // Whatever is left of the group (children that ignore SIGTERM) goes now.
            ::kill(-pid_t(pid), SIGKILL);
        }
        process.kill();
        process.waitForFinished(-1);
        return {};
    }
    const QByteArray bytes = process.readAllStandardOutput();
    CommandResult result;
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (QUtf8StringView(bytes).isValidUtf8())
        result.output = QString::fromUtf8(bytes);
    return result;
}

PkexecRunner::PkexecRunner(const QString &pkexecPath)
    : m_pkexec(pkexecPath)
{
}

bool PkexecRunner::available()
{
    const QFileInfo pkexec(m_pkexec);
    return pkexec.isAbsolute() && pkexec.isFile() && pkexec.isExecutable();
}

int PkexecRunner::run(const QString &program, const QStringList &arguments)
{
    if (!available())
        return -1;
    QProcess process;
    process.setProgram(m_pkexec);
    process.setArguments(QStringList{program} + arguments);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        return -1;
    // The prompt stays open as long as the user needs: no time limit.
    process.waitForFinished(-1);
    process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}
