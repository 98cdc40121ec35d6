/*
 * Measures how much disk space the children of a folder take and publishes them as one level of
 * entries, largest first, that the user can drill into. A scan or reload asks the lister for a
 * folder, receives the list on this object's thread, stores it in a cache keyed by folder and
 * publishes it. Opening a folder or going back reads that cache first and measures only on a miss.
 * Two counters decide which late answers still count: the generation for scans and reloads, the
 * cache epoch for folder loads. Moving an item to the Trash corrects the cached levels in place
 * without measuring again.
 */
#include "modules/diskspace/darudorod/DarudOrodViewModel.h"

#include "engine/FileScanner.h"
#include "engine/ProtectedPaths.h"
#include "engine/ProtectionGuard.h"
#include "engine/RemovalPlan.h"
#include "engine/Reveal.h"
#include "engine/ScanActivity.h"
#include "engine/VolumeInfo.h"
#include "modules/diskspace/darudorod/DiskCategory.h"
#include "navigation/ViewModelRegistry.h"
#include "platform/Clock.h"
#include "platform/DirectoryWalker.h"
#include "platform/FolderChooser.h"
#include "platform/MemoryRelease.h"
#include "platform/Folders.h"
#include "platform/ThreadHandOff.h"
#include "platform/Timers.h"
#include "platform/UserDefaults.h"
#include "settings/ByteCount.h"
#include "settings/DemoMode.h"
#include "settings/Localization.h"
#include "settings/Texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int summaryLines = 50;
constexpr int legendLimit = 7;

// The children of one folder are measured on this pool. Each child's walk may hand
// subfolders to the walker's own helpers when they idle, so one large child does not
// keep the others waiting alone.
QThreadPool &measurePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        // At least two threads even on a single core, and at most eight: an ideal count of 1 gives
        // 2, and 16 gives 8. The pool is never deleted, so no destructor waits for its threads
        // when the program exits.
        p->setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 2, 8));
        return p;
    }();
    return *pool;
}

// Runs `fn` with the finished future's result on `context`'s thread, through its event
// queue, and not at all once `context` is gone.
template <class T, class F>
void whenDone(QObject *context, QFuture<T> future, F fn)
{
    // The context may be destroyed while the work runs, so it is held weakly and tested before
    // anything is posted to it.
    QPointer<QObject> guard(context);
    auto next = [guard, fn](QFuture<T> done) mutable {
        // A future that ended without a result, such as a cancelled one, delivers an empty value,
        // so the callback still runs and a waiting state can end.
        T value = done.isValid() && done.resultCount() > 0 ? done.result() : T();
        if (guard)
            ThreadHandOff::post(guard.data(), [fn, value = std::move(value)]() mutable { fn(std::move(value)); });
    };
    ThreadHandOff::handOver(std::move(next), [&future](auto &&carried) {
        future.then([carried = std::forward<decltype(carried)>(carried)](QFuture<T> done) mutable {
            carried(std::move(done));
        });
    });
}

// Cleaned here because callers compare it with other cleaned paths; a trailing slash would make
// equal folders differ.
QString homePath() { return QDir::cleanPath(Folders::home()); }

QString sizeText(qint64 bytes) { return bytes == 0 ? QStringLiteral("0 KB") : byteCountText(bytes); }

} // namespace

DarudOrodViewModel::DarudOrodViewModel(QObject *parent)
    : DarudOrodViewModel(Lister{}, parent)
{
}

DarudOrodViewModel::DarudOrodViewModel(Lister lister, QObject *parent)
    : DarudOrodViewModel(std::move(lister), Demo{}, parent)
{
}

DarudOrodViewModel::DarudOrodViewModel(Lister lister, Demo demo, QObject *parent)
    : QObject(parent)
    , m_lister(std::move(lister))
    , m_demo(std::move(demo))
{
    // An injected lister is used as given. The default one measures on a worker thread and takes
    // the folder by value, since the work outlives this call.
    if (!m_lister)
        m_lister = [](const QString &folder) { return ThreadHandOff::run([folder] { return children(folder); }); };
    connect(Texts::shared(), &Texts::languageChanged, this, &DarudOrodViewModel::textsChanged);
    connect(Texts::shared(), &Texts::languageChanged, this, &DarudOrodViewModel::emptyTextChanged);
    // The notice is rendered when read: a change of language shows it in the new one.
    connect(Texts::shared(), &Texts::languageChanged, this, [this] {
        if (!m_trashNotice.isEmpty())
            Q_EMIT trashNoticeChanged();
    });

    // The fields are set directly, without signals or setEntries: nothing can be connected to the
    // object while it is still being constructed.
    if (demoMode()) {
        m_roots = {m_demo.home};
        m_entries = demoEntries(0);
        m_state = State::ready;
        if (DemoMode::scene() == QLatin1String("video-space"))
            scheduleDemoScene();
    }
}

DarudOrodViewModel::~DarudOrodViewModel() = default;

void DarudOrodViewModel::registerModule(Demo demo)
{
    // The samples are captured by value, so each model the factory creates gets its own copy and
    // the caller's may go away.
    ViewModelRegistry::registerFactory(Module::darudOrod, [demo](QObject *parent) -> QObject * {
        return new DarudOrodViewModel(Lister{}, demo, parent);
    });
}

bool DarudOrodViewModel::demoMode() const
{
    return DemoMode::isOn();
}

// ---- Published values ----------------------------------------------------------------

