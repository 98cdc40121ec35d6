#pragma once

#include "platform/Service.h"

#include <QString>
#include <optional>

// The whole machine's power draw, in watts:
//   1. a system-wide power meter among the hardware monitors (hwmon "power_meter",
//      the ACPI power meter): its power*_input;
//   2. else, while running on battery, what the batteries deliver (power_now, or
//      current_now × voltage_now when the driver gives no power);
//   3. else none (on mains power without a meter there is nothing to read).
// A GPU's or a CPU package's own power sensor is not the machine's draw and is not used.
//
//   if (auto watts = SystemPower::shared().readWatts()) ...
class SystemPower
{
public:
    virtual ~SystemPower() = default;
    // Blocking file reads (a few small /sys files); safe from any thread.
    virtual std::optional<double> readWatts() = 0;

    static SystemPower &shared() { return Service<SystemPower>::get(); }
};
BRINMOOR_DECLARE_SERVICE(SystemPower)

// Reads below `root` ("/" for the machine, a fixture tree in tests).
class SysfsSystemPower : public SystemPower
{
public:
    explicit SysfsSystemPower(const QString &root = QStringLiteral("/"));
    std::optional<double> readWatts() override;

private:
    QString m_root;
};
