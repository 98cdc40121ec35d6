/*
 * Feeds the screen with four item lists, maintenance task results, put-aside items and one
 * feedback message, and starts the jobs that change them. Scans, tasks, disables and restores
 * share one pattern: check on the main thread, copy what the worker needs, count the job in
 * m_pending, run it through QtConcurrent, and update members in the watcher's finished handler.
 * Workers therefore never touch this object's members. In demo mode sample lists stand in for
 * scans, and tasks, disables and restores return at once. A change of language rereads or
 * re-announces whatever holds translated text.
 */
#include "modules/optimization/OptimizationViewModel.h"

#include "engine/Reveal.h"
#include "modules/optimization/AutostartEntryMover.h"
#include "modules/optimization/DisabledLaunchItems.h"
#include "modules/optimization/UnitFileMover.h"
#include "navigation/Module.h"
#include "navigation/ViewModelRegistry.h"
#include "platform/DesktopServices.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "settings/DemoMode.h"
#include "settings/Localization.h"
#include "settings/Texts.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent>

#include <algorithm>

using AutostartEntryMover::disableAutostartEntry;
using AutostartEntryMover::RestoreOutcome;
using AutostartEntryMover::restoreAutostartEntry;
using UnitFileMover::disableUnitFile;
using UnitFileMover::restoreUnitFile;

namespace {

// Flattens the optional fields for QML: a missing path becomes an empty string, with hasPath
// telling the two apart. In the state entry the first test asks whether enabled holds a value at
// all and the second reads that value, so an item holding false gives "off" and one holding
// nothing gives "none".
QVariantMap itemForView(const OptimizationItem &item)
{
    QVariantMap map;
    map.insert(QStringLiteral("id"), item.idText());
    map.insert(QStringLiteral("name"), item.name);
    map.insert(QStringLiteral("detail"), item.detail);
    map.insert(QStringLiteral("path"), item.path.value_or(QString()));
    map.insert(QStringLiteral("hasPath"), item.path.has_value());
    // "none", "on" or "off": the status mark.
    map.insert(QStringLiteral("state"), !item.enabled ? QStringLiteral("none")
                                        : *item.enabled ? QStringLiteral("on")
                                                        : QStringLiteral("off"));
    return map;
}

QVariantList listForView(const QList<OptimizationItem> &items)
{
    QVariantList list;
    list.reserve(items.size());
    for (const OptimizationItem &item : items)
        list.append(itemForView(item));
    return list;
}

// The name the undo records keep for this module's moves to the Trash: its title's key,
// shown in the language in use wherever the record is named.
QString trashLabel()
{
    return QStringLiteral("module.Optimization");
}

} // namespace

// One pass's results, built on the worker and handed to the main thread as the future's value, so
// members change only there and only if the pass is still the newest.
struct OptimizationViewModel::ScanLists
{
    QList<OptimizationItem> agents;
    QList<OptimizationItem> consumers;
    QList<OptimizationItem> loginItems;
    QList<OptimizationItem> backgroundItems;
    std::optional<QHash<QString, QString>> unavailableTasks; // none: not read
};

OptimizationViewModel::Services
OptimizationViewModel::defaultServices(std::function<QList<QList<OptimizationItem>>()> demoItems)
{
    Services s;
    s.launchAgents = &OptimizationScanner::launchAgents;
    s.heavyProcesses = &OptimizationScanner::heavyProcesses;
    s.loginItems = &OptimizationScanner::loginItems;
    s.backgroundItems = &OptimizationScanner::backgroundItems;
    s.runTask = &OptimizationScanner::runTask;
    s.unavailableTasks = &OptimizationScanner::unavailableTasks;
    s.demoItems = std::move(demoItems);
    return s;
}

