#pragma once

#include "monitor/MonitorRecords.h"
#include "platform/SystemSources.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

// One interface of a network sample.
struct InterfaceSample
{
    QString name;
    QString label;
    std::optional<QString> address;
    NetworkInterfaceUsage::Kind kind = NetworkInterfaceUsage::Kind::other;
    bool isVPN = false;
    bool connected = true;
    double downRate = 0;
    double upRate = 0;
};

struct NetworkSample
{
    QList<InterfaceSample> interfaces; // the active one first
    std::optional<InterfaceSample> active;
    double interval = 0;               // seconds since the previous sample; 0 when unreadable
};

// Turns the interfaces' byte counters into rates and picks the active interface.
// Keeps the previous counters and the interface labels between samples.
class NetworkSampler
{
public:
    static const QStringList &skippedInterfacePrefixes();
    static const QStringList &vpnInterfacePrefixes();
    static constexpr qint64 labelRefreshMs = 60000;

    explicit NetworkSampler(const QDateTime &createdAt = {});

    // True when the labels are due to be read again (more than 60 s, or never);
    // moves the refresh time to `now` when they are.
    bool takeLabelRefresh(const QDateTime &now);
    void setTraits(const QHash<QString, InterfaceTraits> &traits) { m_traits = traits; }

    // One sample from the interface list read at `now`. An empty list is an
    // unreadable one: no interfaces, interval 0, the previous counters kept.
    NetworkSample sample(const QList<InterfaceReading> &readings, const QDateTime &now);

    static NetworkInterfaceUsage::Kind interfaceKind(bool isVPN, const QString &labelLower, const QString &name);

private:
    QHash<QString, QPair<quint64, quint64>> m_previousCounters;
    QDateTime m_lastSampleAt;
    QHash<QString, InterfaceTraits> m_traits;
    QDateTime m_lastLabelRefresh;
};
