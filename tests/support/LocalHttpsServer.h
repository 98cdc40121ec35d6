#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

class QSslServer;
class QTcpSocket;

// An HTTPS server on 127.0.0.1 for tests of downloads: it answers each path with a
// scripted response and records what was asked. Its certificate is a self-signed test
// fixture, trusted only by clients given trustingConfiguration().
class LocalHttpsServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    struct Response
    {
        enum class Mode {
            complete, // head and whole body, then the connection closes
            chunked,  // the body in chunked encoding, without a length
            stall,    // the head only; the connection then stays open and silent
            cutShort, // the whole length announced, half the body sent, then closed
        };
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers; // sent besides the usual ones
        Mode mode = Mode::complete;
        qint64 announcedLength = -1; // a Content-Length other than the body's size
    };

    explicit LocalHttpsServer(QObject *parent = nullptr);
    ~LocalHttpsServer() override;

    bool isListening() const;
    quint16 port() const;
    // https://127.0.0.1:<port><path>
    QUrl url(const QString &path = QStringLiteral("/")) const;

    // The answer for a path; other paths get a 404.
    void setResponse(const QString &path, const Response &response);
    // A redirect (302) from one path to an address.
    void setRedirect(const QString &path, const QUrl &target);
    QList<Request> requests() const { return m_requests; }

    static QSslCertificate certificate();
    // A client configuration that trusts the fixture certificate (and nothing else).
    static QSslConfiguration trustingConfiguration();

Q_SIGNALS:
    void requestReceived();

private:
    void accept();
    void serve(QTcpSocket *socket);

    QSslServer *m_server = nullptr;
    QHash<QString, Response> m_responses;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_pending;
};
