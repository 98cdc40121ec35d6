#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

struct ListenerScan;

// One process that listens on TCP ports of this machine.
class LocalServer
{
    Q_GADGET
    QML_VALUE_TYPE(localServer)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(qint32 pid MEMBER pid)
    Q_PROPERTY(QString command MEMBER command)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QList<int> ports MEMBER ports)
    Q_PROPERTY(QStringList hosts MEMBER hosts)
    Q_PROPERTY(QString scope READ scopeRaw)
    Q_PROPERTY(QString scopeTitle READ scopeTitle)
    Q_PROPERTY(bool isKnown MEMBER isKnown)
    Q_PROPERTY(bool hasOwner MEMBER hasOwner)
    Q_PROPERTY(double downRate MEMBER downRate)
    Q_PROPERTY(double upRate MEMBER upRate)
    Q_PROPERTY(quint64 totalDown MEMBER totalDown)
    Q_PROPERTY(quint64 totalUp MEMBER totalUp)
public:
    // local: reachable from this computer only; lan: from the network too.
    enum class Scope { local, lan };
    static QString scopeRawValue(Scope scope);
    static QString titleOf(Scope scope);

    QString id;          // pid, then "-" and each port ascending: "812-3000-3001"
    qint32 pid = 0;      // 0 when the owning process could not be named
    QString command;     // the process's command name (empty without an owner)
    QString name;        // the known service's name, else the command
    QString icon;        // the known service's symbol, else "server.rack"
    QList<int> ports;    // ascending, no repeats
    QStringList hosts;   // numeric listening addresses, ascending, no repeats
    Scope scope = Scope::local;
    bool isKnown = false; // the catalogue recognised the command
    bool hasOwner = true; // false: sockets of a process this user may not look into
    // Per-process traffic has no unprivileged source on this system: these stay 0
    // and LocalServerStore::trafficAvailable says so.
    double downRate = 0;
    double upRate = 0;
    quint64 totalDown = 0;
    quint64 totalUp = 0;

    QString scopeRaw() const { return scopeRawValue(scope); }
    QString scopeTitle() const { return titleOf(scope); }

    friend bool operator==(const LocalServer &, const LocalServer &) = default;
};

// The TCP servers listening on this machine, one entry per process. It only reads
// the kernel's socket tables; it never contacts anything.
//
//   LocalServerStore::shared().start();      // refresh now, after 2.5 s, then every 10 s
//   LocalServerStore::shared().stopTimer();  // the panel closed
class LocalServerStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QVariantList servers READ serversList NOTIFY serversChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool includeSystem READ includeSystem WRITE setIncludeSystem NOTIFY includeSystemChanged)
    Q_PROPERTY(bool trafficAvailable READ trafficAvailable CONSTANT)

public:
    static constexpr int secondRefreshMs = 2500;
    static constexpr int refreshIntervalMs = 10000;
    // A scan still walking the process table after this long stops naming owners.
    static constexpr int scanTimeLimitMs = 5000;

    static LocalServerStore &shared();
    static LocalServerStore *create(QQmlEngine *, QJSEngine *);
    static void resetShared(); // tests only

    // Command-name prefixes of system and desktop background services, hidden
    // unless "All" is on.
    static const QStringList &hiddenCommandPrefixes();

    // Starts refreshing: at once, 2.5 s later and then every 10 s, until stopTimer().
    // Does nothing while the timer runs.
    Q_INVOKABLE void start();
    Q_INVOKABLE void stopTimer();
    // One refresh in the background, unless one is under way (then dropped).
    Q_INVOKABLE void refresh();

    const QList<LocalServer> &servers() const { return m_servers; }
    bool isScanning() const { return m_refreshing; }
    bool includeSystem() const { return m_includeSystem; }
    void setIncludeSystem(bool on);
    bool trafficAvailable() const { return false; }
    bool timerActive() const { return m_timer != nullptr; }

    // The entries a scan gives, filtered and in display order. `uid` is the user
    // whose servers are shown without "All". Any thread.
    static QList<LocalServer> buildServers(const ListenerScan &scan, bool includeSystem, quint32 uid);
    // True unless the address is a loopback one.
    static bool reachesNetwork(const QString &host);
    // The display order: known first, then LAN before local, then by name ignoring case.
    static bool displayOrder(const LocalServer &a, const LocalServer &b);

Q_SIGNALS:
    void serversChanged();
    void isScanningChanged();
    void includeSystemChanged();
    // A refresh finished (also when the list did not change).
    void refreshed();

private:
    LocalServerStore() = default;
    QVariantList serversList() const;
    void publish(quint64 generation, const QList<LocalServer> &servers);

    QList<LocalServer> m_servers;
    bool m_includeSystem = false;
    bool m_refreshing = false;
    quint64 m_generation = 0;
    QPointer<QTimer> m_timer;
};
