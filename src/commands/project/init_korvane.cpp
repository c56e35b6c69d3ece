// Project initialisation. Only creating .korvane/, its scaffold and storing
// the root can fail the command; every later step is best effort, and the
// repository scan ends after the command has answered.
#include "commands/project/init_korvane.h"

#include <mutex>
#include <system_error>

#include "base/io_error.h"
#include "commands/project/opening_jobs.h"
#include "commands/project/open_project.h"
#include "agents/mcp_config/port_file.h"
#include "commands/project/project_open_lock.h"
#include "commands/project/project_services.h"
#include "commands/project/repository_scan_job.h"
#include "store/config/agent_cli_permissions.h"
#include "store/config/project_scaffold.h"
#include "platform/dirs.h"
#include "git/presence/presence_heartbeat.h"
#include "knowledge/project_knowledge/project_scan.h"
#include "knowledge/project_setup/finish_project_init.h"
#include "store/state/state.h"
#include "pipeline/stage_pipeline/task_readme/task_readme.h"
#include "git/worktree/korvane_link.h"

namespace korvane::commands::project {
namespace {

namespace fs = std::filesystem;

// The agent CLI's user settings (~/.claude/settings.json) are not touched
// here: its allow rule and the bypass-permissions skip are written only when
// the builder grants the tool consent, which the front end asks for.
void prepare_user_agent_cli(const fs::path& root) {
  const auto home = platform::home_dir();
  if (!home) return;
  if (auto trusted = config::accept_claude_trust_dialog(*home, root); !trusted) {
    warn_step("Failed to mark repo root as trusted in ~/.claude.json", trusted.error());
  }
}

}  // namespace

Result<void> init_korvane(const platform::AppHandlePtr& app, state::AppState& state, std::string_view path) {
  std::lock_guard held(project_open_mutex());
  const fs::path root(path);
  const fs::path korvane_dir = root / ".korvane";
  KORVANE_TRY(worktree::project_folder_of(root));
  const bool had_claude_entry = project_knowledge::has_claude_entry(root);
  std::error_code error;
  fs::create_directories(korvane_dir, error);
  if (error) return fail("Failed to create .korvane/: " + io_error_text(error.value()));
  KORVANE_TRY(config::scaffold_korvane_dir(korvane_dir));
  task_store::regenerate_readme(state, korvane_dir);

  end_opening_jobs(state);
  KORVANE_TRY(state.set_repo_path(root));
  presence::start_presence(state, root);
  start_project_watchers(app, state);
  const fs::path stored_root = KORVANE_TRY(state.current_repo_path());
  agent_mcp_config::write_port_file_if_server(state, stored_root / ".korvane");
  grant_agent_cli_permissions(root);
  prepare_user_agent_cli(root);
  // A fresh project's set-up, or the first curator run of one whose profile already stands.
  project_setup::finish_project_init(app, state);
  // Last, and off the command: the workspace needs none of what the scan records,
  // and a large checkout's `git status` would hold the builder at the set-up view.
  start_repository_scan(app, state, root, had_claude_entry);
  return {};
}

}  // namespace korvane::commands::project
