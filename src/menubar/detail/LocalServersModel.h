#pragma once

#include "menubar/KeyedRowModel.h"
#include "monitor/LocalServerStore.h"

#include <QObject>
#include <QQmlEngine>

// The network monitor's servers tab over the shared local-server store: the rows
// (keyed by the store's id, updated in place), which of scanning row, list or empty
// text to show, the "All" switch and the refresh button. A refresh asked for while a
// scan runs is dropped by the store.
class LocalServersModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the monitor detail panel")

    // Rows: key (id), name, icon, portsLine, host ("" without one), hostIsAddress,
    // rateLine, totalsLine ("" when nothing to show), scope, scopeTitle, isKnown.
    Q_PROPERTY(KeyedRowModel *rows READ rows CONSTANT)
    // "scanning", "list" or "empty".
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(bool includeSystem READ includeSystem WRITE setIncludeSystem NOTIFY changed)

public:
    explicit LocalServersModel(QObject *parent = nullptr);

    // The scanning row only while the first list is awaited; a list already shown
    // stays during a new scan.
    static QString content(bool isScanning, qsizetype serverCount);
    // "node · :3000, :5173".
    static QString portsLine(const LocalServer &server);
    // Addresses (with "." or ":") are masked by the view; a wildcard, a loopback address
    // and the any-address (0.0.0.0, ::) are shown as they are.
    static bool looksLikeAddress(const QString &host);
    // "↓ rate  ↑ rate"; "" when both rates are 0.
    static QString rateLine(const LocalServer &server);
    // "Σ ↓ total  ↑ total"; "" when both totals are 0.
    static QString totalsLine(const LocalServer &server);

    KeyedRowModel *rows() { return &m_rows; }
    QString content() const;
    int count() const { return m_rows.rowCountValue(); }
    bool includeSystem() const;
    void setIncludeSystem(bool on);

    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void changed();

private:
    void rebuild();

    KeyedRowModel m_rows;
};
