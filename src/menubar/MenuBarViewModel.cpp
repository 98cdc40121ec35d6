/*
 * Gathers samples, alerts, scan findings, stored switches and the Trash measurement, and keeps the
 * finished texts and rows that the pop-up binds to. Changes arrive by signal; recompute() then
 * rebuilds the figures from the stored inputs and announces them together. Actions run through the
 * replaceable Services functions or are passed to the host object by method name. Slow work
 * returns through futures continued on this object, and two counters keep late results from
 * overwriting newer ones: one for Trash measurements, one for the feedback line.
 */
#include "menubar/MenuBarViewModel.h"

#include "engine/ProtectionStatus.h"

#include "engine/ProgressTracker.h"
#include "menubar/MemoryPurge.h"
#include "menubar/MenuBarRules.h"
#include "menubar/ProcessorName.h"
#include "monitor/AlertCenter.h"
#include "monitor/FanController.h"
#include "monitor/SystemMonitor.h"
#include "navigation/AppRouter.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settings/DemoMode.h"
#include "settings/Localization.h"
#include "settings/SystemServices.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace {

const QString pinnedKey = QStringLiteral("app.menuBarPinned");
const QString compactKey = QStringLiteral("app.menuBarCompact");

bool storedBool(const QString &key)
{
    // A switch that was never stored counts as off.
    return UserDefaults::standard().boolValue(key).value_or(false);
}

// The pointer to member picks the series, so one function serves the processor, memory, network
// and temperature histories.
QVariant historyOf(const QList<SparkPoint> &points, double SparkPoint::*field)
{
    QList<double> values;
    values.reserve(points.size());
    for (const SparkPoint &p : points)
        values.append(p.*field);
    return QVariant::fromValue(values);
}

} // namespace

// The real actions behind the view model. Its methods test each function before calling it, so a
// Services object may leave some of them empty.
MenuBarViewModel::Services MenuBarViewModel::Services::production()
{
    Services s;
    s.measureTrash = [] { return trashUsageInBackground(); };
    s.emptyTrash = [] { return emptyTrashInBackground(); };
    s.purgeMemory = &MemoryPurge::run;
    s.nextSample = &MemoryPurge::waitForFreshSample;
    s.homeVolume = [] { return VolumeInfo::readLater(Folders::home()); };
    s.recordMemoryFreed = [](qint64 bytes) { ProgressTracker::shared().recordRAM(bytes); };
    s.postDelayed = [](int ms, QObject *context, std::function<void()> work) {
        // Tied to the context object: if that is destroyed first, the work is dropped.
        QTimer::singleShot(ms, context, std::move(work));
    };
    s.startMonitoring = [] {
        SystemMonitor::shared().start();
        SystemMonitor::shared().refreshDetails();
        FanController::shared().startMonitoring();
    };
    s.openMainWindow = [] {
        for (QWindow *w : QGuiApplication::topLevelWindows()) {
            // The first top-level window whose object name contains "main" is used; without one,
            // nothing happens.
            if (!w->objectName().contains(QLatin1String("main")))
                continue;
            // Only the minimized bit is cleared, so a maximized window comes back maximized.
            if (w->windowStates() & Qt::WindowMinimized)
                w->setWindowStates(w->windowStates() & ~Qt::WindowMinimized);
            w->show();
            w->raise();
            w->requestActivate();
            return;
        }
    };
    s.quit = [] { QCoreApplication::quit(); };
    return s;
}

MenuBarViewModel::MenuBarViewModel(QObject *parent)
    : MenuBarViewModel(Services::production(), parent)
{
    // Only this constructor follows the application state; one given its own Services does not
    // refresh when the application becomes active.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationBecameActive();
    });
}

