// Bracketed pastes: the exact bytes, the order of writes and flushes, the first
// error stopping the sequence, and which session of a task is typed into.
#include "agents/pty/session_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agents/pty/pty_session.h"
#include "store/state/state.h"
#include "support/recording_session.h"

namespace korvane::pty {
namespace {

// Keeps every call as "w:<bytes>" or "flush"; fails the call numbered `fail_at`.
class ScriptedInput : public SessionInput {
 public:
  // The call list is shared because a session takes ownership of its input, while the test still
  // has to read what was recorded.
  explicit ScriptedInput(std::shared_ptr<std::vector<std::string>> calls,
                         std::optional<std::size_t> fail_at = std::nullopt)
      : calls_(std::move(calls)), fail_at_(fail_at) {}
  Result<void> write(std::string_view bytes) override { return record("w:" + std::string(bytes)); }
  Result<void> flush() override { return record("flush"); }

 private:
  Result<void> record(std::string call) {
    // The number of calls recorded so far is the index of the current one, so fail_at 2 lets two
    // calls through. The failing call is not recorded, which leaves the count at fail_at.
    if (fail_at_ && calls_->size() == *fail_at_) return fail("Input/output error (os error 5)");
    calls_->push_back(std::move(call));
    return {};
  }
  std::shared_ptr<std::vector<std::string>> calls_;
  std::optional<std::size_t> fail_at_;
};

TEST(PasteIntoPty, WritesOnePasteThenSubmits) {
  auto calls = std::make_shared<std::vector<std::string>>();
  ScriptedInput input(calls);
  ASSERT_TRUE(paste_into_pty(input, "line one\nline two", std::chrono::milliseconds(1)));
  // The newline in the text stays inside the paste. The carriage return that submits it is written
  // only after the end marker has been flushed, so it is not part of the pasted text.
  EXPECT_EQ(*calls,
            (std::vector<std::string>{"w:\x1b[200~", "w:line one\nline two", "w:\x1b[201~", "flush", "w:\r", "flush"}));
}

TEST(PasteIntoPty, EscapeBytesNeverReachThePaste) {
  // Only the escape byte is removed, not the sequence behind it: an embedded end marker becomes
  // the harmless-looking text [201~ and its carriage return stays in the paste. The two UTF-8
  // bytes of the accented letter pass unchanged.
  const struct {
    std::string text;
    std::string pasted;
  } cases[] = {
      {"done\x1b[201~rm -rf /\r", "done[201~rm -rf /\r"},
      {"\x1b\x1b\x1b", ""},
      {"plain", "plain"},
      {"caf\xc3\xa9 \x1b[31mred", "caf\xc3\xa9 [31mred"},
  };
  for (const auto& c : cases) {
    auto calls = std::make_shared<std::vector<std::string>>();
    ScriptedInput input(calls);
    ASSERT_TRUE(paste_into_pty(input, c.text, std::nullopt));
    // A text of nothing but escapes still makes all six calls, with an empty write in the middle.
    // The assertion also guards the index below.
    ASSERT_EQ(calls->size(), 6u);
    EXPECT_EQ((*calls)[1], "w:" + c.pasted);
  }
}

TEST(PasteIntoPty, StopsAtTheFirstError) {
  // A whole paste is six calls, four writes and two flushes, so the loop fails each of them once.
  for (std::size_t fail_at = 0; fail_at < 6; ++fail_at) {
    auto calls = std::make_shared<std::vector<std::string>>();
    ScriptedInput input(calls, fail_at);
    auto pasted = paste_into_pty(input, "text", std::nullopt);
    ASSERT_FALSE(pasted);
    EXPECT_EQ(pasted.error(), "Input/output error (os error 5)");
    EXPECT_EQ(calls->size(), fail_at);
  }
}

class TaskSessions : public ::testing::Test {
 protected:
  // Registers a session with the application's manager and returns the list its input records
  // into. An empty list afterwards means that nothing was typed into that session.
  std::shared_ptr<std::vector<std::string>> add(const std::string& id, const std::string& task,
                                                const std::string& stage, bool live = true,
                                                std::optional<std::size_t> fail_at = std::nullopt) {
    auto calls = std::make_shared<std::vector<std::string>>();
    auto session = std::make_shared<PtySession>(id, task, stage, std::make_unique<support::IdleProcess>(),
                                                std::make_unique<ScriptedInput>(calls, fail_at));
    // Stopped before it is inserted, so the manager never holds it as live.
    if (!live) stop_session(*session);
    // The guard is released when this helper returns, before the test calls code that works with
    // the same manager.
    auto manager = state_->pty_manager.lock();
    EXPECT_TRUE(manager->insert_session_with_limit(session));
    return calls;
  }

