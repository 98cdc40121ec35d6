#pragma once

#include "engine/ScanModels.h"

#include <QFuture>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>
#include <optional>

// The scheduled background scan: when the user has switched it on, the chosen junk
// categories are scanned once a day or once a week, and a notification invites the
// user to review more than one gigabyte of junk. Nothing is ever removed here; the
// found items are summed and dropped. Lives on the main thread.
class AutoScanScheduler : public QObject
{
    Q_OBJECT

public:
    // Scans the given categories (absent: all of them) off the main thread.
    using ScanFunction = std::function<QFuture<QList<ScanItem>>(const std::optional<QSet<ScanCategory>> &)>;

    static constexpr int checkIntervalSeconds = 1800;
    static constexpr qint64 dailySeconds = 86400;
    static constexpr qint64 weeklySeconds = 604800;
    static constexpr qint64 notifyAboveBytes = 1000000000;

    static AutoScanScheduler &shared();
    // Tests only: the next use creates a fresh scheduler.
    static void resetShared();

    // Checks at once, then every 1800 seconds for the life of the process. Later calls
    // do nothing.
    void start();
    // Starts a scan when scheduled scans are on, none is running and one is due.
    void check();
    // Posts the "found junk" notification for a total, when notifications are on.
    void notify(qint64 totalBytes);

    bool isStarted() const { return m_timer != nullptr; }
    bool isRunning() const { return m_running; }
    // The check timer, once started (tests read its interval and fire it).
    QTimer *timer() const { return m_timer; }

    // Replaces the scan (tests); an empty function restores the junk-category scanner.
    void setScanFunction(ScanFunction scan);
    // The categories a scan takes from the stored raw values: unknown ones are dropped;
    // none left means every category (absent).
    static std::optional<QSet<ScanCategory>> categoriesFrom(const QStringList &rawValues);
    // The notification's body for a total.
    static QString notificationBody(qint64 totalBytes);

Q_SIGNALS:
    // A scheduled scan has ended and its time is stored (before any notification).
    void scanFinished(qint64 totalBytes);

private:
    explicit AutoScanScheduler(QObject *parent = nullptr);
    static ScanFunction defaultScanFunction();
    void finish(const QList<ScanItem> &items);

    QTimer *m_timer = nullptr;
    bool m_running = false;
    ScanFunction m_scan;
};
