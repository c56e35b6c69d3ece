// reopen_task: an archived, completed or cancelled task goes back to implementation.
#include "commands/tasks/closing/reopen_task.h"

#include <nlohmann/json.hpp>

#include "agents/sessions/agent_launcher.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "commands/tasks/closing/closing_internal.h"
#include "pipeline/stage_pipeline/stages/loop_back.h"
#include "pipeline/stage_pipeline/stages/loop_back_restart.h"
#include "base/logging/log.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "store/task_store/derived_status.h"
#include "store/task_store/load_task.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_document_write.h"
#include "store/task_store/task_folder.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/timed_git.h"

namespace korvane::commands::tasks {
namespace {

// Takes a task that left the pipeline back to implementation. The status is checked first, then
// the branch, feature/ plus the task id, is found locally or fetched from origin, and after that
// state.json and the stage in task.md are written. With git running before the write, a missing
// branch or an unreachable origin leaves both files as they were. plan_reopen shares the status
// check and the branch lookup but neither fetches nor writes. reopen_task runs the change as the
// record step of loop_back_and_restart, so that sessions are stopped before it and the implementer
// starts after it.
constexpr std::string_view kReopenReason = "Task re-opened";

// Runs up to three times for one re-open: in the plan, before git is used, and on the state inside
// the update. An "active" or "paused" task is refused each time.
Result<void> check_reopenable(const records::StateJson& state) {
  if (state.status == "archived" || state.status == "completed" || state.status == "cancelled") return {};
  return fail("Only archived tasks can be re-opened (task is '" + state.status + "')");
}

bool local_branch_exists(const std::filesystem::path& root, const std::string& branch,
                         const worktree::GitTimeLimits& limits) {
  // The full ref name with --verify demands an exact match: for feature/42 it is
  // refs/heads/feature/42, so a tag or a remote-tracking branch of that name does not count.
  auto local = worktree::run_git_call(
      {.folder = root, .args = {"show-ref", "--verify", "--quiet", "refs/heads/" + branch}, .limits = limits});
  // Anything but a successful run, a git that could not be started included, reads as no local
  // branch, and the lookup goes on to origin.
  return local && local->ok();
}

// A local branch needs no remote: a cancel keeps it with the work it held.
// Otherwise origin is asked; its failures are errors, its "no such branch" is
// the answer `gone`.
Result<ReopenSource> find_branch(const std::filesystem::path& root, const std::string& branch,
                                 const worktree::GitTimeLimits& limits, std::chrono::milliseconds limit,
                                 const platform::LimitClock& limit_clock) {
  if (local_branch_exists(root, branch, limits)) return ReopenSource::local;
  auto listed = worktree::run_remote_git({.folder = root,
                                          .args = {"ls-remote", "--exit-code", "--heads", "origin", branch},
                                          .limits = limits,
                                          .limit_clock = limit_clock},
                                         limit);
  if (!listed) return fail("Failed to invoke git ls-remote: " + listed.error());
  // Tested before the exit code, so that a run cut off by the limit is reported as a timeout and
  // not taken for an answer from git.
  if (listed->timed_out()) {
    return fail("Failed to check the remote branch " + branch + ": " +
                worktree::remote_git_timeout_text("ls-remote", limit));
  }
  // With --exit-code, git ls-remote exits with 2 when no ref matches. This has to come before the
  // general failure test, which would otherwise turn a plain "not there" into an error.
  if (listed->code() == 2) return ReopenSource::gone;
  if (!listed->ok()) return fail("Failed to check the remote branch " + branch + ": " + listed->err());
  return ReopenSource::origin;
}

// On success the branch exists locally, which the later worktree step can rely on. A gone branch
// is an error here, while in a plan it is an ordinary answer.
Result<void> bring_back_branch(const std::filesystem::path& root, const std::string& branch,
                               const worktree::GitTimeLimits& limits, std::chrono::milliseconds limit,
                               const platform::LimitClock& limit_clock) {
  const ReopenSource source = KORVANE_TRY(find_branch(root, branch, limits, limit, limit_clock));
  if (source == ReopenSource::local) return {};
  if (source == ReopenSource::gone) {
    return fail(std::string(error_prefix::kReopenBranchGone) + "The branch " + branch +
                " exists neither on this machine nor on origin, so there is nothing to re-open. Use \"Create "
                "follow-up task\" to continue from the base branch.");
  }
  // The refspec names both sides, as in feature/42:feature/42, so the fetch creates the local
  // branch. With the source alone, git would leave the commit in FETCH_HEAD and make no local
  // branch.
  auto fetched = worktree::run_remote_git({.folder = root,
                                           .args = {"fetch", "origin", branch + ":" + branch},
                                           .limits = limits,
                                           .limit_clock = limit_clock},
                                          limit);
  if (!fetched) return fail("Failed to invoke git fetch: " + fetched.error());
  if (fetched->timed_out()) {
    return fail("Failed to fetch the remote branch " + branch + ": " +
                worktree::remote_git_timeout_text("fetch", limit));
  }
  if (!fetched->ok()) return fail("Failed to fetch the remote branch " + branch + ": " + fetched->err());
  return {};
}

// A gate the task was waiting at when it left the pipeline (a cancel during a
// phase approval) holds a snapshot of a worktree the closing has since
// committed to: it is dropped, so the re-opened agent arms it afresh and the
// builder never approves what the snapshot no longer shows.
void drop_pending_gate(records::StateJson& state, const std::string& now) {
  // Its event must come before "task_reopened", which the re-opened agent's prompt is built from.
  if (task_store::derive_stage_status(state, stages::kImplementationStage, "manual") !=
      records::StageStatus::awaiting_approval)
    return;
  state.events.push_back({{"type", "work_resumed"},
                          {"stage", stages::kImplementationStage},
                          {"phase", state.phase},
                          {"note", "task re-opened \u2014 pending gate dropped"},
                          {"timestamp", now}});
}

void reopen_in_memory(records::StateJson& state, const std::optional<std::string>& instructions) {
  // The worktree fields describe the earlier run. They are cleared so that the active task does
  // not carry an old path into the worktree sync.
  state.worktree_path.reset();
  state.worktree_base_branch.reset();
  state.status = "active";
  state.completed_at.reset();
  // The loop back is recorded before the gate is looked at, because drop_pending_gate derives the
  // stage status from the state as it stands after it.
  stages::record_loop_back(state, records::LoopBackUser{}, kReopenReason, instructions);
  const std::string now = now_iso8601();
  drop_pending_gate(state, now);
  // "instructions" is written even when there are none, as null, so the key is present in each of
  // these events. The timestamp equals that of a dropped gate and updated_at.
  state.events.push_back({{"type", "task_reopened"},
                          {"timestamp", now},
                          {"instructions", instructions ? nlohmann::json(*instructions) : nlohmann::json(nullptr)}});
  state.updated_at = now;
}

}  // namespace

Result<void> reopen_archived_task(const std::filesystem::path& repo_root, const std::filesystem::path& task_folder,
                                  std::string_view task_id, records::StateJson& state,
                                  const std::optional<std::string>& instructions, const worktree::GitTimeLimits& limits,
                                  std::chrono::milliseconds remote_limit, const platform::LimitClock& limit_clock) {
  KORVANE_TRY(check_reopenable(state));
  KORVANE_TRY(bring_back_branch(repo_root, "feature/" + std::string(task_id), limits, remote_limit, limit_clock));
  std::optional<std::string> counted;
  // Blank instructions count as none: "  " becomes null in the event, while " fix login " is kept
  // with its spaces, since trimming serves the test alone.
  if (instructions && !trim_white_space(*instructions).empty()) counted = *instructions;
  // git ran outside the state lock: the status is checked again on the state
  // as it is on disk before it is changed.
  auto written = task_store::update_state_json(task_folder, [&](records::StateJson& current) -> Result<void> {
    // A refusal here ends the update with an error, for instance when the task became active while
    // the fetch was running.
    KORVANE_TRY(check_reopenable(current));
    reopen_in_memory(current, counted);
    return {};
  });
  if (!written) return fail(written.error());
  // The caller's copy is replaced by the state that was written. reopen_task passes it on to the
  // worktree sync, which would otherwise see the old status and worktree path.
  state = std::move(*written);
  std::error_code error;
  // A task without a task.md is still re-opened successfully. The error code overload keeps a
  // failing file check from throwing; it reads as no file.
  if (!std::filesystem::is_regular_file(task_folder / "task.md", error)) return {};
  return task_store::set_task_md_field(task_folder, stages::kImplementationStage);
}

std::string_view reopen_source_name(ReopenSource source) {
  switch (source) {
    case ReopenSource::local: return "local";
    case ReopenSource::origin: return "origin";
    case ReopenSource::gone: return "gone";
  }
  // Reached for a value outside the enumerators, which the switch does not catch; it also gives
  // each path a return value.
  return "gone";
}

Result<ReopenPlan> plan_reopen(const std::filesystem::path& repo_root, const records::StateJson& state,
                               std::string_view task_id, const worktree::GitTimeLimits& limits,
                               std::chrono::milliseconds remote_limit) {
  KORVANE_TRY(check_reopenable(state));
  // The source is a placeholder until the lookup succeeds; if that fails, its error is returned
  // and no plan at all.
  ReopenPlan plan{.branch = "feature/" + std::string(task_id), .source = ReopenSource::gone};
  plan.source = KORVANE_TRY(find_branch(repo_root, plan.branch, limits, remote_limit, {}));
  return plan;
}

Result<ReopenPlan> reopen_task_plan(state::AppState& state, std::string_view id) {
  const std::filesystem::path folder = KORVANE_TRY(task_store::existing_task_folder(state, id));
  const std::filesystem::path root = KORVANE_TRY(state.current_repo_path());
  const records::StateJson task = KORVANE_TRY(task_store::read_state_json(folder));
  return plan_reopen(root, task, id, state.services()->git_time_limits);
}

Result<records::TaskDetail> reopen_task(const platform::AppHandlePtr& app, state::AppState& state, std::string_view id,
                                        const std::optional<std::string>& instructions) {
  const std::filesystem::path folder = KORVANE_TRY(task_store::existing_task_folder(state, id));
  const std::filesystem::path root = KORVANE_TRY(state.current_repo_path());
  KORVANE_TRY(stages::loop_back_and_restart(
      app, state,
      {.task_id = id,
       .reason = kReopenReason,
       .stop = stages::SessionsStop::before_record,
       .record = [&]() -> Result<std::optional<std::string>> {
         records::StateJson task = KORVANE_TRY(task_store::read_state_json(folder));
         // Taken before reopen_archived_task replaces the task with the written state, in which
         // the loop back has been recorded. The callback returns this earlier stage.
         std::string from_stage = task.stage;
         KORVANE_TRY(reopen_archived_task(root, folder, id, task, instructions, state.services()->git_time_limits));
         // By now the re-open is on disk, so a worktree that cannot be recreated is logged and the
         // restart goes ahead.
         if (auto synced = agent_sessions::sync_worktree_before_launch(root, id, folder, task, app); !synced) {
           logging::log_warn(kTasksTarget, "[reopen_task] worktree recreation failed", {{"error", synced.error()}});
         }
         return from_stage;
       },
       .log_target = kTasksTarget,
       .start_failed_warning = "[reopen_task] failed to auto-start implementer session"}));
  // Read afresh, so the answer includes what the restart wrote after the callback.
  return task_store::load_task(folder);
}

}  // namespace korvane::commands::tasks
