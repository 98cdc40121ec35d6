#pragma once

#include "platform/BluetoothDiscovery.h"

// Stands in for the adapter: the test sets its availability and plays advertisements.
class FakeDiscovery : public BluetoothDiscovery
{
public:
    Availability current = Availability::poweredOn;
    int starts = 0;
    int stops = 0;
    Availability availability() override { return current; }
    void startScan() override { ++starts; }
    void stopScan() override { ++stops; }
    void report(Availability a)
    {
        current = a;
        Q_EMIT availabilityChanged(a);
    }
    void hear(const QString &address, const QString &name, int rssi) { Q_EMIT advertisement(address, name, rssi); }
};
