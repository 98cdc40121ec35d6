/*
 * Measures the disk space a path takes and finds the large or old files below a folder, in both
 * cases by handing a callback to the directory walker. Sizes are summed from allocated blocks,
 * with a LinkedFiles set per measurement so that a file with several names counts once. Where
 * protected places are to be left out, a ProtectionGuard made for the walk's root judges each
 * entry first. largeFiles() shares one bounded heap among its roots and settles equal sizes by
 * walksBefore(), not by which thread came first.
 */
#include "engine/FileScanner.h"

#include "engine/LinkedUserFolders.h"
#include "engine/ProtectedPaths.h"
#include "engine/ProtectionGuard.h"
#include "engine/ScanActivity.h"
#include "engine/ScanExclusions.h"
#include "platform/DirectoryWalker.h"

#include <QDir>
#include <QFile>

#include <QPair>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <queue>
#include <vector>

namespace {

using Walker = DirectoryWalker;

// Asks for admission first, so the path text is built only for an entry that will be published.
void reportEntry(const Walker::Entry &entry)
{
    if (ScanActivity::admit())
        ScanActivity::publish(entry.filePath());
}

} // namespace

namespace FileScanner {

qint64 allocatedSize(const QString &path, bool includeProtected)
{
    return allocatedSize(path, includeProtected, nullptr);
}

qint64 allocatedSize(const QString &path, bool includeProtected, const std::atomic_bool *stop)
{
    return allocatedSize(path, includeProtected, stop, 0);
}

// The shorter overloads end here, with no stop flag and zero threads as their defaults. A path
// that is itself a file is answered from its status, a folder is walked; a stopped walk returns
// what was added up so far.
qint64 allocatedSize(const QString &path, bool includeProtected, const std::atomic_bool *stop, int threads)
{
    // A relative path would be measured against whatever the working folder is.
    if (!path.startsWith(QLatin1Char('/')))
        return 0;
    struct stat st;
    if (!FileSystem::linkStatus(path, &st))
        return 0;
    if (!S_ISDIR(st.st_mode)) {
        if (!S_ISREG(st.st_mode))
            return 0; // links and special files count nothing
        if (!includeProtected && isProtectedPath(path))
            return 0;
        ScanActivity::report(path);
        // st_blocks counts units of 512 bytes whatever the file system's own block size: a
        // 5000-byte file held in two 4 KiB blocks has 16 of them and gives 8192.
        return qint64(st.st_blocks) * 512;
    }

    // The callback may run on several threads at once, hence the atomic total; LinkedFiles takes
    // its own lock.
    std::atomic<qint64> total{0};
    LinkedFiles linked;
    Walker::Options options;
    options.skipHidden = true;
    options.enterPackages = false;
    options.statRegularFiles = true;

    if (includeProtected) {
        Walker::walkParallel(path, options, threads, [&total, &linked, stop](const Walker::Entry &e) {
            if (stop && stop->load(std::memory_order_relaxed))
                return Walker::Action::stop;
            if (e.kind == Walker::Kind::regular && e.status) {
                if (linked.firstSight(*e.status))
                    total.fetch_add(qint64(e.status->st_blocks) * 512, std::memory_order_relaxed);
                reportEntry(e);
            }
            return Walker::Action::descend;
        });
        return total.load();
    }

    // The guard hands the walk its root tag, so it must exist before the walk starts. Entries it
    // refuses are skipped before their blocks are added.
    ProtectionGuard guard(path);
    options.rootTag = guard.rootTag();
    Walker::walkParallel(path, options, threads, [&](const Walker::Entry &e) {
        if (stop && stop->load(std::memory_order_relaxed))
            return Walker::Action::stop;
        if (guard.judge(e))
            return Walker::Action::skip;
        if (e.kind == Walker::Kind::regular && e.status) {
            if (linked.firstSight(*e.status))
                total.fetch_add(qint64(e.status->st_blocks) * 512, std::memory_order_relaxed);
            reportEntry(e);
        }
        return Walker::Action::descend;
    });
    return total.load();
}

// Uses the plain walk, so an ordinary integer can hold the sum. Unlike allocatedSize() it asks the
// walker to enter packages, and it neither consults the guard nor reports activity.
qint64 bundleSize(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return 0;
    qint64 total = 0;
    LinkedFiles linked;
    Walker::Options options;
    options.skipHidden = true;
    options.enterPackages = true;
    Walker::walk(path, options, [&total, &linked](const Walker::Entry &e) {
        if (e.kind == Walker::Kind::regular && e.status && linked.firstSight(*e.status))
            total += qint64(e.status->st_blocks) * 512;
        return Walker::Action::descend;
    });
    return total;
}

QList<FoundFile> largeFiles(const QString &folder, qint64 minimumBytes,
                            const std::optional<QDateTime> &modifiedBefore, int limit, int threads)
{
    if (limit <= 0 || !folder.startsWith(QLatin1Char('/')))
        return {};
    // Read once, so that all entries of this search are judged by the same list.
    const QStringList exclusions = ScanExclusions::storedList();
    const std::optional<qint64> cutoffMs =
        modifiedBefore ? std::optional<qint64>(modifiedBefore->toMSecsSinceEpoch()) : std::nullopt;

    struct Candidate
    {
        qint64 size;
        std::string native;
        FoundFile file;
    };
    // The better of two: the larger, or among equal sizes the one met first in walk order.
    auto better = [](const Candidate &a, const Candidate &b) {
        if (a.size != b.size)
            return a.size > b.size;
        return walksBefore(a.native, b.native);
    };
    // The worst kept on top: the one to drop first.
    std::priority_queue<Candidate, std::vector<Candidate>, decltype(better)> kept(better);
    std::mutex keptMutex;
    // Once `limit` are kept: the smallest kept size. A smaller file is passed over
    // without taking the lock.
    std::atomic<qint64> floor{-1};

    // The folder, at its real place when it is a download or cache folder kept elsewhere
    // through a link; and such folders below it, which its own walk meets as links and
    // does not follow (hidden ones stay out, as the walk leaves out hidden entries).
    const QString written = QDir::cleanPath(folder);
    QStringList roots{LinkedUserFolders::realPlace(written).value_or(written)};
    const QString below = written.endsWith(QLatin1Char('/')) ? written : written + QLatin1Char('/');
    const QString walked = FileSystem::resolveSymlinks(roots.first());
    const QString walkedBelow = walked.endsWith(QLatin1Char('/')) ? walked : walked + QLatin1Char('/');
    for (const QString &linked : LinkedUserFolders::folders()) {
        const QString inside = linked.mid(below.size());
        if (!linked.startsWith(below) || inside.startsWith(QLatin1Char('.')) || inside.contains(QLatin1String("/.")))
            continue;
        const std::optional<QString> real = LinkedUserFolders::realPlace(linked);
        // A place that is already a root, or lies in the first root's tree, is left out: a second
        // walk over it could list the same file twice.
        if (!real || roots.contains(*real) || *real == walked || real->startsWith(walkedBelow))
            continue;
        roots.append(*real);
    }

    Walker::Options options;
    options.skipHidden = true;
    options.enterPackages = false;
    options.statRegularFiles = true;
    // The heap and the floor live across all roots, so `limit` bounds the whole result and not
    // each root's share.
    for (const QString &root : std::as_const(roots)) {
        ProtectionGuard guard(root);
        options.rootTag = guard.rootTag();
        Walker::walkParallel(root, options, threads, [&](const Walker::Entry &e) {
            reportEntry(e);
            if (guard.judge(e))
                return Walker::Action::skip;
            if (!exclusions.isEmpty() && ScanExclusions::isExcluded(e.filePath(), exclusions))
                return Walker::Action::skip;
            if (e.kind != Walker::Kind::regular || !e.status)
                return Walker::Action::descend;
            const qint64 size = qint64(e.status->st_size);
            const qint64 modifiedMs = qint64(e.status->st_mtim.tv_sec) * 1000 + e.status->st_mtim.tv_nsec / 1'000'000;
            // Either test is enough: with a minimum of 100 MB and a cutoff, a 3 MB file last
            // modified before the cutoff is taken too. Without a cutoff only the size decides.
            bool qualifies = size >= minimumBytes;
            if (!qualifies && cutoffMs)
                qualifies = modifiedMs < *cutoffMs;
            // Only a strictly smaller file is turned away here; one equal to the floor may still
            // win by walk order. A stale floor is merely too low, as it only rises, and costs no
            // more than taking the lock.
            if (!qualifies || size < floor.load(std::memory_order_relaxed))
                return Walker::Action::descend;
            // A path without an exact text form is never listed: acting on its text would
            // reach another file, or none.
            const std::optional<QString> path = e.exactFilePath();
            if (!path)
                return Walker::Action::descend;
            // Only what the comparison needs is filled in now; the rest of the record is made once
            // the candidate has won a place.
            Candidate c{size, e.path(), {}};
            const std::lock_guard<std::mutex> lock(keptMutex);
            // With a limit of 2 and sizes 500 and 300 kept, a file of 400 beats the top (300),
            // replaces it and raises the floor to 400.
            if (int(kept.size()) >= limit) {
                if (!better(c, kept.top()))
                    return Walker::Action::descend;
                kept.pop();
            }
            c.file.id = QUuid::createUuid();
            c.file.path = *path;
            c.file.name = path->section(QLatin1Char('/'), -1);
            c.file.sizeBytes = size;
            c.file.modified = QDateTime::fromMSecsSinceEpoch(modifiedMs);
            c.file.allocatedBytes = qint64(e.status->st_blocks) * 512;
            c.file.device = quint64(e.status->st_dev);
            c.file.inode = quint64(e.status->st_ino);
            c.file.names = quint64(e.status->st_nlink);
            kept.push(std::move(c));
            if (int(kept.size()) >= limit)
                floor.store(kept.top().size, std::memory_order_relaxed);
            return Walker::Action::descend;
        });
    }

    std::vector<Candidate> all;
    all.reserve(kept.size());
    while (!kept.empty()) {
        all.push_back(kept.top());
        kept.pop();
    }
    // The heap gives up its worst entry first; sorting with the same comparison puts the largest
    // first.
    std::sort(all.begin(), all.end(), better);
    QList<FoundFile> out;
    out.reserve(qsizetype(all.size()));
    for (auto &c : all)
        out.append(std::move(c.file));
    return out;
}

// A strict order on native paths, as sorting and the heap require: equal paths give false both
// ways. It compares the first component in which the two differ, so "/a/foo" comes before
// "/a/bar/x", because "foo" is an entry of "/a" itself while "bar" leads further down.
bool walksBefore(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    // The component where the two part: from the slash before the difference.
    const std::size_t slash = i == 0 ? std::string_view::npos : a.rfind('/', i - 1);
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view restA = a.substr(start);
    const std::string_view restB = b.substr(start);
    const bool fileA = restA.find('/') == std::string_view::npos;
    const bool fileB = restB.find('/') == std::string_view::npos;
    if (fileA != fileB)
        return fileA; // a folder's own entries come before anything below its subfolders
    // Whole components are compared, not the remaining text: for "/a/b/x" and "/a/b-c/x" the names
    // "b" and "b-c" put the first path ahead, whereas plain text order would reverse them, as "-"
    // sorts before "/".
    const std::string_view nameA = restA.substr(0, restA.find('/'));
    const std::string_view nameB = restB.substr(0, restB.find('/'));
    return nameA.compare(nameB) < 0; // bytes, unsigned
}

} // namespace FileScanner

// Tells whether a file's blocks should be counted now: true the first time a device and inode pair
// is met, false for its further names. Callable from several threads at once.
bool FileScanner::LinkedFiles::firstSight(const struct stat &st)
{
    // A file with a single name cannot turn up under another, so it passes without the lock and is
    // not remembered. Folders pass too, since their link count does not mean further names of the
    // same content.
    if (S_ISDIR(st.st_mode) || st.st_nlink < 2)
        return true;
    const std::lock_guard<std::mutex> lock(m_mutex);
    const QPair<quint64, quint64> key(quint64(st.st_dev), quint64(st.st_ino));
    if (m_seen.contains(key))
        return false;
    m_seen.insert(key);
    return true;
}