MenuBarViewModel::MenuBarViewModel(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_pulseCells({"label", "value", "history", "tint", "maxValue", "tooltip", "selected"})
    , m_listedAlerts({"mark", "message"})
{
    // The order matters: the first two calls fill the sample, alerts, findings source and switches
    // that recompute() then reads.
    connectStores();
    readStoredSwitches();
    recompute();
    // The question names what the card shows: the Trash as last measured.
    EmptyTrashConfirmation::Services ask;
    // A ready future with the stored measurement means that asking starts no new one, and the
    // question agrees with the card.
    ask.measure = [this] { return QtFuture::makeReadyFuture(m_trash); };
    ask.empty = [this] { startEmptyingTrash(); };
    m_emptyConfirmation = new EmptyTrashConfirmation(std::move(ask), this);
    connect(m_emptyConfirmation, &EmptyTrashConfirmation::nothingToEmpty, this, [this] {
        clearFeedbackLater(trashFeedbackMs,
                           setFeedback(LocalizedText(QStringLiteral("trash.alreadyEmpty")), QStringLiteral("success")));
    });
}

MenuBarViewModel::~MenuBarViewModel() = default;

void MenuBarViewModel::connectStores()
{
    SystemMonitor &monitor = SystemMonitor::shared();
    // The sparkline is published last in a sample: one recomputation per sample.
    const auto follow = [this] { setSample(SystemMonitor::shared().stats(), SystemMonitor::shared().sparkline()); };
    connect(&monitor, &SystemMonitor::sparklineChanged, this, follow);
    // The free space read again after a removal, between two samples.
    connect(&monitor, &SystemMonitor::volumeRefreshed, this, follow);
    connect(&AlertCenter::shared(), &AlertCenter::activeChanged, this,
            [this] { setAlerts(AlertCenter::shared().active()); });
    // The last scan's open findings decide the shield, the health and the advice.
    connect(&ProtectionStatus::shared(), &ProtectionStatus::findingsChanged, this, [this] { recompute(); });
    // Signals report later changes only, so the present values are fetched once here for the
    // constructor's recompute().
    m_stats = monitor.stats();
    m_history = monitor.sparkline();
    m_alerts = AlertCenter::shared().active();
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        // An empty key stands for a change that names no single setting, so both the switches and
        // the language are read again.
        if (key.isEmpty() || key == pinnedKey || key == compactKey)
            readStoredSwitches();
        if (key.isEmpty() || key == QLatin1String("app.language")) {
            recompute();
            // The Trash texts are built when read and not stored by recompute(), so they need
            // their own signal to change language.
            Q_EMIT trashChanged();
            // The feedback line is kept as its words: it reads in the new language.
            if (!m_feedback.isEmpty())
                Q_EMIT feedbackChanged();
        }
    });
    const QFuture<std::optional<QString>> name = ProcessorName::shared();
    if (name.isFinished()) {
        // No recompute() is needed in this branch, because the constructor calls it right after
        // this method.
        m_processorName = name.result();
    } else {
        // The copy is there because then() cannot be called on the const future. With this object
        // as context the continuation runs in its thread, and not at all once it is destroyed.
        QFuture<std::optional<QString>>(name).then(this, [this](const std::optional<QString> &n) {
            m_processorName = n;
            recompute();
        });
    }
}

void MenuBarViewModel::readStoredSwitches()
{
    // Signals are sent only for a difference. The toggles set their member before storing it, so a
    // change notice from their own write finds equal values and causes no second signal.
    const bool pinned = storedBool(pinnedKey);
    const bool compact = storedBool(compactKey);
    if (pinned != m_pinned) {
        m_pinned = pinned;
        Q_EMIT pinnedChanged();
    }
    if (compact != m_compact) {
        m_compact = compact;
        Q_EMIT compactChanged();
    }
}

void MenuBarViewModel::setHost(QObject *host)
{
    if (m_host == host)
        return;
    m_host = host;
    Q_EMIT hostChanged();
}

void MenuBarViewModel::setSelection(MenuBarSelection *selection)
{
    if (m_selection == selection)
        return;
    // Without this, the previous selection would go on triggering rebuilds after being replaced.
    disconnect(m_selectionConnection);
    m_selection = selection;
    if (selection) {
        m_selectionConnection = connect(selection, &MenuBarSelection::sectionChanged, this, [this] {
            // The cells carry the "selected" flag, so they are rebuilt before listeners hear of
            // the change.
            rebuildPulseCells();
            Q_EMIT selectionChanged();
        });
    }
    rebuildPulseCells();
    Q_EMIT selectionChanged();
}

QString MenuBarViewModel::section() const
{
    return m_selection ? m_selection->sectionRaw() : QString();
}

