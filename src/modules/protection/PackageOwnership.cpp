#include "modules/protection/PackageOwnership.h"

#include "modules/protection/MalwareContent.h"
#include "modules/protection/MalwarePlaces.h"
#include "modules/protection/MalwareScanner.h"
#include "platform/DirectoryWalker.h"
#include "platform/Folders.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

#include <sys/stat.h>

namespace PackageOwnership {

using MalwareContent::readRegularFile;
using MalwarePlaces::isUnder;

// The other spelling of a program path on a system whose /bin, /sbin and /lib are links
// into /usr (dpkg lists a file under the name its package gave it).
QString mergedUsrAlias(const QString &path)
{
    static const QStringList tops = {QStringLiteral("/bin/"), QStringLiteral("/sbin/"), QStringLiteral("/lib/"),
                                     QStringLiteral("/lib32/"), QStringLiteral("/lib64/"), QStringLiteral("/libx32/")};
    for (const QString &top : tops) {
        if (path.startsWith(top))
            return QStringLiteral("/usr") + path;
        if (path.startsWith(QStringLiteral("/usr") + top))
            return path.mid(4);
    }
    return QString();
}

std::optional<QSet<QString>> packageOwned(const QSet<QString> &programs)
{
    const QString info = MalwareScanner::systemPath(QStringLiteral("/var/lib/dpkg/info"));
    struct stat st {};
    if (::stat(QFile::encodeName(info).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    // Each program under every name a list may give it: as written, through the merged
    // /usr, and where its links lead (an alternative's or a versioned interpreter's file).
    // A name may stand for several programs ("/bin/x" and "/usr/bin/x" on a merged /usr).
    QHash<QByteArray, QStringList> wanted;
    QString root = QFileInfo(MalwareScanner::systemRoot().isEmpty() ? QStringLiteral("/") : MalwareScanner::systemRoot()).canonicalFilePath();
    if (root == QLatin1String("/"))
        root.clear();
    for (const QString &program : programs) {
        if (isUnder(program, Folders::home()))
            continue; // no package installs into a home folder
        QStringList names = {program};
        const QString canonical = QFileInfo(MalwareScanner::systemPath(program)).canonicalFilePath();
        if (!canonical.isEmpty() && (root.isEmpty() || canonical.startsWith(root + QLatin1Char('/'))))
            names.append(canonical.mid(root.size()));
        for (qsizetype i = 0, n = names.size(); i < n; ++i) {
            if (const QString alias = mergedUsrAlias(names.at(i)); !alias.isEmpty())
                names.append(alias);
        }
        for (const QString &name : names) {
            QStringList &standsFor = wanted[QFile::encodeName(name)];
            if (!standsFor.contains(program))
                standsFor.append(program);
        }
    }
    QSet<QString> owned;
    if (wanted.isEmpty())
        return owned; // nothing a package could own: no list needs reading
    QSet<QString> lookedFor;
    for (const QStringList &standsFor : std::as_const(wanted))
        lookedFor.unite(QSet<QString>(standsFor.cbegin(), standsFor.cend()));
    // Only a line of a wanted name's length is looked up; most lines are passed over on
    // their length alone.
    QSet<qsizetype> lengths;
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        lengths.insert(it.key().size());
    // The regular files "*.list" (the extension in any case), in name order; a link or a
    // special file is never read.
    QStringList lists;
    DirectoryWalker::Options options;
    options.statRegularFiles = false;
    DirectoryWalker::walk(info, options, [&](const DirectoryWalker::Entry &e) {
        if (e.kind == DirectoryWalker::Kind::regular) {
            const std::optional<QString> name = e.exactName();
            if (name && name->endsWith(QLatin1String(".list"), Qt::CaseInsensitive))
                lists.append(*name);
        }
        return DirectoryWalker::Action::skip;
    });
    std::sort(lists.begin(), lists.end());
    // A package is often named like the start of its program's name ("gnome-keyring" for
    // gnome-keyring-daemon, "xdg-user-dirs" for xdg-user-dirs-update): those lists are
    // read first, so that when every program turns up early the rest are never opened.
    QSet<QString> baseNames;
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        const QString base = MalwareFinding::lastPathComponent(QFile::decodeName(it.key()));
        if (base.size() >= 3) // "sh" would bring half the packages forward
            baseNames.insert(base);
    }
    auto namedLikeAProgram = [&](const QString &list) {
        const QString package = list.chopped(5).section(QLatin1Char(':'), 0, 0); // "name:arch.list"
        if (package.size() < 3)
            return false;
        return std::any_of(baseNames.cbegin(), baseNames.cend(), [&](const QString &base) {
            return base.startsWith(package) || package.startsWith(base);
        });
    };
    std::stable_partition(lists.begin(), lists.end(), namedLikeAProgram);
    QByteArray buffer;
    for (const QString &name : std::as_const(lists)) {
        if (owned.size() >= lookedFor.size())
            break;
        if (!readRegularFile(info + QLatin1Char('/') + name, maximumPackageListBytes, buffer))
            continue;
        // One absolute path a line.
        const QByteArrayView text(buffer);
        for (qsizetype at = 0; at < text.size();) {
            qsizetype end = text.indexOf('\n', at);
            if (end < 0)
                end = text.size();
            if (lengths.contains(end - at)) {
                const auto it = wanted.constFind(QByteArray::fromRawData(text.data() + at, end - at));
                if (it != wanted.cend())
                    owned.unite(QSet<QString>(it->cbegin(), it->cend()));
            }
            at = end + 1;
        }
    }
    return owned;
}

} // namespace PackageOwnership
