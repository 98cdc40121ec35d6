/*
 * Checks how NetworkSampler turns successive interface counter readings into rates, an ordered
 * interface list and one active link. Most tests build readings by hand and pass explicit times,
 * so the expected rates follow from simple arithmetic. The sampler carries counters and time from
 * one call to the next, which makes the order of the sample() calls part of each scenario. The
 * kind and label test instead lets LinuxSystemSources read a SystemFixture tree and hands the
 * resulting traits to the sampler before sampling.
 */
#include "SystemFixture.h"
#include "TestMain.h"

#include "monitor/NetworkSampler.h"

namespace {

// Builds one reading with up fixed to true, so running is the flag a row can switch off. Leaving
// ip out keeps ipv4 at its default, which is how rows describe a link without an address.
InterfaceReading iface(const QString &name, quint64 rx, quint64 tx, const char *ip = nullptr, bool running = true)
{
    InterfaceReading r;
    r.name = name;
    r.up = true;
    r.running = running;
    // Only the exact name "lo" sets the loopback flag; a bridge or container link has to be
    // filtered by the sampler on other grounds.
    r.loopback = name == QLatin1String("lo");
    if (ip)
        r.ipv4 = QString::fromLatin1(ip);
    r.received = rx;
    r.sent = tx;
    return r;
}

// Keeps the sampler's order, so comparing the result checks sorting as well as membership.
QStringList names(const NetworkSample &s)
{
    QStringList list;
    for (const InterfaceSample &i : s.interfaces)
        list << i.name;
    return list;
}

// A fixed UTC base: the tests add seconds to it, and the results depend neither on the real clock
// nor on the local time zone.
const QDateTime t0(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);

} // namespace

