// The operational-rules run's start, its texts and records, the status with
// its stale-run repair, and the empty rules of a project without instruction
// files.
#include "knowledge/extraction_runs/ops_rules_extraction.h"

#include <chrono>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "agents/docs/builtin_agent_documents.h"
#include "agents/monitors/watched_launch.h"
#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "base/rfc3339_instant.h"
#include "base/time_text.h"
#include "knowledge/extraction_runs/extraction_events.h"
#include "knowledge/extraction_runs/ops_rules_monitor.h"
#include "knowledge/extraction_runs/run_monitor_claim.h"
#include "knowledge/extraction_runs/status_files.h"
#include "base/logging/log.h"
#include "knowledge/project_knowledge/instruction_files.h"
#include "pipeline/stage_prompt/ops_rules_file.h"
#include "store/state/state.h"
#include "store/store_paths/store_path.h"

namespace korvane::extraction_runs {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOpsRunTarget = "korvane_lib::ops_rules";
constexpr std::string_view kOpsRunKind = "ops-rules";

void ops_run_warn(const std::string& line) { logging::log_warn(kOpsRunTarget, line); }

// A whole-record write under the status file's lock, so it never lands in the
// middle of a monitor's or a repair's read-modify-write.
Result<void> ops_write_status_locked(const fs::path& korvane, const records::OpsRulesStatus& status) {
  auto held = KORVANE_TRY(lock_status_file(korvane, kOpsRulesFolder));
  return write_ops_rules_status(korvane, status);
}

void ops_record(const platform::AppHandlePtr& app, const fs::path& korvane, const records::OpsRulesStatus& status,
                std::string_view failure_prefix) {
  if (auto written = ops_write_status_locked(korvane, status); !written)
    ops_run_warn(std::string(failure_prefix) + written.error());
  emit_extraction_status(app, kOpsRulesStatusEvent, status.status, status.error, status.session_id);
}

Result<std::string> ops_refuse_signin(const platform::AppHandlePtr& app, const fs::path& korvane,
                                      const std::string& reason) {
  records::OpsRulesStatus refused;
  refused.status = std::string(records::kExtractionFailed);
  refused.started_at = now_iso8601();
  refused.completed_at = now_iso8601();
  refused.error = signin_refusal_status_error(reason);
  ops_record(app, korvane, refused, "Warning: failed to write ops-rules sign-in refusal status: ");
  return fail(signin_refusal_error(reason));
}

// A spawned agent whose registration or monitor failed: it is already killed,
// and its run ends failed with that error.
void ops_record_failed_start(const platform::AppHandlePtr& app, const fs::path& korvane, const std::string& session_id,
                             std::optional<std::string> started_at, const std::string& error) {
  records::OpsRulesStatus failed;
  failed.status = std::string(records::kExtractionFailed);
  failed.started_at = started_at ? std::move(started_at) : now_iso8601();
  failed.completed_at = now_iso8601();
  failed.error = error;
  failed.session_id = session_id;
  ops_record(app, korvane, failed, "Warning: failed to write ops-rules status: ");
}

}  // namespace

std::string ops_rules_system_prompt(const fs::path& root, std::string_view instruction_list,
                                    std::string_view agent_document) {
  std::string prompt =
      "You are the korvane project-rules extractor agent. Your job is to read the project's Claude instruction "
      "files under " +
      root.string() +
      " and produce one output file:\n.korvane/ops-rules/rules.json — a flat list of project rules, each tagged "
      "with a category and the pipeline stages it applies to.\n\nThe instruction files discovered in this project, "
      "relative to the repo root, are:\n" +
      std::string(instruction_list) +
      "\n\n"
      "When an instruction file references another file with an `@path` import, read the referenced file too when "
      "it lives inside the project (this is how AGENTS.md participates); ignore import references that point "
      "outside the project.\n\n"
      "Capture the actionable rules and conventions the project expects contributors to follow, tagging each with "
      "a category: operational (commit style, ticket/issue updates, pre-finish checks, branching/PR/release "
      "process), code-convention (naming, exports, formatting, language strictness, styling, banned patterns), "
      "testing (what to test, how to test, frameworks/commands, coverage), or other (any other concrete rule). "
      "EXCLUDE narrative prose and pure reference data already carried elsewhere (large design-token tables, the "
      "stack/dependency/file-structure inventory) — capture the rule about them, not the tables.\n\n"
      "Tag each rule with the stages it applies to, using these exact lowercase names: scope, design, "
      "architecture, implementation, review, release. Code conventions apply to implementation and review; "
      "testing rules to implementation and review (and release for pre-completion gates). A broadly-applicable "
      "convention should list all six stages explicitly (never a wildcard).\n\n"
      "Write the file with the Write tool, overwriting any existing file. Use this shape: "
      "{\"rules\": [{\"id\", \"category\", \"summary\", \"detail\", \"stages\": [...]}]}. If no instruction files "
      "are present or they contain no actionable rules, write {\"rules\": []} — that is a valid, expected outcome. "
      "No emoji and no exclamation marks anywhere in the output.";
  if (!agent_document.empty()) prompt += "\n\n---\n\n" + std::string(agent_document);
  return prompt;
}

