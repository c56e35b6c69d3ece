// list_task_claude_sessions and get_latest_claude_session over a real ledger
// file: rows of one owner in file order, the newest of an owner and stage, and
// a damaged line that costs only itself.
#include "commands/session_history/session_history_commands.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/headless/headless_shell.h"
#include "agents/session_ledger/session_ledger.h"
#include "store/state/state.h"
#include "support/command_call.h"
#include "support/temp_folder.h"

namespace korvane::commands {
namespace {

using nlohmann::json;

// Writes rows to a real session ledger in a temporary folder and reads them back through the two
// history commands. The shell works on state_, so until the test sets the folder there the
// commands refuse. add writes straight to the file and call goes through the dispatcher, so the
// test checks that rows appended between calls are seen.
class SessionHistory : public ::testing::Test {
 protected:
  // Rows share one timestamp, so the newest can be told only by its place in the file. The order
  // of the add calls therefore matters.
  void add(const std::string& uuid, const std::string& kind, const std::string& owner, const std::string& stage) {
    ASSERT_TRUE(session_ledger::append_ledger_row(project_.path(),
                                                  {uuid, kind, owner, stage, "2026-01-01T00:00:00Z", "pty-" + uuid}));
  }
  support::CommandAnswer call(const std::string& name, const json& args) {
    return support::call_command(dispatch_session_history_command, shell_, name, args.dump());
  }
  std::vector<std::string> uuids(const json& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row["claudeSessionUuid"]);
    return out;
  }

  support::TempFolder project_;
  std::shared_ptr<state::AppState> state_ = state::AppState::create();
  std::shared_ptr<platform::HeadlessShell> shell_ = std::make_shared<platform::HeadlessShell>(state_);
};

TEST_F(SessionHistory, RowsOfAnOwnerAndItsNewest) {
  EXPECT_EQ(call("list_task_claude_sessions", {{"ownerId", "t1"}}).value(),
            "No repository path set. Open a repository first.");
  ASSERT_TRUE(state_->set_repo_path(project_.path()));
  EXPECT_EQ(call("list_task_claude_sessions", {{"ownerId", "t1"}}).json, "[]");
  add("u1", "stage", "t1", "scope");
  add("u2", "chat", "c1", "chat");
  add("u3", "stage", "t1", "design");
  // The temporary stream closes at the end of this statement, so the bad line is in the file
  // before u4 is appended. With a good row after it, a reader that stopped at the damage would
  // lose u4.
  std::ofstream(session_ledger::session_ledger_path(project_.path()), std::ios::app) << "not json\n";
  add("u4", "stage", "t1", "scope");

  // u2 belongs to c1 and is left out; the other three keep their file order.
  EXPECT_EQ(uuids(call("list_task_claude_sessions", {{"ownerId", "t1"}}).value()),
            (std::vector<std::string>{"u1", "u3", "u4"}));
  EXPECT_EQ(call("get_latest_claude_session", {{"ownerKind", "stage"}, {"ownerId", "t1"}}).value()["claudeSessionUuid"],
            "u4");
  // Without a stage the newest row of t1 was u4. Asking for design passes over it and finds u3.
  EXPECT_EQ(call("get_latest_claude_session", {{"ownerKind", "stage"}, {"ownerId", "t1"}, {"stage", "design"}})
                .value()["claudeSessionUuid"],
            "u3");
  // There is a chat row, but its owner is c1, and t1 has stage rows only. Kind and owner must
  // match together, so the answer is null; the null stage is accepted as no filter.
  EXPECT_EQ(call("get_latest_claude_session", {{"ownerKind", "chat"}, {"ownerId", "t1"}, {"stage", nullptr}}).json,
            "null");
}

}  // namespace
}  // namespace korvane::commands
