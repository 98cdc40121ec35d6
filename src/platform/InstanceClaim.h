#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QLocalServer;

// One copy of the program per session. The first copy owns the program's name on the
// session bus; where there is no session bus it holds an advisory lock in the runtime
// folder and listens on a socket beside it. A later start finds the owner and hands it
// its command line (and the launcher's activation token), then ends. The bus name and the
// lock both belong to the process: a copy that was killed leaves nothing behind that
// could keep the next start from becoming the first.
class InstanceClaim : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *busName = "com.tarvelinstudio.Brinmoor";
    static constexpr const char *objectPath = "/com/tarvelinstudio/Brinmoor";
    static constexpr const char *interfaceName = "com.tarvelinstudio.Brinmoor.Instance";
    static constexpr const char *lockFileName = "brinmoor-instance.lock";
    static constexpr const char *socketFileName = "brinmoor-instance.socket";

    enum class Outcome {
        first,      // this copy is the session's one copy and takes requests
        handedOver, // another copy took the request: this one ends
        alone,      // neither way worked: this copy runs on its own (the reason says why)
    };

    // The session bus when connected, else the lock in `runtimeFolder` (empty: the
    // user's runtime folder).
    explicit InstanceClaim(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                           const QString &runtimeFolder = QString(), QObject *parent = nullptr);
    ~InstanceClaim() override;

    // Becomes the first copy or hands `arguments` to it, waiting at most `timeoutMs`
    // for its answer (a copy that is still starting gets the request when it has started).
    Outcome claim(const QStringList &arguments, const QString &activationToken, int timeoutMs = 1000);
    // One line for the log: which way the claim went and through what.
    QString description() const { return m_description; }

    // The user's runtime folder ($XDG_RUNTIME_DIR, else Qt's fallback below /tmp).
    static QString defaultRuntimeFolder();

Q_SIGNALS:
    // A later start asked for this copy: its arguments without the program's name.
    void requested(const QStringList &arguments, const QString &activationToken);

private:
    Outcome claimOnBus(const QStringList &arguments, const QString &activationToken, int timeoutMs);
    Outcome claimWithLock(const QStringList &arguments, const QString &activationToken, int timeoutMs);
    bool handOverThroughSocket(const QString &socketPath, const QStringList &arguments,
                               const QString &activationToken, int timeoutMs);
    void listenOn(const QString &socketPath);

    QDBusConnection m_bus;
    QString m_runtimeFolder;
    QString m_description;
    QObject *m_receiver = nullptr;
    QLocalServer *m_server = nullptr;
    int m_lockFd = -1;
};
