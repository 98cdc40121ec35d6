/*
 * Checks the detail panel's network, servers, process and Bluetooth sections with Qt Test, first
 * through their model classes and then through the loaded QML. Fakes for process control and
 * socket scanning go into the service registry once, and init() puts the settings and records they
 * share back before each test. Samples go in through setSample, setProcesses or a faked scan, and
 * texts, row values and item visibility are read back by role or object name. Tests on screen
 * drive controls by invoking their signals, so a press travels the same path from QML through the
 * view model to the fakes. Delays and scans are held by the test and let go by hand, which makes
 * the states in between observable.
 */
#include "FakeBluetoothDiscovery.h"
#include "FakeServices.h"
#include "FakeSocketSource.h"
#include "FakeVolumeSource.h"
#include "GermanScreenCheck.h"
#include "MenuBarFixtures.h"
#include "QmlHarness.h"
#include "QuickTree.h"
#include "SystemFixture.h"
#include "TestMain.h"

#include "menubar/detail/LocalServersModel.h"
#include "menubar/detail/MonitorDetailViewModel.h"
#include "menubar/detail/NearbyBluetoothModel.h"
#include "menubar/detail/NetworkOverviewModel.h"
#include "menubar/detail/TopProcessList.h"
#include "platform/FanSource.h"
#include "platform/ProcessControl.h"
#include "platform/SystemPower.h"
#include "platform/SystemSources.h"
#include "settings/AppSettings.h"
#include "ui/NetworkPrivacy.h"
#include "ui/Theme.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>
#include <QQuickItem>
#include <unistd.h>

namespace {

// A missing item gives a text that carries its name, so the comparison fails with "<missing
// statusText>" instead of dereferencing null.
QString textOf(QQuickItem *root, const QString &name)
{
    QQuickItem *item = namedItem(root, name);
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
}

// Holds every process it is asked to, except the pids in `gone`, and records signals.
class FakeProcessControl : public ProcessControl
{
public:
    // The same number is used in canQuitTable for the row "itself", which must be refused.
    qint32 own = 4242;
    QSet<qint32> gone;
    // Every request for a hold in order, including those refused because the pid is in `gone`.
    QList<qint32> held;
    QList<qint32> signalled;
    qint32 ownPid() override { return own; }
    // The request is recorded before the pid is checked, so a test can tell "asked and refused"
    // from "never asked". A null handle stands for a process that could not be held.
    std::shared_ptr<ProcessHandle> hold(qint32 pid, quint64 startTicks) override
    {
        held.append(pid);
        return gone.contains(pid) ? nullptr : std::make_shared<ProcessHandle>(pid, startTicks);
    }
    // Only writes down the pid and reports success. No real signal is sent, so the made-up pids in
    // these tests can never hit a running process.
    bool terminate(const ProcessHandle &handle) override
    {
        signalled.append(handle.pid());
        return true;
    }
};

// The start time is derived from the pid, so building the same pid twice gives the same identity:
// pid 500 has start ticks 1500 each time. Without a pid no start time is set. A test that wants
// another process under a known pid must overwrite startTicks itself.
TopProcess process(const QString &name, double cpu, double mem, std::optional<qint32> pid)
{
    TopProcess p;
    p.name = name;
    p.cpuPercent = cpu;
    p.memPercent = mem;
    p.pid = pid;
    if (pid)
        p.startTicks = quint64(1000 + *pid);
    return p;
}

// Several fields follow from others: an interface counts as connected exactly when it has an
// address, upload is a tenth of download and session upload a quarter of session download. For
// wlan0, 1,260,000 down gives 126,000 up, which is where the expected "126 KB/s" comes from.
NetworkInterfaceUsage iface(const QString &name, const QString &label, NetworkInterfaceUsage::Kind kind,
                            std::optional<QString> address, double down, qint64 session)
{
    NetworkInterfaceUsage u;
    u.id = name;
    u.name = name;
    u.label = label;
    u.kind = kind;
    u.isVPN = kind == NetworkInterfaceUsage::Kind::vpn;
    u.isConnected = address.has_value();
    u.address = address;
    u.downRate = down;
    u.upRate = down / 10;
    u.sessionDown = session;
    u.sessionUp = session / 4;
    return u;
}

// One connected machine with three interfaces. networkInterface names wlan0, the last entry, so
// that row is the active one. Tests rely on the order wg0, eth0, wlan0 by index, and eth0 has no
// address so that the empty cases appear too. The upload of 999 sits just below the step from
// bytes to KB.
SystemStats networkSample()
{
    SystemStats s;
    s.networkConnected = true;
    s.vpnActive = true;
    s.networkInterface = QStringLiteral("wlan0");
    s.networkInterfaceType = QStringLiteral("Wi-Fi");
    s.networkLocalIP = QStringLiteral("192.168.1.23");
    s.networkDown = 1'260'000;
    s.networkUp = 999;
    s.networkSessionDown = 1'500'000;
    s.networkSessionUp = 0;
    s.networkPeakDown = 2'400'000;
    s.networkPeakUp = 1000;
    s.networkInterfaces = {
        iface("wg0", "WireGuard", NetworkInterfaceUsage::Kind::vpn, QStringLiteral("10.8.0.2"), 1200, 4'000'000),
        iface("eth0", "Ethernet", NetworkInterfaceUsage::Kind::ethernet, std::nullopt, 0, 0),
        iface("wlan0", "Wi-Fi", NetworkInterfaceUsage::Kind::wifi, QStringLiteral("192.168.1.23"), 1'260'000,
              1'500'000),
    };
    return s;
}

// Forty smooth points computed from the index alone, so the chart looks the same in each run. The
// offsets exceed the amplitudes and keep the rates positive: download stays within 100,000 to
// 1,100,000 and upload within 10,000 to 70,000.
QList<SparkPoint> rateHistory()
{
    QList<SparkPoint> history;
    for (int i = 0; i < 40; ++i) {
        SparkPoint p;
        p.networkDown = 600'000 + 500'000 * std::sin(i / 4.0);
        p.networkUp = 40'000 + 30'000 * std::cos(i / 3.0);
        history.append(p);
    }
    return history;
}

// Callbacks that do nothing, so a view model built on them starts no monitoring or server scans by
// itself and a test decides when data arrives. The second entry of `processes` drops the work it
// is given, so the refresh after a quit never runs with these services.
MonitorDetailViewModel::Services quietServices()
{
    MonitorDetailViewModel::Services s;
    s.startMonitoring = [] {};
    s.startServers = [] {};
    s.stopServers = [] {};
    s.stopBluetooth = [] {};
    s.processorCount = [] { return 8; };
    s.processes = {[] {}, [](int, std::function<void()>) {}};
    return s;
}

// The socket belongs to the user running the test. The inode is the key that ties it to an entry
// in the fake answer's `owners`.
ListeningSocket sock(const char *host, int port, quint64 inode)
{
    return ListeningSocket{QString::fromLatin1(host), port, quint32(::getuid()), inode};
}

} // namespace