// Starts no scan of its own: outside demo mode the lists stay empty and hasScanned stays false
// until scan() is called.
OptimizationViewModel::OptimizationViewModel(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_language(currentLanguage())
{
    if (demoMode())
        applyDemo();
    // The lists carry texts read in one language (reasons, notes, task results): after
    // a change of language they are shown again in the new one.
    const auto follow = [this] {
        // The signal may come without a real change of language; a rescan would then be wasted.
        if (currentLanguage() == m_language)
            return;
        m_language = currentLanguage();
        // Task results are kept as keys and translated when read, so announcing them is enough and
        // no task runs again.
        emit tasksChanged();
        if (m_feedback)
            emit feedbackChanged();
        // A scan ends by calling loadDisabled() itself, so the put-aside items and their notes are
        // reread on both branches.
        if (m_hasScanned && !demoMode())
            scan();
        else
            loadDisabled();
    };
    connect(Texts::shared(), &Texts::languageChanged, this, follow);
}

OptimizationViewModel::~OptimizationViewModel() = default;

void OptimizationViewModel::registerModule(std::function<QList<QList<OptimizationItem>>()> demoItems)
{
    ViewModelRegistry::registerFactory(Module::optimization, [demoItems](QObject *parent) -> QObject * {
        return new OptimizationViewModel(defaultServices(demoItems), parent);
    });
}

QString OptimizationViewModel::disabledFolder()
{
    return Folders::programFile(QStringLiteral("DisabledLaunchItems"));
}

QString OptimizationViewModel::disabledAutostartFolder()
{
    return Folders::programFile(QStringLiteral("DisabledAutostart"));
}

bool OptimizationViewModel::demoMode() const
{
    return DemoMode::isOn();
}

// Also counts as a finished scan, so the screen leaves its not-yet-scanned state although no
// reader ran.
void OptimizationViewModel::applyDemo()
{
    QList<QList<OptimizationItem>> lists = m_services.demoItems ? m_services.demoItems() : QList<QList<OptimizationItem>>{};
    // Makes the four indexes below valid whatever the source returned: with two lists given, the
    // third and fourth become empty; lists past the fourth are dropped.
    lists.resize(4);
    setLists(lists[0], lists[1], lists[2], lists[3]);
    if (!m_hasScanned) {
        m_hasScanned = true;
        emit hasScannedChanged();
    }
}

// Replaces all four lists before the single signal, so a listener never sees new agents beside old
// login items, and foundCount and the summary match them.
void OptimizationViewModel::setLists(QList<OptimizationItem> agents, QList<OptimizationItem> consumers,
                                     QList<OptimizationItem> loginItems, QList<OptimizationItem> backgroundItems)
{
    m_agents = std::move(agents);
    m_consumers = std::move(consumers);
    m_loginItems = std::move(loginItems);
    m_backgroundItems = std::move(backgroundItems);
    emit listsChanged();
}

void OptimizationViewModel::setScanning(bool scanning)
{
    if (m_isScanning == scanning)
        return;
    m_isScanning = scanning;
    emit isScanningChanged();
}

// Translated at each call from the stored key and arguments, which lets an old message follow a
// change of language.
std::optional<QString> OptimizationViewModel::feedback() const
{
    if (!m_feedback)
        return std::nullopt;
    return m_feedback->text();
}

// Both fields are set before the signal because the text and the failure flag are announced by it
// together.
void OptimizationViewModel::setFeedback(const LocalizedText &text, bool failed)
{
    m_feedback = text;
    m_feedbackFailed = failed;
    emit feedbackChanged();
}

// Row ids and put-aside ids share this set. It is a set and not a counter: one false clears an id
// however often it was set, so disable() and restore() refuse an id already in it.
void OptimizationViewModel::setBusy(const QString &id, bool busy)
{
    // True when the id is already in the wanted state, which keeps the signal to real changes.
    if (busy ? m_busy.contains(id) : !m_busy.contains(id))
        return;
    if (busy)
        m_busy.insert(id);
    else
        m_busy.remove(id);
    emit busyChanged();
}

int OptimizationViewModel::foundCount() const
{
    return int(m_agents.size() + m_consumers.size() + m_loginItems.size() + m_backgroundItems.size());
}

// Each job adds one when started and takes it off first thing in its finished handler. A restore's
// handler starts a scan before it returns, so the event loop sees no idle gap between the two.
bool OptimizationViewModel::isIdle() const
{
    return m_pending == 0;
}

void OptimizationViewModel::scan()
{
    if (demoMode()) {
        applyDemo();
        return;
    }
    // Numbers the passes; an older one is not cancelled but its result is dropped. If pass 1 is
    // still running when pass 2 starts, pass 1 finishes, sees 1 against 2 and changes no list.
    const quint64 generation = ++m_scanGeneration;
    setScanning(true);
    ++m_pending;
    // The worker gets its own copy of the functions, so it can outlive this object without reading
    // it.
    const Services services = m_services;
    auto *watcher = new QFutureWatcher<ScanLists>(this);
    connect(watcher, &QFutureWatcher<ScanLists>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // Must come before the generation check, or a dropped pass would keep isIdle() false for
        // good. The scanning flag, by contrast, stays on for a dropped pass since the newer one
        // clears it.
        --m_pending;
        if (generation != m_scanGeneration)
            return; // a newer pass is under way; its lists win
        ScanLists lists = watcher->result();
        setLists(std::move(lists.agents), std::move(lists.consumers), std::move(lists.loginItems),
                 std::move(lists.backgroundItems));
        // An unread result keeps the previous reasons, whereas an empty one that was read replaces
        // them and makes the tasks available again.
        if (lists.unavailableTasks && *lists.unavailableTasks != m_unavailableTasks) {
            m_unavailableTasks = std::move(*lists.unavailableTasks);
            emit tasksChanged();
        }
        if (!m_hasScanned) {
            m_hasScanned = true;
            emit hasScannedChanged();
        }
        setScanning(false);
        loadDisabled();
    });
    // The four readers one after another, never at the same time, once what a move cut
    // short by the program's end left split is put right.
    const QString label = trashLabel();
    watcher->setFuture(QtConcurrent::run([services, label] {
        DisabledLaunchItems::finishInterruptedMoves(label);
        ScanLists lists;
        lists.agents = services.launchAgents ? services.launchAgents() : QList<OptimizationItem>{};
        lists.consumers = services.heavyProcesses ? services.heavyProcesses() : QList<OptimizationItem>{};
        lists.loginItems = services.loginItems ? services.loginItems() : QList<OptimizationItem>{};
        lists.backgroundItems = services.backgroundItems ? services.backgroundItems() : QList<OptimizationItem>{};
        if (services.unavailableTasks)
            lists.unavailableTasks = services.unavailableTasks();
        return lists;
    }));
}

