#pragma once

#include "platform/Service.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <functional>

// The batteries of accessories: the kernel's power-supply entries with scope
// Device (HID mice, keyboards, pads) and BlueZ's Battery1 over the system bus.
// One level per device; readers give empty results when they cannot read.

// One accessory battery as sysfs gives it.
struct AccessoryBattery
{
    QString address;  // the device's address (upper case), else its serial, else the entry's name
    QString category; // "Keyboard", "Mouse", ... from the model name, else "Accessory"
    QString name;     // model_name (may be empty)
    int percent = 0;  // 0..100

    friend bool operator==(const AccessoryBattery &, const AccessoryBattery &) = default;
};

// One battery level from BlueZ.
struct BluetoothBattery
{
    QString address; // upper case
    QString category;
    int percent = 0;

    friend bool operator==(const BluetoothBattery &, const BluetoothBattery &) = default;
};

// The names of all devices BlueZ knows (connected or not) and the levels it reports.
struct BluetoothBatteryReport
{
    QHash<QString, QString> names; // address (upper case) -> alias
    QList<BluetoothBattery> batteries;

    bool isEmpty() const { return names.isEmpty() && batteries.isEmpty(); }
};

class DeviceBatterySource
{
public:
    virtual ~DeviceBatterySource() = default;
    // Blocking (a device's driver may ask the device); call off the main thread.
    virtual QList<AccessoryBattery> accessoryBatteries() = 0;
    // Blocking (D-Bus); call off the main thread. Without BlueZ: empty.
    virtual BluetoothBatteryReport bluetoothReport() = 0;

    static DeviceBatterySource &shared() { return Service<DeviceBatterySource>::get(); }
};
BRINMOOR_DECLARE_SERVICE(DeviceBatterySource)

class LinuxDeviceBatterySource : public DeviceBatterySource
{
public:
    using BusProvider = std::function<QDBusConnection()>;
    // Reads sysfs below `root`; asks BlueZ on the system bus for the real root, on
    // the bus a test gives otherwise.
    explicit LinuxDeviceBatterySource(const QString &root = QStringLiteral("/"));
    void setBus(BusProvider bus) { m_bus = std::move(bus); }

    QList<AccessoryBattery> accessoryBatteries() override;
    BluetoothBatteryReport bluetoothReport() override;

private:
    QString m_root;
    BusProvider m_bus;
};

namespace BluezParse {
using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;
// The report from an org.freedesktop.DBus.ObjectManager.GetManagedObjects answer.
BluetoothBatteryReport report(const ManagedObjects &objects);
// A device's kind from its freedesktop icon name ("input-mouse" -> "Mouse").
QString categoryOfIcon(const QString &icon);
} // namespace BluezParse

Q_DECLARE_METATYPE(BluezParse::InterfaceMap)
Q_DECLARE_METATYPE(BluezParse::ManagedObjects)
