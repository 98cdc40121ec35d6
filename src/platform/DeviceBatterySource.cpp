/*
 * Collects accessory battery levels from two independent places. One reads the power-supply
 * folders in sysfs; the other asks BlueZ for all its objects in one call and hands the answer to a
 * parser that needs no bus. Both write addresses in upper case and levels within 0 to 100, so a
 * caller can match entries from the two. An entry without a readable level is left out rather than
 * reported as 0.
 */
#include "platform/DeviceBatterySource.h"

#include "platform/SystemSources.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QRegularExpression>

BRINMOOR_DEFAULT_SERVICE(DeviceBatterySource, LinuxDeviceBatterySource)

namespace {

// A file that cannot be read gives the same empty string as an empty file. Callers rely on this: a
// missing scope is not "Device", and a missing capacity fails to parse as a number.
QString text(const QString &path)
{
    const auto data = readSystemFile(path, 256);
    return data ? QString::fromUtf8(data->trimmed()) : QString();
}

// A kind from words of a model name, for the icon.
QString categoryOfModel(const QString &model)
{
    // The first match wins, so a model named "Keyboard with Trackpad" counts as a keyboard. An
    // empty name falls through to "Accessory".
    const QString m = model.toLower();
    if (m.contains(QLatin1String("keyboard")))
        return QStringLiteral("Keyboard");
    if (m.contains(QLatin1String("trackpad")) || m.contains(QLatin1String("touchpad")))
        return QStringLiteral("Trackpad");
    if (m.contains(QLatin1String("mouse")))
        return QStringLiteral("Mouse");
    if (m.contains(QLatin1String("headphone")) || m.contains(QLatin1String("headset"))
        || m.contains(QLatin1String("buds")))
        return QStringLiteral("Headphones");
    return QStringLiteral("Accessory");
}

} // namespace

namespace BluezParse {

QString categoryOfIcon(const QString &icon)
{
    if (icon == QLatin1String("input-keyboard"))
        return QStringLiteral("Keyboard");
    if (icon == QLatin1String("input-mouse"))
        return QStringLiteral("Mouse");
    if (icon == QLatin1String("audio-headphones") || icon == QLatin1String("audio-headset"))
        return QStringLiteral("Headphones");
    if (icon == QLatin1String("input-gaming"))
        return QStringLiteral("Gamepad");
    return QStringLiteral("Bluetooth");
}

BluetoothBatteryReport report(const ManagedObjects &objects)
{
    const QString deviceIface = QStringLiteral("org.bluez.Device1");
    const QString batteryIface = QStringLiteral("org.bluez.Battery1");
    BluetoothBatteryReport r;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        // Adapters and other BlueZ objects lack this interface and are passed over.
        const auto device = it->constFind(deviceIface);
        if (device == it->constEnd())
            continue;
        const QVariant address = device->value(QStringLiteral("Address"));
        if (address.typeId() != QMetaType::QString || address.toString().isEmpty())
            continue;
        const QString upper = address.toString().toUpper();
        // The alias is preferred because the user can change it; the device's own name is the
        // fallback.
        QString name = device->value(QStringLiteral("Alias")).toString();
        if (name.isEmpty())
            name = device->value(QStringLiteral("Name")).toString();
        if (!name.isEmpty())
            r.names.insert(upper, name);
        // The name was stored before this check, so devices without a battery still appear in the
        // names.
        const auto battery = it->constFind(batteryIface);
        if (battery == it->constEnd())
            continue;
        bool ok = false;
        const int percent = battery->value(QStringLiteral("Percentage")).toInt(&ok);
        if (!ok)
            continue;
        r.batteries.append(BluetoothBattery{upper, categoryOfIcon(device->value(QStringLiteral("Icon")).toString()),
                                            std::clamp(percent, 0, 100)});
    }
    return r;
}

} // namespace BluezParse

LinuxDeviceBatterySource::LinuxDeviceBatterySource(const QString &root)
    : m_root(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'))
{
    // Any other root gets no bus, so bluetoothReport() stays empty until setBus() is called and a
    // test tree never mixes with the real machine's devices.
    if (root == QLatin1String("/"))
        m_bus = [] { return QDBusConnection::systemBus(); };
}

QList<AccessoryBattery> LinuxDeviceBatterySource::accessoryBatteries()
{
    // Not anchored, because the address sits inside a longer entry name:
    // "hid-aa:bb:cc:dd:ee:ff-battery" gives "AA:BB:CC:DD:EE:FF".
    static const QRegularExpression mac(QStringLiteral("[0-9a-fA-F]{2}(?::[0-9a-fA-F]{2}){5}"));
    QList<AccessoryBattery> out;
    const QString folder = m_root + QLatin1String("sys/class/power_supply/");
    const QStringList entries = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &entry : entries) {
        const QString base = folder + entry + QLatin1Char('/');
        // Keeps the computer's own batteries and chargers out: only supplies that power a
        // peripheral carry this scope.
        if (text(base + QLatin1String("scope")) != QLatin1String("Device"))
            continue;
        bool ok = false;
        const int capacity = text(base + QLatin1String("capacity")).toInt(&ok);
        if (!ok)
            continue;
        AccessoryBattery b;
        b.name = text(base + QLatin1String("model_name"));
        const QRegularExpressionMatch m = mac.match(entry);
        if (m.hasMatch())
            b.address = m.captured(0).toUpper();
        else if (const QString serial = text(base + QLatin1String("serial_number")); !serial.isEmpty())
            b.address = serial.toUpper();
        else
            b.address = entry.toUpper();
        b.category = categoryOfModel(b.name);
        b.percent = std::clamp(capacity, 0, 100);
        out.append(b);
    }
    return out;
}

BluetoothBatteryReport LinuxDeviceBatterySource::bluetoothReport()
{
    if (!m_bus)
        return {};
    QDBusConnection bus = m_bus();
    if (!bus.isConnected())
        return {};
    // The nested map types must be known to QtDBus before the answer is converted below. The
    // static makes this happen once, even with several threads calling.
    static const bool registered = [] {
        qDBusRegisterMetaType<BluezParse::InterfaceMap>();
        qDBusRegisterMetaType<BluezParse::ManagedObjects>();
        return true;
    }();
    Q_UNUSED(registered);
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), QStringLiteral("/"),
                                                       QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                       QStringLiteral("GetManagedObjects"));
    // Waits at most five seconds; a timeout arrives as an error message and so ends in an empty
    // report.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {}; // no BlueZ: no accessory levels, not an error
    return BluezParse::report(qdbus_cast<BluezParse::ManagedObjects>(reply.arguments().first()));
}
