/*
 * Settles which copy of the program is the session's first and carries a later copy's command line
 * to it. claim() takes the session bus when it is connected, and otherwise a file lock with a
 * local socket. On either way a copy first tries to become the owner, and only when that fails
 * does it send its arguments to the one that is. Requests that arrive come out of the requested()
 * signal, which needs a running event loop. The name, or the lock and socket, are held until the
 * InstanceClaim is destroyed.
 */
#include "platform/InstanceClaim.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a later start sends through the socket: a tag, its arguments, its token.
constexpr quint32 requestTag = 0x42524d31;
// A request is a command line: anything longer is no request of the program's.
constexpr qint64 maximumRequestBytes = 64 * 1024;

// The object a later start calls on the session bus.
class BusReceiver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tarvelinstudio.Brinmoor.Instance")
public:
    explicit BusReceiver(InstanceClaim *claim)
        : QObject(claim)
        , m_claim(claim)
    {
    }

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QStringList &arguments, const QString &activationToken)
    {
        // Acted on after the reply has gone, so the caller can end at once.
        QPointer<InstanceClaim> claim(m_claim);
        QMetaObject::invokeMethod(m_claim, [claim, arguments, activationToken] {
            if (claim)
                Q_EMIT claim->requested(arguments, activationToken);
        }, Qt::QueuedConnection);
    }

private:
    InstanceClaim *m_claim;
};

} // namespace

// Only stores the settings; nothing is registered or locked before claim().
InstanceClaim::InstanceClaim(const QDBusConnection &bus, const QString &runtimeFolder, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_runtimeFolder(runtimeFolder.isEmpty() ? defaultRuntimeFolder() : runtimeFolder)
{
}

InstanceClaim::~InstanceClaim()
{
    // m_receiver stays set only when this copy won the name, because claimOnBus() clears it after
    // a lost try. A copy that handed over therefore releases nothing here.
    if (m_receiver) {
        m_bus.unregisterObject(QString::fromLatin1(objectPath));
        if (m_bus.isConnected() && m_bus.interface())
            m_bus.interface()->unregisterService(QString::fromLatin1(busName));
    }
    // The server goes before the lock. Closing it removes the socket file, and if the lock were
    // free by then, a new first copy could already have put its own socket at that path.
    delete m_server;
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString InstanceClaim::defaultRuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return runtime;
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

// The two ways are not chained: when the bus is connected but the claim on it fails, the outcome
// is alone and the lock is not tried.
InstanceClaim::Outcome InstanceClaim::claim(const QStringList &arguments, const QString &activationToken,
                                            int timeoutMs)
{
    if (m_bus.isConnected() && m_bus.interface())
        return claimOnBus(arguments, activationToken, timeoutMs);
    return claimWithLock(arguments, activationToken, timeoutMs);
}

InstanceClaim::Outcome InstanceClaim::claimOnBus(const QStringList &arguments, const QString &activationToken,
                                                 int timeoutMs)
{
    const QString name = QString::fromLatin1(busName);
    const QString path = QString::fromLatin1(objectPath);
    // One deadline covers both attempts, so the second gets only the time the first left over.
    const QDeadlineTimer deadline(timeoutMs);
    // Twice at most: an owner that ends between our try and our call leaves the name free.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The object is registered before the name, so a caller that finds the name owned also
        // finds the object to call. The second attempt makes a new receiver, since the first
        // deleted its own.
        if (!m_receiver) {
            m_receiver = new BusReceiver(this);
            if (!m_bus.registerObject(path, m_receiver, QDBusConnection::ExportScriptableSlots)) {
                delete m_receiver;
                m_receiver = nullptr;
                m_description = QStringLiteral("single instance: the session bus refused the object %1; "
                                               "this copy runs on its own").arg(path);
                return Outcome::alone;
            }
        }
        // Without queueing, a taken name is reported at once, and this copy does not inherit it
        // later when the owner ends.
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_bus.interface()->registerService(
            name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_description = QStringLiteral("single instance: this copy owns %1 on the session bus").arg(name);
            return Outcome::first;
        }
        // The name belongs to another copy, so the object is withdrawn. The null pointer also
        // tells the destructor that there is no name to give up.
        m_bus.unregisterObject(path);
        delete m_receiver;
        m_receiver = nullptr;

        // The interface name must equal the class info on BusReceiver, and the arguments must keep
        // the order and types of Activate(), or the call finds no method.
        QDBusMessage call = QDBusMessage::createMethodCall(name, path, QString::fromLatin1(interfaceName),
                                                           QStringLiteral("Activate"));
        call << arguments << activationToken;
        // Registering may have used up the time, so the call gets at least 1 ms.
        const int left = int(std::max<qint64>(1, deadline.remainingTime()));
        const QDBusMessage answer = m_bus.call(call, QDBus::Block, left);
        if (answer.type() == QDBusMessage::ReplyMessage) {
            m_description = QStringLiteral("single instance: handed over to the copy that owns %1").arg(name);
            return Outcome::handedOver;
        }
        // A copy that is still starting answers once its event loop runs: the request
        // waits on its connection, and this start need not.
        if (answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")
            && m_bus.interface()->isServiceRegistered(name).value()) {
            m_description = QStringLiteral("single instance: handed over to the copy that owns %1 "
                                           "(it acts on it once it has started)").arg(name);
            return Outcome::handedOver;
        }
        // Reached when the call failed for another reason, or when the owner has left the bus.
        // With time remaining after the first attempt, the loop tries for the name again;
        // otherwise this description stands.
        m_description = QStringLiteral("single instance: the copy that owns %1 did not answer (%2); "
                                       "this copy runs on its own")
                            .arg(name, answer.errorMessage());
        if (deadline.hasExpired())
            break;
    }
    return Outcome::alone;
}

InstanceClaim::Outcome InstanceClaim::claimWithLock(const QStringList &arguments, const QString &activationToken,
                                                    int timeoutMs)
{
    const QString lockPath = QDir(m_runtimeFolder).filePath(QString::fromLatin1(lockFileName));
    const QString socketPath = QDir(m_runtimeFolder).filePath(QString::fromLatin1(socketFileName));
    if (m_runtimeFolder.isEmpty()) {
        m_description = QStringLiteral("single instance: no session bus and no runtime folder; this copy runs on its own");
        return Outcome::alone;
    }
    // The file's presence means nothing, only the lock on it does, so it is left in place
    // afterwards. O_NOFOLLOW makes the open fail when the last component is a link.
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        m_description = QStringLiteral("single instance: no session bus and the lock %1 cannot be opened; "
                                       "this copy runs on its own").arg(lockPath);
        return Outcome::alone;
    }
    int locked = -1;
    // LOCK_NB returns at once when another copy holds the lock; only a call interrupted by a
    // signal is repeated.
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked == 0) {
        // The lock dies with the process, so a socket left here belongs to a copy that
        // is gone.
        m_lockFd = fd;
        // Called only with the lock held, because listenOn() deletes whatever socket is at the
        // path. The copy counts as first even when listening fails.
        listenOn(socketPath);
        m_description = QStringLiteral("single instance: no session bus; this copy holds the lock %1").arg(lockPath);
        return Outcome::first;
    }
    ::close(fd);
    if (handOverThroughSocket(socketPath, arguments, activationToken, timeoutMs)) {
        m_description = QStringLiteral("single instance: handed over to the copy that holds the lock %1").arg(lockPath);
        return Outcome::handedOver;
    }
    m_description = QStringLiteral("single instance: the copy that holds the lock %1 did not answer; "
                                   "this copy runs on its own").arg(lockPath);
    return Outcome::alone;
}

