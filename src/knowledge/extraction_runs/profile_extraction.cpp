// A project-profile run's start: the "already running" check, sign-in, slots,
// the prompts with the detected worktree assets, the watched print-mode spawn,
// the "running" status and the monitor; and the status with its repair.
#include "knowledge/extraction_runs/profile_extraction.h"

#include <optional>
#include <utility>

#include "agents/docs/builtin_agent_documents.h"
#include "agents/monitors/watched_launch.h"
#include "base/text_lines.h"
#include "base/time_text.h"
#include "knowledge/extraction_runs/extraction_events.h"
#include "knowledge/extraction_runs/profile_monitor.h"
#include "knowledge/extraction_runs/run_monitor_claim.h"
#include "knowledge/extraction_runs/status_files.h"
#include "base/logging/log.h"
#include "knowledge/project_knowledge/project_profile.h"
#include "knowledge/project_knowledge/source_fingerprint.h"
#include "knowledge/project_knowledge/worktree_assets.h"
#include "store/state/state.h"
#include "store/app_services/services.h"

namespace korvane::extraction_runs {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProfileLaunchTarget = "korvane_lib::project_profile";

void profile_launch_warn(const std::string& line) { logging::log_warn(kProfileLaunchTarget, line); }

Result<void> write_profile_status_locked(const fs::path& korvane, const records::ProfileExtractionStatus& status) {
  auto held = KORVANE_TRY(lock_status_file(korvane, kProfileFolder));
  return write_profile_status(korvane, status);
}

Result<std::string> refuse_profile_signin(const platform::AppHandlePtr& app, const fs::path& korvane,
                                          const std::string& reason) {
  records::ProfileExtractionStatus refused;
  refused.status = std::string(records::kExtractionFailed);
  // Two readings of the clock, as a refusal records its start and its end.
  refused.started_at = now_iso8601();
  refused.completed_at = now_iso8601();
  refused.error = signin_refusal_status_error(reason);
  if (auto written = write_profile_status_locked(korvane, refused); !written)
    profile_launch_warn("Warning: failed to write sign-in refusal status: " + written.error());
  emit_extraction_status(app, kProfileStatusEvent, refused.status, refused.error, std::nullopt);
  return fail(signin_refusal_error(reason));
}

// A spawned agent that could not be registered or watched: its tree is killed
// by the launch, and its run is failed now rather than left "running" for the
// repair to call interrupted.
void record_profile_launch_failure(const platform::AppHandlePtr& app, const fs::path& korvane,
                                   const std::string& session_id, const std::string& started_at,
                                   const std::string& error) {
  records::ProfileExtractionStatus failed;
  failed.status = std::string(records::kExtractionFailed);
  failed.started_at = started_at;
  failed.completed_at = now_iso8601();
  failed.error = error;
  failed.session_id = session_id;
  if (auto written = write_profile_status_locked(korvane, failed); !written)
    profile_launch_warn("Warning: failed to update profile status: " + written.error());
  emit_extraction_status(app, kProfileStatusEvent, failed.status, failed.error, failed.session_id);
}

bool profile_run_is_live_candidate(const records::ProfileExtractionStatus& status) {
  return status.status == records::kExtractionRunning && status.session_id.has_value();
}

}  // namespace

std::string worktree_asset_list_text(const std::vector<std::string>& assets) {
  if (assets.empty()) return std::string(kNoDetectedAssetsText);
  std::vector<std::string> lines;
  lines.reserve(assets.size());
  for (const auto& asset : assets) lines.push_back("- " + asset);
  return join_texts(lines, "\n");
}

std::string profile_system_prompt(const fs::path& root, std::string_view asset_list, std::string_view agent_document) {
  std::string prompt = "You are the korvane project profile extractor agent. Your job is to scan the project at ";
  prompt += root.string();
  prompt += " and produce two output files:\n";
  prompt +=
      "1. .korvane/project.md — a structured project profile with `korvane:` frontmatter (version, generated_at, "
      "updated_at, source: extracted).\n";
  prompt +=
      "2. .korvane/project-profile/worktree-assets.json — the local-only (gitignored) files and folders worth "
      "copying into a new worktree so it can run and be tested (environment files, local config, credentials), as "
      "{\"assets\": [\"repo/relative/path\", ...]}. Start from this automatically detected list, verify and adjust "
      "it, and EXCLUDE dependency and build directories (node_modules, target, dist, build, .next, vendor, and cache "
      "dirs):\n";
  prompt += asset_list;
  prompt += "\n\n";
  prompt +=
      "Use the Write tool to create both files, overwriting the existing default template. Read the project's "
      "configuration files, directory structure, and conventions to build an accurate, project-specific profile. "
      "The frontmatter's `source: extracted` line is required — it is how korvane knows the profile is no longer "
      "the default template.";
  if (!agent_document.empty()) {
    prompt += "\n\n---\n\n";
    prompt += agent_document;
  }
  return prompt;
}