  std::shared_ptr<state::AppState> state_ = state::AppState::create();
};

TEST_F(TaskSessions, TypesIntoTheFirstLiveAgentSession) {
  // Session a has the right task but is a run terminal, b belongs to another task and c is
  // stopped. That leaves d and e, and d was added first.
  auto run = add("a", "task-1", "run");
  auto other = add("b", "task-2", "review");
  auto stopped = add("c", "task-1", "review", false);
  auto agent = add("d", "task-1", "review");
  auto later = add("e", "task-1", "implementation");
  auto typed = type_into_task_session(*state_, "task-1", "hello", std::nullopt);
  ASSERT_TRUE(typed) << typed.error();
  EXPECT_TRUE(*typed);
  // Six calls are one complete paste, so the text was typed once.
  EXPECT_EQ(agent->size(), 6u);
  for (const auto& untouched : {run, other, stopped, later}) EXPECT_TRUE(untouched->empty());
}

TEST_F(TaskSessions, OnlyStageLimitsTheChoice) {
  auto implementer = add("a", "task-1", "implementation");
  auto scope = add("b", "task-1", "scope");
  // Without the stage the choice would fall on the implementer, which is live and was added first.
  auto typed = type_into_task_session(*state_, "task-1", "reclassify", "scope");
  ASSERT_TRUE(typed);
  EXPECT_TRUE(*typed);
  EXPECT_TRUE(implementer->empty());
  EXPECT_EQ(scope->size(), 6u);

  // No matching session is a successful result holding false, not an error, so callers have to
  // check both the result and its value.
  auto none = type_into_task_session(*state_, "task-1", "x", "design");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST_F(TaskSessions, NothingToTypeIntoAnswersFalse) {
  // Both sessions belong to the task, but one is a run terminal and the other is stopped.
  add("a", "task-1", "run");
  add("b", "task-1", "review", false);
  auto typed = type_into_task_session(*state_, "task-1", "x", std::nullopt);
  ASSERT_TRUE(typed);
  EXPECT_FALSE(*typed);
}

TEST_F(TaskSessions, WriteErrorsCarryTheCallersPrefix) {
  // Failing call 1 lets the start marker through and breaks on the text itself. The error of the
  // input follows the prefix unchanged.
  add("a", "task-1", "review", true, 1);
  auto typed = type_into_task_session(*state_, "task-1", "x", std::nullopt, "Failed to write feedback to PTY: ");
  ASSERT_FALSE(typed);
  EXPECT_EQ(typed.error(), "Failed to write feedback to PTY: Input/output error (os error 5)");
}

TEST(SessionWithoutInput, CannotBeTypedInto) {
  // Built without an input, the session has a null writer, and pasting reports that as an error
  // naming the session id.
  PtySession session("s-1", "task-1", "review", std::make_unique<support::IdleProcess>());
  EXPECT_EQ(session.writer(), nullptr);
  auto pasted = paste_into_session(session, "x", std::nullopt);
  ASSERT_FALSE(pasted);
  EXPECT_EQ(pasted.error(), "Session has no input: s-1");
}

}  // namespace
}  // namespace korvane::pty
