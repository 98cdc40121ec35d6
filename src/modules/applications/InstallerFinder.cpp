#include "InstallerFinder.h"

#include "AppFiles.h"
#include "platform/DirectoryWalker.h"
#include "platform/Folders.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

namespace InstallerFinder {

const QList<Kind> &kinds()
{
    static const QList<Kind> table{
        {QStringLiteral("dmg"), QStringLiteral("disk image")},
        {QStringLiteral("pkg"), QStringLiteral("installer package")},
        {QStringLiteral("deb"), QStringLiteral("Debian package, for pkg")},
        {QStringLiteral("rpm"), QStringLiteral("RPM package, for pkg")},
        {QStringLiteral("appimage"), QStringLiteral("AppImage, for dmg")},
        {QStringLiteral("flatpakref"), QStringLiteral("Flatpak reference, for pkg")},
        {QStringLiteral("snap"), QStringLiteral("snap package, for pkg")},
    };
    return table;
}

bool isInstallerName(const QString &name)
{
    const QString extension = AppFiles::pathExtension(name).toLower();
    if (extension.isEmpty())
        return false;
    const auto &table = kinds();
    return std::any_of(table.cbegin(), table.cend(), [&](const Kind &k) { return k.extension == extension; });
}

QString downloadsFolder() { return AppFiles::join(Folders::home(), QStringLiteral("Downloads")); }

QList<InstallerItem> findInstallers()
{
    QList<InstallerItem> items;
    DirectoryWalker::Options options;
    options.skipHidden = true;
    options.enterPackages = true;
    options.statRegularFiles = true;
    // Downloads kept on another disk through a link is still the user's Downloads: the
    // walk starts at the folder the link names (links inside it are never followed).
    QString root = downloadsFolder();
    struct stat st {};
    if (FileSystem::linkStatus(root, &st) && S_ISLNK(st.st_mode)) {
        root = QFileInfo(root).canonicalFilePath();
        if (root.isEmpty())
            return {};
    }
    DirectoryWalker::walk(root, options, [&items](const DirectoryWalker::Entry &e) {
        const QByteArray raw(e.name.data(), qsizetype(e.name.size()));
        const QString name = QFile::decodeName(raw);
        // A name that does not come back to its own bytes is never listed.
        if (QFile::encodeName(name) != raw)
            return DirectoryWalker::Action::skip;
        if (isInstallerName(name)) {
            InstallerItem item;
            item.id = QUuid::createUuid();
            item.path = e.filePath();
            item.name = name;
            // Only a file has a size of its own; a folder package has none.
            if (e.kind == DirectoryWalker::Kind::regular && e.status)
                item.sizeBytes = qint64(e.status->st_size);
            items.append(item);
        }
        return DirectoryWalker::Action::descend;
    });
    std::stable_sort(items.begin(), items.end(),
                     [](const InstallerItem &a, const InstallerItem &b) { return a.sizeBytes > b.sizeBytes; });
    return items;
}

} // namespace InstallerFinder
