/*
 * Keeps the state behind one monitor's panel and feeds its sub-models. The shared system monitor's
 * signals bring samples into setSample(), which stores them, passes them to the network and
 * process models and ends in recompute(). That derives the gauge, legend, processor history and
 * wording, then announces them with a single signal. appear() and disappear() start and stop the
 * background work; while the panel shows, each new sample also asks for fresh volumes or process
 * readings. The monitor has to be set before appear(), which starts the server scan only for the
 * network.
 */
#include "menubar/detail/MonitorDetailViewModel.h"

#include "menubar/detail/MonitorDetailRules.h"
#include "monitor/BluetoothScanner.h"
#include "monitor/FanController.h"
#include "monitor/LocalServerStore.h"
#include "monitor/SystemMonitor.h"
#include "platform/ProcessControl.h"
#include "platform/UserDefaults.h"
#include "settings/Localization.h"

#include <QThread>

using MonitorDetailState::Monitor;

// Binds the hooks to the program's shared objects. Callers in this class check a hook before using
// it, so a hand-made set may leave some empty.
MonitorDetailViewModel::Services MonitorDetailViewModel::Services::production()
{
    Services s;
    s.startMonitoring = [] {
        SystemMonitor::shared().start();
        SystemMonitor::shared().refreshDetails();
        FanController::shared().startMonitoring();
    };
    s.refreshDetails = [] { SystemMonitor::shared().refreshDetails(); };
    // A hung network mount delays the volume list, never the panel.
    s.volumes = [] { return VolumeInfo::allLater(); };
    s.startServers = [] { LocalServerStore::shared().start(); };
    s.stopServers = [] { LocalServerStore::shared().stopTimer(); };
    s.stopBluetooth = [] { BluetoothScanner::shared().stop(); };
    // Qt counts logical processors here, not physical cores, and gives 1 when it cannot tell.
    s.processorCount = [] { return QThread::idealThreadCount(); };
    s.processes = TopProcessList::Services::production();
    return s;
}

MonitorDetailViewModel::MonitorDetailViewModel(QObject *parent)
    : MonitorDetailViewModel(Services::production(), parent)
{
}

// The parameter is moved into m_services, so the process list must be built from the member. That
// works because m_services is declared before m_processes, and members are initialised in order of
// declaration.
MonitorDetailViewModel::MonitorDetailViewModel(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_legend({"label", "value", "color"})
    , m_processes(m_services.processes)
{
    SystemMonitor &monitor = SystemMonitor::shared();
    // The sparkline is published last in a sample; details come on their own.
    connect(&monitor, &SystemMonitor::sparklineChanged, this, [this] {
        const SystemMonitor &m = SystemMonitor::shared();
        setSample(m.stats(), m.details(), m.sparkline());
        refreshWhileShown();
    });
    // The free space read again after a removal, between two samples.
    connect(&monitor, &SystemMonitor::volumeRefreshed, this, [this] {
        const SystemMonitor &m = SystemMonitor::shared();
        setSample(m.stats(), m.details(), m.sparkline());
    });
    // The count goes up before setSample(), because shownProcesses() reads it there.
    // refreshWhileShown() is left out on purpose: it asks for details, whose arrival would lead
    // back here and keep the requests going without a pause.
    connect(&monitor, &SystemMonitor::detailsChanged, this, [this] {
        const SystemMonitor &m = SystemMonitor::shared();
        if (m_shown)
            ++m_readingsSinceShown;
        setSample(m.stats(), m.details(), m.sparkline());
    });
    // Gauge captions and legend labels are stored already translated, so a new language needs them
    // built again. An empty key is handled as if the language had changed.
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        if (key.isEmpty() || key == QLatin1String("app.language"))
            recompute();
    });
    // Starts from what the monitor last published, so there are figures to show before the next
    // sample arrives.
    m_stats = monitor.stats();
    m_details = monitor.details();
    m_history = monitor.sparkline();
    m_network.setSample(m_stats, m_history);
    m_processes.setProcesses(shownProcesses(), m_stats.memoryTotal);
    recompute();
}