QString DarudOrodViewModel::stateName() const
{
    switch (m_state) {
    case State::idle: return QStringLiteral("idle");
    case State::scanning: return QStringLiteral("scanning");
    case State::ready: return QStringLiteral("ready");
    }
    return {};
}

qint64 DarudOrodViewModel::totalBytes() const
{
    // Adds up the level on display only. The entries are siblings, so nothing is counted inside
    // another entry.
    qint64 sum = 0;
    for (const DiskEntry &e : m_entries)
        sum += e.sizeBytes;
    return sum;
}

void DarudOrodViewModel::setState(State state)
{
    // Starting a scan while another is running therefore emits nothing: the state is already
    // scanning.
    if (m_state == state)
        return;
    // A measuring that ended leaves what its walks used (the sets of linked files,
    // the listings) free: it goes back to the system.
    if (m_state == State::scanning)
        MemoryRelease::soon();
    m_state = state;
    Q_EMIT stateChanged();
    Q_EMIT textsChanged();
}

void DarudOrodViewModel::setEntries(QList<DiskEntry> entries)
{
    // Emits even when the new list equals the old one. The list must be in place before
    // describeIfEmpty, which decides from it whether a reason for the emptiness has to be looked
    // up.
    m_entries = std::move(entries);
    Q_EMIT entriesChanged();
    Q_EMIT textsChanged();
    describeIfEmpty();
}

// ---- A level without entries ----------------------------------------------------------

void DarudOrodViewModel::describeIfEmpty()
{
    // The old note goes first, so until a new one arrives emptyText falls back to the plain
    // empty-folder text and does not show another folder's reason.
    m_note.reset();
    m_noteFolder.clear();
    // Several roots at the top share one level: no one folder to speak of. Demo mode
    // shows samples and reads nothing.
    const bool oneFolder = !m_breadcrumbs.isEmpty() || m_roots.size() == 1;
    // The listing gives the same empty result for a folder that is empty, unreadable, gone or full
    // of links, so a second look at the folder finds out which it is.
    if (m_entries.isEmpty() && oneFolder && !demoMode()) {
        const QString folder = currentFolderKey();
        m_noteFolder = folder;
        QFuture<FolderNote> reading =
            ThreadHandOff::run([folder] { return describeFolder(FileSystem::nativePathOfKey(folder)); });
        whenDone(this, reading, [this, folder](FolderNote note) {
            // The user may have moved on while the folder was read. The answer is used only if it
            // concerns the folder asked about last and that level is still empty.
            if (m_noteFolder != folder || !m_entries.isEmpty())
                return;
            m_note = note;
            Q_EMIT emptyTextChanged();
        });
    }
    // Emitted at once as well, because dropping the old note already changes the text and the
    // symbol.
    Q_EMIT emptyTextChanged();
}

QString DarudOrodViewModel::emptyText() const
{
    if (!m_entries.isEmpty())
        return {};
    // No note means the reading is still under way, or there is no single folder to describe.
    if (!m_note)
        return localized(QStringLiteral("space.emptyFolder"));
    switch (m_note->kind) {
    case FolderNote::Kind::unreadable:
        return localized(QStringLiteral("space.unreadable"), {sizeText(m_note->knownBytes)});
    case FolderNote::Kind::onlyLinks:
        return localized(QStringLiteral("space.onlyLinks"), {m_note->links});
    case FolderNote::Kind::gone:
        return localized(QStringLiteral("space.gone"));
    case FolderNote::Kind::empty:
        break;
    }
    return localized(QStringLiteral("space.emptyFolder"));
}

QString DarudOrodViewModel::emptySymbol() const
{
    if (m_note && m_note->kind == FolderNote::Kind::unreadable)
        return QStringLiteral("lock");
    if (m_note && m_note->kind == FolderNote::Kind::onlyLinks)
        return QStringLiteral("arrow.triangle.branch");
    return QStringLiteral("folder");
}

DarudOrodViewModel::FolderNote DarudOrodViewModel::describeFolder(const QByteArray &folder)
{
    FolderNote note;
    struct stat st;
    // An embedded zero byte would cut the path short in the system calls and describe another
    // folder, so such a path counts as gone. stat follows links, so a link to a folder is accepted
    // here.
    if (!folder.startsWith('/') || folder.contains('\0') || ::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        note.kind = FolderNote::Kind::gone;
        return note;
    }
    // st_blocks counts units of 512 bytes: 8 blocks are 4096 bytes. This is known even when the
    // contents cannot be listed, and the unreadable text shows it.
    note.knownBytes = qint64(st.st_blocks) * 512;
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        // errno is saved before close, which may overwrite it.
        const int why = errno;
        if (fd >= 0)
            ::close(fd);
        // The folder may vanish or be replaced by a file between stat and open; both mean gone.
        // Other failures, such as missing permission, mean unreadable.
        note.kind = why == ENOENT || why == ENOTDIR ? FolderNote::Kind::gone : FolderNote::Kind::unreadable;
        return note;
    }
    int others = 0;
    bool entriesUnreadable = false; // listed, but their status cannot be read (no search right)
    bool listed = true;
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared before each call because a failed fstatat in the previous round may have set
        // it.
        errno = 0;
        const dirent *d = ::readdir(dir);
        if (!d) {
            listed = errno == 0;
            break;
        }
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
            continue;
        struct stat entry;
        if (::fstatat(fd, d->d_name, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            // ENOENT means the entry was deleted after it was listed, which says nothing about
            // access rights. Other errors mark the entries as unreadable.
            entriesUnreadable = entriesUnreadable || errno != ENOENT;
            continue;
        }
        // Links are counted apart because children() leaves them out: a folder with three links
        // and nothing else has no entries to show, though it is not empty.
        if (S_ISLNK(entry.st_mode))
            ++note.links;
        else
            ++others;
    }
    ::closedir(dir);
    // Unreadable is tested before the links, since an incomplete listing cannot prove that there
    // are only links. With 3 links and no others the kind becomes onlyLinks; with 3 links and 1
    // other it keeps its default.
    if (!listed || (entriesUnreadable && others == 0))
        note.kind = FolderNote::Kind::unreadable;
    else if (note.links > 0 && others == 0)
        note.kind = FolderNote::Kind::onlyLinks;
    return note;
}