// The network overview, the local servers tab and the top processes of the detail
// panel: their texts, their keyed lists, the controls, and quitting a process.
class TestDetailSections : public QObject
{
    Q_OBJECT

    SystemFixture m_machine;
    // Both fakes are owned by the service registry after initTestCase. These plain pointers only
    // let the tests prepare answers and read records, and must not be deleted here.
    FakeProcessControl *m_control = nullptr;
    FakeSocketSource *m_sockets = nullptr;
    QSemaphore m_gate; // outlives a scan held by a failed test

private Q_SLOTS:
    // Runs once for the whole class. The pointers are stored before ownership moves into the
    // registry, because afterwards the tests have no other way to reach the fakes as their own
    // types.
    void initTestCase()
    {
        TestSandbox::installFakeServices();
        useEmptyMachine(m_machine);
        m_control = new FakeProcessControl;
        Service<ProcessControl>::set(std::unique_ptr<ProcessControl>(m_control));
        m_sockets = new FakeSocketSource;
        Service<ListeningSocketSource>::set(std::unique_ptr<ListeningSocketSource>(m_sockets));
    }
    // Qt Test calls this before each test function and again before each data row, so records from
    // one row never count in the next. The expected texts are English and masked by default, which
    // is why a test may switch the language or the mask without switching it back. The socket fake
    // is not touched here: tests that scan set its answer and gate themselves.
    void init()
    {
        TestSandbox::current()->reset();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        NetworkPrivacy::shared().setMaskEnabled(true);
        m_control->held.clear();
        m_control->signalled.clear();
        m_control->gone.clear();
    }

    // ---- Network overview ----------------------------------------------------------

