#include "modules/smartscan/SmartScanViewModel.h"

#include "assistant/AIRecommendation.h"
#include "assistant/AISettings.h"
#include "assistant/ChatService.h"
#include "navigation/AppRouter.h"
#include "navigation/ViewModelRegistry.h"
#include "engine/FileRemoval.h"
#include "engine/FileScanner.h"
#include "engine/ProgressTracker.h"
#include "engine/ProtectedPaths.h"
#include "engine/ShredProgress.h"
#include "engine/Shredder.h"
#include "engine/TrashUndo.h"
#include "engine/TrashUsage.h"
#include "engine/VolumeInfo.h"
#include "modules/smartscan/SmartScanListModel.h"
#include "platform/Folders.h"
#include "platform/Timers.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settings/ByteCount.h"
#include "settings/DemoMode.h"
#include "settings/Localization.h"
#include "settings/SystemServices.h"
#include "settings/Texts.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The free space past which the volume is said to lag behind what was removed.
constexpr qint64 delayMarginBytes = 200'000'000;

enum class Removal { removed, failed, gone };

// Nothing lies at `path` any more (nor at a folder on its way). A link counts as there.
bool pathIsGone(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
        return false;
    return errno == ENOENT || errno == ENOTDIR;
}

// Runs `fn` with the finished future on `context`'s thread, always through its event
// queue (never inside the call that started the work), and not at all once `context`
// is gone.
template <class T, class F>
void whenDone(QObject *context, QFuture<T> future, F fn)
{
    QPointer<QObject> guard(context);
    future.then([guard, fn](QFuture<T> done) mutable {
        if (guard)
            QMetaObject::invokeMethod(guard.data(), [fn, done]() mutable { fn(done); }, Qt::QueuedConnection);
    });
}

} // namespace

struct SmartScanViewModel::CleanRun
{
    CleanMode mode = CleanMode::trash;
    QList<ScanItem> targets;
    std::optional<qint64> freeBefore;
    qint64 freed = 0;
    int removed = 0;
    int failed = 0;
    qint64 purgedBytes = 0;
    int purgedCount = 0;
    int index = 0;
    QSet<QString> removedIds;
    QSet<QString> goneIds; // failed, and the path no longer exists
    // Trash items whose bytes the statistics counted when a clean moved them there, and
    // what of this run's figures they make: it is not counted again.
    QSet<QString> countedInTrash;
    qint64 countedBytes = 0;
    int countedItems = 0;
    QString label;
    std::shared_ptr<ShredProgress> progress;
};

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
    if (!m_services.scan)
        m_services.scan = [] { return FileScanner::scan(); };
    if (!m_services.homeFree)
        m_services.homeFree = [] {
            return QtConcurrent::run([]() -> std::optional<qint64> {
                const auto volume = VolumeInfo::read(Folders::home());
                return volume ? std::optional<qint64>(volume->freeBytes) : std::nullopt;
            });
        };
    m_cleanStatus = localized(QStringLiteral("smart.clean.cleaning"));
    // Group order follows the category names of the current language.
    m_groupLanguage = currentLanguage();
    const auto follow = [this] {
        if (currentLanguage() == m_groupLanguage)
            return;
        m_groupLanguage = currentLanguage();
        regroup();
        Q_EMIT itemsChanged();
    };
    connect(Texts::shared(), &Texts::languageChanged, this, follow);
    connect(&AppSettings::shared(), &AppSettings::languageChanged, this, follow);

    if (demoMode()) {
        const QString scene = DemoMode::scene();
        const bool scanning = scene == QLatin1String("scanning") || scene == QLatin1String("video-scan");
        applyDemo(scanning);
        m_state = scanning ? State::scanning : State::ready;
        if (scene == QLatin1String("video-scan"))
            scheduleVideoScene();
    }
}

SmartScanViewModel::~SmartScanViewModel() = default;

void SmartScanViewModel::registerModule(std::function<QList<ScanItem>(bool scanning)> demoItems,
                                        std::function<QSet<QString>(const QList<ScanItem> &)> demoSafeIDs)
{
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
    m_items = std::move(items);
    regroup();
    Q_EMIT itemsChanged();
}