std::string ops_rules_initial_prompt() {
  return "## Load Your Working Context First\n\nYour working context for this extraction is delivered through a "
         "tool call. Before reading the project's instruction files, call the `korvane_get_ops_rules_context` tool "
         "and read the result in full, then follow it.\n\n" +
         std::string(kContextLoadingParagraph);
}

bool has_ops_rules(const fs::path& korvane) {
  if (!stage_prompt::read_ops_rules_file(korvane)) return false;
  // The stage prompt takes a file without `rules` as an empty list; as the
  // output of a run it is no rules file, so the key itself must be there (or,
  // in the positional form, its value). A file that changes between the two
  // reads is caught at the next look.
  auto text = read_text_file(korvane / kOpsRulesFolder / "rules.json");
  if (!text) return false;
  const auto parsed = nlohmann::json::parse(*text, nullptr, false);
  if (parsed.is_object()) return parsed.contains("rules");
  return parsed.is_array() && !parsed.empty();
}

records::OpsRulesStatus mark_ops_rules_timed_out(const records::OpsRulesStatus& previous,
                                                 const std::string& session_id) {
  records::OpsRulesStatus timed_out;
  timed_out.status = std::string(records::kExtractionFailed);
  timed_out.started_at = previous.started_at;
  timed_out.completed_at = now_iso8601();
  timed_out.error = "Operational-rules extraction timed out";
  timed_out.session_id = session_id;
  return timed_out;
}

Result<std::string> run_ops_rules_extraction(const platform::AppHandlePtr& app, state::AppState& state,
                                             const agent_cli::ClaudeSigninStatus& signin) {
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  const fs::path korvane = root / ".korvane";
  // From the "already running" check through the registration: two starts at
  // one moment start one agent.
  auto starting = hold_run_start(state, korvane, kOpsRunKind);
  const records::OpsRulesStatus current = read_ops_rules_status(korvane);
  if (current.status == records::kExtractionRunning && current.session_id &&
      KORVANE_TRY(run_still_watched(state, korvane, kOpsRulesFolder, *current.session_id)))
    return fail(std::string(kOpsRulesAlreadyRunning));
  if (!signin.authenticated) return ops_refuse_signin(app, korvane, signin.reason);
  KORVANE_TRY(check_agent_slots(state));

  const std::optional<std::string> source_hash = project_knowledge::ops_rules_source_hash(root);
  // Before the spawn: the monitor counts rules.json as this run's only once it
  // differs from what an earlier run left.
  const std::optional<RulesFileStamp> before = stamp_rules_file(korvane);
  const std::string system_prompt =
      ops_rules_system_prompt(root, project_knowledge::list_instruction_files_text(root),
                              agent_docs::builtin_agent_document(kOpsRulesRole).value_or(std::string_view()));
  const pty::StageSpawnParams params =
      extraction_spawn_params(state, root, kOpsRulesStage, kOpsRulesRole, ops_rules_initial_prompt(), system_prompt);

  return agent_monitors::launch_watched_agent(
      app, state, params,
      [&](const std::string& session_id) -> Result<void> {
        // Claimed before the "running" record exists: no repair may see it unclaimed.
        auto claim = claim_run_monitor(state, korvane, kOpsRulesFolder, session_id);
        if (!claim) ops_run_warn("Warning: " + claim.error());
        records::OpsRulesStatus running;
        running.status = std::string(records::kExtractionRunning);
        running.started_at = now_iso8601();
        running.session_id = session_id;
        ops_record(app, korvane, running, "Warning: failed to write ops-rules status: ");
        auto watching = start_ops_rules_monitor(
            app, {korvane, session_id, source_hash, before, claim ? std::optional(*claim) : std::nullopt});
        // The agent is killed on this error; its run ends failed.
        if (!watching) ops_record_failed_start(app, korvane, session_id, running.started_at, watching.error());
        return watching;
      },
      [&](const std::string& session_id, const std::string& error) {
        ops_record_failed_start(app, korvane, session_id, std::nullopt, error);
      });
}

