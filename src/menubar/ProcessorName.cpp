/*
 * Picks the machine's name and keeps the future of that lookup, guarded by a mutex, for later
 * callers.
 */
#include "menubar/ProcessorName.h"

#include "platform/MachineName.h"

#include <QMutex>
#include <QtConcurrent>

namespace ProcessorName {

namespace {
QMutex cacheMutex;
std::optional<QFuture<std::optional<QString>>> cache;
} // namespace

std::optional<QString> read(MachineName &source)
{
    if (auto processor = source.processorName(); processor && !processor->trimmed().isEmpty())
        return processor->trimmed();
    if (auto computer = source.computerName(); computer && !computer->trimmed().isEmpty())
        return computer->trimmed();
    return std::nullopt;
}

QFuture<std::optional<QString>> shared()
{
    QMutexLocker lock(&cacheMutex);
    // Tested under the lock, so two first callers cannot both start a read.
    if (!cache)
        cache = QtConcurrent::run([] { return read(MachineName::shared()); });
    return *cache;
}

void resetShared()
{
    QMutexLocker lock(&cacheMutex);
    // Waits so that no earlier read is still running when the next one starts.
    if (cache)
        cache->waitForFinished();
    cache.reset();
}

} // namespace ProcessorName
