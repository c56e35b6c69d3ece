// The fixed words of the review planner: its role, its event, the texts the
// builder reads when a planner run fails, and the tools its agent may not use.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace korvane::review_planner {

// The agent role, its stage and its document's name alike.
inline constexpr std::string_view kReviewPlannerRole = "review-planner";

inline constexpr std::string_view kReviewPlanChangedEvent = "korvane:review-plan-changed";

inline constexpr std::string_view kEmptyReviewRequest = "A review request cannot be empty.";
inline constexpr std::string_view kPlannerEndedWithoutPlan =
    "The review planner ended without producing a plan. Try again.";
inline constexpr std::string_view kPlannerDidNotFinish = "The review planner did not finish in time. Try again.";

// A planner only classifies a request: a few turns are enough.
inline constexpr std::uint32_t kPlannerMaxTurns = 12;

// It reads no code and changes nothing: no editing, shell or web tools.
inline constexpr std::array<std::string_view, 7> kPlannerDeniedTools{"Edit",      "Write",     "NotebookEdit", "Bash",
                                                                     "MultiEdit", "WebSearch", "WebFetch"};

}  // namespace korvane::review_planner
