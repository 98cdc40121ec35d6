/*
 * Reads the machine's state from procfs and sysfs below a root, and from UPower and UDisks2 over
 * the system bus. The methods of LinuxSystemSources fetch the raw text, while the ProcParse
 * functions work purely on what is passed to them. An empty m_root stands for the live machine:
 * the constructor gives a bus to it alone, and only there are getifaddrs() and the descriptors
 * kept open by readKept() used. A source that can't be read gives an empty value or a shorter list
 * rather than an error.
 */
#include "platform/SystemSources.h"

#include "fanhelper/HwmonFanLayout.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QSet>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <mutex>
#include <cmath>

BRINMOOR_DEFAULT_SERVICE(SystemSources, LinuxSystemSources)

std::optional<QByteArray> readSystemFile(const QString &path, qsizetype cap)
{
    const QByteArray native = path.toLocal8Bit();
    // O_NONBLOCK keeps the open from hanging on a FIFO. O_NOFOLLOW refuses a path whose last part
    // is a symbolic link; links earlier in the path are still followed, which the class folders of
    // sysfs depend on.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    // Checked on the open descriptor instead of the path, so the file tested is the file read.
    // Folders, devices and pipes end here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray data;
    char buffer[4096];
    // One read may return less than asked, hence the loop. A longer file is cut at cap without
    // notice: with a cap of 5000, a full first read of 4096 bytes leaves 904 for the next.
    while (data.size() < cap) {
        const ssize_t n = ::read(fd, buffer, size_t(std::min<qsizetype>(sizeof buffer, cap - data.size())));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt; // a sensor that cannot answer (EIO, ENODATA) gives nothing
        }
        if (n == 0)
            break;
        data.append(buffer, n);
    }
    ::close(fd);
    return data;
}

namespace {

// The whole trimmed text has to be one decimal number: "42\n" gives 42, while "42 kB", an empty
// text or a value beyond 64 bits gives nothing.
std::optional<qint64> toInt(QByteArrayView text)
{
    text = text.trimmed();
    qint64 value = 0;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.isEmpty())
        return std::nullopt;
    return value;
}

// The unsigned counterpart for counters; a minus sign makes it fail instead of wrapping round to a
// huge value.
std::optional<quint64> toUInt(QByteArrayView text)
{
    text = text.trimmed();
    quint64 value = 0;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.isEmpty())
        return std::nullopt;
    return value;
}

// The names in a folder, "." and ".." left out, in natural order (hwmon2 before
// hwmon10): the same listing the fan walk uses, so both number the chips alike.
using HwmonFans::listFolder;

// lstat() doesn't follow a link at the end of the path, so a sysfs link such as "device" counts as
// existing by itself, wherever it points.
bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(path.toLocal8Bit().constData(), &st) == 0;
}

// No value covers both an unreadable file and one that holds something other than a single
// integer.
std::optional<qint64> readInt(const QString &path)
{
    const auto data = readSystemFile(path, 64);
    return data ? toInt(*data) : std::nullopt;
}

// A missing file and an empty one both give empty text, so callers can compare the result directly
// but can't tell the two apart.
QString readText(const QString &path)
{
    const auto data = readSystemFile(path, 256);
    return data ? QString::fromUtf8(data->trimmed()) : QString();
}

} // namespace

