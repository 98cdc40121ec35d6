/*
 * Follows listening sockets from the kernel's tables to the list of local servers. Table rows are
 * parsed into ListeningSocket values, a walk through /proc adds owning processes by socket inode,
 * and buildServers groups and filters the result into LocalServer entries. Parser and scanner run
 * on hand-written tables in a fixture folder, and one case reads this machine's real /proc. The
 * filter and order cases skip the scanner and build a ListenerScan by hand. The last case drives
 * the shared store with a fake source whose gate holds a scan open, so that overlapping calls can
 * be tested.
 */
#include "FakeSocketSource.h"
#include "SystemFixture.h"
#include "TestMain.h"

#include "monitor/LocalServerStore.h"
#include "monitor/LocalServiceCatalog.h"
#include "platform/ListeningSockets.h"
#include "platform/SystemSources.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTcpServer>
#include <QSignalSpy>
#include <QtEndian>

#include <unistd.h>

namespace {

// Passed to buildServers as the current user where the scan comes from a fixture. The cases that
// read the real /proc or go through the store use ::getuid() instead.
constexpr quint32 me = 1000;
constexpr quint32 someoneElse = 1001;

// One row of /proc/net/tcp or tcp6 as the kernel of a little-endian machine prints it.
QByteArray row(int slot, const char *localHex, const char *state, quint32 uid, quint64 inode)
{
    return QByteArray("  ") + QByteArray::number(slot) + ": " + localHex
           + " 00000000:0000 " + state + " 00000000:00000000 00:00000000 00000000 "
           + QByteArray::number(uid) + "        0 " + QByteArray::number(inode) + " 1 0000000000000000 100 0 0 10 0\n";
}
const QByteArray tcpHeading = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
const QByteArray tcp6Heading = "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

ListeningSocket sock(const char *host, int port, quint32 uid, quint64 inode)
{
    return ListeningSocket{QString::fromLatin1(host), port, uid, inode};
}

// Owners are keyed by socket inode, so a key has to repeat the inode given to sock() or that
// socket counts as ownerless.
ListenerScan scanOf(const QList<ListeningSocket> &sockets, const QHash<quint64, QList<SocketOwner>> &owners)
{
    ListenerScan s;
    s.sockets = sockets;
    s.owners = owners;
    return s;
}

// An id is the pid followed by the ports, with pid 0 where no owner is known. Comparing ids
// therefore checks grouping, ports and list order in one go.
QStringList ids(const QList<LocalServer> &servers)
{
    QStringList out;
    for (const LocalServer &s : servers)
        out << s.id;
    return out;
}

} // namespace

