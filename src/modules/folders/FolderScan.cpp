/*
 * Sorts files into categories by extension, name and size, and walks granted folders to build the
 * list of findings. For each folder a scan first settles where it really lies and whether it is
 * protected, then walks it, and classify() decides which regular files become items. One counter
 * and one set of seen paths run through all folders of a scan, so the file limit and the duplicate
 * check hold for the scan as a whole. The finished list is sorted once at the end.
 */
#include "modules/folders/FolderScan.h"

#include "engine/JunkLocations.h"
#include "engine/LinkedUserFolders.h"
#include "engine/ProtectedPaths.h"
#include "platform/DirectoryWalker.h"
#include "settings/Localization.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace CleanCategories {

namespace {

// Disk images and packages, and the Linux packages and images that play their part.
// The shared installer kinds (disk images, packages and the Linux ones) plus two more
// that only this module lists.
bool isInstallerExtension(const QString &extension)
{
    // Expects the extension in lower case and without its dot, as lowerExtension() returns it,
    // because these comparisons are case-sensitive.
    return extension == QLatin1String("mpkg") || extension == QLatin1String("xip")
        || JunkLocations::installerExtensions().contains(extension);
}
const QSet<QString> archiveExtensions = {"zip", "7z", "rar", "tar", "gz", "bz2", "xz"};
const QSet<QString> screenshotExtensions = {"png", "jpg", "jpeg", "heic"};

// Only a dot in the last path component counts: "/a.b/file" has its last dot before its last slash
// and gives an empty text. Of several dots the last decides, so "/a/x.tar.gz" gives "gz", which is
// in the archive set.
QString lowerExtension(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash)
        return {};
    return path.mid(dot + 1).toLower();
}

} // namespace

QString rawValue(CleanCategory category)
{
    switch (category) {
    case CleanCategory::installer: return QStringLiteral("installer");
    case CleanCategory::archive: return QStringLiteral("archive");
    case CleanCategory::screenshot: return QStringLiteral("screenshot");
    case CleanCategory::large: return QStringLiteral("large");
    }
    return {};
}

// Searches by way of rawValue(), so the two directions cannot disagree, but a new category is
// found only once it is also in `all`. Case matters, and an unknown text gives nothing.
std::optional<CleanCategory> fromRawValue(const QString &raw)
{
    for (CleanCategory c : all) {
        if (rawValue(c) == raw)
            return c;
    }
    return std::nullopt;
}

QString title(CleanCategory category)
{
    switch (category) {
    case CleanCategory::installer: return localized(QStringLiteral("folders.category.installers"));
    case CleanCategory::archive: return localized(QStringLiteral("folders.category.archives"));
    case CleanCategory::screenshot: return localized(QStringLiteral("folders.category.screenshots"));
    case CleanCategory::large: return localized(QStringLiteral("folders.category.large"));
    }
    return {};
}

QString symbol(CleanCategory category)
{
    switch (category) {
    case CleanCategory::installer: return QStringLiteral("shippingbox");
    case CleanCategory::archive: return QStringLiteral("archivebox");
    case CleanCategory::screenshot: return QStringLiteral("camera");
    case CleanCategory::large: return QStringLiteral("internaldrive");
    }
    return {};
}

bool isScreenshotName(const QString &name)
{
    static const QStringList prefixes = {QStringLiteral("screenshot"), QStringLiteral("screen shot"),
                                         QStringLiteral("bildschirmfoto"), QStringLiteral("capture d'\u00e9cran")};
    // The prefixes are in lower case, so the name must be lowered before comparing. Only the start
    // counts: "Screenshot 1.png" matches, "my screenshot.png" does not.
    const QString lower = name.toLower();
    return std::any_of(prefixes.cbegin(), prefixes.cend(), [&](const QString &p) { return lower.startsWith(p); });
}

// The first match wins, so the size matters only when the extension and name have decided nothing.
// A "backup.zip" of 2,000,000,000 bytes is an archive, while a "holiday.png" of that size is large
// and one of 5,000,000 bytes has no category.
std::optional<CleanCategory> classify(const QString &path, qint64 size)
{
    const QString extension = lowerExtension(path);
    if (isInstallerExtension(extension))
        return CleanCategory::installer;
    if (archiveExtensions.contains(extension))
        return CleanCategory::archive;
    // Both conditions are needed, and only the last path component is tested, so a folder called
    // "Screenshots" does not turn the pictures in it into screenshots.
    if (screenshotExtensions.contains(extension) && isScreenshotName(path.section(QLatin1Char('/'), -1)))
        return CleanCategory::screenshot;
    if (size >= largeFileBytes)
        return CleanCategory::large;
    return std::nullopt;
}

const QStringList &skippedDirectoryNames()
{
    static const QStringList names = {
        "Backups.backupdb", "System Volume Information", "$RECYCLE.BIN", ".Spotlight-V100", ".fseventsd",
        ".Trashes", "node_modules", ".git", "venv", ".venv", "env", "site-packages", "__pycache__", "Pods",
        "Carthage", "DerivedData", ".build", "Library", "vendor", "target"};
    return names;
}

} // namespace CleanCategories

