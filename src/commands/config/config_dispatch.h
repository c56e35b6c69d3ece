// The front end's configuration commands: read, reset and write config.yaml, the
// builder's GitHub handle, the project-folder check, removal and cache clearing,
// and the permission tier rules.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

// Answers read_config, reset_config, write_config, set_github_handle,
// validate_korvane_dir, clear_cache, remove_korvane_dir and
// get_permission_tier_rules through `reply`; false for any other name.
bool dispatch_config_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                             platform::InvokeReply& reply);

}  // namespace korvane::commands
