// The project-level commands: open_project, switch_project, init_korvane,
// scan_repo, validate_repo_path, open_in_new_window.
#pragma once

#include "platform/shell.h"

namespace korvane::commands::project {

// Answers the commands above (the long ones on a worker), false for any other name.
bool dispatch_project_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                              platform::InvokeReply& reply);

}  // namespace korvane::commands::project