std::string profile_initial_prompt() {
  return "## Load Your Working Context First\n\nYour working context for this extraction is delivered through a "
         "tool call. Before scanning the project, call the `korvane_get_project_profile_context` tool and read the "
         "result in full, then follow it.\n\n" +
         std::string(kContextLoadingParagraph);
}

Result<std::string> run_profile_extraction(const platform::AppHandlePtr& app, state::AppState& state,
                                           const agent_cli::ClaudeSigninStatus& signin) {
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  const fs::path korvane = root / ".korvane";
  // From the "already running" check through the registration: two starts
  // of this project's profile run never both start an agent.
  const auto starting = hold_run_start(state, korvane, "profile");
  const records::ProfileExtractionStatus current = read_profile_status(korvane);
  if (profile_run_is_live_candidate(current) &&
      KORVANE_TRY(run_still_watched(state, korvane, kProfileFolder, *current.session_id)))
    return fail(std::string(kProfileAlreadyRunning));
  if (!signin.authenticated) return refuse_profile_signin(app, korvane, signin.reason);
  KORVANE_TRY(check_agent_slots(state));

  const std::string_view document = agent_docs::builtin_agent_document(kProfileRole).value_or(std::string_view());
  const std::string assets =
      worktree_asset_list_text(project_knowledge::detect_worktree_assets(root, state.services()->git_time_limits));
  const pty::StageSpawnParams params =
      extraction_spawn_params(state, root, kProfileStage, kProfileRole, profile_initial_prompt(),
                              profile_system_prompt(root, assets, document));
  const std::string fingerprint = project_knowledge::project_source_fingerprint(root);
  const std::string started_at = now_iso8601();
  return agent_monitors::launch_watched_agent(
      app, state, params,
      [&](const std::string& session_id) -> Result<void> {
        // Claimed before the "running" record exists: no repair may see it unclaimed.
        auto claim = claim_run_monitor(state, korvane, kProfileFolder, session_id);
        if (!claim) profile_launch_warn("Warning: " + claim.error());
        records::ProfileExtractionStatus running;
        running.status = std::string(records::kExtractionRunning);
        running.started_at = started_at;
        running.session_id = session_id;
        if (auto written = write_profile_status_locked(korvane, running); !written)
          profile_launch_warn("Warning: failed to write profile status: " + written.error());
        emit_extraction_status(app, kProfileStatusEvent, running.status, std::nullopt, session_id);
        auto watching = start_profile_monitor(
            app, {korvane, session_id, fingerprint, claim ? std::optional(*claim) : std::nullopt});
        if (!watching) record_profile_launch_failure(app, korvane, session_id, started_at, watching.error());
        return watching;
      },
      [&](const std::string& session_id, const std::string& error) {
        record_profile_launch_failure(app, korvane, session_id, started_at, error);
      });
}

Result<std::string> start_profile_extraction(const platform::AppHandlePtr& app, state::AppState& state,
                                             const SigninProbe& probe) {
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  // The probe runs the agent CLI for a while: before the run's start guard, never under it.
  const agent_cli::ClaudeSigninStatus signin = probe(root);
  KORVANE_TRY(check_still_open(state, root));
  return run_profile_extraction(app, state, signin);
}

void settle_stale_profile_status(records::ProfileExtractionStatus& status, const fs::path& korvane,
                                 const std::string& fingerprint) {
  if (!project_knowledge::project_profile_is_default(korvane)) {
    status.status = std::string(records::kExtractionCompleted);
    status.error.reset();
    status.source_fingerprint = fingerprint;
  } else {
    status.status = std::string(records::kExtractionFailed);
    status.error = std::string(kProfileInterrupted);
  }
  status.completed_at = now_iso8601();
}

Result<records::ProfileExtractionStatus> profile_extraction_status(state::AppState& state) {
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  const fs::path korvane = root / ".korvane";
  const records::ProfileExtractionStatus seen = read_profile_status(korvane);
  // A run whose monitor still watches it, here or in another window, is left
  // to that monitor, which settles it with its own verdict and stores the
  // worktree assets of a completed run.
  if (!profile_run_is_live_candidate(seen) ||
      KORVANE_TRY(run_still_watched(state, korvane, kProfileFolder, *seen.session_id)))
    return seen;

  // The fingerprint walks the project: taken before the lock, which is held
  // only from the second read to the write.
  const std::string fingerprint = project_knowledge::project_source_fingerprint(root);
  const auto held = KORVANE_TRY(lock_status_file(korvane, kProfileFolder));
  records::ProfileExtractionStatus status = read_profile_status(korvane);
  // Settled by the run's monitor, or replaced by a newer run, since the first look.
  if (status != seen) return status;
  settle_stale_profile_status(status, korvane, fingerprint);
  if (auto written = write_profile_status(korvane, status); !written)
    profile_launch_warn("Warning: failed to update stale profile status: " + written.error());
  return status;
}

}  // namespace korvane::extraction_runs
