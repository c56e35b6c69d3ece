// Project set-up: one sign-in check, then the operational-rules run (or the
// empty rule list of a project without instruction files), the project-profile
// run and the design-system run, started one after the other; the agents then
// work side by side, and a waiter starts the first curator run once the
// profile and the design system have settled.
#pragma once

#include <string>

#include "base/result.h"
#include "knowledge/curator/curator_launch.h"
#include "knowledge/extraction_runs/extraction_launch.h"
#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::project_setup {

// The profile run's session id. Errors: the open project's, and the profile
// run's (then neither the design-system run nor the waiter starts).
Result<std::string> start_project_setup(
    const platform::AppHandlePtr& app, state::AppState& state,
    const extraction_runs::SigninProbe& probe = extraction_runs::probe_agent_cli,
    const curator::CuratorSigninProbe& curator_probe = curator::probe_agent_cli_signin);

}  // namespace korvane::project_setup
