#pragma once

#include "engine/EmptyTrashConfirmation.h"
#include "engine/TrashUsage.h"
#include "engine/VolumeInfo.h"
#include "menubar/KeyedRowModel.h"
#include "menubar/MenuBarSelection.h"
#include "monitor/AlertCenter.h"
#include "monitor/MonitorRecords.h"
#include "navigation/Module.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <functional>

// The pop-up panel under the status icon: everything it shows and does. A new one is
// made at every opening (its view is rebuilt), so the Trash figures, the status line
// and the emptying state start afresh each time; the pin and the compact size live in
// the user defaults.
//
// Every text that depends on a sample is computed here once per sample (setSample);
// the pulse cells and the listed alerts are keyed models updated in place, so the view
// keeps its delegates while it re-renders every 2 seconds.
//
// The host (the application delegate) is reached through `host`: its onSelect(raw),
// onClose(), onPinChange(bool) and onCompactChange(bool).
class MenuBarViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QObject *host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(MenuBarSelection *selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(QString section READ section NOTIFY selectionChanged)

    // Header.
    Q_PROPERTY(int healthScore READ healthScore NOTIFY figuresChanged)
    Q_PROPERTY(QString healthTitle READ healthTitle NOTIFY figuresChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY figuresChanged)
    Q_PROPERTY(int alertCount READ alertCount NOTIFY alertsChanged)
    Q_PROPERTY(QString alertBadgeText READ alertBadgeText NOTIFY alertsChanged)
    Q_PROPERTY(QString alertTooltip READ alertTooltip NOTIFY alertsChanged)
    Q_PROPERTY(KeyedRowModel *pulseCells READ pulseCells CONSTANT)

    // Key figures.
    Q_PROPERTY(QString storageTitle READ storageTitle NOTIFY figuresChanged)
    Q_PROPERTY(QString storageValue READ storageValue NOTIFY figuresChanged)
    Q_PROPERTY(QString memoryValue READ memoryValue NOTIFY figuresChanged)
    Q_PROPERTY(QString batteryValue READ batteryValue NOTIFY figuresChanged)
    Q_PROPERTY(QString cpuValue READ cpuValue NOTIFY figuresChanged)
    Q_PROPERTY(QString sensorsValue READ sensorsValue NOTIFY figuresChanged)
    // The protection card: a green shield, or after a scan with findings a warning
    // shield with their count, until they are resolved.
    Q_PROPERTY(int openFindings READ openFindings NOTIFY figuresChanged)
    Q_PROPERTY(QString protectionSymbol READ protectionSymbol NOTIFY figuresChanged)
    Q_PROPERTY(QString protectionValue READ protectionValue NOTIFY figuresChanged)

    // Alerts or recommendation.
    Q_PROPERTY(KeyedRowModel *listedAlerts READ listedAlerts CONSTANT)
    Q_PROPERTY(QString recommendationIcon READ recommendationIcon NOTIFY figuresChanged)
    Q_PROPERTY(QString recommendationTitle READ recommendationTitle NOTIFY figuresChanged)
    Q_PROPERTY(QString recommendationText READ recommendationText NOTIFY figuresChanged)
    Q_PROPERTY(QString recommendationActionTitle READ recommendationActionTitle NOTIFY figuresChanged)

    // Trash and footer.
    Q_PROPERTY(qint64 trashBytes READ trashBytes NOTIFY trashChanged)
    Q_PROPERTY(int trashItems READ trashItems NOTIFY trashChanged)
    Q_PROPERTY(bool trashAccessible READ trashAccessible NOTIFY trashChanged)
    // Whether an unreadable Trash offers "Grant": only where a settings pane grants access.
    Q_PROPERTY(bool canGrantAccess READ canGrantAccess CONSTANT)
    Q_PROPERTY(bool trashBytesKnown READ trashBytesKnown NOTIFY trashChanged)
    Q_PROPERTY(QString trashSummary READ trashSummary NOTIFY trashChanged)
    Q_PROPERTY(QString trashHelp READ trashHelp NOTIFY trashChanged)
    Q_PROPERTY(bool isEmptying READ isEmptying NOTIFY trashChanged)
    // The question asked before the Trash is emptied, with the figures of the card.
    Q_PROPERTY(EmptyTrashConfirmation *emptyTrashConfirmation READ emptyTrashConfirmation CONSTANT)
    Q_PROPERTY(QString feedback READ feedback NOTIFY feedbackChanged)
    // "progress", "success" or "failure": how the status line is coloured.
    Q_PROPERTY(QString feedbackKind READ feedbackKind NOTIFY feedbackChanged)
    Q_PROPERTY(bool pinned READ pinned NOTIFY pinnedChanged)
    Q_PROPERTY(bool compact READ compact NOTIFY compactChanged)
    Q_PROPERTY(QString openLabel READ openLabel NOTIFY figuresChanged)

public:
    // What the pop-up needs of its surroundings; tests replace parts of it.
    struct Services
    {
        std::function<QFuture<TrashUsage>()> measureTrash;
        std::function<QFuture<EmptyTrashResult>()> emptyTrash;
        // The page-cache purge as root: its exit status (0 when it worked).
        std::function<QFuture<int>()> purgeMemory;
        // Calls back with the next sample the monitor takes (asking for one now).
        std::function<void(QObject *context, std::function<void(const SystemStats &)>)> nextSample;
        std::function<QFuture<std::optional<VolumeInfo>>()> homeVolume;
        std::function<void(qint64 bytes)> recordMemoryFreed;
        // Runs `work` on the main thread after `ms` milliseconds.
        std::function<void(int ms, QObject *context, std::function<void()> work)> postDelayed;
        std::function<void()> startMonitoring; // monitor, details, fans
        std::function<void()> openMainWindow;  // shows or raises the main window
        std::function<void()> quit;

        static Services production();
    };

    static constexpr int memoryFeedbackMs = 4000;
    static constexpr int trashFeedbackMs = 5000;

    explicit MenuBarViewModel(QObject *parent = nullptr);
    explicit MenuBarViewModel(Services services, QObject *parent = nullptr);
    ~MenuBarViewModel() override;

    Services &services() { return m_services; }

    QObject *host() const { return m_host; }
    void setHost(QObject *host);
    MenuBarSelection *selection() const { return m_selection; }
    void setSelection(MenuBarSelection *selection);
    QString section() const;

    // The inputs: a monitor sample with the history, and the alert list. In the
    // program they come from the shared monitor and alert center.
    void setSample(const SystemStats &stats, const QList<SparkPoint> &history);
    void setAlerts(const QList<ActiveAlert> &alerts);
    const SystemStats &stats() const { return m_stats; }

    int healthScore() const { return m_healthScore; }
    QString healthTitle() const { return m_healthTitle; }
    QString subtitle() const { return m_subtitle; }
    int alertCount() const { return int(m_alerts.size()); }
    QString alertBadgeText() const;
    QString alertTooltip() const;
    KeyedRowModel *pulseCells() { return &m_pulseCells; }
    QString storageTitle() const { return m_storageTitle; }
    QString storageValue() const { return m_storageValue; }
    QString memoryValue() const { return m_memoryValue; }
    QString batteryValue() const { return m_batteryValue; }
    QString cpuValue() const { return m_cpuValue; }
    QString sensorsValue() const { return m_sensorsValue; }
    KeyedRowModel *listedAlerts() { return &m_listedAlerts; }
    QString recommendationIcon() const { return m_recIcon; }
    QString recommendationTitle() const { return m_recTitle; }
    QString recommendationText() const { return m_recText; }
    QString recommendationActionTitle() const { return m_recAction; }
    // The Protection module while a scan's findings are open, else Smart Scan unless the
    // advice is to free memory (then none).
    std::optional<Module> recommendationTarget() const;
    int openFindings() const { return m_openFindings; }
    QString protectionSymbol() const;
    QString protectionValue() const { return m_protectionValue; }

    qint64 trashBytes() const { return m_trash.bytes; }
    int trashItems() const { return m_trash.items; }
    bool trashAccessible() const { return m_trash.accessible; }
    static bool canGrantAccess();
    bool trashBytesKnown() const { return m_trash.bytesKnown; }
    QString trashSummary() const;
    QString trashHelp() const;
    bool isEmptying() const { return m_isEmptying; }
    EmptyTrashConfirmation *emptyTrashConfirmation() const { return m_emptyConfirmation; }
    // The short line after an action, in the language in use.
    QString feedback() const { return m_feedback.text(); }
    QString feedbackKind() const { return m_feedbackKind; }
    bool pinned() const { return m_pinned; }
    bool compact() const { return m_compact; }
    QString openLabel() const { return m_openLabel; }

    // How many Trash measurements and empty runs were started (tests count them).
    int trashRefreshes() const { return m_trashRequested; }
    int emptyRuns() const { return m_emptyRuns; }

    // --- operations -------------------------------------------------------------
    // Every showing: starts the monitor, the details and the fans, measures the Trash
    // and reads the home volume's name.
    Q_INVOKABLE void appear();
    // The application came to the front again: measures the Trash again.
    Q_INVOKABLE void applicationBecameActive();
    Q_INVOKABLE void refreshTrash();
    Q_INVOKABLE void select(const QString &monitor);
    Q_INVOKABLE void openModule(const QString &moduleRaw);
    void openModule(Module module);
    Q_INVOKABLE void freeMemory();
    Q_INVOKABLE void dismissAlerts();
    Q_INVOKABLE void performRecommendation();
    // Asks first, with what lies in the Trash; startEmptyingTrash() runs once confirmed.
    Q_INVOKABLE void askToEmptyTrash();
    Q_INVOKABLE void startEmptyingTrash();
    Q_INVOKABLE void togglePinned();
    Q_INVOKABLE void toggleCompact();
    Q_INVOKABLE void openSettings();
    // Opens the pane that grants access to private files; nothing where there is none.
    Q_INVOKABLE void openFullDiskAccess();
    Q_INVOKABLE void quit();

Q_SIGNALS:
    void hostChanged();
    void selectionChanged();
    void figuresChanged();
    void alertsChanged();
    void trashChanged();
    void feedbackChanged();
    void pinnedChanged();
    void compactChanged();

private:
    void connectStores();
    void recompute();
    void rebuildPulseCells();
    void rebuildAlertRows();
    void readStoredSwitches();
    void callHost(const char *method, const QVariant &argument = QVariant());
    // Writes the status line; returns the write's serial number, which a delayed clear
    // compares so that it never removes a newer text.
    quint64 setFeedback(const LocalizedText &text, const QString &kind);
    void clearFeedbackLater(int ms, quint64 serial);
    void applyTrash(const TrashUsage &usage, quint64 generation);
    void finishPurge(int status, std::optional<qint64> cacheBefore);

    Services m_services;
    QPointer<QObject> m_host;
    QPointer<MenuBarSelection> m_selection;
    QMetaObject::Connection m_selectionConnection;

    SystemStats m_stats;
    QList<SparkPoint> m_history;
    QList<ActiveAlert> m_alerts;
    std::optional<QString> m_processorName;
    std::optional<QString> m_volumeName;

    int m_healthScore = 3;
    QString m_healthTitle, m_subtitle, m_storageTitle, m_storageValue, m_memoryValue, m_batteryValue, m_cpuValue,
        m_sensorsValue, m_recIcon, m_recTitle, m_recText, m_recAction, m_openLabel, m_protectionValue;
    int m_openFindings = 0;
    KeyedRowModel m_pulseCells;
    KeyedRowModel m_listedAlerts;

    TrashUsage m_trash;
    int m_trashRequested = 0;
    quint64 m_trashGeneration = 0;
    quint64 m_trashApplied = 0;
    bool m_isEmptying = false;
    EmptyTrashConfirmation *m_emptyConfirmation = nullptr;
    int m_emptyRuns = 0;
    LocalizedText m_feedback;
    QString m_feedbackKind;
    quint64 m_feedbackSerial = 0;
    bool m_pinned = false;
    bool m_compact = false;
};
