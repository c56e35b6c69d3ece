// Every command that would move a task, with arguments it accepts and the
// stage and status the task needs for it to go ahead, and the fixture that
// writes such a task with its worktree: the refusal tests of task commands
// (another desktop's task, a closed task) run this one list.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/tasks/closing/closing_commands.h"
#include "commands/tasks/discussions/discussion_commands.h"
#include "commands/tasks/phases/phase_dispatch.h"
#include "commands/tasks/pull_requests/pull_request_commands.h"
#include "commands/tasks/sessions/session_commands.h"
#include "commands/tasks/stages/stage_commands/stage_commands.h"
#include "launch_fixture.h"
#include "support/command_call.h"

namespace korvane::agent_launch::testing {

struct CommandCase {
  std::string name;
  support::CommandArea area;
  nlohmann::json args;
  std::string stage;  // the stage the task is on, in the status the command needs to go ahead
  records::StageStatus status;
  std::uint32_t phase = 0;
  std::string task_status = "active";
};

inline std::vector<CommandCase> command_cases() {
  using S = records::StageStatus;
  const std::string id(kTask);
  const auto& session = commands::tasks::dispatch_session_command;
  const auto& stage = stages::dispatch_stage_command;
  const auto& phase = commands::tasks::dispatch_phase_command;
  const auto& closing = commands::tasks::dispatch_closing_command;
  const auto& pull_request = commands::tasks::dispatch_pull_request_command;
  const auto& discussion = commands::dispatch_discussion_command;
  return {
      {"start_stage_agent",
       session,
       {{"taskId", id}, {"stage", "scope"}, {"mode", nullptr}, {"resumeSessionId", nullptr}},
       "scope",
       S::not_started},
      {"approve_scope", stage, {{"id", id}}, "scope", S::awaiting_approval},
      {"approve_stage", stage, {{"id", id}, {"stage", "design"}}, "design", S::awaiting_approval},
      {"update_stage", stage, {{"id", id}, {"stage", "design"}}, "scope", S::approved},
      {"request_changes", stage, {{"id", id}, {"feedback", "shorter"}}, "design", S::awaiting_approval},
      {"loop_back_to_implementation",
       stage,
       {{"id", id}, {"reason", "tests fail"}, {"detail", nullptr}},
       "review",
       S::awaiting_approval},
      {"advance_phase", phase, {{"id", id}, {"notes", "done"}}, "implementation", S::in_progress, 1},
      {"approve_phase",
       phase,
       {{"id", id}, {"phase", 1}, {"checkedIndices", nullptr}},
       "implementation",
       S::in_progress,
       1},
      {"request_phase_changes",
       phase,
       {{"id", id}, {"phase", 1}, {"feedback", "smaller"}},
       "implementation",
       S::in_progress,
       1},
      {"handoff_to_next_stage",
       phase,
       {{"taskId", id}, {"fromStage", "scope"}, {"nextStage", "design"}},
       "scope",
       S::awaiting_approval},
      {"record_architecture_decisions",
       phase,
       {{"taskId", id}, {"answers", nlohmann::json::object()}},
       "architecture",
       S::in_progress},
      {"reset_architecture_intel", phase, {{"taskId", id}}, "architecture", S::in_progress},
      {"submit_scope_reclassifications",
       phase,
       {{"taskId", id}, {"movedIn", {"Sign-in form"}}, {"movedOut", nlohmann::json::array()}},
       "scope",
       S::awaiting_approval},
      {"set_gate_policies", phase, {{"id", id}, {"policies", {{"design", "auto"}}}}, "scope", S::in_progress},
      {"set_stage_models", phase, {{"id", id}, {"models", {{"design", "opus"}}}}, "scope", S::in_progress},
      {"answer_scope_question",
       discussion,
       {{"taskId", id}, {"questionId", "q-1"}, {"answer", "yes"}},
       "scope",
       S::in_progress},
      {"revert_scope_question", discussion, {{"taskId", id}, {"questionId", "q-1"}}, "scope", S::in_progress},
      {"complete_task", closing, {{"id", id}}, "release", S::awaiting_approval},
      {"mark_pull_request_merged", closing, {{"id", id}}, "release", S::awaiting_approval, 0, "awaiting_merge"},
      {"cancel_task",
       closing,
       {{"id", id}, {"reason", "not needed"}, {"duplicateOf", nullptr}},
       "design",
       S::in_progress},
      {"revert_task_to_backlog", closing, {{"id", id}, {"deleteBranch", true}}, "design", S::in_progress},
      {"merge_pull_request",
       pull_request,
       {{"taskId", id}, {"number", 7}},
       "release",
       S::awaiting_approval,
       0,
       "awaiting_merge"},
      {"fix_now_integrate",
       pull_request,
       {{"taskId", id}, {"baseRefName", nullptr}},
       "release",
       S::awaiting_approval,
       0,
       "awaiting_merge"},
  };
}

inline CommandCase case_named(std::string_view name) {
  for (auto& c : command_cases())
    if (c.name == name) return c;
  ADD_FAILURE() << "no case " << name;
  return {};
}

class MovingCommandTest : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    record_into(root_ / "agent-started.json");
    ASSERT_TRUE(local_device_id().has_value()) << "the tests need this desktop's device id";
  }

  // The task on `c`'s stage with its worktree made, owned by `owner_device`.
  void write_owned_task(const CommandCase& c, std::string_view owner_device,
                        const std::optional<std::string>& owner_name) {
    auto state = task_state(c.stage);
    state.status = c.task_status;
    state.stages.emplace();
    (*state.stages)[c.stage].status = c.status;
    state.phase = c.phase;
    state.total_phases = 3;
    state.owner_device_id = std::string(owner_device);
    if (owner_name) state.owner_builder = records::OwnerBuilder{.source = "git-config", .display_name = *owner_name};
    if (!fs::exists(repo_ / ".korvane-worktrees" / std::string(kTask))) open_worktree();
    state.worktree_path = wt_.string();
    state.worktree_base_branch = "main";
    write_state(state);
    support::write_text(folder_ / "task.md", "---\nkorvane:\n  id: " + std::string(kTask) +
                                                 "\n  type: task\n  status: " + c.task_status +
                                                 "\n  stage: " + c.stage + "\n  phase: " + std::to_string(c.phase) +
                                                 "\n  total_phases: 3\n  priority: normal\n---\n\n# Fix the login\n");
  }

  // What a refused command must leave as it found it.
  std::string snapshot() {
    return disk_text() + "\n--\n" + support::read_text(folder_ / "task.md") + "\n--\n" +
           git({"worktree", "list", "--porcelain"}) + "\n--\n" +
           git({"for-each-ref", "--format=%(refname) %(objectname)", "refs/heads"}) + "\n--\n" +
           git({"status", "--porcelain", "--untracked-files=all"});
  }

  bool agent_started() { return live_sessions() != 0 || fs::exists(root_ / "agent-started.json"); }

  // Runs `command` and expects `refusal`, with the task's files, git and the front end left as they
  // were and no agent started.
  void expect_refused_changing_nothing(const CommandCase& command, const std::string& refusal) {
    const std::string before = snapshot();
    shell_->run_pending();
    const std::size_t emitted_before = shell_->emits().size();
    const auto answer = support::call_command(command.area, app_, command.name, command.args.dump());
    ASSERT_TRUE(answer.handled);
    EXPECT_FALSE(answer.ok) << answer.json;
    EXPECT_EQ(answer.value(), refusal);
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(agent_started());
    shell_->run_pending();
    EXPECT_EQ(shell_->emits().size(), emitted_before);
  }
};

}  // namespace korvane::agent_launch::testing
