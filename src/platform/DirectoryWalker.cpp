/*
 * Walks a folder tree depth first on open descriptors instead of full paths, and calls a visitor
 * for each entry it lists. A folder is listed completely before its subfolders are entered, and
 * the visitor's answer decides which of them are kept for that. Walk does this on one thread with
 * an explicit stack of frames; ParallelWalk runs several Walks that pass subfolders to each other
 * through a locked queue. The functions at the end convert between native path bytes and QString
 * without losing names that do not decode.
 */
#include "platform/DirectoryWalker.h"
#include "platform/ThreadHandOff.h"

#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// O_NOFOLLOW with O_DIRECTORY refuses an entry that was a folder when listed but has since been
// replaced by a link or a file, so the walk cannot be led out of its tree. O_CLOEXEC keeps the
// descriptors out of child processes.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// One folder of the walk: its descriptor (or -1 while released), its identity, and
// the subfolders still to enter.
struct Frame
{
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name; // its name inside the parent frame
    std::string path;
    std::uint32_t tag = 0;
    std::vector<std::pair<std::string, std::uint32_t>> subfolders; // name, tag
    std::size_t next = 0;
};

// Only `s` is folded, and only its ASCII letters, so `suffix` must be given in lower case.
bool endsWithNoCase(std::string_view s, std::string_view suffix)
{
    if (s.size() < suffix.size())
        return false;
    const auto tail = s.substr(s.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

std::string joinPath(const std::string &parent, std::string_view name)
{
    std::string out;
    out.reserve(parent.size() + 1 + name.size());
    out = parent;
    if (out.empty() || out.back() != '/')
        out.push_back('/');
    out.append(name);
    return out;
}

// Where a walk may hand a subfolder to another thread instead of entering it itself.
class Offload
{
public:
    // An Offload must outlive the walks that use it: they keep a plain pointer and read `stopped`
    // for each entry they visit.
    virtual ~Offload() = default;
    // True when someone else walks the subfolder `name` of the open folder parentFd.
    virtual bool offer(int parentFd, const std::string &parentPath, const std::string &name, std::uint32_t tag,
                       int depth) = 0;
    // Set once any walk of the set stops.
    std::atomic_bool stopped{false};
};

// The stack m_frames is the path from the starting folder to the current one. m_open counts the
// frames whose descriptor is open and has to change with every open and close of a frame, since
// the cap is checked against it alone.
class Walk
{
public:
    Walk(const DirectoryWalker::Options &options, const DirectoryWalker::Visitor &visit, Offload *offload = nullptr,
         int depthBase = 0)
        : m_options(options), m_visit(visit), m_offload(offload), m_depthBase(depthBase)
    {
        m_buffer.resize(64 * 1024);
        if (m_options.maxOpenFolders < 2)
            m_options.maxOpenFolders = 2;
    }

    ~Walk()
    {
        for (auto &f : m_frames) {
            if (f.fd >= 0)
                ::close(f.fd);
        }
    }

    bool run(const std::string &root)
    {
        const int fd = ::open(root.c_str(), folderFlags);
        if (fd < 0)
            return false;
        return runFrom(fd, root, m_options.rootTag);
    }

    // Walks below a folder already open (the descriptor is the walk's from here on).
    // Returns false when the folder cannot be read.
    bool runFrom(int fd, const std::string &path, std::uint32_t tag)
    {
        Frame top;
        top.path = path;
        top.tag = tag;
        if (!adopt(top, fd))
            return false;
        m_frames.push_back(std::move(top));
        ++m_open;
        // The visitor asked to stop. The result is still true, because false is reserved for a
        // starting folder that cannot be read; the destructor closes what is open.
        if (!list(m_frames.size() - 1))
            return true;

        while (!m_frames.empty()) {
            const std::size_t i = m_frames.size() - 1;
            Frame &f = m_frames[i];
            // All subfolders of this frame are done, so the walk goes back to the parent. The
            // frame may have been released meanwhile, and then it no longer counts in m_open.
            if (f.next >= f.subfolders.size()) {
                if (f.fd >= 0) {
                    ::close(f.fd);
                    --m_open;
                }
                m_frames.pop_back();
                continue;
            }
            // Name and tag are moved out and the index advanced first, so each `continue` below
            // goes on with the next subfolder.
            auto [name, tag] = std::move(f.subfolders[f.next]);
            ++f.next;
            if (f.fd < 0 && !reopen(i)) {
                // The folder changed under us; leave what is left of it.
                f.next = f.subfolders.size();
                continue;
            }
            // Has to come after the reopening above, as the taker needs an open parent. The depth
            // is the one for entries inside the subfolder: from the root frame (i = 0, base 0) it
            // is 2.
            if (m_offload && m_offload->offer(m_frames[i].fd, m_frames[i].path, name, tag, int(i) + 2 + m_depthBase))
                continue;
            const int child = ::openat(m_frames[i].fd, name.c_str(), folderFlags);
            if (child < 0)
                continue; // unreadable or gone
            Frame sub;
            sub.name = std::move(name);
            sub.path = joinPath(m_frames[i].path, sub.name);
            sub.tag = tag;
            if (!adopt(sub, child))
                continue;
            // The parent's descriptor has done its work by now, but the last frame is spared
            // anyway because its next subfolder will need it soon.
            makeRoomForOne();
            m_frames.push_back(std::move(sub));
            ++m_open;
            if (!list(m_frames.size() - 1))
                return true;
        }
        return true;
    }

private:
    // Takes a freshly opened folder descriptor into a frame; false (and closed) when it
    // cannot be read.
    static bool adopt(Frame &frame, int fd)
    {
        // The device and inode numbers kept here are what reopen() later compares to recognize the
        // folder.
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
            ::close(fd);
            return false;
        }
        frame.fd = fd;
        frame.dev = st.st_dev;
        frame.ino = st.st_ino;
        return true;
    }

    // Keeps the number of open descriptors below the cap by releasing the shallowest.
    void makeRoomForOne()
    {
        // With a cap of 2, entering a third level closes the root's descriptor and keeps the
        // second level's. The shallowest frame is the one needed again last in a depth-first walk,
        // so few folders have to be reopened.
        while (m_open >= m_options.maxOpenFolders) {
            bool released = false;
            for (std::size_t j = 0; j + 1 < m_frames.size(); ++j) {
                if (m_frames[j].fd >= 0) {
                    ::close(m_frames[j].fd);
                    m_frames[j].fd = -1;
                    --m_open;
                    released = true;
                    break;
                }
            }
            if (!released)
                return;
        }
    }

    // Opens a released frame again through its nearest open ancestor, checking that
    // every folder on the way is still the one that was walked.
    bool reopen(std::size_t target)
    {
        // Looks upward for the nearest open ancestor. If there is none, start reaches 0 and the
        // first frame is opened by its path, the others by name inside their parent.
        std::size_t start = target;
        while (start > 0 && m_frames[start - 1].fd < 0)
            --start;
        // Frames start..target are released; start-1 (if any) is open.
        for (std::size_t j = start; j <= target; ++j) {
            int fd;
            if (j == 0)
                fd = ::open(m_frames[0].path.c_str(), folderFlags);
            else
                fd = ::openat(m_frames[j - 1].fd, m_frames[j].name.c_str(), folderFlags);
            if (fd < 0)
                return false;
            struct stat st;
            // A folder renamed away and replaced by another of the same name has a different
            // device or inode number. Going on would visit entries under a path they do not belong
            // to.
            if (::fstat(fd, &st) != 0 || st.st_dev != m_frames[j].dev || st.st_ino != m_frames[j].ino) {
                ::close(fd);
                return false;
            }
            makeRoomForOne();
            m_frames[j].fd = fd;
            ++m_open;
        }
        return true;
    }

    // Lists the folder of frame i and visits its entries; false when the visitor stops.
    bool list(std::size_t i)
    {
        const int fd = m_frames[i].fd;
        const int depth = int(i) + 1 + m_depthBase;
        for (;;) {
            // One buffer serves all frames. That works because a folder is read to its end before
            // another is listed, and because names kept for later are copied out of it.
            const long n = ::getdents64(fd, m_buffer.data(), m_buffer.size());
            if (n <= 0)
                break; // end, or an error while reading: keep what was seen
            long offset = 0;
            while (offset < n) {
                auto *d = reinterpret_cast<struct dirent64 *>(m_buffer.data() + offset);
                // Records differ in length, so the step comes from the record itself. `d` still
                // points at the current one.
                offset += d->d_reclen;
                const std::string_view name(d->d_name);
                if (name == "." || name == "..")
                    continue;
                if (m_options.skipHidden && name.front() == '.')
                    continue;
                // Checked for each entry, so a stop on one thread also ends the others in the
                // middle of a large folder.
                if (m_offload && m_offload->stopped.load(std::memory_order_relaxed))
                    return false;
                if (!visitEntry(i, fd, name, d->d_type, depth))
                    return false;
            }
        }
        return true;
    }

    bool visitEntry(std::size_t i, int fd, std::string_view name, unsigned char type, int depth)
    {
        using Kind = DirectoryWalker::Kind;
        Kind kind;
        switch (type) {
        case DT_REG: kind = Kind::regular; break;
        case DT_DIR: kind = Kind::directory; break;
        case DT_LNK: kind = Kind::symlink; break;
        case DT_UNKNOWN: kind = Kind::other; break;
        default: kind = Kind::other; break;
        }
        struct stat st;
        const struct stat *status = nullptr;
        // Some file systems give no type in the listing, so a status call has to find it.
        // Otherwise the call is made only for regular files and only on request, which saves one
        // system call per entry.
        const bool needStatus = type == DT_UNKNOWN || (kind == Kind::regular && m_options.statRegularFiles);
        if (needStatus) {
            // The name is NUL-terminated inside the listing buffer.
            if (::fstatat(fd, name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return true; // vanished or unreadable: pass it over
            status = &st;
            if (S_ISREG(st.st_mode))
                kind = Kind::regular;
            else if (S_ISDIR(st.st_mode))
                kind = Kind::directory;
            else if (S_ISLNK(st.st_mode))
                kind = Kind::symlink;
            else
                kind = Kind::other;
        }
        // Links are never packages here, even when named like one.
        const bool isPackage = kind == Kind::directory && DirectoryWalker::isPackageName(name);
        const DirectoryWalker::Entry entry{m_frames[i].path, name, kind, isPackage, status, depth,
                                           m_frames[i].tag};
        const auto action = m_visit(entry);
        if (action == DirectoryWalker::Action::stop) {
            if (m_offload)
                m_offload->stopped.store(true, std::memory_order_relaxed);
            return false;
        }
        // The tag is read after the visitor has returned and becomes the tag of the entries inside
        // that subfolder. A package is entered only if enterPackages is set, whatever the visitor
        // answers.
        if (action == DirectoryWalker::Action::descend && kind == Kind::directory
            && (!isPackage || m_options.enterPackages))
            m_frames[i].subfolders.emplace_back(std::string(name), entry.childTag);
        return true;
    }

    // A copy, since the constructor raises a cap below 2. The visitor is held by reference and
    // must outlive the walk.
    DirectoryWalker::Options m_options;
    const DirectoryWalker::Visitor &m_visit;
    Offload *m_offload;
    int m_depthBase;
    std::vector<Frame> m_frames;
    std::vector<char> m_buffer;
    int m_open = 0;
};

// A walk spread over several threads. Each thread walks depth first on descriptors as
// a single walk does; a thread about to enter a subfolder hands it over instead while
// fewer subfolders wait than there are threads to take them, so that no thread idles
// while another has work left. The calling thread is one of the walkers; the others
// come from a pool kept for walks and join only when work is handed over.
class ParallelWalk : public Offload, public std::enable_shared_from_this<ParallelWalk>
{
public:
    ParallelWalk(const DirectoryWalker::Options &options, const DirectoryWalker::Visitor &visit, int threads)
        : m_options(options), m_visit(visit), m_threads(threads)
    {
        // The descriptors of all the walks together stay near the cap of one walk.
        m_options.maxOpenFolders = std::max(16, options.maxOpenFolders / threads);
    }

    bool run(const std::string &root)
    {
        const int fd = ::open(root.c_str(), folderFlags);
        if (fd < 0)
            return false;
        {
            // The root counts as a running task before any subfolder can be queued, so the active
            // count cannot reach zero while it is being walked.
            std::lock_guard lock(m_mutex);
            ++m_active;
        }
        Walk walk(m_options, m_visit, this, 0);
        const bool readable = walk.runFrom(fd, root, m_options.rootTag);
        // Ends the root task, then lets the calling thread help with the queue. work() returns
        // only when nothing is queued or running, so the visitor is no longer in use when the
        // caller gets its result.
        finishTask();
        work();
        return readable;
    }

    bool offer(int parentFd, const std::string &parentPath, const std::string &name, std::uint32_t tag,
               int depth) override
    {
        // With 4 threads, up to 3 subfolders wait; beyond that the walker enters the folder
        // itself. The count is read without the lock and serves only as a hint, so the queue may
        // briefly grow a little longer.
        if (m_waiting.load(std::memory_order_relaxed) >= m_threads - 1)
            return false;
        // The queue gets a descriptor of its own, because the offering walk may close the parent
        // before the task is taken. If none can be had, the walker simply enters the subfolder
        // itself.
        const int fd = ::fcntl(parentFd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return false;
        bool startHelper = false;
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(Task{fd, parentPath, name, tag, depth});
            m_waiting.store(int(m_queue.size()), std::memory_order_relaxed);
            // Helpers are added one at a time as work appears and stay until the end, so the count
            // only rises.
            if (m_helpers < m_threads - 1) {
                ++m_helpers;
                startHelper = true;
            }
        }
        m_wake.notify_one();
        if (startHelper) {
            // A helper may get its thread after run() has returned. The shared pointer keeps the
            // mutex and queue alive for it.
            std::shared_ptr<ParallelWalk> self = shared_from_this();
            ThreadHandOff::start(pool(), [self] { self->work(); });
        }
        return true;
    }

    ~ParallelWalk() override
    {
        for (const Task &t : m_queue)
            ::close(t.parentFd);
    }

private:
    struct Task
    {
        int parentFd;
        std::string parentPath;
        std::string name;
        std::uint32_t tag;
        int depth;
    };

    static QThreadPool &pool()
    {
        // Created on first use and never deleted, so no thread has to be waited for at program
        // exit.
        static QThreadPool *walkers = [] {
            auto *p = new QThreadPool;
            p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
            return p;
        }();
        return *walkers;
    }

    // Takes handed-over subfolders until every walker is done. A helper that starts
    // after the end finds nothing to do (and never touches the caller's visitor).
    void work()
    {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_finished || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                task = std::move(m_queue.front());
                m_queue.pop_front();
                m_waiting.store(int(m_queue.size()), std::memory_order_relaxed);
                // Raised under the same lock that empties the queue. Otherwise another thread
                // could see no queued and no active task in between and end the walk too early.
                ++m_active;
            }
            // After a stop the folder is not opened, but the descriptor is still closed and the
            // task finished, so the count stays balanced.
            if (!stopped.load(std::memory_order_relaxed)) {
                const int fd = ::openat(task.parentFd, task.name.c_str(), folderFlags);
                if (fd >= 0) {
                    // Undoes the 1 that list() adds for its first frame: a task with depth 2 gets
                    // base 1, and its entries are again reported at 0 + 1 + 1 = 2.
                    Walk walk(m_options, m_visit, this, task.depth - 1);
                    walk.runFrom(fd, joinPath(task.parentPath, task.name), task.tag);
                }
            }
            ::close(task.parentFd);
            finishTask();
        }
    }

    void finishTask()
    {
        std::lock_guard lock(m_mutex);
        --m_active;
        // Waiting tasks are dropped after a stop, which lets the end condition below come true
        // without anyone walking them.
        if (stopped.load(std::memory_order_relaxed)) {
            for (const Task &t : m_queue)
                ::close(t.parentFd);
            m_queue.clear();
            m_waiting.store(0, std::memory_order_relaxed);
        }
        if (m_active == 0 && m_queue.empty()) {
            m_finished = true;
            // Wakes every sleeping walker, since each has to see the end and return.
            m_wake.notify_all();
        }
    }

    DirectoryWalker::Options m_options;
    const DirectoryWalker::Visitor &m_visit;
    // Includes the calling thread, so there are at most m_threads - 1 helpers.
    const int m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_queue;
    // Mirrors the queue's length so that offer() can look without taking the lock.
    std::atomic_int m_waiting{0};
    int m_active = 0;
    int m_helpers = 0;
    bool m_finished = false;
};

} // namespace