    void rateAndByteTexts_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("rateText");
        // Units step at powers of 1000, not 1024: 999 stays in bytes while 1000 is already "1
        // KB/s". From a million on there is one decimal, so 1,260,000 is 1.26 MB and rounds to
        // 1.3.
        QTest::newRow("999 B/s") << 999.0 << "999 B/s";
        QTest::newRow("1 KB/s") << 1000.0 << "1 KB/s";
        QTest::newRow("1.3 MB/s") << 1'260'000.0 << "1.3 MB/s";
        QTest::newRow("nothing") << 0.0 << "0 B/s";
    }
    // The same number goes in as the download rate and as the upload peak, so the peak text can be
    // checked against the model's own rate text. The download peak is left at zero.
    void rateAndByteTexts()
    {
        QFETCH(double, rate);
        NetworkOverviewModel model;
        SystemStats s;
        s.networkDown = rate;
        s.networkPeakUp = rate;
        model.setSample(s, {});
        QTEST(model.downRateText(), "rateText");
        QCOMPARE(model.peakText(), QStringLiteral("↓ 0 B/s  ↑ ") + model.downRateText());
        // Byte totals have no unit below KB, so zero reads "0 KB" here although a zero rate reads
        // "0 B/s".
        QCOMPARE(model.sessionText(), QStringLiteral("↓ 0 KB  ↑ 0 KB"));
        s.networkSessionDown = 1'500'000;
        model.setSample(s, {});
        QCOMPARE(model.sessionText(), QStringLiteral("↓ 1.5 MB  ↑ 0 KB"));
    }

    void interfaceSummary_data()
    {
        // QVariant is used for the columns because it can be invalid. That marks a field as not
        // set at all, which differs from a field set to an empty string.
        QTest::addColumn<QVariant>("type");
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QString>("summary");
        QTest::newRow("both") << QVariant("Wi-Fi") << QVariant("en0") << "Wi-Fi · en0";
        QTest::newRow("name only") << QVariant() << QVariant("en0") << "en0";
        QTest::newRow("kind only") << QVariant("Ethernet") << QVariant() << "Ethernet";
        QTest::newRow("neither") << QVariant() << QVariant() << "—";
        // Only an unset type drops the separator. An empty one still counts as present, so the dot
        // stays in front of the name.
        QTest::newRow("empty kind") << QVariant("") << QVariant("en0") << " · en0";
    }
    // An invalid column leaves the optional field of the sample untouched, so the function under
    // test sees it as absent.
    void interfaceSummary()
    {
        QFETCH(QVariant, type);
        QFETCH(QVariant, name);
        SystemStats s;
        if (type.isValid())
            s.networkInterfaceType = type.toString();
        if (name.isValid())
            s.networkInterface = name.toString();
        QTEST(NetworkOverviewModel::interfaceSummary(s), "summary");
    }

    // The interface table: one row per interface in the published order, the active
    // one marked, updated in place from sample to sample.
    void interfaceTable()
    {
        NetworkOverviewModel model;
        // The tester listens to the model's signals and fails the test on any inconsistency
        // between them and the rows. It is attached before the first sample so that the initial
        // inserts are checked as well.
        QAbstractItemModelTester tester(model.interfaces(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        SystemStats s = networkSample();
        model.setSample(s, {});
        KeyedRowModel *rows = model.interfaces();
        QCOMPARE(rows->rowCountValue(), 3);
        const QModelIndex first = rows->index(0);
        // Looks a role number up by its name, since roleNames maps the other way round. This reads
        // a cell through data(), the way a view does, while value() below goes by row key.
        const auto role = [rows](const char *name) { return rows->roleNames().key(name); };
        QCOMPARE(rows->data(first, role("key")).toString(), QStringLiteral("wg0"));
        QCOMPARE(rows->value("wg0", "kindSymbol").toString(), QStringLiteral("lock.shield"));
        QCOMPARE(rows->value("eth0", "kindSymbol").toString(), QStringLiteral("cable.connector"));
        QCOMPARE(rows->value("wlan0", "kindSymbol").toString(), QStringLiteral("wifi"));
        QCOMPARE(rows->value("wlan0", "isActive").toBool(), true);
        QCOMPARE(rows->value("wg0", "isActive").toBool(), false);
        QCOMPARE(rows->value("eth0", "isActive").toBool(), false);
        // No address gives an invalid value instead of an empty string, so a row can tell "none"
        // from a text.
        QVERIFY(!rows->value("eth0", "address").isValid());
        QCOMPARE(rows->value("wlan0", "rateLine").toString(), QStringLiteral("↓ 1.3 MB/s  ↑ 126 KB/s"));
        QCOMPARE(rows->value("eth0", "sessionLine").toString(), QStringLiteral("↓ 0 KB  ↑ 0 KB"));
        QCOMPARE(NetworkOverviewModel::kindSymbol(NetworkInterfaceUsage::Kind::bridge),
                 QStringLiteral("arrow.triangle.branch"));
        QCOMPARE(NetworkOverviewModel::kindSymbol(NetworkInterfaceUsage::Kind::other), QStringLiteral("network"));

        // The next sample changes a rate: the row is updated, never rebuilt.
        QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
        QSignalSpy changes(rows, &QAbstractItemModel::dataChanged);
        // Index 2 is wlan0. One dataChanged for row 2 and no reset prove that the other rows were
        // left alone, which lets a view keep its delegates.
        s.networkInterfaces[2].downRate = 999;
        model.setSample(s, {});
        QCOMPARE(resets.count(), 0);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.first().at(0).value<QModelIndex>().row(), 2);
        // An interface goes away; without an active interface no row is marked.
        s.networkInterfaces.removeAt(1);
        // Removing index 1 took eth0 away, so wg0 and wlan0 remain. With no active interface
        // named, wlan0 must lose its mark although its own data did not change.
        s.networkInterface.reset();
        model.setSample(s, {});
        QCOMPARE(resets.count(), 0);
        QCOMPARE(rows->rowCountValue(), 2);
        QCOMPARE(rows->value("wlan0", "isActive").toBool(), false);
    }

    // The loaded overview: status, rates, masking of every address, the table.
    void overviewOnScreen()
    {
        // The view model is declared before the harness and so is destroyed after it. The QML side
        // refers to it by plain pointer and must not outlive it.
        MonitorDetailViewModel vm(quietServices());
        vm.setMonitorRaw(QStringLiteral("network"));
        vm.setSample(networkSample(), {}, rateHistory());
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(monitorDetailSource, {{"model", QVariant::fromValue(&vm)}}, QSize(396, 660));
        QVERIFY2(root, qPrintable(qml.report()));
        QVERIFY(namedItem(root, "networkSection")->isVisible());
        QVERIFY(namedItem(root, "networkOverview")->isVisible());
        QVERIFY(!namedItem(root, "serversTab")->isVisible());
        QCOMPARE(textOf(root, "statusText"), QStringLiteral("Connected"));
        QCOMPARE(namedItem(root, "statusDot")->property("color").value<QColor>(), Theme::shared().systemGreen());
        QVERIFY(namedItem(root, "vpnBadge")->isVisible());
        QCOMPARE(textOf(root, "interfaceSummary"), QStringLiteral("Wi-Fi · wlan0"));
        // The lookup is narrowed to one tile first, because the value text has the same object
        // name in each tile.
        QCOMPARE(textOf(namedItem(root, "rateTile_download"), "tileValue"), QStringLiteral("1.3 MB/s"));
        QCOMPARE(textOf(namedItem(root, "rateTile_upload"), "tileValue"), QStringLiteral("999 B/s"));
        QCOMPARE(textOf(namedItem(root, "sessionTile"), "tileValue"), QStringLiteral("↓ 1.5 MB  ↑ 0 KB"));
        QCOMPARE(visibleNamed(root, "interface_wlan0").size(), 1);
        QCOMPARE(textOf(root, "interfaceCount"), QStringLiteral("3"));

        // Addresses are masked while the setting is on, and shown in full without it.
        QQuickItem *ip = namedItem(root, "localIP");
        // The item is looked up once and read again after the setting changes, so the second
        // comparison also proves that the text follows the mask without a reload.
        QCOMPARE(textOf(ip, "address"), QStringLiteral("192.168.••.••"));
        QStringList rowAddresses;
        for (QQuickItem *a : visibleNamed(root, "interfaceAddress"))
            rowAddresses << textOf(a, "address");
        QCOMPARE(rowAddresses, (QStringList{"10.8.••.••", "192.168.••.••"}));
        NetworkPrivacy::shared().setMaskEnabled(false);
        QCOMPARE(textOf(ip, "address"), QStringLiteral("192.168.1.23"));

        // Offline, no interfaces: orange, the offline text, no table; the note stays.
        SystemStats offline;
        // All other fields keep their defaults, so the badge is shown to depend on the VPN flag
        // and not on being connected.
        offline.vpnActive = true;
        vm.setSample(offline, {}, {});
        QCOMPARE(textOf(root, "statusText"), QStringLiteral("No active connection"));
        QCOMPARE(namedItem(root, "statusDot")->property("color").value<QColor>(), Theme::shared().systemOrange());
        QVERIFY(namedItem(root, "vpnBadge")->isVisible());
        QCOMPARE(textOf(root, "interfaceSummary"), QStringLiteral("—"));
        QCOMPARE(textOf(namedItem(root, "localIP"), "address"), QStringLiteral("—"));
        QVERIFY(!namedItem(root, "interfacesSection")->isVisible());
        QVERIFY(namedItem(root, "networkNote")->isVisible());
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // ---- Local servers -------------------------------------------------------------

    void serverTexts()
    {
        // The arguments are whether a scan runs and how many rows there are. Rows win over the
        // scan: with two rows the list stays in both cases, and only zero rows let the scan flag
        // choose between the spinner and the empty text.
        QCOMPARE(LocalServersModel::content(true, 0), QStringLiteral("scanning"));
        QCOMPARE(LocalServersModel::content(true, 2), QStringLiteral("list"));
        QCOMPARE(LocalServersModel::content(false, 2), QStringLiteral("list"));
        QCOMPARE(LocalServersModel::content(false, 0), QStringLiteral("empty"));

        LocalServer s;
        s.command = QStringLiteral("node");
        s.ports = {3000, 5173};
        QCOMPARE(LocalServersModel::portsLine(s), QStringLiteral("node · :3000, :5173"));
        s.ports.clear();
        QCOMPARE(LocalServersModel::portsLine(s), QStringLiteral("node · :"));
        // With neither direction known the line is empty, which is what hides it on screen. One
        // known direction is enough to show it, and the other then reads as zero: a download of
        // 1000 alone gives "↓ 1 KB/s  ↑ 0 B/s".
        QCOMPARE(LocalServersModel::rateLine(s), QString());
        QCOMPARE(LocalServersModel::totalsLine(s), QString());
        s.downRate = 1000;
        s.totalUp = 1'200'000;
        QCOMPARE(LocalServersModel::rateLine(s), QStringLiteral("↓ 1 KB/s  ↑ 0 B/s"));
        QCOMPARE(LocalServersModel::totalsLine(s), QStringLiteral("Σ ↓ 0 KB  ↑ 1.2 MB"));
    }

    // Which hosts the servers tab masks: addresses on a network, not the loopback or the
    // any-address a server listens on, nor a wildcard or a name.
    void serverHostMasking_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("masked");
        QTest::newRow("LAN IPv4") << "192.168.1.23" << true;
        QTest::newRow("global IPv6") << "2001:db8::1" << true;
        // A zone suffix or the brackets of a URL do not stop a host from counting as an address,
        // and the brackets do not make the loopback count as one either.
        QTest::newRow("link-local IPv6") << "fe80::1%eth0" << true;
        QTest::newRow("bracketed IPv6") << "[2001:db8::1]" << true;
        QTest::newRow("loopback") << "127.0.0.1" << false;
        QTest::newRow("loopback range") << "127.0.0.53" << false;
        QTest::newRow("any IPv4") << "0.0.0.0" << false;
        QTest::newRow("loopback IPv6") << "::1" << false;
        QTest::newRow("bracketed loopback") << "[::1]" << false;
        QTest::newRow("any IPv6") << "::" << false;
        QTest::newRow("wildcard") << "*" << false;
        QTest::newRow("name") << "localhost" << false;
    }
    void serverHostMasking()
    {
        QFETCH(QString, host);
        QFETCH(bool, masked);
        QCOMPARE(LocalServersModel::looksLikeAddress(host), masked);
    }

    // The servers tab over the store: the spinner only while the first list is
    // awaited, the rows (keyed, in place) after it, a refresh pressed twice runs one
    // scan, the "All" switch scans at once, addresses masked.
    void serversTab()
    {
        // The store is shared by the whole process and may hold a list from an earlier test. It is
        // dropped before shared() and the view model below are called, so both work with a fresh
        // store that has no first list yet.
        LocalServerStore::resetShared();
        // The fake lives as long as the class, so its scan counter must start from zero for the
        // counts of 1 and 2 below to mean anything.
        m_sockets->scans = 0;
        m_sockets->answer = {};
        // Sockets and owners are joined by inode. Inodes 1 and 2 both belong to pid 100, so four
        // sockets become three servers, and the first one gets the row key "100-3000-5173" from
        // its pid and both ports.
        m_sockets->answer.sockets = {sock("127.0.0.1", 3000, 1), sock("127.0.0.1", 5173, 2), sock("192.168.1.7", 5432, 3),
                                     sock("0.0.0.0", 8080, 4)};
        m_sockets->answer.owners = {{1, {{100, "node"}}}, {2, {{100, "node"}}}, {3, {{101, "postgres"}}},
                                    {4, {{102, "myservd"}}}};
        // While a gate is set, a scan waits for a permit from it. Each release(1) below lets one
        // scan finish, so the state during a scan can be checked without depending on timing.
        m_sockets->gate = &m_gate;
        LocalServerStore &store = LocalServerStore::shared();

        MonitorDetailViewModel vm(quietServices());
        vm.setMonitorRaw(QStringLiteral("network"));
        QAbstractItemModelTester tester(vm.servers()->rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(monitorDetailSource, {{"model", QVariant::fromValue(&vm)}}, QSize(396, 660));
        QVERIFY2(root, qPrintable(qml.report()));
        vm.setNetworkTab(QStringLiteral("servers"));
        QVERIFY(namedItem(root, "serversTab")->isVisible());
        QVERIFY(!namedItem(root, "networkOverview")->isVisible());

        // The first scan runs: the spinner row. The refresh button, pressed twice, starts one scan.
        QSignalSpy refreshed(&store, &LocalServerStore::refreshed);
        // The scan starts from the button, as the view model's own start callback does nothing
        // here. The scan is still held when the second press comes, so the count of one afterwards
        // shows that presses during a scan are merged.
        QQuickItem *refresh = namedItem(root, "refreshButton");
        QVERIFY(QMetaObject::invokeMethod(refresh, "clicked"));
        QVERIFY(QMetaObject::invokeMethod(refresh, "clicked"));
        QVERIFY(namedItem(root, "serversScanning")->isVisible());
        QVERIFY(!namedItem(root, "serversEmpty")->isVisible());
        m_gate.release(1);
        // wait() only notices a signal emitted while it runs its event loop. No events may be
        // processed between the release and this line, or the signal could pass unseen and the
        // wait would time out.
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(m_sockets->scans.load(), 1);
        QVERIFY(!namedItem(root, "serversScanning")->isVisible());
        QVERIFY(namedItem(root, "serversList")->isVisible());
        QCOMPARE(textOf(root, "serverCount"), QStringLiteral("3"));
        QQuickItem *node = namedItem(root, "server_100-3000-5173");
        QVERIFY(node);
        QCOMPARE(textOf(node, "portsLine"), QStringLiteral("node · :3000, :5173"));
        // The loopback address is no secret: shown as it is; a network address is masked.
        QVERIFY(!namedItem(node, "hostAddress")->isVisible());
        QCOMPARE(textOf(node, "hostText"), QStringLiteral("127.0.0.1"));
        QVERIFY(!namedItem(node, "rateLine")->isVisible());
        QVERIFY(!namedItem(node, "totalsLine")->isVisible());
        QVERIFY(!namedItem(node, "unknownBadge")->isVisible());
        QCOMPARE(textOf(node, "scopeText"), LocalServer::titleOf(LocalServer::Scope::local));
        QQuickItem *postgres = namedItem(root, "server_101-5432");
        QCOMPARE(textOf(namedItem(postgres, "hostAddress"), "address"), QStringLiteral("192.168.••.••"));
        QQuickItem *unknown = namedItem(root, "server_102-8080");
        QVERIFY(namedItem(unknown, "unknownBadge")->isVisible());
        QCOMPARE(namedItem(unknown, "scopeText")->property("color").value<QColor>(), Theme::shared().systemOrange());
        NetworkPrivacy::shared().setMaskEnabled(false);
        QCOMPARE(textOf(namedItem(postgres, "hostAddress"), "address"), QStringLiteral("192.168.1.7"));

        // A later scan keeps the rows on screen; the same servers stay the same rows.
        QSignalSpy resets(vm.servers()->rows(), &QAbstractItemModel::modelReset);
        QQuickItem *before = namedItem(root, "server_100-3000-5173");
        // The switch is driven in two steps: its toggle method changes it, and its toggled signal
        // is then raised by hand. The store must have taken the setting over right after.
        QVERIFY(QMetaObject::invokeMethod(namedItem(root, "includeSystemSwitch"), "toggle"));
        QVERIFY(QMetaObject::invokeMethod(namedItem(root, "includeSystemSwitch"), "toggled"));
        QVERIFY(store.includeSystem());
        // The counter rises on the scan's side, so it is polled. The scan is then held at the
        // gate, which is the moment to check that the old rows remain and no spinner replaces
        // them.
        QTRY_COMPARE(m_sockets->scans.load(), 2); // the switch scans at once
        QVERIFY(namedItem(root, "serversList")->isVisible());
        QVERIFY(!namedItem(root, "serversScanning")->isVisible());
        m_gate.release(1);
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(resets.count(), 0);
        // Compares item pointers, not contents: the delegate on screen must be the same object, so
        // it was neither destroyed nor created again.
        QCOMPARE(namedItem(root, "server_100-3000-5173"), before);

        // A scan that finds nothing: the empty text.
        m_sockets->answer = {};
        // The permit is given before the scan starts, so this scan passes the gate without
        // waiting. Changing the answer just before is possible because the previous scan has
        // already reported back.
        m_gate.release(1);
        vm.servers()->refresh();
        QVERIFY(refreshed.wait(5000));
        QVERIFY(namedItem(root, "serversEmpty")->isVisible());
        QCOMPARE(textOf(root, "serverCount"), QStringLiteral("0"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        // The fake outlives this test. Without taking the gate away, a scan in a later test would
        // wait for a permit that nobody gives.
        m_sockets->gate = nullptr;
        delete root;
    }

    // ---- Top processes -------------------------------------------------------------

    void shownList()
    {
        // CPU falls from 50 to 36 while memory rises from 0 to 14, so the two orders are exact
        // opposites and p14, last by CPU, must come first by memory. Fifteen entries are cut to
        // ten, and a shorter list is left at its length.
        QList<TopProcess> published;
        for (int i = 0; i < 15; ++i)
            published.append(process(QStringLiteral("p%1").arg(i), 50 - i, i, 100 + i));
        QCOMPARE(TopProcessList::shown(published, "cpu").size(), 10);
        QCOMPARE(TopProcessList::shown(published.mid(0, 7), "cpu").size(), 7);
        QCOMPARE(TopProcessList::shown(published, "memory").first().name, QStringLiteral("p14"));

        // Equal values keep the published order.
        const QList<TopProcess> ties{process("a", 5, 1, 2), process("b", 9, 1, 3), process("c", 5, 1, 4),
                                     process("d", 5, 1, 5)};
        QStringList names;
        for (const TopProcess &p : TopProcessList::shown(ties, "cpu"))
            names << p.name;
        // Only b has a higher CPU value and moves to the front; a, c and d all have 5 and stay as
        // published. By memory all four are equal, so nothing moves. An unstable sort would let
        // rows jump between samples.
        QCOMPARE(names, (QStringList{"b", "a", "c", "d"}));
        names.clear();
        for (const TopProcess &p : TopProcessList::shown(ties, "memory"))
            names << p.name;
        QCOMPARE(names, (QStringList{"a", "b", "c", "d"}));
    }

    void usageTexts_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<double>("cpu");
        QTest::addColumn<double>("mem");
        QTest::addColumn<QString>("text");
        // Memory shares are taken from a total of 17,179,869,184 bytes but shown in decimal units.
        // Ten percent is 1,717,986,918 bytes, or "1.7 GB"; 0.5 percent is about 85.9 million, or
        // "86 MB". The text changes to GB at 0.1 GB: 0.58 percent is about 99.6 million, so it
        // stays in MB and rounds to 100. Zero is raised to 1 MB, and CPU may exceed 100 percent.
        QTest::newRow("12.34%") << "cpu" << 12.34 << 0.0 << "12.3%";
        QTest::newRow("250%") << "cpu" << 250.0 << 0.0 << "250.0%";
        QTest::newRow("10% of 16 GiB") << "memory" << 0.0 << 10.0 << "1.7 GB";
        QTest::newRow("0.5% of 16 GiB") << "memory" << 0.0 << 0.5 << "86 MB";
        QTest::newRow("nothing") << "memory" << 0.0 << 0.0 << "1 MB";
        QTest::newRow("just under 0.1 GB") << "memory" << 0.0 << 0.58 << "100 MB";
    }
    void usageTexts()
    {
        QFETCH(QString, sort);
        QFETCH(double, cpu);
        QFETCH(double, mem);
        QTEST(TopProcessList::usageText(process("x", cpu, mem, 9), sort, 17'179'869'184), "text");
    }

    void displayNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        // A full path is reduced to its last part, even when it ends in a slash. A name that
        // merely contains a slash, like the kernel thread's, is kept whole, or it would shrink to
        // "3:1".
        QTest::newRow("path") << "/usr/lib/firefox/firefox" << "firefox";
        QTest::newRow("trailing slash") << "/opt/Example.app/" << "Example.app";
        QTest::newRow("plain") << "Web Content" << "Web Content";
        QTest::newRow("kernel thread's name") << "kworker/3:1" << "kworker/3:1";
    }
    void displayNames()
    {
        QFETCH(QString, name);
        QTEST(TopProcessList::displayName(name), "shown");
    }

    void canQuitTable_data()
    {
        QTest::addColumn<QVariant>("pid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("kernelThread");
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("canQuit");
        // Each row after the first breaks one condition for quitting: a pid of 0 or 1, the
        // application's own pid, the name kernel_task, the kernel thread flag, a missing pid or a
        // missing start time. A start time is required because a pid alone can be reused by
        // another process.
        QTest::newRow("ordinary") << QVariant(812) << "firefox" << false << true << true;
        QTest::newRow("init") << QVariant(1) << "systemd" << false << true << false;
        QTest::newRow("pid 0") << QVariant(0) << "idle" << false << true << false;
        QTest::newRow("itself") << QVariant(4242) << "brinmoor" << false << true << false;
        QTest::newRow("kernel_task") << QVariant(90) << "kernel_task" << false << true << false;
        QTest::newRow("kernel thread") << QVariant(91) << "kworker/2:1" << true << true << false;
        QTest::newRow("no pid") << QVariant() << "ghost" << false << true << false;
        QTest::newRow("no start time") << QVariant(92) << "racer" << false << false << false;
    }
    void canQuitTable()
    {
        QFETCH(QVariant, pid);
        QFETCH(QString, name);
        QFETCH(bool, kernelThread);
        QFETCH(bool, known);
        TopProcess p = process(name, 10, 1, pid.isValid() ? std::optional<qint32>(pid.toInt()) : std::nullopt);
        p.kernelThread = kernelThread;
        // process() has filled in a start time from the pid, so the row with an unknown one has to
        // clear it again.
        if (!known)
            p.startTicks.reset();
        QTEST(TopProcessList::canQuit(p, 4242), "canQuit");

        // The list offers the button exactly then, and a press signals nothing else.
        TopProcessList list({[] {}, [](int, std::function<void()>) {}});
        QAbstractItemModelTester tester(list.rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.setProcesses({p}, 16'000'000'000);
        QTEST(list.rows()->rows().first().value("canQuit").toBool(), "canQuit");
        if (pid.isValid()) {
            // The request is made for refused processes too. It must then open no question, and
            // confirming with no question open must signal nothing. init() empties the record
            // before each row, so its size is 1 or 0 for this row alone.
            list.requestQuit(pid.toInt());
            QTEST(list.confirming(), "canQuit");
            list.confirmQuit();
            QTEST(m_control->signalled.size() == 1, "canQuit");
        }
    }

    // Quitting: held when listed, asked first, signalled once confirmed, details
    // refreshed 1.2 s later; a process whose hold failed (gone, or its pid reused) and
    // a cancelled question signal nothing.
    void quitFlow()
    {
        // Delayed work is collected instead of run by a timer, so the test can check the delay of
        // 1200 ms and then run the refresh itself without waiting.
        QList<std::pair<int, std::function<void()>>> delayed;
        int refreshes = 0;
        TopProcessList list({[&refreshes] { ++refreshes; },
                             [&delayed](int ms, std::function<void()> work) { delayed.append({ms, std::move(work)}); }});
        QAbstractItemModelTester tester(list.rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Pid 77 has a valid pid and start time and would pass the rules of canQuit. Its button is
        // withheld only because the hold fails.
        m_control->gone = {77};
        list.setProcesses({process("/usr/bin/editor", 30, 2, 500), process("reused", 20, 1, 77)}, 16'000'000'000);
        // Holds are taken when the list arrives, not when the user presses Quit. That ties the
        // later signal to the process that was listed, even if its pid changes hands in between.
        QCOMPARE(m_control->held, (QList<qint32>{500, 77}));
        QCOMPARE(list.rows()->value("77", "canQuit").toBool(), false);

        list.requestQuit(77);
        QVERIFY(!list.confirming());
        // The refusal does not rest on the question alone: asking to quit the pid directly fails
        // as well.
        QVERIFY(!list.quitProcess(77));

        list.requestQuit(500);
        QVERIFY(list.confirming());
        // The question shows the short name, not the path "/usr/bin/editor".
        QCOMPARE(list.confirmTitle(), QStringLiteral("Quit editor?"));
        list.cancelQuit();
        QVERIFY(m_control->signalled.isEmpty());

        list.requestQuit(500);
        list.confirmQuit();
        QCOMPARE(m_control->signalled, QList<qint32>{500});
        QCOMPARE(delayed.size(), 1);
        QCOMPARE(delayed.first().first, 1200);
        // Confirming sends the signal at once but only schedules the refresh, so the count stays
        // at zero until the collected work is run.
        QCOMPARE(refreshes, 0);
        delayed.first().second();
        QCOMPARE(refreshes, 1);
        // The row stays until the refreshed list comes; the same listing keeps its hold.
        list.setProcesses({process("/usr/bin/editor", 31, 2, 500)}, 16'000'000'000);
        // The CPU value changed from 30 to 31, but pid 500 and start ticks 1500 are the same, so
        // the process is recognised and not held again.
        QCOMPARE(m_control->held.count(500), 1);
        QCOMPARE(list.rows()->value("500", "quitHelp").toString(), QStringLiteral("Quit editor"));
        // A new process under the old pid is held afresh.
        TopProcess newcomer = process("other", 5, 1, 500);
        // Start ticks 99,999 in place of 1500 mean a different process under pid 500. Keeping the
        // old hold would aim a later quit at a process that is no longer the one listed.
        newcomer.startTicks = 99'999;
        list.setProcesses({newcomer}, 16'000'000'000);
        QCOMPARE(m_control->held.count(500), 2);
    }

    // The loaded panel: ten rows of fifteen, usage texts following the picker, the
    // Quit button where allowed, the confirmation, and no section without processes.
    void processesOnScreen()
    {
        MonitorDetailViewModel vm(quietServices());
        vm.setMonitorRaw(QStringLiteral("cpu"));
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(monitorDetailSource, {{"model", QVariant::fromValue(&vm)}}, QSize(396, 660));
        QVERIFY2(root, qPrintable(qml.report()));
        QVERIFY(!namedItem(root, "topProcesses")->isVisible());

        MenuDetails d;
        // CPU runs from 40 down to 12 and memory from 0 up to 7 percent, with pids 300 to 314. So
        // tool0 leads by CPU and tool14 by memory.
        for (int i = 0; i < 15; ++i)
            d.topProcesses.append(process(QStringLiteral("/usr/bin/tool%1").arg(i), 40 - i * 2, i * 0.5, 300 + i));
        // The fourth entry is among the ten shown by CPU, so giving it pid 1 removes exactly one
        // Quit button from the visible rows.
        d.topProcesses[3].pid = 1;
        d.topProcessesByMemory = d.topProcesses; // the memory order reads its own list
        SystemStats s;
        s.memoryTotal = 17'179'869'184;
        vm.setSample(s, d, {});
        QVERIFY(namedItem(root, "topProcesses")->isVisible());
        QCOMPARE(visibleNamed(root, "processName").size(), 10);
        QCOMPARE(visibleNamed(root, "processUsage").first()->property("text").toString(), QStringLiteral("40.0%"));
        QCOMPARE(visibleNamed(root, "quitButton").size(), 9); // not for pid 1
        vm.setProcessSort(QStringLiteral("memory"));
        QCOMPARE(visibleNamed(root, "processName").first()->property("text").toString(), QStringLiteral("tool14"));
        // tool14 uses 7 percent of 17,179,869,184 bytes, about 1.2 billion.
        QCOMPARE(visibleNamed(root, "processUsage").first()->property("text").toString(), QStringLiteral("1.2 GB"));

        // Pid 313 is thirteenth in line from tool1 and so outside the top ten by CPU. Its row
        // exists only because the picker now stands on memory, where tool5 to tool14 are shown.
        QQuickItem *quit = namedItem(namedItem(root, "process_313"), "quitButton");
        QVERIFY(QMetaObject::invokeMethod(quit, "clicked"));
        QVERIFY(namedItem(root, "quitConfirm")->isVisible());
        QVERIFY(m_control->signalled.isEmpty());
        // The click above only opened the question. The answer is given by raising the
        // confirmation's own signal, and only then may the process be signalled.
        QVERIFY(QMetaObject::invokeMethod(namedItem(root, "quitConfirm"), "chosen", Q_ARG(QString, "quit")));
        QCOMPARE(m_control->signalled, QList<qint32>{313});
        QVERIFY(!namedItem(root, "quitConfirm")->isVisible());
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // ---- Nearby Bluetooth ----------------------------------------------------------

    void bluetoothRules_data()
    {
        QTest::addColumn<int>("rssi");
        QTest::addColumn<QString>("color");
        // The limits belong to the better colour: -60 is still green and -75 still orange, one
        // step weaker is the next colour.
        QTest::newRow("-60") << -60 << "green";
        QTest::newRow("-61") << -61 << "orange";
        QTest::newRow("-75") << -75 << "orange";
        QTest::newRow("-76") << -76 << "red";
    }
    void bluetoothRules()
    {
        QFETCH(int, rssi);
        QTEST(NearbyBluetoothModel::signalColor(rssi), "color");
        using S = BluetoothScanner::State;
        // When idle, the "empty" text needs both flags; with either one false there is no message.
        // A scanner that is off or not authorised reports that whatever the flags are.
        QCOMPARE(NearbyBluetoothModel::message(S::idle, true, false), QString());
        QCOMPARE(NearbyBluetoothModel::message(S::idle, true, true), QStringLiteral("empty"));
        QCOMPARE(NearbyBluetoothModel::message(S::idle, false, true), QString());
        QCOMPARE(NearbyBluetoothModel::message(S::poweredOff, false, true), QStringLiteral("off"));
        QCOMPARE(NearbyBluetoothModel::message(S::unauthorized, true, false), QStringLiteral("denied"));
        QCOMPARE(NearbyBluetoothModel::buttonKey(S::scanning, false), QStringLiteral("bt.stop"));
        QCOMPARE(NearbyBluetoothModel::buttonKey(S::unsupported, true), QStringLiteral("bt.scan"));
        QCOMPARE(NearbyBluetoothModel::buttonKey(S::idle, false), QStringLiteral("bt.scanAgain"));
    }

    // The battery panel's scan: nothing before the first scan, the spinner while it
    // runs, the ten strongest of fifteen with the count of all, a stop that ends it at
    // once (its automatic stop no longer matters), devices kept under "Bluetooth is off".
    void bluetoothPanel()
    {
        // The scanner owns the discovery object the factory makes. A QPointer turns null if that
        // object is destroyed, so the check before its first use is meaningful.
        QPointer<FakeDiscovery> discovery;
        BluetoothDiscovery::setFactory([&discovery] {
            auto d = std::make_unique<FakeDiscovery>();
            discovery = d.get();
            return std::unique_ptr<BluetoothDiscovery>(std::move(d));
        });
        BluetoothScanner::resetShared();
        QList<std::function<void()>> stops;
        // Only the automatic stop, recognised by its delay, is kept back for the test to run
        // later. Other delayed work runs at once, so the panel can update without real waiting.
        BluetoothScanner::shared().setScheduler([&stops](int ms, std::function<void()> action) {
            if (ms == BluetoothScanner::scanDurationMs)
                stops.append(std::move(action));
            else
                action();
        });
        MonitorDetailViewModel vm(quietServices());
        vm.setMonitorRaw(QStringLiteral("battery"));
        QAbstractItemModelTester tester(vm.bluetooth()->rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(monitorDetailSource, {{"model", QVariant::fromValue(&vm)}}, QSize(396, 660));
        QVERIFY2(root, qPrintable(qml.report()));
        QVERIFY(namedItem(root, "bluetoothPanel")->isVisible());
        QVERIFY(!namedItem(root, "bluetoothMessage")->isVisible());
        QVERIFY(!namedItem(root, "bluetoothScanning")->isVisible());
        QVERIFY(!namedItem(root, "bluetoothDevices")->isVisible());
        QVERIFY(!namedItem(root, "bluetoothCount")->isVisible());
        QCOMPARE(textOf(root, "bluetoothButton"), QStringLiteral("Scan nearby"));

        QQuickItem *button = namedItem(root, "bluetoothButton");
        QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
        QVERIFY(namedItem(root, "bluetoothScanning")->isVisible());
        QCOMPARE(textOf(root, "bluetoothButton"), QStringLiteral("Stop"));
        QVERIFY(discovery);
        // Signals fall in steps of three from -40 to -82, so the order by strength is the order of
        // creation and the first row must read "-40 dBm". Padding the index to two digits gives
        // each device its own address.
        for (int i = 0; i < 15; ++i)
            discovery->hear(QStringLiteral("AA:00:00:00:00:%1").arg(i, 2, 10, QLatin1Char('0')),
                            QStringLiteral("Device %1").arg(i), -40 - i * 3);
        // The count covers all fifteen devices heard, while the rows stop at ten.
        QTRY_COMPARE(textOf(root, "bluetoothCount"), QStringLiteral("15"));
        QCOMPARE(vm.bluetooth()->rows()->rowCountValue(), 10);
        QCOMPARE(vm.bluetooth()->rows()->rows().first().value("signalText").toString(), QStringLiteral("-40 dBm"));
        QVERIFY(QMetaObject::invokeMethod(button, "clicked")); // Stop
        QCOMPARE(BluetoothScanner::shared().state(), BluetoothScanner::State::idle);
        QCOMPARE(discovery->stops, 1);
        QCOMPARE(textOf(root, "bluetoothButton"), QStringLiteral("Scan again"));
        // Runs the automatic stop that the manual one has overtaken. The stop count must stay at
        // 1, or an old timer could end a scan started later.
        for (const auto &stop : std::as_const(stops))
            stop(); // the old automatic stop: nothing more happens
        QCOMPARE(discovery->stops, 1);

        discovery->report(BluetoothDiscovery::Availability::poweredOff);
        QVERIFY(namedItem(root, "bluetoothMessage")->isVisible());
        QCOMPARE(textOf(root, "bluetoothMessage"), QStringLiteral("Bluetooth is off."));
        QVERIFY(namedItem(root, "bluetoothDevices")->isVisible());

        // Down to the panel, in both looks and languages.
        AppSettings::shared().setThemeRaw(QStringLiteral("Light"));
        // Climbs three levels from the panel to the item that scrolls. This depends on the nesting
        // in the QML: with one more wrapper, the properties would be set on the wrong item and the
        // picture would show the top of the panel.
        QQuickItem *scroller = namedItem(root, "bluetoothPanel")->parentItem()->parentItem()->parentItem();
        // 660 is the height the panel was loaded with, so this is the lowest scroll position, kept
        // at zero when the content is shorter than the view.
        scroller->setProperty("contentY", std::max(0.0, scroller->property("contentHeight").toDouble() - 660));
        qml.settle(100);
        qml.screenshot(root, QStringLiteral("detail-sections-light-en-bluetooth"));
        AppSettings::shared().setThemeRaw(QStringLiteral("Dark"));
        // The language changes while the panel is loaded, so the German title below also proves
        // that texts are translated again in place.
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        qml.settle(100);
        qml.screenshot(root, QStringLiteral("detail-sections-dark-de-bluetooth"));
        QCOMPARE(textOf(root, "bluetoothTitle"), QStringLiteral("Bluetooth in der Nähe"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        delete root;
        // The scheduler and the factory hold references to `stops` and `discovery`, which are
        // local to this function. The scanner is dropped and the factory cleared before they go
        // out of scope, or a later scan would use dangling references.
        BluetoothScanner::resetShared();
        BluetoothDiscovery::setFactory({});
    }

    // ---- Screenshots ---------------------------------------------------------------

    void screenshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("monitor");
        QTest::addColumn<QString>("tab");
        // The row name also becomes part of the screenshot's name. An empty tab means that the
        // monitor has no tabs to choose from.
        QTest::newRow("light-en-network") << "Light" << "en" << "network" << "overview";
        QTest::newRow("dark-de-network") << "Dark" << "de" << "network" << "overview";
        QTest::newRow("dark-en-servers") << "Dark" << "en" << "network" << "servers";
        QTest::newRow("light-de-servers") << "Light" << "de" << "network" << "servers";
        QTest::newRow("light-en-processes") << "Light" << "en" << "memory" << "";
        QTest::newRow("dark-de-processes") << "Dark" << "de" << "cpu" << "";
    }
    void screenshots()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        QFETCH(QString, monitor);
        QFETCH(QString, tab);
        AppSettings::shared().setThemeRaw(theme);
        AppSettings::shared().setLanguage(language);
        LocalServerStore::resetShared();
        // No gate here: the scan is to run straight through, since only the finished list is
        // wanted in the picture.
        m_sockets->gate = nullptr;
        m_sockets->answer = {};
        m_sockets->answer.sockets = {sock("127.0.0.1", 3000, 1), sock("127.0.0.1", 5173, 2), sock("::1", 5432, 3),
                                     sock("0.0.0.0", 8080, 4), sock("0.0.0.0", 8096, 5)};
        m_sockets->answer.owners = {{1, {{100, "node"}}}, {2, {{100, "node"}}}, {3, {{101, "postgres"}}},
                                    {4, {{102, "myservd"}}}, {5, {{103, "jellyfin"}}}};
        MonitorDetailViewModel vm(quietServices());
        vm.setMonitorRaw(monitor);
        SystemStats s = networkSample();
        s.memoryTotal = 17'179'869'184;
        MenuDetails d;
        const char *names[] = {"/usr/lib/firefox/firefox", "gnome-shell", "code", "Xwayland", "pipewire",
                               "kworker/3:1", "tracker-miner-fs-3", "brinmoor", "systemd", "nautilus", "evolution",
                               "gjs"};
        for (int i = 0; i < 12; ++i) {
            // CPU falls steadily from 38.5 to about 3.2, while memory repeats every five entries
            // (14, 7, 4.7, 3.5, 2.8), so sorting by memory gives a visibly different order with
            // equal values in it.
            TopProcess p = process(QString::fromLatin1(names[i]), 38.5 / (i + 1), 14.0 / (i % 5 + 1), 900 + i);
            p.kernelThread = i == 5;
            d.topProcesses.append(p);
        }
        // The entry named systemd gets pid 1 and the one at index 5 is flagged as a kernel thread,
        // so the pictures contain rows with and without a Quit button.
        d.topProcesses[8].pid = 1;
        d.topProcessesByMemory = d.topProcesses; // the memory order reads its own list
        vm.setSample(s, d, rateHistory());
        if (!tab.isEmpty())
            vm.setNetworkTab(tab);
        // The spy is set up before the refresh, and the panel is loaded only after the list has
        // arrived, so no picture catches the spinner.
        QSignalSpy refreshed(&LocalServerStore::shared(), &LocalServerStore::refreshed);
        LocalServerStore::shared().refresh();
        QVERIFY(refreshed.wait(5000));
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(monitorDetailSource, {{"model", QVariant::fromValue(&vm)}}, QSize(396, 660));
        QVERIFY2(root, qPrintable(qml.report()));
        if (monitor != QLatin1String("network")) {
            // Down to the list at the panel's foot.
            QQuickItem *scroller = namedItem(root, "topProcesses")->parentItem()->parentItem()->parentItem();
            // The same climb and scroll as in bluetoothPanel, here from the process list, which
            // otherwise lies below the visible 660 pixels.
            scroller->setProperty("contentY", std::max(0.0, scroller->property("contentHeight").toDouble() - 660));
        }
        qml.settle(400);
        qml.screenshot(root, QStringLiteral("detail-sections-") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        // In German: rates, sizes and shares in German form, no label cut short.
        if (language == QLatin1String("de")) {
            // The row's name is passed along with the loaded panel, and all findings are joined
            // into the failure message, so one run shows each of them.
            const QStringList found = GermanScreenCheck::findings(root, QString::fromLatin1(QTest::currentDataTag()));
            QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
        }
    }
};

// The class is declared in a source file and not in a header, so the moc output has to be included
// here, after the class, for its slots to be found and run.
BRINMOOR_TEST_MAIN(TestDetailSections)
#include "tst_detail_sections.moc"