class TestLocalServers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, which is wanted here because nearly every
        // case relies on the byte order of the fixtures.
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
            QSKIP("the fixtures are written as a little-endian kernel prints addresses");
        // Expected names such as "Dev server" are compared as English text.
        UserDefaults::standard().setValue("app.language", "en");
    }

    void catalogue_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QList<int>>("ports");
        QTest::addColumn<QString>("name"); // empty: not recognised
        QTest::addColumn<QString>("icon");
        const QString code = "chevron.left.forwardslash.chevron.right";
        // "mongod" and "cargo" both contain "go", which by itself makes a command a Go server (see
        // "mygoapp" below), so the more specific patterns have to win.
        QTest::newRow("mongod before the runtime go") << "mongod" << QList<int>{27017} << "MongoDB" << "cylinder.split.1x2";
        QTest::newRow("cargo before the runtime go") << "cargo" << QList<int>{} << "Rust server" << code;
        QTest::newRow("sshd") << "sshd" << QList<int>{22} << "SSH" << "terminal";
        // One listed port is enough to refine the name: 8080 makes this an HTTP server although
        // 9000 says nothing.
        QTest::newRow("Python on 8080 and 9000") << "Python" << QList<int>{8080, 9000} << "HTTP server" << "network";
        QTest::newRow("Python on unlisted ports") << "Python" << QList<int>{9000, 9999} << "Python server" << code;
        QTest::newRow("node on 3000 and 5173") << "node" << QList<int>{3000, 5173} << "Dev server" << code;
        QTest::newRow("node on 5173") << "node" << QList<int>{5173} << "Vite" << code;
        // Same ports as two rows above in reverse order: the first listed port that matches gives
        // the name, so callers that reorder ports change the result.
        QTest::newRow("ports given in order decide") << "node" << QList<int>{5173, 3000} << "Vite" << code;
        QTest::newRow("case of the command ignored") << "Ollama" << QList<int>{} << "Ollama" << "brain";
        QTest::newRow("pattern with a blank needs it") << "lm-studio" << QList<int>{} << "" << "";
        QTest::newRow("containing go is a Go runtime") << "mygoapp" << QList<int>{} << "Go server" << code;
        // Ports refine the name of a recognised command; they do not identify a process whose
        // command is unknown.
        QTest::newRow("a known port alone names nothing") << "mystery" << QList<int>{5432} << "" << "";
    }
    void catalogue()
    {
        QFETCH(QString, command);
        QFETCH(QList<int>, ports);
        QFETCH(QString, name);
        QFETCH(QString, icon);
        const auto info = LocalServiceCatalog::info(command, ports);
        // An empty expected name doubles as "no info at all", which is why name and icon are
        // compared only when info exists.
        QCOMPARE(info.has_value(), !name.isEmpty());
        if (info) {
            QCOMPARE(info->name, name);
            QCOMPARE(info->icon, icon);
        }
        // Every runtime is named.
        if (LocalServiceCatalog::isRuntime(command))
            QVERIFY(info);
    }

    void tcpTables_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<bool>("ipv6");
        QTest::addColumn<QStringList>("expected"); // host port uid inode
        QTest::newRow("IPv4 listeners, others skipped")
            << tcpHeading + row(0, "0100007F:1F40", "0A", 1000, 501) + row(1, "00000000:0016", "0A", 0, 502)
                   + row(2, "0501A8C0:C350", "0A", 1000, 503) + row(3, "0100007F:1F41", "01", 1000, 504)
            << false
            << QStringList{"127.0.0.1 8000 1000 501", "0.0.0.0 22 0 502", "192.168.1.5 50000 1000 503"};
        // IPv6 is four such words, each reversed on its own: the last one, 01000000, stands for
        // the bytes 00 00 00 01 and gives ::1. Port 1538 is 5432.
        QTest::newRow("IPv6 loopback and wildcard")
            << tcp6Heading + row(0, "00000000000000000000000001000000:1538", "0A", 1000, 601)
                   + row(1, "00000000000000000000000000000000:1F90", "0A", 1000, 602)
            << true << QStringList{"::1 5432 1000 601", ":: 8080 1000 602"};
        // Each bad row breaks one thing, and the good row comes last: it is found only if the
        // parser goes on after a bad row instead of giving up on the table.
        QTest::newRow("malformed rows skipped one by one")
            << tcpHeading + row(0, "0100007G:1F40", "0A", 1000, 1) // not hex
                   + row(1, "0100007F:1F4", "0A", 1000, 2)            // short port
                   + row(2, "0100007F:0000", "0A", 1000, 3)           // port 0
                   + row(3, "00007F:0050", "0A", 1000, 4)             // short address
                   + "  4: 0100007F:0050 00000000:0000 0A\n"          // cut short
                   + row(5, "0100007F:0050", "0A", 1000, 5)
            << false << QStringList{"127.0.0.1 80 1000 5"};
        // Eight hex digits are a whole IPv4 address but a quarter of an IPv6 one, so the width is
        // checked against the ipv6 flag.
        QTest::newRow("an IPv4 row read as IPv6 is malformed")
            << tcp6Heading + row(0, "0100007F:0050", "0A", 1000, 9) << true << QStringList{};
    }
    void tcpTables()
    {
        QFETCH(QByteArray, table);
        QFETCH(bool, ipv6);
        QStringList got;
        for (const ListeningSocket &s : ProcNetParse::listeners(table, ipv6))
            got << QStringLiteral("%1 %2 %3 %4").arg(s.host).arg(s.port).arg(s.uid).arg(s.inode);
        QTEST(got, "expected");
    }

    void socketInodes()
    {
        // The text has to match in full: "12a" is refused rather than read as 12, and empty
        // brackets do not become inode 0.
        QCOMPARE(ProcNetParse::socketInode("socket:[12345]"), std::optional<quint64>(12345));
        QVERIFY(!ProcNetParse::socketInode("pipe:[12345]"));
        QVERIFY(!ProcNetParse::socketInode("socket:[]"));
        QVERIFY(!ProcNetParse::socketInode("socket:[12a]"));
        QVERIFY(!ProcNetParse::socketInode("/dev/null"));
    }

    // /proc look-alike: node holds two sockets, a worker shares one of them, one
    // socket has no owner this user may see, one process vanished mid-scan.
    void procScanMapsOwners()
    {
        // The local ports are 0BB8 = 3000, 0BB9 = 3001, 0016 = 22 and 1F90 = 8080. The last
        // argument of each row is the inode that the fd links below refer to.
        SystemFixture fx;
        fx.file("proc/net/tcp", tcpHeading + row(0, "00000000:0BB8", "0A", me, 11)
                                    + row(1, "0100007F:0BB9", "0A", me, 12)
                                    + row(2, "00000000:0016", "0A", 0, 13)
                                    + row(3, "00000000:1F90", "0A", me, 14));
        // Port 3000 again, now on IPv6 loopback and owned by the same pid 100, so the grouping has
        // to merge a port that occurs twice.
        fx.file("proc/net/tcp6", tcp6Heading + row(0, "00000000000000000000000001000000:0BB8", "0A", me, 15));
        fx.file("proc/100/comm", "node\n");
        fx.symlink("proc/100/fd/3", "socket:[11]");
        fx.symlink("proc/100/fd/4", "socket:[12]");
        fx.symlink("proc/100/fd/5", "socket:[15]");
        fx.symlink("proc/100/fd/6", "socket:[999]"); // not listening
        fx.symlink("proc/100/fd/7", "/dev/null");
        fx.file("proc/101/comm", "node\n");
        fx.symlink("proc/101/fd/3", "socket:[11]");
        fx.symlink("proc/102/fd/3", "socket:[14]"); // no comm: the process ended meanwhile
        // /proc also holds entries whose names are not pids; the walk has to pass over them.
        fx.folder("proc/self");

        ProcListeningSockets source(fx.root());
        const ListenerScan scan = source.scan(QDeadlineTimer(QDeadlineTimer::Forever));
        QVERIFY(scan.complete);
        // Four IPv4 rows and one IPv6 row. Sockets stay in the scan even when no owner was found
        // for them.
        QCOMPARE(scan.sockets.size(), 5);
        // Both processes that hold the shared socket are kept, in pid order; the list comparison
        // is sensitive to that order.
        QCOMPARE(scan.owners.value(11), (QList<SocketOwner>{{100, "node"}, {101, "node"}}));
        QCOMPARE(scan.owners.value(15), (QList<SocketOwner>{{100, "node"}}));
        QVERIFY(!scan.owners.contains(13));
        QVERIFY(!scan.owners.contains(14));

        const QList<LocalServer> mine = LocalServerStore::buildServers(scan, false, me);
        // Pid 100 holds inodes 11, 12 and 15 on ports 3000, 3001 and 3000, which gives one entry
        // with two ports. The worker gets its own entry for the shared socket, and ownerless
        // sockets are left out.
        QCOMPARE(ids(mine), (QStringList{"100-3000-3001", "101-3000"}));
        const LocalServer &node = mine.first();
        QCOMPARE(node.hosts, (QStringList{"0.0.0.0", "127.0.0.1", "::1"}));
        QCOMPARE(node.scope, LocalServer::Scope::lan);
        QCOMPARE(node.name, QStringLiteral("Dev server"));
        QVERIFY(node.isKnown);

        // With "All": root's sshd socket and the vanished process's socket show
        // without an owner, one entry per user.
        const QList<LocalServer> all = LocalServerStore::buildServers(scan, true, me);
        // Two node processes plus two ownerless entries. Those two share pid 0 but belong to uid 0
        // and uid 1000, so they stay apart instead of merging into one with both ports.
        QCOMPARE(all.size(), 4);
        QStringList unknown;
        for (const LocalServer &s : all)
            if (!s.hasOwner)
                unknown << s.id + " " + s.name;
        unknown.sort();
        QCOMPARE(unknown, (QStringList{"0-22 Unknown process", "0-8080 Unknown process"}));
    }

    void procScanStopsAtItsDeadline()
    {
        SystemFixture fx;
        fx.file("proc/net/tcp", tcpHeading + row(0, "00000000:0BB8", "0A", me, 11));
        fx.file("proc/100/comm", "node\n");
        fx.symlink("proc/100/fd/3", "socket:[11]");
        ProcListeningSockets source(fx.root());
        // Already expired when the scan starts. The socket tables are still read, but the walk for
        // owners is cut off, and complete = false is how a caller tells this from sockets that
        // have no owner.
        const ListenerScan scan = source.scan(QDeadlineTimer(0));
        QVERIFY(!scan.complete);
        QCOMPARE(scan.sockets.size(), 1);
        QVERIFY(scan.owners.isEmpty());
    }

    // This process's own listening sockets, read back from the kernel's tables.
    void ownServersOnThisMachine()
    {
        // No port is given, so the system picks free ones and the case cannot clash with servers
        // already running here.
        QTcpServer loopback, anyV6;
        QVERIFY(loopback.listen(QHostAddress::LocalHost));
        if (!anyV6.listen(QHostAddress::AnyIPv6))
            QSKIP("no IPv6 here");
        // Without a root argument the source reads the real /proc, where the walk may be long,
        // hence a deadline of 10 s instead of none.
        ProcListeningSockets source;
        const ListenerScan scan = source.scan(QDeadlineTimer(10000));
        const qint32 pid = qint32(QCoreApplication::applicationPid());
        // The kernel cuts comm to 15 characters, so the expected name is read from the same place
        // rather than taken from the application name.
        const QString command = QString::fromUtf8(readSystemFile(QStringLiteral("/proc/self/comm")).value_or("").trimmed());
        // The system switch is on so that the filter for unrecognised commands and high ports
        // cannot hide the test's own process.
        QList<LocalServer> servers = LocalServerStore::buildServers(scan, true, ::getuid());
        const auto own = std::find_if(servers.begin(), servers.end(), [pid](const LocalServer &s) { return s.pid == pid; });
        QVERIFY(own != servers.end());
        QCOMPARE(own->command, command);
        QList<int> ports{int(loopback.serverPort()), int(anyV6.serverPort())};
        // The system may hand out the two ports in either order, while the entry lists them
        // ascending.
        std::sort(ports.begin(), ports.end());
        QCOMPARE(own->ports, ports);
        QCOMPARE(own->hosts, (QStringList{"127.0.0.1", "::"}));
        QCOMPARE(own->scope, LocalServer::Scope::lan);
    }

    void missingTablesGiveNothing()
    {
        SystemFixture fx;
        // One table holds no valid row and tcp6 is absent altogether; both have to end in an empty
        // list.
        fx.file("proc/net/tcp", "garbage\n\x01\x02 not a table");
        ProcListeningSockets source(fx.root());
        QVERIFY(source.scan(QDeadlineTimer(QDeadlineTimer::Forever)).sockets.isEmpty());
    }

    void filter_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<quint32>("uid");
        QTest::addColumn<bool>("listed");
        // An unrecognised command is listed when it is reachable from the network on a low port.
        // The next three rows each change one condition and lose the entry.
        QTest::newRow("unrecognised on the LAN below 10000") << "mystery" << "0.0.0.0" << 9000 << me << true;
        QTest::newRow("unrecognised on the LAN above 10000") << "mystery" << "0.0.0.0" << 50000 << me << false;
        QTest::newRow("unrecognised on loopback") << "mystery" << "127.0.0.1" << 9000 << me << false;
        QTest::newRow("unrecognised on IPv6 loopback") << "mystery" << "::1" << 9000 << me << false;
        // A recognised runtime is exempt from both limits: it is listed on loopback and on port
        // 50000.
        QTest::newRow("a runtime on loopback") << "python3" << "127.0.0.1" << 50000 << me << true;
        QTest::newRow("a known service on loopback") << "redis-server" << "127.0.0.1" << 6379 << me << true;
        QTest::newRow("another user's server") << "redis-server" << "0.0.0.0" << 6379 << someoneElse << false;
        // These two rows are on the wildcard address below 10000, where "mystery" is listed, so it
        // is the command name that hides them.
        QTest::newRow("a hidden prefix") << "sharingd" << "0.0.0.0" << 445 << me << false;
        QTest::newRow("a desktop service") << "kdeconnectd" << "::" << 1716 << me << false;
    }
    void filter()
    {
        QFETCH(QString, command);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(quint32, uid);
        // One socket with inode 7, owned by pid 42. The list can then hold one entry or none,
        // which the bool column expresses.
        const ListenerScan scan = scanOf({ListeningSocket{host, port, uid, 7}}, {{7, {{42, command}}}});
        QTEST(LocalServerStore::buildServers(scan, false, me).size() == 1, "listed");
        // With "All" every process with a port is listed.
        QCOMPARE(LocalServerStore::buildServers(scan, true, me).size(), 1);
    }

    void displayOrder()
    {
        const ListenerScan scan = scanOf(
            {sock("127.0.0.1", 8001, me, 1), sock("0.0.0.0", 9001, me, 2), sock("127.0.0.1", 6379, me, 3),
             sock("0.0.0.0", 5432, me, 4), sock("127.0.0.1", 3000, me, 5), sock("0.0.0.0", 22, me, 6),
             sock("0.0.0.0", 9002, me, 7)},
            {{1, {{1, "python3"}}}, {2, {{2, "zeta"}}}, {3, {{3, "redis-server"}}}, {4, {{4, "postgres"}}},
             {5, {{5, "Node"}}}, {6, {{6, "Alpha"}}}, {7, {{7, "beta"}}}});
        QStringList names;
        for (const LocalServer &s : LocalServerStore::buildServers(scan, false, me))
            names << s.name;
        // Recognised services come first, even loopback ones such as Redis before LAN-wide
        // "Alpha". Among the recognised, the LAN-wide PostgreSQL precedes the loopback ones, and
        // within a group the names ascend.
        QCOMPARE(names, (QStringList{"PostgreSQL", "Dev server", "Python server", "Redis", "Alpha", "beta", "zeta"}));
    }

    void storeRefreshesOneAtATime()
    {
        // Ownership goes to the service in the next line; the raw pointer stays behind only to
        // steer the fake and read its counter.
        auto *fake = new FakeSocketSource;
        Service<ListeningSocketSource>::set(std::unique_ptr<ListeningSocketSource>(fake));
        LocalServerStore::resetShared();
        LocalServerStore &store = LocalServerStore::shared();
        QVERIFY(!store.trafficAvailable());
        // The second socket belongs to another uid, so it can appear only when the system switch
        // is on.
        fake->answer = scanOf({sock("0.0.0.0", 8000, ::getuid(), 1), sock("0.0.0.0", 50000, ::getuid() + 1, 2)},
                              {{1, {{812, "python3"}}}, {2, {{813, "postgres"}}}});
        QSemaphore gate;
        // Holds the first scan open until the release below, so that the calls in between are
        // certain to meet a running scan.
        fake->gate = &gate;

        QSignalSpy refreshed(&store, &LocalServerStore::refreshed);
        store.refresh();
        QVERIFY(store.isScanning());
        store.refresh();              // dropped while one runs
        store.setIncludeSystem(true); // stored, but starts nothing now
        QVERIFY(store.includeSystem());
        // More permits than one scan needs, because the later scans in this case pass the same
        // gate without another release.
        gate.release(5);
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(fake->scans.load(), 1);
        QVERIFY(!store.isScanning());
        // The switch was turned on during this scan, yet the result still follows the value at its
        // start. The count of 1 shows that the second refresh was dropped and not queued.
        QCOMPARE(ids(store.servers()), QStringList{"812-8000"});

        // The next refresh picks the switch up.
        store.refresh();
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(ids(store.servers()), (QStringList{"812-8000", "813-50000"}));
        QCOMPARE(fake->scans.load(), 2);

        // Starting also refreshes at once; the wait below relies on that rather than on the timer
        // interval.
        store.start();
        QVERIFY(store.timerActive());
        store.start(); // no second timer, no second refresh while one runs
        QVERIFY(refreshed.wait(5000));
        store.stopTimer();
        QVERIFY(!store.timerActive());
        // The gate lives on this stack, so the fake has to let go of it first. Then the store
        // goes, and after it the source the store was using.
        fake->gate = nullptr;
        LocalServerStore::resetShared();
        Service<ListeningSocketSource>::set(nullptr);
    }
};

BRINMOOR_TEST_MAIN(TestLocalServers)
#include "tst_local_servers.moc"
