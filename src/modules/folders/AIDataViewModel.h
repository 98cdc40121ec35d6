#pragma once

#include "engine/AIData.h"

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <functional>

class AIDataListModel;

// What the AI Data and the AI Scanner screens show: the places where AI tools keep
// models, projects and caches, with their sizes. Each screen has its own instance. Lives
// on the main thread; the scan and the folder listings run on worker threads.
class AIDataViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")

    Q_PROPERTY(AIDataListModel *items READ list CONSTANT)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY itemsChanged)
    Q_PROPERTY(qint64 totalBytes READ totalBytes NOTIFY itemsChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY hasScannedChanged)
    Q_PROPERTY(QVariantList zelvieItems READ zelvieItems NOTIFY itemsChanged)
    // The listing of one location that the screen asked for.
    Q_PROPERTY(QString contentsId READ contentsId NOTIFY contentsChanged)
    Q_PROPERTY(QStringList contents READ contents NOTIFY contentsChanged)
    Q_PROPERTY(bool contentsLoaded READ contentsLoaded NOTIFY contentsChanged)
    // True for a moment after the review prompt went to the clipboard.
    Q_PROPERTY(bool copiedPrompt READ copiedPrompt NOTIFY copiedPromptChanged)
    // What the last move to the Trash did, with Undo (message, canUndo, …).
    Q_PROPERTY(QVariantMap lastRemoval READ lastRemoval NOTIFY lastRemovalChanged)

public:
    static constexpr int contentsLimit = 15;

    struct Services
    {
        std::function<QList<AIDataItem>()> scan;               // blocking, run on a worker
        std::function<bool(const QString &path)> moveToTrash;
        std::function<void(const QString &path)> reveal;
        std::function<void(const QString &text)> copyText;     // to the clipboard
        std::function<bool()> demoMode;
        // Demo mode's sample list; the program hands in demo data's builder.
        std::function<QList<AIDataItem>()> demoItems;
    };

    explicit AIDataViewModel(QObject *parent = nullptr);
    AIDataViewModel(Services services, QObject *parent = nullptr);

    // Registers the two screens' factories with the main window; the demo builder goes
    // into every view model they make.
    static void registerModule(std::function<QList<AIDataItem>()> demoItems);

    AIDataListModel *list() const { return m_list; }
    QList<AIDataItem> items() const;
    int itemCount() const;
    qint64 totalBytes() const;
    bool isScanning() const { return m_isScanning; }
    bool hasScanned() const { return m_hasScanned; }
    QVariantList zelvieItems() const;
    QString contentsId() const { return m_contentsId; }
    QStringList contents() const { return m_contents; }
    bool contentsLoaded() const { return m_contentsLoaded; }
    bool copiedPrompt() const { return m_copiedPrompt; }

    // Starts a scan and returns at once; in demo mode the sample list comes back instead.
    // A call while a scan runs is ignored.
    Q_INVOKABLE void scan();
    // Moves the location to the Trash (with undo) and drops its row; a failed move keeps
    // the row unless the location is gone anyway.
    Q_INVOKABLE bool moveToTrash(const QString &itemId);
    // The question asked before moveToTrash: this is the user's own work, so the screen
    // always asks, naming the item and its size.
    Q_INVOKABLE QVariantMap removalQuestion(const QString &itemId) const;
    QVariantMap lastRemoval() const { return m_lastRemoval; }
    Q_INVOKABLE void reveal(const QString &itemId);
    // Reads the first names of the location's folder, in directory order, off the main
    // thread; `contents` follows once they are read.
    Q_INVOKABLE void loadContents(const QString &itemId);

    // The AI Scanner's review prompt and its copy action.
    Q_INVOKABLE QString reviewPrompt() const;
    Q_INVOKABLE void copyReviewPrompt();
    // How long "Copied" shows (tests shorten it).
    void setCopiedInterval(int ms) { m_copiedTimer.setInterval(ms); }

    // A path inside the home folder written with "~".
    static QString abbreviatedPath(const QString &path);
    // A location's note in the user's language: "Hugging Face models" reads "Modelle von
    // Hugging Face" in German; a note that is only a program's name stays as it is.
    static QString noteText(const QString &note);
    // The first `limit` names of a folder in directory order, hidden ones included.
    static QStringList firstNames(const QString &folder, int limit);

Q_SIGNALS:
    void itemsChanged();
    void isScanningChanged();
    void hasScannedChanged();
    void contentsChanged();
    void copiedPromptChanged();
    void lastRemovalChanged();

private:
    void publish(const QList<AIDataItem> &items);
    QList<AIDataItem> demoItems() const { return m_services.demoItems ? m_services.demoItems() : QList<AIDataItem>(); }

    Services m_services;
    AIDataListModel *m_list;
    bool m_isScanning = false;
    bool m_hasScanned = false;
    QString m_contentsId;
    QStringList m_contents;
    bool m_contentsLoaded = false;
    quint64 m_contentsToken = 0;
    bool m_copiedPrompt = false;
    QTimer m_copiedTimer;
    QVariantMap m_lastRemoval;
};
