// The rules the architecture stage's two intel passes must meet before they are
// stored and rendered: "decisions" (open questions with two options each) and
// "full" (summary, optional diagram, scorecard tiles, detailed phases).
#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "pipeline/validators/rule_violation.h"

namespace korvane::validators {

// `payload` is the submitted object; unknown keys are ignored. Any pass other
// than "decisions" or "full" gives `arch_intel_invalid_pass` alone.
Violations validate_architecture_intel(std::string_view pass, const nlohmann::json& payload);

}  // namespace korvane::validators
