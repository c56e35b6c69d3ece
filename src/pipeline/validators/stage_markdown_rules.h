// The rules a stage section of task.md must meet before a tool stores it: the
// scope's framing sections and phase plan, the verification checklists of
// design and architecture phases, the review's verdict and headline list, the
// release notes. Other stages pass unchecked.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "pipeline/validators/rule_violation.h"

namespace korvane::validators {

enum class NeedsArchitecture { yes, no, unknown };

// The task's `needsArchitecture` flag as the rules take it: unset is unknown.
NeedsArchitecture needs_architecture_from(const std::optional<bool>& flag);

struct StageCheckContext {
  // The numbers declared under "## Implementation Phases" of task.md; none when it declares none.
  std::optional<std::vector<std::uint32_t>> scope_phase_numbers;
  NeedsArchitecture needs_architecture = NeedsArchitecture::unknown;
};

// The stage is compared exactly; an unknown stage passes.
Violations validate_stage_markdown(std::string_view stage, std::string_view content, const StageCheckContext& context);

// Runs one evaluation so that an internal fault (a throw from checked access)
// gives the single `validator_panic` violation instead of escaping; what the
// evaluation collected before the fault is dropped. A seam for tests as well.
Violations guard_stage_evaluation(const std::function<Violations()>& evaluation);

}  // namespace korvane::validators
