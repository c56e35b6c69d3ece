// What a retried stage agent is asked: the crashed agent's own prompt, and the
// builder's change request it was working on when it stopped, so the retry
// makes the requested changes instead of doing the stage again as new.
#pragma once

#include <cstdint>
#include <string_view>

#include "agents/pty/stage_spawn_params.h"

namespace korvane::state {
class AppState;
}

namespace korvane::pty {

// `params` with the task's pending change request of its stage added to the
// prompt; unchanged when there is none, when the prompt holds it already (an
// earlier retry added it, or the stage's own prompt carried it), or when the
// task's state cannot be read.
StageSpawnParams retry_params_with_pending_request(state::AppState& state, const StageSpawnParams& params,
                                                   std::uint32_t exit_code);

// The block that carries the request into the prompt.
std::string pending_request_block(std::string_view feedback, std::uint32_t exit_code);

}  // namespace korvane::pty
