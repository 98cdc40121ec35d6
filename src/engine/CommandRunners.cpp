#include "engine/CommandRunners.h"

#include "platform/VolumeSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString firstExecutable(const QStringList &candidates)
{
    for (const QString &path : candidates) {
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable())
            return path;
    }
    return {};
}

std::optional<AdminCommand> fixed(const QStringList &candidates, const QStringList &arguments)
{
    const QString program = firstExecutable(candidates);
    if (program.isEmpty())
        return std::nullopt;
    return AdminCommand{program, arguments};
}

std::optional<AdminCommand> homePermissions()
{
    const uid_t uid = ::getuid();
    if (uid == 0)
        return std::nullopt; // root's own home needs no repair from here
    const struct passwd *pw = ::getpwuid(uid);
    if (!pw || !pw->pw_dir)
        return std::nullopt;
    const QString home = QFile::decodeName(pw->pw_dir);
    // The account's home from the user database: an absolute, real folder, never "/"
    // and never reached through a link.
    struct stat st {};
    if (!QDir::isAbsolutePath(home) || QDir::cleanPath(home) != home || home == QLatin1String("/")
        || ::lstat(pw->pw_dir, &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    QStringList mountPoints;
    for (const MountEntry &mount : VolumeSource::shared().mounts())
        mountPoints.append(mount.mountPoint);
    return homePermissionsCommand(uid, pw->pw_gid, home, mountPoints);
}

// A path as a pattern of find's -path test that matches only that path: the pattern
// characters are escaped with a backslash.
QString literalPattern(const QString &path)
{
    QString pattern;
    pattern.reserve(path.size());
    for (const QChar c : path) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') || c == QLatin1Char(']')
            || c == QLatin1Char('\\'))
            pattern.append(QLatin1Char('\\'));
        pattern.append(c);
    }
    return pattern;
}

// The mount points strictly below the home, written as find reports them (below the
// home as given, also when the mount table names them through the home's real path).
QStringList mountsBelow(const QString &home, const QStringList &mountPoints)
{
    QStringList bases{home};
    const QString real = QFileInfo(home).canonicalFilePath();
    if (!real.isEmpty() && real != home)
        bases.append(real);
    QStringList below;
    for (const QString &mountPoint : mountPoints) {
        const QString clean = QDir::cleanPath(mountPoint);
        for (const QString &base : std::as_const(bases)) {
            if (clean.size() > base.size() + 1 && clean.startsWith(base) && clean.at(base.size()) == QLatin1Char('/')) {
                const QString path = home + clean.mid(base.size());
                if (!below.contains(path))
                    below.append(path);
            }
        }
    }
    return below;
}

} // namespace

std::optional<AdminCommand> homePermissionsCommand(uint uid, uint gid, const QString &home,
                                                   const QStringList &mountPoints)
{
    const QString find = firstExecutable({QStringLiteral("/usr/bin/find"), QStringLiteral("/bin/find")});
    const QString chown = firstExecutable({QStringLiteral("/usr/bin/chown"), QStringLiteral("/bin/chown")});
    if (find.isEmpty() || chown.isEmpty() || uid == 0 || !QDir::isAbsolutePath(home) || QDir::cleanPath(home) != home
        || home == QLatin1String("/"))
        return std::nullopt;
    const QString owner = QString::number(uid) + QLatin1Char(':') + QString::number(gid);
    // find never follows links (-P) and stays on the home folder's file system (-xdev).
    // -xdev still hands find the top of another file system, and a bind mount of a
    // folder of the same file system does not count as another one, so every mount
    // point below the home is pruned by its path. Of what is left, only what root owns
    // is picked, and of that no file with a second hard link: the other name may lie
    // outside the home. -execdir runs chown from inside each entry's folder on
    // "./name", so a folder swapped for a link meanwhile leads nowhere, and chown -h
    // changes a link itself.
    QStringList arguments{QStringLiteral("-P"), home, QStringLiteral("-xdev")};
    const QStringList mounts = mountsBelow(home, mountPoints);
    if (!mounts.isEmpty()) {
        arguments << QStringLiteral("(");
        for (qsizetype i = 0; i < mounts.size(); ++i) {
            if (i > 0)
                arguments << QStringLiteral("-o");
            arguments << QStringLiteral("-path") << literalPattern(mounts[i]);
        }
        arguments << QStringLiteral(")") << QStringLiteral("-prune") << QStringLiteral("-o");
    }
    arguments << QStringLiteral("-user") << QStringLiteral("0") << QStringLiteral("(") << QStringLiteral("-type")
              << QStringLiteral("d") << QStringLiteral("-o") << QStringLiteral("-links") << QStringLiteral("1")
              << QStringLiteral(")") << QStringLiteral("-execdir") << chown << QStringLiteral("-h") << owner
              << QStringLiteral("--") << QStringLiteral("{}") << QStringLiteral("+");
    return AdminCommand{find, arguments};
}

CommandResult runShell(const QStringList &command, double timeout)
{
    if (command.isEmpty())
        return {};
    return CommandRunner::shared().run(command.first(), command.mid(1), timeout);
}

std::optional<AdminCommand> adminCommand(AdminTask task)
{
    switch (task) {
    case AdminTask::flushDnsCache:
        return fixed({QStringLiteral("/usr/bin/resolvectl"), QStringLiteral("/bin/resolvectl")},
                     {QStringLiteral("flush-caches")});
    case AdminTask::freeMemory:
        return fixed({QStringLiteral("/usr/sbin/sysctl"), QStringLiteral("/sbin/sysctl")},
                     {QStringLiteral("-w"), QStringLiteral("vm.drop_caches=3")});
    case AdminTask::reindexSearch:
        return fixed({QStringLiteral("/usr/bin/updatedb"), QStringLiteral("/usr/sbin/updatedb")}, {});
    case AdminTask::rebuildAppDatabase:
        return fixed({QStringLiteral("/usr/bin/update-desktop-database")}, {QStringLiteral("/usr/share/applications")});
    case AdminTask::runMaintenanceScripts:
        return fixed({QStringLiteral("/usr/sbin/anacron")},
                     {QStringLiteral("-f"), QStringLiteral("-n"), QStringLiteral("-s")});
    case AdminTask::resetHomePermissions:
        return homePermissions();
    }
    return std::nullopt;
}

int runAdminShell(AdminTask task)
{
    const std::optional<AdminCommand> command = adminCommand(task);
    if (!command)
        return -1;
    return PrivilegedRunner::shared().run(command->program, command->arguments);
}
