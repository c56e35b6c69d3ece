// The log targets of the sync orchestrator: the loop and its steps, and the
// decisions of the pull cycle and auto-heal.
#pragma once

#include <string_view>

namespace korvane::sync {

inline constexpr std::string_view kOrchestratorTarget = "korvane_lib::sync::orchestrator";
inline constexpr std::string_view kAutoHealTarget = "korvane::sync::autoheal";

}  // namespace korvane::sync