std::string DirectoryWalker::Entry::path() const { return joinPath(parent, name); }

QString DirectoryWalker::Entry::filePath() const { return QFile::decodeName(QByteArray::fromStdString(path())); }

std::optional<QString> DirectoryWalker::Entry::exactFilePath() const { return FileSystem::decodeExactly(path()); }

std::optional<QString> DirectoryWalker::Entry::exactName() const { return FileSystem::decodeExactly(name); }

bool DirectoryWalker::isPackageName(std::string_view name)
{
    static constexpr std::string_view extensions[] = {
        ".app", ".bundle", ".framework", ".plugin", ".kext", ".xpc", ".appex", ".qlgenerator",
        ".mdimporter", ".prefpane", ".saver", ".photoslibrary", ".musiclibrary", ".rtfd",
        ".xcodeproj", ".xcworkspace", ".playground", ".lpdf", ".pages", ".numbers", ".key",
    };
    // A quick way out for names without a dot. The comparison ignores case, so "Foo.APP" is a
    // package too.
    if (name.size() < 2 || name.find('.') == std::string_view::npos)
        return false;
    return std::any_of(std::begin(extensions), std::end(extensions),
                       [&](std::string_view ext) { return endsWithNoCase(name, ext); });
}

bool DirectoryWalker::walk(const QString &root, const Options &options, const Visitor &visit)
{
    return walk(QFile::encodeName(root), options, visit);
}

