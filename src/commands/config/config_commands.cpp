// Bodies of the configuration and project-folder commands.
#include "commands/config/config_commands.h"

#include <iostream>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/codec/json_emit.h"
#include "commands/config/config_write_services.h"
#include "commands/project/project_open_lock.h"
#include "commands/project/switch_project.h"
#include "store/config/agent_cli_permissions.h"
#include "store/config/config_file.h"
#include "store/config/config_input_convert.h"
#include "store/config/config_settings.h"
#include "store/config/config_write.h"
#include "store/state/pty_lock_error.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "git/worktree/repo_queries.h"

namespace korvane::commands {
namespace fs = std::filesystem;

namespace {

// Carries out the configuration commands against the open project's .korvane folder. Reads, resets
// and checks go to the config layer once the folder is resolved, and a failure to resolve it
// becomes the command's error. Saving stores first and only then sets off work in other
// subsystems. Removal holds the project lifecycle lock and shuts down what uses the folder before
// deleting it.
nlohmann::ordered_json rule_list(std::span<const std::string_view> rules) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (std::string_view rule : rules) list.push_back(std::string(rule));
  return list;
}

}  // namespace

Result<config::KorvaneConfig> read_config(state::AppState& state) {
  return config::load_config(KORVANE_TRY(state.korvane_dir()));
}

Result<config::KorvaneConfig> reset_config(state::AppState& state) {
  return config::reset_config_file(KORVANE_TRY(state.korvane_dir()));
}

// Both inputs are taken by value because each is moved into its stored form. When `loaded` is
// absent, `shown` stays empty and the store gets no earlier page state to compare with.
Result<void> write_config(const platform::AppHandlePtr& app, state::AppState& state, config::KorvaneConfigInput input,
                          std::optional<config::KorvaneConfigInput> loaded) {
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  const fs::path korvane_dir = root / ".korvane";
  std::optional<config::KorvaneConfig> shown;
  if (loaded) shown = config::config_input_to_stored(std::move(*loaded));
  const config::ConfigWriteOutcome stored =
      KORVANE_TRY(config::store_config_input(korvane_dir, config::config_input_to_stored(std::move(input)), shown));

  // Nothing from here on fails the command: the settings are saved.
  const auto services = config_write_services(state);
  // A base branch changed to an empty name skips this step, as there is no name to push, yet it
  // still restarts sync below.
  if (!stored.new_base_branch.empty() && stored.base_branch_changed()) {
    services->publish_base_branch(app, root, stored.new_base_branch);
  }
  if (stored.base_branch_changed()) {
    const worktree::GitTimeLimits limits = state.services()->git_time_limits;
    // The name is resolved again from the folder just written, not taken from the input; the
    // callback offers the checked-out branch and asks git only if it is called.
    std::string base = config::resolve_base_branch(korvane_dir, [&] { return worktree::current_branch(root, limits); });
    services->restart_sync_orchestrator(app, state, root, std::move(base));
  }
  // A failed grant refresh is only logged, so the steps after it still run.
  if (auto granted = config::apply_configured_permission_rules(root); !granted) {
    std::cerr << "Warning: Failed to refresh .claude/settings.json grant: " << granted.error() << '\n';
  }
  // Read back from the saved file, and handed on after the restart above so that the value goes to
  // the orchestrator running by then.
  services->store_auto_push(state, config::configured_auto_push_enabled(korvane_dir));
  services->track_settings_changed(state);
  return {};
}

Result<std::string> set_github_handle(state::AppState& state, std::string_view handle) {
  return config::store_github_handle(KORVANE_TRY(state.korvane_dir()), handle);
}

Result<config::ConfigValidationResult> validate_korvane_dir(state::AppState& state) {
  return config::validate_korvane_dir(KORVANE_TRY(state.korvane_dir()));
}

Result<void> clear_cache(state::AppState& state) { return config::clear_checkpoints(KORVANE_TRY(state.korvane_dir())); }

Result<void> remove_korvane_dir(state::AppState& state, std::string_view confirm_name) {
  // Serialised with opening and switching, so the folder is never removed under a project being opened.
  std::lock_guard lifecycle(project::project_open_mutex());
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  // Checked before anything is stopped, so a mistyped name leaves the project running as it was.
  KORVANE_TRY(config::check_removal_confirmation(root, confirm_name));
  {
    // Lock order: the project lifecycle lock, then the PTY manager's, let go
    // before the watcher's is taken.
    auto manager = state.pty_manager.lock();
    // A poisoned lock ends the command, since the session count behind it can't be relied on; the
    // guard is moved into the error helper.
    if (manager.poisoned()) return fail(state::agent_pty_manager_lock_error(std::move(manager)));
    if (manager->count_live_sessions() > 0) {
      return fail("Cannot remove .korvane/ while PTY sessions are active. Stop all agents first.");
    }
  }
  // An error here returns with the folder still in place.
  KORVANE_TRY(state.stop_watcher());
  // The heartbeat would recreate the sessions folder and the orchestrator commit the deletion.
  project::stop_project_services(state, root);
  KORVANE_TRY(config::delete_korvane_dir(root));
  // Forgetting the project comes last, because a failed deletion returns earlier and keeps the
  // project open.
  return state.clear_repo_path();
}

std::string permission_tier_rules_json() {
  const config::PermissionTierRules rules = config::get_permission_tier_rules();
  nlohmann::ordered_json reply;
  reply["tier1ReadInspections"] = rule_list(rules.tier1_read_inspections);
  reply["tier2ScopedFilesystem"] = rule_list(rules.tier2_scoped_filesystem);
  reply["tier3WorkflowWrites"] = rule_list(rules.tier3_workflow_writes);
  reply["deny"] = rule_list(rules.deny);
  return codec::to_compact_json(reply);
}

}  // namespace korvane::commands
