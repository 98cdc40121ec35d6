#include "modules/diskspace/duplicates/DuplicateFinder.h"

#include "engine/ProtectionGuard.h"
#include "engine/ScanActivityFeed.h"
#include "engine/ScanExclusionList.h"
#include "platform/DirectoryWalker.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <xxhash.h>

namespace {

using Walker = DirectoryWalker;

// How files of one size are told apart, cheapest first: a digest of their first and
// last blocks (most files of equal size differ there), then their bytes side by side.
constexpr qint64 edgeBytes = 4096;
// At most this many files are compared side by side; a larger set of look-alikes is
// first split by a full-content hash.
constexpr int sideBySideLimit = 16;
// The buffers of one comparison, shared among its files.
constexpr qint64 compareBufferBytes = 256 * 1024;
// A comparison of large files is cut into parts of this many bytes, compared on
// several threads at once.
constexpr qint64 partBytes = 32 * 1024 * 1024;
constexpr qint64 hashChunkBytes = 128 * 1024;

// A regular file the walk took. Its path's bytes live in one shared buffer.
struct Candidate
{
    qsizetype pathOffset = 0;
    qsizetype pathLength = 0;
    qsizetype nameAt = 0; // where the name begins in the path (after the folder's slash)
    qint64 size = 0;
    qint64 modifiedMs = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

// One file (inode) of a size bucket, standing for all its names among the candidates.
struct Unit
{
    qsizetype membersBegin = 0; // into the order by (size, device, inode, walk order)
    qsizetype links = 0;
    bool failed = false;
    XXH128_hash_t edges{};  // digest of the first and last blocks
    XXH128_hash_t content{}; // full-content hash, only for large sets of look-alikes
};

// What one reading thread uses for the whole search: its buffer (the largest a
// comparison asks for), a hash state, and the small tables of a comparison. Taken once
// per thread and search, never per file or per comparison: a buffer of this size taken
// from the system and given back each time costs a fault per page and, with several
// threads, the kernel's flushing of every thread's mappings.
//
// The buffer is mapped from the system directly and unmapped when the search ends, so
// no allocator arena of a pool thread goes on holding it afterwards.
struct Scratch
{
    XXH3_state_t *state = nullptr;
    std::vector<int> fds;
    std::vector<int> next;
    QByteArray path;
    // The folder last opened for reading its files by name, when files are read in walk
    // order: one path lookup per folder instead of one per file.
    QByteArray folder;
    int folderFd = -1;

    Scratch() = default;
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    ~Scratch()
    {
        if (folderFd >= 0)
            ::close(folderFd);
        XXH3_freeState(state);
        if (m_mapped)
            ::munmap(m_mapped, size_t(compareBufferBytes));
    }

