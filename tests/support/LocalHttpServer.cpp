/*
 * Accepts connections on a loopback port, cuts the incoming bytes into requests and writes back
 * scripted answers. accept gives each socket a buffer in m_buffers; readFrom gathers bytes there
 * until a request is complete, records it, emits requestReceived and calls answer, which takes the
 * next response. An entry in m_buffers means that the connection is still held, and disconnecting
 * removes it. The script is shared by all connections, so responses are handed out in the order in
 * which requests are completed, whatever their path.
 */
#include "LocalHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

LocalHttpServer::Response LocalHttpServer::Response::json(int status, const QByteArray &body)
{
    Response r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return r;
}

LocalHttpServer::Response LocalHttpServer::Response::text(int status, const QByteArray &body, const QByteArray &type)
{
    Response r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), type));
    return r;
}

LocalHttpServer::LocalHttpServer(QObject *parent) : QObject(parent)
{
    // A request beyond the script gets this 500 instead of leaving the client waiting.
    m_fallback = Response::text(500, "no scripted response");
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
    // Port 0 lets the system pick a free port, so servers running side by side don't collide.
    m_server.listen(QHostAddress::LocalHost, 0);
}

LocalHttpServer::~LocalHttpServer()
{
    // abort emits disconnected at once, and its handler removes the entry from m_buffers; keys()
    // returns a copy, so the loop is not disturbed.
    for (QTcpSocket *socket : m_buffers.keys())
        socket->abort();
}

QString LocalHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

int LocalHttpServer::openConnections() const { return int(m_buffers.size()); }

void LocalHttpServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LocalHttpServer::readFrom(QTcpSocket *socket)
{
    if (!m_buffers.contains(socket))
        return;
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Several requests may arrive on one kept-alive connection.
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        // An incomplete head stays in the buffer until the next readyRead adds to it.
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // Without this header the body counts as empty. A request is complete at headEnd + 4 +
        // length bytes: a head of 50 and a length of 10 need 64.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        m_requests.append(request);
        // Emitted before answer takes a response, so a directly connected slot can still enqueue
        // the one for this request.
        Q_EMIT requestReceived();
        answer(socket);
        // answer may close the socket and so remove the entry that buffer refers to; another round
        // would then use a dangling reference.
        if (!m_buffers.contains(socket))
            return;
    }
}

void LocalHttpServer::answer(QTcpSocket *socket)
{
    const Response response = m_script.isEmpty() ? m_fallback : m_script.takeFirst();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    for (const auto &h : response.headers)
        head += h.first + ": " + h.second + "\r\n";
    if (response.mode == Response::Mode::chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (response.mode != Response::Mode::whole && response.mode != Response::Mode::chunked)
        head += "Connection: close\r\n";
    head += "\r\n";

    switch (response.mode) {
    case Response::Mode::whole:
        socket->write(head + response.body);
        break;
    case Response::Mode::cutShort:
        socket->write(head + response.body.left(response.sentBytes));
        socket->flush();
        socket->disconnectFromHost();
        break;
    case Response::Mode::stall:
        socket->write(head + response.body.left(response.sentBytes));
        socket->flush();
        break;
    case Response::Mode::chunked: {
        QByteArray out = head;
        // With sentBytes 4, a 10-byte body goes out as 4, 4 and 2 bytes. With 0 the step is the
        // whole body, but at least 1, so it stays positive for an empty one.
        const qsizetype step = response.sentBytes > 0 ? response.sentBytes : qMax<qsizetype>(1, response.body.size());
        for (qsizetype at = 0; at < response.body.size(); at += step) {
            const QByteArray piece = response.body.mid(at, step);
            // Chunk sizes are written in hexadecimal: 26 bytes are announced as 1a.
            out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        // The zero-size chunk ends the body; without it the client would go on waiting.
        out += "0\r\n\r\n";
        socket->write(out);
        break;
    }
    }
}
