// The project-knowledge refresh after a task is created: the operational
// rules when the instruction files changed or are a week old, then the project
// profile when the project's fingerprint changed or it is a week old, then the
// review curator's own staleness check. One pass on a thread of its own. A
// stale profile or map whose run failed is not started again on every task:
// each kind waits out its back-off (knowledge/project_knowledge/launch_backoff.h).
#pragma once

#include <filesystem>

#include "knowledge/curator/curator_launch.h"
#include "knowledge/extraction_runs/extraction_launch.h"
#include "platform/shell.h"
#include "knowledge/project_knowledge/launch_backoff.h"

namespace korvane::state {
class AppState;
}

namespace korvane::project_setup {

// The pass for the project at `root`, on the calling thread. It ends at once
// when another project is open by now: the runs it would start serve the
// open project only.
// The state's own launch gates hold the runs back.
void refresh_stale_project_knowledge(
    const platform::AppHandlePtr& app, state::AppState& state, const std::filesystem::path& root,
    const extraction_runs::SigninProbe& probe = extraction_runs::probe_agent_cli,
    const curator::CuratorSigninProbe& curator_probe = curator::probe_agent_cli_signin);
// The same with the given gates.
void refresh_stale_project_knowledge(const platform::AppHandlePtr& app, state::AppState& state,
                                     const std::filesystem::path& root, const extraction_runs::SigninProbe& probe,
                                     const curator::CuratorSigninProbe& curator_probe,
                                     project_knowledge::LaunchBackoff& profile_gate,
                                     project_knowledge::LaunchBackoff& curator_gate);

// The pass for the open project on a thread of its own; nothing without one.
void spawn_project_knowledge_refresh(const platform::AppHandlePtr& app, state::AppState& state);

}  // namespace korvane::project_setup
