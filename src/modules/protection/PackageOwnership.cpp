#include "modules/protection/PackageOwnership.h"

#include "modules/protection/MalwarePlaces.h"
#include "modules/protection/MalwareScanner.h"
#include "platform/Folders.h"
#include "platform/PackageDatabase.h"

#include <QFileInfo>
#include <QStringList>

namespace PackageOwnership {

std::optional<QSet<QString>> packageOwned(const QSet<QString> &programs)
{
    // Each program under every name a list may give it: as written, through the merged
    // /usr, and where its links lead (an alternative's or a versioned interpreter's file).
    // A name may stand for several programs ("/bin/x" and "/usr/bin/x" on a merged /usr).
    PackageDatabase::ListSearch search;
    QString root = QFileInfo(MalwareScanner::systemRoot().isEmpty() ? QStringLiteral("/") : MalwareScanner::systemRoot())
                       .canonicalFilePath();
    if (root == QLatin1String("/"))
        root.clear();
    for (const QString &program : programs) {
        if (MalwarePlaces::isUnder(program, Folders::home()))
            continue; // no package installs into a home folder
        QStringList names = {program};
        const QString canonical = QFileInfo(MalwareScanner::systemPath(program)).canonicalFilePath();
        if (!canonical.isEmpty() && (root.isEmpty() || canonical.startsWith(root + QLatin1Char('/'))))
            names.append(canonical.mid(root.size()));
        for (qsizetype i = 0, n = names.size(); i < n; ++i) {
            if (const QString alias = PackageDatabase::mergedUsrAlias(names.at(i)); !alias.isEmpty())
                names.append(alias);
        }
        search.add(program, names);
    }
    // The lists are read only for a program outside the home folder, the likely ones
    // first, and no more once every program is found.
    search.stopWhenAllFound = true;
    const std::optional<QHash<QString, QStringList>> found =
        PackageDatabase::searchLists(MalwareScanner::systemRoot(), search);
    if (!found)
        return std::nullopt;
    return QSet<QString>(found->keyBegin(), found->keyEnd());
}

} // namespace PackageOwnership