// Runs on the calling thread. Each listing gives the items new ids, so an id taken from an earlier
// listing no longer matches in restore().
void OptimizationViewModel::loadDisabled()
{
    m_disabledItems = DisabledLaunchItems::list();
    emit disabledItemsChanged();
}

void OptimizationViewModel::runTask(const QString &taskId)
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (demoMode())
        return;
    if (m_runningTask)
        return; // one task at a time, whichever it is
    const MaintenanceTask *task = MaintenanceTask::find(taskId);
    if (!task || !m_services.runTask || m_unavailableTasks.contains(taskId))
        return;
    m_runningTask = taskId;
    // The last result and failure mark go before the start, so the screen does not show an old
    // outcome beside a running task.
    m_taskResults.remove(taskId);
    m_failedTasks.remove(taskId);
    emit tasksChanged();
    ++m_pending;
    // The worker works on its own copy of the task and does not depend on the pointer.
    const MaintenanceTask copy = *task;
    const auto run = m_services.runTask;
    auto *watcher = new QFutureWatcher<OptimizationScanner::TaskOutcome>(this);
    connect(watcher, &QFutureWatcher<OptimizationScanner::TaskOutcome>::finished, this, [this, watcher, taskId] {
        watcher->deleteLater();
        --m_pending;
        const OptimizationScanner::TaskOutcome outcome = watcher->result();
        m_taskResults.insert(taskId, outcome);
        if (!outcome.succeeded)
            m_failedTasks.insert(taskId);
        // Cleared before the signal, so a listener sees no running task and may start the next one
        // straight away.
        m_runningTask.reset();
        emit tasksChanged();
    });
    watcher->setFuture(QtConcurrent::run([run, copy] { return run(copy); }));
}

