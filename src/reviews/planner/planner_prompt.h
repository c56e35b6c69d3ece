// The first message of a review planner agent: the builder's request quoted,
// where its working context comes from, and how to submit the one plan.
#pragma once

#include <string>
#include <string_view>

namespace korvane::review_planner {

// `request` as given (untrimmed), each of its lines after the first kept as it
// is; `plan_id` is the id the agent must echo in its plan.
std::string review_planner_prompt(std::string_view request, std::string_view plan_id);

}  // namespace korvane::review_planner
