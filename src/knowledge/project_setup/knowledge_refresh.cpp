// One refresh pass: rules, profile, curator, each only when stale.
#include "knowledge/project_setup/knowledge_refresh.h"

#include <memory>
#include <optional>

#include "agents/monitors/monitor_thread.h"
#include "knowledge/curator/curator_triggers.h"
#include "knowledge/extraction_runs/ops_rules_extraction.h"
#include "knowledge/extraction_runs/profile_extraction.h"
#include "knowledge/extraction_runs/status_files.h"
#include "base/logging/log.h"
#include "knowledge/project_knowledge/instruction_files.h"
#include "knowledge/project_knowledge/knowledge_freshness.h"
#include "knowledge/project_knowledge/launch_backoff.h"
#include "knowledge/project_knowledge/source_fingerprint.h"
#include "knowledge/project_setup/setup_in_progress.h"
#include "store/state/state.h"

namespace korvane::project_setup {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRefreshTarget = "korvane_lib::project_knowledge_refresh";

bool still_open(state::AppState& state, const fs::path& root) {
  auto open = state.current_repo_path();
  return open && *open == root;
}

// One sign-in check serves both runs of a pass: it starts the agent CLI, which takes seconds.
extraction_runs::SigninProbe probe_once(const extraction_runs::SigninProbe& probe) {
  auto answer = std::make_shared<std::optional<agent_cli::ClaudeSigninStatus>>();
  return [probe, answer](const fs::path& root) {
    if (!*answer) *answer = probe(root);
    return **answer;
  };
}

}  // namespace

void refresh_stale_project_knowledge(const platform::AppHandlePtr& app, state::AppState& state, const fs::path& root,
                                     const extraction_runs::SigninProbe& probe,
                                     const curator::CuratorSigninProbe& curator_probe) {
  refresh_stale_project_knowledge(app, state, root, probe, curator_probe,
                                  project_knowledge::profile_extraction_backoff(state),
                                  project_knowledge::curator_launch_backoff(state));
}

void refresh_stale_project_knowledge(const platform::AppHandlePtr& app, state::AppState& state, const fs::path& root,
                                     const extraction_runs::SigninProbe& probe,
                                     const curator::CuratorSigninProbe& curator_probe,
                                     project_knowledge::LaunchBackoff& profile_gate,
                                     project_knowledge::LaunchBackoff& curator_gate) {
  const fs::path korvane = root / ".korvane";
  const auto shared_probe = probe_once(probe);
  if (!still_open(state, root)) return;
  // The set-up starts every run itself, and a run started here first would end it early.
  if (setup_in_progress(root)) {
    logging::log_warn(kRefreshTarget, "Warning: project-knowledge refresh skipped: project setup is under way");
    return;
  }
  // A project without instruction files has no rules to go stale.
  if (auto hash = project_knowledge::ops_rules_source_hash(root)) {
    const auto rules = extraction_runs::read_ops_rules_status(korvane);
    if (!project_knowledge::knowledge_is_fresh(rules.source_hash, *hash, rules.completed_at)) {
      if (auto started = extraction_runs::start_ops_rules_extraction(app, state, shared_probe); !started)
        logging::log_warn(kRefreshTarget, "Warning: ops-rules staleness refresh skipped: " + started.error());
    }
  }
  if (!still_open(state, root)) return;
  const auto profile = extraction_runs::read_profile_status(korvane);
  // Like the curator's, a profile run that fails is started once per wait, not once per task.
  if (profile.status == records::kExtractionCompleted) profile_gate.succeeded(root.string());
  if (!project_knowledge::knowledge_is_fresh(
          profile.source_fingerprint, project_knowledge::project_source_fingerprint(root), profile.completed_at) &&
      profile_gate.try_claim(root.string())) {
    if (auto started = extraction_runs::start_profile_extraction(app, state, shared_probe); !started) {
      profile_gate.release(root.string());
      logging::log_warn(kRefreshTarget, "Warning: project-profile staleness refresh skipped: " + started.error());
    }
  }
  if (!still_open(state, root)) return;
  curator::refresh_curator_staleness(app, state, curator_probe, curator_gate);
}

void spawn_project_knowledge_refresh(const platform::AppHandlePtr& app, state::AppState& state) {
  auto root = state.current_repo_path();
  if (!root) return;
  auto started = agent_monitors::start_monitor(app, "project knowledge refresh",
                                               [root = *root](agent_monitors::MonitorClock& clock) {
                                                 if (state::AppState* state = clock.now())
                                                   refresh_stale_project_knowledge(clock.app(), *state, root);
                                               });
  if (!started) logging::log_warn(kRefreshTarget, "Warning: " + started.error());
}

}  // namespace korvane::project_setup