    // At most compareBufferBytes: every read of the search fits in it.
    char *bufferOf(qint64 bytes)
    {
        Q_ASSERT(bytes <= compareBufferBytes);
        Q_UNUSED(bytes);
        if (!m_mapped && m_fallback.empty()) {
            void *p = ::mmap(nullptr, size_t(compareBufferBytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                             -1, 0);
            if (p != MAP_FAILED)
                m_mapped = static_cast<char *>(p);
            else
                m_fallback.resize(size_t(compareBufferBytes));
        }
        return m_mapped ? m_mapped : m_fallback.data();
    }

private:
    char *m_mapped = nullptr;
    std::vector<char> m_fallback;
};

bool sameHash(const XXH128_hash_t &a, const XXH128_hash_t &b) { return XXH128_isEqual(a, b) != 0; }
bool hashBefore(const XXH128_hash_t &a, const XXH128_hash_t &b) { return XXH128_cmp(&a, &b) < 0; }

// Reads exactly `want` bytes at `offset` unless the file ends first; false on an error.
bool readAt(int fd, char *into, qint64 want, qint64 offset, qint64 *got)
{
    *got = 0;
    while (*got < want) {
        const ssize_t n = ::pread(fd, into + *got, size_t(want - *got), off_t(offset + *got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        *got += n;
    }
    return true;
}

// Opens a candidate for reading when it is still the regular file of the walk's size.
// `inFolder`: by its name in its folder, which stays open for the next file of the same
// folder (for files read in walk order); else by its whole path.
int openCandidate(const std::vector<char> &paths, const Candidate &c, Scratch &scratch, bool inFolder = false)
{
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const char *const path = paths.data() + c.pathOffset;
    int fd = -1;
    if (inFolder && c.nameAt > 0) {
        if (scratch.folderFd < 0 || scratch.folder.size() != c.nameAt
            || std::memcmp(scratch.folder.constData(), path, size_t(c.nameAt)) != 0) {
            if (scratch.folderFd >= 0)
                ::close(scratch.folderFd);
            scratch.folder = QByteArray(path, c.nameAt);
            scratch.folderFd = ::open(scratch.folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        if (scratch.folderFd >= 0) {
            scratch.path.resize(c.pathLength - c.nameAt);
            std::memcpy(scratch.path.data(), path + c.nameAt, size_t(c.pathLength - c.nameAt));
            fd = ::openat(scratch.folderFd, scratch.path.constData(), flags);
        }
    } else {
        // The path's bytes, ended by a zero, in a buffer the thread keeps.
        scratch.path.resize(c.pathLength);
        std::memcpy(scratch.path.data(), path, size_t(c.pathLength));
        fd = ::open(scratch.path.constData(), flags);
    }
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != c.device || st.st_ino != c.inode
        || qint64(st.st_size) != c.size) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reading ahead is worth its call only for files larger than the kernel's own window.
constexpr qint64 adviseFromBytes = 512 * 1024;

// The digest of a file's first and last blocks (of all of it when it is that small).
bool readEdges(int fd, qint64 size, XXH128_hash_t *digest)
{
    char buffer[2 * edgeBytes];
    qint64 got = 0;
    if (size <= 2 * edgeBytes) {
        if (!readAt(fd, buffer, size, 0, &got) || got != size)
            return false;
    } else {
        qint64 tail = 0;
        if (!readAt(fd, buffer, edgeBytes, 0, &got) || got != edgeBytes
            || !readAt(fd, buffer + edgeBytes, edgeBytes, size - edgeBytes, &tail) || tail != edgeBytes)
            return false;
        got += tail;
    }
    *digest = XXH3_128bits(buffer, size_t(got));
    return true;
}

// The full-content hash of a file, read as a stream.
bool readContentHash(int fd, qint64 size, XXH128_hash_t *digest, Scratch &scratch)
{
    if (size >= adviseFromBytes)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (!scratch.state && !(scratch.state = XXH3_createState()))
        return false;
    XXH3_state_t *state = scratch.state;
    XXH3_128bits_reset(state);
    char *buffer = scratch.bufferOf(hashChunkBytes);
    for (qint64 offset = 0; offset < size;) {
        qint64 got = 0;
        const qint64 want = std::min(hashChunkBytes, size - offset);
        if (!readAt(fd, buffer, want, offset, &got) || got != want)
            return false;
        XXH3_128bits_update(state, buffer, size_t(got));
        offset += got;
    }
    *digest = XXH3_128bits_digest(state);
    return true;
}

// Files of one size compared byte for byte, side by side (at most sideBySideLimit).
struct Comparison
{
    std::vector<qsizetype> units; // unit indices, walk order of their first names
    qint64 size = 0;
    // Per part, per file: the position (in `units`) of the first file whose bytes in
    // that part are the same, or -1 when the file could not be read.
    std::vector<std::vector<int>> labels;
    // Set once a part finds every file different from every other: nothing groups.
    std::atomic_bool settled{false};
};

struct Part
{
    Comparison *comparison = nullptr;
    int index = 0;
    qint64 from = 0;
    qint64 to = 0;
};

// Compares the files of a comparison over one part, refining which files are alike
// chunk by chunk; stops early once every readable file stands alone.
void comparePart(const Part &part, const std::vector<Unit> &units, const std::vector<qsizetype> &order,
                 const std::vector<Candidate> &candidates, const std::vector<char> &paths, Scratch &scratch)
{
    Comparison &cmp = *part.comparison;
    const int n = int(cmp.units.size());
    std::vector<int> &label = cmp.labels[size_t(part.index)];
    label.assign(size_t(n), 0);
    std::vector<int> &fds = scratch.fds;
    fds.assign(size_t(n), -1);
    for (int i = 0; i < n; ++i) {
        const Candidate &c = candidates[size_t(order[size_t(units[size_t(cmp.units[size_t(i)])].membersBegin)])];
        fds[size_t(i)] = openCandidate(paths, c, scratch);
        if (fds[size_t(i)] < 0)
            label[size_t(i)] = -1;
        else if (part.to - part.from >= adviseFromBytes)
            ::posix_fadvise(fds[size_t(i)], part.from, part.to - part.from, POSIX_FADV_SEQUENTIAL);
    }
    // Labels start as "all alike": each readable file points at the first readable one.
    int firstReadable = -1;
    for (int i = 0; i < n; ++i) {
        if (label[size_t(i)] < 0)
            continue;
        if (firstReadable < 0)
            firstReadable = i;
        label[size_t(i)] = firstReadable;
    }

    // Small files are read whole at once; larger ones in chunks that share the buffer.
    const qint64 chunk = std::min(part.to - part.from, std::max<qint64>(compareBufferBytes / n, edgeBytes));
    char *const buffer = scratch.bufferOf(std::max<qint64>(chunk, 1) * n);
    std::vector<int> &next = scratch.next;
    next.assign(size_t(n), -1);
    for (qint64 offset = part.from; offset < part.to; offset += chunk) {
        if (cmp.settled.load(std::memory_order_relaxed))
            break;
        const qint64 want = std::min(chunk, part.to - offset);
        for (int i = 0; i < n; ++i) {
            if (label[size_t(i)] < 0)
                continue;
            qint64 got = 0;
            if (!readAt(fds[size_t(i)], buffer + chunk * i, want, offset, &got) || got != want)
                label[size_t(i)] = -1; // cut short: changed since the walk
        }
        // A file stays with the first file of its class whose chunk it equals; one
        // that equals none starts a class of its own.
        bool anyPair = false;
        for (int i = 0; i < n; ++i) {
            next[size_t(i)] = -1;
            if (label[size_t(i)] < 0)
                continue;
            next[size_t(i)] = i;
            for (int j = label[size_t(i)]; j < i; ++j) {
                if (next[size_t(j)] == j && label[size_t(j)] == label[size_t(i)]
                    && std::memcmp(buffer + chunk * i, buffer + chunk * j, size_t(want)) == 0) {
                    next[size_t(i)] = j;
                    anyPair = true;
                    break;
                }
            }
        }
        label = next;
        if (!anyPair) {
            cmp.settled.store(true, std::memory_order_relaxed);
            break;
        }
    }
    // The part that ends the files also checks that none has grown since.
    for (int i = 0; i < n; ++i) {
        if (fds[size_t(i)] < 0)
            continue;
        if (part.to == cmp.size && label[size_t(i)] >= 0) {
            struct stat st;
            if (::fstat(fds[size_t(i)], &st) != 0 || qint64(st.st_size) != cmp.size)
                label[size_t(i)] = -1;
        }
        ::close(fds[size_t(i)]);
    }
}

QString hexOf(const XXH128_hash_t &h)
{
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, h);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(canonical.digest), 16).toHex());
}

} // namespace

namespace DuplicateSearch {

int openWalkedFile(const QString &path, dev_t device, ino_t inode)
{
    return openWalkedFile(QFile::encodeName(path), device, inode);
}

int openWalkedFile(const QByteArray &native, dev_t device, ino_t inode)
{
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != device || st.st_ino != inode) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int threadCount(int wanted)
{
    if (wanted > 0)
        return wanted;
    return std::clamp(QThread::idealThreadCount(), 1, 8);
}

void runOnPool(qsizetype count, int threads, const std::function<void(qsizetype)> &task)
{
    runOnWorkers(count, threads, [&task](qsizetype i, int) { task(i); });
}

void runOnWorkers(qsizetype count, int threads, const std::function<void(qsizetype, int)> &task)
{
    if (count <= 0)
        return;
    const int n = int(std::min<qsizetype>(std::max(threads, 1), count));
    std::atomic<qsizetype> next{0};
    auto work = [&](int worker) {
        for (qsizetype i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            task(i, worker);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(n - 1));
    for (int i = 1; i < n; ++i)
        helpers.emplace_back(work, i);
    work(0);
    for (auto &t : helpers)
        t.join();
}

} // namespace DuplicateSearch

QList<DuplicateGroup> findDuplicates(const QString &rootIn, qint64 minSize, qint64 maxFiles,
                                     const DuplicateSearchOptions &options)
{
    if (!rootIn.startsWith(QLatin1Char('/')))
        return {};
    const QString root = QDir::cleanPath(rootIn);
    const QStringList exclusions = ScanExclusionList::stored();

    // 1. The walk: every regular file of at least minSize bytes, in walk order.
    std::vector<Candidate> candidates;
    std::vector<char> paths;
    ProtectionGuard guard(root);
    Walker::Options walk;
    walk.skipHidden = true;
    walk.enterPackages = false;
    walk.statRegularFiles = true;
    walk.rootTag = guard.rootTag();
    const bool walked = Walker::walk(root, walk, [&](const Walker::Entry &e) {
        if (guard.judge(e))
            return Walker::Action::skip;
        if (!exclusions.isEmpty() && ScanExclusionList::isExcluded(e.filePath(), exclusions))
            return Walker::Action::skip;
        if (e.kind != Walker::Kind::regular || !e.status)
            return Walker::Action::descend;
        if (ScanActivityFeed::admit())
            ScanActivityFeed::publish(e.filePath());
        const qint64 size = qint64(e.status->st_size);
        if (size < minSize)
            return Walker::Action::descend;
        Candidate c;
        c.pathOffset = qsizetype(paths.size());
        paths.insert(paths.end(), e.parent.begin(), e.parent.end());
        if (e.parent.empty() || e.parent.back() != '/')
            paths.push_back('/');
        c.nameAt = qsizetype(paths.size()) - c.pathOffset;
        paths.insert(paths.end(), e.name.begin(), e.name.end());
        c.pathLength = qsizetype(paths.size()) - c.pathOffset;
        c.size = size;
        c.modifiedMs = qint64(e.status->st_mtim.tv_sec) * 1000 + e.status->st_mtim.tv_nsec / 1'000'000;
        c.device = e.status->st_dev;
        c.inode = e.status->st_ino;
        candidates.push_back(c);
        return qint64(candidates.size()) >= maxFiles ? Walker::Action::stop : Walker::Action::descend;
    });
    if (!walked)
        return {};
    if (options.beforeReading)
        options.beforeReading();
    auto pathOf = [&](const Candidate &c) {
        return QByteArray(paths.data() + c.pathOffset, c.pathLength);
    };

    // 2. Buckets of one size; within one, the names of one file (hard links) together.
    std::vector<qsizetype> order(candidates.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const Candidate &x = candidates[size_t(a)];
        const Candidate &y = candidates[size_t(b)];
        if (x.size != y.size)
            return x.size < y.size;
        if (x.device != y.device)
            return x.device < y.device;
        if (x.inode != y.inode)
            return x.inode < y.inode;
        return a < b;
    });
    std::vector<Unit> units;
    std::vector<std::pair<qsizetype, qsizetype>> buckets; // unit ranges of buckets of two names or more
    for (size_t begin = 0; begin < order.size();) {
        const qint64 size = candidates[size_t(order[begin])].size;
        size_t end = begin + 1;
        while (end < order.size() && candidates[size_t(order[end])].size == size)
            ++end;
        if (end - begin >= 2) {
            const qsizetype first = qsizetype(units.size());
            for (size_t i = begin; i < end;) {
                const Candidate &c = candidates[size_t(order[i])];
                size_t j = i + 1;
                while (j < end && candidates[size_t(order[j])].device == c.device
                       && candidates[size_t(order[j])].inode == c.inode)
                    ++j;
                Unit u;
                u.membersBegin = qsizetype(i);
                u.links = qsizetype(j - i);
                units.push_back(u);
                i = j;
            }
            buckets.emplace_back(first, qsizetype(units.size()));
        }
        begin = end;
    }
    const auto firstOf = [&](const Unit &u) -> const Candidate & {
        return candidates[size_t(order[size_t(u.membersBegin)])];
    };
    const auto walkIndexOf = [&](qsizetype unit) { return order[size_t(units[size_t(unit)].membersBegin)]; };

