/*
 * Turns the cleanup statistics, the undo log and the latest monitor sample into the texts and row
 * models of a progress sheet. Change signals of the shared stores lead to refresh(), which reads
 * the statistics and the undo log afresh, passes them with the held sample through SuccessRules
 * and emits figuresChanged at the end. Actions run the other way: perform() finds a suggestion in
 * the list kept by the last refresh and opens its module or starts a memory purge, whose result
 * arrives later in callbacks. The purge, the routing and the start of sampling go through
 * m_services, so another caller can supply its own.
 */
#include "menubar/sheets/SuccessViewModel.h"

#include "engine/ProgressTracker.h"
#include "settings/DemoMode.h"
#include "engine/TrashUndo.h"
#include "monitor/SystemMonitor.h"
#include "navigation/AppRouter.h"
#include "platform/Clock.h"
#include "settings/Localization.h"
#include "settings/Texts.h"

#include <QCoreApplication>
#include <QPointer>

SuccessViewModel::Services SuccessViewModel::Services::production()
{
    // purgeMemory, openModule and startMonitoring may also be left empty: their callers here test
    // them first.
    Services s;
    s.purgeMemory = &MemoryPurge::run;
    s.nextSample = &MemoryPurge::waitForFreshSample;
    s.recordMemoryFreed = [](qint64 bytes) { ProgressTracker::shared().recordRAM(bytes); };
    s.openModule = [](Module module) { AppRouter::shared().setRequestedModule(module); };
    s.startMonitoring = [] { SystemMonitor::shared().start(); };
    return s;
}

SuccessViewModel::SuccessViewModel(QObject *parent)
    : SuccessViewModel(Services::production(), parent)
{
}

SuccessViewModel::SuccessViewModel(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_tiles({"title", "symbol", "tint", "value"})
    , m_bars({"label", "bytes", "barHeight", "faint"})
    , m_recommendations({"icon", "tint", "title", "detail", "action", "freesRAM"})
{
    SystemMonitor &monitor = SystemMonitor::shared();
    // The sample at hand is taken over now, so that the refresh() at the end has figures without
    // waiting for statsChanged.
    m_stats = monitor.stats();
    connect(&monitor, &SystemMonitor::statsChanged, this, [this] { setSample(SystemMonitor::shared().stats()); });
    ProgressTracker &tracker = ProgressTracker::shared();
    // The braces need signals of one common pointer type; a signal with other parameters has to be
    // connected on its own.
    for (auto signal : {&ProgressTracker::totalFreedChanged, &ProgressTracker::monthFreedChanged,
                        &ProgressTracker::itemsRemovedChanged, &ProgressTracker::ramFreedChanged,
                        &ProgressTracker::sessionsChanged, &ProgressTracker::lastCleanupChanged,
                        &ProgressTracker::baselineFreeChanged, &ProgressTracker::dailyFreedChanged})
        connect(&tracker, signal, this, &SuccessViewModel::refresh);
    connect(&TrashUndo::shared(), &TrashUndo::operationsChanged, this, &SuccessViewModel::refresh);
    // The undo's line is TrashUndo's, read when shown: it follows a change of language.
    connect(&TrashUndo::shared(), &TrashUndo::undoFinished, this, [this] {
        // Stays set for the rest of this object's life. Until then undoMessage() hides whatever an
        // earlier undo left in TrashUndo.
        m_undoShown = true;
        emit undoMessageChanged();
    });
    connect(&TrashUndo::shared(), &TrashUndo::messageChanged, this, [this] {
        if (m_undoShown)
            emit undoMessageChanged();
    });
    // Titles go into the rows as finished words, so a new language needs the rows built again.
    connect(Texts::shared(), &Texts::languageChanged, this, &SuccessViewModel::refresh);
    // The memory line is kept as its words: it reads in the new language.
    connect(Texts::shared(), &Texts::languageChanged, this, [this] {
        if (!m_memoryResult.isEmpty())
            emit memoryResultChanged();
    });
    refresh();
}

void SuccessViewModel::setSample(const SystemStats &stats)
{
    // refresh() reads the sample from m_stats and does not ask the monitor, so the new one has to
    // be stored first.
    m_stats = stats;
    refresh();
}

void SuccessViewModel::appeared()
{
    if (m_services.startMonitoring)
        m_services.startMonitoring();
}

void SuccessViewModel::refresh()
{
    const ProgressTracker &tracker = ProgressTracker::shared();
    m_subtitle = SuccessRules::subtitle(tracker.lastCleanup(), Clock::now());

    // The free space now comes from the monitor's sample, read off the main thread; an
    // unread volume counts as 0 free.
    const qint64 lighter = m_stats.diskFree - tracker.baselineFree();
    QList<QVariantMap> tileRows;
    // The last figure is signed: 90 GB free now against 100 GB at the start gives minus 10 GB.
    for (const SuccessRules::Tile &tile : SuccessRules::tiles(tracker.totalFreed(), tracker.monthFreed(),
                                                               tracker.ramFreed(), tracker.itemsRemoved(),
                                                               tracker.sessions(), lighter))
        tileRows.append({{"key", tile.key},
                         {"title", localized(tile.key)},
                         {"symbol", tile.symbol},
                         {"tint", tile.tint},
                         {"value", tile.value}});
    m_tiles.setRows(tileRows);

    // The chart is kept as a member because chartHasData() and chart() read it after the rows are
    // built.
    m_chart = SuccessRules::dailyChart(tracker.dailySeries(14));
    QList<QVariantMap> barRows;
    // A bar's key is its position, not its date: 14 days give "0" to "13", and after midnight the
    // same key stands for the following day.
    for (int i = 0; i < m_chart.bars.size(); ++i) {
        const SuccessRules::Bar &bar = m_chart.bars.at(i);
        barRows.append({{"key", QString::number(i)},
                        {"label", bar.label},
                        {"bytes", bar.bytes},
                        {"barHeight", bar.height},
                        {"faint", bar.faint}});
    }
    m_bars.setRows(barRows);

    // Without an operation the summary is empty, and that is what makes hasUndo() false.
    const auto last = TrashUndo::shared().lastOperation();
    m_undoSummary = last ? SuccessRules::undoSummary(*last) : QString();

    // The list is kept beside the rows because perform() needs the module, which the rows do not
    // carry.
    m_recommendationList =
        SuccessRules::recommendations(m_stats.diskFree, m_stats.diskTotal, m_stats.memoryUsed, m_stats.memoryTotal,
                                      m_stats.memoryCache, tracker.sessions(), m_stats.diskUsedBytes());
    QList<QVariantMap> recommendationRows;
    for (const SuccessRules::Recommendation &r : m_recommendationList)
        recommendationRows.append({{"key", r.kind},
                                   {"icon", r.icon},
                                   {"tint", r.tint},
                                   {"title", r.title},
                                   {"detail", r.detail},
                                   {"action", r.action},
                                   {"freesRAM", r.freesRAM}});
    m_recommendations.setRows(recommendationRows);
    // Comes last, so that a reader woken by it finds the texts, the chart and the three models
    // from the same pass.
    emit figuresChanged();
}

void SuccessViewModel::undo()
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (DemoMode::isOn())
        return;
    // Nothing is updated here: the new summary and the message come through the TrashUndo signals
    // connected in the constructor.
    TrashUndo::shared().undoLast();
}

