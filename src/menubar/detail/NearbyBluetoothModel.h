#pragma once

#include "menubar/KeyedRowModel.h"
#include "monitor/BluetoothScanner.h"

#include <QObject>
#include <QQmlEngine>

// The battery monitor's nearby Bluetooth panel over the shared scanner: the message
// for the scanner's state, the devices (the ten strongest, keyed by id and updated in
// place), their count, and the one button that starts or stops a scan. Scans run only
// when the user asks; nothing is ever connected or paired.
class NearbyBluetoothModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the monitor detail panel")

    // Rows: key (id), name, signalText ("-67 dBm"), signalColor ("green", "orange", "red").
    Q_PROPERTY(KeyedRowModel *rows READ rows CONSTANT)
    // "scanning", "denied", "off", "unsupported", "empty" or "" (nothing shown).
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString messageText READ messageText NOTIFY changed)
    // The number of devices found, "" without any.
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)

public:
    static constexpr int shownLimit = 10;

    explicit NearbyBluetoothModel(QObject *parent = nullptr);

    static QString message(BluetoothScanner::State state, bool noDevices, bool hasScanned);
    // -60 and up green, -75 and up orange, else red.
    static QString signalColor(int rssi);
    // "bt.stop" while scanning, else "bt.scanAgain" with devices, "bt.scan" without.
    static QString buttonKey(BluetoothScanner::State state, bool noDevices);

    KeyedRowModel *rows() { return &m_rows; }
    QString message() const;
    QString messageText() const;
    QString countText() const;
    QString buttonText() const;

    // The button: a scan, or the end of the running one.
    Q_INVOKABLE void press();

Q_SIGNALS:
    void changed();

private:
    void rebuild();

    KeyedRowModel m_rows;
};
