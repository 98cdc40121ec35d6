#pragma once

#include "platform/BluetoothDiscovery.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <functional>
#include <memory>

// A device heard during a scan.
class NearbyBluetoothDevice
{
    Q_GADGET
    QML_VALUE_TYPE(nearbyBluetoothDevice)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(int rssi MEMBER rssi)
public:
    QString id;   // the device's address
    QString name; // plain text, never empty
    int rssi = 0; // dBm, always negative

    friend bool operator==(const NearbyBluetoothDevice &, const NearbyBluetoothDevice &) = default;
};

// Short, user-started scans for Bluetooth LE devices advertising nearby. A scan
// runs 8 seconds; the list holds named devices only, strongest signal first.
class BluetoothScanner : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QVariantList devices READ devicesList NOTIFY devicesChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY hasScannedChanged)

public:
    enum class State { idle, scanning, unauthorized, poweredOff, unsupported };
    Q_ENUM(State)

    static constexpr int scanDurationMs = 8000;
    // During a burst of advertisements the list is published at most this often.
    static constexpr int publishIntervalMs = 250;

    static BluetoothScanner &shared();
    static BluetoothScanner *create(QQmlEngine *, QJSEngine *);
    static void resetShared(); // tests only

    // Runs `action` after `ms` on the main thread. Tests put in their own to fire
    // the scan's stop and the delayed publishing by hand.
    using Scheduler = std::function<void(int ms, std::function<void()> action)>;
    void setScheduler(Scheduler scheduler) { m_schedule = std::move(scheduler); }

    // Starts a new 8-second scan (over again while one runs).
    Q_INVOKABLE void start();
    // Ends the current scan now.
    Q_INVOKABLE void stop();

    State state() const { return m_state; }
    const QList<NearbyBluetoothDevice> &devices() const { return m_devices; }
    bool hasScanned() const { return m_hasScanned; }

    // A device name as the list shows it: control and direction-changing
    // characters removed, runs of blanks made one.
    static QString displayName(const QString &advertised);

Q_SIGNALS:
    void stateChanged();
    void devicesChanged();
    void hasScannedChanged();

private:
    BluetoothScanner();
    QVariantList devicesList() const;
    void setState(State state);
    void beginScanning();
    void onAvailability(BluetoothDiscovery::Availability availability);
    void onAdvertisement(const QString &address, const QString &name, int rssi);
    void publishSoon();
    void publishNow();

    State m_state = State::idle;
    QList<NearbyBluetoothDevice> m_devices;
    bool m_hasScanned = false;
    std::unique_ptr<BluetoothDiscovery> m_discovery;
    QHash<QString, NearbyBluetoothDevice> m_seen;
    quint64 m_scanGeneration = 0; // a stop scheduled for an older scan does nothing
    bool m_publishPending = false;
    QDateTime m_lastPublish;
    Scheduler m_schedule;
};
