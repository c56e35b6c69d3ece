// A settled run's finalisation: its fallback report from the health summary,
// and for a completed run the review-summary agent that writes the opener.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"
#include "agents/pty/stage_spawn_params.h"
#include "records/review/finding.h"
#include "records/review/review.h"
#include "store/state/state.h"

namespace korvane::review_agents {

// Once per run: a completed, failed or cancelled run without a report gets the
// fallback report; a completed one then gets its summariser. Anything else is
// left alone. Problems are warnings, never returned. Takes reviews_store_mutex
// itself, so a caller must not hold it.
void finalize_review_run(const platform::AppHandlePtr& app, const std::filesystem::path& root,
                         std::string_view review_id);

// The summariser's launch values for the run (the MCP binding is the caller's).
pty::StageSpawnParams summariser_launch(const std::filesystem::path& root, const records::Review& run,
                                        const std::vector<records::Finding>& findings);

}  // namespace korvane::review_agents
