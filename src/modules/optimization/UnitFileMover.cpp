#include "modules/optimization/UnitFileMover.h"

#include "engine/CommandRunners.h"
#include "engine/RemovalService.h"
#include "modules/optimization/LaunchItemFiles.h"
#include "modules/optimization/LaunchItemMoveRecord.h"
#include "modules/optimization/OptimizationScanner.h"
#include "modules/optimization/OptimizationViewModel.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

using LaunchItemFiles::existsNoFollow;
using LaunchItemFiles::isPlainName;
using LaunchItemFiles::renameNoReplace;
using Move = LaunchItemMoveRecord::Move;

namespace {

constexpr double systemctlTimeout = 8.0;

void reloadUserManager()
{
    runShell({QStringLiteral("systemctl"), QStringLiteral("--user"), QStringLiteral("daemon-reload")},
             systemctlTimeout);
}

} // namespace

namespace UnitFileMover {

bool disableUnitFile(const QString &path, const QString &label)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString folder = OptimizationScanner::launchAgentFolder();
    if (!isPlainName(name) || QDir::cleanPath(info.path()) != QDir::cleanPath(folder))
        return false;
    const QStringList triggers = OptimizationScanner::triggerUnits(folder, name);
    if (OptimizationScanner::isServiceUnitName(name))
        runShell(QStringList{QStringLiteral("systemctl"), QStringLiteral("--user"), QStringLiteral("stop"),
                             QStringLiteral("--")}
                     + triggers + QStringList{name},
                 systemctlTimeout);
    // The program's folder is private; the folder of disabled units inside it keeps the
    // default attributes, and each file keeps its own mode.
    Folders::ensureProgramFolder();
    const QString disabled = OptimizationViewModel::disabledFolder();
    QDir().mkdir(disabled);
    // Written down first: a move cut short is undone at the next start.
    const auto record = LaunchItemMoveRecord::begin(
        Move{LaunchItemMoveRecord::Kind::unit, LaunchItemMoveRecord::Direction::disable, name, QStringList{name} + triggers});
    if (!record)
        return false;
    LaunchItemMoveRecord::step("recorded");
    QStringList moved;
    for (const QString &file : QStringList{name} + triggers) {
        const QString destination = disabled + QLatin1Char('/') + file;
        // An earlier copy of the same name goes to the Trash, where it can be put back.
        const bool cleared = !existsNoFollow(destination) || RemovalService::clearToTrash(destination, label);
        if (!cleared || !renameNoReplace(folder + QLatin1Char('/') + file, destination)) {
            for (auto it = moved.crbegin(); it != moved.crend(); ++it)
                renameNoReplace(disabled + QLatin1Char('/') + *it, folder + QLatin1Char('/') + *it);
            record->finish();
            if (!moved.isEmpty())
                reloadUserManager();
            return false;
        }
        moved.append(file);
        LaunchItemMoveRecord::step("moved");
    }
    record->finish();
    reloadUserManager();
    return true;
}

bool restoreUnitFile(const QString &name, const QString &label)
{
    if (!isPlainName(name))
        return false;
    const QString disabled = OptimizationViewModel::disabledFolder();
    const QString folder = OptimizationScanner::launchAgentFolder();
    QDir().mkpath(folder);
    const QStringList files = QStringList{name} + OptimizationScanner::triggerUnits(disabled, name);
    // Written down first: a restore cut short is finished at the next start.
    const auto record = LaunchItemMoveRecord::begin(
        Move{LaunchItemMoveRecord::Kind::unit, LaunchItemMoveRecord::Direction::restore, name, files});
    if (!record)
        return false;
    LaunchItemMoveRecord::step("recorded");
    bool allBack = true;
    bool anyBack = false;
    for (const QString &file : files) {
        const QString target = folder + QLatin1Char('/') + file;
        // A unit put in its place since goes to the Trash, where it can be put back.
        const bool cleared = !existsNoFollow(target) || RemovalService::clearToTrash(target, label);
        if (!cleared || !renameNoReplace(disabled + QLatin1Char('/') + file, target)) {
            allBack = false;
            if (!anyBack)
                break; // the service itself stays aside: so do its triggers
            continue;
        }
        anyBack = true;
        LaunchItemMoveRecord::step("moved");
    }
    record->finish();
    if (anyBack)
        reloadUserManager();
    return allBack;
}

void finishInterrupted(const Move &move)
{
    if (move.kind != LaunchItemMoveRecord::Kind::unit)
        return;
    // A disable cut short is undone and a restore finished: either way, what is still
    // aside goes back where nothing has taken its place, the service before its triggers.
    const QString disabled = OptimizationViewModel::disabledFolder();
    const QString folder = OptimizationScanner::launchAgentFolder();
    bool anyBack = false;
    for (const QString &file : move.files) {
        const QString aside = disabled + QLatin1Char('/') + file;
        const QString target = folder + QLatin1Char('/') + file;
        if (!existsNoFollow(aside) || existsNoFollow(target))
            continue;
        QDir().mkpath(folder);
        if (renameNoReplace(aside, target))
            anyBack = true;
    }
    if (anyBack)
        reloadUserManager();
}

} // namespace UnitFileMover
