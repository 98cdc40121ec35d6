/*
 * Runs Bluetooth scans of limited length and publishes the devices heard, strongest signal first.
 * start clears the old results, creates the discovery object on first use and schedules the
 * automatic stop. Advertisements are collected in m_seen by address and reach m_devices in
 * batches, so a busy neighbourhood does not refresh the list with each packet. Both start and stop
 * raise m_scanGeneration, by which delayed callbacks notice that their scan is over.
 */
#include "monitor/BluetoothScanner.h"

#include "platform/Clock.h"

#include <QPointer>
#include <QTimer>

namespace {
BluetoothScanner *sharedInstance = nullptr;
}

BluetoothScanner &BluetoothScanner::shared()
{
    if (!sharedInstance)
        sharedInstance = new BluetoothScanner();
    return *sharedInstance;
}

BluetoothScanner *BluetoothScanner::create(QQmlEngine *, QJSEngine *)
{
    BluetoothScanner *scanner = &shared();
    QJSEngine::setObjectOwnership(scanner, QJSEngine::CppOwnership);
    return scanner;
}

void BluetoothScanner::resetShared()
{
    delete sharedInstance;
    sharedInstance = nullptr;
}

BluetoothScanner::BluetoothScanner()
{
    // With the scanner as the timer's context, a timer still pending when it is deleted never
    // runs.
    m_schedule = [this](int ms, std::function<void()> action) { QTimer::singleShot(ms, this, std::move(action)); };
}

// The name comes from a foreign device. "My", a tab, "Tag" and a zero-width space become "My Tag".
QString BluetoothScanner::displayName(const QString &advertised)
{
    QString out;
    out.reserve(advertised.size());
    for (const QChar c : advertised) {
        const QChar::Category cat = c.category();
        if (cat == QChar::Other_Control) {
            out.append(QLatin1Char(' ')); // line breaks and tabs become blanks
            continue;
        }
        // Marks, embeddings, overrides and isolates that turn the text around, and
        // zero-width characters that hide parts of it.
        if (cat == QChar::Other_Format)
            continue;
        out.append(c);
    }
    // Trims the ends and joins runs of blanks; a name of nothing but removed characters ends up
    // empty, and onAdvertisement drops it.
    return out.simplified();
}

void BluetoothScanner::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void BluetoothScanner::start()
{
    m_seen.clear();
    // A delayed publish of the previous scan may still be waiting; without the flag it does
    // nothing.
    m_publishPending = false;
    if (!m_devices.isEmpty()) {
        m_devices.clear();
        Q_EMIT devicesChanged();
    }
    if (!m_hasScanned) {
        m_hasScanned = true;
        Q_EMIT hasScannedChanged();
    }
    // Must come before the adapter is asked: onAvailability begins scanning only in this state.
    setState(State::scanning);

    if (!m_discovery) {
        m_discovery = BluetoothDiscovery::make();
        // Connected once, as the object is kept for later scans; a second connection would deliver
        // each report twice.
        connect(m_discovery.get(), &BluetoothDiscovery::availabilityChanged, this, &BluetoothScanner::onAvailability);
        connect(m_discovery.get(), &BluetoothDiscovery::advertisement, this, &BluetoothScanner::onAdvertisement);
        // The first report of the adapter decides whether scanning can begin.
        onAvailability(m_discovery->availability());
    } else if (m_discovery->availability() == BluetoothDiscovery::Availability::poweredOn) {
        beginScanning();
    }

    // If start makes this 1, stop 2 and the next start 3, the first scan's timer finds 3 instead
    // of 1 and leaves the new scan alone.
    const quint64 generation = ++m_scanGeneration;
    QPointer<BluetoothScanner> self(this);
    m_schedule(scanDurationMs, [self, generation] {
        if (!self || generation != self->m_scanGeneration)
            return; // stopped or started over meanwhile
        if (self->m_discovery)
            self->m_discovery->stopScan();
        // Devices heard last may still wait for their batch; without this they would be missing
        // from the final list.
        if (self->m_publishPending)
            self->publishNow();
        // A state such as poweredOff, set meanwhile, is kept.
        if (self->m_state == State::scanning)
            self->setState(State::idle);
    });
}

