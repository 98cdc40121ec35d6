#pragma once

#include <QString>

// A transfer rate as the network figures show it: byteRateText() of the settings'
// number texts, in the program's language ("34.7 MB/s", "34,7 MB/s").
QString formatByteRate(double bytesPerSecond);
