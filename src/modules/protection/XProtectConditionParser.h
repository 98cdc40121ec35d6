#pragma once

#include "modules/protection/XProtect.h"

#include <optional>

// A rule as written to a rule Brinmoor evaluates: its strings to byte patterns, its
// condition read clause by clause (digests, size bounds, file types, string groups);
// none when anything of it is outside that subset.
namespace XProtect {

struct RuleText;

std::optional<Rule> ruleFrom(const RuleText &written);

} // namespace XProtect