    const int threads = DuplicateSearch::threadCount(options.threads);
    // Each reading thread's buffers, kept from the first read to the last.
    const std::unique_ptr<Scratch[]> scratch(new Scratch[size_t(threads)]);

    // 3. The first and last blocks of every file that shares its size, read in walk
    // order, a run of files at a time, so that a thread finds them in one folder.
    std::vector<qsizetype> byWalk(units.size());
    std::iota(byWalk.begin(), byWalk.end(), qsizetype(0));
    std::sort(byWalk.begin(), byWalk.end(), [&](qsizetype a, qsizetype b) { return walkIndexOf(a) < walkIndexOf(b); });
    constexpr qsizetype run = 32;
    DuplicateSearch::runOnWorkers((qsizetype(byWalk.size()) + run - 1) / run, threads, [&](qsizetype r, int worker) {
        Scratch &own = scratch[size_t(worker)];
        const qsizetype end = std::min(qsizetype(byWalk.size()), (r + 1) * run);
        for (qsizetype k = r * run; k < end; ++k) {
            Unit &u = units[size_t(byWalk[size_t(k)])];
            const Candidate &c = firstOf(u);
            const int fd = openCandidate(paths, c, own, true);
            if (fd < 0) {
                u.failed = true;
                continue;
            }
            u.failed = !readEdges(fd, c.size, &u.edges);
            ::close(fd);
        }
    });

