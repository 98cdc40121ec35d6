#pragma once

#include "monitor/CpuLoad.h"
#include "monitor/MonitorRecords.h"
#include "monitor/NetworkSampler.h"
#include "settings/LocalizedText.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>

class SystemSources;
struct RawSample;
struct RawDetails;

// The one store that measures this machine for the rest of the program.
//
//   SystemMonitor::shared().start();       // sample at once, then every 2.0 s; idempotent
//   SystemMonitor::shared().stats();       // the current SystemStats (cpuUsage, memory, ...)
//   connect(&SystemMonitor::shared(), &SystemMonitor::statsChanged, ...);
//   SystemMonitor::shared().refreshDetails(); // MenuDetails, read in the background
//
// The sample's reads (/proc, /sys, the home volume, getifaddrs, D-Bus) run on worker threads;
// the home volume's figures go to their one store (VolumeFigures) and come back from it;
// the counters, caches and published values live on the main thread. A tick that
// comes while the previous sample is still reading is skipped, so a slow source
// never piles up work or stalls the GUI.
class SystemMonitor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(SystemStats stats READ stats NOTIFY statsChanged)
    Q_PROPERTY(MenuDetails details READ details NOTIFY detailsChanged)
    Q_PROPERTY(QVariantList sparkline READ sparklineList NOTIFY sparklineChanged)
    Q_PROPERTY(QVariantList batteryDevices READ batteryDevicesList NOTIFY batteryDevicesChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)

public:
    static constexpr int defaultIntervalMs = 2000;
    static constexpr int sparklineCapacity = 40;
    static constexpr qint64 batteryTimeRefreshMs = 30000;
    static constexpr qint64 temperatureRefreshMs = 4000;
    static constexpr qint64 deviceRefreshMs = 20000;

    static SystemMonitor &shared();
    static SystemMonitor *create(QQmlEngine *, QJSEngine *);
    // Tests only: forget the single instance so the next use creates it anew.
    static void resetShared();

    // Begins sampling: one sample at once, then one every timerInterval(). A second
    // call does nothing. Main thread.
    Q_INVOKABLE void start();
    // Reads the slow details in the background and publishes them; returns at once.
    // Each call runs its own reading; the one that finishes last decides `details`.
    Q_INVOKABLE void refreshDetails();

    const SystemStats &stats() const { return m_stats; }
    const MenuDetails &details() const { return m_details; }
    const QList<SparkPoint> &sparkline() const { return m_sparkline; }
    const QList<BatteryDevice> &batteryDevices() const { return m_batteryDevices; }
    bool isRunning() const { return m_timer != nullptr; }

    // The accessory battery list is built by its own reader, which hands it in here.
    void setBatteryDevices(const QList<BatteryDevice> &devices);

    // The sampling interval (2.0 s unless a test changes it before start()).
    int timerInterval() const { return m_intervalMs; }
    void setTimerInterval(int ms);
    // The timer's action: takes one sample unless the previous one is still reading.
    // Tests call it directly instead of waiting for the timer.
    void tick();
    // True while a sample's reads are under way on the worker thread.
    bool isSampling() const { return m_sampling; }
    // A sample still reading after this long (a hung file system or bus) no longer
    // holds back the next one; its late result is dropped. 20 s unless a test changes it.
    void setStaleSampleTimeout(int ms) { m_staleAfterMs = ms; }
    // The threads the readers run on, apart from the program's shared pool so a hung
    // read can never starve other work. Never destroyed; tests wait on it.
    static QThreadPool &readerPool();
    // The pause between the two process snapshots of the detail refresh.
    void setProcessSnapshotGap(int ms) { m_processGapMs = ms; }

Q_SIGNALS:
    void statsChanged();
    void detailsChanged();
    void sparklineChanged();
    void batteryDevicesChanged();
    void runningChanged();
    // Every finished sample, after `stats` was published (the alert center listens).
    void sampled(const SystemStats &stats);
    // The home volume's figures moved between two samples (read again after a removal);
    // `stats` carries them and statsChanged came just before. Screens that follow the
    // sparkline (one update per sample) take the new figures from this.
    void volumeRefreshed();
    // More than 20 s passed since the accessory batteries were last rebuilt.
    void deviceRefreshDue();

private:
    SystemMonitor();
    ~SystemMonitor() override;

    QVariantList sparklineList() const;
    QVariantList batteryDevicesList() const;

    void sample();
    void publish(const RawSample &raw);
    void publishDetails(const RawDetails &details);

    SystemStats m_stats;
    MenuDetails m_details;
    QList<SparkPoint> m_sparkline;
    QList<BatteryDevice> m_batteryDevices;

    QTimer *m_timer = nullptr;
    int m_intervalMs = defaultIntervalMs;
    int m_processGapMs = 1000;
    bool m_sampling = false;
    bool m_publishing = false; // a sample hands in the volume's figures
    quint64 m_generation = 0;
    int m_abandoned = 0; // given-up samples still reading
    QElapsedTimer m_sampleStarted;
    int m_staleAfterMs = 20000;

    QDateTime m_lastDeviceRefresh;
    QDateTime m_lastBatteryTimeRefresh;
    std::optional<LocalizedText> m_cachedBatteryTime;
    QDateTime m_lastTemperatureRefresh;
    std::optional<TemperatureReadings> m_cachedTemperatures;
    CpuLoad m_cpu;
    NetworkSampler m_network;
    QHash<QString, QPair<qint64, qint64>> m_interfaceSessions;
    QHash<QString, QPair<double, double>> m_interfacePeaks;
};
