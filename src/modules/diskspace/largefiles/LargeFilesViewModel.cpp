/*
 * Runs searches for large or old files, holds the ticks and the filter and sort rules, and moves
 * files to the Trash. A search replaces the rows of the list model, from which the sorted model
 * feeds the screen. A move marks its paths in m_moving, works on a pool thread with copies of the
 * data, and posts its outcomes back to applyMoves, where the rows, ticks and statistics change.
 * Searches and moves may overlap: m_batchCount and m_removedPaths keep a search that began earlier
 * from bringing back files that have left since.
 */
#include "modules/diskspace/largefiles/LargeFilesViewModel.h"

#include "engine/FileScanner.h"
#include "settings/DemoMode.h"
#include "engine/ProgressTracker.h"
#include "engine/ProtectedPaths.h"
#include "engine/Reveal.h"
#include "engine/RemovalPlan.h"
#include "engine/RemovalService.h"
#include "engine/RemovalQuestion.h"
#include "engine/TrashUndo.h"
#include "engine/VolumeInfo.h"
#include "engine/TrashUsage.h"
#include "modules/diskspace/largefiles/LargeFilesListModel.h"
#include "navigation/ViewModelRegistry.h"
#include "platform/Clock.h"
#include "platform/FolderChooser.h"
#include "platform/Folders.h"
#include "platform/MemoryRelease.h"
#include "platform/ThreadHandOff.h"
#include "settings/ByteCount.h"
#include "settings/Localization.h"
#include "settings/RawNames.h"

#include <QCollator>
#include <QFile>
#include <QPointer>
#include <QDir>
#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <sys/stat.h>

namespace {

// Read in both directions, by rawValue and by modeFromRaw, so each name must stay unique.
const RawName<LargeFilesViewModel::Mode> modeNames[] = {
    {LargeFilesViewModel::Mode::largest, "Largest"},
    {LargeFilesViewModel::Mode::oldest, "Oldest"},
};

const RawName<LargeFilesViewModel::SortOption> sortNames[] = {
    {LargeFilesViewModel::SortOption::size, "Size"},
    {LargeFilesViewModel::SortOption::date, "Date"},
    {LargeFilesViewModel::SortOption::name, "Name"},
};

// total must not be negative, or the subtraction itself could overflow. With total 5 below the
// maximum, adding 10 gives the maximum; negative bytes add nothing.
qint64 saturatingAdd(qint64 total, qint64 bytes)
{
    bytes = std::max<qint64>(bytes, 0);
    return bytes > std::numeric_limits<qint64>::max() - total ? std::numeric_limits<qint64>::max() : total + bytes;
}

// "a comes before b" for an order; undated files count as the distant past.
LargeFilesSortedModel::Before comesBefore(LargeFilesViewModel::SortOption sort)
{
    using S = LargeFilesViewModel::SortOption;
    switch (sort) {
    case S::size:
        // The comparison is strict, as std::stable_sort and the proxy need: equal sizes come
        // before each other in neither direction.
        return [](const FoundFile &a, const FoundFile &b) { return a.sizeBytes > b.sizeBytes; };
    case S::date:
        return [](const FoundFile &a, const FoundFile &b) {
            auto ms = [](const FoundFile &f) {
                // The lowest value puts undated files last, since the newest come first.
                return f.modified && f.modified->isValid() ? f.modified->toMSecsSinceEpoch()
                                                           : std::numeric_limits<qint64>::min();
            };
            return ms(a) > ms(b);
        };
    case S::name: {
        // The function is copied around, and its copies share this one collator, so it is set up
        // once for each order and not for each comparison.
        auto collator = std::make_shared<QCollator>(localizationLocale());
        collator->setCaseSensitivity(Qt::CaseInsensitive);
        return [collator](const FoundFile &a, const FoundFile &b) { return collator->compare(a.name, b.name) < 0; };
    }
    }
    return {};
}

// The undo records keep the title's key: the name reads in the language in use.
QString trashLabel()
{
    return QStringLiteral("module.Large & Old Files");
}

} // namespace