    // 4. Sets of files alike in size and edges. A file alone in its set is a group only
    // through its own names; sets of several files are compared.
    std::vector<std::vector<qsizetype>> classes; // the groups' units, before names are added
    std::vector<std::vector<qsizetype>> lookAlikes;
    for (const auto &[begin, end] : buckets) {
        std::vector<qsizetype> readable;
        for (qsizetype u = begin; u < end; ++u)
            if (!units[size_t(u)].failed)
                readable.push_back(u);
        std::stable_sort(readable.begin(), readable.end(), [&](qsizetype a, qsizetype b) {
            return hashBefore(units[size_t(a)].edges, units[size_t(b)].edges);
        });
        for (size_t i = 0; i < readable.size();) {
            size_t j = i + 1;
            while (j < readable.size() && sameHash(units[size_t(readable[j])].edges, units[size_t(readable[i])].edges))
                ++j;
            std::vector<qsizetype> set(readable.begin() + qsizetype(i), readable.begin() + qsizetype(j));
            std::sort(set.begin(), set.end(), [&](qsizetype a, qsizetype b) { return walkIndexOf(a) < walkIndexOf(b); });
            if (set.size() == 1) {
                if (units[size_t(set.front())].links >= 2)
                    classes.push_back(std::move(set));
            } else {
                lookAlikes.push_back(std::move(set));
            }
            i = j;
        }
    }

