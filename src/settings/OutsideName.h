#pragma once

#include <QString>

// A name that comes from outside the program (an add-on's manifest, a file's name, a
// record another program wrote) as it may be shown: control and format characters
// (ESC, bidirectional overrides such as U+202E, zero-width marks), line and paragraph
// separators and lone surrogates taken out, runs of white space made one space, and
// cut at `maximumLength` characters (never inside a surrogate pair), trimmed.
namespace OutsideName {

inline constexpr int defaultMaximumLength = 200;

QString clean(const QString &raw, int maximumLength = defaultMaximumLength);

} // namespace OutsideName
