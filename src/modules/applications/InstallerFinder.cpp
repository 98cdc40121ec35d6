#include "InstallerFinder.h"

#include "AppFiles.h"
#include "engine/JunkLocations.h"
#include "platform/DirectoryWalker.h"
#include "platform/Folders.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

namespace InstallerFinder {

bool isInstallerName(const QString &name)
{
    const QString extension = AppFiles::pathExtension(name).toLower();
    if (extension.isEmpty())
        return false;
    // The same kinds as Smart Scan's installer category: disk images and packages, and
    // the package files of the Linux distributions and app stores.
    return JunkLocations::installerExtensions().contains(extension);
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
