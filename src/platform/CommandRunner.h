#pragma once

#include "platform/Service.h"

#include <QStringList>
#include <optional>

// What a finished child process gave back.
struct CommandResult
{
    // Standard output as UTF-8 text; absent when the command did not run to its end
    // or its output is not valid UTF-8.
    std::optional<QString> output;
    // The exit status; -1 when the command could not start, crashed or ran out of time.
    int status = -1;
};

// Runs programs as the user: an argument list, never a shell line. Standard input
// and standard error are the null device. Blocks the calling thread (never call it
// on the main thread).
class CommandRunner
{
public:
    virtual ~CommandRunner() = default;
    // Runs `program` with `arguments` for at most `timeoutSeconds`. At the limit the
    // program and every process it started in its process group are ended.
    virtual CommandResult run(const QString &program, const QStringList &arguments, double timeoutSeconds) = 0;

    static CommandRunner &shared() { return Service<CommandRunner>::get(); }
};
BRINMOOR_DECLARE_SERVICE(CommandRunner)

// QProcess, with the child in a session and process group of its own.
class ProcessCommandRunner : public CommandRunner
{
public:
    // Time between asking the process group to terminate and killing it.
    explicit ProcessCommandRunner(int graceMs = 1000);
    CommandResult run(const QString &program, const QStringList &arguments, double timeoutSeconds) override;

private:
    int m_graceMs;
};

// Runs a program as root after the desktop's authentication prompt. Blocks the
// calling thread, without a time limit, while the prompt is open and the program runs.
class PrivilegedRunner
{
public:
    virtual ~PrivilegedRunner() = default;
    // The program's exit status; -1 when it could not be started. A refused or
    // missing authentication ends with a status other than 0.
    virtual int run(const QString &program, const QStringList &arguments) = 0;
    // Whether a program can be asked for at all here (the way to ask is installed).
    virtual bool available() { return true; }

    static PrivilegedRunner &shared() { return Service<PrivilegedRunner>::get(); }
};
BRINMOOR_DECLARE_SERVICE(PrivilegedRunner)

// pkexec (polkit). Without pkexec the result is -1; without a polkit agent, or when
// the user dismisses the prompt, pkexec itself ends with 126 or 127.
class PkexecRunner : public PrivilegedRunner
{
public:
    explicit PkexecRunner(const QString &pkexecPath = QStringLiteral("/usr/bin/pkexec"));
    int run(const QString &program, const QStringList &arguments) override;
    // pkexec is installed where it is looked for.
    bool available() override;
    QString pkexecPath() const { return m_pkexec; }

private:
    QString m_pkexec;
};
