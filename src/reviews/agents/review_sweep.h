// The sweep that list_reviews runs before it lists: runs left running whose
// agents this device no longer has (after a restart, say) get their open legs
// failed and are finalised. Runs that another device started are its own to
// settle and are left alone.
#pragma once

#include <filesystem>

#include "platform/shell.h"
#include "store/state/state.h"

namespace korvane::review_agents {

// Problems become warnings; nothing is returned.
void sweep_stale_review_runs(const platform::AppHandlePtr& app, state::AppState& state,
                             const std::filesystem::path& root);

}  // namespace korvane::review_agents