namespace ProcParse {

// Expects the aggregate line at the very start of the text; a per-processor line such as "cpu0
// ..." is refused by the blank in the prefix. At most eight fields are read, and later ones are
// ignored because the kernel already includes guest time in user and nice.
std::optional<CpuTimes> cpuLine(const QByteArray &procStat)
{
    if (!procStat.startsWith("cpu "))
        return std::nullopt;
    qsizetype end = procStat.indexOf('\n');
    const QByteArrayView line = QByteArrayView(procStat).first(end < 0 ? procStat.size() : end).sliced(4);
    quint64 f[8] = {};
    int count = 0;
    for (qsizetype at = 0; at < line.size() && count < 8;) {
        qsizetype next = line.indexOf(' ', at);
        if (next < 0)
            next = line.size();
        const QByteArrayView field = line.sliced(at, next - at);
        at = next + 1;
        // Two blanks in a row, as the kernel prints after "cpu", produce an empty field that must
        // not take up a place in f.
        if (field.isEmpty())
            continue;
        const auto v = toUInt(field);
        if (!v)
            return std::nullopt;
        f[count++] = *v;
    }
    if (count < 4) // user nice system idle are the least a kernel prints
        return std::nullopt;
    // user nice system idle iowait irq softirq steal; steal is time this machine did not get.
    CpuTimes t;
    // For "cpu  100 5 50 800 20 3 2 0" this gives user 100, nice 5, system 50 + 3 + 2 = 55 and
    // idle 800 + 20 = 820. Fields an older kernel doesn't print stay 0.
    t.user = f[0];
    t.nice = f[1];
    t.system = f[2] + f[5] + f[6];
    t.idle = f[3] + f[4];
    return t;
}

// Goes through the "Key: value kB" lines in whatever order they come. The figures needed for the
// cache and for the fallback are collected first and combined after the loop, so the order of the
// lines doesn't matter; a malformed line is skipped by itself.
MemoryInfo meminfo(const QByteArray &text)
{
    MemoryInfo info;
    std::optional<qint64> free, buffers, cached, available;
    const QByteArrayView all(text);
    for (qsizetype at = 0; at < all.size();) {
        qsizetype end = all.indexOf('\n', at);
        if (end < 0)
            end = all.size();
        const QByteArrayView line = all.sliced(at, end - at);
        at = end + 1;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArrayView key = line.first(colon);
        QByteArrayView rest = line.sliced(colon + 1).trimmed();
        qint64 unit = 1;
        // "16384 kB" becomes 16384 × 1024 = 16,777,216 bytes. The blank left before the unit is
        // trimmed by toInt().
        if (rest.endsWith("kB")) {
            rest = rest.chopped(2);
            unit = 1024;
        }
        const auto value = toInt(rest);
        if (!value || *value < 0)
            continue;
        const qint64 bytes = *value * unit;
        if (key == "MemTotal")
            info.total = bytes;
        else if (key == "MemAvailable")
            available = bytes;
        else if (key == "MemFree")
            free = bytes;
        else if (key == "Buffers")
            buffers = bytes;
        else if (key == "Cached")
            cached = bytes;
        else if (key == "SwapTotal")
            info.swapTotal = bytes;
        else if (key == "SwapFree")
            info.swapFree = bytes;
    }
    // One of the two figures is enough, the other then counts as 0. With neither, info.cache is
    // left as it was made.
    if (buffers || cached)
        info.cache = buffers.value_or(0) + cached.value_or(0);
    if (available)
        info.available = available;
    else if (free) // kernels before 3.14 have no MemAvailable
        info.available = *free + buffers.value_or(0) + cached.value_or(0);
    return info;
}

std::optional<QString> loadAverage(const QByteArray &procLoadavg)
{
    const QList<QByteArray> fields = procLoadavg.simplified().split(' ');
    if (fields.size() < 3)
        return std::nullopt;
    // The numbers are only checked here; the kernel's own text is passed on, so "0.50" keeps its
    // last zero.
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        fields[i].toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    // The three averages separated by single spaces, the one-minute one first, as the
    // detail panel reads them.
    return QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(fields[0]), QString::fromLatin1(fields[1]),
                                        QString::fromLatin1(fields[2]));
}

std::optional<double> uptime(const QByteArray &procUptime)
{
    const QList<QByteArray> fields = procUptime.simplified().split(' ');
    bool ok = false;
    const double seconds = fields.value(0).toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    return seconds;
}