void SmartScanViewModel::setSelectedItemIDs(const QSet<QString> &ids)
{
    if (ids == m_selected)
        return;
    m_selected = ids;
    recountSelection();
    Q_EMIT selectionChanged();
}

void SmartScanViewModel::setAiSelectedCategories(const QStringList &names)
{
    if (names == m_aiSelected)
        return;
    m_aiSelected = names;
    m_list->selectionChanged();
    Q_EMIT aiSelectedCategoriesChanged();
}

void SmartScanViewModel::setCleanStatus(const QString &text)
{
    if (text == m_cleanStatus)
        return;
    m_cleanStatus = text;
    Q_EMIT cleanStatusChanged();
}

void SmartScanViewModel::setCleanNote(const std::optional<QString> &note)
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
    QHash<ScanCategory::Value, int> slot;
    QList<CategoryGroup> groups;
    m_totalSize = 0;
    m_safeSize = 0;
    for (const ScanItem &item : std::as_const(m_items)) {
        auto it = slot.constFind(item.category.value());
        if (it == slot.constEnd()) {
            it = slot.insert(item.category.value(), int(groups.size()));
            groups.append(CategoryGroup{item.category, {}});
        }
        groups[*it].items.append(item);
        m_totalSize += item.sizeBytes;
        if (item.isSafeToDelete)
            m_safeSize += item.sizeBytes;
    }
    for (CategoryGroup &group : groups)
        std::stable_sort(group.items.begin(), group.items.end(),
                         [](const ScanItem &a, const ScanItem &b) { return a.sizeBytes > b.sizeBytes; });
    // Ordinal comparison of the names: capitals before small letters.
    QHash<ScanCategory::Value, QString> names;
    for (const CategoryGroup &group : std::as_const(groups))
        names.insert(group.category.value(), group.category.name());
    std::stable_sort(groups.begin(), groups.end(), [&names](const CategoryGroup &a, const CategoryGroup &b) {
        return names.value(a.category.value()) < names.value(b.category.value());
    });
    m_groups = std::move(groups);

    m_groupOfItem.clear();
    m_groupOfItem.reserve(m_items.size());
    m_groupTotals.clear();
    for (int g = 0; g < m_groups.size(); ++g) {
        qint64 total = 0;
        for (const ScanItem &item : std::as_const(m_groups[g].items)) {
            m_groupOfItem.insert(item.id, g);
            total += item.sizeBytes;
        }
        m_groupTotals.append(total);
    }
    // The rows are rebuilt in the same step as the groups they point into: announcing a
    // selection change first would have the view read rows of groups that are gone.
    recountSelection(false);
    m_list->rebuild();
}

void SmartScanViewModel::recountSelection(bool announce)
{
    m_groupSelected = QList<int>(m_groups.size(), 0);
    m_selectedSize = 0;
    m_selectedTrashSize = 0;
    m_selectedTrashCount = 0;
    if (!m_selected.isEmpty()) {
        for (int g = 0; g < m_groups.size(); ++g) {
            int count = 0;
            const bool inTrash = m_groups[g].category == ScanCategory::trash;
            for (const ScanItem &item : std::as_const(m_groups[g].items)) {
                if (m_selected.contains(item.id)) {
                    ++count;
                    m_selectedSize += item.sizeBytes;
                    if (inTrash) {
                        ++m_selectedTrashCount;
                        m_selectedTrashSize += item.sizeBytes;
                    }
                }
            }
            m_groupSelected[g] = count;
        }
    }
    if (announce)
        m_list->selectionChanged();
}

qint64 SmartScanViewModel::maxGroupBytes() const
{
    qint64 most = 0;
    for (qint64 total : m_groupTotals)
        most = std::max(most, total);
    return m_groupTotals.isEmpty() ? 1 : most;
}

QVariantList SmartScanViewModel::groupSummaries() const
{
    QVariantList out;
    for (int g = 0; g < m_groups.size(); ++g)
        out.append(QVariantMap{{QStringLiteral("category"), m_groups[g].category.rawValue()},
                               {QStringLiteral("count"), int(m_groups[g].items.size())},
                               {QStringLiteral("total"), double(m_groupTotals[g])}});
    return out;
}

