#pragma once

#include <QString>

// Numbers as the screens show them, in the program's language (the "app.language"
// choice, not the system's LANG): "4.05" in English is "4,05" in German. No digit
// grouping, so a figure reads the same beside a size or a rate. Every fraction shown
// on a screen goes through here, through byteCountText() or through the filling of a
// table text, so two figures of one panel never disagree on their decimal separator.

// `value` with exactly `decimals` decimals (0 to 20); "–" for a value that is not a number.
QString decimalText(double value, int decimals);
// The same with its sign always written ("+0,4", "-0,0" for a tiny negative value).
QString signedDecimalText(double value, int decimals);
// A rate in bytes per second in the decimal steps of the byte count: "34.7 MB/s" from
// 1,000,000, "12 KB/s" from 1000, else "812 B/s". Not a number reads as 0.
QString byteRateText(double bytesPerSecond);
// The decimal separator of the program's language.
QString decimalSeparator();
