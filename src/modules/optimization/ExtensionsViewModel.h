#pragma once

#include "modules/optimization/ExtensionScanner.h"

#include <QFuture>
#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <functional>

class ExtensionsListModel;

// The Extensions module: the add-ons the last scan found, whether a scan runs or has run,
// and the move of one of them to the Trash. Lives on the main thread; the scan runs on a
// worker thread and reports back here.
class ExtensionsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")

    Q_PROPERTY(ExtensionsListModel *items READ list CONSTANT)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY itemsChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY hasScannedChanged)
    Q_PROPERTY(QVariantList zelvieItems READ zelvieItems NOTIFY itemsChanged)
    // Why the last removal was refused ("Quit Firefox first…"); empty otherwise.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    // What the last move to the Trash did, with Undo (message, canUndo, …).
    Q_PROPERTY(QVariantMap lastRemoval READ lastRemoval NOTIFY lastRemovalChanged)

public:
    // How the parts that reach outside are done; tests replace them.
    struct Services
    {
        std::function<QList<ExtensionItem>()> scan;          // blocking, run on a worker
        std::function<bool(const QString &path)> moveToTrash;
        std::function<void(const QString &path)> reveal;
        // Why an entry cannot be moved now (empty: it can). Unset: extensionRemovalRefusal.
        std::function<LocalizedText(const ExtensionItem &item)> refusal = {};
    };

    explicit ExtensionsViewModel(QObject *parent = nullptr);
    ExtensionsViewModel(Services services, QObject *parent = nullptr);

    // Registers the factory with the main window (called once at start-up).
    static void registerModule();

    ExtensionsListModel *list() const { return m_list; }
    QList<ExtensionItem> items() const;
    int itemCount() const;
    bool isScanning() const { return m_isScanning; }
    bool hasScanned() const { return m_hasScanned; }
    QVariantList zelvieItems() const;
    // In the language in use, also after a change of language.
    QString notice() const { return m_notice.text(); }

    // The scan button: a scan starts unless one runs.
    Q_INVOKABLE void startScan();
    // Runs the scan and publishes the items, then hasScanned, then isScanning false.
    // Only the newest scan's result is published.
    QFuture<void> scan();
    // Moves the entry to the Trash (with undo) and drops its row; a failed move keeps
    // the row unless the entry is gone anyway. A browser extension whose browser runs
    // (or one the browser must remove itself) is not moved: the row stays and `notice`
    // says why.
    Q_INVOKABLE bool remove(const QString &itemId);
    QVariantMap lastRemoval() const { return m_lastRemoval; }
    Q_INVOKABLE void reveal(const QString &itemId);

Q_SIGNALS:
    void lastRemovalChanged();
    void itemsChanged();
    void isScanningChanged();
    void hasScannedChanged();
    void noticeChanged();

private:
    void setScanning(bool scanning);
    void setNotice(const LocalizedText &notice);

    Services m_services;
    ExtensionsListModel *m_list;
    bool m_isScanning = false;
    bool m_hasScanned = false;
    LocalizedText m_notice;
    QVariantMap m_lastRemoval;
};