class TestNetworkSampler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two samples 2 s apart; the second one's choice and order are checked.
    void activeChoiceAndOrder_data()
    {
        QTest::addColumn<QList<InterfaceReading>>("first");
        QTest::addColumn<QList<InterfaceReading>>("second");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QStringList>("order");
        // wg0 comes first on purpose: an idle choice that simply took the first entry would pick
        // the VPN and fail the idle row below.
        const QList<InterfaceReading> idle{iface("wg0", 0, 0, "10.8.0.2"), iface("enp3s0", 0, 0, "192.168.1.20"),
                                           iface("wlp2s0", 0, 0, "192.168.1.21")};
        // Over 2 s wlp2s0 moves 5010 bytes, 2505 per second, against 50 for enp3s0. The active
        // link leads the list, then the VPN, then the rest.
        QTest::newRow("busiest wins") << idle
                                      << QList<InterfaceReading>{iface("wg0", 0, 0, "10.8.0.2"),
                                                                 iface("enp3s0", 100, 0, "192.168.1.20"),
                                                                 iface("wlp2s0", 5000, 10, "192.168.1.21")}
                                      << "wlp2s0" << QStringList{"wlp2s0", "wg0", "enp3s0"};
        QTest::newRow("traffic only on the VPN")
            << idle
            << QList<InterfaceReading>{iface("wg0", 400, 400, "10.8.0.2"), iface("enp3s0", 0, 0, "192.168.1.20"),
                                       iface("wlp2s0", 0, 0, "192.168.1.21")}
            << "wg0" << QStringList{"wg0", "enp3s0", "wlp2s0"};
        QTest::newRow("idle: the wired link before the VPN") << idle << idle << "enp3s0"
                                                             << QStringList{"enp3s0", "wg0", "wlp2s0"};
        QTest::newRow("idle: any link with an address before a VPN")
            << QList<InterfaceReading>{iface("tun0", 0, 0, "10.8.0.2"), iface("usb0", 0, 0, "172.20.10.2")}
            << QList<InterfaceReading>{iface("tun0", 0, 0, "10.8.0.2"), iface("usb0", 0, 0, "172.20.10.2")} << "usb0"
            << QStringList{"usb0", "tun0"};
        QTest::newRow("idle: only a VPN has an address")
            << QList<InterfaceReading>{iface("tun0", 0, 0, "10.8.0.2")}
            << QList<InterfaceReading>{iface("tun0", 0, 0, "10.8.0.2")} << "tun0" << QStringList{"tun0"};
        // Both directions count together: eth1 has 200 + 0 and eth0 100 + 100, so each runs at 100
        // bytes per second. The tie goes to eth1 by input position, although eth0 sorts first as
        // text.
        QTest::newRow("equal rates: the first listed")
            << QList<InterfaceReading>{iface("eth1", 0, 0), iface("eth0", 0, 0)}
            << QList<InterfaceReading>{iface("eth1", 200, 0), iface("eth0", 100, 100)} << "eth1"
            << QStringList{"eth1", "eth0"};
        QTest::newRow("VPNs first, then plain text order")
            << QList<InterfaceReading>{iface("eth1", 0, 0, "10.0.0.3"), iface("eth0", 0, 0, "10.0.0.2"),
                                       iface("wg1", 0, 0, "10.9.0.1"), iface("tailscale0", 0, 0, "100.64.0.1"),
                                       iface("wg0", 0, 0, "10.8.0.1"), iface("enp1s0", 0, 0, "10.0.0.4")}
            << QList<InterfaceReading>{iface("eth1", 0, 0, "10.0.0.3"), iface("eth0", 0, 0, "10.0.0.2"),
                                       iface("wg1", 0, 0, "10.9.0.1"), iface("tailscale0", 0, 0, "100.64.0.1"),
                                       iface("wg0", 0, 0, "10.8.0.1"), iface("enp1s0", 900, 0, "10.0.0.4")}
            << "enp1s0" << QStringList{"enp1s0", "tailscale0", "wg0", "wg1", "eth0", "eth1"};
        // The excluded links are given far more traffic than eth0, which is idle, so the row fails
        // if filtering happens after the busiest link is chosen.
        QTest::newRow("loopback and container links never listed")
            << QList<InterfaceReading>{iface("lo", 0, 0, "127.0.0.1"), iface("docker0", 0, 0, "172.17.0.1"),
                                       iface("veth12ab", 0, 0), iface("virbr0", 0, 0, "192.168.122.1"),
                                       iface("br-5f2a", 0, 0, "172.18.0.1"), iface("eth0", 0, 0, "10.0.0.2")}
            << QList<InterfaceReading>{iface("lo", 9000, 9000, "127.0.0.1"), iface("docker0", 900, 0, "172.17.0.1"),
                                       iface("veth12ab", 900, 900), iface("virbr0", 50, 0, "192.168.122.1"),
                                       iface("br-5f2a", 10, 0, "172.18.0.1"), iface("eth0", 0, 0, "10.0.0.2")}
            << "eth0" << QStringList{"eth0"};
        // eth1 and eth2 both lack an address; the 50 bytes received by eth1 are enough to list it
        // and make it active, while eth2 drops out.
        QTest::newRow("no address: listed only while moving traffic")
            << QList<InterfaceReading>{iface("eth0", 0, 0, "10.0.0.2"), iface("eth1", 0, 0), iface("eth2", 0, 0)}
            << QList<InterfaceReading>{iface("eth0", 0, 0, "10.0.0.2"), iface("eth1", 50, 0), iface("eth2", 0, 0)}
            << "eth1" << QStringList{"eth1", "eth0"};
        QTest::newRow("down, or up but not running")
            << QList<InterfaceReading>{iface("eth1", 0, 0, "10.0.1.2")}
            << QList<InterfaceReading>{iface("eth0", 0, 0, "10.0.0.2", false), iface("eth1", 500, 0, "10.0.1.2")}
            << "eth1" << QStringList{"eth1"};
        QTest::newRow("nothing listed") << QList<InterfaceReading>{iface("eth0", 0, 0)}
                                        << QList<InterfaceReading>{iface("eth0", 0, 0)} << "" << QStringList{};
    }
    void activeChoiceAndOrder()
    {
        QFETCH(QList<InterfaceReading>, first);
        QFETCH(QList<InterfaceReading>, second);
        NetworkSampler sampler(t0);
        // This call only sets the baseline. Without it the next sample would have no counters to
        // subtract and every rate would be zero. No traits are set either, so VPNs are recognised
        // here from the readings alone.
        sampler.sample(first, t0.addSecs(2));
        const NetworkSample s = sampler.sample(second, t0.addSecs(4));
        // active is unset when nothing is listed, so it must be tested before its name is read.
        QTEST(s.active ? s.active->name : QString(), "active");
        QTEST(names(s), "order");
        QCOMPARE(s.interval, 2.0);
    }

    void ratesAndBackwardsCounters()
    {
        NetworkSampler sampler(t0);
        NetworkSample s = sampler.sample({iface("eth0", 1000, 1000, "10.0.0.2")}, t0.addSecs(1));
        QCOMPARE(s.active->downRate, 0.0); // no previous counters
        s = sampler.sample({iface("eth0", 5000, 3000, "10.0.0.2")}, t0.addSecs(3));
        // (5000 - 1000) / 2 s = 2000 down, and (3000 - 1000) / 2 s = 1000 up.
        QCOMPARE(s.active->downRate, 2000.0);
        QCOMPARE(s.active->upRate, 1000.0);
        // The receive counter was reset; sending goes on normally.
        s = sampler.sample({iface("eth0", 100, 7000, "10.0.0.2")}, t0.addSecs(5));
        // Each direction is judged separately: 100 is below 5000, so down becomes 0, while up is
        // still (7000 - 3000) / 2 s = 2000.
        QCOMPARE(s.active->downRate, 0.0);
        QCOMPARE(s.active->upRate, 2000.0);
        // 64-bit counters past the 32-bit limit are plain numbers.
        s = sampler.sample({iface("eth0", 100 + 0x100000000ull, 7000, "10.0.0.2")}, t0.addSecs(7));
        QCOMPARE(s.active->downRate, double(0x100000000ull) / 2);
        // A clock that went back gives no rates, never negative ones.
        s = sampler.sample({iface("eth0", 200 + 0x100000000ull, 7000, "10.0.0.2")}, t0.addSecs(6));
        QCOMPARE(s.interval, 0.0);
        QCOMPARE(s.active->downRate, 0.0);
        // An unreadable list keeps the previous counters.
        s = sampler.sample({}, t0.addSecs(8));
        QVERIFY(s.interfaces.isEmpty());
        QVERIFY(!s.active);
        QCOMPARE(s.interval, 0.0);
        s = sampler.sample({iface("eth0", 400 + 0x100000000ull, 7000, "10.0.0.2")}, t0.addSecs(10));
        // The baseline is the sample at 6 s, taken when the clock went back: (400 - 200) / 4 s =
        // 50. Had the empty list at 8 s moved the stored time, the result would be 100.
        QCOMPARE(s.active->downRate, 50.0);
    }

    void kindsAndLabels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("fixtureKind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("vpn");
        QTest::newRow("wired") << "enp3s0" << int(SystemFixture::Ethernet) << "Ethernet" << "ethernet" << false;
        QTest::newRow("wireless") << "wlp2s0" << int(SystemFixture::Wireless) << "Wi-Fi" << "wifi" << false;
        QTest::newRow("tun device by its flags") << "corpvpn" << int(SystemFixture::Tunnel) << "VPN" << "vpn" << true;
        QTest::newRow("WireGuard by its type") << "office" << int(SystemFixture::WireGuard) << "VPN" << "vpn" << true;
        // This row and the dummy0 row use the same fixture kind, so only the name separates them.
        // An unrecognised link shows its own name as label.
        QTest::newRow("VPN by name alone") << "tailscale0" << int(SystemFixture::Virtual) << "VPN" << "vpn" << true;
        QTest::newRow("bridge") << "br0" << int(SystemFixture::Bridge) << "Bridge" << "bridge" << false;
        QTest::newRow("unknown virtual link") << "dummy0" << int(SystemFixture::Virtual) << "dummy0" << "other" << false;
    }
    void kindsAndLabels()
    {
        QFETCH(QString, name);
        QFETCH(int, fixtureKind);
        SystemFixture fx;
        fx.netInterface(name, 0, 0, SystemFixture::NetKind(fixtureKind));
        LinuxSystemSources sources(fx.root());
        NetworkSampler sampler(t0);
        QVERIFY(sampler.takeLabelRefresh(t0));
        // The first request is granted, the one 60 s later is refused and the one at 61 s is
        // granted. The refusal must not restart the wait, or the last check would fail.
        QVERIFY(!sampler.takeLabelRefresh(t0.addSecs(60)));
        QVERIFY(sampler.takeLabelRefresh(t0.addSecs(61)));
        sampler.setTraits(sources.interfaceTraits());
        QList<InterfaceReading> readings = sources.interfaces();
        QCOMPARE(readings.size(), 1);
        QVERIFY(readings[0].up && readings[0].running && !readings[0].loopback);
        // The link has no traffic, so without an address the sampler would leave it out and there
        // would be no entry to inspect.
        readings[0].ipv4 = QStringLiteral("10.1.2.3");
        const NetworkSample s = sampler.sample(readings, t0.addSecs(2));
        // QCOMPARE returns from the test on failure, which protects the [0] accesses that follow.
        QCOMPARE(s.interfaces.size(), 1);
        QTEST(s.interfaces[0].label, "label");
        QTEST(NetworkInterfaceUsage::kindRawValue(s.interfaces[0].kind), "kind");
        QTEST(s.interfaces[0].isVPN, "vpn");
    }

    // Pins the precedence: the VPN flag beats a "wi-fi" label, and the "thunderbolt bridge" label
    // gives ethernet even though the name is bridge0. Raw values are matched case-sensitively, so
    // "WiFi" yields nullopt.
    void kindRule()
    {
        using K = NetworkInterfaceUsage::Kind;
        QCOMPARE(NetworkSampler::interfaceKind(false, "thunderbolt bridge", "bridge0"), K::ethernet);
        QCOMPARE(NetworkSampler::interfaceKind(false, "bridge0", "bridge0"), K::bridge);
        QCOMPARE(NetworkSampler::interfaceKind(true, "wi-fi", "wlan0"), K::vpn);
        QCOMPARE(NetworkInterfaceUsage::kindFromRawValue("wifi"), std::optional<K>(K::wifi));
        QCOMPARE(NetworkInterfaceUsage::kindFromRawValue("WiFi"), std::nullopt);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the meta-object code would be missing at link time.
BRINMOOR_TEST_MAIN(TestNetworkSampler)
#include "tst_network_sampler.moc"
