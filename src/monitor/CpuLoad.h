#pragma once

#include "platform/SystemSources.h"

#include <optional>

// Turns the running processor tick sums into the share of time not spent idle
// since the previous reading.
class CpuLoad
{
public:
    // 0 for the first reading, for an unreadable one (the previous sums stay, so
    // the next good reading spans the gap), when no time passed, and when any sum
    // went backwards (a processor went offline); else busy / total in 0..1.
    double update(const std::optional<CpuTimes> &times);

private:
    std::optional<CpuTimes> m_previous;
};
