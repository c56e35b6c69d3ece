// A design-system run's start: the "already running" check, slots, the
// prompts, the watched print-mode spawn, the "running" status and the monitor;
// the default-template test; the status with its repair; and the start
// command's throttled analytics event.
#include "knowledge/extraction_runs/design_extraction.h"

#include <chrono>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "agents/docs/builtin_agent_documents.h"
#include "agents/monitors/watched_launch.h"
#include "base/read_text_file.h"
#include "base/text_lines.h"
#include "base/time_text.h"
#include "knowledge/extraction_runs/design_monitor.h"
#include "knowledge/extraction_runs/run_monitor_claim.h"
#include "knowledge/extraction_runs/extraction_events.h"
#include "knowledge/extraction_runs/extraction_launch.h"
#include "knowledge/extraction_runs/status_files.h"
#include "base/logging/log.h"
#include "store/state/state.h"
#include "store/store_paths/store_path.h"
#include "services/telemetry/telemetry.h"

namespace korvane::extraction_runs {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDesignLaunchTarget = "korvane_lib::design_system";
constexpr std::string_view kDesignStartedEvent = "design_system_extraction.started";
constexpr std::chrono::seconds kDesignStartedThrottle{30};

void design_launch_warn(const std::string& line) { logging::log_warn(kDesignLaunchTarget, line); }

Result<void> write_design_status_locked(const fs::path& korvane, const records::ExtractionStatus& status) {
  auto held = KORVANE_TRY(lock_status_file(korvane, kDesignFolder));
  return write_design_extraction_status(korvane, status);
}

// A spawned agent that could not be registered or watched: its tree is killed
// by the launch, and its run is failed now rather than left "running" for the
// repair to call interrupted.
void record_design_launch_failure(const platform::AppHandlePtr& app, const fs::path& korvane,
                                  const std::string& session_id, const std::string& started_at,
                                  const std::string& error) {
  records::ExtractionStatus failed;
  failed.status = std::string(records::kExtractionFailed);
  failed.started_at = started_at;
  failed.completed_at = now_iso8601();
  failed.error = error;
  failed.session_id = session_id;
  if (auto written = write_design_status_locked(korvane, failed); !written)
    design_launch_warn("Warning: failed to update extraction status: " + written.error());
  emit_extraction_status(app, kDesignStatusEvent, failed.status, failed.error, failed.session_id);
}

bool design_run_is_live_candidate(const records::ExtractionStatus& status) {
  return status.status == records::kExtractionRunning && status.session_id.has_value();
}

}  // namespace

std::string design_system_prompt(const fs::path& root, std::string_view agent_document) {
  std::string prompt = "You are the korvane design system extractor agent. Your job is to scan the project at ";
  prompt += root.string();
  prompt +=
      " and produce two output files:\n"
      "1. .korvane/design-system/design-system.md — structured design system documentation\n"
      "2. .korvane/design-system/design-tokens.json — machine-readable token values\n\n"
      "Use the Write tool to create both files. Overwrite the existing default templates.\n"
      "Read the project's CSS files, token definitions, theme configs, and design docs to extract the actual design "
      "system. If the project has no styling, produce minimal output noting that no conventions were detected.";
  if (!agent_document.empty()) {
    prompt += "\n\n---\n\n";
    prompt += agent_document;
  }
  return prompt;
}

std::string design_initial_prompt() {
  return "## Load Your Working Context First\n\nYour working context for this extraction is delivered through a "
         "tool call. Before scanning the project, call the `korvane_get_design_system_context` tool and read the "
         "result in full, then follow it.\n\n" +
         std::string(kContextLoadingParagraph);
}

bool design_system_is_default(const fs::path& korvane) {
  // The document comes from the repository: no link on the way is followed.
  const auto file = store_paths::readable_store_path(korvane, fs::path(kDesignFolder) / "design-system.md");
  if (!file) return true;
  const auto text = read_text_file(*file);
  if (!text) return true;
  // An empty file has no lines (split_lines would give one empty line, which carries no marker either).
  const std::vector<std::string_view> lines = split_lines(*text);
  for (std::size_t i = 0; i < lines.size() && i < 3; ++i) {
    if (lines[i].find(kDesignDefaultMarker) != std::string_view::npos) return true;
  }
  return false;
}