void MenuBarViewModel::setSample(const SystemStats &stats, const QList<SparkPoint> &history)
{
    // Sample and history are both replaced before recompute(), so the cells' values and their
    // sparklines come from the same update.
    m_stats = stats;
    m_history = history;
    recompute();
}

void MenuBarViewModel::setAlerts(const QList<ActiveAlert> &alerts)
{
    m_alerts = alerts;
    rebuildAlertRows();
    Q_EMIT alertsChanged();
}

// --- figures ---------------------------------------------------------------------

void MenuBarViewModel::recompute()
{
    using namespace MenuBarRules;
    m_openFindings = ProtectionStatus::shared().openFindings();
    m_healthScore = MenuBarRules::healthScore(m_stats);
    m_healthTitle = localized(QStringLiteral("mb.health"), {localized(healthWordKey(m_healthScore))});
    m_protectionValue = localized(QStringLiteral("mb.protection.body"));
    // Open findings override the wording and cap the score at 1: a 3 or 2 drops to 1, a 0 stays 0.
    if (m_openFindings > 0) {
        // Findings not yet dealt with: the system is not in good health, whatever the
        // figures say.
        m_healthScore = std::min(m_healthScore, 1);
        m_healthTitle = localized(QStringLiteral("mb.health.findings"), {m_openFindings});
        m_protectionValue = localized(QStringLiteral("mb.protection.findings"), {m_openFindings});
    }
    m_subtitle = QStringLiteral("Brinmoor Korvi · ")
                 + (m_processorName ? *m_processorName : localized(QStringLiteral("mb.thisMac")));
    // A volume without a name is treated like an unknown one and gets the general disk title.
    m_storageTitle = m_volumeName && !m_volumeName->isEmpty() ? *m_volumeName : localized(QStringLiteral("mb.disk"));
    m_storageValue = storageValueText(m_stats);
    m_memoryValue = localized(QStringLiteral("mb.memory.value"), {memoryPercent(m_stats)});
    m_batteryValue = MenuBarRules::batteryText(m_stats);
    m_cpuValue = localized(QStringLiteral("mb.cpu.value"), {truncatedPercent(m_stats.cpuUsage)});
    m_sensorsValue = MenuBarRules::sensorsText(m_stats);
    const Advice a = advice(m_stats);
    m_recIcon = adviceSymbol(a);
    m_recTitle = localized(adviceTitleKey(a));
    m_recText = localized(adviceTextKey(a));
    m_recAction = localized(adviceActionKey(a));
    // Findings take precedence over the advice in all four fields. recommendationTarget() tests in
    // the same order, so the button does what its label says; change both together.
    if (m_openFindings > 0) {
        m_recIcon = QStringLiteral("exclamationmark.shield.fill");
        m_recTitle = localized(QStringLiteral("mb.rec.findingsTitle"), {m_openFindings});
        m_recText = localized(QStringLiteral("mb.rec.findingsText"));
        m_recAction = localized(QStringLiteral("mb.rec.openProtection"));
    }
    m_openLabel = MenuBarRules::openLabel();
    // Both row models hold localized text, so they are rebuilt here too, before figuresChanged
    // tells views to read.
    rebuildPulseCells();
    rebuildAlertRows();
    Q_EMIT figuresChanged();
}

