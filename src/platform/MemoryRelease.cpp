#include "platform/MemoryRelease.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

std::atomic_bool pending{false};
std::atomic_int trims{0};
// Long enough for a finished scan's last results to be handed over and the old ones freed.
constexpr int delayMs = 250;

void trimPending()
{
    pending.store(false);
    MemoryRelease::now();
    ++trims;
}

} // namespace

namespace MemoryRelease {

bool now()
{
#if defined(__GLIBC__)
    return ::malloc_trim(0) != 0;
#else
    return false;
#endif
}

void soon()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        now();
        return;
    }
    if (pending.exchange(true))
        return;
    QMetaObject::invokeMethod(app, [] { QTimer::singleShot(delayMs, &trimPending); }, Qt::QueuedConnection);
}

int trimsDone()
{
    return trims.load();
}

} // namespace MemoryRelease
