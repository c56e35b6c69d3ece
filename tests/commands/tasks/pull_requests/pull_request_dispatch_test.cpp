// The pull-request commands through their dispatcher entry: argument decoding
// and the JSON replies.
#include <gtest/gtest.h>

#include "base/codec/json_parse.h"
#include "commands/tasks/pull_requests/pull_request_commands.h"
#include "commands/tasks/pull_requests/pull_request_fixture.h"
#include "support/command_call.h"

namespace korvane::pull_requests::testing {
namespace {

// Sends command names with raw JSON argument text through dispatch_pull_request_command and checks
// how the reply comes back. A reply says whether the name was recognised, whether the command
// succeeded, and what JSON it gave. The commands run against the same repository and scripted gh
// as the other tests, so a test can also prove that refused arguments reached neither gh nor the
// task.
class PullRequestDispatch : public PullRequestTest {
 protected:
  struct Answer {
    bool handled = false;
    bool ok = false;
    // The result on success, or the error message as a JSON string on failure, which is why
    // expected errors begin with a quote mark.
    std::string json;
  };

  // Takes args as text rather than as a JSON value, so that broken input such as "{not json" can
  // be sent too.
  Answer call(const std::string& command, const std::string& args) {
    auto answer = support::call_command(commands::tasks::dispatch_pull_request_command, app_, command, args);
    return {answer.handled, answer.ok, answer.json};
  }
};

TEST_F(PullRequestDispatch, AnswersItsOwnNamesOnly) {
  EXPECT_FALSE(call("complete_task", "{}").handled);
  // No pr-list reply is scripted: with no waiting task the queue answers without asking gh, and an
  // empty list is "[]", not null.
  Answer empty = call("list_pull_request_queue", "{}");
  ASSERT_TRUE(empty.handled);
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.json, "[]");
}

TEST_F(PullRequestDispatch, ListsRowsAsJsonAndMergesToNull) {
  write_task(waiting_task());
  answer("pr-list", R"([{"number":7,"headRefName":"feature/)" + std::string(kTaskId) + R"(","state":"OPEN"}])");
  // A command without arguments accepts "null" here and "{}" in the test above.
  Answer listed = call("list_pull_request_queue", "null");
  ASSERT_TRUE(listed.ok) << listed.json;
  auto rows = codec::parse_json(listed.json);
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0]["prNumber"], 7);
  EXPECT_TRUE((*rows)[0]["mergeable"].is_null());

  // The reply names no url, and the merge still goes through: the head branch is what ties the
  // pull request to the task, whose events already hold the URL.
  answer("pr-view-7", R"({"state":"MERGED","headRefName":"feature/)" + std::string(kTaskId) + "\"}");
  Answer merged = call("merge_pull_request", R"({"taskId":")" + std::string(kTaskId) + R"(","number":7})");
  ASSERT_TRUE(merged.ok) << merged.json;
  EXPECT_EQ(merged.json, "null");
}

// number has to be a whole JSON number that is not negative: -1, 1.5, the string "12" and a
// missing field are refused alike. The message names the argument at fault, or the command when
// the text is not JSON at all.
TEST_F(PullRequestDispatch, RefusesBadArgumentsBeforeAnyWork) {
  write_task(waiting_task());
  const std::string id = std::string(kTaskId);
  struct Case {
    std::string command, args, expected_start;
  };
  const Case cases[] = {
      {"merge_pull_request", R"({"taskId":")" + id + R"(","number":-1})", "\"invalid args `number`"},
      {"merge_pull_request", R"({"taskId":")" + id + R"(","number":1.5})", "\"invalid args `number`"},
      {"merge_pull_request", R"({"taskId":")" + id + R"(","number":"12"})", "\"invalid args `number`"},
      {"merge_pull_request", R"({"taskId":")" + id + R"("})", "\"invalid args `number`"},
      {"merge_pull_request", R"({"number":12})", "\"invalid args `taskId`"},
      {"fix_now_integrate", R"({"taskId":")" + id + R"(","baseRefName":5})", "\"invalid args `baseRefName`"},
      {"fix_now_integrate", "{not json", "\"invalid args for command fix_now_integrate"},
  };
  for (const Case& c : cases) {
    Answer answer = call(c.command, c.args);
    ASSERT_TRUE(answer.handled);
    EXPECT_FALSE(answer.ok) << c.args;
    EXPECT_TRUE(answer.json.starts_with(c.expected_start)) << c.args << " -> " << answer.json;
  }
  // Checked once after the loop, because the call log grows over all the cases.
  EXPECT_TRUE(gh_calls().empty());
  EXPECT_EQ(state().status, "awaiting_merge");
}

// A null baseRefName is accepted, unlike the 5 refused above. The task then goes back from release
// to implementation.
TEST_F(PullRequestDispatch, FixNowTakesANullBaseAsAbsent) {
  records::StateJson task = waiting_task();
  add_worktree(task);
  write_task(task);
  Answer fixed = call("fix_now_integrate", R"({"taskId":")" + std::string(kTaskId) + R"(","baseRefName":null})");
  ASSERT_TRUE(fixed.ok) << fixed.json;
  EXPECT_EQ(fixed.json, "null");
  EXPECT_EQ(state().stage, "implementation");
}

}  // namespace
}  // namespace korvane::pull_requests::testing