void MenuBarViewModel::rebuildPulseCells()
{
    using namespace MenuBarRules;
    // Read once for the whole rebuild, so at most one cell is marked as selected; with no panel
    // open it is empty and matches none.
    const QString open = section();
    auto cell = [&](const QString &monitor, const QString &label, const QString &value, const QVariant &history,
                    const QString &tint, double maxValue, const QString &tooltip) {
        return QVariantMap{{QStringLiteral("key"), monitor},       {QStringLiteral("label"), label},
                           {QStringLiteral("value"), value},       {QStringLiteral("history"), history},
                           {QStringLiteral("tint"), tint},         {QStringLiteral("maxValue"), maxValue},
                           {QStringLiteral("tooltip"), tooltip},   {QStringLiteral("selected"), open == monitor}};
    };
    // The keys are the monitors' raw values and stay the same between samples, so setRows()
    // updates the cells in place.
    QList<QVariantMap> cells;
    cells.append(cell(QStringLiteral("cpu"), QStringLiteral("CPU"),
                      QString::number(truncatedPercent(m_stats.cpuUsage)) + QLatin1Char('%'),
                      historyOf(m_history, &SparkPoint::cpu), QStringLiteral("orange"), 1.0, QString()));
    cells.append(cell(QStringLiteral("memory"), QStringLiteral("RAM"),
                      QString::number(memoryPercent(m_stats)) + QLatin1Char('%'),
                      historyOf(m_history, &SparkPoint::memory), QStringLiteral("indigo"), 1.0, QString()));
    cells.append(cell(QStringLiteral("network"), localized(QStringLiteral("mb.pulse.net")), networkValueText(m_stats),
                      historyOf(m_history, &SparkPoint::network), QStringLiteral("teal"), -1.0,
                      localized(QStringLiteral("mb.network.help"))));
    // The temperature cell exists only while there is a reading. Being last, it comes and goes
    // without moving the others.
    if (const auto temp = pulseTemperature(m_stats)) {
        cells.append(cell(QStringLiteral("sensors"), localized(QStringLiteral("mb.pulse.temp")),
                          QString::number(roundedDegrees(*temp)) + QChar(0x00B0),
                          historyOf(m_history, &SparkPoint::temp), QStringLiteral("red"), 100.0, QString()));
    }
    m_pulseCells.setRows(cells);
}

void MenuBarViewModel::rebuildAlertRows()
{
    QList<QVariantMap> rows;
    for (const ActiveAlert &alert : m_alerts) {
        // Only the first two alerts get a row; the badge and the tooltip cover the whole list.
        if (rows.size() == 2)
            break;
        const QString mark = MenuBarRules::alertKindSymbol(alert.kind);
        rows.append({{QStringLiteral("key"), alert.kindRaw()},
                     {QStringLiteral("mark"), mark},
                     {QStringLiteral("message"), alert.message()}});
    }
    m_listedAlerts.setRows(rows);
}

QString MenuBarViewModel::alertBadgeText() const
{
    return QString::number(m_alerts.size());
}

QString MenuBarViewModel::alertTooltip() const
{
    QStringList messages;
    for (const ActiveAlert &alert : m_alerts)
        messages.append(alert.message());
    return messages.join(QLatin1Char('\n'));
}

QString MenuBarViewModel::protectionSymbol() const
{
    return m_openFindings > 0 ? QStringLiteral("exclamationmark.shield.fill") : QStringLiteral("checkmark.shield.fill");
}

// The module that the recommendation opens, or no value when the action is to free memory. It is
// worked out from the stored sample and findings, the same inputs as the text on display.
std::optional<Module> MenuBarViewModel::recommendationTarget() const
{
    if (m_openFindings > 0)
        return Module::privacy;
    if (MenuBarRules::adviceFreesMemory(MenuBarRules::advice(m_stats)))
        return std::nullopt;
    return Module::smartScan;
}

QString MenuBarViewModel::trashSummary() const
{
    return MenuBarRules::trashSummary(m_trash.items, m_trash.bytes, m_trash.accessible, m_trash.bytesKnown);
}

QString MenuBarViewModel::trashHelp() const
{
    if (m_trash.accessible)
        return localized(QStringLiteral("mb.trash.help"));
    // The path of the running executable goes into the text, so the user can tell which program
    // needs the access.
    return localized(QStringLiteral("mb.trash.noAccessHelp"), {QCoreApplication::applicationFilePath()});
}

// --- operations ------------------------------------------------------------------

void MenuBarViewModel::appear()
{
    // Monitoring starts first; the Trash and the volume name are then fetched without waiting, and
    // each updates the view when it arrives.
    if (m_services.startMonitoring)
        m_services.startMonitoring();
    refreshTrash();
    if (m_services.homeVolume) {
        m_services.homeVolume().then(this, [this](const std::optional<VolumeInfo> &volume) {
            // A failed read clears an earlier name, so the title returns to the general one.
            m_volumeName = volume ? std::optional<QString>(volume->name) : std::nullopt;
            recompute();
        });
    }
}

