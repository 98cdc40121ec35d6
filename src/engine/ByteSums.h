#pragma once

#include <QtGlobal>

#include <limits>

// Byte totals that stop at the largest figure instead of wrapping round: a sum of
// outside sizes (a sparse file's claimed length, a damaged record) never turns negative.
inline qint64 saturatingAdd(qint64 a, qint64 b)
{
    if (b > 0 && a > std::numeric_limits<qint64>::max() - b)
        return std::numeric_limits<qint64>::max();
    if (b < 0 && a < std::numeric_limits<qint64>::min() - b)
        return std::numeric_limits<qint64>::min();
    return a + b;
}
