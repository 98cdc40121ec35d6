/*
 * Lists the processes that listen on network ports and refreshes that list on a timer. refresh()
 * copies the settings it needs, scans on a reader thread and builds the list there with
 * buildServers, which touches no member of the store; the result is then posted back for publish()
 * to store and announce. buildServers merges sockets into one accumulator per process, and
 * makeServer filters each one and turns it into an entry.
 */
#include "monitor/LocalServerStore.h"

#include "monitor/LocalServiceCatalog.h"
#include "monitor/SystemMonitor.h"
#include "platform/ListeningSockets.h"
#include "platform/ThreadHandOff.h"
#include "settings/Localization.h"

#include <QCollator>
#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QThreadPool>

#include <unistd.h>

namespace {

LocalServerStore *sharedInstance = nullptr;

// One process's sockets, gathered before its entry is made.
struct Accumulator
{
    qint32 pid = 0;
    QString command;
    quint32 uid = 0;
    bool hasOwner = true;
    QSet<int> ports;
    QSet<QString> hosts;
    LocalServer::Scope scope = LocalServer::Scope::local;
};

std::optional<LocalServer> makeServer(const Accumulator &a, bool includeSystem, quint32 uid)
{
    if (a.ports.isEmpty())
        return std::nullopt;
    QList<int> ports(a.ports.begin(), a.ports.end());
    // A QSet has no dependable order. Sorting ports, and hosts further down, keeps the id and the
    // comparison in publish() from changing when the sockets have not.
    std::sort(ports.begin(), ports.end());
    const auto info = a.hasOwner ? LocalServiceCatalog::info(a.command, ports) : std::nullopt;
    if (!includeSystem) {
        if (a.uid != uid || !a.hasOwner)
            return std::nullopt;
        // Checked before the catalogue result is used, so a hidden prefix wins even over a
        // recognised service.
        for (const QString &prefix : LocalServerStore::hiddenCommandPrefixes())
            if (a.command.startsWith(prefix))
                return std::nullopt;
        const bool lowLanPort = a.scope == LocalServer::Scope::lan
                                && std::any_of(ports.begin(), ports.end(), [](int p) { return p < 10000; });
        if (!lowLanPort && !info && !LocalServiceCatalog::isRuntime(a.command))
            return std::nullopt;
    }
    LocalServer s;
    s.pid = a.pid;
    // Joins process and ports: process 4120 on 3000 and 5173 becomes "4120-3000-5173". Opening or
    // closing a port therefore gives the entry a new id.
    s.id = QString::number(a.pid);
    for (int p : ports)
        s.id += QLatin1Char('-') + QString::number(p);
    s.command = a.command;
    s.hasOwner = a.hasOwner;
    if (info) {
        s.name = info->name;
        s.icon = info->icon;
    } else {
        s.name = a.hasOwner ? a.command : localized(QStringLiteral("servers.unknownProcess"));
        s.icon = QStringLiteral("server.rack");
    }
    s.ports = ports;
    s.hosts = QStringList(a.hosts.begin(), a.hosts.end());
    std::sort(s.hosts.begin(), s.hosts.end());
    s.scope = a.scope;
    s.isKnown = info.has_value();
    return s;
}

} // namespace

QString LocalServer::scopeRawValue(Scope scope)
{
    return scope == Scope::lan ? QStringLiteral("lan") : QStringLiteral("local");
}

QString LocalServer::titleOf(Scope scope)
{
    return localized(scope == Scope::lan ? QStringLiteral("servers.scope.lan") : QStringLiteral("servers.scope.local"));
}

// Created on first use and without a lock, so the first call must not race with another thread.
LocalServerStore &LocalServerStore::shared()
{
    if (!sharedInstance)
        sharedInstance = new LocalServerStore();
    return *sharedInstance;
}

LocalServerStore *LocalServerStore::create(QQmlEngine *, QJSEngine *)
{
    LocalServerStore *store = &shared();
    // Without this the QML engine could take ownership and delete an object that C++ code still
    // reaches through shared().
    QJSEngine::setObjectOwnership(store, QJSEngine::CppOwnership);
    return store;
}

// References obtained from shared() dangle after this. A scan still running is harmless to the
// deleted store, since its posted result finds the QPointer null and is dropped.
void LocalServerStore::resetShared()
{
    delete sharedInstance;
    sharedInstance = nullptr;
}

// Matched case-sensitively with startsWith, so a short entry covers a whole family: "systemd" also
// hides "systemd-resolve".
const QStringList &LocalServerStore::hiddenCommandPrefixes()
{
    static const QStringList prefixes{
        // System and application background services.
        QStringLiteral("ControlCe"), QStringLiteral("rapportd"), QStringLiteral("sharingd"),
        QStringLiteral("mDNSRespo"), QStringLiteral("AirPlayXP"), QStringLiteral("CloudPair"),
        QStringLiteral("nehelper"), QStringLiteral("nesession"), QStringLiteral("syslogd"),
        QStringLiteral("cupsd"), QStringLiteral("configd"), QStringLiteral("identitys"),
        QStringLiteral("remotepai"), QStringLiteral("Safari"), QStringLiteral("LookupVi"),
        QStringLiteral("SearchKi"),
        // Services of a Linux desktop session.
        QStringLiteral("systemd"), QStringLiteral("kdeconnect"), QStringLiteral("gsd-"),
        QStringLiteral("avahi"), QStringLiteral("dnsmasq"),
    };
    return prefixes;
}