bool DirectoryWalker::walk(const QByteArray &nativeRoot, const Options &options, const Visitor &visit)
{
    // The system calls end a path at the first NUL and would open a different folder.
    if (nativeRoot.isEmpty() || nativeRoot.contains('\0'))
        return false;
    std::string rootPath = nativeRoot.toStdString();
    // "/data//" becomes "/data", while "/" stays. A trailing slash would also make the system
    // follow a link at the end of the path despite O_NOFOLLOW.
    while (rootPath.size() > 1 && rootPath.back() == '/')
        rootPath.pop_back();
    Walk walk(options, visit);
    return walk.run(rootPath);
}

bool DirectoryWalker::walkParallel(const QString &root, const Options &options, int threads, const Visitor &visit)
{
    return walkParallel(QFile::encodeName(root), options, threads, visit);
}

bool DirectoryWalker::walkParallel(const QByteArray &nativeRoot, const Options &options, int threads,
                                   const Visitor &visit)
{
    // Zero or less lets the machine's core count decide. With more than one thread the visitor is
    // called from several at once and without a lock, so it must guard its own state.
    if (threads <= 0)
        threads = std::clamp(QThread::idealThreadCount(), 1, maximumWalkThreads);
    if (threads == 1)
        return walk(nativeRoot, options, visit);
    if (nativeRoot.isEmpty() || nativeRoot.contains('\0'))
        return false;
    std::string rootPath = nativeRoot.toStdString();
    while (rootPath.size() > 1 && rootPath.back() == '/')
        rootPath.pop_back();
    // Must be owned by a shared pointer, or shared_from_this() fails when the first helper starts.
    const auto parallel = std::make_shared<ParallelWalk>(options, visit, threads);
    return parallel->run(rootPath);
}

