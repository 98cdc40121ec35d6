#include "ui/ByteRate.h"

#include <cmath>

QString formatByteRate(double bytesPerSecond)
{
    // Same decimal steps as the byte-count text: 1 KB = 1000 bytes.
    constexpr double kilo = 1000.0;
    constexpr double mega = kilo * kilo;
    double rate = bytesPerSecond;
    if (std::isnan(rate))
        rate = 0;
    if (rate >= mega)
        return QString::asprintf("%.1f MB/s", rate / mega);
    if (rate >= kilo)
        return QString::asprintf("%.0f KB/s", rate / kilo);
    return QString::asprintf("%.0f B/s", rate);
}