QList<TopProcess> MonitorDetailViewModel::shownProcesses() const
{
    // Each panel its own top list: the memory panel the largest residents, which an
    // idle process can be, the others the busiest.
    const QList<TopProcess> &published = m_processSort == QLatin1String("memory")
        ? m_details.topProcessesByMemory : m_details.topProcesses;
    // appear() sets the count to 0. The first details after it make it 1 and still lose the
    // program's own process; from the second on the count is 2 or more and the full list is shown.
    if (m_readingsSinceShown > 1)
        return published;
    const qint32 own = ProcessControl::shared().ownPid();
    QList<TopProcess> list;
    for (const TopProcess &p : published)
        if (p.pid != own)
            list.append(p);
    return list;
}

QString MonitorDetailViewModel::monitorRaw() const
{
    return m_monitor ? MonitorDetailState::rawValue(*m_monitor) : QString();
}

void MonitorDetailViewModel::setMonitorRaw(const QString &raw)
{
    const auto monitor = MonitorDetailState::fromRawValue(raw);
    if (monitor == m_monitor)
        return;
    m_monitor = monitor;
    // The process list takes the monitor's order now, while the panel is being made:
    // re-sorting it once the view has been laid out would replace the rows under a layout
    // that is still arranging them.
    setProcessSort(m_monitor == Monitor::memory ? QStringLiteral("memory") : QStringLiteral("cpu"));
    Q_EMIT monitorChanged();
    recompute();
}

// The members are set first because shownProcesses() and recompute() read them rather than the
// parameters.
void MonitorDetailViewModel::setSample(const SystemStats &stats, const MenuDetails &details,
                                       const QList<SparkPoint> &history)
{
    m_stats = stats;
    m_details = details;
    m_history = history;
    m_network.setSample(stats, history);
    m_processes.setProcesses(shownProcesses(), stats.memoryTotal);
    recompute();
}

QString MonitorDetailViewModel::title() const
{
    return m_monitor ? MonitorDetailState::title(*m_monitor) : QString();
}

QStringList MonitorDetailViewModel::sections() const
{
    return m_monitor ? MonitorDetailRules::sections(*m_monitor) : QStringList();
}

QString MonitorDetailViewModel::explanation() const
{
    const QString key = m_monitor ? MonitorDetailRules::explanationKey(*m_monitor) : QString();
    return key.isEmpty() ? QString() : localized(key);
}

// Only the sensors legend needs this sentence; it is empty without temperatures, when legend()
// adds no rows.
QString MonitorDetailViewModel::legendFallback() const
{
    if (m_monitor == Monitor::sensors && !m_stats.temperatures)
        return localized(QStringLiteral("md.sensors.none"));
    return {};
}

QStringList MonitorDetailViewModel::volumeNames() const
{
    QStringList names;
    for (const VolumeInfo &v : m_volumes)
        names.append(v.name);
    return names;
}

std::optional<VolumeInfo> MonitorDetailViewModel::selectedVolume() const
{
    // A copy, so putting in the sample's figures below leaves m_volumes as it was read. Before the
    // first sample the disk total is below 1 and the list's own figures stand.
    std::optional<VolumeInfo> volume = MonitorDetailRules::selectedVolume(m_volumes, m_storageVolume);
    // The home volume shows the figures every other screen shows: the samples carry them
    // from their one store, fresher than this list's own reading.
    if (volume && volume->holdsHome && m_stats.diskTotal >= 1) {
        volume->totalBytes = m_stats.diskTotal;
        volume->freeBytes = m_stats.diskFree;
        volume->usedBytes = m_stats.diskUsedBytes();
    }
    return volume;
}

// The name is not checked against the list: with an unknown one, selectedVolume() uses the first
// volume.
void MonitorDetailViewModel::setStorageVolume(const QString &name)
{
    if (m_storageVolume == name)
        return;
    m_storageVolume = name;
    Q_EMIT volumesChanged();
    recompute();
}

void MonitorDetailViewModel::setProcessSort(const QString &sort)
{
    if (sort != QLatin1String("cpu") && sort != QLatin1String("memory"))
        return;
    if (m_processSort == sort)
        return;
    // Must be set before shownProcesses() runs below, as it decides which of the two top lists is
    // taken.
    m_processSort = sort;
    m_processes.setSort(sort);
    // The other order reads the other top list.
    m_processes.setProcesses(shownProcesses(), m_stats.memoryTotal);
    Q_EMIT processSortChanged();
}

void MonitorDetailViewModel::setNetworkTab(const QString &tab)
{
    if (tab != QLatin1String("overview") && tab != QLatin1String("servers"))
        return;
    if (m_networkTab == tab)
        return;
    m_networkTab = tab;
    Q_EMIT networkTabChanged();
}

