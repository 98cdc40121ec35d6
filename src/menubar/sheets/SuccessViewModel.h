#pragma once

#include "menubar/KeyedRowModel.h"
#include "menubar/MemoryPurge.h"
#include "menubar/sheets/SuccessRules.h"
#include "monitor/MonitorRecords.h"

#include <QFuture>
#include <QObject>
#include <QQmlEngine>
#include <functional>

// The progress sheet: what the cleanups achieved (six tiles, the freed bytes of the
// last 14 days), the undo of the newest batch moved to the Trash and up to three
// suggestions for the next step. It holds nothing of its own: every figure is built
// again from the statistics, the undo log and the monitor's sample whenever one of
// them changes.
class SuccessViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString subtitle READ subtitle NOTIFY figuresChanged)
    Q_PROPERTY(KeyedRowModel *tiles READ tiles CONSTANT)
    Q_PROPERTY(bool chartHasData READ chartHasData NOTIFY figuresChanged)
    Q_PROPERTY(KeyedRowModel *bars READ bars CONSTANT)
    Q_PROPERTY(bool hasUndo READ hasUndo NOTIFY figuresChanged)
    Q_PROPERTY(QString undoSummary READ undoSummary NOTIFY figuresChanged)
    // The result of the last undo, naming the operation it acted on; "" before any.
    Q_PROPERTY(QString undoMessage READ undoMessage NOTIFY undoMessageChanged)
    Q_PROPERTY(KeyedRowModel *recommendations READ recommendations CONSTANT)
    // The result of the last Free RAM run, shown under the suggestions; "" for none.
    Q_PROPERTY(QString memoryResult READ memoryResult NOTIFY memoryResultChanged)

public:
    struct Services
    {
        // The page-cache purge as root: its exit status (0 when it worked).
        std::function<QFuture<int>()> purgeMemory;
        MemoryPurge::NextSample nextSample;
        std::function<void(qint64 bytes)> recordMemoryFreed;
        std::function<void(Module module)> openModule; // through the router
        std::function<void()> startMonitoring;

        static Services production();
    };

    explicit SuccessViewModel(QObject *parent = nullptr);
    explicit SuccessViewModel(Services services, QObject *parent = nullptr);

    // The monitor's sample; in the program it follows the shared monitor.
    void setSample(const SystemStats &stats);

    QString subtitle() const { return m_subtitle; }
    KeyedRowModel *tiles() { return &m_tiles; }
    bool chartHasData() const { return m_chart.hasData; }
    const SuccessRules::Chart &chart() const { return m_chart; }
    KeyedRowModel *bars() { return &m_bars; }
    bool hasUndo() const { return !m_undoSummary.isEmpty(); }
    QString undoSummary() const { return m_undoSummary; }
    QString undoMessage() const;
    KeyedRowModel *recommendations() { return &m_recommendations; }
    const QList<SuccessRules::Recommendation> &recommendationList() const { return m_recommendationList; }
    // In the language in use, also for a result that came before a change of language.
    QString memoryResult() const { return m_memoryResult.text(); }

    // The sheet is shown: sampling starts (when it is not running yet).
    Q_INVOKABLE void appeared();
    // Rebuilds every figure from the stores (also after a language change).
    Q_INVOKABLE void refresh();
    // Puts the newest operation's items back; the banner then shows the next older one.
    Q_INVOKABLE void undo();
    // Runs the suggestion of this kind: opens its module and closes the sheet, or frees
    // memory and leaves the sheet open.
    Q_INVOKABLE void perform(const QString &kind);
    Q_INVOKABLE void done();

Q_SIGNALS:
    void figuresChanged();
    void memoryResultChanged();
    void undoMessageChanged();
    void dismissRequested();

private:
    void freeMemory();

    Services m_services;
    SystemStats m_stats;
    QString m_subtitle;
    SuccessRules::Chart m_chart;
    QString m_undoSummary;
    bool m_undoShown = false; // an undo finished while this sheet lived
    QList<SuccessRules::Recommendation> m_recommendationList;
    LocalizedText m_memoryResult;
    KeyedRowModel m_tiles;
    KeyedRowModel m_bars;
    KeyedRowModel m_recommendations;
};
