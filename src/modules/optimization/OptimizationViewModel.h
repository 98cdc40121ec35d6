#pragma once

#include "engine/OptimizationItem.h"
#include "modules/optimization/MaintenanceTask.h"
#include "modules/optimization/OptimizationScanner.h"
#include "settings/LocalizedText.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QSet>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

// Everything the Optimization screen shows: the four lists of what starts with the
// session and what is busy now, the maintenance tasks with their last results, the
// user units put aside and the message of the last disable or restore. Lives on the
// main thread; readers, tasks, child processes and file moves run on worker threads
// and report back here.
class OptimizationViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")

    Q_PROPERTY(QVariantList agents READ agentsForView NOTIFY listsChanged)
    Q_PROPERTY(QVariantList consumers READ consumersForView NOTIFY listsChanged)
    Q_PROPERTY(QVariantList loginItems READ loginItemsForView NOTIFY listsChanged)
    Q_PROPERTY(QVariantList backgroundItems READ backgroundItemsForView NOTIFY listsChanged)
    Q_PROPERTY(int foundCount READ foundCount NOTIFY listsChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY hasScannedChanged)
    Q_PROPERTY(QString runningTask READ runningTaskText NOTIFY tasksChanged)
    Q_PROPERTY(QVariantMap taskResults READ taskResultsForView NOTIFY tasksChanged)
    Q_PROPERTY(QStringList failedTasks READ failedTaskList NOTIFY tasksChanged)
    Q_PROPERTY(QVariantList maintenanceTasks READ maintenanceTasksForView CONSTANT)
    // The tasks that cannot run on this system, by id, with the line that says why;
    // read with each scan. Their Run buttons are disabled.
    Q_PROPERTY(QVariantMap unavailableTasks READ unavailableTasksForView NOTIFY tasksChanged)
    Q_PROPERTY(QVariantList disabledItems READ disabledItemsForView NOTIFY disabledItemsChanged)
    Q_PROPERTY(QString feedback READ feedbackText NOTIFY feedbackChanged)
    Q_PROPERTY(bool hasFeedback READ hasFeedback NOTIFY feedbackChanged)
    Q_PROPERTY(bool feedbackIsFailure READ feedbackIsFailure NOTIFY feedbackChanged)
    Q_PROPERTY(QStringList busyIds READ busyIdList NOTIFY busyChanged)
    Q_PROPERTY(QString assistantSummary READ assistantSummary NOTIFY listsChanged)