    // 5. Too many look-alikes to compare side by side: split them by a full-content
    // hash first, then compare each part against its first file.
    std::vector<qsizetype> toHash;
    for (const auto &set : lookAlikes)
        if (set.size() > size_t(sideBySideLimit))
            toHash.insert(toHash.end(), set.begin(), set.end());
    DuplicateSearch::runOnWorkers(qsizetype(toHash.size()), threads, [&](qsizetype i, int worker) {
        Unit &u = units[size_t(toHash[size_t(i)])];
        const Candidate &c = firstOf(u);
        const int fd = openCandidate(paths, c, scratch[size_t(worker)]);
        if (fd < 0) {
            u.failed = true;
            return;
        }
        u.failed = !readContentHash(fd, c.size, &u.content, scratch[size_t(worker)]);
        ::close(fd);
    });
    std::vector<std::unique_ptr<Comparison>> comparisons;
    std::vector<bool> againstFirst; // per comparison: only members alike to its first file count
    auto addComparison = [&](std::vector<qsizetype> set, bool firstDecides) {
        auto cmp = std::make_unique<Comparison>();
        cmp->size = firstOf(units[size_t(set.front())]).size;
        cmp->units = std::move(set);
        comparisons.push_back(std::move(cmp));
        againstFirst.push_back(firstDecides);
    };
    for (auto &set : lookAlikes) {
        if (set.size() <= size_t(sideBySideLimit)) {
            addComparison(std::move(set), false);
            continue;
        }
        std::vector<qsizetype> readable;
        for (qsizetype u : set)
            if (!units[size_t(u)].failed)
                readable.push_back(u);
        std::stable_sort(readable.begin(), readable.end(), [&](qsizetype a, qsizetype b) {
            return hashBefore(units[size_t(a)].content, units[size_t(b)].content);
        });
        for (size_t i = 0; i < readable.size();) {
            size_t j = i + 1;
            while (j < readable.size()
                   && sameHash(units[size_t(readable[j])].content, units[size_t(readable[i])].content))
                ++j;
            std::vector<qsizetype> same(readable.begin() + qsizetype(i), readable.begin() + qsizetype(j));
            std::sort(same.begin(), same.end(), [&](qsizetype a, qsizetype b) { return walkIndexOf(a) < walkIndexOf(b); });
            if (same.size() == 1) {
                if (units[size_t(same.front())].links >= 2)
                    classes.push_back(std::move(same));
            } else if (same.size() <= size_t(sideBySideLimit)) {
                addComparison(std::move(same), false);
            } else {
                // The first file, then up to sideBySideLimit - 1 others at a time.
                for (size_t k = 1; k < same.size(); k += size_t(sideBySideLimit - 1)) {
                    std::vector<qsizetype> batch{same.front()};
                    const size_t stop = std::min(same.size(), k + size_t(sideBySideLimit - 1));
                    batch.insert(batch.end(), same.begin() + qsizetype(k), same.begin() + qsizetype(stop));
                    addComparison(std::move(batch), true);
                }
            }
            i = j;
        }
    }

