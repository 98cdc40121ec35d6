#include "modules/diskspace/duplicates/DuplicateFinder.h"

#include "engine/FileDigest.h"
#include "engine/ProtectionGuard.h"
#include "engine/ScanActivity.h"
#include "engine/ScanExclusions.h"
#include "platform/DirectoryWalker.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Walker = DirectoryWalker;

// The first block of same-size files is compared before anything else is read: most
// files of equal size differ there.
constexpr qsizetype firstBlockBytes = 4096;
constexpr qsizetype chunkBytes = 1024 * 1024;

struct Candidate
{
    QString path;       // as text; only shows a name without an exact text form
    QByteArray native;  // the path's bytes
    qint64 size = 0;
    std::optional<QDateTime> modified;
    dev_t device = 0;
    ino_t inode = 0;
    bool textPath = true; // `path` gives back `native` exactly
};

// A file (one inode) to read, standing for every candidate that is a link to it.
struct Unit
{
    qsizetype first = 0;          // candidate index of the first link met
    QList<qsizetype> members;     // all its links, walk order
    QByteArray firstBlock;        // what the first read gave
    bool complete = false;        // firstBlock is the whole file
    bool failed = false;
    QString key;                  // full SHA-256 in hex once read
};

std::optional<QDateTime> modifiedOf(const struct stat &st)
{
    const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
    return QDateTime::fromMSecsSinceEpoch(ms);
}