void MenuBarViewModel::applicationBecameActive()
{
    // Other programs may have changed the Trash while this one was in the background.
    refreshTrash();
}

void MenuBarViewModel::refreshTrash()
{
    if (!m_services.measureTrash)
        return;
    ++m_trashRequested;
    // Numbers the measurements by start, since they can finish in any order. If 2 arrives before
    // 1, 2 is applied and 1 is dropped by applyTrash().
    const quint64 generation = ++m_trashGeneration;
    m_services.measureTrash().then(this, [this, generation](const TrashUsage &usage) { applyTrash(usage, generation); });
}

void MenuBarViewModel::applyTrash(const TrashUsage &usage, quint64 generation)
{
    // A measurement started before the one already shown is older: it is dropped.
    if (generation < m_trashApplied)
        return;
    m_trashApplied = generation;
    m_trash = usage;
    Q_EMIT trashChanged();
}

// Calls a method of the host by name, so the two classes need not know each other. An invalid
// QVariant means no argument, a bool is passed as bool and anything else as QString; the host's
// method must accept that type. Without a host the call is skipped.
void MenuBarViewModel::callHost(const char *method, const QVariant &argument)
{
    if (!m_host)
        return;
    if (!argument.isValid())
        QMetaObject::invokeMethod(m_host, method);
    else if (argument.typeId() == QMetaType::Bool)
        QMetaObject::invokeMethod(m_host, method, Q_ARG(bool, argument.toBool()));
    else
        QMetaObject::invokeMethod(m_host, method, Q_ARG(QString, argument.toString()));
}

void MenuBarViewModel::select(const QString &monitor)
{
    // Only known monitor names are passed on; others are ignored.
    if (MonitorDetailState::fromRawValue(monitor))
        callHost("onSelect", monitor);
}

void MenuBarViewModel::openModule(const QString &moduleRaw)
{
    if (const auto module = Modules::fromRawValue(moduleRaw))
        openModule(*module);
}

void MenuBarViewModel::openModule(Module module)
{
    // A pinned pop-up stays open while the main window comes forward.
    if (!m_pinned)
        callHost("onClose");
    // The request is set before the window is opened, so the router already holds the module when
    // the window appears.
    AppRouter::shared().setRequestedModule(module);
    if (m_services.openMainWindow)
        m_services.openMainWindow();
}

// Replaces the feedback line and returns its serial number, which clearFeedbackLater() needs to
// recognize it. Clearing the line goes through here as well and also counts as a new serial.
quint64 MenuBarViewModel::setFeedback(const LocalizedText &text, const QString &kind)
{
    ++m_feedbackSerial;
    m_feedback = text;
    m_feedbackKind = text.isEmpty() ? QString() : kind;
    Q_EMIT feedbackChanged();
    return m_feedbackSerial;
}

void MenuBarViewModel::clearFeedbackLater(int ms, quint64 serial)
{
    if (!m_services.postDelayed)
        return;
    QPointer<MenuBarViewModel> self(this);
    m_services.postDelayed(ms, this, [self, serial] {
        // Only the text this run wrote; a newer one stays for its own time.
        if (self && self->m_feedbackSerial == serial)
            self->setFeedback({}, QString());
    });
}

void MenuBarViewModel::freeMemory()
{
    // Demo mode shows the outcome only: nothing is purged and nothing reaches the statistics.
    if (DemoMode::isOn()) {
        clearFeedbackLater(memoryFeedbackMs,
                           setFeedback(LocalizedText(QStringLiteral("maint.result.ramOK")), QStringLiteral("success")));
        return;
    }
    setFeedback(LocalizedText(QStringLiteral("mb.freeingMemory")), QStringLiteral("progress"));
    // Taken before the purge starts, because samples that arrive while it runs overwrite m_stats.
    const std::optional<qint64> before = m_stats.memoryCache;
    if (!m_services.purgeMemory) {
        // A missing service is reported like a purge that could not start: -1 becomes the
        // "unavailable" text.
        finishPurge(-1, before);
        return;
    }
    m_services.purgeMemory().then(this, [this, before](int status) { finishPurge(status, before); });
}