void BluetoothScanner::stop()
{
    ++m_scanGeneration; // forgets the pending automatic stop
    if (m_discovery)
        m_discovery->stopScan();
    // The raised generation has disabled the delayed publish, so what it held back goes out here.
    if (m_publishPending)
        publishNow();
    if (m_state == State::scanning)
        setState(State::idle);
}

void BluetoothScanner::beginScanning()
{
    if (m_discovery && m_discovery->availability() == BluetoothDiscovery::Availability::poweredOn)
        m_discovery->startScan();
}

void BluetoothScanner::onAvailability(BluetoothDiscovery::Availability availability)
{
    switch (availability) {
    case BluetoothDiscovery::Availability::poweredOn:
        // An adapter that comes on while no scan is wanted starts nothing.
        if (m_state == State::scanning)
            beginScanning();
        break;
    case BluetoothDiscovery::Availability::poweredOff:
        setState(State::poweredOff);
        break;
    case BluetoothDiscovery::Availability::unauthorized:
        setState(State::unauthorized);
        break;
    case BluetoothDiscovery::Availability::unsupported:
        setState(State::unsupported);
        break;
    // Nothing is decided yet: the state stays scanning, and a later poweredOn report begins the
    // scan.
    case BluetoothDiscovery::Availability::unknown:
        break;
    }
}

void BluetoothScanner::onAdvertisement(const QString &address, const QString &name, int rssi)
{
    // Late reports after a stop are dropped. Signal strength is in negative dBm, such as -60, so 0
    // or more is taken as no reading.
    if (m_state != State::scanning || rssi >= 0 || address.isEmpty())
        return;
    const QString shown = displayName(name);
    if (shown.isEmpty())
        return;
    // A device heard again replaces its entry, so it is listed once with its latest name and
    // strength.
    m_seen.insert(address, NearbyBluetoothDevice{address, shown, rssi});
    publishSoon();
}

void BluetoothScanner::publishSoon()
{
    if (m_publishPending)
        return;
    const QDateTime now = Clock::now();
    const qint64 since = m_lastPublish.isValid() ? m_lastPublish.msecsTo(now) : publishIntervalMs;
    // A negative value means the clock was set back; waiting would then take longer than a full
    // interval. Otherwise only the rest is waited: with an interval of 1000 ms, 300 ms after the
    // last publish, that is 700.
    if (since >= publishIntervalMs || since < 0) {
        publishNow();
        return;
    }
    m_publishPending = true;
    const quint64 generation = m_scanGeneration;
    QPointer<BluetoothScanner> self(this);
    m_schedule(int(publishIntervalMs - since), [self, generation] {
        // The automatic stop publishes without raising the generation, so the flag must be checked
        // as well.
        if (self && self->m_publishPending && generation == self->m_scanGeneration)
            self->publishNow();
    });
}

void BluetoothScanner::publishNow()
{
    m_publishPending = false;
    m_lastPublish = Clock::now();
    QList<NearbyBluetoothDevice> list = m_seen.values();
    std::sort(list.begin(), list.end(), [](const NearbyBluetoothDevice &a, const NearbyBluetoothDevice &b) {
        if (a.rssi != b.rssi)
            return a.rssi > b.rssi;
        // The tie-break keeps equally strong devices from swapping places between publishes.
        return a.id < b.id;
    });
    m_devices = list;
    Q_EMIT devicesChanged();
}

QVariantList BluetoothScanner::devicesList() const
{
    QVariantList list;
    list.reserve(m_devices.size());
    for (const NearbyBluetoothDevice &d : m_devices)
        list.append(QVariant::fromValue(d));
    return list;
}
