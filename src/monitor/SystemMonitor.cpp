/*
 * Reads the machine's figures at a steady pace and publishes them as one set of statistics, with a
 * short history for the graphs. A timer calls `sample`, which decides what is due, reads it on a
 * worker thread into a `RawSample` and posts that back to the main thread, where `publish` merges
 * it and sends the signals. `refreshDetails` and `publishDetails` take the same path for the
 * slower figures, independently of the timer. Workers touch only the system sources and their own
 * copies; the monitor's members change on the main thread, and a posted result first checks that
 * the monitor still exists.
 */
#include "monitor/SystemMonitor.h"

#include "monitor/MonitorReaders.h"
#include "monitor/VolumeFigures.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/SystemSources.h"
#include "platform/ThreadHandOff.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopedValueRollback>
#include <QThread>
#include <QThreadPool>

// Everything one sample reads, gathered on a worker thread.
struct RawSample
{
    std::optional<CpuTimes> cpu;
    MemoryInfo memory;
    // The home volume, read for the one store of its figures under `volumeTicket`.
    bool volumeRead = false;
    quint64 volumeTicket = 0;
    std::optional<VolumeInfo> volume;
    QList<PowerSupplyReading> supplies;
    // The "read" flags tell "not read this time" from "read, and nothing found": `publish` keeps
    // its cached value in the first case and replaces it in the second.
    bool batteryEstimateRead = false;
    std::optional<BatteryEstimate> batteryEstimate;
    bool temperaturesRead = false;
    QList<TemperatureSensor> sensors;
    ThermalState thermal = ThermalState::nominal;
    bool traitsRead = false;
    QHash<QString, InterfaceTraits> traits;
    QList<InterfaceReading> interfaces;
    // Taken on the worker right after the counters, so the rates are divided by the time between
    // readings and not by the time between deliveries.
    QDateTime interfacesAt;
};

namespace {

SystemMonitor *sharedInstance = nullptr;

// A time that was never set counts as due; otherwise more than the period must have passed, not
// just the period itself.
bool due(const QDateTime &last, const QDateTime &now, qint64 periodMs)
{
    return !last.isValid() || last.msecsTo(now) > periodMs;
}

} // namespace

struct RawDetails
{
    QList<PowerSupplyReading> supplies;
    MemoryInfo memory;
    std::optional<double> uptime;
    std::optional<QString> loadAverage;
    std::optional<QString> smartStatus;
    QList<ProcessTimes> before;
    QList<ProcessTimes> after;
    // Measured time between the two process snapshots, which `before` and `after` have to be
    // compared over.
    double seconds = 0;
    qint64 ticksPerSecond = 100;
};

SystemMonitor &SystemMonitor::shared()
{
    if (!sharedInstance)
        sharedInstance = new SystemMonitor();
    return *sharedInstance;
}

// Hands the shared object to QML. Without C++ ownership the engine could delete it and leave
// `sharedInstance` pointing at freed memory.
SystemMonitor *SystemMonitor::create(QQmlEngine *, QJSEngine *)
{
    SystemMonitor *monitor = &shared();
    QJSEngine::setObjectOwnership(monitor, QJSEngine::CppOwnership);
    return monitor;
}

// References obtained earlier are dead after this, and the next `shared` call builds a new
// monitor. Results still on their way to the old one find their pointer null and are dropped.
void SystemMonitor::resetShared()
{
    delete sharedInstance;
    sharedInstance = nullptr;
}

QThreadPool &SystemMonitor::readerPool()
{
    // The initializer runs once, so the pool is set up and the exit routine registered a single
    // time. The pool is never deleted; idle threads end after 30 seconds.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(4);
        p->setExpiryTimeout(30000);
        // A read still running when the program ends would go on into the system
        // sources after they are destroyed: the application waits for it as it ends.
        qAddPostRoutine([] { ThreadHandOff::waitForDone(readerPool()); });
        return p;
    }();
    return *pool;
}

SystemMonitor::SystemMonitor()
    : m_network(Clock::now())
{
    // The volume read again between samples (after a removal): every screen that reads
    // the samples shows the new figures at once.
    connect(&VolumeFigures::shared(), &VolumeFigures::changed, this, [this] {
        // `publish` stores new volume figures itself, which can raise this signal in the middle of
        // its work. It applies them and signals on its own, so reacting here would announce the
        // statistics twice.
        if (m_publishing)
            return;
        SystemStats s = m_stats;
        VolumeFigures::shared().applyTo(s);
        // Unchanged figures send no signals, which spares the screens a needless update.
        if (s == m_stats)
            return;
        m_stats = s;
        Q_EMIT statsChanged();
        Q_EMIT volumeRefreshed();
    });
}

SystemMonitor::~SystemMonitor() = default;

