#pragma once

#include "engine/RemovalPlan.h"
#include "settings/LocalizedText.h"

#include <QString>
#include <QVariantMap>

// The question asked before a removal, built from its plan in the current language:
// how many items go which way and what they free, the names of the first few, what
// cannot be undone, and what is kept and why.
namespace RemovalQuestion {

// How many names the question shows before "and N more".
constexpr int shownNames = 3;

// "Remove 3 items?"
QString title(const RemovalPlan &plan);
// One line for each kind of step, then the names, then "This can't be undone." where
// something cannot be taken back, then the kept items with their reasons.
QString body(const RemovalPlan &plan);
// "report.pdf, clip.mov, notes and 4 more"; empty when nothing acts.
QString names(const RemovalPlan &plan);
// Why a step is refused ("has other names", "Firefox is running").
QString reason(const RemovalPlan::Step &step);
// The same kept as key and arguments, for a result shown after a change of language.
LocalizedText reasonText(const RemovalPlan::Step &step);

// For a screen: title, body, names, count (acting steps), bytes (freed), irreversible,
// refused (count).
QVariantMap forView(const RemovalPlan &plan);

} // namespace RemovalQuestion
