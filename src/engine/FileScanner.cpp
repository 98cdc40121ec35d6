#include "engine/FileScanner.h"

#include "engine/ProtectedPaths.h"
#include "engine/ScanActivity.h"
#include "engine/ScanExclusions.h"
#include "platform/DirectoryWalker.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <deque>
#include <mutex>
#include <queue>
#include <vector>

namespace {

using Walker = DirectoryWalker;

// Judges the entries of a walk against the protected-path rule without resolving
// every path: a folder's resolved form is its parent's resolved form plus its name
// (links are never entered), and only the entries of folders that have a protected
// location below them, or are protected themselves, need a look at all.
class ProtectionGuard
{
public:
    explicit ProtectionGuard(const QString &root)
        : m_rules(ProtectedPathRules::current())
    {
        const QString s = m_rules->standardize(root);
        if (s.isEmpty())
            return;
        Folder f{s.toLower(), FileSystem::resolveSymlinks(s).toLower()};
        if (needsLook(f)) {
            m_folders.push_back(std::move(f));
            m_rootTag = std::uint32_t(m_folders.size());
        }
    }

    // The tag of the root folder for the walk (0: nothing below it can be protected).
    std::uint32_t rootTag() const { return m_rootTag; }

    // For an entry: true when it is protected. For a folder that is not, sets the tag
    // its own entries will carry. Safe to call from several threads at once.
    bool judge(const Walker::Entry &entry)
    {
        if (entry.parentTag == 0)
            return false;
        std::lock_guard lock(m_mutex);
        const Folder &parent = m_folders[entry.parentTag - 1];
        const QString name = QFile::decodeName(QByteArray(entry.name.data(), qsizetype(entry.name.size()))).toLower();
        Folder f{join(parent.s, name), join(parent.r, name)};
        if (m_rules->isProtectedForms(f.s, f.r))
            return true;
        if (entry.kind == Walker::Kind::directory && needsLook(f)) {
            m_folders.push_back(std::move(f));
            entry.childTag = std::uint32_t(m_folders.size());
        }
        return false;
    }

private:
    struct Folder
    {
        QString s;
        QString r;
    };

    static QString join(const QString &folder, const QString &name)
    {
        return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
    }

    bool needsLook(const Folder &f) const
    {
        return m_rules->isProtectedForms(f.s, f.r) || m_rules->mayProtectBelow(f.s, f.r);
    }

    std::shared_ptr<const ProtectedPathRules> m_rules;
    std::mutex m_mutex;
    std::deque<Folder> m_folders;
    std::uint32_t m_rootTag = 0;
};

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
        return qint64(st.st_blocks) * 512;
    }

    std::atomic<qint64> total{0};
    Walker::Options options;
    options.skipHidden = true;
    options.enterPackages = false;
    options.statRegularFiles = true;

    if (includeProtected) {
        Walker::walkParallel(path, options, threads, [&total, stop](const Walker::Entry &e) {
            if (stop && stop->load(std::memory_order_relaxed))
                return Walker::Action::stop;
            if (e.kind == Walker::Kind::regular && e.status) {
                total.fetch_add(qint64(e.status->st_blocks) * 512, std::memory_order_relaxed);
                reportEntry(e);
            }
            return Walker::Action::descend;
        });
        return total.load();
    }

    ProtectionGuard guard(path);
    options.rootTag = guard.rootTag();
    Walker::walkParallel(path, options, threads, [&](const Walker::Entry &e) {
        if (stop && stop->load(std::memory_order_relaxed))
            return Walker::Action::stop;
        if (guard.judge(e))
            return Walker::Action::skip;
        if (e.kind == Walker::Kind::regular && e.status) {
            total.fetch_add(qint64(e.status->st_blocks) * 512, std::memory_order_relaxed);
            reportEntry(e);
        }
        return Walker::Action::descend;
    });
    return total.load();
}

qint64 bundleSize(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return 0;
    qint64 total = 0;
    Walker::Options options;
    options.skipHidden = true;
    options.enterPackages = true;
    Walker::walk(path, options, [&total](const Walker::Entry &e) {
        if (e.kind == Walker::Kind::regular && e.status)
            total += qint64(e.status->st_blocks) * 512;
        return Walker::Action::descend;
    });
    return total;
}

QList<FoundFile> largeFiles(const QString &folder, qint64 minimumBytes,
                            const std::optional<QDateTime> &modifiedBefore, int limit)
{
    if (limit <= 0 || !folder.startsWith(QLatin1Char('/')))
        return {};
    const QStringList exclusions = ScanExclusions::storedList();
    const std::optional<qint64> cutoffMs =
        modifiedBefore ? std::optional<qint64>(modifiedBefore->toMSecsSinceEpoch()) : std::nullopt;

    struct Candidate
    {
        qint64 size;
        quint64 order;
        FoundFile file;
    };
    // Smallest size (latest in walk order among equals) on top: the one to drop first.
    auto worse = [](const Candidate &a, const Candidate &b) {
        if (a.size != b.size)
            return a.size > b.size;
        return a.order < b.order;
    };
    std::priority_queue<Candidate, std::vector<Candidate>, decltype(worse)> kept(worse);
    quint64 order = 0;

    ProtectionGuard guard(folder);
    Walker::Options options;
    options.skipHidden = true;
    options.enterPackages = false;
    options.statRegularFiles = true;
    options.rootTag = guard.rootTag();
    Walker::walk(folder, options, [&](const Walker::Entry &e) {
        reportEntry(e);
        if (guard.judge(e))
            return Walker::Action::skip;
        if (!exclusions.isEmpty() && ScanExclusions::isExcluded(e.filePath(), exclusions))
            return Walker::Action::skip;
        if (e.kind != Walker::Kind::regular || !e.status)
            return Walker::Action::descend;
        const qint64 size = qint64(e.status->st_size);
        const qint64 modifiedMs = qint64(e.status->st_mtim.tv_sec) * 1000 + e.status->st_mtim.tv_nsec / 1'000'000;
        bool qualifies = size >= minimumBytes;
        if (!qualifies && cutoffMs)
            qualifies = modifiedMs < *cutoffMs;
        if (!qualifies)
            return Walker::Action::descend;
        if (int(kept.size()) >= limit && size <= kept.top().size)
            return Walker::Action::descend; // not larger than the smallest kept
        // A path without an exact text form is never listed: acting on its text would
        // reach another file, or none.
        const std::optional<QString> path = e.exactFilePath();
        if (!path)
            return Walker::Action::descend;
        if (int(kept.size()) >= limit)
            kept.pop();
        FoundFile file;
        file.id = QUuid::createUuid();
        file.path = *path;
        file.name = path->section(QLatin1Char('/'), -1);
        file.sizeBytes = size;
        file.modified = QDateTime::fromMSecsSinceEpoch(modifiedMs);
        kept.push(Candidate{size, order++, std::move(file)});
        return Walker::Action::descend;
    });

    std::vector<Candidate> all;
    all.reserve(kept.size());
    while (!kept.empty()) {
        all.push_back(kept.top());
        kept.pop();
    }
    std::sort(all.begin(), all.end(), [](const Candidate &a, const Candidate &b) {
        if (a.size != b.size)
            return a.size > b.size;
        return a.order < b.order;
    });
    QList<FoundFile> out;
    out.reserve(qsizetype(all.size()));
    for (auto &c : all)
        out.append(std::move(c.file));
    return out;
}

} // namespace FileScanner
