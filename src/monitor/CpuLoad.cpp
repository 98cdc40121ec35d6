/*
 * Subtracts the previous tick reading from the current one and returns the busy share of the ticks
 * between them.
 */
#include "monitor/CpuLoad.h"

#include <algorithm>

double CpuLoad::update(const std::optional<CpuTimes> &times)
{
    if (!times)
        return 0;
    const std::optional<CpuTimes> previous = m_previous;
    // Stored before the sums are compared, so a reading that went backwards still becomes the next
    // base.
    m_previous = times;
    if (!previous)
        return 0;
    const CpuTimes &now = *times;
    if (now.user < previous->user || now.nice < previous->nice || now.system < previous->system
        || now.idle < previous->idle)
        return 0;
    const double user = double(now.user - previous->user);
    const double system = double(now.system - previous->system);
    const double nice = double(now.nice - previous->nice);
    const double idle = double(now.idle - previous->idle);
    // Deltas of 30, 10 and 0 against 60 idle give 40 / 100 = 0.4.
    const double busy = user + system + nice;
    const double total = busy + idle;
    if (!(total > 0))
        return 0;
    return std::clamp(busy / total, 0.0, 1.0);
}
