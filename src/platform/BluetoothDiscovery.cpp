/*
 * Reports Bluetooth Low Energy advertisements and adapter changes as signals, using Qt's discovery
 * agent. make() returns what the factory set by setFactory() builds, or the Qt backend when none
 * is set. That backend creates its objects late: the first availability() call looks for an
 * adapter, and the first startScan() with the adapter powered on creates the agent, which later
 * scans reuse.
 */
#include "platform/BluetoothDiscovery.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>

namespace {
BluetoothDiscovery::Factory &factorySlot()
{
    static BluetoothDiscovery::Factory factory;
    return factory;
}
} // namespace

std::unique_ptr<BluetoothDiscovery> BluetoothDiscovery::make()
{
    if (factorySlot())
        return factorySlot()();
    return std::make_unique<QtBluetoothDiscovery>();
}

void BluetoothDiscovery::setFactory(Factory factory)
{
    factorySlot() = std::move(factory);
}

QtBluetoothDiscovery::QtBluetoothDiscovery(QObject *parent)
    : BluetoothDiscovery(parent)
{
}

// The adapter and agent objects are children of this one, so QObject deletes them.
QtBluetoothDiscovery::~QtBluetoothDiscovery() = default;

bool QtBluetoothDiscovery::ensureAdapter()
{
    // The first answer is kept for the life of the object, also when it is no.
    if (m_checked)
        return m_hasAdapter;
    m_checked = true;
    m_hasAdapter = !QBluetoothLocalDevice::allDevices().isEmpty();
    if (!m_hasAdapter)
        return false;
    m_local = new QBluetoothLocalDevice(this);
    // Host modes other than powered off, such as connectable or discoverable, all count as on.
    connect(m_local, &QBluetoothLocalDevice::hostModeStateChanged, this, [this](QBluetoothLocalDevice::HostMode mode) {
        Q_EMIT availabilityChanged(mode == QBluetoothLocalDevice::HostPoweredOff ? Availability::poweredOff
                                                                                 : Availability::poweredOn);
    });
    return true;
}

BluetoothDiscovery::Availability QtBluetoothDiscovery::availability()
{
    // ensureAdapter() must come first, because it creates m_local, which stays null without an
    // adapter.
    if (!ensureAdapter() || !m_local->isValid())
        return Availability::unsupported;
    return m_local->hostMode() == QBluetoothLocalDevice::HostPoweredOff ? Availability::poweredOff
                                                                        : Availability::poweredOn;
}

BluetoothDiscovery::Availability QtBluetoothDiscovery::availabilityOfError(int error, const QString &errorText)
{
    // A specific code decides by itself. The text is searched only for the codes left over, so an
    // input/output error whose text holds "NotAuthorized" becomes unauthorized.
    switch (error) {
    case QBluetoothDeviceDiscoveryAgent::PoweredOffError:
        return Availability::poweredOff;
    case QBluetoothDeviceDiscoveryAgent::InvalidBluetoothAdapterError:
    case QBluetoothDeviceDiscoveryAgent::UnsupportedPlatformError:
    case QBluetoothDeviceDiscoveryAgent::UnsupportedDiscoveryMethod:
        return Availability::unsupported;
    case QBluetoothDeviceDiscoveryAgent::MissingPermissionsError:
        return Availability::unauthorized;
    default:
        break;
    }
    // The search is case-sensitive, which is why the same phrase is listed in more than one
    // spelling.
    for (const char *denial : {"NotAuthorized", "AccessDenied", "NotPermitted", "Not Permitted", "not permitted",
                               "Permission denied"}) {
        if (errorText.contains(QLatin1String(denial)))
            return Availability::unauthorized;
    }
    // The error handler in startScan() emits nothing for unknown, so an error that says nothing
    // about the adapter does not change the reported state.
    return Availability::unknown;
}

void QtBluetoothDiscovery::startScan()
{
    // Besides refusing to scan with the adapter off, this guarantees that m_local exists when its
    // address is read below.
    if (availability() != Availability::poweredOn)
        return;
    if (!m_agent) {
        m_agent = new QBluetoothDeviceDiscoveryAgent(m_local->address(), this);
        m_agent->setLowEnergyDiscoveryTimeout(0); // runs until told to stop
        // First sightings and updates share this function, so one device can be reported many
        // times as its signal changes. Upper case gives its address a single spelling.
        auto report = [this](const QBluetoothDeviceInfo &info) {
            Q_EMIT advertisement(info.address().toString().toUpper(), info.name(), info.rssi());
        };
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, report);
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
                [report](const QBluetoothDeviceInfo &info, QBluetoothDeviceInfo::Fields) { report(info); });
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
                [this](QBluetoothDeviceDiscoveryAgent::Error error) {
                    const Availability a = availabilityOfError(error, m_agent->errorString());
                    if (a != Availability::unknown)
                        Q_EMIT availabilityChanged(a);
                });
    }
    // A second call during a running scan leaves that scan undisturbed.
    if (!m_agent->isActive())
        m_agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

void QtBluetoothDiscovery::stopScan()
{
    if (m_agent && m_agent->isActive())
        m_agent->stop();
}