// Looks only among agents and login items; the id of a consumer or background item matches nothing
// and is ignored.
void OptimizationViewModel::disable(const QString &itemId)
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (demoMode())
        return;
    auto byId = [&](const OptimizationItem &i) { return i.idText() == itemId; };
    // Follows whichever list the iterator belongs to: the end check needs the same container, and
    // the choice of mover below depends on it.
    QList<OptimizationItem> *list = &m_agents;
    auto it = std::find_if(m_agents.cbegin(), m_agents.cend(), byId);
    if (it == m_agents.cend()) {
        list = &m_loginItems;
        it = std::find_if(m_loginItems.cbegin(), m_loginItems.cend(), byId);
    }
    if (it == list->cend() || !it->path || m_busy.contains(itemId))
        return; // no path: nothing to disable, not even a message
    // Copied out because a scan may replace the lists, and with them the item, while the move is
    // running.
    const QString path = *it->path;
    const QString name = it->name;
    const bool autostart = list == &m_loginItems;
    setBusy(itemId, true);
    ++m_pending;
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, itemId, name, autostart] {
        watcher->deleteLater();
        --m_pending;
        const bool moved = watcher->result();
        if (moved) {
            // Only what really stopped starting leaves the list.
            QList<OptimizationItem> &items = autostart ? m_loginItems : m_agents;
            // A scan that ended during the move may have dropped the row already; the list is then
            // unchanged and needs no signal.
            const auto before = items.size();
            items.erase(std::remove_if(items.begin(), items.end(),
                                       [&](const OptimizationItem &i) { return i.idText() == itemId; }),
                        items.end());
            if (items.size() != before)
                emit listsChanged();
        }
        setFeedback(LocalizedText(moved ? QStringLiteral("opt.feedback.disabled") : QStringLiteral("opt.feedback.disableFail"),
                                  {name}),
                    !moved);
        // Released after success and failure alike, so a row whose move failed can be tried again.
        setBusy(itemId, false);
        loadDisabled();
        emit moveFinished();
    });
    const QString label = trashLabel();
    watcher->setFuture(QtConcurrent::run([path, label, autostart] {
        return autostart ? disableAutostartEntry(path, label) : disableUnitFile(path, label);
    }));
}

void OptimizationViewModel::restore(const QString &disabledId)
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (demoMode())
        return;
    // Compares in the form without braces, the same one disabledItemsForView() hands out; any
    // other spelling of the id would find nothing.
    const auto it = std::find_if(m_disabledItems.cbegin(), m_disabledItems.cend(), [&](const DisabledLaunchItem &i) {
        return i.id.toString(QUuid::WithoutBraces) == disabledId;
    });
    if (it == m_disabledItems.cend() || m_busy.contains(disabledId))
        return;
    // The restore functions work from the file name and the kind, both copied here because
    // loadDisabled() may replace the list in the meantime.
    const QString name = it->name;
    const bool autostart = it->kind == DisabledLaunchItem::Kind::autostart;
    setBusy(disabledId, true);
    ++m_pending;
    auto *watcher = new QFutureWatcher<RestoreOutcome>(this);
    connect(watcher, &QFutureWatcher<RestoreOutcome>::finished, this, [this, watcher, disabledId, name] {
        watcher->deleteLater();
        --m_pending;
        const RestoreOutcome outcome = watcher->result();
        switch (outcome) {
        case RestoreOutcome::restored:
            setFeedback(LocalizedText(QStringLiteral("opt.feedback.restored"), {name}), false);
            break;
        case RestoreOutcome::failed:
            setFeedback(LocalizedText(QStringLiteral("opt.feedback.restoreFail"), {name}), true);
            break;
        // Shown as a failure, since the entry was not put back, but with its own message.
        case RestoreOutcome::leftAsItIs:
            setFeedback(LocalizedText(QStringLiteral("opt.feedback.autostartChanged"), {name}), true);
            break;
        }
        setBusy(disabledId, false);
        loadDisabled();
        // Runs whatever the outcome, so a restored item returns to its list. It only starts here:
        // moveFinished is emitted before the new lists arrive, and these are announced by
        // listsChanged.
        scan();
        emit moveFinished();
    });
    const QString label = trashLabel();
    watcher->setFuture(QtConcurrent::run([name, label, autostart] {
        if (autostart)
            return restoreAutostartEntry(name, label);
        // A unit restore reports plain success or failure, so leftAsItIs can come only from an
        // autostart entry.
        return restoreUnitFile(name, label) ? RestoreOutcome::restored : RestoreOutcome::failed;
    }));
}