void SystemMonitor::setTimerInterval(int ms)
{
    // At least 1 ms, because a QTimer with interval 0 fires whenever the event loop is idle. The
    // value is kept, so it can be set before `start` as well as while the timer runs.
    m_intervalMs = std::max(1, ms);
    if (m_timer)
        m_timer->setInterval(m_intervalMs);
}

// Further calls do nothing, since the timer exists from the first one on.
void SystemMonitor::start()
{
    if (m_timer)
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(m_intervalMs);
    m_timer->setTimerType(Qt::CoarseTimer);
    connect(m_timer, &QTimer::timeout, this, &SystemMonitor::tick);
    // The first sample is requested at once, so the figures do not wait a whole interval.
    sample();
    m_timer->start();
    Q_EMIT runningChanged();
}

void SystemMonitor::tick()
{
    sample();
}

void SystemMonitor::setBatteryDevices(const QList<BatteryDevice> &devices)
{
    m_batteryDevices = devices;
    Q_EMIT batteryDevicesChanged();
}

// Builds a new list on each call, with every point wrapped as a QVariant for QML; changing the
// result does not touch the history.
QVariantList SystemMonitor::sparklineList() const
{
    QVariantList list;
    list.reserve(m_sparkline.size());
    for (const SparkPoint &p : m_sparkline)
        list.append(QVariant::fromValue(p));
    return list;
}

QVariantList SystemMonitor::batteryDevicesList() const
{
    QVariantList list;
    for (const BatteryDevice &d : m_batteryDevices)
        list.append(QVariant::fromValue(d));
    return list;
}

void SystemMonitor::sample()
{
    // A sample still reading (a slow bus) makes the next ticks pass, so nothing
    // queues up behind it; one that hangs is given up after a while.
    if (m_sampling) {
        if (m_sampleStarted.elapsed() < m_staleAfterMs)
            return;
        // The old read cannot be stopped, only disowned. `m_sampling` stays true and now stands
        // for the new sample started below.
        ++m_abandoned;
    }
    // While a given-up sample has not come back, the home volume may be what hangs
    // (a network mount): the disk figures keep their last values until it does.
    const bool readVolume = m_abandoned == 0;
    const QDateTime now = Clock::now();
    // The due times are settled here on the main thread and move as soon as the read is requested,
    // so the worker gets plain flags and never touches these members.
    const bool readEstimate = due(m_lastBatteryTimeRefresh, now, batteryTimeRefreshMs);
    if (readEstimate)
        m_lastBatteryTimeRefresh = now;
    const bool readTemperatures = due(m_lastTemperatureRefresh, now, temperatureRefreshMs);
    if (readTemperatures)
        m_lastTemperatureRefresh = now;
    const bool readTraits = m_network.takeLabelRefresh(now);
    // Looked up before the hand-off, so the worker uses its own copy of the path.
    const QString home = Folders::home();
    // Taken before the read starts and handed back with its result, so the store can tell which
    // read the figures belong to.
    const quint64 volumeTicket = readVolume ? VolumeFigures::shared().beginRead() : 0;

    m_sampling = true;
    m_sampleStarted.start();
    // Numbers the samples so that a late one can be recognised. If sample 7 hangs and 8 is
    // started, 7 comes back to find the count at 8 and is dropped, while 8 still matches.
    const quint64 generation = ++m_generation;
    // Copied through the worker but looked at only in the posted function, on the main thread,
    // where the monitor cannot be deleted between the check and the use.
    QPointer<SystemMonitor> self(this);
    // The result always comes back through the event loop, never inside this call.
    ThreadHandOff::start(readerPool(), [=] {
        SystemSources &sources = SystemSources::shared();
        RawSample raw;
        raw.cpu = sources.cpuTimes();
        raw.memory = sources.memory();
        if (readVolume) {
            raw.volumeRead = true;
            raw.volumeTicket = volumeTicket;
            raw.volume = VolumeInfo::read(home);
        }
        raw.supplies = sources.powerSupplies();
        if (readEstimate) {
            raw.batteryEstimateRead = true;
            raw.batteryEstimate = sources.batteryEstimate();
        }
        if (readTemperatures) {
            raw.temperaturesRead = true;
            raw.sensors = sources.temperatureSensors();
            raw.thermal = sources.thermalState();
        }
        if (readTraits) {
            raw.traitsRead = true;
            raw.traits = sources.interfaceTraits();
        }
        raw.interfaces = sources.interfaces();
        raw.interfacesAt = Clock::now();
        // Handed to the main thread; the monitor may be gone by then.
        ThreadHandOff::post(QCoreApplication::instance(), [self, raw, generation] {
            if (!self)
                return;
            // A number that no longer matches belongs to a sample counted as given up, so the
            // count drops by one here. At 0 the home volume is read again. `m_sampling` is left
            // alone because it belongs to the newer sample.
            if (generation != self->m_generation) {
                --self->m_abandoned; // a late result: dropped
                return;
            }
            // Cleared before publishing, so a sample requested by a handler of the signals is not
            // turned away.
            self->m_sampling = false;
            self->publish(raw);
        });
    });
}

