#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

// The user's folders that scans leave alone, as a walk reads and matches them; the
// store that the settings edit is ScanExclusions.
namespace ScanExclusionList {

// Where the list is kept in the user defaults.
inline constexpr QLatin1String defaultsKey{"app.scanExclusions"};

// Whether a path lies at or below one of the exclusions (one final "/" of an exclusion
// is ignored; an empty exclusion excludes nothing). Case-sensitive and textual. Pure;
// callable from any thread.
bool isExcluded(const QString &path, const QStringList &exclusions);
// The list as stored in the user defaults now (what a walk reads at its start).
QStringList stored();

} // namespace ScanExclusionList
