/*
 * Starts a program through a short-lived QProcess that is only the launcher, since a detached
 * child does not end with it.
 */
#include "platform/DetachedProcess.h"

#include <QProcess>

namespace DetachedProcess {

bool start(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    // A caller that needs no reason passes null; on success the string stays untouched.
    if (error)
        *error = process.errorString();
    return false;
}

} // namespace DetachedProcess
