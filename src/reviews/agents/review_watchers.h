// The monitors of a review run's agents: one per lens agent and one per
// summariser. Each keeps the project root it was started for, so switching
// projects never leaves the old project's reviewers unwatched, and each reads
// its poll period (and the lens agent's time limit) when it starts.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"
#include "platform/shell.h"

namespace korvane::review_agents {

// watch_review_leg: while the lens's leg is pending or running and its agent
// lives, polls on. A leg that has ended (or a run or leg that is gone) stops
// the agent if it still runs and unregisters the lens. An agent that died with
// its leg open, or that is still live at the leg's time limit (it is stopped
// first), fails the leg, finalises the run and unregisters the lens. A runs
// file that cannot be read is tried again at the next poll.
Result<void> start_review_leg_watcher(const platform::AppHandlePtr& app, std::filesystem::path root,
                                      std::string review_id, std::string lens, std::string session_id);

// watch_review_summariser: stops the summariser once the run holds the
// agent's report; ends when its session has ended (the fallback report stays).
Result<void> start_review_summariser_watcher(const platform::AppHandlePtr& app, std::filesystem::path root,
                                             std::string review_id, std::string session_id);

}  // namespace korvane::review_agents
