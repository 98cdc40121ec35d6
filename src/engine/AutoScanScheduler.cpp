/*
 * Repeats a check on a timer and, when a scan is due, runs it in the background and reports the
 * bytes found. start() calls check(), which starts m_scan and hands its future to a watcher; the
 * watcher's signal leads to finish(), which stores the time, emits the total and may call
 * notify(). m_running spans the whole path, so scans never overlap, and it is a plain bool because
 * the signal is delivered on the scheduler's own thread.
 */
#include "engine/AutoScanScheduler.h"

#include "engine/FileScanner.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "settings/AppSettings.h"
#include "settings/ByteCount.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QUuid>

namespace {
AutoScanScheduler *sharedScheduler = nullptr;
} // namespace

AutoScanScheduler &AutoScanScheduler::shared()
{
    if (!sharedScheduler)
        sharedScheduler = new AutoScanScheduler();
    return *sharedScheduler;
}

void AutoScanScheduler::resetShared()
{
    delete sharedScheduler;
    sharedScheduler = nullptr;
}

AutoScanScheduler::AutoScanScheduler(QObject *parent)
    : QObject(parent)
{
    setScanFunction({});
}

AutoScanScheduler::ScanFunction AutoScanScheduler::defaultScanFunction()
{
    return [](const std::optional<QSet<ScanCategory>> &categories) { return FileScanner::scan(categories); };
}

void AutoScanScheduler::setScanFunction(ScanFunction scan)
{
    // m_scan is never left empty, so check() can call it without a test.
    m_scan = scan ? std::move(scan) : defaultScanFunction();
}

void AutoScanScheduler::start()
{
    if (m_timer)
        return;
    check();
    m_timer = new QTimer(this);
    m_timer->setInterval(checkIntervalSeconds * 1000);
    connect(m_timer, &QTimer::timeout, this, &AutoScanScheduler::check);
    m_timer->start();
}

std::optional<QSet<ScanCategory>> AutoScanScheduler::categoriesFrom(const QStringList &rawValues)
{
    QSet<ScanCategory> categories;
    for (const QString &raw : rawValues)
        if (const auto category = ScanCategory::fromRawValue(raw))
            categories.insert(*category);
    if (categories.isEmpty())
        return std::nullopt;
    return categories;
}

void AutoScanScheduler::check()
{
    AppSettings &settings = AppSettings::shared();
    if (!settings.scheduledScanEnabled() || m_running)
        return;
    // Every stored value other than "daily" counts as weekly.
    const qint64 interval = settings.scheduledScanFrequency() == QLatin1String("daily") ? dailySeconds : weeklySeconds;
    const QDateTime last = settings.lastScheduledScan();
    if (last.isValid()) {
        const qint64 elapsed = last.secsTo(Clock::now());
        // A last scan "in the future" (the clock was set back, or a damaged value)
        // would otherwise block every scan until that day: it counts as due.
        if (elapsed >= 0 && elapsed < interval)
            return;
    }

    m_running = true;
    const QFuture<QList<ScanItem>> future = m_scan(categoriesFrom(settings.scheduledCategories()));
    auto *watcher = new QFutureWatcher<QList<ScanItem>>(this);
    // Connected before setFuture() so that a scan that ends at once is not missed. The watcher is
    // released with deleteLater() because its own signal is still running.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const QFuture<QList<ScanItem>> done = watcher->future();
        watcher->deleteLater();
        // A scan that ends without a result (cancelled, failed) found nothing.
        finish(done.isValid() && done.resultCount() > 0 ? done.result() : QList<ScanItem>());
    });
    watcher->setFuture(future);
}

void AutoScanScheduler::finish(const QList<ScanItem> &items)
{
    qint64 total = 0;
    for (const ScanItem &item : items)
        total += std::max<qint64>(0, item.sizeBytes);
    // The time is stored and the flag cleared before the signal, so a slot that calls check()
    // finds no scan running. The next interval counts from the end of this scan, even if it found
    // nothing.
    AppSettings::shared().setLastScheduledScan(Clock::now());
    m_running = false;
    Q_EMIT scanFinished(total);
    // A total of exactly 1000000000 bytes stays silent.
    if (total > notifyAboveBytes)
        notify(total);
}

QString AutoScanScheduler::notificationBody(qint64 totalBytes)
{
    // Fixed English, like the title: the notification is not looked up in the table.
    return byteCountText(totalBytes)
           + QStringLiteral(" can be cleaned up. Open Brinmoor to review it \u2014 nothing is deleted automatically.");
}

void AutoScanScheduler::notify(qint64 totalBytes)
{
    if (!AppSettings::shared().notificationsEnabled())
        return;
    UserNotification n;
    n.identifier = QStringLiteral("brinmoor.scheduled.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    n.title = QStringLiteral("Brinmoor found junk");
    n.body = notificationBody(totalBytes);
    n.playSound = true;
    NotificationCenter::shared().post(n);
}