void DarudOrodViewModel::setRoots(const QList<QUrl> &roots)
{
    if (m_roots == roots)
        return;
    m_roots = roots;
    Q_EMIT rootsChanged();
    Q_EMIT textsChanged();
}

void DarudOrodViewModel::setBreadcrumbs(const QList<DiskEntry> &breadcrumbs)
{
    if (m_breadcrumbs == breadcrumbs)
        return;
    m_breadcrumbs = breadcrumbs;
    Q_EMIT breadcrumbsChanged();
    Q_EMIT textsChanged();
}

QVariantList DarudOrodViewModel::breadcrumbItems() const
{
    QVariantList out;
    for (const DiskEntry &e : m_breadcrumbs)
        out.append(entryItem(e));
    return out;
}

void DarudOrodViewModel::setLoadingChildren(bool loading)
{
    if (m_isLoadingChildren == loading)
        return;
    m_isLoadingChildren = loading;
    Q_EMIT isLoadingChildrenChanged();
}

void DarudOrodViewModel::clearError()
{
    if (m_errorMessage.isEmpty())
        return;
    m_errorMessage.clear();
    Q_EMIT errorMessageChanged();
}

QUrl DarudOrodViewModel::currentFolderURL() const
{
    // The deepest opened folder, or at the top the first root, even when several roots share the
    // level.
    if (!m_breadcrumbs.isEmpty())
        return m_breadcrumbs.last().url;
    if (!m_roots.isEmpty())
        return m_roots.first();
    return {};
}

QString DarudOrodViewModel::keyOf(const DiskEntry &entry)
{
    // The id is preferred because it keeps the exact bytes of a name, while the URL may hold
    // replacement characters. The result is the key used for the cache and for the lister.
    return entry.id.isEmpty() ? entry.url.toLocalFile() : entry.id;
}

QString DarudOrodViewModel::currentFolderKey() const
{
    if (!m_breadcrumbs.isEmpty())
        return keyOf(m_breadcrumbs.last());
    if (!m_roots.isEmpty())
        return m_roots.first().toLocalFile();
    return {};
}

// An empty list is a valid cached result, a folder measured and found without entries, so a miss
// is reported as nullopt instead.
std::optional<QList<DiskEntry>> DarudOrodViewModel::cached(const QString &path) const
{
    const auto it = m_cache.constFind(path);
    if (it == m_cache.cend())
        return std::nullopt;
    return *it;
}

QString DarudOrodViewModel::assistantSummary() const
{
    QStringList lines;
    // Takes the first 50 entries at most, in the order in which they are shown.
    const qsizetype n = std::min<qsizetype>(m_entries.size(), summaryLines);
    for (qsizetype i = 0; i < n; ++i)
        lines.append(m_entries[i].name + QStringLiteral(" \u2014 ") + sizeText(m_entries[i].sizeBytes));
    return lines.join(QLatin1Char('\n'));
}

QString DarudOrodViewModel::rootTitle() const
{
    if (m_roots.size() >= 2)
        return localized(QStringLiteral("space.folders"), {int(m_roots.size())});
    if (m_roots.size() == 1) {
        const QString path = QDir::cleanPath(m_roots.first().toLocalFile());
        if (path == homePath())
            return localized(QStringLiteral("space.home"));
        const QString last = m_roots.first().fileName();
        // A URL ending in a slash has no file name, as with the root folder; the whole path is
        // shown then.
        return last.isEmpty() ? path : last;
    }
    return QStringLiteral("\u2026");
}

QString DarudOrodViewModel::currentTitle() const
{
    return m_breadcrumbs.isEmpty() ? rootTitle() : m_breadcrumbs.last().name;
}

QList<int> DarudOrodViewModel::legendCategoryValues() const
{
    // The set only records which categories occur. The output follows the order of allCases, not
    // size, and stops after seven: with nine categories present, the last two in that order are
    // left out.
    QSet<int> present;
    for (const DiskEntry &e : m_entries)
        present.insert(DiskCategory::category(e).value());
    QList<int> out;
    for (const DiskCategory &c : DiskCategory::allCases()) {
        if (present.contains(c.value()))
            out.append(c.value());
        if (out.size() == legendLimit)
            break;
    }
    return out;
}

QVariantList DarudOrodViewModel::legendItems() const
{
    QVariantList out;
    for (const int value : legendCategoryValues()) {
        const DiskCategory c(static_cast<DiskCategory::Value>(value));
        out.append(QVariantMap{{"raw", c.rawValue()}, {"title", c.title()}, {"color", c.color()}});
    }
    return out;
}

