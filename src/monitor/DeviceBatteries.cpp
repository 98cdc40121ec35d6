/*
 * Gathers accessory charges from two sources and publishes one merged list. A refresh from the
 * attached monitor starts a rebuild at once and, when due, a slower Bluetooth report whose arrival
 * starts another. Device reading is handed to the reader pool, while merging and every change to
 * the members happen back on the application's thread. The last non-empty report is kept between
 * refreshes, so each rebuild can combine it with freshly read accessories.
 */
#include "monitor/DeviceBatteries.h"

#include "monitor/SystemMonitor.h"
#include "platform/Clock.h"
#include "platform/DeviceBatterySource.h"
#include "platform/ThreadHandOff.h"

#include <QCollator>
#include <QCoreApplication>
#include <QSet>

namespace {
DeviceBatteries *sharedInstance = nullptr;
}

DeviceBatteries &DeviceBatteries::shared()
{
    if (!sharedInstance)
        sharedInstance = new DeviceBatteries();
    return *sharedInstance;
}

void DeviceBatteries::resetShared()
{
    delete sharedInstance;
    sharedInstance = nullptr;
}

void DeviceBatteries::attach(SystemMonitor &monitor)
{
    // Attaching the same monitor twice must not connect twice, or each due refresh would run two
    // times.
    if (m_monitor == &monitor)
        return;
    if (m_monitor)
        disconnect(m_monitor, nullptr, this, nullptr);
    m_monitor = &monitor;
    connect(&monitor, &SystemMonitor::deviceRefreshDue, this, &DeviceBatteries::refreshDevices);
}

QList<RawBatteryDevice> DeviceBatteries::readings(const QList<AccessoryBattery> &accessories,
                                                  const BluetoothBatteryReport &report)
{
    // Accessories go in ahead of the Bluetooth entries because merge() keeps the first of two
    // duplicates. Sorting them by category first makes that choice independent of the order
    // between categories in which they were read.
    QList<RawBatteryDevice> out;
    QList<AccessoryBattery> sorted = accessories;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const AccessoryBattery &a, const AccessoryBattery &b) { return a.category < b.category; });
    for (const AccessoryBattery &a : sorted)
        out.append(RawBatteryDevice{a.address.toUpper(), a.category, a.percent, a.name});
    for (const BluetoothBattery &b : report.batteries)
        out.append(RawBatteryDevice{b.address.toUpper(), b.category, b.percent, QString()});
    return out;
}

QList<BatteryDevice> DeviceBatteries::merge(const QList<RawBatteryDevice> &readings,
                                            const QHash<QString, QString> &names)
{
    QSet<QString> seenAddresses;
    QSet<QString> seenNames;
    QList<BatteryDevice> out;
    for (const RawBatteryDevice &r : readings) {
        const QString key = r.address + QStringLiteral("-main");
        if (seenAddresses.contains(key))
            continue;
        // Recorded before the name check, so an entry dropped for its name still blocks later ones
        // with its address.
        seenAddresses.insert(key);
        // The reported name wins, then the reader's own model, then the category. The lookup is by
        // the upper-case address, so the keys of `names` must be upper case too.
        QString name = names.value(r.address);
        if (name.isEmpty())
            name = r.model;
        if (name.isEmpty())
            name = r.category;
        // Catches one device listed under two addresses: "Mouse" and "mouse" at 80 both give
        // "mouse-80". At 80 and 79 they stay two entries.
        const QString nameKey = name.toLower() + QLatin1Char('-') + QString::number(r.percent);
        if (seenNames.contains(nameKey))
            continue;
        seenNames.insert(nameKey);
        BatteryDevice d;
        d.id = key;
        d.name = name;
        d.category = r.category;
        d.percent = r.percent;
        out.append(d);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(out.begin(), out.end(), [&](const BatteryDevice &a, const BatteryDevice &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return out;
}

void DeviceBatteries::refreshDevices()
{
    const QDateTime now = Clock::now();
    // More than 60 whole seconds must have passed, so a report asked for exactly 60 seconds ago is
    // not yet repeated.
    const bool reportDue = m_names.isEmpty() || !m_lastReport.isValid()
                           || m_lastReport.secsTo(now) > bluetoothRefreshSeconds;
    if (reportDue && !m_reportRunning) {
        m_lastReport = now;
        m_reportRunning = true;
        QPointer<DeviceBatteries> self(this);
        ThreadHandOff::start(SystemMonitor::readerPool(), [self] {
            const BluetoothBatteryReport report = DeviceBatterySource::shared().bluetoothReport();
            ThreadHandOff::post(QCoreApplication::instance(), [self, report] {
                if (!self)
                    return;
                // Cleared before the empty check, since an empty report would otherwise block all
                // later ones.
                self->m_reportRunning = false;
                if (report.isEmpty())
                    return; // nothing found: the last report stays in use
                self->m_names = report.names;
                self->m_bluetoothReadings = readings({}, report);
                self->rebuild();
            });
        });
    }
    // Does not wait for the report: accessories appear now, together with the levels of the last
    // report.
    rebuild();
}

void DeviceBatteries::rebuild()
{
    // Of several overlapping rebuilds only the newest publishes, so a slow older read can't
    // replace a later list. An overtaken rebuild doesn't emit rebuilt() either.
    const quint64 generation = ++m_rebuildGeneration;
    QPointer<DeviceBatteries> self(this);
    ThreadHandOff::start(SystemMonitor::readerPool(), [self, generation] {
        const QList<AccessoryBattery> accessories = DeviceBatterySource::shared().accessoryBatteries();
        ThreadHandOff::post(QCoreApplication::instance(), [self, generation, accessories] {
            if (!self || generation != self->m_rebuildGeneration)
                return; // a newer rebuild is under way
            const QList<BatteryDevice> devices =
                merge(readings(accessories, {}) + self->m_bluetoothReadings, self->m_names);
            if (self->m_monitor)
                self->m_monitor->setBatteryDevices(devices);
            Q_EMIT self->rebuilt(devices);
        });
    });
}
