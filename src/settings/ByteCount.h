#pragma once

#include <QString>

// The byte-count text of every screen: decimal units (1 KB = 1,000 bytes) as a
// file browser shows sizes; exactly 0 is "0 KB". Bytes below 1 KB show as
// "N bytes", kilobytes without decimals, megabytes with one, larger units with up to
// two; trailing zeros are dropped ("3 MB", "412.4 GB"). The decimal separator follows
// the current language.
QString byteCountText(qint64 bytes);
