/*
 * Runs the page-cache purge in the background, puts its exit status into words and measures what
 * it released. run() yields the status, outcomeOf() and resultText() turn it into a line, and
 * recordFreed() compares the cache size from before with that of a later sample.
 * waitForFreshSample() is the usual source of that sample.
 */
#include "menubar/MemoryPurge.h"

#include "engine/CommandRunners.h"
#include "monitor/SystemMonitor.h"
#include "settings/ByteCount.h"
#include "settings/Localization.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtConcurrent>
#include <memory>

namespace MemoryPurge {

QFuture<int> run()
{
    return QtConcurrent::run([] {
        // Dirty pages are not dropped: write them out first (any user may sync).
        runShell({QStringLiteral("sync")}, 60);
        return runAdminShell(AdminTask::freeMemory);
    });
}

void waitForFreshSample(QObject *context, std::function<void(const SystemStats &)> done)
{
    SystemMonitor &monitor = SystemMonitor::shared();
    // With a sample under way the first signal takes the count from 2 to 1 and is ignored; the
    // second reaches 0 and is delivered.
    auto remaining = std::make_shared<int>(monitor.isSampling() ? 2 : 1);
    // Shared, so that the handler and the timeout can both end a connection that exists only after
    // connect() returns.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&monitor, &SystemMonitor::sampled, context,
                                   [remaining, connection, done](const SystemStats &stats) {
                                       if (--*remaining > 0)
                                           return;
                                       // Disconnecting first keeps `done` to a single call.
                                       QObject::disconnect(*connection);
                                       done(stats);
                                   });
    // After the timeout `done` is not called at all; the caller gets no notice.
    QTimer::singleShot(freshSampleTimeoutMs, context, [connection] { QObject::disconnect(*connection); });
    // Asked for after connecting, so the signal of this sample cannot be missed.
    if (!monitor.isSampling())
        monitor.tick();
}

Outcome outcomeOf(int status)
{
    switch (status) {
    case 0:
        return Outcome::worked;
    case 126:
        return Outcome::cancelled;
    case 127:
    case -1:
        return Outcome::unavailable;
    default:
        return Outcome::failed;
    }
}

LocalizedText resultText(Outcome outcome, std::optional<qint64> released)
{
    switch (outcome) {
    case Outcome::worked:
        if (released && *released > 0)
            return LocalizedText(QStringLiteral("mb.purge.released"), {LocalizedText::bytesArgument(*released)});
        return LocalizedText(QStringLiteral("mb.purge.done"));
    case Outcome::cancelled:
        return LocalizedText(QStringLiteral("mb.purge.cancelled"));
    case Outcome::unavailable:
        return LocalizedText(QStringLiteral("mb.purge.unavailable"));
    case Outcome::failed:
        break;
    }
    return LocalizedText(QStringLiteral("mb.purge.failed"));
}

void recordFreed(int status, std::optional<qint64> cacheBefore, const NextSample &nextSample,
                 const std::function<void(qint64)> &record, const std::function<void(qint64)> &released)
{
    if (status != 0 || !cacheBefore || !nextSample)
        return;
    // The application object is the context, so the wait does not depend on the panel or sheet
    // that began the purge.
    nextSample(QCoreApplication::instance(), [record, released, before = *cacheBefore](const SystemStats &fresh) {
        if (!fresh.memoryCache || *fresh.memoryCache >= before)
            return;
        // Only a shrunken cache gets here: 5000 bytes before and 3000 after give 2000.
        const qint64 bytes = before - *fresh.memoryCache;
        if (record)
            record(bytes);
        if (released)
            released(bytes);
    });
}

} // namespace MemoryPurge
