#include "menubar/MemoryPurge.h"

#include "engine/CommandRunners.h"
#include "monitor/SystemMonitor.h"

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
    auto remaining = std::make_shared<int>(monitor.isSampling() ? 2 : 1);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&monitor, &SystemMonitor::sampled, context,
                                   [remaining, connection, done](const SystemStats &stats) {
                                       if (--*remaining > 0)
                                           return;
                                       QObject::disconnect(*connection);
                                       done(stats);
                                   });
    QTimer::singleShot(freshSampleTimeoutMs, context, [connection] { QObject::disconnect(*connection); });
    if (!monitor.isSampling())
        monitor.tick();
}

void recordFreed(int status, qint64 before, const NextSample &nextSample, const std::function<void(qint64)> &record)
{
    if (status != 0 || !nextSample || !record)
        return;
    nextSample(QCoreApplication::instance(), [record, before](const SystemStats &fresh) {
        if (fresh.memoryTotal > 0 && fresh.memoryUsed < before)
            record(before - fresh.memoryUsed);
    });
}

} // namespace MemoryPurge
