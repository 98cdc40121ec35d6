/*
 * Drives the Smart Scan screen through scanning, selecting, cleaning and asking the assistant.
 * Findings enter through setItems(), which regroups them, recounts the selection and rebuilds the
 * list rows before anyone is told. A clean is a chain: startClean() fixes the targets, cleanStep()
 * removes them one by one on worker threads, and finishClean() books the result and updates the
 * list. Results of background work come back through whenDone(), so the members are changed on
 * this object's thread. In demo mode sample items replace the scan, and a clean only edits the
 * list.
 */
#include "modules/smartscan/SmartScanViewModel.h"

#include "assistant/AIRecommendation.h"
#include "assistant/AISettings.h"
#include "assistant/ChatService.h"
#include "navigation/AppRouter.h"
#include "navigation/ViewModelRegistry.h"
#include "engine/FileScanner.h"
#include "engine/ProgressTracker.h"
#include "engine/ProtectedPaths.h"
#include "engine/ShredProgress.h"
#include "engine/TrashUndo.h"
#include "engine/TrashUsage.h"
#include "engine/VolumeInfo.h"
#include "modules/smartscan/SmartScanAssistantText.h"
#include "modules/smartscan/SmartScanCleanRun.h"
#include "modules/smartscan/SmartScanGrouping.h"
#include "modules/smartscan/SmartScanListModel.h"
#include "platform/MemoryRelease.h"
#include "platform/Folders.h"
#include "platform/Timers.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settings/ByteCount.h"
#include "settings/DemoMode.h"
#include "settings/Localization.h"
#include "settings/SystemServices.h"
#include "settings/Texts.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>

namespace {

using Removal = SmartScanCleanRun::Removal;

// Runs `fn` with the finished future on `context`'s thread, always through its event
// queue (never inside the call that started the work), and not at all once `context`
// is gone.
template <class T, class F>
void whenDone(QObject *context, QFuture<T> future, F fn)
{
    QPointer<QObject> guard(context);
    // `fn` receives the future and not its value, so the callers can test resultCount() before
    // they read result().
    future.then([guard, fn](QFuture<T> done) mutable {
        if (guard)
            QMetaObject::invokeMethod(guard.data(), [fn, done]() mutable { fn(done); }, Qt::QueuedConnection);
    });
}

} // namespace

SmartScanViewModel::SmartScanViewModel(QObject *parent)
    : SmartScanViewModel(Services{}, parent)
{
}