std::optional<ProcessTimes> pidStat(const QByteArray &line, qint64 pageSize)
{
    // pid (comm) state ppid ...; comm may hold blanks and ")" itself, so it ends at the last ")".
    const qsizetype open = line.indexOf(" (");
    const qsizetype close = line.lastIndexOf(')');
    // For "42 (a b) S 1 ..." open is 2 and close is 7, so the name starts at 4 and is 7 - 2 - 2 =
    // 3 characters long: "a b". An empty name is allowed, a missing bracket is not.
    if (open <= 0 || close < open + 2)
        return std::nullopt;
    const auto pid = toInt(QByteArrayView(line).first(open));
    // The upper bound has to be tested before the pid is narrowed to 32 bits below.
    if (!pid || *pid <= 0 || *pid > std::numeric_limits<qint32>::max())
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    // fields[0] is the state (field 3); flags is field 9, utime 14, stime 15,
    // starttime 22, rss 24.
    if (fields.size() < 22)
        return std::nullopt;
    // The index is the field number less 3, since the pid and the name were cut off before the
    // split. One unreadable field rejects the whole process, so no half-filled entry gets out.
    const auto flags = toUInt(fields[6]);
    const auto utime = toUInt(fields[11]);
    const auto stime = toUInt(fields[12]);
    const auto start = toUInt(fields[19]);
    const auto rss = toInt(fields[21]);
    if (!flags || !utime || !stime || !start || !rss)
        return std::nullopt;
    constexpr quint64 kernelThreadFlag = 0x00200000; // PF_KTHREAD
    ProcessTimes p;
    p.pid = qint32(*pid);
    p.name = QString::fromUtf8(line.mid(open + 2, close - open - 2));
    p.ticks = *utime + *stime;
    // rss counts pages: 2500 pages of 4096 bytes are 10,240,000 bytes. A negative count is taken
    // as 0.
    p.residentBytes = std::max<qint64>(0, *rss) * pageSize;
    p.startTicks = *start;
    p.kernelThread = (*flags & kernelThreadFlag) != 0;
    return p;
}

// Gives the most severe state among the trip points the temperature has reached; a trip is reached
// at exactly its own value. At 85 °C, with a passive trip at 80 and a critical one at 100, the
// result is serious. The use of std::max needs ThermalState to be declared in rising severity.
ThermalState thermalZoneState(double celsius, const QList<ThermalTrip> &trips)
{
    ThermalState state = ThermalState::nominal;
    for (const ThermalTrip &trip : trips) {
        // Written as a negated comparison so that a NaN trip is left out as well. A trip at 0 or
        // below would otherwise count as reached at any ordinary temperature.
        if (!(trip.celsius > 0) || celsius < trip.celsius)
            continue;
        ThermalState reached = ThermalState::nominal;
        if (trip.type == "critical" || trip.type == "hot")
            reached = ThermalState::critical;
        else if (trip.type == "passive")
            reached = ThermalState::serious;
        else if (trip.type == "active")
            reached = ThermalState::fair;
        // A trip of an unlisted type leaves the state at nominal and so changes nothing.
        state = std::max(state, reached);
    }
    return state;
}

} // namespace ProcParse

LinuxSystemSources::LinuxSystemSources(const QString &root)
    : m_root(root.endsWith(QLatin1Char('/')) ? root.chopped(1) : root)
{
    // "/" loses its slash above and becomes empty, which is how the other methods recognise the
    // live machine. With another root no bus is set here, so a fixture tree isn't mixed with the
    // answers of the real system's services.
    if (m_root.isEmpty())
        m_bus = [] { return QDBusConnection::systemBus(); };
}

QString LinuxSystemSources::path(const char *relative) const
{
    return m_root + QLatin1Char('/') + QLatin1String(relative);
}

QString LinuxSystemSources::path(const QString &relative) const
{
    return m_root + QLatin1Char('/') + relative;
}