    // 6. Byte for byte, large files in parts on several threads; the largest first so
    // that no long comparison is left alone at the end.
    std::vector<Part> parts;
    for (auto &cmp : comparisons) {
        const qint64 count = std::max<qint64>(1, (cmp->size + partBytes - 1) / partBytes);
        cmp->labels.resize(size_t(count));
        for (qint64 p = 0; p < count; ++p)
            parts.push_back(Part{cmp.get(), int(p), p * partBytes, std::min(cmp->size, (p + 1) * partBytes)});
    }
    std::stable_sort(parts.begin(), parts.end(), [](const Part &a, const Part &b) {
        return (a.to - a.from) * qint64(a.comparison->units.size()) > (b.to - b.from) * qint64(b.comparison->units.size());
    });
    DuplicateSearch::runOnWorkers(qsizetype(parts.size()), threads, [&](qsizetype i, int worker) {
        comparePart(parts[size_t(i)], units, order, candidates, paths, scratch[size_t(worker)]);
    });

    // Files alike in every part are one class. The batches of one large set share their
    // first file: what each confirms joins that file's one class.
    std::vector<std::pair<qsizetype, std::vector<qsizetype>>> confirmedWithFirst;
    for (size_t k = 0; k < comparisons.size(); ++k) {
        const Comparison &cmp = *comparisons[k];
        const int n = int(cmp.units.size());
        auto readable = [&](int x) {
            return std::all_of(cmp.labels.begin(), cmp.labels.end(),
                               [x](const std::vector<int> &l) { return l[size_t(x)] >= 0; });
        };
        auto alike = [&](int x, int y) {
            return std::all_of(cmp.labels.begin(), cmp.labels.end(),
                               [x, y](const std::vector<int> &l) { return l[size_t(x)] == l[size_t(y)]; });
        };
        if (againstFirst[k]) {
            if (!readable(0))
                continue;
            const qsizetype first = cmp.units.front();
            auto slot = std::find_if(confirmedWithFirst.begin(), confirmedWithFirst.end(),
                                     [first](const auto &entry) { return entry.first == first; });
            if (slot == confirmedWithFirst.end())
                slot = confirmedWithFirst.insert(confirmedWithFirst.end(), {first, {first}});
            for (int j = 1; j < n; ++j)
                if (readable(j) && alike(0, j))
                    slot->second.push_back(cmp.units[size_t(j)]);
            continue;
        }
        std::vector<bool> taken(size_t(n), false);
        for (int i = 0; i < n; ++i) {
            if (taken[size_t(i)] || !readable(i))
                continue;
            std::vector<qsizetype> same{cmp.units[size_t(i)]};
            for (int j = i + 1; j < n; ++j) {
                if (!taken[size_t(j)] && readable(j) && alike(i, j)) {
                    taken[size_t(j)] = true;
                    same.push_back(cmp.units[size_t(j)]);
                }
            }
            classes.push_back(std::move(same));
        }
    }
    for (auto &entry : confirmedWithFirst)
        classes.push_back(std::move(entry.second));

