/*
 * Exercises SMCConnection against a scripted controller that answers each 80-byte record and keeps
 * a decoded copy, so the tests can check both the values that come back and the exact requests
 * that went out. init() builds a new controller and hands it to a new connection, keeping only a
 * raw pointer for changing the script and reading the log. A read or write is a key lookup
 * followed by the command itself, and either step can fail in the call or in the answer's result
 * byte. The last test puts the hardware-monitor client behind the same connection.
 */
#include "FanFixture.h"
#include "TestMain.h"

#include "monitor/HwmonSMC.h"
#include "monitor/SMCConnection.h"
#include "platform/FanSource.h"
#include "platform/SystemPower.h"

#include <QtEndian>

namespace {

// A controller that knows a few keys by name and records every record it was sent.
class ScriptedSMC : public SMCUserClient
{
public:
    // `size` is what a lookup reports and is kept apart from `bytes`, so a key can state 40 bytes
    // although one record carries only 32.
    struct Key
    {
        QByteArray type;
        int size = 0;
        QByteArray bytes;
    };
    QHash<QByteArray, Key> keys;
    QList<SMCParamRecord> sent;
    // The default of -1 matches no command, since the record's command is an unsigned byte.
    int failCommand = -1; // this command's call fails with `failCode`
    int failCode = 0;
    quint8 writeResult = 0;

    // Models two kinds of failure. A nonzero return means the call itself failed and leaves
    // `output` untouched; a return of 0 with a nonzero `result` in the record means the controller
    // answered but refused.
    int callStructMethod(quint32 selector, const QByteArray &input, QByteArray &output) override
    {
        // A wrong selector or size is turned down before it is logged, so `sent` holds well-formed
        // requests only.
        if (selector != 2 || input.size() != 80)
            return -1;
        const SMCParamRecord in = SMCParamRecord::decode(input);
        // Logged before the scripted failure is applied, so a call that fails still counts in
        // `sent`.
        sent.append(in);
        if (in.command == failCommand)
            return failCode;
        SMCParamRecord out;
        // The key is checked before the command, so an unknown key gets 0x84 for a lookup, a read
        // or a write alike.
        const auto it = keys.constFind(SMCKeys::unpack(in.key));
        if (it == keys.constEnd()) {
            out.result = 0x84;
        } else if (in.command == SMCParamRecord::readKeyInfo) {
            out.dataSize = quint32(it->size);
            out.dataType = SMCKeys::pack(QString::fromLatin1(it->type));
        } else if (in.command == SMCParamRecord::readKey) {
            // The record has room for 32 data bytes. Without the limit, the 40 bytes of BIG! would
            // be written past the end of the array.
            std::copy_n(it->bytes.constData(), std::min<qsizetype>(it->bytes.size(), 32), out.bytes.begin());
        } else if (in.command == SMCParamRecord::writeKey) {
            out.result = writeResult;
        }
        output = out.encode();
        return 0;
    }
};

// Fixes the byte order to little-endian whatever the host uses, as the connection expects float
// values in that order.
QByteArray floatBytes(float f)
{
    QByteArray b(4, '\0');
    qToLittleEndian<float>(f, b.data());
    return b;
}

} // namespace

// Lets an SMCError travel through a QVariant, which the test data columns and QFETCH depend on.
Q_DECLARE_METATYPE(SMCConnection::SMCError)

class TestSMCConnection : public QObject
{
    Q_OBJECT

    ScriptedSMC *client = nullptr;
    // Owns the controller that `client` points to, so `client` is valid only as long as this
    // connection lives.
    std::unique_ptr<SMCConnection> smc;

private Q_SLOTS:
    void init()
    {
        // The pointer has to be taken before the move below, which leaves `c` null.
        auto c = std::make_unique<ScriptedSMC>();
        client = c.get();
        // The odd keys each probe one limit: ZERO has no data, TWO2 has two different bytes to
        // show which one is taken, BIG! exceeds a record, and WEIR has a type outside ASCII.
        client->keys = {
            {"FNum", {"ui8 ", 1, QByteArray(1, 2)}},
            {"F0Ac", {"flt ", 4, floatBytes(1834.5f)}},
            {"ZERO", {"flt ", 0, {}}},
            {"ONE1", {"ui8 ", 1, QByteArray(1, 7)}},
            {"TWO2", {"ui16", 2, QByteArray("\x01\x02", 2)}},
            {"BIG!", {"ch8*", 40, QByteArray(40, 'x')}},
            {"WEIR", {"\xf0\x9f\x98\x80", 4, floatBytes(1)}},
        };
        smc = std::make_unique<SMCConnection>(std::move(c));
    }

