#pragma once

#include "modules/folders/MailPhotoScan.h"

#include <QFuture>
#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <functional>

class MailPhotoListModel;

// The Mail & Photos module: the last scan's folders, whether a scan runs or has run,
// and the move of a cache folder to the Trash. Lives on the main thread; the scan runs
// on a worker thread and reports back here.
class MailPhotoViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")

    Q_PROPERTY(MailPhotoListModel *items READ list CONSTANT)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY itemsChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY hasScannedChanged)
    Q_PROPERTY(QVariantList zelvieItems READ zelvieItems NOTIFY itemsChanged)
    // Whether the access alert offers to open the system's settings (only where the
    // system has a pane that grants the access).
    Q_PROPERTY(bool offersAccessSettings READ offersAccessSettings CONSTANT)
    // What the last move to the Trash did, with Undo (message, canUndo, …).
    Q_PROPERTY(QVariantMap lastRemoval READ lastRemoval NOTIFY lastRemovalChanged)

public:
    // How the parts that reach outside are done; tests replace them.
    struct Services
    {
        std::function<QList<MailPhotoItem>()> scan;          // blocking, run on a worker
        std::function<bool()> hasAccess;                     // may the program read mail data
        std::function<bool(const QString &path)> moveToTrash;
        std::function<void(const QString &path)> reveal;
        std::function<void()> openAccessSettings;
        std::function<bool()> hasAccessSettings; // is there a settings pane to open
    };

    explicit MailPhotoViewModel(QObject *parent = nullptr);
    MailPhotoViewModel(Services services, QObject *parent = nullptr);

    // Registers the factory with the main window (called once at start-up).
    static void registerModule();

    MailPhotoListModel *list() const { return m_list; }
    QList<MailPhotoItem> items() const;
    int itemCount() const;
    bool isScanning() const { return m_isScanning; }
    bool hasScanned() const { return m_hasScanned; }
    QVariantList zelvieItems() const;

    // The scan button: false, and nothing starts, when the program may not read mail
    // data (the screen then explains why); otherwise a scan runs (one at a time).
    Q_INVOKABLE bool startScan();
    // Runs the scan and publishes the items, then hasScanned, then isScanning false.
    // Only the newest scan's result is published.
    QFuture<void> scan();
    // Moves a cache folder to the Trash (with undo) and drops its row. A protected
    // folder, an attachment folder or a failed move leaves the row where it is.
    Q_INVOKABLE bool remove(const QString &itemId);
    QVariantMap lastRemoval() const { return m_lastRemoval; }
    Q_INVOKABLE void reveal(const QString &itemId);
    bool offersAccessSettings() const { return m_services.hasAccessSettings && m_services.hasAccessSettings(); }
    // Opens that pane; nothing where there is none.
    Q_INVOKABLE void openAccessSettings();

Q_SIGNALS:
    void lastRemovalChanged();
    void itemsChanged();
    void isScanningChanged();
    void hasScannedChanged();

private:
    void setScanning(bool scanning);

    Services m_services;
    MailPhotoListModel *m_list;
    bool m_isScanning = false;
    bool m_hasScanned = false;
    QVariantMap m_lastRemoval;
};