QString DarudOrodViewModel::scanPhase() const
{
    switch (m_state) {
    case State::idle: return QStringLiteral("idle");
    case State::scanning: return QStringLiteral("working");
    case State::ready: return QStringLiteral("done");
    }
    return {};
}

QString DarudOrodViewModel::scanTitle() const
{
    switch (m_state) {
    case State::idle: return localized(QStringLiteral("space.action.scanVolume"));
    case State::scanning: return localized(QStringLiteral("space.action.scanning"));
    case State::ready: return localized(QStringLiteral("space.action.rescan"));
    }
    return {};
}

QString DarudOrodViewModel::scanCaption() const
{
    if (m_state != State::ready)
        return {};
    return localized(QStringLiteral("space.status.result"), {entryCount(), sizeText(totalBytes())});
}

// ---- The screen's search ---------------------------------------------------------------

bool DarudOrodViewModel::matches(const DiskEntry &entry, const QString &trimmedQuery)
{
    // The query must already be trimmed, since a blank at its end would be searched for literally.
    // An empty query matches everything.
    if (trimmedQuery.isEmpty())
        return true;
    if (entry.name.contains(trimmedQuery, Qt::CaseInsensitive))
        return true;
    const QString path = entry.url.isLocalFile() ? entry.url.toLocalFile() : entry.url.path();
    // The extension is taken from the path, not from the displayed name, and part of it is enough:
    // "pd" finds a "pdf" file.
    return DiskCategory::pathExtension(path).contains(trimmedQuery, Qt::CaseInsensitive);
}

QList<DiskEntry> DarudOrodViewModel::visibleEntries(const QString &query) const
{
    const QString q = query.trimmed();
    if (q.isEmpty())
        return m_entries;
    QList<DiskEntry> out;
    for (const DiskEntry &e : m_entries)
        if (matches(e, q))
            out.append(e);
    return out;
}

QString DarudOrodViewModel::summaryText(const QString &query) const
{
    // A query of blanks only counts as no query, as in visibleEntries, so the text and the list
    // agree.
    if (!query.trimmed().isEmpty())
        return localized(QStringLiteral("space.matches"), {int(visibleEntries(query).size())});
    return localized(QStringLiteral("space.summary"), {sizeText(totalBytes()), entryCount()});
}

QString DarudOrodViewModel::noMatchText(const QString &query) const
{
    return localized(QStringLiteral("space.noMatch"), {query.trimmed()});
}

QVariantMap DarudOrodViewModel::entryItem(const DiskEntry &entry)
{
    const QString size = sizeText(entry.sizeBytes);
    const QString helpKey = entry.isDirectory ? QStringLiteral("space.help.folder") : QStringLiteral("space.help.file");
    // The byte count travels as a double, which is exact for whole numbers up to 2^53.
    // entryFromItem reads the same keys back, so renaming one here breaks opening an entry from
    // its item.
    return {
        {"id", entry.id},
        {"path", entry.url.toLocalFile()},
        {"name", entry.name},
        {"isDirectory", entry.isDirectory},
        {"sizeBytes", double(entry.sizeBytes)},
        {"sizeText", size},
        {"category", DiskCategory::category(entry).rawValue()},
        {"color", DiskCategory::color(entry)},
        {"help", localized(helpKey, {entry.name, size})},
    };
}

DiskEntry DarudOrodViewModel::entryFromItem(const QVariantMap &item)
{
    DiskEntry e;
    // The id must survive the round trip: for a name that is not valid text, the path alone would
    // lead to a different folder.
    e.id = item.value(QStringLiteral("id")).toString();
    e.url = QUrl::fromLocalFile(item.value(QStringLiteral("path")).toString());
    e.name = item.value(QStringLiteral("name")).toString();
    e.isDirectory = item.value(QStringLiteral("isDirectory")).toBool();
    e.sizeBytes = qint64(item.value(QStringLiteral("sizeBytes")).toDouble());
    return e;
}

// ---- Operations ------------------------------------------------------------------------

void DarudOrodViewModel::scan()
{
    // Demo mode returns before the generation, the cache or the lister is touched.
    if (demoMode()) {
        setEntries(demoEntries(0));
        setState(State::ready);
        return;
    }
    setState(State::scanning);
    clearError();
    // The whole cache goes, not just the roots, so no level measured earlier is mixed with the new
    // sizes.
    m_cache.clear();
    // Folder loads still running carry the old epoch, so their results cannot enter the cache that
    // was just emptied.
    ++m_cacheEpoch;
    // Makes each scan or reload still under way outdated: if it started as generation 4 and this
    // one is 5, its answer is dropped when it arrives.
    const quint64 generation = ++m_generation;
    measureRoots(generation, m_roots, 0, {});
}

// Measures the roots one after another (the children of each in parallel), then
// publishes them as one level, unless a newer scan or reload started meanwhile.
void DarudOrodViewModel::measureRoots(quint64 generation, QList<QUrl> roots, int index, QList<DiskEntry> gathered)
{
    if (generation != m_generation)
        return;
    // With two roots the calls run with index 0, 1 and then 2, which publishes. Without roots the
    // first call publishes an empty level at once.
    if (index >= roots.size()) {
        sortBySize(gathered);
        setEntries(std::move(gathered));
        setState(State::ready);
        return;
    }
    const QString path = roots[index].toLocalFile();
    whenDone(this, m_lister(path),
             [this, generation, roots, index, gathered, path](QList<DiskEntry> found) mutable {
                 // Checked before the cache is written, so an outdated answer leaves no trace at
                 // all.
                 if (generation != m_generation)
                     return;
                 // Each root is cached under its own path, not as the joined level, which lets
                 // goToTop rebuild that level without measuring.
                 m_cache.insert(path, found);
                 gathered.append(found);
                 measureRoots(generation, std::move(roots), index + 1, std::move(gathered));
             });
}

