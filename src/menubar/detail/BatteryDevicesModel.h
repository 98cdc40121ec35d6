#pragma once

#include "menubar/KeyedRowModel.h"
#include "monitor/MonitorRecords.h"

#include <QQmlEngine>

// The batteries of the connected accessories, one row per device in the monitor's
// order, keyed by the device's id and changed in place. Rows hold name, symbol,
// levelText, levelColor, levelTextColor, warning and fraction. Made in QML it follows
// the shared system monitor; a test makes it with `follow` false and hands in the list.
class BatteryDevicesModel : public KeyedRowModel
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit BatteryDevicesModel(QObject *parent = nullptr) : BatteryDevicesModel(true, parent) {}
    BatteryDevicesModel(bool follow, QObject *parent);

    void setDevices(const QList<BatteryDevice> &devices);
};
