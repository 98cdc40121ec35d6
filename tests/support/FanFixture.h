#pragma once

#include "SystemFixture.h"

#include <optional>

// Fans and power meters of a /sys look-alike, for the fan readers and the fan helper.
class FanFixture : public SystemFixture
{
public:
    struct GenericFan
    {
        int number = 1;
        qint64 rpm = 1200;
        std::optional<qint64> min, max, target;
        std::optional<qint64> pwm;       // pwmN
        std::optional<qint64> enable;    // pwmN_enable
        bool writable = true;            // pwmN and pwmN_enable get the owner's write bit
    };
    // /sys/class/hwmon/<folder> with "name" and the fan's attributes in the chip's folder.
    void genericFan(const QString &folder, const QByteArray &chip, const GenericFan &fan);

    struct AppleFan
    {
        int number = 1;
        qint64 rpm = 2000;
        std::optional<qint64> min = 1200, max = 6000;
        qint64 output = 2000;
        qint64 manual = 0;
    };
    // Apple's SMC driver: the attributes live in "device/" of the hwmon folder.
    void appleFan(const QString &folder, const AppleFan &fan);

    // An ACPI power meter reading `microwatts`.
    void powerMeter(const QString &folder, qint64 microwatts);

    // A number written in an attribute, none when the file is missing or not a number.
    std::optional<qint64> value(const QString &relative) const;
};