    // 7. The groups: every name of every file of a class, in walk order; a class of
    // one name is none.
    struct Built
    {
        qsizetype firstSeen;
        DuplicateGroup group;
    };
    std::vector<Built> built;
    built.reserve(classes.size());
    for (const auto &cls : classes) {
        std::vector<qsizetype> members;
        for (qsizetype u : cls)
            for (qsizetype m = 0; m < units[size_t(u)].links; ++m)
                members.push_back(order[size_t(units[size_t(u)].membersBegin + m)]);
        if (members.size() < 2)
            continue;
        std::sort(members.begin(), members.end());
        const Unit &lead = units[size_t(cls.front())];
        const Candidate &leadFile = firstOf(lead);
        // A name for the group, unique within the result: its content's edges and the
        // identity of its first file (no file belongs to two groups).
        const qint64 key[] = {leadFile.size, qint64(lead.edges.low64), qint64(lead.edges.high64),
                              qint64(leadFile.device), qint64(leadFile.inode)};
        DuplicateGroup g;
        g.id = hexOf(XXH3_128bits(key, sizeof key));
        g.sizeBytes = leadFile.size;
        for (qsizetype index : members) {
            const Candidate &c = candidates[size_t(index)];
            const QByteArray native = pathOf(c);
            // A name without an exact text form is read by its bytes and listed with its
            // bytes kept; its text only shows it, since acting on the text would reach
            // another file, or none.
            const std::optional<QString> exact = FileSystem::decodeExactly(native.constData(), size_t(native.size()));
            DuplicateFile f;
            f.id = QUuid::createUuid();
            f.path = exact ? *exact : QFile::decodeName(native);
            f.name = f.path.section(QLatin1Char('/'), -1);
            f.sizeBytes = c.size;
            f.modified = QDateTime::fromMSecsSinceEpoch(c.modifiedMs);
            f.device = quint64(c.device);
            f.inode = quint64(c.inode);
            if (!exact)
                f.rawPath = native;
            g.files.append(std::move(f));
        }
        built.push_back(Built{members.front(), std::move(g)});
    }
    std::sort(built.begin(), built.end(), [](const Built &a, const Built &b) {
        const qint64 ra = a.group.reclaimableBytes();
        const qint64 rb = b.group.reclaimableBytes();
        if (ra != rb)
            return ra > rb;
        return a.firstSeen < b.firstSeen;
    });
    QList<DuplicateGroup> out;
    out.reserve(qsizetype(built.size()));
    for (auto &b : built)
        out.append(std::move(b.group));
    return out;
}