void DarudOrodViewModel::scanFolder(const QUrl &folder)
{
    // The roots and breadcrumbs are set before the scan, because scan reads the roots and the
    // published level must belong to an empty trail.
    setRoots({folder});
    setBreadcrumbs({});
    scan();
}

void DarudOrodViewModel::scanHome() { scanFolder(QUrl::fromLocalFile(homePath())); }

void DarudOrodViewModel::scanFolders(const QList<QUrl> &folders)
{
    QList<QUrl> chosen;
    for (const QUrl &url : folders)
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            chosen.append(url);
    // When no usable folder remains, the present roots and results stay on display.
    if (chosen.isEmpty())
        return;
    setRoots(chosen);
    setBreadcrumbs({});
    scan();
}

void DarudOrodViewModel::chooseFolders()
{
    FolderChooser::Request request;
    request.mode = FolderChooser::Mode::Folders;
    request.multiple = true;
    request.acceptLabel = QStringLiteral("Scan");
    FolderChooser::shared().choose(request, this, [this](const QStringList &paths) {
        QList<QUrl> urls;
        for (const QString &path : paths)
            if (path.startsWith(QLatin1Char('/')))
                urls.append(QUrl::fromLocalFile(path));
        // A choice that yields no absolute path changes nothing and emits nothing.
        if (urls.isEmpty())
            return;
        // Emitted before the scan starts, so listeners hear of the choice before the state
        // changes.
        Q_EMIT foldersChosen();
        scanFolders(urls);
    });
}

void DarudOrodViewModel::refresh()
{
    // At the top all roots are measured again and the cache is emptied. Below it only the folder
    // on display is measured, and the other cached levels are kept.
    if (m_breadcrumbs.isEmpty())
        scan();
    else
        reloadFolder(currentFolderKey());
}

void DarudOrodViewModel::scanAction()
{
    if (!m_roots.isEmpty())
        refresh();
    else
        scanHome();
}

void DarudOrodViewModel::reloadFolder(const QString &folder)
{
    if (demoMode()) {
        // The sample level follows the depth and is never 0 here, as that is the top: two
        // breadcrumbs give level 2.
        setEntries(demoEntries(std::max<int>(1, int(m_breadcrumbs.size()))));
        setState(State::ready);
        return;
    }
    setState(State::scanning);
    clearError();
    // Only the generation moves on. The epoch stays, because the cache is not emptied and folder
    // loads under way may still be stored.
    const quint64 generation = ++m_generation;
    const QString path = folder;
    whenDone(this, m_lister(path), [this, generation, path](QList<DiskEntry> found) {
        if (generation != m_generation)
            return;
        m_cache.insert(path, found);
        setEntries(std::move(found));
        setState(State::ready);
    });
}

void DarudOrodViewModel::goToTop()
{
    setBreadcrumbs({});
    QList<DiskEntry> joined;
    // A root that was not cached contributes an empty list.
    for (const QUrl &root : std::as_const(m_roots))
        joined.append(m_cache.value(root.toLocalFile()));
    // Nothing cached, or only empty roots, leads to a new scan. In demo mode the scan then
    // restores the top samples.
    if (joined.isEmpty()) {
        scan();
        return;
    }
    sortBySize(joined);
    setEntries(std::move(joined));
    setState(State::ready);
}

void DarudOrodViewModel::goToBreadcrumb(int index)
{
    if (index < 0 || index >= m_breadcrumbs.size())
        return;
    // The clicked folder stays as the last crumb: with A, B, C and index 1, A and B remain.
    setBreadcrumbs(m_breadcrumbs.mid(0, index + 1));
    showFolder(m_breadcrumbs.last());
}

void DarudOrodViewModel::open(const DiskEntry &entry)
{
    if (!entry.isDirectory)
        return;
    // The trail is extended before the folder is shown, because a finished load compares its path
    // with the current folder, which is the last crumb.
    setBreadcrumbs(m_breadcrumbs + QList<DiskEntry>{entry});
    showFolder(entry);
}

void DarudOrodViewModel::openEntry(const QVariantMap &entry) { open(entryFromItem(entry)); }

void DarudOrodViewModel::showFolder(const DiskEntry &entry)
{
    const QString path = keyOf(entry);
    const auto it = m_cache.constFind(path);
    // A cached level is shown at once, without a worker. On a miss the previous entries stay on
    // display until the load is done.
    if (it != m_cache.cend()) {
        setEntries(*it);
        setState(State::ready);
        return;
    }
    loadChildren(path);
}

void DarudOrodViewModel::loadChildren(const QString &folder)
{
    // A load has its own flag and leaves the state alone, so drilling down does not look like a
    // new scan.
    setLoadingChildren(true);
    const QString path = folder;
    const quint64 epoch = m_cacheEpoch;
    whenDone(this, m_lister(path), [this, path, epoch](QList<DiskEntry> found) {
        // If a scan emptied the cache in the meantime, the epochs differ and the list is not
        // stored.
        if (epoch == m_cacheEpoch)
            m_cache.insert(path, found);
        // Even when the user has gone to another folder, the list was worth caching; it is just
        // not put on display.
        if (currentFolderKey() == path)
            setEntries(std::move(found));
        setLoadingChildren(false);
    });
}

