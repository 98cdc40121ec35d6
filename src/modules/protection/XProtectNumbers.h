#pragma once

#include <QStringView>

#include <limits>
#include <optional>

// Whole numbers as the rule reader meets them: the bounds a size comparison is checked
// against, and decimal text in jumps, sizes, counts and digest ranges.
namespace XProtect {

constexpr qint64 int64Max = std::numeric_limits<qint64>::max();
constexpr qint64 int64Min = std::numeric_limits<qint64>::min();

// A whole text of ASCII decimal digits, with an optional sign when allowed, that fits
// a signed 64-bit integer.
std::optional<qint64> decimal(QStringView text, bool allowSign);

} // namespace XProtect
