#pragma once

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>
#include <QVariantList>

class UserDefaults;

// One day of the freed-bytes chart.
struct DayBytes
{
    QString label; // the narrow weekday symbol in the current language
    qint64 bytes = 0;
};

// The running totals of what the user has cleaned, kept in the "stats." user
// defaults. Every finished cleanup is reported here once; it also goes to the
// history log.
class ProgressTracker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(qint64 totalFreed READ totalFreed NOTIFY totalFreedChanged)
    Q_PROPERTY(qint64 monthFreed READ monthFreed NOTIFY monthFreedChanged)
    Q_PROPERTY(qint64 itemsRemoved READ itemsRemoved NOTIFY itemsRemovedChanged)
    Q_PROPERTY(qint64 ramFreed READ ramFreed NOTIFY ramFreedChanged)
    Q_PROPERTY(qint64 sessions READ sessions NOTIFY sessionsChanged)
    Q_PROPERTY(QDateTime lastCleanup READ lastCleanup NOTIFY lastCleanupChanged)
    Q_PROPERTY(qint64 baselineFree READ baselineFree NOTIFY baselineFreeChanged)
    Q_PROPERTY(QVariantMap dailyFreed READ dailyFreedMap NOTIFY dailyFreedChanged)

public:
    static ProgressTracker &shared();
    static ProgressTracker *create(QQmlEngine *, QJSEngine *);
    // Tests only: the next use creates the tracker anew from the stored values.
    static void resetShared();

    qint64 totalFreed() const { return m_totalFreed; }
    // The sum of the days of the current calendar month, as of now.
    qint64 monthFreed() const;
    qint64 itemsRemoved() const { return m_itemsRemoved; }
    qint64 ramFreed() const { return m_ramFreed; }
    qint64 sessions() const { return m_sessions; }
    // Invalid when no cleanup was recorded.
    QDateTime lastCleanup() const { return m_lastCleanup; }
    qint64 baselineFree() const { return m_baselineFree; }
    const QMap<QString, qint64> &dailyFreed() const { return m_dailyFreed; }
    QVariantMap dailyFreedMap() const;

    // One finished cleanup; nothing happens when both figures are below 1. `freed` is
    // what the disk gets back: allocated sizes (st_blocks, trashAllocatedSize), counted
    // once, so an item counted when it went to the Trash is not counted again when the
    // Trash is emptied.
    Q_INVOKABLE void record(qint64 freed, qint64 items);
    // The same for a clean that moved its items to the Trash under `trashLabel`: the
    // undo store keeps the figures with the clean's batch, so that an undo takes back
    // out what it restored and emptying the Trash does not count those items again.
    void record(qint64 freed, qint64 items, const QString &trashLabel);
    // An undo put back `items` items of `freed` bytes of a clean counted at `counted`:
    // they leave the totals and that day's figure (none goes below 0); the cleanup
    // count and the time of the last cleanup stay.
    void takeBack(qint64 freed, qint64 items, const QDateTime &counted);
    // Items already counted left the disk (the Trash was emptied of them): the free
    // space moved though no total does.
    void noteSpaceReturned();
    // One memory action; nothing happens below 1 byte.
    Q_INVOKABLE void recordRAM(qint64 freed);
    // Free bytes of the home volume now minus the baseline; negative when fuller.
    Q_INVOKABLE qint64 lighterBytes() const;
    // The last `days` days, oldest first, today last.
    QList<DayBytes> dailySeries(int days) const;
    // The same for QML: objects with "label" and "bytes".
    Q_INVOKABLE QVariantList dailySeriesList(int days) const;

    static QString dayKey(const QDateTime &when);
    static QString monthKey(const QDateTime &when);

public Q_SLOTS:
    // Called at each local midnight: a new month shows its own (empty) total.
    void updateMonth();

Q_SIGNALS:
    void totalFreedChanged();
    void monthFreedChanged();
    void itemsRemovedChanged();
    void ramFreedChanged();
    void sessionsChanged();
    void lastCleanupChanged();
    void baselineFreeChanged();
    void dailyFreedChanged();
    // A cleanup or an undo was recorded, or counted items left the disk: what the
    // volume holds has changed (the volume's figures are read again).
    void diskSpaceChanged();

private:
    ProgressTracker();
    void save();
    // The totals as stored now.
    void reloadStored();
    qint64 monthSum(const QString &month) const;
    void armMidnightTimer();

    UserDefaults &m_defaults;
    qint64 m_totalFreed = 0;
    qint64 m_itemsRemoved = 0;
    qint64 m_ramFreed = 0;
    qint64 m_sessions = 0;
    QDateTime m_lastCleanup;
    qint64 m_baselineFree = 0;
    QMap<QString, qint64> m_dailyFreed;
    QString m_shownMonth;     // the month of the last published monthFreed
    qint64 m_shownMonthFreed = 0;
    QTimer m_midnight;
};
