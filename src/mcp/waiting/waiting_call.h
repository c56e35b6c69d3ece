// What the three waiting tools share around a call: the application state
// (held weakly by the wait, since the pending map that keeps the wait alive
// lives in that state) and the checks before a wait can start.
#pragma once

#include <memory>
#include <string_view>

#include "mcp/tools/tool_handler.h"
#include "store/state/state.h"

namespace korvane::mcp {

inline constexpr std::string_view kNoRuntime = "No asynchronous runtime to wait on";

// The state of the call's application, or none after answering `done` with why.
inline std::shared_ptr<state::AppState> waiting_call_state(const WaitingToolCall& call, ToolDone& done) {
  if (call.runtime == nullptr) {
    done(fail(std::string(kNoRuntime)));
    return nullptr;
  }
  auto state = call.app ? call.app->state<state::AppState>() : nullptr;
  if (!state) done(fail(std::string(kNoApplicationState)));
  return state;
}

// Withdraws a pending entry through the state, when it still exists.
template <typename Withdraw>
void withdraw_pending(const std::weak_ptr<state::AppState>& weak, Withdraw&& withdraw) {
  if (auto state = weak.lock()) withdraw(*state);
}

}  // namespace korvane::mcp
