// The junk-category scan of FileScanner: gathering candidates from fixed locations and
// one-level listings, keeping the requested categories, measuring them in parallel.
#include "engine/AIData.h"
#include "engine/FileScanner.h"
#include "engine/ProtectedPaths.h"
#include "platform/DirectoryWalker.h"
#include "platform/Folders.h"
#include "platform/MountTable.h"

#include <QFile>
#include <QMutex>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <unistd.h>

namespace {

using Walker = DirectoryWalker;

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
    listFolder(folder, true, [&](const QString &name, bool) {
        if (skipping.contains(name))
            return;
        const QString path = join(folder, name);
        if (AIData::isAIDataPath(path) || isProtectedPath(path))
            return;
        if (name.toLower().startsWith(QLatin1String("com.apple.")))
            return;
        into.append({category, path});
    });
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

    // 2. Browser caches at fixed places.
    for (const char *rel : {"com.apple.Safari", "Google/Chrome", "Firefox", "org.mozilla.firefox", "Microsoft/Edge"})
        takeIfExists(ScanCategory::browserCache, join(caches, QString::fromLatin1(rel)));
    takeIfExists(ScanCategory::browserCache, join(library, QStringLiteral("Containers/com.apple.Safari/Data/Library/Caches")));

    // 3. Chromium profiles: the cache folders of each profile folder.
    for (const QString &rel : chromiumProfileRoots) {
        const QString root = join(library, rel);
        listFolder(root, false, [&](const QString &name, bool isFolder) {
            if (!isFolder)
                return;
            for (const QString &cache : chromiumCacheFolderNames)
                takeIfExists(ScanCategory::browserCache, join(join(root, name), cache));
        });
    }

    // 4. Firefox profiles.
    for (const QString &rel : firefoxProfileRoots) {
        const QString root = join(library, rel);
        listFolder(root, false, [&](const QString &name, bool) {
            for (const QString &cache : firefoxCacheFolderNames)
                takeIfExists(ScanCategory::browserCache, join(join(root, name), cache));
        });
    }

    // 5. Logs.
    listChildren(join(library, QStringLiteral("Logs")), ScanCategory::logs, {}, out);

    // 6. The Trash: the home Trash, then the Trash folders of the volumes.
    for (const QString &folder : trashFolders())
        listChildren(folder, ScanCategory::trash, {}, out);

    // 7. Installers in Downloads.
    const QString downloads = join(home, QStringLiteral("Downloads"));
    listFolder(downloads, true, [&](const QString &name, bool) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0)
            return;
        const QString ext = name.mid(dot + 1).toLower();
        if (ext == QLatin1String("dmg") || ext == QLatin1String("pkg"))
            out.append({ScanCategory::dmgInstallers, join(downloads, name)});
    });

    // 8-10.
    listChildren(join(library, QStringLiteral("Saved Application State")), ScanCategory::appState, {}, out);
    listChildren(join(library, QStringLiteral("Developer")), ScanCategory::xcodeCaches, {}, out);
    listChildren(join(library, QStringLiteral("Application Support/MobileSync/Backup")), ScanCategory::iosBackups, {}, out);

    // 11. Tool caches.
    out.append({ScanCategory::toolCaches, join(home, QStringLiteral(".npm"))});
    out.append({ScanCategory::toolCaches, join(library, QStringLiteral("Application Support/Caches"))});
    const QString dotCache = join(home, QStringLiteral(".cache"));
    listFolder(dotCache, true, [&](const QString &name, bool) {
        const QString path = join(dotCache, name);
        if (!AIData::isAIDataPath(path))
            out.append({ScanCategory::toolCaches, path});
    });

    // 12. Cloud drive caches.
    for (const QString &path : {join(library, QStringLiteral("Application Support/Dropbox/Cache")),
                                join(home, QStringLiteral("Dropbox/.dropbox.cache")),
                                join(library, QStringLiteral("Application Support/OneDrive/Cache")),
                                join(library, QStringLiteral("Application Support/Box/Box/Cache")),
                                join(library, QStringLiteral("Application Support/Google/DriveFS")),
                                join(library, QStringLiteral("Caches/com.apple.iCloudDrive")),
                                join(library, QStringLiteral("Caches/com.apple.CloudDocs"))})
        takeIfExists(ScanCategory::cloudCache, path);

    // 13. AI data, every location.
    for (const AIData::Location &location : AIData::locations())
        out.append({ScanCategory::aiData, AIData::expand(location.path)});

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
