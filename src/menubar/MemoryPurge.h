#pragma once

#include "settings/LocalizedText.h"

#include "monitor/MonitorRecords.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// Freeing memory, as the pop-up and the progress sheet both offer it: the page-cache
// purge runs as root off the main thread, and what came free is judged from a sample
// read wholly after the purge, never from one taken while the administrator's password
// prompt was open. What it frees is the kernel's cache of file data: the figure that
// changes is the page cache (Buffers + Cached), not the memory "in use", which never
// counts that cache.
namespace MemoryPurge {

using NextSample = std::function<void(QObject *context, std::function<void(const SystemStats &)>)>;

// How long a fresh sample is waited for before the comparison is given up.
constexpr int freshSampleTimeoutMs = 6000;

// Writes dirty pages out, then drops the page cache with administrator rights; the exit
// status (0 when it worked, −1 when it could not start).
QFuture<int> run();

// How a purge ended, from its exit status: 0 worked; pkexec ends with 126 when the
// prompt was dismissed, with 127 when no password agent answered; −1 when pkexec or
// the tool is missing.
enum class Outcome { worked, cancelled, unavailable, failed };
Outcome outcomeOf(int status);
// The result line for an outcome; for one that worked, with what the cache gave back
// when that was measured.
// Kept as its words: read in the language in use when shown.
LocalizedText resultText(Outcome outcome, std::optional<qint64> released = std::nullopt);

// Calls `done` with the first sample that was read wholly after this call (asking the
// shared monitor for one now). A sample already under way may have read memory before
// the purge, so it does not count.
void waitForFreshSample(QObject *context, std::function<void(const SystemStats &)> done);

// After a purge that ended with `status`: when it worked and the page cache was known
// before it (`cacheBefore`), waits for a fresh sample and, when the cache shrank,
// records what it gave back and hands it to `released`. A failed or cancelled purge
// records nothing.
void recordFreed(int status, std::optional<qint64> cacheBefore, const NextSample &nextSample,
                 const std::function<void(qint64 bytes)> &record,
                 const std::function<void(qint64 bytes)> &released = {});

} // namespace MemoryPurge
