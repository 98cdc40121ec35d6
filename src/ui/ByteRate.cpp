/*
 * Passes the rate unchanged to byteRateText(), which does the formatting.
 */
#include "ui/ByteRate.h"

#include "settings/NumberText.h"

QString formatByteRate(double bytesPerSecond) { return byteRateText(bytesPerSecond); }
