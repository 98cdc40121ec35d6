/*
 * Keeps a copy of the latest sample and derives texts, two rate histories and the interface rows
 * from it. Data enters through setSample(), which stores the sample, splits the history into down
 * and up, and calls rebuild() to fill the rows and emit changed(). The text getters compute from
 * the stored sample when read, so they and the rows describe the same moment. A language change
 * runs rebuild() again over that sample.
 */
#include "menubar/detail/NetworkOverviewModel.h"

#include "menubar/detail/MonitorDetailRules.h"
#include "platform/UserDefaults.h"
#include "settings/Localization.h"
#include "ui/ByteRate.h"

NetworkOverviewModel::NetworkOverviewModel(QObject *parent)
    : QObject(parent)
    , m_interfaces({"name", "label", "address", "isVPN", "isConnected", "isActive", "kindSymbol", "rateLine",
                    "sessionLine"})
{
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        // An empty key may stand for any setting. The stored sample is enough to make the texts
        // again, so a new language shows without waiting for the next sample.
        if (key.isEmpty() || key == QLatin1String("app.language"))
            rebuild();
    });
}

QString NetworkOverviewModel::pairText(const QString &down, const QString &up)
{
    return QStringLiteral("↓ ") + down + QStringLiteral("  ↑ ") + up;
}

QString NetworkOverviewModel::interfaceSummary(const SystemStats &stats)
{
    QStringList parts;
    // Either part can be missing on its own: "Ethernet" and "eth0" give "Ethernet · eth0", while a
    // missing type leaves "eth0" without a stray separator.
    if (stats.networkInterfaceType)
        parts.append(*stats.networkInterfaceType);
    if (stats.networkInterface)
        parts.append(*stats.networkInterface);
    return parts.isEmpty() ? QStringLiteral("—") : parts.join(QStringLiteral(" · "));
}

QString NetworkOverviewModel::kindSymbol(NetworkInterfaceUsage::Kind kind)
{
    // With no default label, a compiler can warn about a kind added later but not handled here; at
    // run time such a kind gets "network".
    switch (kind) {
    case NetworkInterfaceUsage::Kind::wifi:
        return QStringLiteral("wifi");
    case NetworkInterfaceUsage::Kind::ethernet:
        return QStringLiteral("cable.connector");
    case NetworkInterfaceUsage::Kind::vpn:
        return QStringLiteral("lock.shield");
    case NetworkInterfaceUsage::Kind::bridge:
        return QStringLiteral("arrow.triangle.branch");
    case NetworkInterfaceUsage::Kind::other:
        break;
    }
    return QStringLiteral("network");
}

bool NetworkOverviewModel::isActive(const NetworkInterfaceUsage &usage, const SystemStats &stats)
{
    // The optional is tested before it is read, so without an active interface no row is active.
    // "eth0" does not match "eth0.1".
    return stats.networkInterface && *stats.networkInterface == usage.name;
}

void NetworkOverviewModel::setSample(const SystemStats &stats, const QList<SparkPoint> &history)
{
    // Stored first, because rebuild() and the getters read m_stats and not the argument.
    m_stats = stats;
    // The histories are replaced, not extended, so the caller passes the whole span each time.
    // Both lists get one value per point, so an index means the same moment in each.
    m_down.clear();
    m_up.clear();
    m_down.reserve(history.size());
    m_up.reserve(history.size());
    for (const SparkPoint &p : history) {
        m_down.append(p.networkDown);
        m_up.append(p.networkUp);
    }
    // Comes last: changed() makes QML read the histories too, and they must be complete by then.
    rebuild();
}

QString NetworkOverviewModel::statusText() const
{
    return localized(m_stats.networkConnected ? QStringLiteral("md.network.status.connected")
                                              : QStringLiteral("md.network.status.offline"));
}

QString NetworkOverviewModel::downRateText() const
{
    return formatByteRate(m_stats.networkDown);
}

QString NetworkOverviewModel::upRateText() const
{
    return formatByteRate(m_stats.networkUp);
}

QString NetworkOverviewModel::sessionText() const
{
    return localized(QStringLiteral("md.network.sessionValue"),
                     {MonitorDetailRules::bytesText(m_stats.networkSessionDown),
                      MonitorDetailRules::bytesText(m_stats.networkSessionUp)});
}

QString NetworkOverviewModel::peakText() const
{
    // Peaks are rates and use formatByteRate(), whereas the session totals are amounts and use
    // bytesText(). Both texts pass down before up.
    return localized(QStringLiteral("md.network.peakValue"),
                     {formatByteRate(m_stats.networkPeakDown), formatByteRate(m_stats.networkPeakUp)});
}

void NetworkOverviewModel::rebuild()
{
    QList<QVariantMap> rows;
    rows.reserve(m_stats.networkInterfaces.size());
    // std::as_const keeps the loop from detaching the implicitly shared list, which could copy it.
    for (const NetworkInterfaceUsage &i : std::as_const(m_stats.networkInterfaces)) {
        rows.append({{QStringLiteral("key"), i.name},
                     {QStringLiteral("name"), i.name},
                     {QStringLiteral("label"), i.label},
                     {QStringLiteral("address"), MonitorValue::toVariant(i.address)},
                     {QStringLiteral("isVPN"), i.isVPN},
                     {QStringLiteral("isConnected"), i.isConnected},
                     {QStringLiteral("isActive"), isActive(i, m_stats)},
                     {QStringLiteral("kindSymbol"), kindSymbol(i.kind)},
                     {QStringLiteral("rateLine"), pairText(formatByteRate(i.downRate), formatByteRate(i.upRate))},
                     {QStringLiteral("sessionLine"), pairText(MonitorDetailRules::bytesText(i.sessionDown),
                                                              MonitorDetailRules::bytesText(i.sessionUp))}});
    }
    // The rows are set before the signal, so a view that reacts to changed() finds them up to
    // date.
    m_interfaces.setRows(rows);
    Q_EMIT changed();
}
