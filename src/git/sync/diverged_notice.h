// What the builder is told when a pull or a sync they asked for meets a base
// branch that has diverged from origin: the pull only fast-forwards, so nothing
// was merged, and a push would be refused until the histories are reconciled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::sync {

// The toast for the request `reason` ("trigger_pull", "trigger_sync") that left
// `base` diverged, `ahead` and `behind` commits apart; none for a request the
// builder did not make (a scheduled poll, a pull before a push).
std::optional<std::string> diverged_request_notice(std::string_view reason, std::string_view base, std::uint32_t ahead,
                                                   std::uint32_t behind);

}  // namespace korvane::sync
