#include "modules/diskspace/duplicates/DuplicateFinderViewModel.h"

#include "engine/RemovalQuestion.h"
#include "engine/RemovalService.h"

#include "assistant/AIRecommendation.h"
#include "engine/ProgressTracker.h"
#include "engine/Reveal.h"
#include "engine/VolumeInfo.h"
#include "engine/Shredder.h"
#include "engine/TrashUndo.h"
#include "modules/diskspace/duplicates/DuplicateAssistantText.h"
#include "modules/diskspace/duplicates/DuplicateFinder.h"
#include "modules/diskspace/duplicates/DuplicateGroupListing.h"
#include "modules/diskspace/duplicates/DuplicateKeeper.h"
#include "modules/diskspace/duplicates/DuplicateRemoval.h"
#include "navigation/ViewModelRegistry.h"
#include "platform/FolderChooser.h"
#include "platform/Folders.h"
#include "platform/MemoryRelease.h"
#include "platform/ThreadHandOff.h"
#include "platform/UserDefaults.h"
#include "settings/DemoMode.h"
#include "settings/Localization.h"
#include "settings/RawNames.h"

#include <QDir>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>

using DuplicateGroupListing::filesForView;
using DuplicateGroupListing::keeperText;
using DuplicateGroupListing::passes;
using DuplicateGroupListing::sortGroups;
using DuplicateKeeper::removableAlone;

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
    auto next = [guard, fn](QFuture<T> done) mutable {
        if (guard)
            ThreadHandOff::post(guard.data(), [fn, done]() mutable { fn(done.result()); });
    };
    ThreadHandOff::handOver(std::move(next), [&future](auto &&carried) {
        future.then([carried = std::forward<decltype(carried)>(carried)](QFuture<T> done) mutable {
            carried(std::move(done));
        });
    });
}

} // namespace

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
    return DuplicateAssistantText::summary(m_groups);
}

QString DuplicateFinderViewModel::homeRelative(const QString &path)
{
    return DuplicateAssistantText::homeRelative(path);
}

QString DuplicateFinderViewModel::attributionContext() const
{
    return DuplicateAssistantText::attributionContext(m_groups);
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
    forgetLastRemoval();
    const QStringList folders = outermostFolders(roots);
    const quint64 generation = ++m_exactGeneration;
    const quint64 mark = m_removalCount;
    if (!m_isScanning) {
        m_isScanning = true;
        Q_EMIT scanningChanged();
    }
    auto find = m_services.findExact;
    QFuture<QList<DuplicateGroup>> future = ThreadHandOff::run([find, folders] {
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
    forgetLastRemoval();
    const quint64 generation = ++m_similarGeneration;
    const quint64 mark = m_removalCount;
    if (!m_isScanningSimilar) {
        m_isScanningSimilar = true;
        Q_EMIT scanningChanged();
    }
    auto find = m_services.findSimilar;
    const QString folder = root;
    QFuture<QList<SimilarFileFinder::Group>> future = ThreadHandOff::run([find, folder] {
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
    // The walk's and the readers' memory is free now: back to the system with it.
    MemoryRelease::soon();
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
    MemoryRelease::soon();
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

    startRemoval(DuplicateRemoval::planForOne(file, m_pendingDeleteIsSimilar, m_groups, m_similarGroups, shred,
                                              QStringLiteral("module.Duplicates")));
}

void DuplicateFinderViewModel::trashAllDuplicates()
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (demoMode()) {
        finishDemoRemoval();
        return;
    }
    startRemoval(DuplicateRemoval::planForAll(m_groups, m_similarGroups, QStringLiteral("module.Duplicates")));
}

void DuplicateFinderViewModel::forgetLastRemoval()
{
    if (m_lastRemoval.isEmpty())
        return;
    m_lastRemoval.clear();
    Q_EMIT lastRemovalChanged();
}

QVariantMap DuplicateFinderViewModel::removeAllQuestion() const
{
    const DuplicateRemoval::Plan plan =
        DuplicateRemoval::planForAll(m_groups, m_similarGroups, QStringLiteral("module.Duplicates"));
    return RemovalQuestion::forView(DuplicateRemoval::removalPlan(plan));
}

void DuplicateFinderViewModel::finishDemoRemoval()
{
    // Told later, as a real removal is, and with nothing removed.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT removalFinished(0, 0); }, Qt::QueuedConnection);
}

void DuplicateFinderViewModel::startRemoval(DuplicateRemoval::Plan plan)
{
    ++m_removalsRunning;
    if (m_removalsRunning == 1)
        Q_EMIT removingChanged();
    const Services services = m_services;
    QFuture<DuplicateRemoval::Outcome> future = ThreadHandOff::run([services, plan = std::move(plan)] {
        return DuplicateRemoval::run(services, plan);
    });
    whenDone(this, future, [this](DuplicateRemoval::Outcome outcome) { applyRemoval(outcome); });
}

void DuplicateFinderViewModel::applyRemoval(const DuplicateRemoval::Outcome &outcome)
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
    }
    RemovalService::record(outcome.result);
    // The screen says what happened, also when every group has gone with it.
    m_lastRemoval = RemovalService::forView(outcome.result);
    // Copies that changed since the scan are left alone without a step of their own:
    // the screen says so rather than nothing.
    if (m_lastRemoval.value(QStringLiteral("message")).toString().isEmpty()) {
        const LocalizedText nothing(QStringLiteral("dup.result.nothing"));
        m_lastRemoval.insert(QStringLiteral("message"), nothing.text());
        m_lastRemoval.insert(QStringLiteral("words"), nothing.toVariant());
    }
    Q_EMIT lastRemovalChanged();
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
    return DuplicateAssistantText::attributionSystemPrompt();
}

AIRecommendation *DuplicateFinderViewModel::newAttributionEngine(QObject *owner) const
{
    return new AIRecommendation(attributionSystemPrompt(), owner);
}
