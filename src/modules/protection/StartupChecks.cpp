/*
 * Judges startup items in two phases. check() returns the reasons a program's place gives at once
 * and queues in m_pending the programs that only the package lists can settle; unowned() then
 * settles the whole queue with a single packageOwned() call. It leaves the queue as it is, so it
 * covers the check() calls made on this object before it.
 */
#include "modules/protection/StartupChecks.h"

#include "modules/protection/MalwareScanner.h"

#include <QSet>

#include <algorithm>

QList<QPair<QString, QString>> StartupChecks::check(const QString &itemPath)
{
    QList<QPair<QString, QString>> found;
    for (const auto &startup : MalwareScanner::startupPrograms(itemPath)) {
        const QString &file = startup.file;
        const QString &program = startup.program;
        const MalwareScanner::StartupVerdict verdict = MalwareScanner::judgeStartupProgram(program);
        if (verdict.askPackages)
            m_pending.append({file, program});
        if (verdict.reason
            && std::none_of(found.cbegin(), found.cend(), [&](const auto &f) { return f.first == file; }))
            found.append({file, *verdict.reason});
    }
    return found;
}

QStringList StartupChecks::unowned() const
{
    QStringList items;
    if (m_pending.isEmpty())
        return items;
    QSet<QString> programs;
    for (const auto &[item, program] : m_pending)
        programs.insert(program);
    const std::optional<QSet<QString>> owned = MalwareScanner::packageOwned(programs);
    // Package lists that give no answer do not make a program unowned, so nothing is reported
    // then.
    if (!owned)
        return items;
    for (const auto &[item, program] : m_pending) {
        if (!owned->contains(program) && !items.contains(item))
            items.append(item);
    }
    return items;
}