SmartScanViewModel::SmartScanViewModel(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_explainer(new AIRecommendation(this))
    , m_list(std::make_unique<SmartScanListModel>(this))
{
    m_emptyTrash = new EmptyTrashConfirmation({m_services.measureTrash, m_services.emptyTrash}, this);
    connect(&AISettings::shared(), &AISettings::aiEnabledChanged, this, &SmartScanViewModel::aiEnabledChanged);
    // A service the caller left empty gets the real implementation here; one that was passed in is
    // kept.
    if (!m_services.scan)
        m_services.scan = [] { return FileScanner::scan(); };
    if (!m_services.homeFree)
        m_services.homeFree = [] {
            // Runs on a pool thread. A volume that can't be read gives nullopt, not 0, so that
            // "unknown" is not taken for a full disk.
            return QtConcurrent::run([]() -> std::optional<qint64> {
                const auto volume = VolumeInfo::read(Folders::home());
                return volume ? std::optional<qint64>(volume->freeBytes) : std::nullopt;
            });
        };
    m_cleanStatus = LocalizedText(QStringLiteral("smart.clean.cleaning"));
    // Group order follows the category names of the current language.
    m_groupLanguage = currentLanguage();
    // Connected to two signals that may both report one language switch. The comparison lets the
    // first do the work and makes the second a no-op. The findings stay as they are; only the
    // groups are put in a new order.
    const auto follow = [this] {
        if (currentLanguage() == m_groupLanguage)
            return;
        m_groupLanguage = currentLanguage();
        regroup();
        Q_EMIT itemsChanged();
    };
    connect(Texts::shared(), &Texts::languageChanged, this, follow);
    connect(&AppSettings::shared(), &AppSettings::languageChanged, this, follow);
    // The last clean's note, the cleaning line and the assistant's recommendation (an
    // error's words) are kept as keys and figures: they read in the new language.
    connect(Texts::shared(), &Texts::languageChanged, this, [this] {
        if (m_cleanNote)
            Q_EMIT cleanNoteChanged();
        Q_EMIT cleanStatusChanged();
        if (m_aiRecommendation)
            Q_EMIT aiRecommendationChanged();
    });

    if (demoMode()) {
        const QString scene = DemoMode::scene();
        const bool scanning = scene == QLatin1String("scanning") || scene == QLatin1String("video-scan");
        applyDemo(scanning);
        // Set directly and without stateChanged, as nobody can be connected while the object is
        // still being constructed.
        m_state = scanning ? State::scanning : State::ready;
        if (scene == QLatin1String("video-scan"))
            scheduleVideoScene();
    }
}

SmartScanViewModel::~SmartScanViewModel() = default;

void SmartScanViewModel::registerModule(std::function<QList<ScanItem>(bool scanning)> demoItems,
                                        std::function<QSet<QString>(const QList<ScanItem> &)> demoSafeIDs)
{
    // The lambda keeps copies of both suppliers, so every view model the registry creates gets
    // them, however often it is called.
    ViewModelRegistry::registerFactory(Module::smartScan, [demoItems, demoSafeIDs](QObject *parent) -> QObject * {
        Services services;
        services.demoItems = demoItems;
        services.demoSafeIDs = demoSafeIDs;
        return new SmartScanViewModel(std::move(services), parent);
    });
}

bool SmartScanViewModel::demoMode() const
{
    return DemoMode::isOn();
}

QString SmartScanViewModel::stateName() const
{
    switch (m_state) {
    case State::idle: return QStringLiteral("idle");
    case State::scanning: return QStringLiteral("scanning");
    case State::ready: return QStringLiteral("ready");
    case State::cleaning: return QStringLiteral("cleaning");
    case State::done: return QStringLiteral("done");
    }
    return {};
}

QString SmartScanViewModel::lastCleanModeName() const
{
    switch (m_lastCleanMode) {
    case CleanMode::trash: return QStringLiteral("trash");
    case CleanMode::permanent: return QStringLiteral("permanent");
    case CleanMode::shred: return QStringLiteral("shred");
    }
    return {};
}

// ---- State -------------------------------------------------------------------------

void SmartScanViewModel::setState(State state, qint64 removedBytes, int removedCount, qint64 purgedBytes,
                                  int purgedCount)
{
    // State and figures are compared, stored and announced as one. A second clean that also ends
    // in `done` but with other figures is therefore still announced, and a listener doesn't see a
    // new state beside old figures.
    if (m_state == state && m_removedBytes == removedBytes && m_removedCount == removedCount
        && m_purgedBytes == purgedBytes && m_purgedCount == purgedCount)
        return;
    m_state = state;
    m_removedBytes = removedBytes;
    m_removedCount = removedCount;
    m_purgedBytes = purgedBytes;
    m_purgedCount = purgedCount;
    Q_EMIT stateChanged();
}

void SmartScanViewModel::setItems(QList<ScanItem> items)
{
    // The selection is left alone: ids without an item stay in m_selected but add nothing to the
    // counts. Callers that drop items set the selection afterwards.
    m_items = std::move(items);
    regroup();
    Q_EMIT itemsChanged();
}

void SmartScanViewModel::setSelectedItemIDs(const QSet<QString> &ids)
{
    if (ids == m_selected)
        return;
    m_selected = ids;
    // Recounted before the signal, so listeners that read the sizes find them matching the new
    // selection.
    recountSelection();
    Q_EMIT selectionChanged();
}

void SmartScanViewModel::setAiSelectedCategories(const QStringList &names)
{
    if (names == m_aiSelected)
        return;
    m_aiSelected = names;
    // The rows compute their AI mark from m_aiSelected when asked, so they must be told to read it
    // again.
    m_list->selectionChanged();
    Q_EMIT aiSelectedCategoriesChanged();
}

void SmartScanViewModel::setCleanStatus(const LocalizedText &text)
{
    if (text == m_cleanStatus)
        return;
    m_cleanStatus = text;
    Q_EMIT cleanStatusChanged();
}

std::optional<QString> SmartScanViewModel::cleanNote() const
{
    if (!m_cleanNote)
        return std::nullopt;
    QStringList texts;
    // The sentences are turned into text at each call, which is what lets a kept note follow a
    // language change. nullopt means no note at all.
    for (const LocalizedText &sentence : *m_cleanNote)
        texts.append(sentence.text());
    return texts.join(QLatin1Char(' '));
}

void SmartScanViewModel::setCleanNote(const std::optional<QList<LocalizedText>> &note)
{
    if (note == m_cleanNote)
        return;
    m_cleanNote = note;
    Q_EMIT cleanNoteChanged();
}

void SmartScanViewModel::setLastCleanMode(CleanMode mode)
{
    if (mode == m_lastCleanMode)
        return;
    m_lastCleanMode = mode;
    Q_EMIT lastCleanModeChanged();
}

// ---- Grouping and sizes ---------------------------------------------------------------

void SmartScanViewModel::regroup()
{
    // Groups, index, totals and sizes come from one pass and are replaced together, since the
    // totals and the index refer to positions in m_groups.
    SmartScanGrouping grouping = SmartScanGrouping::of(m_items);
    m_groups = std::move(grouping.groups);
    m_groupOfItem = std::move(grouping.groupOfItem);
    m_groupTotals = std::move(grouping.groupTotals);
    m_totalSize = grouping.totalSize;
    m_safeSize = grouping.safeSize;
    // The rows are rebuilt in the same step as the groups they point into: announcing a
    // selection change first would have the view read rows of groups that are gone.
    recountSelection(false);
    m_list->rebuild();
}

void SmartScanViewModel::recountSelection(bool announce)
{
    // Needs m_groups to be current. `announce` is false when the caller rebuilds the rows right
    // after.
    SmartScanSelectionCount count = SmartScanSelectionCount::of(m_groups, m_selected);
    m_groupSelected = std::move(count.groupSelected);
    m_selectedSize = count.selectedSize;
    m_selectedTrashSize = count.selectedTrashSize;
    m_selectedTrashCount = count.selectedTrashCount;
    if (announce)
        m_list->selectionChanged();
}

qint64 SmartScanViewModel::maxGroupBytes() const
{
    qint64 most = 0;
    for (qint64 total : m_groupTotals)
        most = std::max(most, total);
    // Without groups the answer is 1. Groups that all hold 0 bytes still give 0, so a caller that
    // divides by this needs its own lower bound.
    return m_groupTotals.isEmpty() ? 1 : most;
}

QVariantList SmartScanViewModel::groupSummaries() const
{
    QVariantList out;
    // m_groupTotals has one entry per group in the same order, so one index serves both.
    for (int g = 0; g < m_groups.size(); ++g)
        out.append(QVariantMap{{QStringLiteral("category"), m_groups[g].category.rawValue()},
                               {QStringLiteral("count"), int(m_groups[g].items.size())},
                               {QStringLiteral("total"), double(m_groupTotals[g])}});
    return out;
}

namespace {

// Saved application state and device backups have no counterpart on this system: the
// scan looks only at their own folders below the home folder, which a Linux home does
// not hold. The start screen lists them only where such a folder is there.
bool hasSomethingBehind(const ScanCategory &category)
{
    // Stays null for a category that isn't tied to a single folder; such a category is always
    // listed.
    const char *onlyFolder = nullptr;
    if (category.value() == ScanCategory::appState)
        onlyFolder = "Library/Saved Application State";
    else if (category.value() == ScanCategory::iosBackups)
        onlyFolder = "Library/Application Support/MobileSync/Backup";
    return !onlyFolder || QFileInfo(Folders::home() + QLatin1Char('/') + QLatin1String(onlyFolder)).isDir();
}

} // namespace

QVariantList SmartScanViewModel::categoryTable() const
{
    QVariantList out;
    // Goes through all categories, whether or not the last scan found anything in them. `warning`
    // is a yes or no here, while the list model's role of that name holds the text.
    for (const ScanCategory &c : ScanCategory::allCases()) {
        if (!hasSomethingBehind(c))
            continue;
        const QString glyph = c.icon();
        out.append(QVariantMap{{QStringLiteral("category"), c.rawValue()},
                               {QStringLiteral("name"), c.name()},
                               {QStringLiteral("description"), c.description()},
                               {QStringLiteral("icon"), glyph},
                               {QStringLiteral("warning"), c.hasWarning()}});
    }
    return out;
}

QString SmartScanViewModel::scanSummary() const
{
    return SmartScanAssistantText::scanSummary(m_items, m_groups, m_groupTotals);
}

// ---- Scan and selection -----------------------------------------------------------------

void SmartScanViewModel::scan()
{
    // The demo has its samples at once, so it goes straight to `ready` without passing through
    // `scanning`.
    if (demoMode()) {
        applyDemo(false);
        setState(State::ready);
        return;
    }
    // Old findings, selection and recommendation go before the scan starts, so nothing outdated
    // can be picked meanwhile. Emptying the list also closes all open groups.
    setItems({});
    setSelectedItemIDs({});
    setAiRecommendation(std::nullopt);
    setState(State::scanning);
    // Scans are not serialised: each one, when it returns, replaces the findings, so
    // the scan that finishes last wins.
    whenDone(this, m_services.scan(), [this](QFuture<QList<ScanItem>> done) {
        // A scan given up on the way gives no result: it found nothing.
        setItems(done.resultCount() > 0 ? done.result() : QList<ScanItem>());
        // Cleared once more because ids may have been selected since the scan began, for instance
        // from the result of another scan.
        setSelectedItemIDs({});
        setState(State::ready);
        MemoryRelease::soon(); // what the scanners' walks used is free now
    });
}

void SmartScanViewModel::selectAll()
{
    // Builds a new set instead of adding to the old one: an item not marked safe that was picked
    // by hand is dropped from the selection.
    QSet<QString> ids;
    ids.reserve(m_items.size());
    for (const ScanItem &item : std::as_const(m_items))
        if (item.isSafeToDelete)
            ids.insert(item.id);
    setSelectedItemIDs(ids);
}

void SmartScanViewModel::toggle(ScanCategory category)
{
    const auto group = std::find_if(m_groups.cbegin(), m_groups.cend(),
                                     [category](const CategoryGroup &g) { return g.category == category; });
    if (group == m_groups.cend() || group->items.isEmpty())
        return;
    // A partly selected group is completed, and only a full one is cleared: 3 of 5 becomes 5 of 5,
    // and the next call makes it 0. Unlike selectAll() this includes items not marked safe.
    const bool all = m_groupSelected.value(int(group - m_groups.cbegin())) == group->items.size();
    // Changed on a copy and set once, so a large group causes one recount and one signal.
    QSet<QString> ids = m_selected;
    for (const ScanItem &item : group->items) {
        if (all)
            ids.remove(item.id);
        else
            ids.insert(item.id);
    }
    setSelectedItemIDs(ids);
}

void SmartScanViewModel::toggle(const ScanItem &item)
{
    QSet<QString> ids = m_selected;
    // remove() returns false if the id wasn't selected, which is the case where it has to be
    // added.
    if (!ids.remove(item.id))
        ids.insert(item.id);
    setSelectedItemIDs(ids);
}

void SmartScanViewModel::toggleCategory(const QString &raw)
{
    if (const auto category = ScanCategory::fromRawValue(raw))
        toggle(*category);
}

void SmartScanViewModel::toggleItem(const QString &id)
{
    // toggle() reads nothing but the id, so an otherwise empty item will do.
    ScanItem item;
    item.id = id;
    toggle(item);
}

// ---- Cleaning ---------------------------------------------------------------------------

void SmartScanViewModel::clean(bool permanently)
{
    startClean(permanently ? CleanMode::permanent : CleanMode::trash);
}

void SmartScanViewModel::shred()
{
    startClean(CleanMode::shred);
}

bool SmartScanViewModel::startClean(CleanMode mode)
{
    // Turns a clean away while a scan or another clean is running. The result tells whether a
    // clean was started, not whether it succeeded.
    if (m_state != State::ready && m_state != State::done)
        return false;
    // Must come before finishDemoClean(), which reads the mode from the member. It also changes if
    // there turns out to be nothing to clean.
    setLastCleanMode(mode);
    auto run = std::make_shared<SmartScanCleanRun>();
    run->mode = mode;
    // Read before anything is moved, so it describes the Trash as it was ahead of this clean.
    run->countedInTrash = TrashUndo::countedTrashItems();
    // The targets are copies, so later changes to the selection don't affect a running clean.
    // Protected paths are left out even if selected.
    for (const ScanItem &item : std::as_const(m_items))
        if (m_selected.contains(item.id) && !isProtectedPath(item.path))
            run->targets.append(item);
    if (run->targets.isEmpty())
        return false;
    if (demoMode()) {
        // The samples are not on this disk: nothing is removed, moved or recorded.
        finishDemoClean();
        return true;
    }
    run->label = QStringLiteral("module.Smart Scan");
    if (mode == CleanMode::shred) {
        qint64 total = 0;
        for (const ScanItem &item : std::as_const(run->targets))
            total += item.sizeBytes;
        // The callback can still fire when the view model is gone, hence the QPointer. The state
        // check drops a late report that would otherwise overwrite the status after the clean has
        // ended.
        QPointer<SmartScanViewModel> self(this);
        // At least 1, so that a selection of empty files doesn't give a total of 0.
        run->progress = std::make_shared<ShredProgress>(std::max<qint64>(total, 1), [self](qint64 written, qint64 all) {
            if (self && self->m_state == State::cleaning)
                self->setCleanStatus(LocalizedText(QStringLiteral("smart.clean.shreddingProgress"),
                                                   {LocalizedText::bytesArgument(written),
                                                    LocalizedText::bytesArgument(all)}));
        });
    }
    // Entered before the first background step; from here on the check at the top refuses another
    // clean.
    setState(State::cleaning);
    setCleanStatus(LocalizedText(mode == CleanMode::permanent ? QStringLiteral("smart.clean.deleting")
                             : mode == CleanMode::trash   ? QStringLiteral("smart.clean.trashing")
                                                          : QStringLiteral("smart.clean.preparingShred")));
    setCleanNote(std::nullopt);
    // The first removal waits for this reading, or the space it frees would already be part of the
    // "before" figure. If it can't be read, the clean goes on with nullopt.
    whenDone(this, m_services.homeFree(), [this, run](QFuture<std::optional<qint64>> read) {
        run->freeBefore = read.resultCount() > 0 ? read.result() : std::nullopt;
        cleanStep(run);
    });
    return true;
}

void SmartScanViewModel::cleanStep(std::shared_ptr<SmartScanCleanRun> run)
{
    // Handles one item and calls itself from the completion. With 2 targets it runs with index 0,
    // 1 and 2, and the last call only measures the free space again and finishes. Each call comes
    // from the event queue, so the stack doesn't grow with the number of items.
    const int n = int(run->targets.size());
    if (run->index >= n) {
        whenDone(this, m_services.homeFree(), [this, run](QFuture<std::optional<qint64>> read) {
            finishClean(run, read.resultCount() > 0 ? read.result() : std::nullopt);
        });
        return;
    }
    const ScanItem item = run->targets.at(run->index);
    const int i = run->index;
    QString key;
    switch (run->mode) {
    case CleanMode::permanent: key = QStringLiteral("smart.clean.deletingItem"); break;
    case CleanMode::trash: key = QStringLiteral("smart.clean.trashingItem"); break;
    case CleanMode::shred: key = QStringLiteral("smart.clean.shreddingItem"); break;
    }
    // A single item is named alone. Otherwise the key gets a suffix and a position counted from 1:
    // the second of 3 in trash mode uses "smart.clean.trashingItemProgress" with its name, 2 and
    // 3.
    if (n == 1)
        setCleanStatus(LocalizedText(key, {item.name}));
    else
        setCleanStatus(LocalizedText(key + QStringLiteral("Progress"), {item.name, i + 1, n}));

    // The worker gets copies of what it needs and never touches `run`, which is changed only in
    // the completion.
    const CleanMode mode = run->mode;
    const QString label = run->label;
    const std::shared_ptr<ShredProgress> progress = run->progress;
    // Every removal runs off the main thread and judges the item again as it lies now.
    QFuture<Removal> removal = QtConcurrent::run([item, mode, label, progress] {
        return SmartScanCleanRun::remove(item, mode, label, progress);
    });
    whenDone(this, removal, [this, run, item](QFuture<Removal> done) {
        // A removal that ended without a result counts as failed, so the item stays in the list.
        const Removal result = done.resultCount() > 0 ? done.result() : Removal::failed;
        run->account(item, result);
        // The next removal starts only after this one is accounted for; two never run at the same
        // time within one clean.
        run->index += 1;
        cleanStep(run);
    });
}

void SmartScanViewModel::finishClean(std::shared_ptr<SmartScanCleanRun> run, std::optional<qint64> freeAfter)
{
    // Leaves out what run->countedBytes and run->countedItems hold, so it isn't recorded twice.
    // With 500 bytes freed and 200 of them counted, 300 are recorded. The clamp keeps the result
    // between 0 and the freed amount: a counted 700 gives 0, not -200.
    const qint64 freed = run->freed - std::clamp<qint64>(run->countedBytes, 0, run->freed);
    const int removed = run->removed - std::clamp(run->countedItems, 0, run->removed);
    if (run->mode == CleanMode::trash)
        ProgressTracker::shared().record(freed, removed, run->label);
    else
        ProgressTracker::shared().record(freed, removed);
    // The note and the final state use the full figures, not the reduced ones that went to the
    // statistics.
    setCleanNote(SmartScanCleanRun::summarySentences(run->freed, run->removed, run->failed, run->freeBefore, freeAfter));
    // What could not be removed stays listed, so the user sees it and can try again;
    // what is no longer there leaves the list with what was removed.
    if (!run->removedIds.isEmpty() || !run->goneIds.isEmpty()) {
        QList<ScanItem> left;
        left.reserve(m_items.size());
        for (const ScanItem &item : std::as_const(m_items))
            if (!run->removedIds.contains(item.id) && !run->goneIds.contains(item.id))
                left.append(item);
        setItems(std::move(left));
    }
    setSelectedItemIDs({});
    // Comes after the list, the selection and the note, so whoever reacts to `done` finds them
    // final.
    setState(State::done, run->freed, run->removed, run->purgedBytes, run->purgedCount);
    playSound(QStringLiteral("Glass"));
    Q_EMIT cleanFinished();
}

QString SmartScanViewModel::summaryNote(qint64 freed, int removed, int failed, std::optional<qint64> freeBefore,
                                        std::optional<qint64> freeAfter)
{
    return SmartScanCleanRun::summaryNote(freed, removed, failed, freeBefore, freeAfter);
}

void SmartScanViewModel::emptyTrash()
{
    m_emptyTrash->ask();
}

void SmartScanViewModel::openAssistantSettings()
{
    // The window that shows this screen opens the settings when it sees the request.
    AppRouter::shared().setShowSettings(true);
}

// ---- Demo mode --------------------------------------------------------------------------

void SmartScanViewModel::applyDemo(bool scanning)
{
    QList<ScanItem> items = m_services.demoItems ? m_services.demoItems(scanning) : QList<ScanItem>();
    // The safe ids are worked out before the items are moved away. Without suppliers the demo
    // shows an empty list.
    const QSet<QString> safe = m_services.demoSafeIDs ? m_services.demoSafeIDs(items) : QSet<QString>();
    setItems(std::move(items));
    setSelectedItemIDs(safe);
}

void SmartScanViewModel::finishDemoClean()
{
    qint64 removed = 0;
    int count = 0;
    qint64 purged = 0;
    int purgedCount = 0;
    QList<ScanItem> left;
    for (const ScanItem &item : std::as_const(m_items)) {
        if (!m_selected.contains(item.id)) {
            left.append(item);
            continue;
        }
        // A Trash item cleaned in trash mode counts as removed and as purged: 100 bytes elsewhere
        // and 40 in the Trash give 140 bytes in 2 items removed, and 40 bytes in 1 item purged.
        removed += item.sizeBytes;
        ++count;
        if (m_lastCleanMode == CleanMode::trash && item.category == ScanCategory::trash) {
            purged += item.sizeBytes;
            ++purgedCount;
        }
    }
    setItems(std::move(left));
    setSelectedItemIDs({});
    setCleanNote(std::nullopt);
    setState(State::done, removed, count, purged, purgedCount);
}

// Nothing of this touches a file or reaches the statistics: the samples are not on this disk.
void SmartScanViewModel::scheduleVideoScene()
{
    // All three timers start now, so the delays count from the same moment and not from one
    // another.
    Timers::singleShot(demoReadyMs, this, [this] {
        applyDemo(false);
        setState(State::ready);
    });
    Timers::singleShot(demoCleaningMs, this, [this] {
        setState(State::cleaning);
        setCleanStatus(LocalizedText(QStringLiteral("smart.clean.trashing")));
    });
    Timers::singleShot(demoDoneMs, this, [this] {
        // Read before the items and the selection are replaced below, which sets both back to
        // zero.
        const qint64 removed = m_selectedSize;
        const int count = int(m_selected.size());
        QList<ScanItem> left;
        for (const ScanItem &item : std::as_const(m_items))
            if (!m_selected.contains(item.id))
                left.append(item);
        setItems(std::move(left));
        setSelectedItemIDs({});
        setState(State::done, removed, count);
    });
}

// ---- The assistant's recommendation -----------------------------------------------------

bool SmartScanViewModel::aiEnabled() const
{
    return AISettings::shared().aiEnabled();
}

QString SmartScanViewModel::aiSystemPrompt()
{
    return SmartScanAssistantText::systemPrompt();
}

QString SmartScanViewModel::aiUserMessage() const
{
    return SmartScanAssistantText::userMessage(scanSummary());
}

QString SmartScanViewModel::stripDeleteLines(const QString &answer)
{
    return SmartScanAssistantText::stripDeleteLines(answer);
}

void SmartScanViewModel::applyDeleteLine(const QString &answer)
{
    // Without a DELETE line no category is named, and nothing is selected.
    const QSet<QString> named = SmartScanAssistantText::deleteLineNames(answer);

    // The new ids are gathered apart from m_selected, so an answer that matches nothing leaves the
    // user's own selection as it was, and one that matches replaces it.
    QSet<QString> ids;
    QSet<QString> categoryNames;
    for (const ScanItem &item : std::as_const(m_items)) {
        // Backups and AI data are never safe to delete, whatever the answer says.
        if (!item.isSafeToDelete)
            continue;
        const QString localizedName = item.category.name();
        // The answer may use the translated name or the raw value; either is enough, and capitals
        // don't matter.
        if (named.contains(localizedName.toLower()) || named.contains(item.category.rawValue().toLower())) {
            ids.insert(item.id);
            categoryNames.insert(localizedName);
        }
    }
    if (ids.isEmpty())
        return;
    setSelectedItemIDs(ids);
    // A QSet has no fixed order. Sorting makes equal choices equal lists, so that
    // setAiSelectedCategories() can recognise one that hasn't changed.
    QStringList sorted(categoryNames.cbegin(), categoryNames.cend());
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    setAiSelectedCategories(sorted);
}

void SmartScanViewModel::askAI()
{
    if (m_items.isEmpty())
        return;
    // Each request remembers its number. If request 1 is still open when request 2 starts, its
    // answer finds 1 != 2 and is ignored; it doesn't end the loading state either, since request 2
    // is still waiting.
    const int generation = ++m_aiGeneration;
    setLoadingAI(true);
    setAiRecommendation(std::nullopt);

    AISettings &settings = AISettings::shared();
    const QList<ChatMessage> messages{ChatMessage::make(QStringLiteral("user"), aiUserMessage())};
    ChatCall *call = sendChat(messages, aiSystemPrompt(), settings);
    // Noted when the question is sent, so switching the provider before the answer arrives doesn't
    // change how it is treated.
    const bool onDevice = settings.provider() == AIProviderType::apple;
    connect(call, &ChatCall::finished, this, [this, generation, onDevice](const ChatOutcome &outcome) {
        // Only the newest request's answer is shown, applied and booked.
        if (generation != m_aiGeneration)
            return;
        if (!outcome.ok()) {
            // The error is kept as a key with its argument, so it can be shown again in another
            // language. The selection isn't touched.
            setAiRecommendation(
                LocalizedText(QStringLiteral("ai.error.prefix"), {outcome.error().description().asArgument()}));
            setLoadingAI(false);
            return;
        }
        const ChatResult &result = outcome.result();
        // Only the shown text loses its DELETE lines. applyDeleteLine() below gets the full
        // answer, as it reads the category names from those lines.
        setAiRecommendation(LocalizedText::plain(stripDeleteLines(result.text)));
        // The on-device model's answers are shown but select nothing.
        if (!onDevice)
            applyDeleteLine(result.text);
        AISettings::shared().recordUsage(result.usage);
        setLoadingAI(false);
    });
}

QString SmartScanViewModel::categoryExplanationText() const
{
    return SmartScanAssistantText::categoryExplanationText();
}

void SmartScanViewModel::explainCategories()
{
    // Goes through its own AIRecommendation object, so it neither replaces the recommendation from
    // askAI() nor outdates a request that is still open.
    m_explainer->recommend(categoryExplanationText(), localized(QStringLiteral("smart.explain.instruction")));
}

void SmartScanViewModel::setAiRecommendation(const std::optional<LocalizedText> &text)
{
    if (text == m_aiRecommendation)
        return;
    m_aiRecommendation = text;
    Q_EMIT aiRecommendationChanged();
}

void SmartScanViewModel::setLoadingAI(bool loading)
{
    if (loading == m_isLoadingAI)
        return;
    m_isLoadingAI = loading;
    Q_EMIT isLoadingAIChanged();
}
