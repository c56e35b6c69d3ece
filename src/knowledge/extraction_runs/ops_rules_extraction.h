// The operational-rules extraction: the background agent that turns the
// repository's agent instruction files into .korvane/ops-rules/rules.json, its
// status in ops-rules/status.json, the monitor with its time budget, the
// status with its stale-run repair, and the empty rule list of a project
// without instruction files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "agents/cli/signin_probe.h"
#include "base/result.h"
#include "knowledge/extraction_runs/extraction_launch.h"
#include "platform/shell.h"
#include "records/extraction/extraction_status.h"

namespace korvane::state {
class AppState;
}

namespace korvane::extraction_runs {

inline constexpr std::string_view kOpsRulesRole = "ops-rules-extractor";
inline constexpr std::string_view kOpsRulesStage = "ops-rules-extraction";
inline constexpr std::string_view kOpsRulesAlreadyRunning = "Operational-rules extraction is already running";
// The empty artifact: `{`, `  "rules": []`, `}`, no final line feed.
inline constexpr std::string_view kEmptyOpsRulesText = "{\n  \"rules\": []\n}";

std::string ops_rules_system_prompt(const std::filesystem::path& root, std::string_view instruction_list,
                                    std::string_view agent_document);
std::string ops_rules_initial_prompt();

// Whether rules.json reads as a rules file that has its `rules` key (an empty
// list counts; `{}` does not). A partly written file does not read.
bool has_ops_rules(const std::filesystem::path& korvane);

// The settled record of a run stopped at its limit without rules.
records::OpsRulesStatus mark_ops_rules_timed_out(const records::OpsRulesStatus& previous,
                                                 const std::string& session_id);

// The run for the open project with a sign-in result already taken. The new
// session's id. Errors: the open project's; "Failed to lock PTY manager: {}";
// "Operational-rules extraction is already running"; "SIGNIN_UNCONFIRMED:
// sign-in not confirmed ({reason})" (after the refusal status); "All agent
// slots busy ({}/{}). Retry later."; the spawn's; the registration's and the
// monitor's (the agent is then killed and the run recorded as failed).
Result<std::string> run_ops_rules_extraction(const platform::AppHandlePtr& app, state::AppState& state,
                                             const agent_cli::ClaudeSigninStatus& signin);

// start_ops_rules_extraction: the probe in the project root, then the run.
Result<std::string> start_ops_rules_extraction(const platform::AppHandlePtr& app, state::AppState& state,
                                               const SigninProbe& probe = probe_agent_cli);

// get_ops_rules_extraction_status, with the stale-run repair (no event).
Result<records::OpsRulesStatus> ops_rules_extraction_status(state::AppState& state);

// Whether rules.json reads as a rules file written after the run that started
// at `started_at` began: the output of that run and of no earlier one.
bool ops_rules_written_during(const std::filesystem::path& korvane, const std::optional<std::string>& started_at);

// A "running" record whose run nobody watches any more: completed only when
// the run wrote its rules, else interrupted.
void settle_stale_ops_rules_status(records::OpsRulesStatus& status, const std::filesystem::path& korvane,
                                   const std::optional<std::string>& source_hash);

// A project without instruction files: the empty rules.json and a "completed"
// status without session or hash, then its event. Problems are warnings.
void write_no_source_ops_rules(const platform::AppHandlePtr& app, const std::filesystem::path& korvane);

}  // namespace korvane::extraction_runs
