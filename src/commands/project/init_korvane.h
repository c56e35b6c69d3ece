// Turning a folder into a project: .korvane/ with its scaffold, README,
// repository description and first profile, then the folder made the open
// project with its agent CLI prepared.
#pragma once

#include <string_view>

#include "base/result.h"
#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands::project {

// Errors: worktree::project_folder_of's refusal of a .korvane that is a link
// (checked before anything is made), "Failed to create .korvane/: …", the
// scaffold's error, the state's repo-path errors. Everything else is best effort. Takes the project open lock.
Result<void> init_korvane(const platform::AppHandlePtr& app, state::AppState& state, std::string_view path);

}  // namespace korvane::commands::project