// Reads a file that is polled again and again through a descriptor that stays open between calls,
// saving the path lookup and the open each time. m_kept owns these descriptors until a read fails
// or the object is destroyed.
std::optional<QByteArray> LinuxSystemSources::readKept(const QString &file, qsizetype cap)
{
    // Only the live machine's files: a fixture tree may replace its files between reads.
    if (!m_root.isEmpty())
        return readSystemFile(file, cap);
    // Held until the return, so no other thread can close or erase the descriptor while it is
    // being read. Kept files are therefore read one at a time.
    std::lock_guard lock(m_keptMutex);
    auto it = m_kept.find(file);
    if (it == m_kept.end()) {
        // Once the table is full, further files still get read, just opened and closed on each
        // call. This bounds the number of descriptors held.
        if (m_kept.size() >= maximumKeptFiles)
            return readSystemFile(file, cap);
        const int fd = ::open(file.toLocal8Bit().constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return std::nullopt;
        }
        it = m_kept.emplace(file, fd).first;
    }
    // The kernel renders the file afresh for a read from its start.
    QByteArray data(cap, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < cap) {
        // pread() names its offset, so every call starts at 0 without a seek, and nothing carries
        // over from the position of the last reading. A short read continues at done.
        const ssize_t n = ::pread(it->second, data.data() + done, size_t(cap - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        // Closing and erasing go together: an entry left behind would hold a closed number that
        // the system may hand out again for another file. The iterator is dead after the erase,
        // hence the immediate return.
        if (n < 0) {
            // Gone (an interface removed) or unreadable now: opened afresh next time.
            ::close(it->second);
            m_kept.erase(it);
            return std::nullopt;
        }
        if (n == 0)
            break;
        done += n;
    }
    // The buffer was made cap bytes long and uninitialized, so the part that wasn't filled has to
    // go.
    data.truncate(done);
    return data;
}

LinuxSystemSources::~LinuxSystemSources()
{
    for (const auto &[file, fd] : m_kept)
        ::close(fd);
}

std::optional<CpuTimes> LinuxSystemSources::cpuTimes()
{
    // The aggregate line comes first; 4 KB holds it on any machine.
    const auto data = readKept(path("proc/stat"), 4096);
    return data ? ProcParse::cpuLine(*data) : std::nullopt;
}

MemoryInfo LinuxSystemSources::memory()
{
    const auto data = readKept(path("proc/meminfo"), 16 * 1024);
    return data ? ProcParse::meminfo(*data) : MemoryInfo{};
}

// Builds the list from the first source that applies (m_addresses when set, the live system, or
// the sysfs tree) and then adds the byte counters to whatever that source gave.
QList<InterfaceReading> LinuxSystemSources::interfaces()
{
    QList<InterfaceReading> list;
    // Finds the interface by name or appends it. The reference is good only until the next append,
    // which may move the list's storage, so it is fetched anew for each entry.
    auto entry = [&](const QString &name) -> InterfaceReading & {
        for (InterfaceReading &r : list)
            if (r.name == name)
                return r;
        list.append(InterfaceReading{});
        list.last().name = name;
        return list.last();
    };

    if (m_addresses) {
        list = m_addresses();
    } else if (m_root.isEmpty()) {
        ifaddrs *head = nullptr;
        if (::getifaddrs(&head) != 0)
            return {};
        for (ifaddrs *a = head; a; a = a->ifa_next) {
            if (!a->ifa_name)
                continue;
            // "eth0:1" is an alias address of eth0.
            QString name = QString::fromUtf8(a->ifa_name);
            name = name.section(QLatin1Char(':'), 0, 0);
            // getifaddrs() gives one entry per address, so the same interface comes by several
            // times and its entries are merged here. If it has several IPv4 addresses, the last
            // one listed stays.
            InterfaceReading &r = entry(name);
            r.up = a->ifa_flags & IFF_UP;
            r.running = a->ifa_flags & IFF_RUNNING;
            r.loopback = a->ifa_flags & IFF_LOOPBACK;
            if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET) {
                char text[INET_ADDRSTRLEN] = {};
                const auto *in = reinterpret_cast<const sockaddr_in *>(a->ifa_addr);
                if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
                    r.ipv4 = QString::fromLatin1(text);
            }
        }
        ::freeifaddrs(head);
    } else {
        // A tree without a live interface list: the flags as sysfs keeps them.
        for (const QByteArray &name : listFolder(path("sys/class/net"))) {
            InterfaceReading &r = entry(QString::fromUtf8(name));
            const auto flags = readSystemFile(path(QStringLiteral("sys/class/net/%1/flags").arg(r.name)), 64);
            bool ok = false;
            // The file holds a hexadecimal mask: "0x49" is 0x40 + 0x8 + 0x1, which means running,
            // loopback and up. When it can't be read, all three flags are false.
            const uint value = flags ? flags->trimmed().toUInt(&ok, 16) : 0;
            r.up = ok && (value & IFF_UP);
            r.running = ok && (value & IFF_RUNNING);
            r.loopback = ok && (value & IFF_LOOPBACK);
        }
    }

    for (InterfaceReading &r : list) {
        // The name becomes part of a path below, so one that would lead to another folder gets no
        // counters. The interface itself stays in the list.
        if (r.name.contains(QLatin1Char('/')) || r.name.startsWith(QLatin1Char('.')))
            continue;
        const QString stats = path(QStringLiteral("sys/class/net/%1/statistics/").arg(r.name));
        const auto rx = readKept(stats + QLatin1String("rx_bytes"), 64);
        const auto tx = readKept(stats + QLatin1String("tx_bytes"), 64);
        const auto received = rx ? toUInt(*rx) : std::nullopt;
        const auto sent = tx ? toUInt(*tx) : std::nullopt;
        // The counters are set as a pair or not at all, so a reader never sees one direction
        // without the other.
        if (received && sent) {
            r.received = received;
            r.sent = sent;
        }
    }
    return list;
}

// Classifies each interface by the marks its driver leaves in sysfs. The tests run from the most
// specific to the most general, and an interface that matches none is still inserted, with default
// traits.
QHash<QString, InterfaceTraits> LinuxSystemSources::interfaceTraits()
{
    QHash<QString, InterfaceTraits> traits;
    for (const QByteArray &raw : listFolder(path("sys/class/net"))) {
        const QString name = QString::fromUtf8(raw);
        const QString base = path(QStringLiteral("sys/class/net/%1/").arg(name));
        QString devtype;
        if (const auto uevent = readSystemFile(base + QLatin1String("uevent"))) {
            for (const QByteArray &line : uevent->split('\n'))
                if (line.startsWith("DEVTYPE="))
                    devtype = QString::fromUtf8(line.mid(8).trimmed());
        }
        InterfaceTraits t;
        // Tested first: a tun or tap interface shows itself by tun_flags, while WireGuard has no
        // such file and is known by its DEVTYPE.
        if (exists(base + QLatin1String("tun_flags")) || devtype == QLatin1String("wireguard")) {
            t.tunnel = true;
            t.label = QStringLiteral("VPN");
        } else if (exists(base + QLatin1String("wireless")) || exists(base + QLatin1String("phy80211"))
                   || devtype == QLatin1String("wlan")) {
            t.label = QStringLiteral("Wi-Fi");
        } else if (devtype == QLatin1String("bridge")) {
            t.label = QStringLiteral("Bridge");
        } else if (devtype.isEmpty() && exists(base + QLatin1String("device"))
                   && readInt(base + QLatin1String("type")) == 1) {
            // Virtual interfaces can report type 1 as well, so the link to a device and the
            // absence of a DEVTYPE are needed too before the name is given.
            t.label = QStringLiteral("Ethernet");
        }
        traits.insert(name, t);
    }
    return traits;
}

// Returns an entry for every supply listed, including those that are not read further; these carry
// just their name, type and scope. Attributes a driver doesn't offer stay without a value instead
// of becoming 0.
QList<PowerSupplyReading> LinuxSystemSources::powerSupplies()
{
    QList<PowerSupplyReading> list;
    for (const QByteArray &raw : listFolder(path("sys/class/power_supply"))) {
        PowerSupplyReading s;
        s.name = QString::fromUtf8(raw);
        const QString base = path(QStringLiteral("sys/class/power_supply/%1/").arg(s.name));
        s.type = readText(base + QLatin1String("type"));
        s.scope = readText(base + QLatin1String("scope"));
        // Mains and the batteries of accessories are not read further: a device's
        // battery may sit behind a sleeping link.
        if (s.type == QLatin1String("Battery") && s.scope != QLatin1String("Device")) {
            auto number = [&](const char *file) { return readInt(base + QLatin1String(file)); };
            s.status = readText(base + QLatin1String("status"));
            // Left unset when the driver has no such file; temperatureSensors() then takes the
            // battery as present.
            if (const auto present = number("present"))
                s.present = *present != 0;
            s.capacity = number("capacity");
            s.energyNow = number("energy_now");
            s.energyFull = number("energy_full");
            s.energyFullDesign = number("energy_full_design");
            s.powerNow = number("power_now");
            s.chargeNow = number("charge_now");
            s.chargeFull = number("charge_full");
            s.chargeFullDesign = number("charge_full_design");
            s.currentNow = number("current_now");
            s.timeToEmpty = number("time_to_empty_now");
            s.timeToFull = number("time_to_full_now");
            s.cycleCount = number("cycle_count");
            // The driver counts in tenths of a degree: 312 is 31.2 °C.
            if (const auto temp = number("temp"))
                s.temperature = *temp / 10.0;
        }
        list.append(s);
    }
    return list;
}

// Asks UPower for its display device, which combines the machine's batteries into one. m_estimate,
// when set, answers in its place.
std::optional<BatteryEstimate> LinuxSystemSources::batteryEstimate()
{
    if (m_estimate)
        return m_estimate();
    if (!m_bus)
        return std::nullopt;
    QDBusConnection bus = m_bus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.UPower"), QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    call << QStringLiteral("org.freedesktop.UPower.Device");
    // Blocks the calling thread for up to 1.5 seconds. Fetching all properties in one call keeps
    // the state and the times from the same moment.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariantMap props = qdbus_cast<QVariantMap>(reply.arguments().first());
    // A property missing from the reply converts to false or 0, so an incomplete answer is turned
    // away here as well.
    if (!props.value(QStringLiteral("IsPresent")).toBool() || props.value(QStringLiteral("Type")).toUInt() != 2)
        return std::nullopt;
    BatteryEstimate e;
    switch (props.value(QStringLiteral("State")).toUInt()) {
    case 1: e.state = QStringLiteral("charging"); break;
    case 2: e.state = QStringLiteral("discharging"); break;
    case 3: e.state = QStringLiteral("empty"); break;
    case 4: e.state = QStringLiteral("fully charged"); break;
    case 5: e.state = QStringLiteral("not charging"); break;
    case 6: e.state = QStringLiteral("pending"); break;
    default: e.state = QStringLiteral("unknown"); break;
    }
    const bool discharging = props.value(QStringLiteral("State")).toUInt() == 2;
    // Only a discharging battery is asked for its time to empty; in every other state the time to
    // full is given.
    e.seconds = props.value(discharging ? QStringLiteral("TimeToEmpty") : QStringLiteral("TimeToFull")).toLongLong();
    return e;
}

// Collects readings in three steps: the hardware monitors, the thermal zones if the monitors gave
// nothing, and finally batteries not yet covered. A sensor that fails to answer is left out
// without affecting the others.
QList<TemperatureSensor> LinuxSystemSources::temperatureSensors()
{
    QList<TemperatureSensor> sensors;
    for (const QByteArray &chipFolder : listFolder(path("sys/class/hwmon"))) {
        const QString base = path(QStringLiteral("sys/class/hwmon/%1/").arg(QString::fromUtf8(chipFolder)));
        // Reading a sensor of a runtime-suspended device (a sleeping graphics card)
        // would wake it up.
        if (readText(base + QLatin1String("device/power/runtime_status")) == QLatin1String("suspended"))
            continue;
        const QString chip = readText(base + QLatin1String("name"));
        for (const QByteArray &file : listFolder(base)) {
            if (!file.startsWith("temp") || !file.endsWith("_input"))
                continue;
            const auto milli = readInt(base + QString::fromUtf8(file));
            if (!milli)
                continue;
            // "temp1_input" less its six-character ending is "temp1", which leads to
            // "temp1_label". A sensor without a label file gets an empty label.
            const QByteArray stem = file.chopped(6); // "tempN"
            TemperatureSensor s;
            s.chip = chip;
            s.label = readText(base + QString::fromUtf8(stem) + QLatin1String("_label"));
            s.celsius = *milli / 1000.0;
            sensors.append(s);
        }
    }
    // The zones can stand for the same sensors as the monitors, so they serve as a substitute and
    // are not added on top.
    if (sensors.isEmpty()) {
        for (const QByteArray &zone : listFolder(path("sys/class/thermal"))) {
            if (!zone.startsWith("thermal_zone"))
                continue;
            const QString base = path(QStringLiteral("sys/class/thermal/%1/").arg(QString::fromUtf8(zone)));
            const auto milli = readInt(base + QLatin1String("temp"));
            if (!milli)
                continue;
            sensors.append({readText(base + QLatin1String("type")), QString(), *milli / 1000.0});
        }
    }
    // A battery whose driver also offers a hardware-monitor chip (named after the
    // supply, "BAT0", with "-" written "_") is counted there already.
    const auto chipForm = [](QString name) { return name.replace(QLatin1Char('-'), QLatin1Char('_')).toLower(); };
    // Both sides are brought to one form before comparing: a supply "BAT-A" and a chip "BAT_A"
    // both become "bat_a" and count as one battery.
    QSet<QString> chips;
    for (const TemperatureSensor &t : std::as_const(sensors))
        chips.insert(chipForm(t.chip));
    // Only batteries of the machine itself can have a temperature here, because powerSupplies()
    // doesn't read it for accessories.
    for (const PowerSupplyReading &s : powerSupplies())
        if (s.temperature && s.present.value_or(true) && !chips.contains(chipForm(s.name)))
            sensors.append({QStringLiteral("battery"), s.name, *s.temperature});
    return sensors;
}

std::optional<QString> LinuxSystemSources::loadAverage()
{
    const auto data = readSystemFile(path("proc/loadavg"), 256);
    return data ? ProcParse::loadAverage(*data) : std::nullopt;
}

std::optional<double> LinuxSystemSources::uptimeSeconds()
{
    const auto data = readSystemFile(path("proc/uptime"), 256);
    return data ? ProcParse::uptime(*data) : std::nullopt;
}

QList<ProcessTimes> LinuxSystemSources::processes()
{
    QList<ProcessTimes> list;
    const qint64 pageSize = ::sysconf(_SC_PAGESIZE);
    for (const QByteArray &name : listFolder(path("proc"))) {
        // Only the all-digit folders of /proc are processes. The test for an empty name is needed
        // because std::all_of is true for an empty range.
        if (name.isEmpty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // The process may be gone by now; that is no error.
        const auto line = readSystemFile(path(QStringLiteral("proc/%1/stat").arg(QString::fromLatin1(name))), 4096);
        if (!line)
            continue;
        // A line that can't be parsed drops that one process and the walk goes on.
        if (const auto p = ProcParse::pidStat(*line, pageSize))
            list.append(*p);
    }
    return list;
}

qint64 LinuxSystemSources::clockTicksPerSecond()
{
    const long ticks = ::sysconf(_SC_CLK_TCK);
    // sysconf() returns -1 on failure. The fallback keeps the result positive, so callers can
    // divide the tick counts of processes() by it.
    return ticks > 0 ? ticks : 100;
}

namespace {

// Reads one property of a UDisks2 object, blocking for up to 2 seconds. An object that lacks the
// interface answers with an error, which comes back as no value; bootDiskSmartStatus() uses this
// to find out what kind of drive it has.
std::optional<QVariant> dbusProperty(QDBusConnection &bus, const QString &object, const QString &interface,
                                     const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.UDisks2"), object,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// Depending on how the value was unpacked, the variant holds either a ready object path or a raw
// D-Bus argument that still has to be converted.
QString objectPath(const QVariant &v)
{
    if (v.canConvert<QDBusObjectPath>())
        return v.value<QDBusObjectPath>().path();
    return qdbus_cast<QDBusObjectPath>(v).path();
}

} // namespace

// Follows a chain from the root mount to its device, from there to the UDisks2 block object, then
// to the drive and its health flags. A broken link anywhere gives no value, so "Verified" is
// returned only when the drive itself reported no problem.
std::optional<QString> LinuxSystemSources::bootDiskSmartStatus()
{
    if (m_smart)
        return m_smart();
    if (!m_bus)
        return std::nullopt;
    // The device mounted at "/": field 5 of mountinfo is the mount point, the source
    // follows the " - " separator after the file-system type.
    QString device;
    if (const auto mountinfo = readSystemFile(path("proc/self/mountinfo"), 1024 * 1024)) {
        for (const QByteArray &line : mountinfo->split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            // Ten fields are the least a complete line has; f[4] is the mount point.
            if (f.size() < 10 || f[4] != "/")
                continue;
            // The number of optional fields before the separator varies, so it is searched for. In
            // "25 1 259:2 / / rw shared:1 - ext4 /dev/sda2 rw" it is at 7 and the source at 9. A
            // later mount on "/" covers an earlier one, so the last match is kept.
            const qsizetype dash = f.indexOf("-");
            if (dash > 0 && dash + 2 < f.size())
                device = QString::fromUtf8(f[dash + 2]);
        }
    }
    // A root without a device node behind it, such as an overlay or a tmpfs, has no single drive
    // to ask about.
    if (!device.startsWith(QLatin1String("/dev/")))
        return std::nullopt;
    QDBusConnection bus = m_bus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage resolve = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.UDisks2"), QStringLiteral("/org/freedesktop/UDisks2/Manager"),
        QStringLiteral("org.freedesktop.UDisks2.Manager"), QStringLiteral("ResolveDevice"));
    resolve << QVariantMap{{QStringLiteral("path"), device}} << QVariantMap{};
    const QDBusMessage reply = bus.call(resolve, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Several block objects may match the device; the first one is used.
    const auto blocks = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().first());
    if (blocks.isEmpty())
        return std::nullopt;
    const QString blockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
    QString block = blocks.first().path();
    QString drive;
    // An encrypted root sits on a cleartext device; its backing device has the drive.
    for (int hop = 0; hop < 2 && (drive.isEmpty() || drive == QLatin1String("/")); ++hop) {
        const auto d = dbusProperty(bus, block, blockInterface, QStringLiteral("Drive"));
        drive = d ? objectPath(*d) : QString();
        // UDisks2 writes "/" for "no object". The first round moves from the cleartext device to
        // the encrypted partition below it, and the second asks that partition for its drive.
        if (drive.isEmpty() || drive == QLatin1String("/")) {
            const auto backing = dbusProperty(bus, block, blockInterface, QStringLiteral("CryptoBackingDevice"));
            block = backing ? objectPath(*backing) : QString();
            if (block.isEmpty() || block == QLatin1String("/"))
                return std::nullopt;
        }
    }
    if (drive.isEmpty() || drive == QLatin1String("/"))
        return std::nullopt;
    if (const auto enabled = dbusProperty(bus, drive, QStringLiteral("org.freedesktop.UDisks2.Drive.Ata"),
                                          QStringLiteral("SmartEnabled"))) {
        // With SMART switched off nothing is known about the drive's health, which must not be
        // shown as "Verified".
        if (!enabled->toBool())
            return std::nullopt;
        const auto failing = dbusProperty(bus, drive, QStringLiteral("org.freedesktop.UDisks2.Drive.Ata"),
                                          QStringLiteral("SmartFailing"));
        if (!failing)
            return std::nullopt;
        return failing->toBool() ? QStringLiteral("Failing") : QStringLiteral("Verified");
    }
    // Reached only when the drive has no ATA property. NVMe drives list their active warnings, so
    // an empty list is the good case.
    if (const auto warnings = dbusProperty(bus, drive, QStringLiteral("org.freedesktop.UDisks2.NVMe.Controller"),
                                           QStringLiteral("SmartCriticalWarning"))) {
        return warnings->toStringList().isEmpty() ? QStringLiteral("Verified") : QStringLiteral("Failing");
    }
    return std::nullopt;
}

// The hottest state of any zone decides for the whole machine. Without zones, or when none has
// both a trip point and a temperature, the result is nominal.
ThermalState LinuxSystemSources::thermalState()
{
    ThermalState state = ThermalState::nominal;
    for (const QByteArray &zone : listFolder(path("sys/class/thermal"))) {
        if (!zone.startsWith("thermal_zone"))
            continue;
        const QString base = path(QStringLiteral("sys/class/thermal/%1/").arg(QString::fromUtf8(zone)));
        // The kernel does not act on a switched-off zone's trip points.
        if (readText(base + QLatin1String("mode")) == QLatin1String("disabled"))
            continue;
        QList<ThermalTrip> trips;
        for (const QByteArray &file : listFolder(base)) {
            if (!file.startsWith("trip_point_") || !file.endsWith("_temp"))
                continue;
            const auto milli = readInt(base + QString::fromUtf8(file));
            if (!milli)
                continue;
            // "trip_point_0_temp" less its five-character ending leads to "trip_point_0_type". If
            // that file can't be read, the type is empty and the trip has no effect.
            const QString typeFile = QString::fromUtf8(file.chopped(5)) + QLatin1String("_type");
            trips.append({readText(base + typeFile).toUtf8(), *milli / 1000.0});
        }
        if (trips.isEmpty())
            continue; // nothing to compare with: the zone's temperature is not read
        const auto milli = readInt(base + QLatin1String("temp"));
        if (!milli)
            continue;
        // Each zone is compared with its own trips only, since the limits of one part say nothing
        // about another.
        state = std::max(state, ProcParse::thermalZoneState(*milli / 1000.0, trips));
    }
    return state;
}
