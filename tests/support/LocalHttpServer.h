#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for tests of the program's network clients.
// It answers each request with the next scripted response (or the fallback when the
// script has run out) and records every request it got.
class LocalHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Response
    {
        enum class Mode {
            whole,    // the body as it is, with its Content-Length
            cutShort, // Content-Length of the whole body, then only `sentBytes` of it and a close
            stall,    // the head and `sentBytes` of the body, then nothing more (the connection stays open)
            chunked,  // no Content-Length: the body in chunks of `sentBytes` (all at once when 0)
        };

        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers; // sent after the status line, before Content-Length
        QByteArray body;
        Mode mode = Mode::whole;
        qsizetype sentBytes = 0;

        static Response json(int status, const QByteArray &body);
        static Response text(int status, const QByteArray &body, const QByteArray &type = "text/plain");
        Response &withHeader(const QByteArray &name, const QByteArray &value)
        {
            headers.append(qMakePair(name, value));
            return *this;
        }
    };

    struct Request
    {
        QByteArray method;
        QByteArray path; // the request target as sent (path and query)
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
        bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
    };

    explicit LocalHttpServer(QObject *parent = nullptr);
    ~LocalHttpServer() override;

    // Listening on 127.0.0.1 at a free port from construction on.
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>" followed by `path`.
    QString url(const QString &path = QString()) const;

    void enqueue(const Response &response) { m_script.append(response); }
    void setFallback(const Response &response) { m_fallback = response; }

    const QList<Request> &requests() const { return m_requests; }
    Request lastRequest() const { return m_requests.isEmpty() ? Request{} : m_requests.last(); }
    // Connections the server still holds (a stalled one stays until the client gives up).
    int openConnections() const;

Q_SIGNALS:
    void requestReceived();

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket);

    QTcpServer m_server;
    QList<Response> m_script;
    Response m_fallback;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