namespace {

// Where a granted folder is walked: as written, or where it really lies when a link is
// on its way there (then only when that is a folder of the user's own, and for the
// download folder one that no one else may write, as every scan of it takes it). Its files are
// then named by their real paths, so that moving one acts on exactly what was listed.
std::optional<QString> walkRoot(const QString &written)
{
    // A relative path would depend on the working directory, so it gets no root and scanFolders()
    // passes the folder over.
    if (written.isEmpty() || !QDir::isAbsolutePath(written))
        return std::nullopt;
    const QString real = FileSystem::resolveSymlinks(written);
    if (real == written)
        return written;
    // The download folder kept on another disk: only a folder no one else may write.
    if (LinkedUserFolders::folders().contains(written))
        return LinkedUserFolders::realPlace(written);
    // The link may lead anywhere, so its target must be an existing folder that belongs to the
    // user running the program. A folder reached without a link has returned above and is not held
    // to this.
    struct stat st;
    if (::stat(QFile::encodeName(real).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return std::nullopt;
    return real;
}

} // namespace

QList<FolderCleanItem> scanFolders(const QList<GrantedFolder> &folders,
                                   const std::function<void(int, const QString &)> &progress,
                                   const FolderCleanCancellation *cancellation)
{
    const auto cancelled = [cancellation] { return cancellation && cancellation->isCancelled(); };
    // Both iterators must belong to the same list, which holds because the function returns a
    // reference to one static list. Names are compared exactly: "Library" is skipped, "library" is
    // not.
    const QSet<QString> skipped(CleanCategories::skippedDirectoryNames().cbegin(),
                                CleanCategories::skippedDirectoryNames().cend());
    const auto rules = ProtectedPathRules::current();

    QList<FolderCleanItem> result;
    QSet<QString> seen;
    int examined = 0;

    for (const GrantedFolder &folder : folders) {
        if (cancelled())
            break;
        // Without a trailing or doubled slash, the path can be compared with its resolved form in
        // walkRoot(), where a difference is taken to mean a link.
        const QString written = QDir::cleanPath(folder.path());
        const auto root = walkRoot(written);
        // Both spellings are judged, since a link in an unprotected place can lead to a protected
        // one and the other way round.
        if (!root || rules->isProtected(written) || rules->isProtected(*root))
            continue;
        // Only when a protected location lies somewhere below is each folder judged.
        const bool judgeFolders = rules->mayProtectBelow(written.toLower(), root->toLower());

        DirectoryWalker::Options options;
        options.skipHidden = true;
        options.enterPackages = false;
        options.statRegularFiles = true;
        DirectoryWalker::walk(*root, options, [&](const DirectoryWalker::Entry &entry) {
            if (cancelled())
                return DirectoryWalker::Action::stop;
            if (entry.kind == DirectoryWalker::Kind::directory) {
                // A folder name without an exact text form cannot be checked against the skipped
                // names, so the whole folder is left out.
                const auto name = entry.exactName();
                if (!name || skipped.contains(*name))
                    return DirectoryWalker::Action::skip;
                if (judgeFolders) {
                    const auto path = entry.exactFilePath();
                    if (!path || rules->isProtected(*path))
                        return DirectoryWalker::Action::skip;
                }
                return DirectoryWalker::Action::descend;
            }
            // For anything but a folder, `descend` simply carries on with the next entry.
            // Returning before the counter keeps such entries from using up the limit.
            if (entry.kind != DirectoryWalker::Kind::regular)
                return DirectoryWalker::Action::descend;

            ++examined;
            if (examined % CleanCategories::progressInterval == 0 && progress)
                progress(examined, entry.filePath());
            // The 30,000th file is still classified; the 30,001st ends this walk. The counter is
            // not reset, so in a later folder the first regular file ends the walk too.
            if (examined > CleanCategories::maximumExamined)
                return DirectoryWalker::Action::stop;

            const auto path = entry.exactFilePath();
            if (!path)
                return DirectoryWalker::Action::descend; // a name with no exact text form is never listed
            // Without a status the size counts as 0, so such a file can be listed by its extension
            // or name but not as large.
            const qint64 size = entry.status ? qint64(entry.status->st_size) : 0;
            const auto category = CleanCategories::classify(*path, size);
            if (!category)
                return DirectoryWalker::Action::descend;
            // Paths are compared, not inodes: two hard links to one file have different paths and
            // are both listed.
            if (seen.contains(*path))
                return DirectoryWalker::Action::descend;
            seen.insert(*path);

            FolderCleanItem item;
            item.id = *path;
            item.url = QUrl::fromLocalFile(*path);
            item.name = path->section(QLatin1Char('/'), -1);
            item.size = size;
            if (entry.status) {
                // Whole seconds plus the nanoseconds cut to milliseconds: 250,000,000 ns adds 250
                // ms.
                item.modified = QDateTime::fromSecsSinceEpoch(entry.status->st_mtim.tv_sec)
                                    .addMSecs(entry.status->st_mtim.tv_nsec / 1'000'000);
                // Device and inode tell which file was listed, as another file can later stand at
                // the same path.
                item.device = quint64(entry.status->st_dev);
                item.inode = quint64(entry.status->st_ino);
            }
            item.category = *category;
            item.folderName = folder.name;
            // This is the folder as granted, not its resolved place, so behind a link the item's
            // own path need not begin with it.
            item.folderPath = written;
            result.append(item);
            return DirectoryWalker::Action::descend;
        });
    }
    // Also sent after a cancelled scan, whose findings up to that point are still sorted and
    // returned.
    if (progress)
        progress(examined, QString());

    const auto order = [](CleanCategory c) { return int(c); };
    // Categories follow their numeric enum values, so reordering the enum reorders the list. Files
    // of equal category and size stay in the order they were found.
    std::stable_sort(result.begin(), result.end(), [&](const FolderCleanItem &a, const FolderCleanItem &b) {
        if (a.category != b.category)
            return order(a.category) < order(b.category);
        return a.size > b.size;
    });
    return result;
}