// ---- Volumes and context actions --------------------------------------------------------

QList<QUrl> DarudOrodViewModel::otherVolumes()
{
    const QString home = homePath();
    QList<QUrl> out;
    for (const QUrl &url : mountedVolumeURLs()) {
        const QString path = QDir::cleanPath(url.toLocalFile());
        // The system volume and the home folder are left out. Both sides are cleaned paths, so a
        // trailing slash makes no difference.
        if (path == QLatin1String("/") || path == home)
            continue;
        out.append(url);
    }
    return out;
}

QVariantList DarudOrodViewModel::volumeItems() const
{
    QVariantList out;
    for (const QUrl &url : otherVolumes()) {
        const QString path = url.toLocalFile();
        const QString last = url.fileName();
        out.append(QVariantMap{{"path", path}, {"title", last.isEmpty() ? path : last}});
    }
    return out;
}

void DarudOrodViewModel::reveal(const QString &path)
{
    if (path.startsWith(QLatin1Char('/'))) {
        revealInFinder(path);
        return;
    }
    // A name that is not valid text cannot be handed to the file manager: it shows the
    // nearest folder above it that has an exact text form.
    QByteArray native = FileSystem::nativePathOfKey(path);
    // Each round cuts the last component and tests the rest. For a/b/c below the root, with b not
    // valid text, the cut at c leaves b, which fails, and the next cut leaves a, which is opened.
    while (!native.isEmpty()) {
        const qsizetype slash = native.lastIndexOf('/');
        // When the only slash is the leading one, one character is kept, so the climb ends at the
        // root and not at an empty path.
        native.truncate(slash <= 0 ? 1 : slash);
        if (const auto exact = FileSystem::decodeExactly(native.constData(), std::size_t(native.size()))) {
            openOrBeep(*exact);
            return;
        }
        if (native == "/")
            break;
    }
}

void DarudOrodViewModel::setTrashNotice(const LocalizedText &text)
{
    if (m_trashNotice == text)
        return;
    m_trashNotice = text;
    Q_EMIT trashNoticeChanged();
}

void DarudOrodViewModel::moveToTrash(const QString &path)
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (demoMode())
        return;
    if (path.isEmpty())
        return;
    // A notice about an earlier item must not stand beside the outcome of this one.
    setTrashNotice({});
    // The Trash acts on a path by its text; a name without an exact text form would
    // reach another file, or none, so it stays where it is.
    if (!path.startsWith(QLatin1Char('/'))) {
        const QByteArray native = FileSystem::nativePathOfKey(path);
        const QString shown = QFile::decodeName(native).section(QLatin1Char('/'), -1);
        setTrashNotice(LocalizedText(QStringLiteral("space.trash.rawName"), {shown}));
        Q_EMIT trashMoveFinished(false);
        return;
    }
    // Cleaning drops a trailing slash, which would otherwise leave the last section, and so the
    // name in the notice, empty.
    const QString name = QDir::cleanPath(path).section(QLatin1Char('/'), -1);
    // Refused before it is tried: the Trash would refuse it too, without a word.
    if (isProtectedPath(path)) {
        setTrashNotice(LocalizedText(QStringLiteral("space.trash.protected"), {name}));
        Q_EMIT trashMoveFinished(false);
        return;
    }
    const QString label = QStringLiteral("module.Darud Orod");
    // The model may be closed while the move runs. The move still completes, and the pointer is
    // tested in the posted call before the result is handed over.
    QPointer<DarudOrodViewModel> self(this);
    ThreadHandOff::start(*QThreadPool::globalInstance(), [path, label, name, self] {
        const RemovalService::Result result =
            RemovalService::carryOut(RemovalPlan::make(QStringList{path}, {}), label);
        // Posted to the application object, not to the model, since the model may no longer exist
        // by then.
        ThreadHandOff::post(qApp, [self, result, name] {
            if (self)
                self->finishMove(result, name);
        });
    });
}

void DarudOrodViewModel::finishMove(const RemovalService::Result &result, const QString &name)
{
    // Recorded before the outcome is examined, so moves that failed are recorded too.
    RemovalService::record(result);
    const bool moved = result.removed() > 0;
    // The plan held one path, so the first outcome speaks for it; no outcome at all counts as a
    // failure.
    const RemovalService::State state =
        result.outcomes.isEmpty() ? RemovalService::State::failed : result.outcomes.first().state;
    if (moved) {
        m_lastRemoval = RemovalService::forView(result);
        Q_EMIT lastRemovalChanged();
    } else if (state == RemovalService::State::gone) {
        setTrashNotice(LocalizedText(QStringLiteral("space.trash.gone"), {name}));
    } else {
        setTrashNotice(LocalizedText(QStringLiteral("space.trash.failed"), {name}));
    }
    // The map shows the disk as it is now: what left is gone from every level, and
    // the folders above it shrink by its size.
    for (const QString &left : result.leftPaths())
        forgetEntry(left);
    Q_EMIT trashMoveFinished(moved);
}

