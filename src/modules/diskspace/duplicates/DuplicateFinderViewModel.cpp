#include "modules/diskspace/duplicates/DuplicateFinderViewModel.h"

#include "assistant/AIRecommendation.h"
#include "engine/ProgressTracker.h"
#include "engine/Reveal.h"
#include "engine/VolumeInfo.h"
#include "engine/Shredder.h"
#include "engine/TrashUndo.h"
#include "engine/TrashUsage.h"
#include "modules/diskspace/duplicates/DuplicateFinder.h"
#include "navigation/ViewModelRegistry.h"
#include "platform/FolderChooser.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "settings/DemoMode.h"
#include "settings/ByteCount.h"
#include "settings/Localization.h"
#include "settings/RawNames.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>
#include <sys/stat.h>

namespace {


const RawName<DuplicateFinderViewModel::Mode> modeNames[] = {
    {DuplicateFinderViewModel::Mode::exact, "Exact"},
    {DuplicateFinderViewModel::Mode::similar, "Similar"},
};

const RawName<DuplicateFinderViewModel::SortOption> sortNames[] = {
    {DuplicateFinderViewModel::SortOption::largestWaste, "Largest Waste"},
    {DuplicateFinderViewModel::SortOption::newest, "Newest"},
    {DuplicateFinderViewModel::SortOption::oldest, "Oldest"},
    {DuplicateFinderViewModel::SortOption::name, "Name"},
};

// Runs `fn` with the result on `context`'s thread, through its event queue, and not at
// all once `context` is gone.
template <class T, class F>
void whenDone(QObject *context, QFuture<T> future, F fn)
{
    QPointer<QObject> guard(context);
    future.then([guard, fn](QFuture<T> done) mutable {
        if (guard)
            QMetaObject::invokeMethod(guard.data(), [fn, done]() mutable { fn(done.result()); }, Qt::QueuedConnection);
    });
}

// Whether image a is the better one to keep: more pixels, then the larger file, then
// the older one (an undated file is not older than a dated one).
bool betterToKeep(const DuplicateFile &a, const DuplicateFile &b)
{
    if (a.pixels != b.pixels)
        return a.pixels > b.pixels;
    if (a.sizeBytes != b.sizeBytes)
        return a.sizeBytes > b.sizeBytes;
    const bool aDated = a.modified && a.modified->isValid();
    const bool bDated = b.modified && b.modified->isValid();
    if (aDated && bDated)
        return *a.modified < *b.modified;
    return aDated && !bDated;
}

// The member a bulk removal keeps: the chosen one while it is a member; else the first
// of identical copies, and the best of similar images (the first among equals).
qsizetype keeperIndex(const QList<DuplicateFile> &files, const std::optional<QUuid> &keeperID, bool similar)
{
    if (files.isEmpty())
        return -1;
    if (keeperID) {
        for (qsizetype i = 0; i < files.size(); ++i)
            if (files[i].id == *keeperID)
                return i;
    }
    qsizetype best = 0;
    if (similar) {
        for (qsizetype i = 1; i < files.size(); ++i)
            if (betterToKeep(files[i], files[best]))
                best = i;
    }
    return best;
}

// The other member of the group that is the very same file as member i (another name
// of it, or the same entry through another mount), if any.
const DuplicateFile *sameFileElsewhere(const QList<DuplicateFile> &files, qsizetype i)
{
    for (qsizetype j = 0; j < files.size(); ++j)
        if (j != i && files[i].sameFileAs(files[j]))
            return &files[j];
    return nullptr;
}

// Whether member i may be removed by itself: its path names exactly it, and no other
// member is the same file (removing one name of a file frees nothing, and through a
// second mount it removes the "other copy" too).
bool removableAlone(const QList<DuplicateFile> &files, qsizetype i)
{
    return files[i].hasTextPath() && !sameFileElsewhere(files, i);
}

bool passes(const QList<DuplicateFile> &files, FileTypeFilter filter)
{
    if (filter == FileTypeFilter::all)
        return true;
    return std::any_of(files.cbegin(), files.cend(), [filter](const DuplicateFile &f) { return filter.matches(f.path); });
}

qint64 latestModification(const QList<DuplicateFile> &files)
{
    qint64 latest = std::numeric_limits<qint64>::min();
    for (const DuplicateFile &f : files)
        if (f.modified && f.modified->isValid())
            latest = std::max(latest, f.modified->toMSecsSinceEpoch());
    return latest;
}

QString firstName(const QList<DuplicateFile> &files)
{
    return files.isEmpty() ? QString() : files.first().name;
}

template <class G, class Weight>
void sortGroups(QList<G> &list, DuplicateFinderViewModel::SortOption sort, Weight weight)
{
    using S = DuplicateFinderViewModel::SortOption;
    switch (sort) {
    case S::largestWaste:
        std::stable_sort(list.begin(), list.end(), [&](const G &a, const G &b) { return weight(a) > weight(b); });
        break;
    case S::newest:
        std::stable_sort(list.begin(), list.end(), [](const G &a, const G &b) {
            return latestModification(a.files) > latestModification(b.files);
        });
        break;
    case S::oldest:
        std::stable_sort(list.begin(), list.end(), [](const G &a, const G &b) {
            return latestModification(a.files) < latestModification(b.files);
        });
        break;
    case S::name: {
        QCollator collator(localizationLocale());
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(list.begin(), list.end(), [&collator](const G &a, const G &b) {
            return collator.compare(firstName(a.files), firstName(b.files)) < 0;
        });
        break;
    }
    }
}

QString sizeText(qint64 bytes)
{
    return bytes == 0 ? QStringLiteral("0 KB") : byteCountText(bytes);
}

QVariantList filesForView(const QList<DuplicateFile> &files, const std::optional<QUuid> &keeperID, bool similar)
{
    const qsizetype keeper = keeperIndex(files, keeperID, similar);
    QVariantList out;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const DuplicateFile &f = files[i];
        const DuplicateFile *twin = sameFileElsewhere(files, i);
        out.append(QVariantMap{
            {QStringLiteral("removable"), removableAlone(files, i)},
            {QStringLiteral("pathIsText"), f.hasTextPath()},
            {QStringLiteral("sameFileAs"), twin ? twin->path : QString()},
            {QStringLiteral("id"), f.id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("path"), f.path},
            {QStringLiteral("name"), f.name},
            {QStringLiteral("sizeBytes"), f.sizeBytes},
            {QStringLiteral("modified"), f.modified ? QVariant(*f.modified) : QVariant()},
            {QStringLiteral("isKeeper"), i == keeper},
        });
    }
    return out;
}

