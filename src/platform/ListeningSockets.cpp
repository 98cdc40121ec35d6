/*
 * Parses the kernel's IPv4 and IPv6 TCP tables into listening sockets, then walks the process
 * folders to find who holds them. The inode joins the two halves: a table row carries it as a
 * number, and a descriptor link names it as "socket:[N]". The tables are therefore read first, and
 * the walk looks only for the inodes they gave. Rows, links and folder names that do not parse are
 * passed over without an error. The deadline limits the walk alone, not the reading of the tables.
 */
#include "platform/ListeningSockets.h"

#include "platform/SystemSources.h"

#include <QHostAddress>
#include <QSet>
#include <QtEndian>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstring>

BRINMOOR_DEFAULT_SERVICE(ListeningSocketSource, ProcListeningSockets)

namespace {

// The digits are checked before from_chars because it takes a leading minus for signed types, so
// "-5" would otherwise pass as a qint32. The whole text must be used up and fit T: "4294967296"
// gives nothing as a quint32.
template <class T>
std::optional<T> parseNumber(QByteArrayView text, int base)
{
    if (text.isEmpty())
        return std::nullopt;
    for (char c : text) {
        const bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : (c >= '0' && c <= '9');
        if (!ok)
            return std::nullopt;
    }
    T value{};
    const auto [end, error] = std::from_chars(text.begin(), text.end(), value, base);
    if (error != std::errc() || end != text.end())
        return std::nullopt;
    return value;
}

// The kernel prints each 32-bit word of an address as a number in the machine's
// own byte order; copying the number back into memory gives the address bytes.
std::optional<QString> hostOf(QByteArrayView hex, bool ipv6)
{
    // Each word is eight hex digits, so the text must have 8 characters for IPv4 or 32 for IPv6.
    // This check also keeps the slices below inside the text.
    const qsizetype words = ipv6 ? 4 : 1;
    if (hex.size() != words * 8)
        return std::nullopt;
    quint8 bytes[16] = {};
    for (qsizetype w = 0; w < words; ++w) {
        const auto word = parseNumber<quint32>(hex.sliced(w * 8, 8), 16);
        if (!word)
            return std::nullopt;
        std::memcpy(bytes + w * 4, &*word, 4);
    }
    if (!ipv6) {
        // QHostAddress takes an IPv4 address as a number in host order, so 7F 00 00 01 is read as
        // big-endian and gives 0x7F000001. For IPv6 it takes the 16 bytes as they lie.
        quint32 networkOrder = 0;
        std::memcpy(&networkOrder, bytes, 4);
        return QHostAddress(qFromBigEndian(networkOrder)).toString();
    }
    return QHostAddress(bytes).toString();
}

// The views point into the caller's line, which must outlive them. A run of blanks counts as one
// separator, since the table pads its columns.
QList<QByteArrayView> fields(QByteArrayView line)
{
    QList<QByteArrayView> out;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const qsizetype start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            out.append(line.sliced(start, i - start));
    }
    return out;
}

// A folder that cannot be opened gives the same empty list as an empty one, which lets the walk
// pass over processes it may not look into.
QList<QByteArray> entries(const QString &folder)
{
    QList<QByteArray> names;
    DIR *dir = ::opendir(folder.toLocal8Bit().constData());
    if (!dir)
        return names;
    while (dirent *e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.append(QByteArray(e->d_name));
    }
    ::closedir(dir);
    return names;
}

} // namespace

