// The briefing a lens agent of a review run loads before it reads any code:
// the project's profile, house rules and memory, the prior open findings it
// re-validates first, the older unanchored ones it must not re-validate, and
// the findings a person suppressed, which it must never raise again.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "records/review/review.h"
#include "pipeline/stage_pipeline/review_scope/review_scope.h"

namespace korvane::state {
class AppState;
}

namespace korvane::reviews {

// Whether a finding's file lies in the resolved scope: every file for the whole
// repository, else a file (trimmed, "\" read as "/") equal to or below one of
// the scope's paths. A scope without paths holds none.
bool finding_in_resolved_scope(std::string_view file, const stage_pipeline::ResolvedReviewScope& scope);

// The briefing text, its sections joined by one blank line. Fails only when
// findings.jsonl or reviews.jsonl cannot be read; a missing profile, house
// rules or memory only leave their section out (memory: a placeholder). The
// memory read is recorded as the run's, counted as the state's. Reads without a lock.
Result<std::string> build_review_run_context(state::AppState& state, const std::filesystem::path& root,
                                             const records::Review& run,
                                             const stage_pipeline::ResolvedReviewScope& scope,
                                             const std::optional<std::string>& lens);

}  // namespace korvane::reviews