public:
    // One thing put aside: a user unit kept in the DisabledLaunchItems folder (with the
    // timer, path or socket units of its name), or an autostart entry, moved into the
    // DisabledAutostart folder or hidden by a copy in the user's autostart folder.
    struct DisabledLaunchItem
    {
        enum class Kind { unit, autostart };
        QUuid id = QUuid::createUuid(); // new at every listing
        QString name;                   // the file name
        QString savedPath;              // where it lies now (a hidden entry: the hiding copy)
        QString originalPath;           // where a restore puts it: the user unit or autostart folder
        Kind kind = Kind::unit;
        QStringList companions;         // the units put aside with it, restored with it
        QString note;                   // what the row says of it; empty: nothing
    };

    // How the parts that reach outside are done; tests replace them.
    struct Services
    {
        std::function<QList<OptimizationItem>()> launchAgents;
        std::function<QList<OptimizationItem>()> heavyProcesses;
        std::function<QList<OptimizationItem>()> loginItems;
        std::function<QList<OptimizationItem>()> backgroundItems;
        std::function<OptimizationScanner::TaskOutcome(const MaintenanceTask &)> runTask;
        // Blocking, run with each scan: why each task that cannot run here cannot.
        std::function<QHash<QString, QString>()> unavailableTasks;
        // The four demo lists (agents, consumers, login items, background items).
        std::function<QList<QList<OptimizationItem>>()> demoItems;
    };

    // The scanner's readers and tasks, and the given demo lists.
    static Services defaultServices(std::function<QList<QList<OptimizationItem>>()> demoItems);

    explicit OptimizationViewModel(Services services, QObject *parent = nullptr);
    ~OptimizationViewModel() override;

    // Registers the factory with the main window (called once at start-up).
    static void registerModule(std::function<QList<QList<OptimizationItem>>()> demoItems);

    // The folder disabled units are kept in, inside the program's own folder.
    static QString disabledFolder();
    // The folder the user's own disabled autostart entries are kept in, inside the
    // program's own folder; its "written" folder keeps the bytes of each hiding copy
    // written into the user's autostart folder.
    static QString disabledAutostartFolder();

    const QList<OptimizationItem> &agents() const { return m_agents; }
    const QList<OptimizationItem> &consumers() const { return m_consumers; }
    const QList<OptimizationItem> &loginItems() const { return m_loginItems; }
    const QList<OptimizationItem> &backgroundItems() const { return m_backgroundItems; }
    bool isScanning() const { return m_isScanning; }
    bool hasScanned() const { return m_hasScanned; }
    std::optional<QString> runningTask() const { return m_runningTask; }
    // Each finished task's result line, in the current language.
    QHash<QString, QString> taskResults() const;
    const QSet<QString> &failedTasks() const { return m_failedTasks; }
    const QHash<QString, QString> &unavailableTasks() const { return m_unavailableTasks; }
    const QList<DisabledLaunchItem> &disabledItems() const { return m_disabledItems; }
    // The last disable's or restore's line, in the language in use.
    std::optional<QString> feedback() const;
    bool feedbackIsFailure() const { return m_feedbackFailed; }
    const QSet<QString> &busyIds() const { return m_busy; }
    int foundCount() const;
    QString assistantSummary() const;

    // Refills the four lists in the background; a newer scan's lists win.
    Q_INVOKABLE void scan();
    // Lists the DisabledLaunchItems folder.
    Q_INVOKABLE void loadDisabled();
    // Runs the task in the background unless a task runs already or the task cannot
    // run on this system.
    Q_INVOKABLE void runTask(const QString &taskId);
    // Puts aside what the row with this id starts: a unit row's unit is stopped and
    // moved aside with the timer, path or socket units of its name; a login row's
    // autostart entry is moved aside when it is the user's own, and hidden by a copy
    // with Hidden=true in the user's autostart folder when the system's entry (also
    // one the user's own stood over) would start in its place.
    Q_INVOKABLE void disable(const QString &itemId);
    // Puts the disabled item with this id back as it was and rescans. A hiding copy is
    // removed only while it holds exactly what was written.
    Q_INVOKABLE void restore(const QString &disabledId);
    // Opens the autostart folder (else its parent) in the file manager.
    Q_INVOKABLE void openLoginItemsSettings();
    Q_INVOKABLE void reveal(const QString &path);

    // For the screen.
    QVariantList agentsForView() const;
    QVariantList consumersForView() const;
    QVariantList loginItemsForView() const;
    QVariantList backgroundItemsForView() const;
    QString runningTaskText() const { return m_runningTask.value_or(QString()); }
    QVariantMap taskResultsForView() const;
    QStringList failedTaskList() const;
    QVariantMap unavailableTasksForView() const;
    static QVariantList maintenanceTasksForView();
    QVariantList disabledItemsForView() const;
    QString feedbackText() const { return feedback().value_or(QString()); }
    bool hasFeedback() const { return m_feedback.has_value(); }
    QStringList busyIdList() const;

    // Tests: the background work still under way has ended.
    bool isIdle() const;

Q_SIGNALS:
    void listsChanged();
    void isScanningChanged();
    void hasScannedChanged();
    void tasksChanged();
    void disabledItemsChanged();
    void feedbackChanged();
    void busyChanged();
    // A disable or restore has ended (after feedback and the lists were updated).
    void moveFinished();

private:
    struct ScanLists;
    bool demoMode() const;
    void applyDemo();
    void setLists(QList<OptimizationItem> agents, QList<OptimizationItem> consumers,
                  QList<OptimizationItem> loginItems, QList<OptimizationItem> backgroundItems);
    void setScanning(bool scanning);
    void setFeedback(const LocalizedText &text, bool failed);
    void setBusy(const QString &id, bool busy);

    Services m_services;
    QList<OptimizationItem> m_agents;
    QList<OptimizationItem> m_consumers;
    QList<OptimizationItem> m_loginItems;
    QList<OptimizationItem> m_backgroundItems;
    bool m_isScanning = false;
    bool m_hasScanned = false;
    std::optional<QString> m_runningTask;
    QHash<QString, OptimizationScanner::TaskOutcome> m_taskResults;
    QString m_language; // the language the lists were read in
    QSet<QString> m_failedTasks;
    QHash<QString, QString> m_unavailableTasks;
    QList<DisabledLaunchItem> m_disabledItems;
    std::optional<LocalizedText> m_feedback;
    bool m_feedbackFailed = false;
    QSet<QString> m_busy;
    quint64 m_scanGeneration = 0;
    int m_pending = 0; // background jobs not yet reported back
};