void InstanceClaim::listenOn(const QString &socketPath)
{
    // A socket file left by a killed copy would make listen() fail with the address in use.
    QLocalServer::removeServer(socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath)) {
        qWarning("single instance: cannot listen on %s: %s", qPrintable(socketPath),
                 qPrintable(m_server->errorString()));
        // The lock stays held, so later starts find no socket, wait out their timeout and run
        // alone.
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->bytesAvailable() > maximumRequestBytes) {
                    socket->abort();
                    return;
                }
                QDataStream in(socket);
                in.setVersion(QDataStream::Qt_6_4);
                // A request can arrive in pieces. A commit that fails for lack of data puts back
                // the bytes already read, so the next readyRead starts again at the tag.
                in.startTransaction();
                quint32 tag = 0;
                QStringList arguments;
                QString token;
                in >> tag >> arguments >> token;
                if (!in.commitTransaction())
                    return; // the rest is still on its way
                if (tag != requestTag) {
                    socket->abort();
                    return;
                }
                // This byte is what handOverThroughSocket() waits for. It goes out before the
                // signal, so the caller need not wait for the slots, and the disconnect then leads
                // to deleteLater().
                socket->write("K");
                socket->flush();
                socket->disconnectFromServer();
                Q_EMIT requested(arguments, token);
            });
        }
    });
}

bool InstanceClaim::handOverThroughSocket(const QString &socketPath, const QStringList &arguments,
                                          const QString &activationToken, int timeoutMs)
{
    QByteArray message;
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        // The version is fixed on both sides, so copies running with different Qt releases encode
        // alike. The fields must keep the order in which listenOn() reads them.
        out.setVersion(QDataStream::Qt_6_4);
        out << requestTag << arguments << activationToken;
    }
    const QDeadlineTimer deadline(timeoutMs);
    // The first copy may hold the lock a moment before it listens.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            socket.write(message);
            // Once connected, a failure is final and is not retried. A request cut off here never
            // completes the reader's transaction, so it is not acted on.
            while (socket.bytesToWrite() > 0) {
                if (deadline.hasExpired() || !socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
                    return false;
            }
            // A copy that is still starting reads the request once its event loop runs.
            while (socket.bytesAvailable() < 1) {
                // If time runs out while still connected, the request is fully written and counts
                // as handed over; if the other side has closed, it does not.
                if (deadline.hasExpired() || !socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                    return socket.state() == QLocalSocket::ConnectedState;
            }
            return socket.read(1) == "K";
        }
        // A missing socket fails at once, so the pause limits the default 1000 ms to about 20
        // tries.
        QThread::msleep(50);
    }
    return false;
}

#include "InstanceClaim.moc"
