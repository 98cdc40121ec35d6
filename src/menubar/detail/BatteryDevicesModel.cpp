/*
 * Turns a list of accessory batteries into keyed rows, with each level's text, colours, warning
 * and fill taken from the battery rules. When following, the monitor's change signal and the
 * constructor's first fill both go through setDevices().
 */
#include "menubar/detail/BatteryDevicesModel.h"

#include "menubar/detail/DeviceBatteryRules.h"
#include "monitor/SystemMonitor.h"

namespace Rules = DeviceBatteryRules;

BatteryDevicesModel::BatteryDevicesModel(bool follow, QObject *parent)
    : KeyedRowModel({"name", "symbol", "levelText", "levelColor", "levelTextColor", "warning", "fraction"}, parent)
{
    if (!follow)
        return;
    SystemMonitor &monitor = SystemMonitor::shared();
    connect(&monitor, &SystemMonitor::batteryDevicesChanged, this,
            [this] { setDevices(SystemMonitor::shared().batteryDevices()); });
    // The signal reports later changes only, so the devices already known are loaded here.
    setDevices(monitor.batteryDevices());
}

void BatteryDevicesModel::setDevices(const QList<BatteryDevice> &devices)
{
    QList<QVariantMap> rows;
    for (const BatteryDevice &d : devices) {
        const QString symbol = d.symbolName();
        // The key is what identifies a device's row from one list to the next; the cells below are
        // worked out afresh each time.
        rows.append({{QStringLiteral("key"), d.id},
                     {QStringLiteral("name"), d.name},
                     {QStringLiteral("symbol"), symbol},
                     {QStringLiteral("levelText"), Rules::levelText(d.percent)},
                     {QStringLiteral("levelColor"), Rules::levelColor(d.percent)},
                     {QStringLiteral("levelTextColor"), Rules::levelTextColor(d.percent)},
                     {QStringLiteral("warning"), Rules::showsWarning(d.percent)},
                     {QStringLiteral("fraction"), Rules::barFraction(d.percent)}});
    }
    setRows(rows);
}