void SystemMonitor::publish(const RawSample &raw)
{
    // Starts from the last published figures, so whatever was not read this time, such as the
    // thermal state, keeps its value.
    SystemStats s = m_stats;
    s.cpuUsage = m_cpu.update(raw.cpu);
    const auto [used, total] = MonitorReaders::memoryFigures(raw.memory);
    s.memoryUsed = used;
    s.memoryTotal = total;
    s.memoryCache = raw.memory.cache;
    if (raw.volumeRead) {
        // Set only while the store takes the figures, and restored on leaving the block however it
        // is left. It keeps the handler in the constructor quiet.
        const QScopedValueRollback<bool> publishing(m_publishing, true);
        VolumeFigures::shared().take(raw.volumeTicket, raw.volume);
    }
    // Applied even when this sample read no volume, so the statistics follow the one store in any
    // case.
    VolumeFigures::shared().applyTo(s);
    const auto battery = MonitorReaders::internalBattery(raw.supplies);
    s.batteryLevel = battery ? std::optional<double>(battery->first) : std::nullopt;
    s.batteryCharging = battery && battery->second;
    // The words are worked out only with a fresh estimate and kept in the cache between estimates.
    if (raw.batteryEstimateRead)
        m_cachedBatteryTime = MonitorReaders::batteryTimeWords(s.batteryCharging, raw.batteryEstimate, raw.supplies);
    // Rendered with each sample, so a change of language shows at the next one.
    s.batteryTimeRemaining = m_cachedBatteryTime ? std::optional<QString>(m_cachedBatteryTime->text()) : std::nullopt;
    if (raw.temperaturesRead) {
        m_cachedTemperatures = MonitorReaders::summarizeTemperatures(raw.sensors);
        s.thermalState = int(raw.thermal);
    }
    s.temperatures = m_cachedTemperatures;

    // Has to come before the sampling, so that new labels and tunnel flags already count in this
    // sample.
    if (raw.traitsRead)
        m_network.setTraits(raw.traits);
    // Call this once per published sample: it moves the previous counters forward, and a second
    // call would measure from the first.
    const NetworkSample net = m_network.sample(raw.interfaces, raw.interfacesAt);
    const std::optional<InterfaceSample> &active = net.active;
    s.networkDown = active ? active->downRate : 0;
    s.networkUp = active ? active->upRate : 0;
    s.networkConnected = active.has_value();
    s.networkInterface = active ? std::optional<QString>(active->name) : std::nullopt;
    s.networkInterfaceType = active ? std::optional<QString>(active->label) : std::nullopt;
    s.networkLocalIP = active ? active->address : std::nullopt;
    // Looks at every listed interface, so a tunnel counts even when another interface is the
    // active one.
    s.vpnActive = std::any_of(net.interfaces.begin(), net.interfaces.end(),
                              [](const InterfaceSample &i) { return i.isVPN && i.connected; });

    // Running totals and peaks, per listed interface; one that is not listed now
    // starts again from 0 when it comes back.
    QHash<QString, QPair<qint64, qint64>> sessions;
    QHash<QString, QPair<double, double>> peaks;
    QList<NetworkInterfaceUsage> usage;
    for (const InterfaceSample &i : net.interfaces) {
        QPair<qint64, qint64> total = m_interfaceSessions.value(i.name, {0, 0});
        // Rate times interval gives back the bytes moved: 1500 bytes per second over 2 s adds 3000
        // to the total. Fractions are cut off.
        if (net.interval > 0) {
            total.first += qint64(i.downRate * net.interval);
            total.second += qint64(i.upRate * net.interval);
        }
        // The highest rate so far in each direction; the two peaks may come from different
        // samples.
        QPair<double, double> peak = m_interfacePeaks.value(i.name, {0.0, 0.0});
        peak.first = std::max(peak.first, i.downRate);
        peak.second = std::max(peak.second, i.upRate);
        sessions.insert(i.name, total);
        peaks.insert(i.name, peak);
        NetworkInterfaceUsage u;
        u.id = i.name;
        u.name = i.name;
        u.label = i.label;
        u.address = i.address;
        u.kind = i.kind;
        u.isVPN = i.isVPN;
        u.isConnected = i.connected;
        u.downRate = i.downRate;
        u.upRate = i.upRate;
        u.sessionDown = total.first;
        u.sessionUp = total.second;
        u.peakDown = peak.first;
        u.peakUp = peak.second;
        usage.append(u);
    }
    m_interfaceSessions = sessions;
    m_interfacePeaks = peaks;
    s.networkInterfaces = usage;
    // Cleared first because `s` began as a copy of the last figures. Without an active interface
    // the old totals would otherwise stay on show.
    s.networkSessionDown = s.networkSessionUp = 0;
    s.networkPeakDown = s.networkPeakUp = 0;
    if (active) {
        for (const NetworkInterfaceUsage &u : usage) {
            if (u.name == active->name) {
                s.networkSessionDown = u.sessionDown;
                s.networkSessionUp = u.sessionUp;
                s.networkPeakDown = u.peakDown;
                s.networkPeakUp = u.peakUp;
                break;
            }
        }
    }

    // Stored before the signals go out, so handlers that read the monitor find the new figures.
    m_stats = s;
    Q_EMIT statsChanged();
    Q_EMIT sampled(m_stats);

    SparkPoint point;
    point.cpu = s.cpuUsage;
    // A share from 0 to 1, so 6 of 16 GB gives 0.375; an unknown total gives 0 instead of a
    // division by zero.
    point.memory = s.memoryTotal > 0 ? double(s.memoryUsed) / double(s.memoryTotal) : 0;
    point.networkDown = s.networkDown;
    point.networkUp = s.networkUp;
    point.network = active ? s.networkDown + s.networkUp : 0;
    // The graph needs a number for each point, so a missing temperature is drawn as 0.
    point.temp = m_cachedTemperatures ? m_cachedTemperatures->headline().value_or(0) : 0;
    m_sparkline.append(point);
    // Drops the oldest points from the front, so the history stays in time order and never exceeds
    // its capacity once a sample is published.
    while (m_sparkline.size() > sparklineCapacity)
        m_sparkline.removeFirst();
    Q_EMIT sparklineChanged();

    const QDateTime now = Clock::now();
    // Checked after each published sample, so it needs no timer of its own, and the first sample
    // already triggers it. The time is noted before the signal, so a handler that leads back here
    // does not raise it again.
    if (due(m_lastDeviceRefresh, now, deviceRefreshMs)) {
        m_lastDeviceRefresh = now;
        Q_EMIT deviceRefreshDue();
    }
}

