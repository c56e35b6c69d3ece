// Bodies of the configuration commands. Each starts from the open project
// (`current_repo_path`) and fails with its message when none is open.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "store/config/config_input.h"
#include "store/config/config_records.h"
#include "store/config/project_scaffold.h"
#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands {

// The project's configuration; the built-in default one when config.yaml is
// missing (nothing is written).
Result<config::KorvaneConfig> read_config(state::AppState& state);

// Writes the built-in default configuration and returns it; creates no folder
// and sets off nothing else.
Result<config::KorvaneConfig> reset_config(state::AppState& state);

// Stores the front end's configuration (cleaned, identity kept, validated; with
// `loaded`, what the page showed, only the settings changed since, over the file as
// it stands), then publishes a new base branch, restarts sync when the base branch
// changed, refreshes the agent CLI's grant, hands on the auto-push switch and records
// "settings.changed" (at most once per 2 seconds). Only storing can fail.
Result<void> write_config(const platform::AppHandlePtr& app, state::AppState& state, config::KorvaneConfigInput input,
                          std::optional<config::KorvaneConfigInput> loaded = std::nullopt);

// Stores the trimmed, checked handle as user.github_handle and answers it.
Result<std::string> set_github_handle(state::AppState& state, std::string_view handle);

// The layout check of the open project's .korvane/.
Result<config::ConfigValidationResult> validate_korvane_dir(state::AppState& state);

// Empties .korvane/checkpoints (the folder stays).
Result<void> clear_cache(state::AppState& state);

// Deletes the open project's .korvane/ after the builder typed its name, refusing
// while terminal sessions are live; stops the file watcher first and forgets the
// open project afterwards.
Result<void> remove_korvane_dir(state::AppState& state, std::string_view confirm_name);

// The four built-in rule lists as the front end shows them.
std::string permission_tier_rules_json();

}  // namespace korvane::commands
