#pragma once

#include "monitor/SMCConnection.h"

class FanSource;
class SystemPower;

// The controller's keys as this machine's hardware monitors answer them:
//   "FNum"            fan count (ui8)
//   "F<n>Ac/Mn/Mx/Tg" actual, minimum, maximum and target speed (flt, RPM)
//   "F<n>Md"          1 when the fan is under manual control (ui8)
//   "F<n>Dc"          duty cycle as a fraction (flt)
//   "PSTR"            the machine's power draw (flt, W)
// A key whose value cannot be read is unknown (result 0x84). Writing is refused:
// only the fan helper changes fans.
class HwmonSMCClient : public SMCUserClient
{
public:
    HwmonSMCClient(FanSource &fans, SystemPower &power);
    int callStructMethod(quint32 selector, const QByteArray &input, QByteArray &output) override;

    // The return code of a call the client does not serve (the kernel's "unsupported").
    static constexpr int unsupported = int(0xe00002c7);

private:
    struct Value
    {
        quint32 type = 0;
        QByteArray bytes;
    };
    std::optional<Value> value(quint32 key);

    FanSource &m_fans;
    SystemPower &m_power;
    int m_count = -1;
};

class HwmonSMCService : public SMCService
{
public:
    std::unique_ptr<SMCUserClient> open() override;
};