// Derives everything the view reads and signals once at the end, so that bindings do not see half
// of a new sample. Call it after any change to the monitor, the sample, the volumes or the
// language.
void MonitorDetailViewModel::recompute()
{
    if (m_monitor) {
        const std::optional<VolumeInfo> volume = selectedVolume();
        const MonitorDetailRules::Gauge g = MonitorDetailRules::gauge(*m_monitor, m_stats, volume);
        m_gauge = {g.fraction, g.center, g.caption, g.tint};
        QList<QVariantMap> rows;
        const int cores = m_services.processorCount ? m_services.processorCount() : 1;
        for (const MonitorDetailRules::LegendRow &r :
             MonitorDetailRules::legend(*m_monitor, m_stats, m_details, volume, cores)) {
            rows.append({{QStringLiteral("key"), r.key},
                         {QStringLiteral("label"), r.label},
                         {QStringLiteral("value"), r.value},
                         {QStringLiteral("color"), r.color}});
        }
        m_legend.setRows(rows);
    } else {
        // Without a monitor, the previous gauge and legend are cleared rather than left standing.
        m_gauge = {};
        m_legend.setRows({});
    }
    // Filled only for the processor, whose panel alone has the sparkline section.
    m_cpuHistory.clear();
    if (m_monitor == Monitor::cpu) {
        m_cpuHistory.reserve(m_history.size());
        for (const SparkPoint &p : m_history)
            m_cpuHistory.append(p.cpu);
    }
    m_figures.update(m_monitor, m_stats, m_details, selectedVolume());
    Q_EMIT figuresChanged();
}

void MonitorDetailViewModel::appear()
{
    // Both are set before the services start, so that details arriving from that start are already
    // counted as the first reading.
    m_shown = true;
    m_readingsSinceShown = 0;
    if (m_services.startMonitoring)
        m_services.startMonitoring();
    readVolumes();
    if (m_monitor == Monitor::network && m_services.startServers)
        m_services.startServers();
}

void MonitorDetailViewModel::readVolumes()
{
    if (!m_services.volumes || m_volumesReading)
        return; // one reading at a time: a hung mount does not pile them up
    // Stays set until the continuation runs. Requests made meanwhile are dropped, not queued; the
    // storage panel asks again with the next sample.
    m_volumesReading = true;
    const quint64 generation = ++m_volumeGeneration;
    // Passing this object as context runs the continuation in its thread, so the members need no
    // lock, and the continuation does not run once the object is gone.
    m_services.volumes().then(this, [this, generation](const QList<VolumeInfo> &volumes) {
        m_volumesReading = false;
        if (generation != m_volumeGeneration)
            return; // a newer reading was asked for
        // Compared before m_volumes is replaced, since volumeNames() reads that member. The
        // storage panel reads volumes with every sample, and without this check its list of names
        // would be announced each time.
        const bool namesChanged = volumeNames() != [&volumes] {
            QStringList names;
            for (const VolumeInfo &v : volumes)
                names.append(v.name);
            return names;
        }();
        m_volumes = volumes;
        // Only an empty choice is filled in. A chosen volume that disappears keeps its name here,
        // so it is selected again if it comes back.
        if (m_storageVolume.isEmpty() && !volumes.isEmpty())
            m_storageVolume = volumes.first().name;
        if (namesChanged)
            Q_EMIT volumesChanged();
        recompute();
    });
}

// Runs once per sample. Volumes are read again only for storage, and details only where the panel
// has a process list, so battery and network ask for neither.
void MonitorDetailViewModel::refreshWhileShown()
{
    if (!m_shown || !m_monitor)
        return;
    if (m_monitor == Monitor::storage)
        readVolumes();
    if (MonitorDetailRules::sections(*m_monitor).contains(QLatin1String("processes")) && m_services.refreshDetails)
        m_services.refreshDetails();
}

// Stops both scans whichever monitor was shown. The system monitor and the fans are not stopped
// here: samples still update the figures, but with m_shown false they ask for no further readings.
void MonitorDetailViewModel::disappear()
{
    m_shown = false;
    if (m_services.stopServers)
        m_services.stopServers();
    if (m_services.stopBluetooth)
        m_services.stopBluetooth();
}
