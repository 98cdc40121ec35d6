#pragma once

#include "platform/CommandRunner.h"

#include <QHash>
#include <QList>

// A command runner that plays scripted results and records every call. A command
// without a script gives the result of a program that could not start (-1).
class ScriptedCommandRunner : public CommandRunner
{
public:
    struct Call
    {
        QString program;
        QStringList arguments;
        double timeout = 0;
    };
    CommandResult run(const QString &program, const QStringList &arguments, double timeoutSeconds) override
    {
        calls.append({program, arguments, timeoutSeconds});
        return results.value(QStringList{program} + arguments, CommandResult{});
    }
    // The result for a command given as program followed by its arguments.
    void script(const QStringList &command, const std::optional<QString> &output, int status)
    {
        results.insert(command, CommandResult{output, status});
    }

    QList<Call> calls;
    QHash<QStringList, CommandResult> results;
};

// A privileged runner that records what it would run as root, and answers a status.
class RecordingPrivilegedRunner : public PrivilegedRunner
{
public:
    int run(const QString &program, const QStringList &arguments) override
    {
        calls.append(QStringList{program} + arguments);
        return status;
    }
    bool available() override { return installed; }
    QList<QStringList> calls;
    int status = 0;
    bool installed = true; // false: as if pkexec were missing
};
