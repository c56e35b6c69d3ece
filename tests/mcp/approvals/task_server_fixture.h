// A task of a temporary project behind the real MCP server, stored in the
// store's own forms, for the task tools' tests; and a real git worktree of
// the task where a test needs the worktree snapshot.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/review_tools/agent_server_fixture.h"
#include "platform/process.h"
#include "records/task_state/state_json.h"
#include "store/task_store/state_file.h"

namespace korvane::mcp::testing {

namespace fs = std::filesystem;

inline constexpr std::string_view kTask = "task-1";
inline constexpr std::string_view kEarlier = "2026-01-02T03:04:05Z";

class TaskServerTest : public AgentServerTest {
 protected:
  void SetUp() override {
    AgentServerTest::SetUp();
    folder_ = korvane() / "tasks" / std::string(kTask);
  }

  static records::StateJson task_at(std::string stage, std::uint32_t phase, std::uint32_t total_phases,
                                    std::vector<json> events = {}) {
    records::StateJson task;
    task.id = std::string(kTask);
    task.status = "active";
    task.stage = std::move(stage);
    task.phase = phase;
    task.total_phases = total_phases;
    task.created_at = std::string(kEarlier);
    task.updated_at = std::string(kEarlier);
    task.events = std::move(events);
    return task;
  }
  void store(const records::StateJson& task) {
    support::write_text(folder_ / "state.json", records::serialize_state_json(task));
  }
  // task.md as the front-matter writer gives it, with the mode ("null" for none).
  void store_mode(std::string_view mode) {
    support::write_text(folder_ / "task.md",
                        "---\nkorvane:\n  id: task-1\n  type: task\n  status: active\n  stage: "
                        "implementation\n  phase: 0\n  total_phases: 3\n  priority: normal\n  "
                        "source: null\n  mode: " +
                            std::string(mode) + "\n  created_by: null\n  assignee: null\n---\n\n# Fix the login\n");
  }
  records::StateJson stored() {
    auto read = task_store::read_state_json(folder_);
    EXPECT_TRUE(read) << read.error();
    return read.value_or(records::StateJson{});
  }
  std::string stored_text() { return support::read_text(folder_ / "state.json"); }

  // The front-end events sent since the last look, with their payloads.
  std::vector<std::pair<std::string, json>> emitted() {
    std::vector<std::pair<std::string, json>> found;
    const auto all = events();
    for (std::size_t i = seen_emits_; i < all.size(); ++i)
      found.emplace_back(all[i].event, json::parse(all[i].payload_json));
    seen_emits_ = all.size();
    return found;
  }

  // git in `folder`, its trimmed output; a failure fails the test.
  static std::string git(const fs::path& folder, std::vector<std::string> args) {
    std::vector<std::string> all{"-c", "user.name=Test", "-c", "user.email=test@example.com"};
    all.insert(all.end(), args.begin(), args.end());
    auto ran = platform::run_process({.program = "git", .args = all, .working_dir = folder});
    EXPECT_TRUE(ran && ran->ending == platform::ProcessResult::Ending::exited && ran->exit_code == 0)
        << (ran ? ran->err : ran.error());
    std::string out = ran ? ran->out : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

  // The project as a git repository with one commit, and the task's worktree
  // where korvane keeps it, on feature/task-1; answers its folder.
  fs::path make_task_worktree() {
    const fs::path root = project_.path();
    git(root, {"init", "-q", "-b", "main"});
    support::write_text(root / "README.md", "hello\n");
    git(root, {"add", "README.md"});
    git(root, {"commit", "-q", "-m", "first"});
    const fs::path worktree = root / ".korvane-worktrees" / std::string(kTask);
    git(root, {"worktree", "add", "-q", "-b", "feature/task-1", worktree.string()});
    return worktree;
  }

  fs::path folder_;
  std::size_t seen_emits_ = 0;
};

}  // namespace korvane::mcp::testing