// What the worker found out about one file, handed to applyMoves by value so that the two threads
// share no record.
struct LargeFilesViewModel::MoveOutcome
{
    FoundFile file;
    bool moved = false;
    bool gone = false; // the move failed, but nothing is left at the path (isGone)
    qint64 allocated = 0; // what the disk gets back, measured before the move
};

LargeFilesViewModel::LargeFilesViewModel(QObject *parent)
    : LargeFilesViewModel(defaultServices(), parent)
{
}

LargeFilesViewModel::LargeFilesViewModel(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_results(new LargeFilesListModel(this))
    , m_sorted(new LargeFilesSortedModel(m_results, this))
{
    // The rules are set before any row arrives, so the first results already appear in the chosen
    // order.
    applyRules();
    connect(m_results, &LargeFilesListModel::countChanged, this, [this] {
        emit resultsChanged();
        emit filteredChanged();
    });
}

void LargeFilesViewModel::registerModule()
{
    ViewModelRegistry::registerFactory(Module::largeFiles,
                                       [](QObject *parent) -> QObject * { return new LargeFilesViewModel(parent); });
}

// The functions through which the view model searches, moves, reveals and asks for folders. Each
// may be empty in a set passed to the other constructor: the callers test before they call.
LargeFilesViewModel::Services LargeFilesViewModel::defaultServices()
{
    Services s;
    s.find = [](const QString &folder, qint64 minimum, const std::optional<QDateTime> &before, int limit) {
        return FileScanner::largeFiles(folder, minimum, before, limit);
    };
    s.moveToTrash = [](const QString &path, const QString &label) { return TrashUndo::moveToTrash(path, label); };
    s.reveal = [](const QString &path) { revealInFinder(path); };
    s.chooseFolder = [](QObject *context, std::function<void(const QStringList &)> answer) {
        FolderChooser::Request request;
        request.mode = FolderChooser::Mode::Folders;
        // One folder is enough: chooseFolderAndScan reads only the first of the answer.
        request.multiple = false;
        request.acceptLabel = localized(QStringLiteral("large.panel.prompt"));
        FolderChooser::shared().choose(request, context, std::move(answer));
    };
    s.volumes = [] { return mountedVolumeMenuItems(); };
    return s;
}

// ---- Mode, sort, filter ------------------------------------------------------------------

QString LargeFilesViewModel::rawValue(Mode mode)
{
    return rawNameOf(modeNames, mode);
}

QString LargeFilesViewModel::rawValue(SortOption sort)
{
    return rawNameOf(sortNames, sort);
}

std::optional<LargeFilesViewModel::Mode> LargeFilesViewModel::modeFromRaw(const QString &raw)
{
    return valueOfRawName(modeNames, raw);
}

std::optional<LargeFilesViewModel::SortOption> LargeFilesViewModel::sortFromRaw(const QString &raw)
{
    return valueOfRawName(sortNames, raw);
}

void LargeFilesViewModel::setMode(Mode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode; // takes effect at the next search
    emit modeChanged();
}

// An unknown name is ignored and the mode stays as it was.
void LargeFilesViewModel::setModeRaw(const QString &raw)
{
    if (const auto m = modeFromRaw(raw))
        setMode(*m);
}

void LargeFilesViewModel::setSort(SortOption sort)
{
    if (m_sort == sort)
        return;
    m_sort = sort;
    applyRules();
    emit sortChanged();
}

void LargeFilesViewModel::setSortRaw(const QString &raw)
{
    if (const auto s = sortFromRaw(raw))
        setSort(*s);
}

// Only the view changes: the results and the ticks stay, also those of rows that are now hidden.
void LargeFilesViewModel::setTypeFilter(FileTypeFilter filter)
{
    if (m_typeFilter == filter)
        return;
    m_typeFilter = filter;
    applyRules();
    emit typeFilterChanged();
    emit filteredChanged();
}

void LargeFilesViewModel::setTypeFilterRaw(const QString &raw)
{
    if (const auto f = FileTypeFilter::fromRawValue(raw))
        setTypeFilter(*f);
}

void LargeFilesViewModel::applyRules()
{
    // The function stores a copy of the filter instead of this, so it keeps its meaning until the
    // next applyRules. For all types it stays empty, which the sorted model takes as letting each
    // row through.
    const FileTypeFilter filter = m_typeFilter;
    LargeFilesSortedModel::Accepts accepts;
    if (filter != FileTypeFilter::all)
        accepts = [filter](const FoundFile &f) { return filter.matches(f.path); };
    m_sorted->setRules(std::move(accepts), comesBefore(m_sort));
}

// ---- Derived lists -----------------------------------------------------------------------

const QList<FoundFile> &LargeFilesViewModel::results() const
{
    return m_results->items();
}

int LargeFilesViewModel::resultCount() const
{
    return m_results->rowCount();
}

// Keeps the scanner's order; sortedResults puts the chosen order on top.
QList<FoundFile> LargeFilesViewModel::filteredResults() const
{
    if (m_typeFilter == FileTypeFilter::all)
        return results();
    QList<FoundFile> out;
    for (const FoundFile &f : results())
        if (m_typeFilter.matches(f.path))
            out.append(f);
    return out;
}

QList<FoundFile> LargeFilesViewModel::sortedResults() const
{
    QList<FoundFile> out = filteredResults();
    const auto before = comesBefore(m_sort);
    // Stable, so ties keep the results' order just as in LargeFilesSortedModel. The two must
    // agree, or this list would differ from the one on the screen.
    std::stable_sort(out.begin(), out.end(), before);
    return out;
}

qint64 LargeFilesViewModel::filteredTotalBytes() const
{
    // What the listed files hold on disk: a sparse file its blocks, a file listed under
    // two names once.
    return RemovalPlan::diskBytes(filteredResults());
}

QList<FoundFile> LargeFilesViewModel::junkLikeResults() const
{
    QList<FoundFile> out;
    for (const FoundFile &f : results())
        if (isLikelyJunkFile(f.path))
            out.append(f);
    return out;
}

QString LargeFilesViewModel::assistantSummary() const
{
    // Only junk-like files are named; every other file is counted, never described.
    const QList<FoundFile> junk = junkLikeResults();
    QStringList lines;
    // At most summaryFiles names are written out, in the results' order.
    for (qsizetype i = 0; i < std::min<qsizetype>(junk.size(), summaryFiles); ++i) {
        const FoundFile &f = junk.at(i);
        lines << f.name + QStringLiteral(" \u2014 ") + byteCountText(f.sizeBytes) + QStringLiteral(" \u2014 ")
                     + junkReason(f.path);
    }
    // With 40 results of which 15 look like junk, 25 are reported as withheld.
    const qsizetype withheld = results().size() - junk.size();
    return lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n(") + QString::number(withheld)
           + QStringLiteral(" other large files were withheld because they are personal documents.)");
}

// ---- Ticks -------------------------------------------------------------------------------

const QSet<QUuid> &LargeFilesViewModel::selectedFileIDs() const
{
    return m_results->selection();
}

void LargeFilesViewModel::setSelectedFileIDs(const QSet<QUuid> &ids)
{
    if (ids == selectedFileIDs())
        return;
    m_results->setSelection(ids);
    emit selectionChanged();
}

QStringList LargeFilesViewModel::selectedFileIDList() const
{
    // In the results' order, then the ticks that name no result (any more).
    QStringList out;
    // Each id found is taken out of rest, so it is listed once, and what remains belongs to no
    // row.
    QSet<QUuid> rest = selectedFileIDs();
    for (const FoundFile &f : results())
        if (rest.remove(f.id))
            out << f.id.toString(QUuid::WithoutBraces);
    for (const QUuid &id : std::as_const(rest))
        out << id.toString(QUuid::WithoutBraces);
    return out;
}

// Text that is no id is dropped without a word, since fromString then gives a null id.
void LargeFilesViewModel::setSelectedFileIDList(const QStringList &ids)
{
    QSet<QUuid> set;
    for (const QString &id : ids)
        if (const QUuid uuid = QUuid::fromString(id); !uuid.isNull())
            set.insert(uuid);
    setSelectedFileIDs(set);
}

void LargeFilesViewModel::toggleSelection(const QString &fileID)
{
    const QUuid id = QUuid::fromString(fileID);
    if (id.isNull())
        return;
    QSet<QUuid> ids = selectedFileIDs();
    // remove tells whether the id was there: if it was, the tick is now gone; if not, it is added.
    if (!ids.remove(id))
        ids.insert(id);
    setSelectedFileIDs(ids);
}

void LargeFilesViewModel::selectAll()
{
    // Starts from an empty set, so ticks on rows the filter hides are dropped.
    QSet<QUuid> ids;
    for (const FoundFile &f : filteredResults())
        ids.insert(f.id);
    setSelectedFileIDs(ids);
}

// ---- Search ------------------------------------------------------------------------------

qint64 LargeFilesViewModel::minimumBytes(Mode mode)
{
    return mode == Mode::oldest ? oldestMinimumBytes : largestMinimumBytes;
}

std::optional<QDateTime> LargeFilesViewModel::cutoff(Mode mode, const QDateTime &now)
{
    if (mode != Mode::oldest)
        return std::nullopt;
    // By the calendar: the same local time of day, 180 days back.
    const QDateTime cut = now.toLocalTime().addDays(-oldAgeDays);
    return cut.isValid() ? std::optional<QDateTime>(cut) : std::nullopt;
}

void LargeFilesViewModel::scan(const QString &folder)
{
    if (!m_isScanning) {
        m_isScanning = true;
        emit isScanningChanged();
    }
    // Mode and cutoff are read now, so a mode changed during the search does not affect it.
    const qint64 minimum = minimumBytes(m_mode);
    const std::optional<QDateTime> before = cutoff(m_mode, Clock::now());
    // Remembers how many batches of moves had finished. If it is 4 and a batch finishes during the
    // search, its paths get number 5 and are taken out of what was found. A path moved in batch 3
    // and put back since is not held back, because 3 is not above 4.
    const quint64 mark = m_batchCount;
    // Copied, so the search function holds no pointer to this object.
    auto find = m_services.find;
    m_results->scanInto(
        [find, folder, minimum, before] {
            return find ? find(folder, minimum, before, resultLimit) : QList<FoundFile>();
        },
        [this] {
            // The ticks belonged to the rows that were just replaced.
            setSelectedFileIDs({});
            m_isScanning = false;
            emit isScanningChanged();
            if (!m_hasScanned) {
                m_hasScanned = true;
                emit hasScannedChanged();
            }
            emit resultsChanged(); // also when the count stayed: the assistant's text changed
            emit filteredChanged();
            MemoryRelease::soon(); // what the walk used is free now
        },
        [this, mark](QList<FoundFile> &found) {
            // What moved to the Trash after the search started stays out.
            found.removeIf([&](const FoundFile &f) { return m_removedPaths.value(f.path, 0) > mark; });
        });
}

void LargeFilesViewModel::scanHome()
{
    scan(Folders::home());
}

void LargeFilesViewModel::chooseFolderAndScan()
{
    if (!m_services.chooseFolder)
        return;
    // The answer may come after the view model is gone; the pointer is then null and nothing is
    // scanned. An empty answer starts no search either.
    QPointer<LargeFilesViewModel> self(this);
    m_services.chooseFolder(this, [self](const QStringList &folders) {
        if (self && !folders.isEmpty() && !folders.first().isEmpty())
            self->scan(folders.first());
    });
}

// ---- Moves to the Trash ------------------------------------------------------------------

void LargeFilesViewModel::trash(const QString &fileID)
{
    // The record is copied into the list, because the pointer leads into the model, whose rows can
    // change before the move is done.
    if (const FoundFile *f = m_results->find(fileID))
        startMoves({*f}, false);
}

void LargeFilesViewModel::trashSelected()
{
    QList<FoundFile> ticked;
    // Goes through all results and not the filtered ones: a ticked file that the filter hides
    // moves too, and selectionQuestion counts it likewise.
    for (const FoundFile &f : results())
        if (selectedFileIDs().contains(f.id))
            ticked.append(f);
    startMoves(ticked, true);
}

QVariantMap LargeFilesViewModel::selectionQuestion() const
{
    QList<RemovalPlan::Item> items;
    for (const FoundFile &f : results())
        if (selectedFileIDs().contains(f.id))
            items.append({f.path, f.name});
    // Demo rows name no real file: their own sizes stand.
    if (DemoMode::isOn()) {
        QVariantMap question;
        QList<FoundFile> ticked;
        for (const FoundFile &f : results())
            if (selectedFileIDs().contains(f.id))
                ticked.append(f);
        question.insert(QStringLiteral("count"), int(ticked.size()));
        question.insert(QStringLiteral("bytes"), RemovalPlan::diskBytes(ticked));
        return question;
    }
    // Uses the same paths and names as startMoves, so the question and the removal rest on plans
    // made alike. The disk may still change in between, which is why the worker makes its own.
    return RemovalQuestion::forView(RemovalPlan::make(items, {}));
}

// Marks the files as moving on the calling thread, then leaves the disk work to the pool.
// selection tells applyMoves whether the ticks of these files are to be cleared afterwards.
void LargeFilesViewModel::startMoves(const QList<FoundFile> &files, bool selection)
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (DemoMode::isOn())
        return;
    // The paths are marked before the worker starts, so a second press finds them here. If A is
    // moving and A and B are asked for, only B goes into the new batch.
    QList<FoundFile> batch;
    for (const FoundFile &f : files)
        if (!m_moving.contains(f.path)) // a second press while it moves does nothing more
            batch.append(f);
    if (batch.isEmpty())
        return;
    // Read before the new paths go in, so that the start is announced only by the first of several
    // overlapping batches.
    const bool wasTrashing = isTrashing();
    for (const FoundFile &f : std::as_const(batch))
        m_moving.insert(f.path);
    m_results->setMoving(m_moving);
    if (!wasTrashing)
        emit isTrashingChanged();

    const QString label = trashLabel();
    // The worker gets copies of all it needs; it must not read members, since the view model may
    // be destroyed while it runs.
    auto move = m_services.moveToTrash;
    QPointer<LargeFilesViewModel> self(this);
    ThreadHandOff::start(*QThreadPool::globalInstance(), [self, selection, batch, label, move] {
        // The removal road: the plan of the whole batch says what each move frees (a
        // file with another name that stays frees nothing, two names of one file free
        // it once), and the mover is the module's own.
        QList<RemovalPlan::Item> items;
        for (const FoundFile &f : batch)
            items.append({f.path, f.name});
        RemovalService::Actors actors;
        // Holding move by reference is fine here, as the actors are used only within this task.
        actors.moveToTrash = [&move](const QString &path, const QString &batchLabel) {
            return move && move(path, batchLabel);
        };
        const RemovalService::Result result = RemovalService::carryOut(RemovalPlan::make(items, {}), label, actors);
        QHash<QString, RemovalService::Outcome> byPath;
        for (const RemovalService::Outcome &o : result.outcomes)
            byPath.insert(o.step.path, o);
        QList<MoveOutcome> outcomes;
        for (const FoundFile &f : batch) {
            MoveOutcome outcome{f};
            // The lookup counts on the plan's steps having cleaned paths, as DuplicateRemoval::run
            // does too: a file given as /a//b is sought as /a/b.
            const RemovalService::Outcome o = byPath.value(QDir::cleanPath(f.path));
            outcome.moved = o.state == RemovalService::State::removed;
            outcome.allocated = outcome.moved ? o.step.bytes : 0;
            // Checked only when the move did not succeed, and here on the worker, because it asks
            // the disk.
            outcome.gone = !outcome.moved && isGone(f.path);
            outcomes.append(outcome);
        }
        // Posted to the application object, which outlives the view model; whether the view model
        // still exists is then tested where the outcomes are applied.
        ThreadHandOff::post(QCoreApplication::instance(),
                            [self, selection, label, outcomes, summary = RemovalService::forView(result)] {
                                if (self)
                                    self->applyMoves(outcomes, selection, label, summary);
                            });
    });
}

// Uses lstat, so a link whose target is missing still counts as present. ENOTDIR means that a
// folder on the way is now something else, so the entry cannot exist.
bool LargeFilesViewModel::isGone(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
        return false;
    // Only "no such entry" proves it; a folder that became unreadable or a looping link
    // on the way hides the file without removing it.
    return errno == ENOENT || errno == ENOTDIR;
}

// Takes in one finished batch. Files that moved are counted and leave the list; files that had
// already vanished leave the list uncounted; the rest stay and can be moved again.
void LargeFilesViewModel::applyMoves(const QList<MoveOutcome> &outcomes, bool selection, const QString &label,
                                     const QVariantMap &summary)
{
    m_lastRemoval = summary;
    emit lastRemovalChanged();
    // Raised before the paths are recorded, so their number is above the mark of each search that
    // began before this point.
    const quint64 batch = ++m_batchCount;
    qint64 allocated = 0; // what the statistics count: the disk's own figure
    int moved = 0;
    QSet<QString> leaving;
    QSet<QUuid> handled;
    for (const MoveOutcome &o : outcomes) {
        // Done for failures as well: a path left in here would be refused by startMoves from then
        // on.
        m_moving.remove(o.file.path);
        handled.insert(o.file.id);
        if (o.moved) {
            ++moved;
            allocated = saturatingAdd(allocated, o.allocated);
        }
        if (o.moved || o.gone) {
            leaving.insert(o.file.path);
            m_removedPaths.insert(o.file.path, batch);
        }
    }
    // Every row of a path that left goes, also one a newer search listed again.
    QList<QUuid> drop;
    // The ids are collected first because removing rows changes the list this loop runs over.
    for (const FoundFile &f : results())
        if (leaving.contains(f.path))
            drop.append(f.id);
    for (const QUuid &id : std::as_const(drop))
        m_results->removeId(id);
    // Comes after the rows have gone, so only those that stay are told that their move is over.
    m_results->setMoving(m_moving);
    // Only the ticks of this batch are cleared, failed moves included; files ticked while it ran
    // keep theirs. A move started from a single row leaves the ticks alone.
    if (selection) {
        QSet<QUuid> ids = selectedFileIDs();
        for (const QUuid &id : std::as_const(handled))
            ids.remove(id);
        setSelectedFileIDs(ids);
    }
    // A row's own move counts as a clean too: every removal is recorded once.
    if (moved > 0)
        ProgressTracker::shared().record(allocated, moved, label);
    if (!drop.isEmpty())
        emit resultsChanged();
    // Another batch may still be under way; the last one to finish announces the end.
    if (m_moving.isEmpty())
        emit isTrashingChanged();
    // Sent last, when rows, ticks and statistics already show the outcome.
    emit trashFinished(moved, allocated);
}

// ---- For the screen ----------------------------------------------------------------------

QVariantList LargeFilesViewModel::typeFilterItems() const
{
    QVariantList out;
    // The value is the raw name that setTypeFilterRaw takes back; the title is only for display.
    for (const FileTypeFilter &f : FileTypeFilter::allCases())
        out.append(QVariantMap{{QStringLiteral("title"), f.title()}, {QStringLiteral("value"), f.rawValue()}});
    return out;
}

QVariantList LargeFilesViewModel::volumeLocations() const
{
    return m_services.volumes ? m_services.volumes() : QVariantList();
}

void LargeFilesViewModel::reveal(const QString &path) const
{
    if (m_services.reveal)
        m_services.reveal(path);
}
