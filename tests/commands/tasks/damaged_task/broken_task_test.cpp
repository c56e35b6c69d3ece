// A task whose task.md cannot be read (no front matter, a NUL in it): every
// command that would move the task answers an error and leaves state.json, the
// worktrees and the branches as they were, and a retry answers the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/tasks/phases/phase_dispatch.h"
#include "commands/tasks/sessions/session_commands.h"
#include "commands/tasks/stages/stage_commands/stage_commands.h"
#include "launch_fixture.h"
#include "support/command_call.h"

namespace korvane::agent_launch::testing {
namespace {

// A task.md as the store writes it, with `header` in place of its front matter lines.
std::string document_with(std::string_view header) {
  return "---\nkorvane:\n  id: " + std::string(kTask) + "\n" + std::string(header) + "---\n\n# Fix the login\n";
}

const std::string kFrontMatter =
    "  type: task\n  status: active\n  stage: scope\n  phase: 0\n  total_phases: 3\n  priority: normal\n";

struct BrokenDocument {
  std::string name;
  std::string text;
};

std::vector<BrokenDocument> broken_documents() {
  std::string with_nul = document_with(kFrontMatter);
  with_nul.insert(with_nul.find("normal"), 1, '\0');
  return {{"no front matter", "# Fix the login\n\nNo header at all.\n"}, {"a NUL in the front matter", with_nul}};
}

struct CommandCase {
  std::string name;
  support::CommandArea area;
  nlohmann::json args;
  std::string stage;  // the stage the task is on, approved or not as the command needs
  records::StageStatus status;
  std::uint32_t phase = 0;
};

std::vector<CommandCase> command_cases() {
  const std::string id(kTask);
  return {
      {"start_stage_agent",
       commands::tasks::dispatch_session_command,
       {{"taskId", id}, {"stage", "scope"}, {"mode", nullptr}, {"resumeSessionId", nullptr}},
       "scope",
       records::StageStatus::not_started},
      {"approve_scope", stages::dispatch_stage_command, {{"id", id}}, "scope", records::StageStatus::awaiting_approval},
      {"approve_stage",
       stages::dispatch_stage_command,
       {{"id", id}, {"stage", "design"}},
       "design",
       records::StageStatus::awaiting_approval},
      {"update_stage",
       stages::dispatch_stage_command,
       {{"id", id}, {"stage", "design"}},
       "scope",
       records::StageStatus::approved},
      {"advance_phase",
       commands::tasks::dispatch_phase_command,
       {{"id", id}, {"notes", "done"}},
       "implementation",
       records::StageStatus::in_progress},
      {"approve_phase",
       commands::tasks::dispatch_phase_command,
       {{"id", id}, {"phase", 0}, {"checkedIndices", nullptr}},
       "implementation",
       records::StageStatus::in_progress},
      {"handoff_to_next_stage",
       commands::tasks::dispatch_phase_command,
       {{"taskId", id}, {"fromStage", "scope"}, {"nextStage", "design"}},
       "scope",
       records::StageStatus::awaiting_approval},
      {"loop_back_to_implementation",
       stages::dispatch_stage_command,
       {{"id", id}, {"reason", "tests fail"}, {"detail", nullptr}},
       "review",
       records::StageStatus::awaiting_approval},
      {"request_changes",
       stages::dispatch_stage_command,
       {{"id", id}, {"feedback", "shorter"}},
       "design",
       records::StageStatus::awaiting_approval},
  };
}

class BrokenTaskTest : public LaunchTest {
 protected:
  // What a refused command must leave as it found it.
  std::string snapshot() {
    return disk_text() + "\n--\n" + git({"worktree", "list", "--porcelain"}) + "\n--\n" +
           git({"for-each-ref", "--format=%(refname) %(objectname)", "refs/heads"}) + "\n--\n" +
           support::read_text(folder_ / "task.md");
  }

  // A case that failed before this one may have left a worktree behind; each starts without one.
  void forget_task_worktree() {
    const fs::path worktree = repo_ / ".korvane-worktrees" / std::string(kTask);
    if (fs::exists(worktree)) git({"worktree", "remove", "--force", worktree.string()});
    if (!git({"branch", "--list", "feature/" + std::string(kTask)}).empty())
      git({"branch", "-D", "feature/" + std::string(kTask)});
  }
};

TEST_F(BrokenTaskTest, ACommandRefusedForAnUnreadableTaskDocumentChangesNothing) {
  for (const auto& document : broken_documents()) {
    for (const auto& command : command_cases()) {
      SCOPED_TRACE(command.name + " on a task.md with " + document.name);
      forget_task_worktree();
      auto state = task_state(command.stage);
      state.stages.emplace();
      (*state.stages)[command.stage].status = command.status;
      state.phase = command.phase;
      state.total_phases = 3;
      write_state(state);
      support::write_text(folder_ / "task.md", document.text);
      const std::string before = snapshot();
      shell_->run_pending();
      const std::size_t emitted_before = shell_->emits().size();

      const auto first = support::call_command(command.area, app_, command.name, command.args.dump());
      ASSERT_TRUE(first.handled);
      EXPECT_FALSE(first.ok) << first.json;
      EXPECT_EQ(snapshot(), before);
      const auto retry = support::call_command(command.area, app_, command.name, command.args.dump());
      EXPECT_FALSE(retry.ok) << retry.json;
      EXPECT_EQ(retry.json, first.json);
      EXPECT_EQ(snapshot(), before);
      EXPECT_EQ(live_sessions(), 0u);
      shell_->run_pending();
      EXPECT_EQ(shell_->emits().size(), emitted_before);
    }
  }
}

}  // namespace
}  // namespace korvane::agent_launch::testing
