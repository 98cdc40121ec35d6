#pragma once

#include "monitor/MonitorRecords.h"

#include <QFuture>
#include <QObject>
#include <functional>

// Freeing inactive memory, as the pop-up and the progress sheet both offer it: the
// page-cache purge runs as root off the main thread, and what came free is judged
// from a sample read wholly after the purge, never from one taken while the
// administrator's password prompt was open.
namespace MemoryPurge {

using NextSample = std::function<void(QObject *context, std::function<void(const SystemStats &)>)>;

// How long a fresh sample is waited for before the comparison is given up.
constexpr int freshSampleTimeoutMs = 6000;

// Writes dirty pages out, then drops the page cache with administrator rights; the exit
// status (0 when it worked, −1 when it could not start).
QFuture<int> run();

// Calls `done` with the first sample that was read wholly after this call (asking the
// shared monitor for one now). A sample already under way may have read memory before
// the purge, so it does not count.
void waitForFreshSample(QObject *context, std::function<void(const SystemStats &)> done);

// After a purge that ended with `status`: when it worked, waits for a fresh sample and
// records `before` minus its memory in use when that is a drop. A failed or cancelled
// purge records nothing.
void recordFreed(int status, qint64 before, const NextSample &nextSample,
                 const std::function<void(qint64 bytes)> &record);

} // namespace MemoryPurge
