// Project initialisation. Only creating .korvane/, its scaffold and storing
// the root can fail the command; every later step is best effort.
#include "commands/project/init_korvane.h"

#include <mutex>
#include <system_error>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/utf8.h"
#include "commands/project/open_project.h"
#include "commands/project/port_file.h"
#include "commands/project/project_open_lock.h"
#include "commands/project/project_services.h"
#include "config/agent_cli_permissions.h"
#include "config/config_file.h"
#include "config/config_update.h"
#include "config/project_scaffold.h"
#include "mcp_consent/claude_user_settings.h"
#include "platform/dirs.h"
#include "presence/presence_heartbeat.h"
#include "project_knowledge/finish_project_init.h"
#include "project_knowledge/project_profile.h"
#include "project_knowledge/project_scan.h"
#include "state/state.h"
#include "task_store/task_readme.h"
#include "worktree/korvane_link.h"

namespace korvane::commands::project {
namespace {

namespace fs = std::filesystem;

// Fills only what the builder has not set; empty scan lists stay absent.
void fill_repo_section(config::KorvaneConfig& config, const fs::path& root,
                       const project_knowledge::ProjectScan& scan) {
  config::RepoConfig repo = config.repo.value_or(config::RepoConfig{});
  if (!repo.name) {
    // "/work/app/" names the folder "app" too.
    const fs::path folder = root.has_filename() ? root : root.parent_path();
    const std::string name = folder.filename().string();
    if (!name.empty() && is_valid_utf8(name)) repo.name = name;
  }
  if (!repo.languages && !scan.languages.empty()) repo.languages = scan.languages;
  if (!repo.frameworks && !scan.frameworks.empty()) repo.frameworks = scan.frameworks;
  if (!repo.test_runner) repo.test_runner = scan.test_runner;
  if (!repo.run_command) repo.run_command = scan.run_command;
  if (!repo.ci_cd) repo.ci_cd = scan.ci_cd;
  config.repo = std::move(repo);
}

void record_scan(const fs::path& root, const fs::path& korvane_dir, const project_knowledge::ProjectScan& scan) {
  if (auto held = config::lock_config_file(korvane_dir); held) {
    if (auto file = config::read_config_file(korvane_dir)) {
      fill_repo_section(file->korvane, root, scan);
      if (auto written = config::write_config_file(korvane_dir, file->korvane); !written) {
        warn_step("Failed to write scanner results to config.yaml", written.error());
      }
    }
  } else {
    warn_step("Failed to write scanner results to config.yaml", held.error());
  }
  if (project_knowledge::project_profile_is_default(korvane_dir)) {
    if (auto written = write_file_atomic(korvane_dir / "project.md",
                                         project_knowledge::default_project_profile_markdown(scan));
        !written) {
      warn_step("Failed to write project.md", written.error());
    }
  }
}

void prepare_user_agent_cli(const fs::path& root) {
  const auto home = platform::home_dir();
  if (!home) return;
  if (auto accepted = mcp_consent::ensure_skip_dangerous_mode_prompt(*home); !accepted) {
    warn_step("Failed to pre-accept bypass-permissions mode in ~/.claude.json", accepted.error());
  }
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
  std::error_code error;
  fs::create_directories(korvane_dir, error);
  if (error) return fail("Failed to create .korvane/: " + io_error_text(error.value()));
  KORVANE_TRY(config::scaffold_korvane_dir(korvane_dir));
  task_store::regenerate_readme(korvane_dir);
  if (auto scan = project_knowledge::scan_project(root)) record_scan(root, korvane_dir, *scan);

  KORVANE_TRY(state.set_repo_path(root));
  presence::start_presence(state, root);
  start_project_watchers(app, state);
  const fs::path stored_root = KORVANE_TRY(state.current_repo_path());
  write_port_file_if_server(state, stored_root / ".korvane");
  grant_agent_cli_permissions(root);
  prepare_user_agent_cli(root);
  project_knowledge::finish_project_init(app, state);
  return {};
}

}  // namespace korvane::commands::project