Result<std::string> start_ops_rules_extraction(const platform::AppHandlePtr& app, state::AppState& state,
                                               const SigninProbe& probe) {
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  // The probe runs the agent CLI for up to a minute: before any lock.
  const agent_cli::ClaudeSigninStatus signin = probe(root);
  KORVANE_TRY(check_still_open(state, root));
  return run_ops_rules_extraction(app, state, signin);
}

Result<records::OpsRulesStatus> ops_rules_extraction_status(state::AppState& state) {
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  const fs::path korvane = root / ".korvane";
  auto held = KORVANE_TRY(lock_status_file(korvane, kOpsRulesFolder));
  records::OpsRulesStatus status = read_ops_rules_status(korvane);
  // A "running" record without a session is answered as read, as the other
  // two runs' statuses are: the system never writes one.
  if (status.status != records::kExtractionRunning || !status.session_id) return status;
  // A run whose monitor still watches it, here or in another window, is left to that monitor.
  if (KORVANE_TRY(run_still_watched(state, korvane, kOpsRulesFolder, *status.session_id))) return status;
  settle_stale_ops_rules_status(status, korvane, project_knowledge::ops_rules_source_hash(root));
  if (auto written = write_ops_rules_status(korvane, status); !written)
    ops_run_warn("Warning: failed to update stale ops-rules status: " + written.error());
  return status;
}

bool ops_rules_written_during(const fs::path& korvane, const std::optional<std::string>& started_at) {
  if (!started_at || !has_ops_rules(korvane)) return false;
  const auto start = parse_rfc3339(*started_at);
  const auto stamp = stamp_rules_file(korvane);
  if (!start || !stamp) return false;
  // The start is kept to the second: a file from the same second may be the
  // one a set-up wrote just before the run, while no agent writes its rules
  // within a second of its start.
  const auto written = std::chrono::file_clock::to_sys(stamp->modified);
  return written >= std::chrono::floor<std::chrono::seconds>(*start) + std::chrono::seconds(1);
}

void settle_stale_ops_rules_status(records::OpsRulesStatus& status, const fs::path& korvane,
                                   const std::optional<std::string>& source_hash) {
  // A rules.json from before the run (an earlier run's, or the empty one of a
  // project that had no instruction files then) is not this run's output.
  if (ops_rules_written_during(korvane, status.started_at)) {
    status.status = std::string(records::kExtractionCompleted);
    status.error.reset();
    status.source_hash = source_hash;
  } else {
    status.status = std::string(records::kExtractionFailed);
    status.error = "Operational-rules extraction was interrupted";
  }
  status.completed_at = now_iso8601();
}

void write_no_source_ops_rules(const platform::AppHandlePtr& app, const fs::path& korvane) {
  records::OpsRulesStatus settled;
  settled.status = std::string(records::kExtractionCompleted);
  settled.started_at = now_iso8601();
  settled.completed_at = settled.started_at;

  auto artifact = [&]() -> Result<void> {
    const fs::path file =
        KORVANE_TRY(store_paths::writable_store_path(korvane, fs::path(kOpsRulesFolder) / "rules.json"));
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) return fail("Failed to create ops-rules dir: " + io_error_text(error));
    if (auto written = try_write_file_atomic(file, kEmptyOpsRulesText); !written)
      return fail("Failed to write empty ops-rules rules.json: " + file_failure_cause(written.error()));
    return {};
  };
  if (auto written = artifact(); !written)
    ops_run_warn("Warning: failed to write empty ops-rules artifact: " + written.error());
  if (auto written = ops_write_status_locked(korvane, settled); !written)
    ops_run_warn("Warning: failed to write no-source ops-rules status: " + written.error());
  emit_extraction_status(app, kOpsRulesStatusEvent, settled.status, std::nullopt, std::nullopt);
}

}  // namespace korvane::extraction_runs