void OptimizationViewModel::openLoginItemsSettings()
{
    const QString autostart = Folders::configHome() + QStringLiteral("/autostart");
    // The autostart folder may not exist yet; its parent is opened then, and nothing is created.
    const QString folder = QFileInfo(autostart).isDir() ? autostart : Folders::configHome();
    DesktopServices::shared().openUrl(QUrl::fromLocalFile(folder));
}

// Items without a path reach the screen with an empty one, which is ignored here.
void OptimizationViewModel::reveal(const QString &path)
{
    if (!path.isEmpty())
        revealInFinder(path);
}

// Plain text with fixed English headings, whatever language is in use. Empty lists leave no
// heading, so with nothing found the result is an empty string. A consumer named A with detail B
// becomes "• A (B)"; in the other lists it would be "• A".
QString OptimizationViewModel::assistantSummary() const
{
    QStringList blocks;
    auto block = [&](const char *heading, const QList<OptimizationItem> &items, bool withDetail) {
        if (items.isEmpty())
            return;
        QStringList lines{QString::fromLatin1(heading)};
        for (const OptimizationItem &i : items)
            lines.append(QStringLiteral("• ") + i.name
                         + (withDetail ? QStringLiteral(" (") + i.detail + QLatin1Char(')') : QString()));
        blocks.append(lines.join(QLatin1Char('\n')));
    };
    block("Login items:", m_loginItems, false);
    block("Background items:", m_backgroundItems, false);
    block("Launch agents:", m_agents, false);
    block("Heavy CPU consumers:", m_consumers, true);
    return blocks.join(QStringLiteral("\n\n"));
}

QVariantList OptimizationViewModel::agentsForView() const { return listForView(m_agents); }
QVariantList OptimizationViewModel::consumersForView() const { return listForView(m_consumers); }
QVariantList OptimizationViewModel::loginItemsForView() const { return listForView(m_loginItems); }
QVariantList OptimizationViewModel::backgroundItemsForView() const { return listForView(m_backgroundItems); }

// An outcome with a key is translated at each call; one without a key carries its text as it is,
// and that text stays in the language it was made in.
QHash<QString, QString> OptimizationViewModel::taskResults() const
{
    QHash<QString, QString> texts;
    for (auto it = m_taskResults.cbegin(); it != m_taskResults.cend(); ++it)
        texts.insert(it.key(), it->key.isEmpty() ? it->text : localized(it->key));
    return texts;
}

QVariantMap OptimizationViewModel::taskResultsForView() const
{
    QVariantMap map;
    const QHash<QString, QString> texts = taskResults();
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QStringList OptimizationViewModel::failedTaskList() const
{
    // A set has no fixed order; sorting gives the screen the same list for the same failures.
    QStringList list(m_failedTasks.cbegin(), m_failedTasks.cend());
    list.sort();
    return list;
}

QVariantMap OptimizationViewModel::unavailableTasksForView() const
{
    QVariantMap map;
    for (auto it = m_unavailableTasks.cbegin(); it != m_unavailableTasks.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// Read through a constant property, so it holds only values that do not change while the program
// runs; results and reasons come separately, keyed by the same id.
QVariantList OptimizationViewModel::maintenanceTasksForView()
{
    QVariantList list;
    for (const MaintenanceTask &t : MaintenanceTask::all()) {
        QVariantMap map;
        map.insert(QStringLiteral("id"), t.id);
        map.insert(QStringLiteral("icon"), t.icon);
        map.insert(QStringLiteral("requiresAdmin"), t.requiresAdmin);
        list.append(map);
    }
    return list;
}

// Leaves out the kind, original path and companions: the screen passes back only the id, and
// restore() finds the item by it.
QVariantList OptimizationViewModel::disabledItemsForView() const
{
    QVariantList list;
    for (const DisabledLaunchItem &i : m_disabledItems) {
        QVariantMap map;
        map.insert(QStringLiteral("id"), i.id.toString(QUuid::WithoutBraces));
        map.insert(QStringLiteral("name"), i.name);
        map.insert(QStringLiteral("savedPath"), i.savedPath);
        map.insert(QStringLiteral("note"), i.note);
        list.append(map);
    }
    return list;
}

// The order is unspecified and may differ between calls, so use it only to ask whether an id is
// present.
QStringList OptimizationViewModel::busyIdList() const
{
    return QStringList(m_busy.cbegin(), m_busy.cend());
}