// Shows the outcome at once, without an amount, since the sample that reveals it comes later. A
// success may then have its text replaced by one that names the bytes.
void MenuBarViewModel::finishPurge(int status, std::optional<qint64> cacheBefore)
{
    const MemoryPurge::Outcome outcome = MemoryPurge::outcomeOf(status);
    const bool ok = outcome == MemoryPurge::Outcome::worked;
    const quint64 serial = setFeedback(MemoryPurge::resultText(outcome),
                                       ok ? QStringLiteral("success") : QStringLiteral("failure"));
    QPointer<MenuBarViewModel> self(this);
    // The line names what the cache gave back once a fresh sample tells it, while it shows.
    MemoryPurge::recordFreed(status, cacheBefore, m_services.nextSample, m_services.recordMemoryFreed,
                             [self, serial](qint64 bytes) {
                                 // The amount is still recorded in the statistics when the line
                                 // has gone; only the display is skipped.
                                 if (!self || self->m_feedbackSerial != serial)
                                     return;
                                 // Written directly and not through setFeedback(), which would
                                 // raise the serial and so keep the timer already running from
                                 // clearing the line.
                                 self->m_feedback = MemoryPurge::resultText(MemoryPurge::Outcome::worked, bytes);
                                 Q_EMIT self->feedbackChanged();
                             });
    // The display time counts from the end of the purge; the later amount does not extend it.
    clearFeedbackLater(memoryFeedbackMs, serial);
}

void MenuBarViewModel::dismissAlerts()
{
    AlertCenter::shared().dismissAll();
}

void MenuBarViewModel::performRecommendation()
{
    // No target means that the advice is to free memory, which is done in place without opening a
    // window.
    if (const auto target = recommendationTarget())
        openModule(*target);
    else
        freeMemory();
}

void MenuBarViewModel::askToEmptyTrash()
{
    if (!m_isEmptying)
        m_emptyConfirmation->ask();
}

void MenuBarViewModel::startEmptyingTrash()
{
    // Tested again although askToEmptyTrash() tests it too, because a run may have begun between
    // question and answer. In demo mode confirming has no effect.
    if (m_isEmptying || !m_services.emptyTrash || DemoMode::isOn())
        return;
    // Set before the signal, so views that read it in response see the run as started.
    m_isEmptying = true;
    ++m_emptyRuns;
    Q_EMIT trashChanged();
    setFeedback(LocalizedText(QStringLiteral("trash.emptying")), QStringLiteral("progress"));
    m_services.emptyTrash().then(this, [this](const EmptyTrashResult &result) {
        m_isEmptying = false;
        Q_EMIT trashChanged();
        const quint64 serial =
            setFeedback(result.message, result.success ? QStringLiteral("success") : QStringLiteral("failure"));
        // Measured again after success and failure alike, as a failed run may have removed some
        // items. Its newer number keeps an older measurement that ends later from replacing the
        // result.
        refreshTrash();
        clearFeedbackLater(trashFeedbackMs, serial);
    });
}

void MenuBarViewModel::togglePinned()
{
    // The member changes before the value is stored, so readStoredSwitches() sees no difference
    // and pinnedChanged is sent once, from here. The host is told last, when the new state is in
    // place.
    m_pinned = !m_pinned;
    UserDefaults::standard().setBool(pinnedKey, m_pinned);
    Q_EMIT pinnedChanged();
    callHost("onPinChange", m_pinned);
}

void MenuBarViewModel::toggleCompact()
{
    m_compact = !m_compact;
    // Stored through AppSettings, unlike the pin, which is written straight to UserDefaults.
    AppSettings::shared().setMenuBarCompact(m_compact);
    Q_EMIT compactChanged();
    callHost("onCompactChange", m_compact);
}

void MenuBarViewModel::openSettings()
{
    // Closes the pop-up even when it is pinned, unlike openModule().
    callHost("onClose");
    AppRouter::shared().setShowSettings(true);
}

bool MenuBarViewModel::canGrantAccess()
{
    return canOpenFullDiskAccessSettings();
}

void MenuBarViewModel::openFullDiskAccess()
{
    openFullDiskAccessSettings();
}

void MenuBarViewModel::quit()
{
    if (m_services.quit)
        m_services.quit();
}
