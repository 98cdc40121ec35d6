#pragma once

#include "engine/VolumeInfo.h"
#include "menubar/KeyedRowModel.h"
#include "menubar/MonitorDetailState.h"
#include "menubar/detail/LocalServersModel.h"
#include "menubar/detail/NearbyBluetoothModel.h"
#include "menubar/detail/NetworkOverviewModel.h"
#include "menubar/detail/TopProcessList.h"
#include "menubar/detail/MonitorDetailFigures.h"
#include "monitor/MonitorRecords.h"

#include <QFuture>
#include <QObject>
#include <QQmlEngine>
#include <functional>

// One monitor in depth, in the panel beside the pop-up: its title, the ring gauge with
// its legend, the processor history and the note on how the levels are judged. A new
// one is made for every monitor chosen, so its choices (the volume, the process order,
// the network tab) start afresh. Every figure is computed here once per sample.
class MonitorDetailViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The monitor's raw value ("storage" … "sensors"); "" shows nothing.
    Q_PROPERTY(QString monitor READ monitorRaw WRITE setMonitorRaw NOTIFY monitorChanged)
    Q_PROPERTY(QString title READ title NOTIFY figuresChanged)
    Q_PROPERTY(QStringList sections READ sections NOTIFY monitorChanged)
    Q_PROPERTY(QString explanation READ explanation NOTIFY figuresChanged)
    Q_PROPERTY(double gaugeFraction READ gaugeFraction NOTIFY figuresChanged)
    Q_PROPERTY(QString gaugeCenter READ gaugeCenter NOTIFY figuresChanged)
    Q_PROPERTY(QString gaugeCaption READ gaugeCaption NOTIFY figuresChanged)
    Q_PROPERTY(QString gaugeTint READ gaugeTint NOTIFY figuresChanged)
    Q_PROPERTY(KeyedRowModel *legendRows READ legendRows CONSTANT)
    Q_PROPERTY(QString legendFallback READ legendFallback NOTIFY figuresChanged)
    Q_PROPERTY(QList<double> cpuHistory READ cpuHistory NOTIFY figuresChanged)
    Q_PROPERTY(QStringList volumeNames READ volumeNames NOTIFY volumesChanged)
    Q_PROPERTY(QString storageVolume READ storageVolume WRITE setStorageVolume NOTIFY volumesChanged)
    Q_PROPERTY(QString processSort READ processSort WRITE setProcessSort NOTIFY processSortChanged)
    Q_PROPERTY(QString networkTab READ networkTab WRITE setNetworkTab NOTIFY networkTabChanged)
    Q_PROPERTY(NetworkOverviewModel *network READ network CONSTANT)
    Q_PROPERTY(LocalServersModel *servers READ servers CONSTANT)
    Q_PROPERTY(TopProcessList *processes READ processes CONSTANT)
    Q_PROPERTY(NearbyBluetoothModel *bluetooth READ bluetooth CONSTANT)
    // The subtitle, the vitals and the information tiles.
    Q_PROPERTY(MonitorDetailFigures *figures READ figures CONSTANT)

public:
    struct Services
    {
        std::function<void()> startMonitoring;            // monitor, details, fans
        std::function<void()> refreshDetails;             // processes and the rest, read anew
        std::function<QFuture<QList<VolumeInfo>>()> volumes; // read off the main thread
        std::function<void()> startServers;
        std::function<void()> stopServers;                // the periodic scan
        std::function<void()> stopBluetooth;
        std::function<int()> processorCount;
        TopProcessList::Services processes;                // the refresh after a quit

        static Services production();
    };

    explicit MonitorDetailViewModel(QObject *parent = nullptr);
    explicit MonitorDetailViewModel(Services services, QObject *parent = nullptr);

    std::optional<MonitorDetailState::Monitor> monitor() const { return m_monitor; }
    QString monitorRaw() const;
    void setMonitorRaw(const QString &raw);

    // The inputs; in the program they come from the shared monitor.
    void setSample(const SystemStats &stats, const MenuDetails &details, const QList<SparkPoint> &history);

    QString title() const;
    QStringList sections() const;
    QString explanation() const;
    double gaugeFraction() const { return m_gauge.fraction; }
    QString gaugeCenter() const { return m_gauge.center; }
    QString gaugeCaption() const { return m_gauge.caption; }
    QString gaugeTint() const { return m_gauge.tint; }
    KeyedRowModel *legendRows() { return &m_legend; }
    QString legendFallback() const;
    QList<double> cpuHistory() const { return m_cpuHistory; }
    QStringList volumeNames() const;
    QString storageVolume() const { return m_storageVolume; }
    void setStorageVolume(const QString &name);
    QString processSort() const { return m_processSort; }
    void setProcessSort(const QString &sort);
    QString networkTab() const { return m_networkTab; }
    void setNetworkTab(const QString &tab);
    std::optional<VolumeInfo> selectedVolume() const;
    NetworkOverviewModel *network() { return &m_network; }
    LocalServersModel *servers() { return &m_servers; }
    TopProcessList *processes() { return &m_processes; }
    NearbyBluetoothModel *bluetooth() { return &m_bluetooth; }
    MonitorDetailFigures *figures() { return &m_figures; }

    // The panel came into view / went out of view.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();

Q_SIGNALS:
    void monitorChanged();
    void figuresChanged();
    void volumesChanged();
    void processSortChanged();
    void networkTabChanged();

private:
    void recompute();
    // While the panel shows: the figures that the monitor's sample does not carry (the
    // volumes, the process list) are read again at the monitor's pace.
    void refreshWhileShown();
    void readVolumes();
    // The process list to show: the program's own process is left out of the readings
    // taken while the panel was being made (they measure the panel being built).
    QList<TopProcess> shownProcesses() const;

    Services m_services;
    std::optional<MonitorDetailState::Monitor> m_monitor;
    SystemStats m_stats;
    MenuDetails m_details;
    QList<SparkPoint> m_history;
    QList<VolumeInfo> m_volumes;
    quint64 m_volumeGeneration = 0;
    bool m_volumesReading = false;
    bool m_shown = false;
    // Process readings published since the panel came into view; the first is its own
    // start-up's.
    int m_readingsSinceShown = 0;
    QString m_storageVolume;
    QString m_processSort = QStringLiteral("cpu");
    QString m_networkTab = QStringLiteral("overview");

    struct GaugeValues
    {
        double fraction = 0;
        QString center, caption, tint;
    } m_gauge;
    KeyedRowModel m_legend;
    QList<double> m_cpuHistory;
    NetworkOverviewModel m_network;
    LocalServersModel m_servers;
    TopProcessList m_processes;
    NearbyBluetoothModel m_bluetooth;
    MonitorDetailFigures m_figures;
};