    // Packing works as if each byte were shifted in from the right: F, N, u, m are 46, 4E, 75, 6D
    // and give 0x464E756D. Two characters therefore stay in the low half, and a fifth pushes the
    // first one out.
    void packsKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<quint32>("code");
        QTest::newRow("four characters, first in the top byte") << "FNum" << quint32(0x464E756D);
        QTest::newRow("fan key") << "F1Mx" << quint32(0x46314D78);
        QTest::newRow("short key fills the low bytes") << "Ab" << quint32(0x00004162);
        QTest::newRow("long key keeps its last four bytes") << "XFNum" << quint32(0x464E756D);
        QTest::newRow("empty key") << "" << quint32(0);
    }
    void packsKeys()
    {
        QFETCH(QString, key);
        QFETCH(quint32, code);
        QCOMPARE(SMCKeys::pack(key), code);
    }

    void typeStrings_data()
    {
        QTest::addColumn<quint32>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("float") << SMCKeys::pack(QStringLiteral("flt ")) << "flt ";
        QTest::newRow("byte") << quint32(0x75693820) << "ui8 ";
        QTest::newRow("not ASCII") << quint32(0x66C3A920) << "????";
        QTest::newRow("top byte high") << quint32(0x80616263) << "????";
    }
    void typeStrings()
    {
        QFETCH(quint32, code);
        QFETCH(QString, text);
        QCOMPARE(SMCKeys::typeString(code), text);
    }

    void errorDescriptions_data()
    {
        QTest::addColumn<SMCConnection::SMCError>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("key lookup 132") << SMCConnection::SMCError::keyInfoFailed(132) << "SMC key lookup failed (0x84)";
        QTest::newRow("key lookup 171") << SMCConnection::SMCError::keyInfoFailed(171) << "SMC key lookup failed (0xab)";
        QTest::newRow("key lookup 1") << SMCConnection::SMCError::keyInfoFailed(1) << "SMC key lookup failed (0x1)";
        QTest::newRow("kernel 5") << SMCConnection::SMCError::ioFailed(5) << "IOKit error 0x5";
        // The code is held as a signed int, so 0xe00002c7 is -0x1ffffd39 and the minus sign lands
        // after the "0x" prefix.
        QTest::newRow("kernel negative") << SMCConnection::SMCError::ioFailed(int(0xe00002c7)) << "IOKit error 0x-1ffffd39";
        QTest::newRow("unavailable") << SMCConnection::SMCError::notAvailable() << "AppleSMC is not available";
    }
    void errorDescriptions()
    {
        QFETCH(SMCConnection::SMCError, error);
        QFETCH(QString, text);
        QCOMPARE(error.description(), text);
    }

    // Every field at its offset, little-endian, and back.
    void recordLayout()
    {
        SMCParamRecord r;
        r.key = SMCKeys::pack(QStringLiteral("FNum"));
        r.dataSize = 0x01020304;
        r.dataType = SMCKeys::pack(QStringLiteral("ui8 "));
        r.dataAttributes = 0x11;
        r.result = 0x84;
        r.status = 0x22;
        r.command = 5;
        r.data32 = 0xA0B0C0D0;
        // Marking the first and last data byte pins the data area to offsets 48 to 79, the end of
        // the record.
        r.bytes[0] = 0xEE;
        r.bytes[31] = 0xFF;
        const QByteArray raw = r.encode();
        QCOMPARE(raw.size(), 80);
        // The key is a number, 0x464E756D, so its low byte 6D ('m') comes first and the name
        // appears reversed. The type at offset 32 is reversed for the same reason.
        QCOMPARE(raw.mid(0, 4), QByteArray("muNF"));
        QCOMPARE(raw.mid(4, 24), QByteArray(24, '\0')); // version, padding, power limits
        QCOMPARE(raw.mid(28, 4), QByteArray("\x04\x03\x02\x01", 4));
        QCOMPARE(raw.mid(32, 4), QByteArray(" 8iu"));
        QCOMPARE(quint8(raw[36]), quint8(0x11));
        // These three bytes are padding after the attributes byte at 36; `result` starts at 40.
        QCOMPARE(raw.mid(37, 3), QByteArray(3, '\0'));
        QCOMPARE(quint8(raw[40]), quint8(0x84));
        QCOMPARE(quint8(raw[41]), quint8(0x22));
        QCOMPARE(quint8(raw[42]), quint8(5));
        QCOMPARE(quint8(raw[43]), quint8(0));
        QCOMPARE(raw.mid(44, 4), QByteArray("\xD0\xC0\xB0\xA0", 4));
        QCOMPARE(quint8(raw[48]), quint8(0xEE));
        QCOMPARE(quint8(raw[79]), quint8(0xFF));

        const SMCParamRecord back = SMCParamRecord::decode(raw);
        QCOMPARE(back.encode(), raw);
        // A short answer reads as zeros past its end.
        const SMCParamRecord cut = SMCParamRecord::decode(raw.left(30));
        // 30 bytes end inside the data size at 28 to 31. The key at 0 is complete, while the type
        // at 32 and the command at 42 lie past the end.
        QCOMPARE(cut.key, r.key);
        QCOMPARE(cut.dataType, 0u);
        QCOMPARE(cut.command, quint8(0));
    }

    void readsTypedValues()
    {
        const auto count = smc->readUInt8(QStringLiteral("FNum"));
        QVERIFY(count.ok());
        QCOMPARE(count.value(), std::optional<quint8>(2));
        const auto speed = smc->readFloat(QStringLiteral("F0Ac"));
        QVERIFY(speed.ok());
        // 1834.5 has an exact float form, so widening it to double loses nothing and an exact
        // comparison is sound.
        QCOMPARE(speed.value(), std::optional<double>(1834.5));
        // Key information first (command 9, size 0), then the read with the key's size.
        QCOMPARE(client->sent.size(), 4);
        // Entries 0 and 1 belong to the FNum read; 2 and 3 are the lookup and the read for F0Ac.
        QCOMPARE(client->sent[2].command, quint8(9));
        QCOMPARE(client->sent[2].dataSize, 0u);
        QCOMPARE(client->sent[3].command, quint8(5));
        QCOMPARE(client->sent[3].dataSize, 4u);

        const auto info = smc->keyInfo(QStringLiteral("F0Ac"));
        QVERIFY(info.ok());
        QCOMPARE(info.value().size, 4);
        QCOMPARE(info.value().type, QStringLiteral("flt "));
        QCOMPARE(smc->keyInfo(QStringLiteral("WEIR")).value().type, QStringLiteral("????"));
    }

    // Values of other lengths give none, not an error; long values are cut at 32 bytes.
    void readsOddLengths()
    {
        // A key of size 0 is a successful read of nothing: the raw read gives an empty array and
        // the typed reads give no value.
        QCOMPARE(smc->readBytes(QStringLiteral("ZERO")).value(), QByteArray());
        QCOMPARE(smc->readFloat(QStringLiteral("ZERO")).value(), std::nullopt);
        QCOMPARE(smc->readUInt8(QStringLiteral("ZERO")).value(), std::nullopt);
        QVERIFY(smc->readFloat(QStringLiteral("ONE1")).ok());
        QCOMPARE(smc->readFloat(QStringLiteral("ONE1")).value(), std::nullopt);
        QCOMPARE(smc->readFloat(QStringLiteral("TWO2")).value(), std::nullopt);
        // A byte read needs at least one byte and takes the first, so 01 02 gives 1, whereas a
        // float read gives none for two bytes.
        QCOMPARE(smc->readUInt8(QStringLiteral("TWO2")).value(), std::optional<quint8>(1));
        QCOMPARE(smc->readBytes(QStringLiteral("BIG!")).value(), QByteArray(32, 'x'));
    }

    void readErrors()
    {
        // The call succeeds here and the refusal comes in the answer's result byte, which becomes
        // the code of a lookup error.
        const auto unknown = smc->readFloat(QStringLiteral("NOPE"));
        QVERIFY(!unknown.ok());
        QCOMPARE(unknown.error(), SMCConnection::SMCError::keyInfoFailed(0x84));
        QCOMPARE(client->sent.size(), 1); // no read after a failed lookup

        // The lookup still works, so this failure comes from the second step and carries the
        // call's own code.
        client->failCommand = SMCParamRecord::readKey;
        client->failCode = int(0xe00002bc);
        const auto failed = smc->readBytes(QStringLiteral("F0Ac"));
        QVERIFY(!failed.ok());
        QCOMPARE(failed.error(), SMCConnection::SMCError::ioFailed(int(0xe00002bc)));

        // A lookup whose call fails is an I/O error, not a lookup error; that kind is kept for a
        // controller that answered.
        client->failCommand = SMCParamRecord::readKeyInfo;
        QCOMPARE(smc->keyInfo(QStringLiteral("F0Ac")).error().kind(), SMCConnection::SMCError::io);
    }

    // The size sent with a write is the key's own size from the lookup, never the length of the
    // value passed in. The value is then cut or padded with zeros to fit.
    void writesPayloads_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<quint32>("statedSize");
        QTest::addColumn<QByteArray>("payload"); // the 32 data bytes sent
        QTest::newRow("short value padded with zeros") << "TWO2" << QByteArray("\x09", 1) << 2u
                                                       << (QByteArray("\x09", 1) + QByteArray(31, '\0'));
        QTest::newRow("long value cut to the key's size") << "ONE1" << QByteArray("\x05\x06\x07", 3) << 1u
                                                          << (QByteArray("\x05", 1) + QByteArray(31, '\0'));
        // 36 bytes are passed and 40 are stated, but only the 32 that fit in the record are sent.
        QTest::newRow("key longer than 32 bytes") << "BIG!" << QByteArray(36, 'y') << 40u << QByteArray(32, 'y');
        QTest::newRow("float") << "F0Ac" << floatBytes(2500.0f) << 4u << (floatBytes(2500.0f) + QByteArray(28, '\0'));
    }
    void writesPayloads()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, bytes);
        QFETCH(quint32, statedSize);
        QFETCH(QByteArray, payload);
        client->writeResult = 0;
        QCOMPARE(smc->writeBytes(key, bytes), quint8(0));
        // The lookup comes first in the log, so the write is the last entry.
        const SMCParamRecord sent = client->sent.last();
        QCOMPARE(sent.command, quint8(6));
        QCOMPARE(sent.dataSize, statedSize);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(sent.bytes.data()), 32), payload);
    }

    void writeResults()
    {
        // The returned byte has three sources. The controller's own result is passed through
        // (0x85); a failed lookup gives 132, which is 0x84, whether the key is unknown or the call
        // failed; a failed write call gives 1 and its code 5 is not passed on.
        client->writeResult = 0x85;
        QCOMPARE(smc->writeUInt8(QStringLiteral("ONE1"), 1), quint8(0x85));
        QCOMPARE(smc->writeFloat(QStringLiteral("NOPE"), 1.0), quint8(132));
        client->failCommand = SMCParamRecord::writeKey;
        client->failCode = 5;
        QCOMPARE(smc->writeUInt8(QStringLiteral("ONE1"), 1), quint8(1));
        client->failCommand = SMCParamRecord::readKeyInfo;
        QCOMPARE(smc->writeUInt8(QStringLiteral("ONE1"), 1), quint8(132));
    }

    // The hardware-monitor backend answers the fan and power keys and refuses writes.
    void hwmonBackend()
    {
        FanFixture fx;
        // The readings come back below under their keys: 1450 as F0Ac, 2800 as F0Mx, 5 as F0Md,
        // and 102 as F0Dc after division by 255.
        fx.genericFan(QStringLiteral("hwmon3"), "nct6798",
                      {1, 1450, 300, 2800, std::nullopt, 102, 5, true});
        // The meter counts in millionths of a watt, so 23400000 is read back as 23.4.
        fx.powerMeter(QStringLiteral("hwmon7"), 23400000);
        HwmonFanSource fans(fx.root());
        SysfsSystemPower power(fx.root());
        SMCConnection conn(std::make_unique<HwmonSMCClient>(fans, power));

        QCOMPARE(conn.readUInt8(QStringLiteral("FNum")).value(), std::optional<quint8>(1));
        QCOMPARE(conn.keyInfo(QStringLiteral("F0Ac")).value().type, QStringLiteral("flt "));
        QCOMPARE(conn.readFloat(QStringLiteral("F0Ac")).value(), std::optional<double>(1450));
        QCOMPARE(conn.readFloat(QStringLiteral("F0Mx")).value(), std::optional<double>(2800));
        QCOMPARE(conn.readUInt8(QStringLiteral("F0Md")).value(), std::optional<quint8>(5));
        // Values cross the connection as 4-byte floats, so the expected number is rounded to float
        // first; the double 0.4 would not compare equal.
        QCOMPARE(conn.readFloat(QStringLiteral("F0Dc")).value(), std::optional<double>(float(102 / 255.0)));
        QCOMPARE(conn.readFloat(QStringLiteral("PSTR")).value(), std::optional<double>(float(23.4)));
        // Keys the backend has no reading for, including those of a second fan when FNum is 1,
        // fail in the lookup just as an unknown key does.
        QCOMPARE(conn.readFloat(QStringLiteral("F0Tg")).error(), SMCConnection::SMCError::keyInfoFailed(0x84));
        QCOMPARE(conn.readFloat(QStringLiteral("F1Ac")).error(), SMCConnection::SMCError::keyInfoFailed(0x84));
        // The refusal is reported as 1, and the file checked next still holds 5, so nothing
        // reached the fan's mode setting.
        QCOMPARE(conn.writeUInt8(QStringLiteral("F0Md"), 1), quint8(1));
        QCOMPARE(fx.value(QStringLiteral("sys/class/hwmon/hwmon3/pwm1_enable")), std::optional<qint64>(5));
    }
};

BRINMOOR_TEST_MAIN(TestSMCConnection)
#include "tst_smc_connection.moc"
