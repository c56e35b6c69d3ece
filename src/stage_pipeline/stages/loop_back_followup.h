// What follows a loop-back the builder caused: the front end hears of it and
// the implementer starts at once.
#pragma once

#include <string_view>

#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::stages {

// "korvane:looped-back" from `from_stage` to implementation, the builder as actor.
void emit_user_loop_back(const platform::AppHandlePtr& app, std::string_view task_id,
                         std::string_view from_stage, std::string_view reason);

// Starts the implementer; a failed start is only logged, with `warning`.
void start_implementer(const platform::AppHandlePtr& app, state::AppState& state,
                       std::string_view task_id, std::string_view warning);

}  // namespace korvane::stages
