#pragma once

#include "platform/Service.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// The TCP sockets listening on this machine, from /proc/net/tcp and tcp6, and the
// processes that hold them, from /proc/<pid>/fd. Only processes the user may look
// into can be named; the sockets of all others stay without an owner.

struct ListeningSocket
{
    QString host;      // numeric address: "127.0.0.1", "0.0.0.0", "::1", "::"
    int port = 0;      // 1..65535
    quint32 uid = 0;   // the user that opened it
    quint64 inode = 0; // the socket's inode, what the processes' descriptors name

    friend bool operator==(const ListeningSocket &, const ListeningSocket &) = default;
};

struct SocketOwner
{
    qint32 pid = 0;
    QString command; // /proc/<pid>/comm

    friend bool operator==(const SocketOwner &, const SocketOwner &) = default;
};

struct ListenerScan
{
    QList<ListeningSocket> sockets;           // IPv4 first, each table in its order
    QHash<quint64, QList<SocketOwner>> owners; // inode -> processes holding it, by pid
    bool complete = true;                      // false when the walk ran out of time
};

class ListeningSocketSource
{
public:
    virtual ~ListeningSocketSource() = default;
    // Reads the tables and maps sockets to processes until `deadline`; what is not
    // mapped by then keeps no owner. Blocking; call off the main thread.
    virtual ListenerScan scan(QDeadlineTimer deadline) = 0;

    static ListeningSocketSource &shared() { return Service<ListeningSocketSource>::get(); }
};
BRINMOOR_DECLARE_SERVICE(ListeningSocketSource)

// The /proc backend; every path is read below `root` ("/" or a fixture tree).
class ProcListeningSockets : public ListeningSocketSource
{
public:
    explicit ProcListeningSockets(const QString &root = QStringLiteral("/"));
    ListenerScan scan(QDeadlineTimer deadline) override;

private:
    QString m_root;
};

namespace ProcNetParse {
// The LISTEN rows of /proc/net/tcp (ipv6 false) or tcp6 (true). A row with a
// malformed address, port, uid or inode, or with port 0, is skipped.
QList<ListeningSocket> listeners(const QByteArray &table, bool ipv6);
// The inode of a descriptor link "socket:[12345]"; none for anything else.
std::optional<quint64> socketInode(const QByteArray &linkTarget);
} // namespace ProcNetParse
