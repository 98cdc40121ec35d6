/*
 * Hands one-shot work to a replacement scheduler kept in a file-level variable, or to
 * QTimer::singleShot while that variable is empty.
 */
#include "platform/Timers.h"

#include <QTimer>

namespace {
Timers::Scheduler scheduler;
} // namespace

namespace Timers {

void singleShot(int ms, QObject *context, std::function<void()> work)
{
    if (scheduler) {
        scheduler(ms, context, std::move(work));
        return;
    }
    QTimer::singleShot(ms, context, std::move(work));
}

void setScheduler(Scheduler replacement) { scheduler = std::move(replacement); }

} // namespace Timers