QString keeperText(const std::optional<QUuid> &keeperID)
{
    return keeperID ? keeperID->toString(QUuid::WithoutBraces) : QString();
}

// Whether the file at `path` (its bytes) is still the regular file the scan saw: the
// same file when the scan knew which, the same size and, when the scan read one, the
// same modification time. A link is not followed.
bool unchangedSinceScan(const QByteArray &path, qint64 size, const std::optional<QDateTime> &modified,
                        quint64 device, quint64 inode)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if ((device != 0 || inode != 0) && (quint64(st.st_dev) != device || quint64(st.st_ino) != inode))
        return false;
    if (qint64(st.st_size) != size)
        return false;
    if (modified) {
        const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
        if (ms != modified->toMSecsSinceEpoch())
            return false;
    }
    return true;
}

// Whether two paths (their bytes) name one file right now: the same device and inode.
bool sameFileNow(const QByteArray &a, const QByteArray &b)
{
    struct stat sa;
    struct stat sb;
    if (::lstat(a.constData(), &sa) != 0 || ::lstat(b.constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

// ---- Removal ---------------------------------------------------------------------------

struct DuplicateFinderViewModel::RemovalPlan
{
    struct Target
    {
        Target() = default;
        Target(const DuplicateFile &f, bool isSimilar)
            : id(f.id)
            , path(f.path)
            , native(f.hasTextPath() ? QFile::encodeName(f.path) : f.rawPath)
            , size(f.sizeBytes)
            , modified(f.modified)
            , device(f.device)
            , inode(f.inode)
            , similar(isSimilar)
        {
        }
        QUuid id;
        QString path;
        QByteArray native; // the path's bytes
        qint64 size = 0;
        std::optional<QDateTime> modified;
        quint64 device = 0;
        quint64 inode = 0;
        bool similar = false;

        bool unchanged() const { return unchangedSinceScan(native, size, modified, device, inode); }
    };
    struct Group
    {
        // The copy that stays; it must be unchanged for the others to go, and so must
        // they. A single delete has none.
        std::optional<Target> keeper;
        QList<Target> targets;
        // A single delete: the group's other members. One of them that has become the
        // same file as the target keeps the target where it is.
        QList<QByteArray> others;
    };
    bool shred = false;
    QString label;
    QList<Group> groups;
};

struct DuplicateFinderViewModel::RemovalOutcome
{
    QList<RemovalPlan::Target> removed;
    // The allocated bytes of the removed copies, measured before they went: what the
    // statistics count.
    qint64 allocated = 0;
    // The Trash batch's label; empty when the copies were shredded.
    QString trashLabel;
};

DuplicateFinderViewModel::DuplicateFinderViewModel(QObject *parent)
    : DuplicateFinderViewModel(defaultServices(), {}, parent)
{
}

DuplicateFinderViewModel::DuplicateFinderViewModel(Services services, DemoGroups demoGroups, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_demoGroups(std::move(demoGroups))
{
    if (demoMode() && m_demoGroups) {
        m_groups = m_demoGroups();
        m_hasScanned = true;
    }
}

DuplicateFinderViewModel::~DuplicateFinderViewModel() = default;

void DuplicateFinderViewModel::registerModule(DemoGroups demoGroups)
{
    ViewModelRegistry::registerFactory(Module::duplicates, [demoGroups](QObject *parent) -> QObject * {
        return new DuplicateFinderViewModel(defaultServices(), demoGroups, parent);
    });
}

DuplicateFinderViewModel::Services DuplicateFinderViewModel::defaultServices()
{
    Services s;
    s.findExact = [](const QString &root) { return findDuplicates(root, exactMinSize, exactMaxFiles); };
    s.findSimilar = [](const QString &root) { return SimilarFileFinder::find(root, similarMinSize, similarMaxFiles); };
    s.moveToTrash = [](const QString &path, const QString &label) { return TrashUndo::moveToTrash(path, label); };
    s.shred = [](const QString &path) { return secureShred(path).ok(); };
    s.chooseFolders = [](QObject *context, std::function<void(const QStringList &)> answer) {
        FolderChooser::Request request;
        request.mode = FolderChooser::Mode::Folders;
        request.multiple = true;
        request.acceptLabel = localized(QStringLiteral("dup.chooser.scan"));
        FolderChooser::shared().choose(request, context, std::move(answer));
    };
    return s;
}

bool DuplicateFinderViewModel::demoMode() const
{
    return DemoMode::isOn();
}

// ---- Mode, sort, filter ------------------------------------------------------------------

QString DuplicateFinderViewModel::rawValue(Mode mode)
{
    return rawNameOf(modeNames, mode);
}

QString DuplicateFinderViewModel::rawValue(SortOption sort)
{
    return rawNameOf(sortNames, sort);
}

std::optional<DuplicateFinderViewModel::Mode> DuplicateFinderViewModel::modeFromRaw(const QString &raw)
{
    return valueOfRawName(modeNames, raw);
}

std::optional<DuplicateFinderViewModel::SortOption> DuplicateFinderViewModel::sortFromRaw(const QString &raw)
{
    return valueOfRawName(sortNames, raw);
}

void DuplicateFinderViewModel::setMode(Mode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

void DuplicateFinderViewModel::setModeRaw(const QString &raw)
{
    if (const auto m = modeFromRaw(raw))
        setMode(*m);
}

void DuplicateFinderViewModel::setSort(SortOption sort)
{
    if (m_sort == sort)
        return;
    m_sort = sort;
    Q_EMIT sortChanged();
    Q_EMIT groupsChanged();
}

void DuplicateFinderViewModel::setSortRaw(const QString &raw)
{
    if (const auto s = sortFromRaw(raw))
        setSort(*s);
}

void DuplicateFinderViewModel::setTypeFilter(FileTypeFilter filter)
{
    if (m_typeFilter == filter)
        return;
    m_typeFilter = filter;
    Q_EMIT typeFilterChanged();
    Q_EMIT groupsChanged();
}

void DuplicateFinderViewModel::setTypeFilterRaw(const QString &raw)
{
    if (const auto f = FileTypeFilter::fromRawValue(raw))
        setTypeFilter(*f);
}

// ---- Derived lists -------------------------------------------------------------------------

QList<DuplicateGroup> DuplicateFinderViewModel::filteredGroups() const
{
    if (m_typeFilter == FileTypeFilter::all)
        return m_groups;
    QList<DuplicateGroup> out;
    for (const auto &g : m_groups)
        if (passes(g.files, m_typeFilter))
            out.append(g);
    return out;
}

QList<SimilarFileFinder::Group> DuplicateFinderViewModel::filteredSimilarGroups() const
{
    if (m_typeFilter == FileTypeFilter::all)
        return m_similarGroups;
    QList<SimilarFileFinder::Group> out;
    for (const auto &g : m_similarGroups)
        if (passes(g.files, m_typeFilter))
            out.append(g);
    return out;
}

QList<DuplicateGroup> DuplicateFinderViewModel::sortedGroups() const
{
    QList<DuplicateGroup> list = filteredGroups();
    sortGroups(list, m_sort, [](const DuplicateGroup &g) { return g.reclaimableBytes(); });
    return list;
}

QList<SimilarFileFinder::Group> DuplicateFinderViewModel::sortedSimilarGroups() const
{
    QList<SimilarFileFinder::Group> list = filteredSimilarGroups();
    sortGroups(list, m_sort, [](const SimilarFileFinder::Group &g) { return g.totalBytes(); });
    return list;
}

qint64 DuplicateFinderViewModel::wastedBytes() const
{
    qint64 total = 0;
    for (const auto &g : filteredGroups()) {
        const qint64 w = g.reclaimableBytes();
        total = w > std::numeric_limits<qint64>::max() - total ? std::numeric_limits<qint64>::max() : total + w;
    }
    return total;
}

qint64 DuplicateFinderViewModel::largestGroupWaste() const
{
    qint64 largest = 0;
    for (const auto &g : filteredGroups())
        largest = std::max(largest, g.reclaimableBytes());
    return largest;
}

QString DuplicateFinderViewModel::assistantSummary() const
{
    QStringList lines;
    for (qsizetype i = 0; i < std::min<qsizetype>(m_groups.size(), summaryGroups); ++i) {
        const DuplicateGroup &g = m_groups[i];
        const QString name = g.files.isEmpty() ? QStringLiteral("unknown") : g.files.first().name;
        lines << QString::number(g.files.size()) + QStringLiteral(" copies (") + sizeText(g.sizeBytes)
                     + QStringLiteral(" each) \u2014 ") + name;
    }
    return lines.join(QLatin1Char('\n'));
}

QString DuplicateFinderViewModel::homeRelative(const QString &path)
{
    const QString home = QDir::cleanPath(Folders::home());
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

QString DuplicateFinderViewModel::attributionContext() const
{
    QStringList blocks;
    for (qsizetype i = 0; i < std::min<qsizetype>(m_groups.size(), attributionGroups); ++i) {
        const DuplicateGroup &g = m_groups[i];
        const QString name = g.files.isEmpty() ? QStringLiteral("unknown") : g.files.first().name;
        QStringList paths;
        for (const auto &f : g.files)
            paths << homeRelative(f.path);
        blocks << QString::number(g.files.size()) + QStringLiteral(" copies of \"") + name + QStringLiteral("\" (")
                      + sizeText(g.sizeBytes) + QStringLiteral(" each):\n    ") + paths.join(QStringLiteral("\n    "));
    }
    return blocks.join(QStringLiteral("\n\n"));
}

QVariantList DuplicateFinderViewModel::sortedGroupsForView() const
{
    QVariantList out;
    for (const auto &g : sortedGroups()) {
        out.append(QVariantMap{
            {QStringLiteral("id"), g.id},
            {QStringLiteral("sizeBytes"), g.sizeBytes},
            {QStringLiteral("wastedBytes"), g.reclaimableBytes()},
            {QStringLiteral("keeperID"), keeperText(g.keeperID)},
            {QStringLiteral("files"), filesForView(g.files, g.keeperID, false)},
        });
    }
    return out;
}

QVariantList DuplicateFinderViewModel::sortedSimilarGroupsForView() const
{
    QVariantList out;
    for (const auto &g : sortedSimilarGroups()) {
        out.append(QVariantMap{
            {QStringLiteral("id"), g.id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("totalBytes"), g.totalBytes()},
            {QStringLiteral("keeperID"), keeperText(g.keeperID)},
            {QStringLiteral("files"), filesForView(g.files, g.keeperID, true)},
        });
    }
    return out;
}

// ---- Scans ----------------------------------------------------------------------------------

QStringList DuplicateFinderViewModel::outermostFolders(const QStringList &folders)
{
    QStringList cleaned;
    for (const QString &f : folders) {
        if (!QDir::isAbsolutePath(f))
            continue;
        const QString c = QDir::cleanPath(f);
        if (!cleaned.contains(c))
            cleaned << c;
    }
    auto inside = [](const QString &path, const QString &folder) {
        return folder == QLatin1String("/") ? path != folder : path.startsWith(folder + QLatin1Char('/'));
    };
    QStringList out;
    for (const QString &c : std::as_const(cleaned)) {
        const bool nested = std::any_of(cleaned.cbegin(), cleaned.cend(),
                                        [&](const QString &other) { return other != c && inside(c, other); });
        if (!nested)
            out << c;
    }
    return out;
}

void DuplicateFinderViewModel::scan(const QString &root)
{
    if (demoMode() && m_demoGroups) {
        m_groups = m_demoGroups();
        Q_EMIT groupsChanged();
        if (!m_hasScanned) {
            m_hasScanned = true;
            Q_EMIT hasScannedChanged();
        }
        return;
    }
    scanExact({root});
}

void DuplicateFinderViewModel::scanHome()
{
    scan(Folders::home());
}

void DuplicateFinderViewModel::chooseFoldersAndScan()
{
    if (!m_services.chooseFolders)
        return;
    QPointer<DuplicateFinderViewModel> self(this);
    m_services.chooseFolders(this, [self](const QStringList &folders) {
        if (self && !folders.isEmpty())
            self->scanExact(folders);
    });
}

void DuplicateFinderViewModel::scanExact(const QStringList &roots)
{
    const QStringList folders = outermostFolders(roots);
    const quint64 generation = ++m_exactGeneration;
    const quint64 mark = m_removalCount;
    if (!m_isScanning) {
        m_isScanning = true;
        Q_EMIT scanningChanged();
    }
    auto find = m_services.findExact;
    QFuture<QList<DuplicateGroup>> future = QtConcurrent::run([find, folders] {
        QList<DuplicateGroup> all;
        for (const QString &folder : folders)
            if (find)
                all.append(find(folder));
        return all;
    });
    whenDone(this, future, [this, generation, mark](QList<DuplicateGroup> groups) {
        applyExact(generation, mark, std::move(groups));
    });
}

void DuplicateFinderViewModel::scanSimilar(const QString &root)
{
    const quint64 generation = ++m_similarGeneration;
    const quint64 mark = m_removalCount;
    if (!m_isScanningSimilar) {
        m_isScanningSimilar = true;
        Q_EMIT scanningChanged();
    }
    auto find = m_services.findSimilar;
    const QString folder = root;
    QFuture<QList<SimilarFileFinder::Group>> future = QtConcurrent::run([find, folder] {
        return find ? find(folder) : QList<SimilarFileFinder::Group>();
    });
    whenDone(this, future, [this, generation, mark](QList<SimilarFileFinder::Group> groups) {
        applySimilar(generation, mark, std::move(groups));
    });
}

void DuplicateFinderViewModel::scanSimilarHome()
{
    scanSimilar(Folders::home());
}

namespace {

// Drops the members removed after the scan started, and the groups left with one.
template <class G>
void dropRemoved(QList<G> &groups, const QHash<QString, quint64> &removed, quint64 mark)
{
    if (removed.isEmpty())
        return;
    for (auto &g : groups)
        g.files.removeIf([&](const DuplicateFile &f) { return removed.value(f.path, 0) > mark; });
    groups.removeIf([](const G &g) { return g.files.size() < 2; });
}

} // namespace

void DuplicateFinderViewModel::applyExact(quint64 generation, quint64 mark, QList<DuplicateGroup> groups)
{
    if (generation != m_exactGeneration)
        return; // a newer scan runs; its result is the one to show
    dropRemoved(groups, m_removedPaths, mark);
    m_groups = std::move(groups);
    Q_EMIT groupsChanged();
    if (!m_hasScanned) {
        m_hasScanned = true;
        Q_EMIT hasScannedChanged();
    }
    m_isScanning = false;
    Q_EMIT scanningChanged();
}

void DuplicateFinderViewModel::applySimilar(quint64 generation, quint64 mark, QList<SimilarFileFinder::Group> groups)
{
    if (generation != m_similarGeneration)
        return;
    dropRemoved(groups, m_removedPaths, mark);
    m_similarGroups = std::move(groups);
    Q_EMIT groupsChanged();
    if (!m_hasScannedSimilar) {
        m_hasScannedSimilar = true;
        Q_EMIT hasScannedChanged();
    }
    m_isScanningSimilar = false;
    Q_EMIT scanningChanged();
}

// ---- Keepers and removal -------------------------------------------------------------------

void DuplicateFinderViewModel::setKeeper(const QString &groupID, const QUuid &fileID)
{
    for (auto &g : m_groups) {
        if (g.id == groupID) {
            g.keeperID = fileID;
            Q_EMIT groupsChanged();
            return;
        }
    }
}

void DuplicateFinderViewModel::setSimilarKeeper(const QUuid &groupID, const QUuid &fileID)
{
    for (auto &g : m_similarGroups) {
        if (g.id == groupID) {
            g.keeperID = fileID;
            Q_EMIT groupsChanged();
            return;
        }
    }
}

void DuplicateFinderViewModel::setKeeper(const QString &groupID, const QString &fileID)
{
    const QUuid id(fileID);
    if (!id.isNull())
        setKeeper(groupID, id);
}

void DuplicateFinderViewModel::setSimilarKeeper(const QString &groupID, const QString &fileID)
{
    const QUuid group(groupID);
    const QUuid id(fileID);
    if (!group.isNull() && !id.isNull())
        setSimilarKeeper(group, id);
}

void DuplicateFinderViewModel::setPendingDelete(const std::optional<DuplicateFile> &file, bool similar)
{
    m_pendingDelete = file;
    m_pendingDeleteIsSimilar = similar;
    Q_EMIT pendingDeleteChanged();
}

QVariantMap DuplicateFinderViewModel::pendingDeleteForView() const
{
    if (!m_pendingDelete)
        return {};
    return QVariantMap{
        {QStringLiteral("id"), m_pendingDelete->id.toString(QUuid::WithoutBraces)},
        {QStringLiteral("path"), m_pendingDelete->path},
        {QStringLiteral("name"), m_pendingDelete->name},
        {QStringLiteral("sizeBytes"), m_pendingDelete->sizeBytes},
    };
}

void DuplicateFinderViewModel::requestDelete(const QString &fileID, bool similar)
{
    const QUuid id(fileID);
    auto look = [&](const auto &groups) {
        for (const auto &g : groups)
            for (qsizetype i = 0; i < g.files.size(); ++i)
                if (g.files[i].id == id) {
                    // A file the row says cannot be removed is never asked about.
                    if (removableAlone(g.files, i))
                        setPendingDelete(g.files[i], similar);
                    return;
                }
    };
    if (id.isNull())
        return;
    if (similar)
        look(m_similarGroups);
    else
        look(m_groups);
}

void DuplicateFinderViewModel::cancelPendingDelete()
{
    if (!m_pendingDelete)
        return;
    m_pendingDelete.reset();
    Q_EMIT pendingDeleteChanged();
}

void DuplicateFinderViewModel::confirmPendingDelete(bool shred)
{
    if (!m_pendingDelete)
        return;
    const DuplicateFile file = *m_pendingDelete;
    m_pendingDelete.reset();
    Q_EMIT pendingDeleteChanged();
    if (!file.hasTextPath())
        return; // no text names it: nothing may act on it
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (demoMode()) {
        finishDemoRemoval();
        return;
    }

    RemovalPlan plan;
    plan.shred = shred;
    plan.label = localized(QStringLiteral("module.Duplicates"));
    RemovalPlan::Group group;
    group.targets.append(RemovalPlan::Target(file, m_pendingDeleteIsSimilar));
    auto others = [&](const auto &groups) {
        for (const auto &g : groups) {
            if (std::none_of(g.files.cbegin(), g.files.cend(), [&](const DuplicateFile &f) { return f.id == file.id; }))
                continue;
            for (const DuplicateFile &f : g.files)
                if (f.id != file.id)
                    group.others.append(RemovalPlan::Target(f, false).native);
        }
    };
    if (m_pendingDeleteIsSimilar)
        others(m_similarGroups);
    else
        others(m_groups);
    plan.groups.append(group);
    startRemoval(std::move(plan));
}

void DuplicateFinderViewModel::trashAllDuplicates()
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (demoMode()) {
        finishDemoRemoval();
        return;
    }
    RemovalPlan plan;
    plan.label = localized(QStringLiteral("module.Duplicates"));
    auto add = [&plan](const auto &groups, bool similar) {
        for (const auto &g : groups) {
            const qsizetype keeper = keeperIndex(g.files, g.keeperID, similar);
            if (keeper < 0)
                continue;
            RemovalPlan::Group group;
            const DuplicateFile &k = g.files[keeper];
            group.keeper = RemovalPlan::Target(k, similar);
            for (qsizetype i = 0; i < g.files.size(); ++i) {
                const DuplicateFile &f = g.files[i];
                // The kept file under another name is no copy of it; a path whose text
                // does not name the file cannot be handed on.
                if (i == keeper || f.sameFileAs(k) || !f.hasTextPath())
                    continue;
                group.targets.append(RemovalPlan::Target(f, similar));
            }
            if (!group.targets.isEmpty())
                plan.groups.append(group);
        }
    };
    add(m_groups, false);
    add(m_similarGroups, true);
    startRemoval(std::move(plan));
}

void DuplicateFinderViewModel::finishDemoRemoval()
{
    // Told later, as a real removal is, and with nothing removed.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT removalFinished(0, 0); }, Qt::QueuedConnection);
}

void DuplicateFinderViewModel::startRemoval(RemovalPlan plan)
{
    ++m_removalsRunning;
    if (m_removalsRunning == 1)
        Q_EMIT removingChanged();
    const Services services = m_services;
    QFuture<RemovalOutcome> future = QtConcurrent::run([services, plan = std::move(plan)] {
        RemovalOutcome outcome;
        if (!plan.shred)
            outcome.trashLabel = plan.label;
        // Two names of one file give the disk its blocks back once.
        QSet<std::pair<quint64, quint64>> counted;
        for (const auto &group : plan.groups) {
            // The copy that stays must still be the file the scan saw, or the group is
            // left alone: removing the others could leave no copy at all.
            if (group.keeper && !group.keeper->unchanged())
                continue;
            for (const auto &target : group.targets) {
                // The removals take text: it must name exactly this file.
                if (QFile::encodeName(target.path) != target.native)
                    continue;
                // A copy changed since the scan is no longer a copy.
                if (group.keeper && !target.unchanged())
                    continue;
                // Nor is the kept file itself, seen under another name or through another
                // mount, whatever the scan knew.
                if (group.keeper && sameFileNow(target.native, group.keeper->native))
                    continue;
                if (std::any_of(group.others.cbegin(), group.others.cend(),
                                [&](const QByteArray &other) { return sameFileNow(target.native, other); }))
                    continue;
                struct stat st {};
                const bool known = ::lstat(target.native.constData(), &st) == 0;
                const bool firstName = !known || !counted.contains({quint64(st.st_dev), quint64(st.st_ino)});
                const qint64 allocated = firstName ? trashAllocatedSize(target.path) : 0;
                const bool gone = plan.shred ? (services.shred && services.shred(target.path))
                                             : (services.moveToTrash && services.moveToTrash(target.path, plan.label));
                if (gone) {
                    outcome.removed.append(target);
                    outcome.allocated += std::max<qint64>(0, allocated);
                    if (known)
                        counted.insert({quint64(st.st_dev), quint64(st.st_ino)});
                }
            }
        }
        return outcome;
    });
    whenDone(this, future, [this](RemovalOutcome outcome) { applyRemoval(outcome); });
}

void DuplicateFinderViewModel::applyRemoval(const RemovalOutcome &outcome)
{
    ++m_removalCount;
    qint64 freed = 0;
    int items = 0;
    QSet<QUuid> exactIds;
    QSet<QUuid> similarIds;
    QSet<QPair<quint64, quint64>> freedFiles;
    for (const auto &t : outcome.removed) {
        (t.similar ? similarIds : exactIds).insert(t.id);
        m_removedPaths.insert(t.path, m_removalCount);
        ++items;
        // Two names of one file free its space once.
        if (t.device != 0 || t.inode != 0) {
            const QPair<quint64, quint64> file(t.device, t.inode);
            if (freedFiles.contains(file))
                continue;
            freedFiles.insert(file);
        }
        freed = t.size > std::numeric_limits<qint64>::max() - freed ? std::numeric_limits<qint64>::max()
                                                                     : freed + std::max<qint64>(t.size, 0);
    }
    if (items > 0) {
        auto prune = [](auto &groups, const QSet<QUuid> &ids) {
            if (ids.isEmpty())
                return;
            for (auto &g : groups)
                g.files.removeIf([&ids](const DuplicateFile &f) { return ids.contains(f.id); });
            groups.removeIf([](const auto &g) { return g.files.size() < 2; });
        };
        prune(m_groups, exactIds);
        prune(m_similarGroups, similarIds);
        Q_EMIT groupsChanged();
        if (outcome.trashLabel.isEmpty())
            ProgressTracker::shared().record(outcome.allocated, items);
        else
            ProgressTracker::shared().record(outcome.allocated, items, outcome.trashLabel);
    }
    --m_removalsRunning;
    if (m_removalsRunning == 0)
        Q_EMIT removingChanged();
    Q_EMIT removalFinished(items, freed);
}

// ---- For the screen ------------------------------------------------------------------------

QVariantList DuplicateFinderViewModel::volumeLocations() const
{
    return mountedVolumeMenuItems();
}

void DuplicateFinderViewModel::reveal(const QString &path) const
{
    revealInFinder(path);
}

QString DuplicateFinderViewModel::attributionSystemPrompt()
{
    return QStringLiteral(
        "You identify which application or project most likely created each group of duplicate files on "
        "the computer, based on file names, extensions, and directory paths. For each group, name the most "
        "likely source app or project and explain why in one sentence, then say whether the extra copies are "
        "safe to remove or should be kept. Be conservative: never suggest deleting a file's only remaining "
        "copy, personal documents, or system files.");
}

AIRecommendation *DuplicateFinderViewModel::newAttributionEngine(QObject *owner) const
{
    return new AIRecommendation(attributionSystemPrompt(), owner);
}
