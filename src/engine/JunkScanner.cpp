// The junk-category scan of FileScanner: gathering candidates from fixed locations and
// one-level listings, keeping the requested categories, measuring them in parallel.
#include "engine/AIData.h"
#include "engine/FileScanner.h"
#include "engine/JunkLocations.h"
#include "engine/LinkedUserFolders.h"
#include "engine/ProtectedPaths.h"
#include "platform/DirectoryWalker.h"
#include "platform/Folders.h"
#include "platform/MountTable.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <unistd.h>

namespace {

using Walker = DirectoryWalker;
using FileScanner::ScanCandidate;

const QSet<QString> userCacheSkipNames = {"Google", "Microsoft", "Firefox", "org.mozilla.firefox"};
const QStringList chromiumCacheFolderNames = {"Cache",         "Code Cache",    "GPUCache",    "DawnGraphiteCache",
                                              "DawnWebGPUCache", "GrShaderCache", "ShaderCache", "GraphiteDawnCache"};
const QStringList firefoxCacheFolderNames = {"cache2", "startupCache", "shader-cache"};
const QStringList chromiumProfileRoots = {
    "Application Support/Google/Chrome",       "Application Support/Arc/User Data",
    "Application Support/Arc",                 "Application Support/Comet",
    "Application Support/BraveSoftware/Brave-Browser", "Application Support/Microsoft Edge",
    "Application Support/Chromium",            "Application Support/Vivaldi",
    "Application Support/com.operasoftware.Opera"};
const QStringList firefoxProfileRoots = {"Caches/Firefox/Profiles", "Application Support/Firefox/Profiles"};

bool exists(const QString &path)
{
    struct stat st;
    return FileSystem::linkStatus(path, &st);
}

// The entries directly inside a folder (the folder itself is not followed when it is a
// link): name and whether it is a real folder. A name without an exact text form is
// left out: its text would name another file, or none.
template <class F>
void listFolder(const QString &folder, bool includeHidden, F &&each)
{
    Walker::Options options;
    options.skipHidden = !includeHidden;
    options.statRegularFiles = false;
    Walker::walk(folder, options, [&](const Walker::Entry &e) {
        if (const std::optional<QString> name = e.exactName())
            each(*name, e.kind == Walker::Kind::directory);
        return Walker::Action::skip;
    });
}

QString join(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// A Trash folder that the freedesktop rules accept: a real folder, not a link, owned by us.
bool isOwnFolder(const QString &path, uid_t uid)
{
    struct stat st;
    return FileSystem::linkStatus(path, &st) && S_ISDIR(st.st_mode) && st.st_uid == uid;
}

// A folder the scan lists, as written and where it really is.
struct ScanFolder
{
    QString written;
    QString real;
};

// Where a folder reached through a link may really lie.
enum class LinkedTarget {
    insideHome, // a folder of the user's own below the home folder
    anywhere,   // a folder of the user's own (the Trash folders)
};

// Whether a real path lies below the home folder (links resolved).
bool isBelowHome(const QString &real)
{
    const QString home = FileSystem::resolveSymlinks(QDir::cleanPath(Folders::home()));
    return !home.isEmpty() && real.size() > home.size() + 1
           && real.startsWith(home.endsWith(QLatin1Char('/')) ? home : home + QLatin1Char('/'));
}

// Resolves a folder to be listed (or taken whole) once. A folder reached through a
// symbolic link (the folder itself, as a ~/.npm kept elsewhere, or one above it) is
// listed at its real place, and only when that is a folder of the user's own below the
// home folder that is not protected, or the download or cache folder kept on another
// disk (LinkedUserFolders); its entries are then named by their real paths, so that
// removing one acts on exactly what was listed. Links inside the folder are never
// followed. A path without links comes back as written, whatever it is.
std::optional<ScanFolder> resolveFolder(const QString &folder, LinkedTarget target = LinkedTarget::insideHome)
{
    const QString written = QDir::cleanPath(folder);
    if (written.isEmpty() || !QDir::isAbsolutePath(written))
        return std::nullopt;
    const QString real = FileSystem::resolveSymlinks(written);
    if (real == written)
        return ScanFolder{written, real};
    struct stat st;
    if (::stat(QFile::encodeName(real).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return std::nullopt;
    if (target == LinkedTarget::insideHome && !isBelowHome(real) && LinkedUserFolders::realPlace(written) != real)
        return std::nullopt;
    if (isProtectedPath(real) || isProtectedPath(written))
        return std::nullopt;
    return ScanFolder{written, real};
}

// Whether an entry of a listed folder is AI data, judged at its real place and at
// every place it was reached by (`alsoAs`: other folders standing for the same one).
bool isAIDataEntry(const ScanFolder &folder, const QString &name, const QStringList &alsoAs = {})
{
    if (AIData::isAIDataPath(join(folder.real, name)))
        return true;
    if (folder.written != folder.real && AIData::isAIDataPath(join(folder.written, name)))
        return true;
    for (const QString &other : alsoAs) {
        if (AIData::isAIDataPath(join(other, name)))
            return true;
    }
    return false;
}

// The folder listing of the categories: each entry directly inside, hidden ones
// included, unless its name is skipped, it is AI data, it is protected or it is named
// "com.apple.*".
void listEntries(const ScanFolder &folder, ScanCategory category, const QSet<QString> &skipping,
                 QList<ScanCandidate> &into, const QStringList &alsoAs = {})
{
    listFolder(folder.real, true, [&](const QString &name, bool) {
        if (skipping.contains(name))
            return;
        const QString path = join(folder.real, name);
        if (isAIDataEntry(folder, name, alsoAs) || isProtectedPath(path))
            return;
        if (folder.written != folder.real && isProtectedPath(join(folder.written, name)))
            return;
        if (name.toLower().startsWith(QLatin1String("com.apple.")))
            return;
        into.append({category, path});
    });
}

bool hasInstallerExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && JunkLocations::installerExtensions().contains(name.mid(dot + 1).toLower());
}

} // namespace

namespace FileScanner {

const QSet<ScanCategory> &unsafeCategories()
{
    static const QSet<ScanCategory> set = {ScanCategory::iosBackups, ScanCategory::aiData};
    return set;
}

void listChildren(const QString &folder, ScanCategory category, const QSet<QString> &skipping,
                  QList<ScanCandidate> &into)
{
    if (const auto resolved = resolveFolder(folder))
        listEntries(*resolved, category, skipping, into);
}

QStringList trashFolders()
{
    QStringList folders{Folders::appSupport() + QStringLiteral("/Trash/files")};
    const uid_t uid = ::getuid();
    const QString uidText = QString::number(uid);
    for (const MountTable::Volume &volume : MountTable::shared().volumes()) {
        const QString top = volume.mountPoint;
        // $topdir/.Trash/$uid: the shared Trash must be a real folder with the sticky bit.
        const QString shared = join(top, QStringLiteral(".Trash"));
        struct stat st;
        if (FileSystem::linkStatus(shared, &st) && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
            const QString mine = join(shared, uidText);
            if (isOwnFolder(mine, uid) && isOwnFolder(join(mine, QStringLiteral("files")), uid))
                folders.append(join(mine, QStringLiteral("files")));
        }
        // $topdir/.Trash-$uid
        const QString own = join(top, QStringLiteral(".Trash-") + uidText);
        if (isOwnFolder(own, uid) && isOwnFolder(join(own, QStringLiteral("files")), uid))
            folders.append(join(own, QStringLiteral("files")));
    }
    folders.removeDuplicates();
    return folders;
}

namespace {

const QStringList appLogFolderNames = {QStringLiteral("logs"), QStringLiteral("log")};

// The candidates of a Chromium profile root: the cache folders of each profile folder.
void takeChromiumProfiles(const QString &rootPath, QList<ScanCandidate> &out)
{
    const auto root = resolveFolder(rootPath);
    if (!root)
        return;
    listFolder(root->real, false, [&](const QString &name, bool isFolder) {
        if (!isFolder)
            return;
        for (const QString &cache : chromiumCacheFolderNames) {
            const QString path = join(join(root->real, name), cache);
            if (exists(path))
                out.append({ScanCategory::browserCache, path});
        }
    });
}

// The candidates of a Firefox profile root: the cache folders of each profile.
void takeFirefoxProfiles(const QString &rootPath, QList<ScanCandidate> &out)
{
    const auto root = resolveFolder(rootPath);
    if (!root)
        return;
    listFolder(root->real, false, [&](const QString &name, bool) {
        for (const QString &cache : firefoxCacheFolderNames) {
            const QString path = join(join(root->real, name), cache);
            if (exists(path))
                out.append({ScanCategory::browserCache, path});
        }
    });
}

// Whether two folders are one, links resolved.
bool sameFolder(const QString &a, const QString &b)
{
    return FileSystem::resolveSymlinks(QDir::cleanPath(a)) == FileSystem::resolveSymlinks(QDir::cleanPath(b));
}

// The candidates of the Linux counterparts of one category's locations.
void takeCounterparts(ScanCategory category, QList<ScanCandidate> &out)
{
    using namespace JunkLocations;
    const QString home = Folders::home();
    for (const Counterpart &row : counterparts()) {
        if (row.category != category.value())
            continue;
        const QString location = pathOf(row);
        if (location.isEmpty())
            continue;
        if (row.unlessSameAs && sameFolder(location, join(home, QString::fromUtf8(row.unlessSameAs))))
            continue;
        switch (row.rule) {
        case Rule::listing: {
            const auto folder = resolveFolder(location);
            if (!folder)
                break;
            // The cache folder stands for ~/.cache too, whose AI data locations hold here.
            QSet<QString> skipping = browserCacheFolderNames();
            QStringList alsoAs;
            if (category == ScanCategory::userCache) {
                skipping += userCacheSkipNames;
                alsoAs.append(join(home, QStringLiteral(".cache")));
            }
            listEntries(*folder, category, skipping, out, alsoAs);
            break;
        }
        case Rule::itself: {
            // A folder or file taken whole; a link to a folder counts as that folder.
            const auto itself = resolveFolder(location);
            if (!itself || !exists(itself->real) || isProtectedPath(itself->real))
                break;
            if (AIData::isAIDataPath(itself->real) || AIData::isAIDataPath(itself->written))
                break;
            out.append({category, itself->real});
            break;
        }
        case Rule::chromiumProfiles:
            takeChromiumProfiles(location, out);
            break;
        case Rule::firefoxProfiles:
            takeFirefoxProfiles(location, out);
            break;
        case Rule::appLogFolders: {
            const auto root = resolveFolder(location);
            if (!root)
                break;
            listFolder(root->real, false, [&](const QString &app, bool isFolder) {
                if (!isFolder)
                    return;
                const ScanFolder appFolder{join(root->written, app), join(root->real, app)};
                for (const QString &name : appLogFolderNames) {
                    const QString path = join(appFolder.real, name);
                    struct stat st;
                    if (!FileSystem::linkStatus(path, &st) || !S_ISDIR(st.st_mode))
                        continue;
                    if (!isAIDataEntry(appFolder, name) && !isProtectedPath(path))
                        out.append({category, path});
                }
            });
            break;
        }
        case Rule::installers: {
            const auto folder = resolveFolder(location);
            if (!folder)
                break;
            listFolder(folder->real, true, [&](const QString &name, bool) {
                if (hasInstallerExtension(name))
                    out.append({category, join(folder->real, name)});
            });
            break;
        }
        }
    }
}

} // namespace

QList<ScanCandidate> gatherCandidates()
{
    const QString home = Folders::home();
    const QString library = join(home, QStringLiteral("Library"));
    const QString caches = join(library, QStringLiteral("Caches"));
    QList<ScanCandidate> out;
    auto takeIfExists = [&out](ScanCategory c, const QString &path) {
        if (exists(path))
            out.append({c, path});
    };

    // 1. User caches.
    listChildren(caches, ScanCategory::userCache, userCacheSkipNames, out);
    takeCounterparts(ScanCategory::userCache, out);

    // 2. Browser caches at fixed places.
    for (const char *rel : {"com.apple.Safari", "Google/Chrome", "Firefox", "org.mozilla.firefox", "Microsoft/Edge"})
        takeIfExists(ScanCategory::browserCache, join(caches, QString::fromLatin1(rel)));
    takeIfExists(ScanCategory::browserCache, join(library, QStringLiteral("Containers/com.apple.Safari/Data/Library/Caches")));

    // 3. Chromium profiles: the cache folders of each profile folder.
    for (const QString &rel : chromiumProfileRoots)
        takeChromiumProfiles(join(library, rel), out);

    // 4. Firefox profiles.
    for (const QString &rel : firefoxProfileRoots)
        takeFirefoxProfiles(join(library, rel), out);
    takeCounterparts(ScanCategory::browserCache, out);

    // 5. Logs.
    listChildren(join(library, QStringLiteral("Logs")), ScanCategory::logs, {}, out);
    takeCounterparts(ScanCategory::logs, out);

    // 6. The Trash: the home Trash, then the Trash folders of the volumes.
    for (const QString &folder : trashFolders()) {
        if (const auto resolved = resolveFolder(folder, LinkedTarget::anywhere))
            listEntries(*resolved, ScanCategory::trash, {}, out);
    }

    // 7. Installers in Downloads.
    if (const auto downloads = resolveFolder(join(home, QStringLiteral("Downloads")))) {
        listFolder(downloads->real, true, [&](const QString &name, bool) {
            if (hasInstallerExtension(name))
                out.append({ScanCategory::dmgInstallers, join(downloads->real, name)});
        });
    }
    takeCounterparts(ScanCategory::dmgInstallers, out);

    // 8-10.
    listChildren(join(library, QStringLiteral("Saved Application State")), ScanCategory::appState, {}, out);
    listChildren(join(library, QStringLiteral("Developer")), ScanCategory::xcodeCaches, {}, out);
    takeCounterparts(ScanCategory::xcodeCaches, out);
    listChildren(join(library, QStringLiteral("Application Support/MobileSync/Backup")), ScanCategory::iosBackups, {}, out);

    // 11. Tool caches; the browsers' folders there are browser caches.
    // These two are taken whole without an existence test; one that is a link is taken
    // at its target, under the rule of linked folders.
    for (const QString &path : {join(home, QStringLiteral(".npm")), join(library, QStringLiteral("Application Support/Caches"))}) {
        if (const auto folder = resolveFolder(path))
            out.append({ScanCategory::toolCaches, folder->real});
    }
    if (const auto dotCache = resolveFolder(join(home, QStringLiteral(".cache")))) {
        listFolder(dotCache->real, true, [&](const QString &name, bool) {
            if (JunkLocations::browserCacheFolderNames().contains(name))
                return;
            if (!isAIDataEntry(*dotCache, name))
                out.append({ScanCategory::toolCaches, join(dotCache->real, name)});
        });
    }

    // 12. Cloud drive caches.
    for (const QString &path : {join(library, QStringLiteral("Application Support/Dropbox/Cache")),
                                join(home, QStringLiteral("Dropbox/.dropbox.cache")),
                                join(library, QStringLiteral("Application Support/OneDrive/Cache")),
                                join(library, QStringLiteral("Application Support/Box/Box/Cache")),
                                join(library, QStringLiteral("Application Support/Google/DriveFS")),
                                join(library, QStringLiteral("Caches/com.apple.iCloudDrive")),
                                join(library, QStringLiteral("Caches/com.apple.CloudDocs"))})
        takeIfExists(ScanCategory::cloudCache, path);

    // 13. AI data, every location, and where Linux keeps the same; one whose folder is
    // reached through a link is named at its real place, under the rule of linked folders.
    for (const AIData::Location &location : AIData::allLocations()) {
        const qsizetype slash = location.path.lastIndexOf(QLatin1Char('/'));
        if (const auto folder = resolveFolder(location.path.left(slash)))
            out.append({ScanCategory::aiData, join(folder->real, location.path.mid(slash + 1))});
    }

    // A place reached twice (two names for one folder) is one candidate, the first.
    QSet<QString> seen;
    out.removeIf([&seen](const ScanCandidate &c) {
        if (seen.contains(c.path))
            return true;
        seen.insert(c.path);
        return false;
    });
    return out;
}

ScanItem makeItem(const ScanCandidate &candidate, const std::atomic_bool *stop)
{
    ScanItem item;
    item.id = candidate.path;
    item.path = candidate.path;
    item.category = candidate.category;
    item.name = candidate.path.section(QLatin1Char('/'), -1);
    // The candidates are measured side by side already: one thread each.
    item.sizeBytes = allocatedSize(candidate.path, false, stop, 1);
    struct stat st;
    if (FileSystem::linkStatus(candidate.path, &st)) {
        item.isDirectory = S_ISDIR(st.st_mode);
        item.lastModified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000
                                                           + st.st_mtim.tv_nsec / 1'000'000);
    }
    item.isSafeToDelete = !unsafeCategories().contains(candidate.category);
    return item;
}

QList<ScanItem> scanBlocking(const std::optional<QSet<ScanCategory>> &categories, int threads,
                             const std::function<bool()> &isCancelled)
{
    auto cancelled = [&isCancelled] { return isCancelled && isCancelled(); };
    QList<ScanCandidate> kept;
    for (const ScanCandidate &c : gatherCandidates()) {
        if (!categories || categories->contains(c.category))
            kept.append(c);
    }
    if (kept.isEmpty() || cancelled())
        return {};

    std::atomic_bool stop{false};
    std::atomic<qsizetype> next{0};
    QMutex mutex;
    QList<ScanItem> items; // in finishing order

    QThreadPool pool;
    const int width = int(std::min<qsizetype>(threads > 0 ? threads : QThread::idealThreadCount(), kept.size()));
    pool.setMaxThreadCount(std::max(1, width));
    for (int w = 0; w < pool.maxThreadCount(); ++w) {
        pool.start([&] {
            for (;;) {
                if (stop.load(std::memory_order_relaxed))
                    return;
                const qsizetype i = next.fetch_add(1);
                if (i >= kept.size())
                    return;
                ScanItem item = makeItem(kept.at(i), &stop);
                QMutexLocker lock(&mutex);
                items.append(std::move(item));
            }
        });
    }
    while (!pool.waitForDone(25)) {
        if (cancelled())
            stop.store(true);
    }
    if (stop.load() || cancelled())
        return {};

    items.removeIf([](const ScanItem &item) { return item.sizeBytes <= 0; });
    std::stable_sort(items.begin(), items.end(),
                     [](const ScanItem &a, const ScanItem &b) { return a.sizeBytes > b.sizeBytes; });
    return items;
}

QFuture<QList<ScanItem>> scan(const std::optional<QSet<ScanCategory>> &categories, int threads)
{
    return QtConcurrent::run([categories, threads](QPromise<QList<ScanItem>> &promise) {
        QList<ScanItem> items = scanBlocking(categories, threads, [&promise] { return promise.isCanceled(); });
        if (!promise.isCanceled())
            promise.addResult(std::move(items));
    });
}

} // namespace FileScanner