Result<std::string> run_design_extraction(const platform::AppHandlePtr& app, state::AppState& state) {
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  const fs::path korvane = root / ".korvane";
  // From the "already running" check through the registration: project setup
  // and the settings' re-run never both start an agent.
  const auto starting = hold_run_start(state, korvane, "design");
  const records::ExtractionStatus current = read_design_extraction_status(korvane);
  if (design_run_is_live_candidate(current) &&
      KORVANE_TRY(run_still_watched(state, korvane, kDesignFolder, *current.session_id)))
    return fail(std::string(kDesignAlreadyRunning));
  KORVANE_TRY(check_agent_slots(state));

  const std::string_view document = agent_docs::builtin_agent_document(kDesignRole).value_or(std::string_view());
  const pty::StageSpawnParams params = extraction_spawn_params(
      state, root, kDesignStage, kDesignRole, design_initial_prompt(), design_system_prompt(root, document));
  const std::string started_at = now_iso8601();
  return agent_monitors::launch_watched_agent(
      app, state, params,
      [&](const std::string& session_id) -> Result<void> {
        // Claimed before the "running" record exists: no repair may see it unclaimed.
        auto claim = claim_run_monitor(state, korvane, kDesignFolder, session_id);
        if (!claim) design_launch_warn("Warning: " + claim.error());
        records::ExtractionStatus running;
        running.status = std::string(records::kExtractionRunning);
        running.started_at = started_at;
        running.session_id = session_id;
        if (auto written = write_design_status_locked(korvane, running); !written)
          design_launch_warn("Warning: failed to write extraction status: " + written.error());
        emit_extraction_status(app, kDesignStatusEvent, running.status, std::nullopt, session_id);
        auto watching = start_design_monitor(app, {korvane, session_id, claim ? std::optional(*claim) : std::nullopt});
        if (!watching) record_design_launch_failure(app, korvane, session_id, started_at, watching.error());
        return watching;
      },
      [&](const std::string& session_id, const std::string& error) {
        record_design_launch_failure(app, korvane, session_id, started_at, error);
      });
}

Result<records::ExtractionStartResult> start_design_extraction(const platform::AppHandlePtr& app,
                                                               state::AppState& state) {
  std::string session_id = KORVANE_TRY(run_design_extraction(app, state));
  if (telemetry::telemetry_throttle_allows(state, kDesignStartedEvent, "", kDesignStartedThrottle))
    telemetry::track(state, kDesignStartedEvent, {{"surface", "settings"}});
  return records::ExtractionStartResult{std::move(session_id)};
}

void settle_stale_design_status(records::ExtractionStatus& status, const fs::path& korvane) {
  if (design_system_is_default(korvane)) {
    status.status = std::string(records::kExtractionFailed);
    status.error = std::string(kDesignInterrupted);
  } else {
    status.status = std::string(records::kExtractionCompleted);
    status.error.reset();
  }
  status.completed_at = now_iso8601();
}

Result<records::ExtractionStatus> design_extraction_status(state::AppState& state) {
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  const fs::path korvane = root / ".korvane";
  const records::ExtractionStatus seen = read_design_extraction_status(korvane);
  // A run whose monitor still watches it, here or in another window, is left to that monitor.
  if (!design_run_is_live_candidate(seen) ||
      KORVANE_TRY(run_still_watched(state, korvane, kDesignFolder, *seen.session_id)))
    return seen;

  const auto held = KORVANE_TRY(lock_status_file(korvane, kDesignFolder));
  records::ExtractionStatus status = read_design_extraction_status(korvane);
  // Settled by the run's monitor, or replaced by a newer run, since the first look.
  if (status != seen) return status;
  settle_stale_design_status(status, korvane);
  if (auto written = write_design_extraction_status(korvane, status); !written)
    design_launch_warn("Warning: failed to update stale extraction status: " + written.error());
  return status;
}

}  // namespace korvane::extraction_runs
