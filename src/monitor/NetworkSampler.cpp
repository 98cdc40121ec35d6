/*
 * Turns lists of interface readings into transfer rates and chooses one interface as the active
 * one. A sample first folds the readings into an address table and a counter table, then compares
 * the counters with those kept from the previous sample, and last ranks what is left. The kept
 * counters and the time of the last sample belong together: both move forward at the end of a
 * sample, and neither moves when the list is empty. Labels and tunnel flags come from traits set
 * beforehand, so they must be set before the sample that is to show them.
 */
#include "monitor/NetworkSampler.h"

#include "platform/Clock.h"

#include <algorithm>

namespace {

bool startsWithAny(const QString &name, const QStringList &prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const QString &p) { return name.startsWith(p); });
}

// A wired or wireless interface of the machine itself, by its usual Linux names.
bool isPrimaryName(const QString &name)
{
    return name.startsWith(QLatin1String("en")) || name.startsWith(QLatin1String("eth"))
        || name.startsWith(QLatin1String("wl"));
}

} // namespace

const QStringList &NetworkSampler::skippedInterfacePrefixes()
{
    // Loopback, and the virtual links of containers and virtual machines on this host.
    static const QStringList list{"lo", "veth", "docker", "virbr", "br-"};
    return list;
}

const QStringList &NetworkSampler::vpnInterfacePrefixes()
{
    static const QStringList list{"utun", "ipsec", "ppp", "tun", "tap", "wg", "tailscale"};
    return list;
}

NetworkSampler::NetworkSampler(const QDateTime &createdAt)
    : m_lastSampleAt(createdAt.isValid() ? createdAt : Clock::now())
{
}

// Answers and records in one step, so a caller that gets true has to do the reading. After exactly
// 60000 ms the answer is still false, after 60001 ms it is true.
bool NetworkSampler::takeLabelRefresh(const QDateTime &now)
{
    if (m_lastLabelRefresh.isValid() && m_lastLabelRefresh.msecsTo(now) <= labelRefreshMs)
        return false;
    m_lastLabelRefresh = now;
    return true;
}

// The first match wins, so the order matters: a tunnel stays a VPN whatever its label says, and
// "thunderbolt bridge" counts as ethernet because the bridge test comes later. The label has to be
// in lower case already, since the comparisons are case-sensitive.
NetworkInterfaceUsage::Kind NetworkSampler::interfaceKind(bool isVPN, const QString &label, const QString &name)
{
    using Kind = NetworkInterfaceUsage::Kind;
    if (isVPN)
        return Kind::vpn;
    if (label.contains(QLatin1String("wi-fi")) || label.contains(QLatin1String("wifi"))
        || label.contains(QLatin1String("airport")))
        return Kind::wifi;
    if (label.contains(QLatin1String("ethernet")) || label.contains(QLatin1String("lan"))
        || label.contains(QLatin1String("thunderbolt")))
        return Kind::ethernet;
    if (name.startsWith(QLatin1String("bridge")) || label == QLatin1String("bridge"))
        return Kind::bridge;
    return Kind::other;
}

