#pragma once

#include "menubar/KeyedRowModel.h"
#include "monitor/MonitorRecords.h"

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <functional>
#include <memory>

class ProcessHandle;

// "Top Consumers" at the foot of the detail panel: the busiest processes by CPU or
// by memory, each with a Quit button where quitting is allowed. Rows are keyed by
// pid and updated in place. A process is held (pidfd and start time) when it is
// listed, and only that very process is asked to quit, after the user confirmed.
class TopProcessList : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the monitor detail panel")

    // Rows: key (pid), pid, name (the shown name), usage, canQuit, quitHelp.
    Q_PROPERTY(KeyedRowModel *rows READ rows CONSTANT)
    // "cpu" or "memory".
    Q_PROPERTY(QString sort READ sort WRITE setSort NOTIFY sortChanged)
    // The quit waiting for the user's answer.
    Q_PROPERTY(bool confirming READ confirming NOTIFY confirmingChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY confirmingChanged)
    Q_PROPERTY(QString confirmMessage READ confirmMessage NOTIFY confirmingChanged)

public:
    static constexpr int shownLimit = 10;
    static constexpr int refreshDelayMs = 1200;

    struct Services
    {
        std::function<void()> refreshDetails;
        // Runs `work` after `ms` (also when the panel has closed by then).
        std::function<void(int ms, std::function<void()> work)> postDelayed;

        static Services production();
    };

    explicit TopProcessList(QObject *parent = nullptr);
    explicit TopProcessList(Services services, QObject *parent = nullptr);
    ~TopProcessList() override;

    // The published processes, largest first by `sort` ("memory" or else CPU), equal
    // ones in their published order; at most ten.
    static QList<TopProcess> shown(const QList<TopProcess> &published, const QString &sort);
    // "12.3%" by CPU; by memory "1.7 GB" from 0.1 GB, else whole megabytes, at least 1 MB.
    static QString usageText(const TopProcess &process, const QString &sort, qint64 memoryTotal);
    // The last component of a name given as a full path; any other name whole.
    static QString displayName(const QString &name);
    // Whether a Quit button may be offered at all: a pid from 2 up that is not this
    // program's, a known start time, and no kernel thread.
    static bool canQuit(const TopProcess &process, qint32 ownPid);

    void setProcesses(const QList<TopProcess> &published, qint64 memoryTotal);
    KeyedRowModel *rows() { return &m_rows; }
    QString sort() const { return m_sort; }
    void setSort(const QString &sort);
    bool confirming() const { return m_pendingPid != 0; }
    QString confirmTitle() const;
    QString confirmMessage() const;

    // The Quit button: asks the user first.
    Q_INVOKABLE void requestQuit(int pid);
    Q_INVOKABLE void confirmQuit();
    Q_INVOKABLE void cancelQuit();
    // Sends SIGTERM to the held process listed with `pid` and refreshes the details
    // 1.2 s later. False when the row may not be quit or the signal was not delivered
    // (gone, or its pid now names another process).
    bool quitProcess(qint32 pid);

Q_SIGNALS:
    void sortChanged();
    void confirmingChanged();

private:
    void rebuild();
    const TopProcess *shownRow(qint32 pid) const;

    Services m_services;
    KeyedRowModel m_rows;
    QList<TopProcess> m_published;
    QList<TopProcess> m_shown;
    qint64 m_memoryTotal = 0;
    QString m_sort = QStringLiteral("cpu");
    QHash<qint32, std::shared_ptr<ProcessHandle>> m_handles;
    qint32 m_pendingPid = 0;
    QString m_pendingName;
};
