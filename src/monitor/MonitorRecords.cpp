/*
 * Holds the record functions that do more than return a field: interface kinds to and from text,
 * lists for QML, the used share of the disk and the symbol for an accessory. None changes its
 * record, and the lists are built anew on every read.
 */
#include "monitor/MonitorRecords.h"

#include "platform/VolumeSource.h"

QString NetworkInterfaceUsage::kindRawValue(Kind kind)
{
    switch (kind) {
    case Kind::wifi: return QStringLiteral("wifi");
    case Kind::ethernet: return QStringLiteral("ethernet");
    case Kind::vpn: return QStringLiteral("vpn");
    case Kind::bridge: return QStringLiteral("bridge");
    case Kind::other: break;
    }
    return QStringLiteral("other");
}

std::optional<NetworkInterfaceUsage::Kind> NetworkInterfaceUsage::kindFromRawValue(const QString &raw)
{
    // Compares with the text of each kind, so both directions always agree. A new kind must be
    // added to this list or its text will not be recognised. Case counts: "WiFi" gives none.
    for (Kind k : {Kind::wifi, Kind::ethernet, Kind::vpn, Kind::bridge, Kind::other})
        if (kindRawValue(k) == raw)
            return k;
    return std::nullopt;
}

double SystemStats::diskUsedShare() const
{
    // No known size means a share of 0.
    if (diskTotal < 1)
        return 0;
    return volumeUsedShare(diskUsedBytes(), diskFree);
}

QVariantList SystemStats::networkInterfacesList() const
{
    QVariantList list;
    list.reserve(networkInterfaces.size());
    for (const NetworkInterfaceUsage &i : networkInterfaces)
        list.append(QVariant::fromValue(i));
    return list;
}

QVariantList MenuDetails::topProcessesList() const
{
    QVariantList list;
    list.reserve(topProcesses.size());
    for (const TopProcess &p : topProcesses)
        list.append(QVariant::fromValue(p));
    return list;
}

QString BatteryDevice::symbolName() const
{
    const QString c = category.toLower();
    if (c == QLatin1String("keyboard"))
        return QStringLiteral("keyboard");
    if (c == QLatin1String("trackpad"))
        return QStringLiteral("rectangle.and.hand.point.up.left");
    if (c == QLatin1String("mouse"))
        return QStringLiteral("computermouse");
    if (c == QLatin1String("headphones"))
        return QStringLiteral("headphones");
    // Any other category, including an empty one, gets this general symbol.
    return QStringLiteral("dot.radiowaves.left.and.right");
}
