/*
 * Finds the drop-in files that apply to a service unit. unitScopeFolders() turns the unit's folder
 * into the list of folders to search, and dropInFiles() walks that list; its order carries the
 * precedence, so callers must pass it on unchanged. Folders are compared as texts, which is why
 * both sides go through cleanPath() first.
 */
#include "modules/protection/UnitDropIns.h"

#include "modules/protection/MalwarePlaces.h"
#include "modules/protection/MalwareScanner.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <sys/stat.h>

namespace UnitDropIns {

bool isFolderItself(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFileItself(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QStringList userUnitFolders()
{
    return {QDir::cleanPath(Folders::configHome() + QStringLiteral("/systemd/user")),
            QDir::cleanPath(MalwareScanner::systemPath(QStringLiteral("/etc/systemd/user")))};
}

QStringList unitScopeFolders(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    const QStringList user = userUnitFolders();
    return user.contains(clean) ? user : QStringList{clean};
}

bool isUnitFolder(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    return userUnitFolders().contains(clean)
        || clean == QDir::cleanPath(MalwareScanner::systemPath(QStringLiteral("/etc/systemd/system")));
}

bool isDropInFolderName(const QString &path) { return path.endsWith(QLatin1String(".service.d")); }

QStringList dropInFiles(const QStringList &folders, const QString &unitName)
{
    // Keyed by file name, the map keeps the first folder's file and hands its values back sorted
    // by name. With A holding 20.conf and B holding 10.conf and 20.conf, the result is B's
    // 10.conf, then A's 20.conf.
    QMap<QString, QString> byName;
    for (const QString &folder : folders) {
        const QString dropIns = folder + QLatin1Char('/') + unitName + QStringLiteral(".d");
        // A drop-in folder that is missing or is a link is passed over.
        if (!isFolderItself(dropIns))
            continue;
        for (const MalwarePlaces::ListedEntry &entry : MalwarePlaces::listFolder(dropIns, maximumDropInsPerFolder)) {
            const QString name = MalwareFinding::lastPathComponent(entry.path);
            if (entry.kind == DirectoryWalker::Kind::regular && name.endsWith(QLatin1String(".conf"))
                && !byName.contains(name))
                byName.insert(name, entry.path);
        }
    }
    return byName.values();
}

} // namespace UnitDropIns
