/*
 * Serves scripted answers over TLS, chosen by request path, with certificate and key read from the
 * program's resources. accept takes the waiting sockets; serve gathers bytes in m_pending until
 * the head is complete, records the request, looks its target up in m_responses and writes the
 * answer. After an answer the connection is closed, except for a stall, which leaves it open.
 * Responses are not used up, so a path answers the same way until it is set again.
 */
#include "LocalHttpsServer.h"

#include <QFile>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

static QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(":/testsupport/") + QLatin1String(name));
    // A missing resource ends the run here, with its name, rather than later as a failed
    // handshake.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("LocalHttpsServer: fixture %s missing", name);
    return file.readAll();
}

QSslCertificate LocalHttpsServer::certificate()
{
    return QSslCertificate(fixture("LocalHttpsServer.crt"), QSsl::Pem);
}

QSslConfiguration LocalHttpsServer::trustingConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // This replaces the list of authorities instead of adding to it.
    configuration.setCaCertificates({certificate()});
    return configuration;
}

LocalHttpsServer::LocalHttpsServer(QObject *parent)
    : QObject(parent)
    , m_server(new QSslServer(this))
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate());
    configuration.setPrivateKey(QSslKey(fixture("LocalHttpsServer.key"), QSsl::Rsa, QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(configuration);
    // QSslServer queues a socket only after its handshake, and this signal follows the queueing;
    // newConnection can come earlier, when accept would find nothing.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &LocalHttpsServer::accept);
    m_server->listen(QHostAddress::LocalHost, 0);
}

LocalHttpsServer::~LocalHttpsServer() = default;

bool LocalHttpsServer::isListening() const { return m_server->isListening(); }
quint16 LocalHttpsServer::port() const { return m_server->serverPort(); }

QUrl LocalHttpsServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(path));
}

void LocalHttpsServer::setResponse(const QString &path, const Response &response)
{
    m_responses.insert(path, response);
}

void LocalHttpsServer::setRedirect(const QString &path, const QUrl &target)
{
    Response response;
    response.status = 302;
    response.headers.append({"Location", target.toEncoded()});
    m_responses.insert(path, response);
}

void LocalHttpsServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The pointer serves only as a key here, since the socket is already being destroyed.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_pending.remove(socket); });
        // Bytes that came before readyRead was connected may raise no further signal, so they are
        // read now.
        serve(socket);
    }
}

void LocalHttpsServer::serve(QTcpSocket *socket)
{
    QByteArray &buffer = m_pending[socket];
    buffer.append(socket->readAll());
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    // lines holds its own copies, so the buffer can go. Clearing it keeps a later readyRead from
    // answering the same head twice.
    buffer.clear();
    Request request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    m_requests.append(request);

    Response response;
    response.status = 404;
    // The match is exact and includes the query: a response set for /a doesn't answer /a?x=1.
    const auto found = m_responses.constFind(QString::fromUtf8(request.path));
    if (found != m_responses.cend())
        response = *found;

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    for (const auto &[name, value] : std::as_const(response.headers))
        head += name + ": " + value + "\r\n";
    head += "Content-Type: application/json\r\nConnection: close\r\n";
    if (response.mode == Response::Mode::chunked) {
        head += "Transfer-Encoding: chunked\r\n\r\n";
        // A body of 10,000 bytes goes out as 4096, 4096 and 1808, announced in hexadecimal as
        // 1000, 1000 and 710.
        for (qsizetype at = 0; at < response.body.size(); at += 4096) {
            const QByteArray piece = response.body.mid(at, 4096);
            head += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        head += "0\r\n\r\n";
        socket->write(head);
    } else {
        const qint64 length = response.announcedLength >= 0 ? response.announcedLength : response.body.size();
        head += "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
        if (response.mode == Response::Mode::stall) {
            socket->write(head);
            // A stall returns before the disconnect below, so it has to emit the signal itself.
            Q_EMIT requestReceived();
            return;
        }
        // Half is rounded down: of 5 bytes, 2 are sent.
        const QByteArray body = response.mode == Response::Mode::cutShort ? response.body.left(response.body.size() / 2)
                                                                          : response.body;
        socket->write(head + body);
    }
    // Bytes already written still go out before the connection closes.
    socket->disconnectFromHost();
    Q_EMIT requestReceived();
}