void DarudOrodViewModel::forgetEntry(const QString &path)
{
    const QString gone = QDir::cleanPath(path);
    // Entries are known by their ids: a shown path may stand for several names that are
    // not valid text.
    const auto pathOf = [](const DiskEntry &e) {
        const QString key = keyOf(e);
        // Only keys that are plain absolute paths are cleaned. Other keys stand for raw bytes, and
        // cleaning them as text could alter them.
        return key.startsWith(QLatin1Char('/')) ? QDir::cleanPath(key) : key;
    };
    // -1 means not found yet, since 0 is a possible size. The level on display is searched first,
    // then the cached ones until one has the item.
    qint64 size = -1;
    const auto findIn = [&](const QList<DiskEntry> &list) {
        for (const DiskEntry &e : list)
            if (size < 0 && pathOf(e) == gone)
                size = e.sizeBytes;
    };
    findIn(m_entries);
    for (auto it = m_cache.cbegin(); it != m_cache.cend() && size < 0; ++it)
        findIn(*it);
    // An item that no level knows has the size 0, so the folders above it are not reduced.
    size = std::max<qint64>(size, 0);
    const auto holds = [&gone](const QString &folder) {
        // The added slash keeps a folder named "ab" from counting as inside its neighbour "a". The
        // root already ends in a slash and needs its own case; it holds every path longer than
        // itself.
        return folder == QLatin1String("/") ? gone.size() > 1 : gone.startsWith(folder + QLatin1Char('/'));
    };
    const auto adjust = [&](QList<DiskEntry> &list) {
        bool changed = list.removeIf([&](const DiskEntry &e) { return pathOf(e) == gone; }) > 0;
        for (DiskEntry &e : list) {
            if (e.isDirectory && holds(pathOf(e))) {
                // A folder of 500 bytes that loses an item of 120 becomes 380. The floor at 0 is
                // needed because a hard-linked file may have been counted elsewhere in the upper
                // level but in full in its own folder, so more could be subtracted than was added.
                e.sizeBytes = std::max<qint64>(0, e.sizeBytes - size);
                changed = true;
            }
        }
        // A smaller folder may now belong further down, and the levels must stay sorted by size.
        if (changed)
            sortBySize(list);
        return changed;
    };
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
        adjust(*it);
    // The item may itself have been an opened folder, and its own level must not be served from
    // the cache any more.
    m_cache.remove(gone);
    // Worked on as a copy, so setEntries and its signals run only if this level really changed. If
    // the level becomes empty, setEntries also looks up the text for it.
    QList<DiskEntry> entries = m_entries;
    if (adjust(entries))
        setEntries(std::move(entries));
    QList<DiskEntry> crumbs = m_breadcrumbs;
    bool crumbsChanged = false;
    // The crumbs are separate copies of the entries, so their sizes have to be reduced as well.
    for (DiskEntry &e : crumbs) {
        if (holds(pathOf(e))) {
            e.sizeBytes = std::max<qint64>(0, e.sizeBytes - size);
            crumbsChanged = true;
        }
    }
    if (crumbsChanged)
        setBreadcrumbs(crumbs);
}

// ---- Demo mode ---------------------------------------------------------------------------

QList<DiskEntry> DarudOrodViewModel::demoEntries(int level) const
{
    // Without a supplier of samples each level is empty.
    return m_demo.entries ? m_demo.entries(level) : QList<DiskEntry>();
}

// The scene drills down in the entries alone: the breadcrumbs, the state and the cache
// stay as they are.
void DarudOrodViewModel::scheduleDemoScene()
{
    // Both delays count from the moment of scheduling; the second does not wait for the first.
    Timers::singleShot(demoFirstLevelMs, this, [this] { setEntries(demoEntries(1)); });
    Timers::singleShot(demoSecondLevelMs, this, [this] { setEntries(demoEntries(2)); });
}

// ---- Measuring (worker threads) ------------------------------------------------------------

void DarudOrodViewModel::sortBySize(QList<DiskEntry> &entries)
{
    // Stable, so entries of equal size keep the order in which they were gathered.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DiskEntry &a, const DiskEntry &b) { return a.sizeBytes > b.sizeBytes; });
}

std::optional<DiskEntry> DarudOrodViewModel::makeEntry(const QString &path)
{
    // A fresh set of seen files: this item is measured alone, and links to its files elsewhere do
    // not reduce its size.
    LinkedFiles linked;
    return makeEntry(QFile::encodeName(path), linked);
}

std::optional<DiskEntry> DarudOrodViewModel::makeEntry(const QString &path, LinkedFiles &linked)
{
    return makeEntry(QFile::encodeName(path), linked);
}

DiskEntry DarudOrodViewModel::entryAt(const QByteArray &nativePath, bool isDirectory)
{
    DiskEntry e;
    // The id is built from the bytes and not from the shown text, so two names that look the same
    // after decoding stay distinct.
    e.id = FileSystem::pathKey(nativePath);
    // A name that is not valid text shows replacement characters: the id keeps its bytes.
    const QString shown = QFile::decodeName(nativePath);
    e.url = QUrl::fromLocalFile(shown);
    e.name = shown.section(QLatin1Char('/'), -1);
    e.isDirectory = isDirectory;
    return e;
}