void SystemMonitor::refreshDetails()
{
    // Copied on the main thread, because the worker must not read the monitor's members.
    const int gapMs = m_processGapMs;
    QPointer<SystemMonitor> self(this);
    ThreadHandOff::start(readerPool(), [gapMs, self] {
        SystemSources &sources = SystemSources::shared();
        RawDetails d;
        d.supplies = sources.powerSupplies();
        d.memory = sources.memory();
        d.uptime = sources.uptimeSeconds();
        d.loadAverage = sources.loadAverage();
        d.smartStatus = sources.bootDiskSmartStatus();
        // Two snapshots a moment apart: the CPU share of each process right now,
        // not its average over its whole life.
        QElapsedTimer elapsed;
        d.before = sources.processes();
        // Started after the first snapshot and read after the second, so it covers the pause and
        // the second read.
        elapsed.start();
        if (gapMs > 0)
            QThread::msleep(gapMs);
        d.after = sources.processes();
        // Nanoseconds are cut to microseconds and then turned into seconds: 250,000,000 ns gives
        // 250,000 and then 0.25. The floor of one microsecond keeps the divisor above zero when
        // there is no pause.
        d.seconds = std::max<qint64>(1, elapsed.nsecsElapsed() / 1000) / 1e6;
        d.ticksPerSecond = sources.clockTicksPerSecond();
        ThreadHandOff::post(QCoreApplication::instance(), [self, d] {
            if (!self)
                return;
            self->publishDetails(d);
        });
    });
}

void SystemMonitor::publishDetails(const RawDetails &d)
{
    {
        // Starts empty, so a figure that could not be read now does not linger from an earlier
        // call.
        MenuDetails m;
        m.batteryHealthPercent = MonitorReaders::batteryHealthPercent(d.supplies);
        m.batteryCycleCount = MonitorReaders::batteryCycleCount(d.supplies);
        m.swapUsedBytes = MonitorReaders::swapUsed(d.memory);
        m.uptimeText = MonitorReaders::uptimeText(d.uptime);
        m.loadAverage = d.loadAverage;
        m.smartStatus = d.smartStatus;
        // Both rankings use the same two snapshots and the same time span, so their figures agree
        // with each other. An unknown memory total is passed on as 0.
        m.topProcesses = MonitorReaders::topProcesses(d.before, d.after, d.seconds, d.ticksPerSecond,
                                                      d.memory.total.value_or(0));
        m.topProcessesByMemory = MonitorReaders::topProcessesByMemory(d.before, d.after, d.seconds, d.ticksPerSecond,
                                                                      d.memory.total.value_or(0));
        // Each call publishes what it read; the last to finish decides.
        m_details = m;
        Q_EMIT detailsChanged();
    }
}
