/*
 * Exchanges fixed-size records with the system management controller to look up, read and write
 * values by key. Public reads and writes first ask for the key's size through `keyInfo`, then send
 * a second record that carries this size; both go through `call`, which encodes the request and
 * decodes the reply. The float and byte functions only convert values on top of `readBytes` and
 * `writeBytes`. Failures of the kernel call and result codes inside the reply are separate things:
 * `call` reports the first, and its callers look at the second.
 */
#include "monitor/SMCConnection.h"

#include <QtEndian>

#include <cstring>

namespace SMCKeys {

// "FNum" becomes 0x464E756D. A shorter key fills only the low bytes, and of a longer one the last
// four bytes remain.
quint32 pack(const QString &key)
{
    quint32 code = 0;
    for (const char byte : key.toUtf8())
        code = (code << 8) + quint8(byte);
    return code;
}

QByteArray unpack(quint32 code)
{
    QByteArray text(4, Qt::Uninitialized);
    for (int i = 0; i < 4; ++i)
        text[i] = char((code >> (24 - 8 * i)) & 0xff);
    return text;
}

QString typeString(quint32 code)
{
    // A single byte above 0x7f replaces the whole text, not just that character.
    const QByteArray bytes = unpack(code);
    for (const char c : bytes)
        if (quint8(c) > 0x7f)
            return QStringLiteral("????");
    return QString::fromLatin1(bytes);
}

} // namespace SMCKeys

// Offsets of the record's fields; the version and power-limit blocks between them
// are always sent as zero and never read.
namespace {
constexpr int keyAt = 0;
constexpr int dataSizeAt = 28;
constexpr int dataTypeAt = 32;
constexpr int attributesAt = 36;
constexpr int resultAt = 40;
constexpr int statusAt = 41;
constexpr int commandAt = 42;
constexpr int data32At = 44;
// The value block closes the record: 48 + 32 = 80, the record's size. Moving an offset or resizing
// the block must keep this sum, or the copies below run past the buffer.
constexpr int bytesAt = 48;
} // namespace

QByteArray SMCParamRecord::encode() const
{
    // Filled with zeros first, so the gaps between the fields go out as zero without being written
    // one by one.
    QByteArray out(size, '\0');
    uchar *p = reinterpret_cast<uchar *>(out.data());
    qToLittleEndian<quint32>(key, p + keyAt);
    qToLittleEndian<quint32>(dataSize, p + dataSizeAt);
    qToLittleEndian<quint32>(dataType, p + dataTypeAt);
    p[attributesAt] = dataAttributes;
    p[resultAt] = result;
    p[statusAt] = status;
    p[commandAt] = command;
    qToLittleEndian<quint32>(data32, p + data32At);
    std::memcpy(p + bytesAt, bytes.data(), bytes.size());
    return out;
}

SMCParamRecord SMCParamRecord::decode(const QByteArray &data)
{
    // Cut to 80 bytes and then padded back to 80, so each fixed offset below can be read whatever
    // the length of the reply.
    QByteArray full = data.left(size);
    full.append(QByteArray(size - full.size(), '\0'));
    const uchar *p = reinterpret_cast<const uchar *>(full.constData());
    SMCParamRecord r;
    r.key = qFromLittleEndian<quint32>(p + keyAt);
    r.dataSize = qFromLittleEndian<quint32>(p + dataSizeAt);
    r.dataType = qFromLittleEndian<quint32>(p + dataTypeAt);
    r.dataAttributes = p[attributesAt];
    r.result = p[resultAt];
    r.status = p[statusAt];
    r.command = p[commandAt];
    r.data32 = qFromLittleEndian<quint32>(p + data32At);
    std::memcpy(r.bytes.data(), p + bytesAt, r.bytes.size());
    return r;
}

QString SMCConnection::SMCError::description() const
{
    switch (m_kind) {
    case keyInfo:
        // Narrowed to one byte, so the code prints as at most two hex digits: 132 gives "0x84".
        return QStringLiteral("SMC key lookup failed (0x%1)").arg(QString::number(quint8(m_code), 16));
    // Widened to 64 bits before the sign is turned, since the lowest 32-bit value has no positive
    // counterpart.
    case io: {
        // A negative code keeps its sign: "0x-1f".
        const QString digits = m_code < 0 ? QLatin1Char('-') + QString::number(-qint64(m_code), 16)
                                          : QString::number(m_code, 16);
        return QStringLiteral("IOKit error 0x") + digits;
    }
    case unavailable:
        return QStringLiteral("AppleSMC is not available");
    }
    return {};
}