namespace FileSystem {

std::optional<QString> decodeExactly(const char *bytes, std::size_t size)
{
    const QByteArray raw = QByteArray::fromRawData(bytes, qsizetype(size));
    if (raw.contains('\0'))
        return std::nullopt;
    QString text = QFile::decodeName(raw);
    // Decoding replaces bytes it cannot read, so only a round trip shows a loss. In UTF-8, a lone
    // byte FF comes back as three other bytes and gives no result.
    if (QFile::encodeName(text) != raw)
        return std::nullopt;
    return text;
}

namespace {
constexpr QLatin1String nativeKeyPrefix("native:");
}

QString pathKey(const QByteArray &nativePath)
{
    if (const std::optional<QString> exact = decodeExactly(nativePath.constData(), std::size_t(nativePath.size())))
        return *exact;
    // The bytes "/a/" followed by FF become "native:/a/%FF". A percent sign is itself encoded, so
    // the bytes can be restored exactly.
    return nativeKeyPrefix + QString::fromLatin1(nativePath.toPercentEncoding("/"));
}

QByteArray nativePathOfKey(const QString &key)
{
    // Plain keys of absolute paths start with a slash, which the prefix does not, so the two forms
    // cannot be confused.
    if (key.startsWith(QLatin1Char('/')))
        return QFile::encodeName(key);
    if (!key.startsWith(nativeKeyPrefix))
        return {};
    const QByteArray bytes = QByteArray::fromPercentEncoding(key.mid(nativeKeyPrefix.size()).toLatin1());
    // Relative paths and an encoded NUL ("%00") give an empty result, as do keys of neither form.
    return bytes.startsWith('/') && !bytes.contains('\0') ? bytes : QByteArray();
}

// Works for paths whose end does not exist. If "/a" links to "/x" and holds no "b", then "/a/b/c"
// moves "c" and "b" into `rest`, resolves "/a" and gives "/x/b/c".
QString resolveSymlinks(const QString &absolutePath)
{
    QByteArray path = QFile::encodeName(absolutePath);
    QByteArray rest;
    for (;;) {
        char buffer[PATH_MAX];
        if (::realpath(path.constData(), buffer)) {
            QByteArray out(buffer);
            if (!rest.isEmpty()) {
                // Only the root itself resolves to a path that ends in a slash.
                if (!out.endsWith('/'))
                    out += '/';
                out += rest;
            }
            return QFile::decodeName(out);
        }
        const qsizetype slash = path.lastIndexOf('/');
        // A relative path with no part left to resolve is returned unchanged.
        if (slash < 0)
            return absolutePath;
        const QByteArray last = path.mid(slash + 1);
        rest = rest.isEmpty() ? last : last + '/' + rest;
        path.truncate(slash);
        if (path.isEmpty())
            path = "/";
    }
}

bool linkStatus(const QString &path, struct stat *out)
{
    // Describes a link itself, not its target. `out` holds a result only when this returns true.
    return ::lstat(QFile::encodeName(path).constData(), out) == 0;
}

} // namespace FileSystem
