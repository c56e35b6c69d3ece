// The set-up steps in their order.
#include "knowledge/project_setup/project_setup.h"

#include "knowledge/curator/curator_triggers.h"
#include "knowledge/extraction_runs/design_extraction.h"
#include "knowledge/extraction_runs/ops_rules_extraction.h"
#include "knowledge/extraction_runs/profile_extraction.h"
#include "base/logging/log.h"
#include "knowledge/project_knowledge/instruction_files.h"
#include "knowledge/project_setup/setup_in_progress.h"
#include "store/state/state.h"

namespace korvane::project_setup {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSetupTarget = "korvane_lib::commands::project_profile";

void start_ops_rules_step(const platform::AppHandlePtr& app, state::AppState& state,
                          const agent_cli::ClaudeSigninStatus& signin) {
  auto root = state.current_repo_path();
  if (!root) return;
  if (project_knowledge::has_instruction_files(*root)) {
    logging::log_info(kSetupTarget, "project guidance file present; spawning ops-rules extraction",
                      {{"category", "onboarding"}, {"step", "ops_rules"}, {"has_claude_md", true}});
    if (auto started = extraction_runs::run_ops_rules_extraction(app, state, signin); !started)
      logging::log_warn(kSetupTarget, "Warning: failed to start ops-rules extraction in parallel: " + started.error());
    return;
  }
  logging::log_warn(kSetupTarget, "project has no CLAUDE.md; ops-rules extraction skipped",
                    {{"category", "onboarding"}, {"step", "ops_rules"}, {"has_claude_md", false}});
  extraction_runs::write_no_source_ops_rules(app, *root / ".korvane");
}

}  // namespace

Result<std::string> start_project_setup(const platform::AppHandlePtr& app, state::AppState& state,
                                        const extraction_runs::SigninProbe& probe,
                                        const curator::CuratorSigninProbe& curator_probe) {
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  const SetupInProgress under_way(root);
  // One check serves both runs that need it; it may take the probe's whole minute.
  const agent_cli::ClaudeSigninStatus signin = probe(root);
  KORVANE_TRY(extraction_runs::check_still_open(state, root));
  start_ops_rules_step(app, state, signin);
  const std::string profile_session = KORVANE_TRY(extraction_runs::run_profile_extraction(app, state, signin));
  curator::SetupScansStarted started;
  if (auto design = extraction_runs::run_design_extraction(app, state); !design) {
    logging::log_warn(kSetupTarget, "Warning: failed to start design-system extraction in parallel: " + design.error());
    started.design = false;
  }
  if (auto waiting = curator::start_curator_bootstrap_waiter(app, state, started, curator_probe); !waiting)
    logging::log_warn(kSetupTarget, "Warning: " + waiting.error());
  return profile_session;
}

}  // namespace korvane::project_setup
