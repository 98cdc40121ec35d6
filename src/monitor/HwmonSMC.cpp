/*
 * Answers SMC-style struct calls from the machine's fan and power sources. callStructMethod
 * decodes the request record, lets value() look up the key, and encodes either the key's type and
 * size or its bytes. Both commands go through the same lookup, so asking for a key's info also
 * reads its current value.
 */
#include "monitor/HwmonSMC.h"

#include "platform/FanSource.h"
#include "platform/SystemPower.h"

#include <QList>
#include <QtEndian>

#include <cstring>

BRINMOOR_DEFAULT_SERVICE(SMCService, HwmonSMCService)

namespace {

const quint32 typeUInt8 = SMCKeys::pack(QStringLiteral("ui8 "));
const quint32 typeFloat = SMCKeys::pack(QStringLiteral("flt "));

// Always four bytes in little-endian order, whatever the host's byte order; the double is narrowed
// to float.
QByteArray floatBytes(double v)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<float>(float(v), bytes.data());
    return bytes;
}

} // namespace

HwmonSMCClient::HwmonSMCClient(FanSource &fans, SystemPower &power)
    : m_fans(fans)
    , m_power(power)
{
}

std::optional<HwmonSMCClient::Value> HwmonSMCClient::value(quint32 key)
{
    const QByteArray name = SMCKeys::unpack(key);
    if (name == "FNum") {
        // Asks the source afresh and keeps the answer as the limit for later fan keys, so a change
        // in the number of fans is noticed when this key is read again.
        m_count = m_fans.fanCount();
        // The type holds one byte, so a count of 300 would be reported as 255 instead of wrapping
        // to 44.
        return Value{typeUInt8, QByteArray(1, char(quint8(std::clamp(m_count, 0, 255))))};
    }
    if (name == "PSTR") {
        const auto watts = m_power.readWatts();
        if (!watts)
            return std::nullopt;
        return Value{typeFloat, floatBytes(*watts)};
    }
    // One digit names the fan, so only fans 0 to 9 can be addressed: "F1Ac" is fan 1 with the
    // suffix "Ac".
    if (name.at(0) != 'F' || name.at(1) < '0' || name.at(1) > '9')
        return std::nullopt;
    if (m_count < 0)
        m_count = m_fans.fanCount(); // a fan key asked before the count
    const int fan = name.at(1) - '0';
    if (fan >= m_count)
        return std::nullopt;
    const QByteArray suffix = name.mid(2);
    static const QList<std::pair<QByteArray, FanField>> fields = {
        {"Ac", FanField::actual}, {"Mn", FanField::minimum}, {"Mx", FanField::maximum},
        {"Tg", FanField::target}, {"Md", FanField::mode},    {"Dc", FanField::duty},
    };
    for (const auto &[s, field] : fields) {
        if (s != suffix)
            continue;
        const auto v = m_fans.read(fan, field);
        if (!v)
            return std::nullopt;
        if (field == FanField::mode)
            return Value{typeUInt8, QByteArray(1, char(quint8(*v)))};
        return Value{typeFloat, floatBytes(*v)};
    }
    return std::nullopt;
}

int HwmonSMCClient::callStructMethod(quint32 selector, const QByteArray &input, QByteArray &output)
{
    if (selector != SMCConnection::structMethodSelector || input.size() != SMCParamRecord::size)
        return unsupported;
    const SMCParamRecord in = SMCParamRecord::decode(input);
    SMCParamRecord out;
    out.key = in.key;
    switch (in.command) {
    case SMCParamRecord::readKeyInfo:
    case SMCParamRecord::readKey: {
        const auto v = value(in.key);
        if (!v) {
            // An unknown key is reported inside the record while the call itself still returns 0,
            // so callers have to check both.
            out.result = SMCConnection::keyNotFound;
        } else if (in.command == SMCParamRecord::readKeyInfo) {
            out.dataSize = quint32(v->bytes.size());
            out.dataType = v->type;
        } else {
            // The size is capped at 32 to stay inside the record's byte field.
            std::memcpy(out.bytes.data(), v->bytes.constData(), size_t(std::min<qsizetype>(v->bytes.size(), 32)));
        }
        break;
    }
    default:
        return unsupported;
    }
    output = out.encode();
    return 0;
}

std::unique_ptr<SMCUserClient> HwmonSMCService::open()
{
    return std::make_unique<HwmonSMCClient>(FanSource::shared(), SystemPower::shared());
}
