#pragma once

#include <QString>

// A transfer rate in bytes per second as the network figures show it, in decimal
// units like every byte count of the program: "%.1f MB/s" from 1,000,000, "%.0f KB/s"
// from 1000, else "%.0f B/s". The number is printf-formatted with a point in every
// language; a negative rate stays in bytes with its sign, and a rate that is not a
// number reads as 0.
QString formatByteRate(double bytesPerSecond);
