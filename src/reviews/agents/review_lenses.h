// The lenses a review run is asked for, checked against the fixed family
// before anything of the run is touched.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace korvane::review_agents {

// Each entry trimmed, the first of each name kept in the given order. Errors:
// "A review run needs at least one lens. Pass one or more of: {family}." and
// "Unknown review lens '{name}'. It must be one of the fixed lenses: {family}."
// for the first kept name outside the family (case counts; a blank entry is the empty name).
Result<std::vector<std::string>> validate_review_lenses(const std::vector<std::string>& lenses);

}  // namespace korvane::review_agents