std::unique_ptr<SMCConnection> SMCConnection::open()
{
    std::unique_ptr<SMCUserClient> client = SMCService::shared().open();
    if (!client)
        return nullptr;
    return std::make_unique<SMCConnection>(std::move(client));
}

// A null client is accepted: `isConnected` is then false and each exchange ends in the
// `unavailable` error.
SMCConnection::SMCConnection(std::unique_ptr<SMCUserClient> client)
    : m_client(std::move(client))
{
}

// Success here means only that the kernel call returned 0. The controller's own verdict is in the
// record's `result` byte, which is left to the caller.
SMCConnection::Result<SMCParamRecord> SMCConnection::call(const SMCParamRecord &input)
{
    if (!m_client)
        return SMCError::notAvailable();
    QByteArray output(SMCParamRecord::size, '\0');
    const int kr = m_client->callStructMethod(structMethodSelector, input.encode(), output);
    if (kr != 0)
        return SMCError::ioFailed(kr);
    return SMCParamRecord::decode(output);
}

SMCConnection::Result<SMCConnection::KeyInfo> SMCConnection::keyInfo(const QString &key)
{
    SMCParamRecord in;
    in.key = SMCKeys::pack(key);
    in.command = SMCParamRecord::readKeyInfo;
    const auto out = call(in);
    if (!out.ok())
        return out.error();
    // The exchange worked but the controller turned the key down; its code travels on in the
    // error.
    if (out.value().result != 0)
        return SMCError::keyInfoFailed(out.value().result);
    return KeyInfo{int(out.value().dataSize), SMCKeys::typeString(out.value().dataType)};
}

// Takes two exchanges, because the read request has to name the size that the lookup returned.
SMCConnection::Result<QByteArray> SMCConnection::readBytes(const QString &key)
{
    const auto info = keyInfo(key);
    if (!info.ok())
        return info.error();
    SMCParamRecord in;
    in.key = SMCKeys::pack(key);
    in.dataSize = quint32(info.value().size);
    in.command = SMCParamRecord::readKey;
    const auto out = call(in);
    if (!out.ok())
        return out.error();
    // The reply holds 32 value bytes at most. A size beyond the range of int arrives as a negative
    // number and yields an empty value.
    const int count = std::clamp(info.value().size, 0, 32);
    return QByteArray(reinterpret_cast<const char *>(out.value().bytes.data()), count);
}

// Any failed lookup, a missing client included, comes back as 0x84, and nothing is written then.
quint8 SMCConnection::writeBytes(const QString &key, const QByteArray &bytes)
{
    const auto info = keyInfo(key);
    if (!info.ok())
        return keyNotFound;
    const int keySize = std::max(info.value().size, 0);
    // Fitted to the key first: the single byte 05 for a two-byte key becomes 05 00. The second
    // padding, up to 32 bytes, is there because the copy below always takes 32.
    QByteArray payload = bytes.left(keySize);
    payload.append(QByteArray(keySize - payload.size(), '\0'));
    if (payload.size() < 32)
        payload.append(QByteArray(32 - payload.size(), '\0'));
    SMCParamRecord in;
    in.key = SMCKeys::pack(key);
    in.dataSize = quint32(keySize);
    in.command = SMCParamRecord::writeKey;
    std::memcpy(in.bytes.data(), payload.constData(), 32);
    const auto out = call(in);
    if (!out.ok())
        return 1;
    return out.value().result;
}

SMCConnection::Result<std::optional<double>> SMCConnection::readFloat(const QString &key)
{
    const auto bytes = readBytes(key);
    if (!bytes.ok())
        return bytes.error();
    // Goes by the length alone and does not consult the key's type, so the caller must know that
    // the key holds a float.
    if (bytes.value().size() != 4)
        return std::optional<double>();
    const float f = qFromLittleEndian<float>(bytes.value().constData());
    return std::optional<double>(double(f));
}

quint8 SMCConnection::writeFloat(const QString &key, double value)
{
    // The value is narrowed to single precision: 1200 is stored as 00 00 96 44.
    QByteArray bytes(4, '\0');
    qToLittleEndian<float>(float(value), bytes.data());
    return writeBytes(key, bytes);
}

SMCConnection::Result<std::optional<quint8>> SMCConnection::readUInt8(const QString &key)
{
    const auto bytes = readBytes(key);
    if (!bytes.ok())
        return bytes.error();
    if (bytes.value().isEmpty())
        return std::optional<quint8>();
    return std::optional<quint8>(quint8(bytes.value().at(0)));
}

// On a key wider than one byte the value lands in the first byte and zeros follow.
quint8 SMCConnection::writeUInt8(const QString &key, quint8 value)
{
    return writeBytes(key, QByteArray(1, char(value)));
}