bool LocalServerStore::reachesNetwork(const QString &host)
{
    return !(host.startsWith(QLatin1String("127.")) || host == QLatin1String("::1")
             || host.startsWith(QLatin1String("::ffff:127.")));
}

// Recognised services come first, then those open to the network, then names without regard to
// case. std::sort needs a strict ordering, so equal entries must yield false both ways.
bool LocalServerStore::displayOrder(const LocalServer &a, const LocalServer &b)
{
    if (a.isKnown != b.isKnown)
        return a.isKnown;
    if (a.scope != b.scope)
        return a.scope == LocalServer::Scope::lan;
    // One collator per thread, because buildServers sorts on a pool thread and a shared collator
    // would need locking.
    static thread_local QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int byName = collator.compare(a.name, b.name);
    if (byName != 0)
        return byName < 0;
    return a.id < b.id; // a stable order for equal names
}

QList<LocalServer> LocalServerStore::buildServers(const ListenerScan &scan, bool includeSystem, quint32 uid)
{
    // Keyed by process; the sockets nobody could be named for are kept per user.
    QHash<QPair<qint32, quint32>, Accumulator> byProcess;
    for (const ListeningSocket &socket : scan.sockets) {
        QList<SocketOwner> owners = scan.owners.value(socket.inode);
        const bool owned = !owners.isEmpty();
        if (!owned)
            owners.append(SocketOwner{0, QString()});
        // A socket can be held by several processes, for instance after a fork, and is then
        // counted for each of them.
        for (const SocketOwner &owner : owners) {
            // Owned sockets share user 0 in the key, so one process stays one entry even if its
            // sockets carry different users. Unowned ones all have process 0, and the real user
            // keeps them apart.
            const auto key = qMakePair(owner.pid, owned ? 0u : socket.uid);
            auto it = byProcess.find(key);
            if (it == byProcess.end()) {
                Accumulator a;
                a.pid = owner.pid;
                a.command = owner.command;
                a.uid = socket.uid;
                a.hasOwner = owned;
                it = byProcess.insert(key, a);
            }
            it->ports.insert(socket.port);
            it->hosts.insert(socket.host);
            // Scope only ever rises from local to lan, so one reachable socket marks the whole
            // process whatever order the sockets come in.
            if (reachesNetwork(socket.host))
                it->scope = LocalServer::Scope::lan;
        }
    }
    QList<LocalServer> out;
    for (const Accumulator &a : std::as_const(byProcess))
        if (const auto s = makeServer(a, includeSystem, uid))
            out.append(*s);
    std::sort(out.begin(), out.end(), displayOrder);
    return out;
}

// A second call does nothing while the timer exists. The first scan starts at once and another
// follows after secondRefreshMs, ahead of the regular interval.
void LocalServerStore::start()
{
    if (m_timer)
        return;
    refresh();
    QPointer<LocalServerStore> self(this);
    QTimer::singleShot(secondRefreshMs, this, [self] {
        if (self)
            self->refresh();
    });
    m_timer = new QTimer(this);
    m_timer->setInterval(refreshIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &LocalServerStore::refresh);
    m_timer->start();
}

void LocalServerStore::stopTimer()
{
    if (m_timer)
        m_timer->deleteLater();
    // Cleared at once, as start() takes a null timer to mean stopped; the object itself goes
    // later, from the event loop.
    m_timer = nullptr;
}

void LocalServerStore::setIncludeSystem(bool on)
{
    const bool changed = on != m_includeSystem;
    m_includeSystem = on;
    if (changed)
        Q_EMIT includeSystemChanged();
    refresh();
}

void LocalServerStore::refresh()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    Q_EMIT isScanningChanged();
    const bool includeSystem = m_includeSystem;
    const quint64 generation = ++m_generation;
    const quint32 uid = ::getuid();
    QPointer<LocalServerStore> self(this);
    // The monitor's own reader threads: a busy shared pool never delays a refresh.
    ThreadHandOff::start(SystemMonitor::readerPool(), [=] {
        // The time limit starts when the worker reaches this call, so waiting in the pool's queue
        // does not use it up.
        const ListenerScan scan = ListeningSocketSource::shared().scan(QDeadlineTimer(scanTimeLimitMs));
        const QList<LocalServer> servers = buildServers(scan, includeSystem, uid);
        // Posted to the application object, which does not depend on the store; whether the store
        // still exists is checked only when the posted call runs.
        ThreadHandOff::post(QCoreApplication::instance(), [self, generation, servers] {
            if (self)
                self->publish(generation, servers);
        });
    });
}

void LocalServerStore::publish(quint64 generation, const QList<LocalServer> &servers)
{
    if (generation != m_generation)
        return;
    const bool changed = servers != m_servers;
    m_servers = servers;
    // Reset before the signals, so a handler that calls refresh() from one of them can start a new
    // scan.
    m_refreshing = false;
    if (changed)
        Q_EMIT serversChanged();
    Q_EMIT isScanningChanged();
    Q_EMIT refreshed();
}

// Holds copies of the entries, so a list already handed out does not change with the next
// publish().
QVariantList LocalServerStore::serversList() const
{
    QVariantList list;
    list.reserve(m_servers.size());
    for (const LocalServer &s : m_servers)
        list.append(QVariant::fromValue(s));
    return list;
}
