/*
 * Supplies the current time from a replaceable function, or from the system clock when none is
 * set.
 */
#include "platform/Clock.h"

#include <QMutex>

namespace {
QMutex clockMutex;
std::function<QDateTime()> clockSource;
} // namespace

namespace Clock {

QDateTime now()
{
    // The mutex stays held while the source runs, so a source that calls now() or setSource()
    // would deadlock.
    QMutexLocker lock(&clockMutex);
    if (clockSource)
        return clockSource();
    return QDateTime::currentDateTime();
}

qint64 nowMSecs() { return now().toMSecsSinceEpoch(); }

void setSource(std::function<QDateTime()> source)
{
    QMutexLocker lock(&clockMutex);
    clockSource = std::move(source);
}

} // namespace Clock