NetworkSample NetworkSampler::sample(const QList<InterfaceReading> &readings, const QDateTime &now)
{
    NetworkSample result;
    if (readings.isEmpty())
        return result;

    // The address table and the counter table, in the order the system lists them.
    QHash<QString, QString> addresses;
    struct Counter
    {
        QString name;
        quint64 received;
        quint64 sent;
    };
    QList<Counter> counters;
    for (const InterfaceReading &r : readings) {
        if (!r.up)
            continue;
        // An interface that is up but not running gives only its address. The list below is built
        // from counters, so the address shows only if another reading of the same name brings
        // those.
        if (!r.running) {
            if (!r.loopback && r.ipv4)
                addresses.insert(r.name, *r.ipv4);
            continue;
        }
        if (r.loopback)
            continue;
        if (r.ipv4)
            addresses.insert(r.name, *r.ipv4);
        // Both directions are needed, because one pair is stored per interface. A second reading
        // of the same name replaces the first in place, which keeps names unique and the system's
        // order intact.
        if (r.received && r.sent) {
            auto it = std::find_if(counters.begin(), counters.end(), [&](const Counter &c) { return c.name == r.name; });
            if (it != counters.end())
                *it = {r.name, *r.received, *r.sent};
            else
                counters.append({r.name, *r.received, *r.sent});
        }
    }

    // In seconds, so 2500 ms gives 2.5. A clock set back gives 0, and then no rates are worked out
    // below.
    const double elapsed = std::max<qint64>(0, m_lastSampleAt.msecsTo(now)) / 1000.0;

    QList<InterfaceSample> listed;
    for (const Counter &c : counters) {
        if (startsWithAny(c.name, skippedInterfacePrefixes()))
            continue;
        const InterfaceTraits traits = m_traits.value(c.name);
        const bool isVPN = startsWithAny(c.name, vpnInterfacePrefixes()) || traits.tunnel;
        const QString label = !traits.label.isEmpty() ? traits.label
                            : isVPN                   ? QStringLiteral("VPN")
                                                      : c.name;
        InterfaceSample s;
        s.name = c.name;
        s.label = label;
        s.kind = interfaceKind(isVPN, label.toLower(), c.name);
        s.isVPN = isVPN;
        s.connected = true;
        // A rate needs an earlier counter, so an interface seen for the first time shows 0. Going
        // from 5000 to 8000 bytes in 2 s gives 1500 bytes per second.
        const auto previous = m_previousCounters.constFind(c.name);
        if (previous != m_previousCounters.cend() && elapsed > 0) {
            // A counter that went backwards (a reset, a re-created interface) is no traffic.
            const quint64 down = c.received >= previous->first ? c.received - previous->first : 0;
            const quint64 up = c.sent >= previous->second ? c.sent - previous->second : 0;
            s.downRate = double(down) / elapsed;
            s.upRate = double(up) / elapsed;
        }
        const auto address = addresses.constFind(c.name);
        if (address != addresses.cend())
            s.address = *address;
        // An interface with neither an address nor traffic is left out of the sample, though its
        // counters are still kept for the next one.
        if (s.address || s.downRate + s.upRate > 0)
            listed.append(s);
    }

    // Rebuilt from this reading alone, so an interface that disappears loses its old counters and
    // starts at rate 0 when it returns.
    m_previousCounters.clear();
    for (const Counter &c : counters)
        m_previousCounters.insert(c.name, {c.received, c.sent});
    m_lastSampleAt = now;

    // The busiest interface; when nothing moved, the machine's own wired or wireless
    // link with an address, else any other link with one, else a tunnel with one.
    const InterfaceSample *active = nullptr;
    if (!listed.isEmpty()) {
        // Points into `listed`, which must not change from here on. On equal rates the earlier
        // interface stays.
        active = &listed.first();
        for (const InterfaceSample &s : listed)
            if (s.downRate + s.upRate > active->downRate + active->upRate)
                active = &s;
        if (!(active->downRate + active->upRate > 0)) {
            auto first = [&](auto pred) -> const InterfaceSample * {
                for (const InterfaceSample &s : listed)
                    if (pred(s))
                        return &s;
                return nullptr;
            };
            using Kind = NetworkInterfaceUsage::Kind;
            // The name is tested besides the kind, because "enp3s0" without a label of its own has
            // the kind `other` and would be missed.
            const InterfaceSample *fallback = first([](const InterfaceSample &s) {
                return s.address && !s.isVPN
                    && (isPrimaryName(s.name) || s.kind == Kind::wifi || s.kind == Kind::ethernet);
            });
            if (!fallback)
                fallback = first([](const InterfaceSample &s) { return !s.isVPN && s.address; });
            if (!fallback)
                fallback = first([](const InterfaceSample &s) { return s.isVPN && s.address; });
            active = fallback ? fallback : &listed.first();
        }
    }

    if (active) {
        result.active = *active;
        result.interfaces.append(*active);
        QList<InterfaceSample> others;
        for (const InterfaceSample &s : listed)
            if (s.name != active->name)
                others.append(s);
        // Tunnels come first, then names in ascending order. The active interface is already at
        // the front and takes no part in the sorting.
        std::stable_sort(others.begin(), others.end(), [](const InterfaceSample &a, const InterfaceSample &b) {
            if (a.isVPN != b.isVPN)
                return a.isVPN;
            return a.name < b.name;
        });
        result.interfaces.append(others);
    }
    result.interval = elapsed;
    return result;
}