bool readFully(int fd, char *into, qsizetype want, qsizetype *got)
{
    *got = 0;
    while (*got < want) {
        const ssize_t n = ::read(fd, into + *got, size_t(want - *got));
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

// Reads the first block (one byte more, to learn whether that is all of it).
void readFirstBlock(Unit &unit, const Candidate &c)
{
    const int fd = DuplicateSearch::openWalkedFile(c.native, c.device, c.inode);
    if (fd < 0) {
        unit.failed = true;
        return;
    }
    QByteArray block(firstBlockBytes + 1, Qt::Uninitialized);
    qsizetype got = 0;
    if (!readFully(fd, block.data(), block.size(), &got)) {
        unit.failed = true;
    } else {
        block.truncate(got);
        unit.complete = got <= firstBlockBytes;
        // A file that is no longer the size the walk saw has changed since: it is not
        // the content the scan would report.
        if ((unit.complete && got != c.size) || (!unit.complete && c.size <= firstBlockBytes))
            unit.failed = true;
        else
            unit.firstBlock = block.left(std::min<qsizetype>(got, firstBlockBytes));
    }
    ::close(fd);
}

void readWhole(Unit &unit, const Candidate &c)
{
    if (unit.complete) {
        unit.key = FileDigest::hexOfBytes(FileDigest::Algorithm::sha256, unit.firstBlock);
        return;
    }
    const int fd = DuplicateSearch::openWalkedFile(c.native, c.device, c.inode);
    if (fd < 0) {
        unit.failed = true;
        return;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    FileDigest::Hasher hasher(FileDigest::Algorithm::sha256);
    std::vector<char> buffer(static_cast<size_t>(chunkBytes));
    qint64 total = 0;
    bool ok = true;
    for (;;) {
        qsizetype got = 0;
        if (!readFully(fd, buffer.data(), chunkBytes, &got)) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        hasher.add(QByteArrayView(buffer.data(), got));
        total += got;
        if (got < chunkBytes)
            break;
    }
    ::close(fd);
    if (!ok || total != c.size) {
        unit.failed = true;
        return;
    }
    unit.key = QString::fromLatin1(hasher.finish().toHex());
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
    if (count <= 0)
        return;
    const int n = int(std::min<qsizetype>(std::max(threads, 1), count));
    std::atomic<qsizetype> next{0};
    auto work = [&] {
        for (qsizetype i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            task(i);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(n - 1));
    for (int i = 1; i < n; ++i)
        helpers.emplace_back(work);
    work();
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
    const QStringList exclusions = ScanExclusions::storedList();

    QList<Candidate> candidates;
    QHash<qint64, QList<qsizetype>> bySize;
    ProtectionGuard guard(root);
    Walker::Options walk;
    walk.skipHidden = true;
    walk.enterPackages = false;
    walk.statRegularFiles = true;
    walk.rootTag = guard.rootTag();
    const bool walked = Walker::walk(root, walk, [&](const Walker::Entry &e) {
        if (guard.judge(e))
            return Walker::Action::skip;
        if (!exclusions.isEmpty() && ScanExclusions::isExcluded(e.filePath(), exclusions))
            return Walker::Action::skip;
        if (e.kind != Walker::Kind::regular || !e.status)
            return Walker::Action::descend;
        if (ScanActivity::admit())
            ScanActivity::publish(e.filePath());
        const qint64 size = qint64(e.status->st_size);
        if (size < minSize)
            return Walker::Action::descend;
        Candidate c;
        c.native = QByteArray::fromStdString(e.path());
        // A name without an exact text form is read by its bytes and listed with its
        // bytes kept; its text only shows it, since acting on the text would reach
        // another file, or none.
        std::optional<QString> path = e.exactFilePath();
        c.path = path ? std::move(*path) : e.filePath();
        c.textPath = path.has_value();
        c.size = size;
        c.modified = modifiedOf(*e.status);
        c.device = e.status->st_dev;
        c.inode = e.status->st_ino;
        bySize[size].append(candidates.size());
        candidates.append(std::move(c));
        return qint64(candidates.size()) >= maxFiles ? Walker::Action::stop : Walker::Action::descend;
    });
    if (!walked)
        return {};
    if (options.beforeReading)
        options.beforeReading();

    // Same-size candidates, one unit per inode (hard links are read once).
    std::vector<Unit> units;
    std::vector<std::vector<qsizetype>> bucketUnits; // per bucket: unit indices
    for (auto it = bySize.cbegin(); it != bySize.cend(); ++it) {
        if (it->size() < 2)
            continue;
        std::vector<qsizetype> mine;
        QHash<QPair<quint64, quint64>, qsizetype> byInode;
        for (qsizetype index : *it) {
            const Candidate &c = candidates[index];
            const QPair<quint64, quint64> key(quint64(c.device), quint64(c.inode));
            const auto found = byInode.constFind(key);
            if (found != byInode.cend()) {
                units[size_t(*found)].members.append(index);
                continue;
            }
            Unit u;
            u.first = index;
            u.members.append(index);
            byInode.insert(key, qsizetype(units.size()));
            mine.push_back(qsizetype(units.size()));
            units.push_back(std::move(u));
        }
        bucketUnits.push_back(std::move(mine));
    }

    const int threads = DuplicateSearch::threadCount(options.threads);

    // First blocks of every unit that has a same-size partner on another inode.
    std::vector<qsizetype> firstReads;
    for (const auto &bucket : bucketUnits)
        if (bucket.size() > 1)
            firstReads.insert(firstReads.end(), bucket.begin(), bucket.end());
    DuplicateSearch::runOnPool(qsizetype(firstReads.size()), threads, [&](qsizetype i) {
        Unit &u = units[size_t(firstReads[size_t(i)])];
        readFirstBlock(u, candidates[u.first]);
    });

    // Whole reads: units whose first block another unit of the bucket shares, and
    // units that are several links by themselves.
    std::vector<qsizetype> wholeReads;
    for (const auto &bucket : bucketUnits) {
        QHash<QByteArray, int> linksPerBlock;
        for (qsizetype ui : bucket) {
            const Unit &u = units[size_t(ui)];
            if (!u.failed)
                linksPerBlock[u.firstBlock] += int(u.members.size());
        }
        for (qsizetype ui : bucket) {
            const Unit &u = units[size_t(ui)];
            if (!u.failed && linksPerBlock.value(u.firstBlock) > 1)
                wholeReads.push_back(ui);
        }
    }
    // Largest first, so one long file does not finish alone at the end.
    std::stable_sort(wholeReads.begin(), wholeReads.end(), [&](qsizetype a, qsizetype b) {
        return candidates[units[size_t(a)].first].size > candidates[units[size_t(b)].first].size;
    });
    DuplicateSearch::runOnPool(qsizetype(wholeReads.size()), threads, [&](qsizetype i) {
        Unit &u = units[size_t(wholeReads[size_t(i)])];
        readWhole(u, candidates[u.first]);
    });

    // Group by digest within each size, members in walk order.
    struct Built
    {
        qsizetype firstSeen;
        DuplicateGroup group;
    };
    std::vector<Built> built;
    for (const auto &bucket : bucketUnits) {
        QHash<QString, QList<qsizetype>> byKey;
        QStringList keyOrder;
        for (qsizetype ui : bucket) {
            const Unit &u = units[size_t(ui)];
            if (u.failed || u.key.isEmpty())
                continue; // a key of its own: never grouped
            auto &list = byKey[u.key];
            if (list.isEmpty())
                keyOrder.append(u.key);
            list.append(u.members);
        }
        for (const QString &key : std::as_const(keyOrder)) {
            QList<qsizetype> members = byKey.value(key);
            if (members.size() < 2)
                continue;
            std::sort(members.begin(), members.end());
            DuplicateGroup g;
            g.id = key;
            g.sizeBytes = candidates[members.first()].size;
            for (qsizetype index : std::as_const(members)) {
                const Candidate &c = candidates[index];
                DuplicateFile f;
                f.id = QUuid::createUuid();
                f.path = c.path;
                f.name = c.path.section(QLatin1Char('/'), -1);
                f.sizeBytes = c.size;
                f.modified = c.modified;
                f.device = quint64(c.device);
                f.inode = quint64(c.inode);
                if (!c.textPath)
                    f.rawPath = c.native;
                g.files.append(std::move(f));
            }
            built.push_back(Built{members.first(), std::move(g)});
        }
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
