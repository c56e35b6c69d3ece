// The hand-off of a stage's work: the stage's gate, the pull request of a
// release in pull-request mode (or the one the agent opened itself), the
// stage_work_complete record and the stage awaiting the builder's approval.
// After an integrate_base loop-back the hand-off is the end of that repair
// and puts the task back into the merge queue instead.
#include "mcp/review_handoff/request_review_tool.h"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "base/utf8.h"
#include "pipeline/stage_pipeline/stages/worktree_drift.h"
#include "store/config/config_file.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/review_handoff/handoff_gates.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "pipeline/release/gh_cli.h"
#include "pipeline/release/merge_outcome.h"
#include "pipeline/release/pull_request_records.h"
#include "pipeline/release/pull_request_resolver.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "store/task_store/state_edit.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_folder.h"

namespace korvane::mcp {
namespace {

using nlohmann::json;

constexpr std::string_view kPullRequestMode = "pull_request";

// The argument trimmed; none when absent, not text or blank.
std::optional<std::string> trimmed_arg(const json& arguments, std::string_view name) {
  const auto given = optional_string_arg(arguments, name);
  if (!given) return std::nullopt;
  std::string trimmed(trim_white_space(*given));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<std::string> completion_mode(state::AppState& state) {
  const auto root = state.current_repo_path();
  if (!root) return std::nullopt;
  return config::configured_completion_mode(*root / ".korvane");
}

bool repairing_integration(const records::StateJson& task) {
  return task.stage == "implementation" && task.loop_back_history && !task.loop_back_history->empty() &&
         task.loop_back_history->back().reason == records::kIntegrateBaseReason;
}

// The summary's first line, trimmed, or the task id when that is blank.
std::string fallback_title(std::string_view summary, std::string_view task_id) {
  std::string_view line = summary.substr(0, summary.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  line = trim_white_space(line);
  return std::string(line.empty() ? task_id : line);
}

// The pull_request_opened event the hand-off records, if any.
Result<std::optional<json>> pull_request_event(state::AppState& state, const records::StateJson& task,
                                               std::string_view task_id, std::string_view summary,
                                               const json& arguments, std::string_view timestamp) {
  const auto given_url = trimmed_arg(arguments, "pr_url");
  std::optional<std::string> base = trimmed_arg(arguments, "pr_base_branch");
  if (!base) base = task.worktree_base_branch;
  std::string url;
  const auto mode = completion_mode(state);
  if (task.stage == "release" && mode == kPullRequestMode) {
    const auto root = KORVANE_TRY(state.current_repo_path());
    release::GhPullRequestCli cli(root);
    const std::string title = release::task_title_with_type_prefix(root, task_id, fallback_title(summary, task_id));
    // The pull request reads as the release notes; the hand-off's one-line summary only stands in for them.
    const std::string body = release::pull_request_body(task, summary);
    url = KORVANE_TRY(
        release::resolve_or_open_pull_request(cli, "feature/" + std::string(task_id), base, title, body, given_url));
  } else if (given_url) {
    url = *given_url;
  } else {
    return std::optional<json>();
  }
  json opened{{"type", "pull_request_opened"},
              {"timestamp", timestamp},
              {"url", url},
              {"base_branch", base ? json(*base) : json(nullptr)}};
  // The task's figures while its pull request waits: the branch's diff since it left the base.
  if (const auto root = state.current_repo_path(); root && base) {
    release::add_branch_figures(opened, *root, *base, "feature/" + std::string(task_id),
                                state.services()->git_time_limits);
  }
  return std::optional<json>(std::move(opened));
}

// What the handler did: its answer, and the task whose agents must be stopped after it.
struct Handoff {
  std::string answer;
  std::optional<std::string> stop_sessions_of;
};

Result<Handoff> repair_handoff(state::AppState& state, const platform::AppHandlePtr& app,
                               const std::filesystem::path& folder, const records::StateJson& task,
                               const std::string& task_id, std::string_view summary) {
  const auto root = KORVANE_TRY(state.current_repo_path());
  release::GhPullRequestCli cli(root);
  task_store::StateEdit edit = task_store::edit_of(task);
  const std::string url = KORVANE_TRY(
      release::open_release_pull_request(cli, folder, edit, task_id, root, release::pull_request_body(task, summary)));
  emit_to_frontend(app, "korvane:task-awaiting-merge",
                   {{"taskId", task_id}, {"status", "awaiting_merge"}, {"pr_url", url}});
  return Handoff{"Repair complete: pull request " + url + " updated in place; task " + task_id +
                     " is back in the merge queue awaiting merge.",
                 task_id};
}

Result<Handoff> request_review(const platform::AppHandlePtr& app, const json& arguments,
                               const std::optional<std::string>& caller_stage) {
  const auto task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const auto summary = KORVANE_TRY(required_string_arg(arguments, "summary"));
  // A session of a job that is no stage (the memory consolidator) is told to end
  // with this call too; it hands nothing off and must not move the task's stage.
  if (caller_stage && task_store::stage_index(*caller_stage) < 0)
    return Handoff{"Nothing to hand off from a '" + *caller_stage + "' session; nothing was recorded.", std::nullopt};
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  auto task = KORVANE_TRY(task_store::read_state_json(folder));
  // A completed task has nothing left to hand off; its agents are told to call this all the same.
  if (task.status == "completed")
    return Handoff{"Task " + task_id + " is already completed; nothing was recorded.", std::nullopt};

  if (task.stage == "review" && !review_gate_passes(task))
    return fail(
        "Review cannot complete: no passing test results reported. Run the project check suite and call "
        "korvane_report_test_results first.");
  const std::string now = now_iso8601();
  if (task.stage == "implementation") {
    if (auto refusal = implementation_gate_refusal(task)) return fail(std::move(*refusal));
  }
  if (repairing_integration(task) && completion_mode(*state) == kPullRequestMode)
    return repair_handoff(*state, app, folder, task, task_id, summary);

  const auto opened = KORVANE_TRY(pull_request_event(*state, task, task_id, summary, arguments, now));
  json complete{{"type", "stage_work_complete"}, {"timestamp", now}, {"summary", summary}, {"stage", task.stage}};
  // git runs here, before the task's files are locked.
  const auto worktree = task.worktree_path ? std::optional<std::filesystem::path>(*task.worktree_path) : std::nullopt;
  stages::attach_worktree_snapshot(complete, worktree, state->services()->git_time_limits);

  const std::string stage = task.stage;
  KORVANE_TRY(task_store::update_state_json(folder, [&](records::StateJson& latest) -> Result<void> {
    latest.updated_at = now;
    if (opened && release::pull_request_differs_from_recorded(latest, *opened)) latest.events.push_back(*opened);
    latest.events.push_back(complete);
    task_store::stage_state_mut(latest, stage).status = records::StageStatus::awaiting_approval;
    return {};
  }));
  emit_to_frontend(app, "korvane:stage-work-complete", {{"taskId", task_id}, {"stage", stage}, {"summary", summary}});
  return Handoff{"Stage work complete signal recorded for " + stage + ": " + summary, std::nullopt};
}

void request_review_call(WaitingToolCall call, ToolDone done) {
  auto handoff = request_review(call.app, call.arguments, call.caller.stage);
  if (!handoff) return done(fail(handoff.error()));
  done(tool_text_result(handoff->answer));
  // The repair's stop reaches the caller's own terminal, so it comes after the answer.
  if (!handoff->stop_sessions_of) return;
  if (auto state = tool_app_state(call.app)) (void)(*state)->stop_task_sessions(*handoff->stop_sessions_of);
}

}  // namespace

void add_request_review_tool(ToolTable& table) { table["korvane_request_review"].waiting = request_review_call; }

}  // namespace korvane::mcp
