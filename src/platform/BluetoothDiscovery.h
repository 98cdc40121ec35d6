#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QBluetoothDeviceDiscoveryAgent;
class QBluetoothLocalDevice;

// Listening for Bluetooth LE advertisements, nothing more: never connects, pairs or
// reads from a device. Lives on the main thread and reports there.
class BluetoothDiscovery : public QObject
{
    Q_OBJECT
public:
    enum class Availability { unknown, poweredOn, poweredOff, unauthorized, unsupported };

    using QObject::QObject;
    // What is known about the adapter now (asked when the scanner first needs it).
    virtual Availability availability() = 0;
    virtual void startScan() = 0;
    virtual void stopScan() = 0;

    // Makes the discovery the program uses; tests put in their own.
    using Factory = std::function<std::unique_ptr<BluetoothDiscovery>()>;
    static std::unique_ptr<BluetoothDiscovery> make();
    static void setFactory(Factory factory); // an empty one restores the real backend

Q_SIGNALS:
    void availabilityChanged(BluetoothDiscovery::Availability availability);
    // One advertisement: the device's address, its name (may be empty) and the
    // signal strength in dBm (0 when not reported).
    void advertisement(const QString &address, const QString &name, int rssi);
};

// BlueZ through QtBluetooth's Low Energy discovery on the default adapter.
class QtBluetoothDiscovery : public BluetoothDiscovery
{
    Q_OBJECT
public:
    explicit QtBluetoothDiscovery(QObject *parent = nullptr);
    ~QtBluetoothDiscovery() override;
    Availability availability() override;
    void startScan() override;
    void stopScan() override;

    // How a discovery error reads as availability: a BlueZ policy denial shows
    // as an input/output error whose text names it.
    static Availability availabilityOfError(int error, const QString &errorText);

private:
    bool ensureAdapter();
    bool m_checked = false;
    bool m_hasAdapter = false;
    QBluetoothLocalDevice *m_local = nullptr;
    QBluetoothDeviceDiscoveryAgent *m_agent = nullptr;
};