QVariantList SmartScanViewModel::categoryTable() const
{
    QVariantList out;
    for (const ScanCategory &c : ScanCategory::allCases()) {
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
    if (m_items.isEmpty())
        return localized(QStringLiteral("smart.noScan"));
    QStringList lines;
    for (int g = 0; g < m_groups.size(); ++g) {
        const CategoryGroup &group = m_groups[g];
        const bool safe = std::all_of(group.items.cbegin(), group.items.cend(),
                                      [](const ScanItem &i) { return i.isSafeToDelete; });
        lines.append(QStringLiteral("%1: %2 %3, %4 — %5")
                         .arg(group.category.name())
                         .arg(group.items.size())
                         .arg(group.items.size() == 1 ? QStringLiteral("item") : QStringLiteral("items"))
                         .arg(byteCountText(m_groupTotals[g]),
                              safe ? QStringLiteral("safe to clean") : QStringLiteral("keep, user data")));
    }
    return lines.join(QLatin1Char('\n'));
}

// ---- Scan and selection -----------------------------------------------------------------

void SmartScanViewModel::scan()
{
    if (demoMode()) {
        applyDemo(false);
        setState(State::ready);
        return;
    }
    setItems({});
    setSelectedItemIDs({});
    setAiRecommendation(std::nullopt);
    setState(State::scanning);
    // Scans are not serialised: each one, when it returns, replaces the findings, so
    // the scan that finishes last wins.
    whenDone(this, m_services.scan(), [this](QFuture<QList<ScanItem>> done) {
        // A scan given up on the way gives no result: it found nothing.
        setItems(done.resultCount() > 0 ? done.result() : QList<ScanItem>());
        setSelectedItemIDs({});
        setState(State::ready);
    });
}

void SmartScanViewModel::selectAll()
{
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
    const bool all = m_groupSelected.value(int(group - m_groups.cbegin())) == group->items.size();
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
    if (m_state != State::ready && m_state != State::done)
        return false;
    setLastCleanMode(mode);
    auto run = std::make_shared<CleanRun>();
    run->mode = mode;
    run->countedInTrash = TrashUndo::countedTrashItems();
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
    run->label = localized(QStringLiteral("module.Smart Scan"));
    if (mode == CleanMode::shred) {
        qint64 total = 0;
        for (const ScanItem &item : std::as_const(run->targets))
            total += item.sizeBytes;
        QPointer<SmartScanViewModel> self(this);
        run->progress = std::make_shared<ShredProgress>(std::max<qint64>(total, 1), [self](qint64 written, qint64 all) {
            if (self && self->m_state == State::cleaning)
                self->setCleanStatus(localized(QStringLiteral("smart.clean.shreddingProgress"),
                                               {byteCountText(written), byteCountText(all)}));
        });
    }
    setState(State::cleaning);
    setCleanStatus(localized(mode == CleanMode::permanent ? QStringLiteral("smart.clean.deleting")
                             : mode == CleanMode::trash   ? QStringLiteral("smart.clean.trashing")
                                                          : QStringLiteral("smart.clean.preparingShred")));
    setCleanNote(std::nullopt);
    whenDone(this, m_services.homeFree(), [this, run](QFuture<std::optional<qint64>> read) {
        run->freeBefore = read.resultCount() > 0 ? read.result() : std::nullopt;
        cleanStep(run);
    });
    return true;
}

void SmartScanViewModel::cleanStep(std::shared_ptr<CleanRun> run)
{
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
    if (n == 1)
        setCleanStatus(localized(key, {item.name}));
    else
        setCleanStatus(localized(key + QStringLiteral("Progress"), {item.name, i + 1, n}));

    const CleanMode mode = run->mode;
    const QString label = run->label;
    const std::shared_ptr<ShredProgress> progress = run->progress;
    // Every removal runs off the main thread and judges the item again as it lies now.
    QFuture<Removal> removal = QtConcurrent::run([item, mode, label, progress]() -> Removal {
        const bool ok = [&] {
            if (isProtectedPath(item.path))
                return false;
            if (mode == CleanMode::shred)
                return secureShred(item.path, progress.get()).ok();
            if (mode == CleanMode::permanent || item.category == ScanCategory::trash) {
                if (!FileRemoval::deleteWithoutFollowing(item.path))
                    return false;
                // An item deleted from a Trash takes its information file along.
                const QFileInfo removed(item.path);
                if (item.category == ScanCategory::trash && removed.dir().dirName() == QLatin1String("files")) {
                    const QString info = removed.dir().absolutePath() + QStringLiteral("/../info/")
                                         + removed.fileName() + QStringLiteral(".trashinfo");
                    if (!isProtectedPath(info))
                        QFile::remove(QDir::cleanPath(info));
                }
                return true;
            }
            return TrashUndo::moveToTrash(item.path, label);
        }();
        if (ok)
            return Removal::removed;
        // An item inside a folder removed before it went with that folder.
        return pathIsGone(item.path) ? Removal::gone : Removal::failed;
    });
    whenDone(this, removal, [this, run, item](QFuture<Removal> done) {
        const Removal result = done.resultCount() > 0 ? done.result() : Removal::failed;
        if (result == Removal::removed) {
            run->freed += item.sizeBytes;
            run->removed += 1;
            if (item.category == ScanCategory::trash && run->countedInTrash.contains(QDir::cleanPath(item.path))) {
                run->countedBytes += item.sizeBytes;
                run->countedItems += 1;
            }
            run->removedIds.insert(item.id);
            // What lay in the Trash already was deleted, not moved.
            if (run->mode == CleanMode::trash && item.category == ScanCategory::trash) {
                run->purgedBytes += item.sizeBytes;
                run->purgedCount += 1;
            }
        } else if (result == Removal::gone) {
            // Its bytes were counted with the folder that held it.
            run->goneIds.insert(item.id);
        } else {
            run->failed += 1;
        }
        run->index += 1;
        cleanStep(run);
    });
}

void SmartScanViewModel::finishClean(std::shared_ptr<CleanRun> run, std::optional<qint64> freeAfter)
{
    const qint64 freed = run->freed - std::clamp<qint64>(run->countedBytes, 0, run->freed);
    const int removed = run->removed - std::clamp(run->countedItems, 0, run->removed);
    if (run->mode == CleanMode::trash)
        ProgressTracker::shared().record(freed, removed, run->label);
    else
        ProgressTracker::shared().record(freed, removed);
    setCleanNote(summaryNote(run->freed, run->removed, run->failed, run->freeBefore, freeAfter));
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
    setState(State::done, run->freed, run->removed, run->purgedBytes, run->purgedCount);
    playSound(QStringLiteral("Glass"));
    Q_EMIT cleanFinished();
}

QString SmartScanViewModel::summaryNote(qint64 freed, int removed, int failed, std::optional<qint64> freeBefore,
                                        std::optional<qint64> freeAfter)
{
    QStringList sentences;
    sentences.append(localized(QStringLiteral("smart.summary.removed"), {byteCountText(freed), removed}));
    // Without both readings of the volume nothing can be said about the free space.
    const bool known = freeBefore && freeAfter;
    const qint64 gain = known ? *freeAfter - *freeBefore : 0;
    if (known)
        sentences.append(localized(QStringLiteral("smart.summary.free"), {byteCountText(std::max<qint64>(gain, 0))}));
    if (failed >= 1)
        sentences.append(localized(QStringLiteral("smart.summary.skipped"), {failed}));
    if (known && std::max<qint64>(gain, 0) + delayMarginBytes < freed)
        sentences.append(localized(QStringLiteral("smart.summary.delay")));
    return sentences.join(QLatin1Char(' '));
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
    Timers::singleShot(demoReadyMs, this, [this] {
        applyDemo(false);
        setState(State::ready);
    });
    Timers::singleShot(demoCleaningMs, this, [this] {
        setState(State::cleaning);
        setCleanStatus(localized(QStringLiteral("smart.clean.trashing")));
    });
    Timers::singleShot(demoDoneMs, this, [this] {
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

namespace {

// A line that, trimmed and lower-cased, begins with "delete:". A line that begins
// with markup ("**DELETE:**") is not one.
bool isDeleteLine(const QString &line)
{
    return line.trimmed().toLower().startsWith(QLatin1String("delete:"));
}

} // namespace

bool SmartScanViewModel::aiEnabled() const
{
    return AISettings::shared().aiEnabled();
}

QString SmartScanViewModel::aiSystemPrompt()
{
    return QStringLiteral(
        "You analyze disk-cleanup scan results and recommend what is safe to delete. For each category you "
        "recommend, briefly explain WHY it's safe \u2014 for example: caches and logs are rebuilt automatically and "
        "never contain logins, cookies, or documents; old installers (.deb, .AppImage, disk images) are safe because the app is already installed; "
        "browser caches are safe but clearing cookies or history logs you out. Never recommend deleting Device Backups "
        "or AI & App Data, and when in doubt recommend keeping. End your answer with a line that starts with "
        "'DELETE:' followed by a comma-separated list of the EXACT category names to delete (use only the category "
        "names from the data).");
}

QString SmartScanViewModel::aiUserMessage() const
{
    return QStringLiteral("Here are my scan results:\n\n") + scanSummary()
        + QStringLiteral("\n\nRecommend what's safe to remove, and end with a 'DELETE:' line listing the categories to delete.");
}

QString SmartScanViewModel::stripDeleteLines(const QString &answer)
{
    QStringList kept;
    for (const QString &line : answer.split(QLatin1Char('\n')))
        if (!isDeleteLine(line))
            kept.append(line);
    return kept.join(QLatin1Char('\n')).trimmed();
}

void SmartScanViewModel::applyDeleteLine(const QString &answer)
{
    const QStringList lines = answer.split(QLatin1Char('\n'));
    const auto found = std::find_if(lines.cbegin(), lines.cend(), isDeleteLine);
    if (found == lines.cend())
        return;
    QString rest = *found;
    rest.remove(QStringLiteral("delete:"), Qt::CaseInsensitive);
    rest.remove(QLatin1Char('*'));
    QSet<QString> named;
    for (const QString &part : rest.split(QLatin1Char(','))) {
        const QString name = part.trimmed().toLower();
        if (!name.isEmpty())
            named.insert(name);
    }

    QSet<QString> ids;
    QSet<QString> categoryNames;
    for (const ScanItem &item : std::as_const(m_items)) {
        // Backups and AI data are never safe to delete, whatever the answer says.
        if (!item.isSafeToDelete)
            continue;
        const QString localizedName = item.category.name();
        if (named.contains(localizedName.toLower()) || named.contains(item.category.rawValue().toLower())) {
            ids.insert(item.id);
            categoryNames.insert(localizedName);
        }
    }
    if (ids.isEmpty())
        return;
    setSelectedItemIDs(ids);
    QStringList sorted(categoryNames.cbegin(), categoryNames.cend());
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    setAiSelectedCategories(sorted);
}

void SmartScanViewModel::askAI()
{
    if (m_items.isEmpty())
        return;
    const int generation = ++m_aiGeneration;
    setLoadingAI(true);
    setAiRecommendation(std::nullopt);

    AISettings &settings = AISettings::shared();
    const QList<ChatMessage> messages{ChatMessage::make(QStringLiteral("user"), aiUserMessage())};
    ChatCall *call = sendChat(messages, aiSystemPrompt(), settings);
    const bool onDevice = settings.provider() == AIProviderType::apple;
    connect(call, &ChatCall::finished, this, [this, generation, onDevice](const ChatOutcome &outcome) {
        // Only the newest request's answer is shown, applied and booked.
        if (generation != m_aiGeneration)
            return;
        if (!outcome.ok()) {
            setAiRecommendation(localized(QStringLiteral("ai.error.prefix"), {outcome.error().errorDescription()}));
            setLoadingAI(false);
            return;
        }
        const ChatResult &result = outcome.result();
        setAiRecommendation(stripDeleteLines(result.text));
        // The on-device model's answers are shown but select nothing.
        if (!onDevice)
            applyDeleteLine(result.text);
        AISettings::shared().recordUsage(result.usage);
        setLoadingAI(false);
    });
}

QString SmartScanViewModel::categoryExplanationText() const
{
    QStringList lines;
    for (const ScanCategory &category : ScanCategory::allCases())
        lines.append(category.name() + QStringLiteral(": ") + category.description());
    return lines.join(QLatin1Char('\n'));
}

void SmartScanViewModel::explainCategories()
{
    m_explainer->recommend(categoryExplanationText(), localized(QStringLiteral("smart.explain.instruction")));
}

void SmartScanViewModel::setAiRecommendation(const std::optional<QString> &text)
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
