/*
 * Turns the shared scanner's state and devices into texts, colours and rows for QML. The getters
 * read the scanner anew when called and only the rows are stored, so a view stays current through
 * changed(). A new device list goes through rebuild(), which replaces the rows and then signals; a
 * change of state, scan history or language only signals. The static functions make the decisions
 * from their arguments, and the members feed them live values.
 */
#include "menubar/detail/NearbyBluetoothModel.h"

#include "platform/UserDefaults.h"
#include "settings/Localization.h"

NearbyBluetoothModel::NearbyBluetoothModel(QObject *parent)
    : QObject(parent)
    , m_rows({"name", "signalText", "signalColor"})
{
    BluetoothScanner &scanner = BluetoothScanner::shared();
    connect(&scanner, &BluetoothScanner::devicesChanged, this, &NearbyBluetoothModel::rebuild);
    // State and scan history appear in no row, so it is enough that QML reads the texts again.
    connect(&scanner, &BluetoothScanner::stateChanged, this, &NearbyBluetoothModel::changed);
    connect(&scanner, &BluetoothScanner::hasScannedChanged, this, &NearbyBluetoothModel::changed);
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        // An empty key may stand for any setting, so it counts as a language change too. The rows
        // hold no localized text and need no rebuild.
        if (key.isEmpty() || key == QLatin1String("app.language"))
            Q_EMIT changed();
    });
    // The shared scanner may already hold devices from before this model existed; without this
    // call they would be missing until the next devicesChanged.
    rebuild();
}

QString NearbyBluetoothModel::message(BluetoothScanner::State state, bool noDevices, bool hasScanned)
{
    switch (state) {
    case BluetoothScanner::State::scanning:
        return QStringLiteral("scanning");
    case BluetoothScanner::State::unauthorized:
        return QStringLiteral("denied");
    case BluetoothScanner::State::poweredOff:
        return QStringLiteral("off");
    case BluetoothScanner::State::unsupported:
        return QStringLiteral("unsupported");
    case BluetoothScanner::State::idle:
        break;
    }
    // Only idle gets here. An empty list is a result only after a scan: idle without devices gives
    // "" before the first scan and "empty" after it.
    return noDevices && hasScanned ? QStringLiteral("empty") : QString();
}

QString NearbyBluetoothModel::signalColor(int rssi)
{
    // Signal strength is negative, and closer to zero is stronger: -60 is green, -61 and -75 are
    // orange, -76 is red.
    if (rssi >= -60)
        return QStringLiteral("green");
    return rssi >= -75 ? QStringLiteral("orange") : QStringLiteral("red");
}

QString NearbyBluetoothModel::buttonKey(BluetoothScanner::State state, bool noDevices)
{
    if (state == BluetoothScanner::State::scanning)
        return QStringLiteral("bt.stop");
    return noDevices ? QStringLiteral("bt.scan") : QStringLiteral("bt.scanAgain");
}

QString NearbyBluetoothModel::message() const
{
    const BluetoothScanner &s = BluetoothScanner::shared();
    return message(s.state(), s.devices().isEmpty(), s.hasScanned());
}

QString NearbyBluetoothModel::messageText() const
{
    const QString m = message();
    // "denied" becomes the key "bt.denied"; an empty message returns early, since "bt." alone is
    // no message key.
    return m.isEmpty() ? QString() : localized(QStringLiteral("bt.") + m);
}

QString NearbyBluetoothModel::countText() const
{
    // Counts the devices found, not the rows: 14 devices give "14" above ten rows.
    const qsizetype n = BluetoothScanner::shared().devices().size();
    return n > 0 ? QString::number(n) : QString();
}

QString NearbyBluetoothModel::buttonText() const
{
    const BluetoothScanner &s = BluetoothScanner::shared();
    return localized(buttonKey(s.state(), s.devices().isEmpty()));
}

void NearbyBluetoothModel::press()
{
    BluetoothScanner &s = BluetoothScanner::shared();
    // Stopping also drops the scan's pending automatic stop.
    if (s.state() == BluetoothScanner::State::scanning)
        s.stop();
    else
        s.start();
}

void NearbyBluetoothModel::rebuild()
{
    QList<QVariantMap> rows;
    const QList<NearbyBluetoothDevice> &devices = BluetoothScanner::shared().devices();
    // Nothing is sorted here, so the scanner's order decides which ten are shown.
    for (qsizetype i = 0; i < devices.size() && i < shownLimit; ++i) {
        const NearbyBluetoothDevice &d = devices.at(i);
        rows.append({{QStringLiteral("key"), d.id},
                     {QStringLiteral("name"), d.name},
                     {QStringLiteral("signalText"), QString::number(d.rssi) + QStringLiteral(" dBm")},
                     {QStringLiteral("signalColor"), signalColor(d.rssi)}});
    }
    m_rows.setRows(rows);
    Q_EMIT changed();
}
