#pragma once

#include "platform/Service.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <variant>

// Access to the machine's system management controller, key by key. A key is a
// four-character code ("FNum", "F0Ac", "PSTR"); every exchange sends one 80-byte
// parameter record and receives one of the same layout.
//
//   if (auto smc = SMCConnection::open()) {
//       auto count = smc->readUInt8("FNum");      // value or error
//       if (count.ok() && count.value()) ...
//   }
//
// The controller's kernel client is reached through SMCService; on Linux its
// production backend answers the fan and power keys from the hardware monitors.

namespace SMCKeys {
// Packs a key: each byte of its UTF-8 text shifted in from the right, only the low
// 32 bits kept (the first of four characters ends in the top byte).
quint32 pack(const QString &key);
// The four bytes of a code, top byte first, back into text.
QByteArray unpack(quint32 code);
// A data type code as text; four question marks when its bytes are not ASCII.
QString typeString(quint32 code);
} // namespace SMCKeys

// The 80-byte record of one exchange. Multi-byte fields are little-endian.
struct SMCParamRecord
{
    static constexpr int size = 80;
    static constexpr quint8 readKeyInfo = 9;
    static constexpr quint8 readKey = 5;
    static constexpr quint8 writeKey = 6;

    quint32 key = 0;
    quint32 dataSize = 0;
    quint32 dataType = 0;
    quint8 dataAttributes = 0;
    quint8 result = 0;
    quint8 status = 0;
    quint8 command = 0;
    quint32 data32 = 0;
    std::array<quint8, 32> bytes{};

    QByteArray encode() const;
    // Reads a record back; bytes beyond the given data count as zero.
    static SMCParamRecord decode(const QByteArray &data);
};

// The controller's kernel client: one structure-method call per exchange.
class SMCUserClient
{
public:
    virtual ~SMCUserClient() = default;
    // Sends `input` (80 bytes) with `selector` and fills `output` (80 bytes). Returns
    // the kernel's return code, 0 on success.
    virtual int callStructMethod(quint32 selector, const QByteArray &input, QByteArray &output) = 0;
};

class SMCService
{
public:
    virtual ~SMCService() = default;
    // A client of the controller, or nothing when there is no controller.
    virtual std::unique_ptr<SMCUserClient> open() = 0;

    static SMCService &shared() { return Service<SMCService>::get(); }
};
BRINMOOR_DECLARE_SERVICE(SMCService)

class SMCConnection
{
public:
    class SMCError
    {
    public:
        enum Kind { keyInfo, io, unavailable };
        static SMCError keyInfoFailed(quint8 code) { return SMCError(keyInfo, code); }
        static SMCError ioFailed(qint32 code) { return SMCError(io, code); }
        static SMCError notAvailable() { return SMCError(unavailable, 0); }

        Kind kind() const { return m_kind; }
        qint32 code() const { return m_code; }
        QString description() const;
        bool operator==(const SMCError &) const = default;

    private:
        SMCError(Kind kind, qint32 code) : m_kind(kind), m_code(code) {}
        Kind m_kind;
        qint32 m_code;
    };

    // A value or the error that kept it from being read.
    template <class T>
    class Result
    {
    public:
        Result(T value) : m_v(std::move(value)) {}
        Result(SMCError error) : m_v(error) {}
        bool ok() const { return std::holds_alternative<T>(m_v); }
        const T &value() const { return std::get<T>(m_v); }
        const SMCError &error() const { return std::get<SMCError>(m_v); }

    private:
        std::variant<T, SMCError> m_v;
    };

    struct KeyInfo
    {
        int size = 0;
        QString type;
    };

    static constexpr quint32 structMethodSelector = 2;
    static constexpr quint8 keyNotFound = 0x84;

    // A connection on the controller, or nothing when it cannot be opened.
    static std::unique_ptr<SMCConnection> open();
    explicit SMCConnection(std::unique_ptr<SMCUserClient> client);

    bool isConnected() const { return bool(m_client); }

    Result<KeyInfo> keyInfo(const QString &key);
    // The key's value, at most 32 bytes.
    Result<QByteArray> readBytes(const QString &key);
    // The controller's result code, 0 on success: 0x84 when the key cannot be looked
    // up, 1 when the call itself failed. The bytes are cut or zero-padded to the key's size.
    quint8 writeBytes(const QString &key, const QByteArray &bytes);
    // A 4-byte value as a little-endian float; none for any other length.
    Result<std::optional<double>> readFloat(const QString &key);
    quint8 writeFloat(const QString &key, double value);
    // The first byte; none when the value is empty.
    Result<std::optional<quint8>> readUInt8(const QString &key);
    quint8 writeUInt8(const QString &key, quint8 value);

private:
    Result<SMCParamRecord> call(const SMCParamRecord &input);

    std::unique_ptr<SMCUserClient> m_client;
};