std::optional<DiskEntry> DarudOrodViewModel::makeEntry(const QByteArray &nativePath, LinkedFiles &linked)
{
    ScanActivity::report(QFile::decodeName(nativePath));
    struct stat st;
    // lstat looks at the item itself. A link, or an item that has vanished since it was listed,
    // gives no entry at all rather than one of size 0.
    if (::lstat(nativePath.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return std::nullopt;
    DiskEntry e = entryAt(nativePath, S_ISDIR(st.st_mode));
    e.sizeBytes = diskUsage(nativePath, st, linked);
    return e;
}

qint64 DarudOrodViewModel::diskUsage(const QString &path, const struct stat &st, LinkedFiles &linked)
{
    return diskUsage(QFile::encodeName(path), st, linked);
}

// What the disk holds for an item, counted as the disk-usage tool counts it: the blocks
// of every entry below a folder (hidden ones, package contents, the folders' own blocks,
// links' own blocks), a hard-linked file once. A protected location counts nothing,
// everything below it included. Protected locations are all named by text, so a path
// without a text form is judged by the text it shows.
qint64 DarudOrodViewModel::diskUsage(const QByteArray &nativePath, const struct stat &st, LinkedFiles &linked)
{
    const QString path = QFile::decodeName(nativePath);
    if (isProtectedPath(path))
        return 0;
    // Of a file with three hard links and 8 blocks, the first one seen counts 4096 bytes and the
    // other two count 0. For a folder this is its own blocks, the starting value of the sum below.
    const qint64 own = linked.firstSight(st) ? qint64(st.st_blocks) * 512 : 0;
    if (!S_ISDIR(st.st_mode))
        return own;

    // Atomic because the callback may run on several threads at once. The total starts with the
    // folder's own blocks.
    std::atomic<qint64> total{own};
    ProtectionGuard guard(path);
    DirectoryWalker::Options options;
    options.skipHidden = false;
    options.enterPackages = true;
    options.statRegularFiles = true;
    options.rootTag = guard.rootTag();
    DirectoryWalker::walkParallel(nativePath, options, 0, [&](const DirectoryWalker::Entry &e) {
        // Skipping also keeps the walk from descending, so nothing below a protected folder is
        // counted.
        if (guard.judge(e))
            return DirectoryWalker::Action::skip;
        struct stat local;
        const struct stat *status = e.status;
        if (!status) {
            // Folders, links and special files come without a status from the listing.
            if (::lstat(e.path().c_str(), &local) != 0)
                return DirectoryWalker::Action::skip;
            status = &local;
        }
        // The linked set is shared with the other walks of the same level, so a file already seen
        // there adds nothing here. The additions need no ordering among themselves; only the sum
        // matters.
        if (linked.firstSight(*status))
            total.fetch_add(qint64(status->st_blocks) * 512, std::memory_order_relaxed);
        if (e.kind == DirectoryWalker::Kind::regular && ScanActivity::admit())
            ScanActivity::publish(e.filePath());
        return DirectoryWalker::Action::descend;
    });
    return total.load();
}

QList<DiskEntry> DarudOrodViewModel::children(const QString &folder)
{
    return children(FileSystem::nativePathOfKey(folder));
}

QList<DiskEntry> DarudOrodViewModel::children(const QByteArray &folder)
{
    // A relative path would depend on the working directory, and an embedded zero byte would cut
    // the path short in the system calls. Both give an empty list, as does a folder that cannot be
    // opened.
    if (!folder.startsWith('/') || folder.contains('\0'))
        return {};
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // On success the stream owns the descriptor and closedir closes it; only on failure is it
    // closed by hand.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return {};
    }
    // Exactly one slash before each name, so children of the root do not start with two.
    const QByteArray base = folder.endsWith('/') ? folder : folder + '/';

    struct Child
    {
        QByteArray path;
        struct stat status;
    };
    // The listing is read completely and the folder closed before measuring starts, so no
    // descriptor is held during long walks.
    QList<Child> listed;
    while (const dirent *d = ::readdir(dir)) {
        // Hidden entries are listed: below the home folder they hold the settings, caches
        // and data of the programs, often the bulk of it. Names are bytes: one that is not
        // valid text is listed and measured too, by its bytes.
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
            continue;
        struct stat st;
        // The status is read relative to the open folder and without following links. Links and
        // entries that vanished meanwhile are left out.
        if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode))
            continue;
        listed.append(Child{base + QByteArray(d->d_name), st});
    }
    ::closedir(dir);

    // Files are measured at once; folders on the pool, each walk free to spread out. A
    // file hard-linked in several places of this level counts once.
    LinkedFiles linked;
    QList<DiskEntry> out;
    QList<QByteArray> folders;
    // Files are all counted before a folder is started, so a file linked both here and in a
    // subfolder counts as the file. Between two subfolders, the walk that sees it first gets it.
    for (const Child &c : std::as_const(listed)) {
        if (S_ISDIR(c.status.st_mode)) {
            folders.append(c.path);
            continue;
        }
        ScanActivity::report(QFile::decodeName(c.path));
        DiskEntry e = entryAt(c.path, false);
        e.sizeBytes = diskUsage(c.path, c.status, linked);
        out.append(e);
    }
    if (!folders.isEmpty()) {
        // One task per folder, their entries taken in the listing's order.
        std::vector<std::future<std::optional<DiskEntry>>> measuring;
        measuring.reserve(size_t(folders.size()));
        for (const QByteArray &path : std::as_const(folders))
            measuring.push_back(ThreadHandOff::submit(measurePool(), [&linked, path] { return makeEntry(path, linked); }));
        // Waiting blocks this thread, so this method must not run on measurePool itself: the
        // waiting calls could occupy the threads their own tasks need. A folder that vanished
        // returns nothing and is left out.
        for (std::future<std::optional<DiskEntry>> &m : measuring)
            if (const std::optional<DiskEntry> entry = m.get())
                out.append(*entry);
    }
    // Needed because files were added before folders; at equal size the files stay in front.
    sortBySize(out);
    return out;
}
