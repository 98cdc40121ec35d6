#pragma once

#include "menubar/KeyedRowModel.h"
#include "monitor/MonitorRecords.h"

#include <QObject>
#include <QQmlEngine>

// The network monitor's overview tab: connection state, the active interface's rates
// with their history, its address, totals and peaks since the program started, and
// one row per interface (keyed by name, updated in place). Every text is computed
// here from the monitor's sample; the view only lays them out.
class NetworkOverviewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the monitor detail panel")

    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool vpnActive READ vpnActive NOTIFY changed)
    Q_PROPERTY(QString interfaceSummary READ interfaceSummaryText NOTIFY changed)
    Q_PROPERTY(QString downRateText READ downRateText NOTIFY changed)
    Q_PROPERTY(QString upRateText READ upRateText NOTIFY changed)
    Q_PROPERTY(QList<double> downHistory READ downHistory NOTIFY changed)
    Q_PROPERTY(QList<double> upHistory READ upHistory NOTIFY changed)
    // The active interface's address; undefined when there is none.
    Q_PROPERTY(QVariant localIP READ localIP NOTIFY changed)
    Q_PROPERTY(QString sessionText READ sessionText NOTIFY changed)
    Q_PROPERTY(QString peakText READ peakText NOTIFY changed)
    // Rows: key (name), name, label, address (undefined without one), isVPN,
    // isConnected, isActive, kindSymbol, rateLine, sessionLine.
    Q_PROPERTY(KeyedRowModel *interfaces READ interfaces CONSTANT)

public:
    explicit NetworkOverviewModel(QObject *parent = nullptr);

    // "↓ a  ↑ b".
    static QString pairText(const QString &down, const QString &up);
    // The display name and the name of the active interface joined with " · ";
    // "—" when neither is known.
    static QString interfaceSummary(const SystemStats &stats);
    static QString kindSymbol(NetworkInterfaceUsage::Kind kind);
    // The row of the interface the sample calls active (exact name).
    static bool isActive(const NetworkInterfaceUsage &usage, const SystemStats &stats);

    void setSample(const SystemStats &stats, const QList<SparkPoint> &history);

    bool connected() const { return m_stats.networkConnected; }
    QString statusText() const;
    bool vpnActive() const { return m_stats.vpnActive; }
    QString interfaceSummaryText() const { return interfaceSummary(m_stats); }
    QString downRateText() const;
    QString upRateText() const;
    QList<double> downHistory() const { return m_down; }
    QList<double> upHistory() const { return m_up; }
    QVariant localIP() const { return MonitorValue::toVariant(m_stats.networkLocalIP); }
    QString sessionText() const;
    QString peakText() const;
    KeyedRowModel *interfaces() { return &m_interfaces; }

Q_SIGNALS:
    void changed();

private:
    void rebuild();

    SystemStats m_stats;
    QList<double> m_down;
    QList<double> m_up;
    KeyedRowModel m_interfaces;
};
