#pragma once

#include <QString>
#include <QStringList>

// Starts a program that outlives the program itself (an argument list, never a shell
// line): standard input, output and error are the null device, and nothing waits for
// it. False, with the system's description in `error`, when it could not be started.
namespace DetachedProcess {

bool start(const QString &program, const QStringList &arguments, QString *error);

} // namespace DetachedProcess
