/*
 * Checks how network addresses are masked for display and how the setting that switches the
 * masking is kept. Each address row goes through the free functions and through the shared
 * NetworkPrivacy object, which must give the same text. The later tests write the stored default
 * directly and check that the shared object agrees with it. That object lasts from one test to the
 * next, so init empties the sandbox and then drops it.
 */
#include "TestMain.h"

#include "platform/UserDefaults.h"
#include "ui/AddressMask.h"
#include "ui/NetworkPrivacy.h"

#include <QSignalSpy>

class TestAddressMask : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TestSandbox::current()->reset();
        NetworkPrivacy::resetShared();
    }

    void masking_data()
    {
        QTest::addColumn<QVariant>("address"); // invalid: no address
        QTest::addColumn<QString>("masked");
        QTest::newRow("IPv4") << QVariant("192.168.1.23") << "192.168.\u2022\u2022.\u2022\u2022";
        QTest::newRow("IPv4 three parts") << QVariant("10.0.1") << "\u2022\u2022\u2022\u2022";
        QTest::newRow("IPv4 five parts") << QVariant("1.2.3.4.5") << "\u2022\u2022\u2022\u2022";
        // Empty parts go before the count: "10..0.1.2" splits into five pieces, four of them
        // non-empty, so it still masks as IPv4.
        QTest::newRow("IPv4 empty parts dropped") << QVariant("10..0.1.2") << "10.0.\u2022\u2022.\u2022\u2022";
        QTest::newRow("IPv6 link-local") << QVariant("fe80::1c2b:3d4e:5f60") << "fe80:1c2b:\u2022\u2022\u2022\u2022";
        QTest::newRow("IPv6 global") << QVariant("2001:db8::1") << "2001:db8:\u2022\u2022\u2022\u2022";
        QTest::newRow("fe80::1") << QVariant("fe80::1") << "fe80:1:\u2022\u2022\u2022\u2022";
        // Groups are split at colons only, so the zone stays attached to the second group,
        // "1%eth0".
        QTest::newRow("fe80::1%eth0") << QVariant("fe80::1%eth0") << "fe80:1%eth0:\u2022\u2022\u2022\u2022";
        QTest::newRow("single group") << QVariant("fe80:") << "fe80:\u2022\u2022\u2022\u2022";
        // A leading "::" shows no group at all, although "::1" has one that is not empty.
        QTest::newRow("loopback") << QVariant("::1") << "::\u2022\u2022\u2022\u2022";
        QTest::newRow("bare double colon") << QVariant("::") << "::\u2022\u2022\u2022\u2022";
        QTest::newRow("IPv4-mapped") << QVariant("::ffff:10.0.0.1") << "::\u2022\u2022\u2022\u2022";
        QTest::newRow("IPv4-mapped upper case") << QVariant("::FFFF:192.168.1.7") << "::\u2022\u2022\u2022\u2022";
        QTest::newRow("empty text") << QVariant("") << "\u2014";
        QTest::newRow("absent") << QVariant() << "\u2014";
    }
    void masking()
    {
        QFETCH(QVariant, address);
        QFETCH(QString, masked);
        // QVariant("") is valid and becomes an empty string, not nullopt. Both mask to the dash,
        // but revealed, the empty string stays empty.
        const std::optional<QString> ip = address.isValid() ? std::optional<QString>(address.toString()) : std::nullopt;
        QCOMPARE(maskedAddressText(ip), masked);
        QCOMPARE(shownAddressText(ip, true), masked);
        QCOMPARE(NetworkPrivacy::shared().maskedText(address), masked);
        // Revealed, the address shows as it is; only a missing one becomes the dash.
        QCOMPARE(shownAddressText(ip, false), ip ? *ip : QStringLiteral("\u2014"));
    }

    void maskSettingFollowsTheDefaults()
    {
        NetworkPrivacy &p = NetworkPrivacy::shared();
        QVERIFY(p.maskEnabled()); // absent means on
        QSignalSpy spy(&p, &NetworkPrivacy::maskEnabledChanged);
        // The count is read straight after the write, with no event loop in between, so the signal
        // must come during setValue.
        UserDefaults::standard().setValue("app.privacyMaskNetwork", false); // written elsewhere
        QCOMPARE(spy.count(), 1);
        QVERIFY(!p.maskEnabled());
        UserDefaults::standard().setValue("app.privacyMaskNetwork", false); // same value: no change
        QCOMPARE(spy.count(), 1);
        // The setting was off, so falling back to the default turns it on, and that is a change to
        // signal.
        UserDefaults::standard().setValue("app.privacyMaskNetwork", "no"); // mistyped reads as the default
        QCOMPARE(spy.count(), 2);
        QVERIFY(p.maskEnabled());
        p.setMaskEnabled(false);
        QCOMPARE(UserDefaults::standard().boolValue("app.privacyMaskNetwork"), std::optional<bool>(false));
        QCOMPARE(spy.count(), 3);
    }

    void maskSettingReadAtStart()
    {
        UserDefaults::standard().setValue("app.privacyMaskNetwork", false);
        // Dropping the object after the write makes the next one take its value from the store,
        // not from a change signal.
        NetworkPrivacy::resetShared();
        QVERIFY(!NetworkPrivacy::shared().maskEnabled());
    }
};

BRINMOOR_TEST_MAIN(TestAddressMask)
#include "tst_address_mask.moc"