namespace ProcNetParse {

QList<ListeningSocket> listeners(const QByteArray &table, bool ipv6)
{
    QList<ListeningSocket> out;
    const QList<QByteArray> lines = table.split('\n');
    for (qsizetype n = 1; n < lines.size(); ++n) { // the first line holds the headings
        // The columns used are 1 (local address and port), 3 (state), 7 (uid) and 9 (inode), hence
        // the minimum of ten.
        const QList<QByteArrayView> f = fields(lines[n]);
        if (f.size() < 10 || f[3] != "0A") // 0A: LISTEN
            continue;
        const qsizetype colon = f[1].indexOf(':');
        if (colon < 0)
            continue;
        const auto host = hostOf(f[1].first(colon), ipv6);
        const QByteArrayView portHex = f[1].sliced(colon + 1);
        // Unlike the address, the port is printed in reading order: "1F90" is 8080. Four digits
        // cannot exceed 65535.
        const auto port = portHex.size() == 4 ? parseNumber<quint32>(portHex, 16) : std::nullopt;
        const auto uid = parseNumber<quint32>(f[7], 10);
        const auto inode = parseNumber<quint64>(f[9], 10);
        if (!host || !port || *port == 0 || !uid || !inode)
            continue;
        out.append(ListeningSocket{*host, int(*port), *uid, *inode});
    }
    return out;
}

std::optional<quint64> socketInode(const QByteArray &linkTarget)
{
    if (!linkTarget.startsWith("socket:[") || !linkTarget.endsWith(']'))
        return std::nullopt;
    // The prefix has 8 characters and the bracket one more, so "socket:[12345]" leaves the 5
    // characters from position 8. "socket:[]" leaves none, which parseNumber rejects.
    return parseNumber<quint64>(QByteArrayView(linkTarget).sliced(8, linkTarget.size() - 9), 10);
}

} // namespace ProcNetParse

ProcListeningSockets::ProcListeningSockets(const QString &root)
    : m_root(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'))
{
}

ListenerScan ProcListeningSockets::scan(QDeadlineTimer deadline)
{
    ListenerScan result;
    for (const bool ipv6 : {false, true}) {
        const QString table = m_root + (ipv6 ? QLatin1String("proc/net/tcp6") : QLatin1String("proc/net/tcp"));
        if (const auto text = readSystemFile(table, 16 * 1024 * 1024))
            result.sockets += ProcNetParse::listeners(*text, ipv6);
    }
    QSet<quint64> wanted;
    for (const ListeningSocket &s : result.sockets)
        wanted.insert(s.inode);
    if (wanted.isEmpty())
        return result;

    QList<qint32> pids;
    // Only names made of digits are processes; others, such as "self" and "net", fail to parse.
    for (const QByteArray &name : entries(m_root + QLatin1String("proc"))) {
        if (const auto pid = parseNumber<qint32>(name, 10))
            pids.append(*pid);
    }
    // The folder's order is not relied on: sorting puts each owner list in pid order, and when
    // time runs out it is the highest pids that were not reached.
    std::sort(pids.begin(), pids.end());
    for (qint32 pid : pids) {
        // Checked between processes, so one that was begun is finished and the owners found so far
        // are kept.
        if (deadline.hasExpired()) {
            result.complete = false;
            break;
        }
        // Another user's descriptors cannot be listed, and a process may end while
        // it is looked at: either way its sockets stay without an owner.
        const QString fdFolder = m_root + QStringLiteral("proc/%1/fd/").arg(pid);
        QList<quint64> held;
        for (const QByteArray &fd : entries(fdFolder)) {
            char target[64];
            const ssize_t n = ::readlink((fdFolder + QString::fromLatin1(fd)).toLocal8Bit().constData(), target,
                                         sizeof target);
            // readlink adds no terminator and cuts a long target silently, so a full buffer may
            // hold only part of it. A socket link needs at most 29 bytes, even with a 20-digit
            // inode.
            if (n <= 0 || n >= ssize_t(sizeof target))
                continue;
            const auto inode = ProcNetParse::socketInode(QByteArray(target, n));
            // A process can hold one socket through several descriptors; it is still named once
            // for that inode.
            if (inode && wanted.contains(*inode) && !held.contains(*inode))
                held.append(*inode);
        }
        if (held.isEmpty())
            continue;
        const auto comm = readSystemFile(m_root + QStringLiteral("proc/%1/comm").arg(pid), 4096);
        if (!comm)
            continue; // gone meanwhile
        const SocketOwner owner{pid, QString::fromUtf8(comm->trimmed())};
        for (quint64 inode : held)
            result.owners[inode].append(owner);
    }
    return result;
}