// Looks the kind up in the current list, so a kind that a refresh has meanwhile dropped does
// nothing.
void SuccessViewModel::perform(const QString &kind)
{
    for (const SuccessRules::Recommendation &r : m_recommendationList) {
        if (r.kind != kind)
            continue;
        // Tested before the module, as Free RAM has none. The sheet stays open, since the result
        // is shown in it.
        if (r.freesRAM) {
            freeMemory();
        } else if (r.module) {
            if (m_services.openModule)
                m_services.openModule(*r.module);
            emit dismissRequested();
        }
        // Leaves at once: if the action leads to refresh(), the list being walked here is
        // replaced.
        return;
    }
}

// Shows a result twice: first the outcome by the exit status, then, once recordFreed reports the
// bytes, a text with the amount.
void SuccessViewModel::freeMemory()
{
    // Demo mode shows the outcome only, as the tray pop-up does: nothing is purged and
    // nothing reaches the statistics.
    if (DemoMode::isOn()) {
        m_memoryResult = LocalizedText(QStringLiteral("maint.result.ramOK"));
        emit memoryResultChanged();
        return;
    }
    // Noted before the purge starts, because samples arriving during the run overwrite m_stats.
    const std::optional<qint64> before = m_stats.memoryCache;
    if (!m_services.purgeMemory)
        return;
    // The continuation hangs on the application object, not on this one, so it also runs after the
    // sheet is deleted. It therefore carries its own copies of the hooks and reaches the sheet
    // through this guarded pointer.
    QPointer<SuccessViewModel> self(this);
    // The run goes on when the sheet closes meanwhile; what came free is still recorded.
    m_services.purgeMemory().then(QCoreApplication::instance(),
                                  [self, before, next = m_services.nextSample,
                                   record = m_services.recordMemoryFreed](int status) {
                                      if (self) {
                                          self->m_memoryResult = MemoryPurge::resultText(MemoryPurge::outcomeOf(status));
                                          emit self->memoryResultChanged();
                                      }
                                      // Stands outside the test of self, so the recording does not
                                      // depend on the sheet; the callback tests again because the
                                      // sheet may go in between.
                                      MemoryPurge::recordFreed(status, before, next, record, [self](qint64 bytes) {
                                          if (!self)
                                              return;
                                          self->m_memoryResult =
                                              MemoryPurge::resultText(MemoryPurge::Outcome::worked, bytes);
                                          emit self->memoryResultChanged();
                                      });
                                  });
}

void SuccessViewModel::done()
{
    emit dismissRequested();
}

QString SuccessViewModel::undoMessage() const
{
    // The text is fetched from TrashUndo at each read, so no copy here can go stale.
    return m_undoShown ? TrashUndo::shared().message() : QString();
}
