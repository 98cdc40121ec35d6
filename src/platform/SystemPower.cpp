/*
 * Works out the machine's power draw from sysfs: a system-wide meter wins, otherwise the
 * discharging batteries are added up. Nothing is cached, so each call walks the folders again.
 */
#include "platform/SystemPower.h"

#include "fanhelper/HwmonFanLayout.h"

#include <cmath>

BRINMOOR_DEFAULT_SERVICE(SystemPower, SysfsSystemPower)

namespace {

// A missing attribute reads as empty text, so a battery without a scope file passes the "Device"
// test and is counted.
QString text(const QString &path)
{
    return QString::fromUtf8(HwmonFans::readAttribute(path).value_or(QByteArray()).trimmed());
}

} // namespace

SysfsSystemPower::SysfsSystemPower(const QString &root)
    : m_root(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'))
{
}

std::optional<double> SysfsSystemPower::readWatts()
{
    // A meter of the whole system (microwatts).
    const QString hwmon = m_root + QLatin1String("sys/class/hwmon/");
    for (const QByteArray &chipFolder : HwmonFans::listFolder(hwmon)) {
        const QString chipBase = hwmon + QString::fromUtf8(chipFolder) + QLatin1Char('/');
        if (text(chipBase + QLatin1String("name")) != QLatin1String("power_meter"))
            continue;
        // The meter's files may lie in the chip's folder or in its device folder.
        for (const QString &base : {chipBase, chipBase + QLatin1String("device/")}) {
            for (const QByteArray &name : HwmonFans::listFolder(base)) {
                if (!name.startsWith("power") || !name.endsWith("_input"))
                    continue;
                const auto micro = HwmonFans::readInteger(base + QString::fromUtf8(name));
                // A zero or unreadable meter is passed over and the search goes on, down to the
                // batteries if need be.
                if (micro && *micro > 0)
                    return *micro / 1e6;
            }
        }
    }

    // The batteries while they carry the machine.
    const QString supplies = m_root + QLatin1String("sys/class/power_supply/");
    double total = 0;
    bool any = false;
    for (const QByteArray &name : HwmonFans::listFolder(supplies)) {
        const QString base = supplies + QString::fromUtf8(name) + QLatin1Char('/');
        if (text(base + QLatin1String("type")) != QLatin1String("Battery"))
            continue;
        // A mouse's or a headset's battery is not the machine's.
        if (text(base + QLatin1String("scope")) == QLatin1String("Device"))
            continue;
        if (text(base + QLatin1String("status")) != QLatin1String("Discharging"))
            continue;
        std::optional<double> watts;
        // The sign is dropped, as a driver may report discharge as negative. Microamperes times
        // microvolts need 1e12: 1,500,000 × 12,000,000 / 1e12 = 18 W.
        if (const auto power = HwmonFans::readInteger(base + QLatin1String("power_now")))
            watts = std::abs(double(*power)) / 1e6;
        else if (const auto current = HwmonFans::readInteger(base + QLatin1String("current_now"))) {
            if (const auto voltage = HwmonFans::readInteger(base + QLatin1String("voltage_now")))
                watts = std::abs(double(*current)) * double(*voltage) / 1e12;
        }
        if (watts) {
            total += *watts;
            any = true;
        }
    }
    // The flag keeps a measured 0 W apart from having no reading at all.
    if (any)
        return total;
    return std::nullopt;
}
