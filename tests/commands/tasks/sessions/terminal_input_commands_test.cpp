// pty_write, pty_resize and interject_stage through the dispatcher: bytes go
// in exactly as sent, a message is one bracketed paste without ESC bytes and a
// separate return, a blank message is refused before any lookup, a stopped
// session is still reached, and a real terminal takes its new size.
#include "session_fixture.h"

#include "agents/pty/session_lookup.h"
#include "support/session_processes.h"

namespace korvane::sessions::testing {
namespace {

class TerminalInputCommands : public SessionCommandTest {};

TEST_F(TerminalInputCommands, WriteSendsTheBytesAsTheyCame) {
  auto typed = add_session("agent-1", "implementation");
  ASSERT_TRUE(call("pty_write", {{"sessionId", "agent-1"}, {"data", "\r"}}).ok);
  EXPECT_EQ(*typed, "\r");
  auto empty = call("pty_write", {{"sessionId", "agent-1"}, {"data", ""}});
  ASSERT_TRUE(empty.ok) << empty.json;
  EXPECT_EQ(empty.json, "null");
  ASSERT_TRUE(call("pty_write", {{"sessionId", "agent-1"}, {"data", "ls\n\x1b[A"}}).ok);
  EXPECT_EQ(*typed, "\rls\n\x1b[A");  // no translation of line ends or escapes

  auto missing = call("pty_write", {{"sessionId", "nope"}, {"data", "x"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.json, "\"Session not found: nope\"");
}

TEST_F(TerminalInputCommands, InterjectionIsOnePasteThenAReturnAndStoppedSessionsAreReached) {
  auto typed = add_session("agent-1", "review");
  {
    auto manager = state_->pty_manager.lock();
    pty::stop_session(*manager->get_session("agent-1").value());
  }
  auto sent = call("interject_stage", {{"sessionId", "agent-1"}, {"message", "two\nlines \x1b[201~done"}});
  ASSERT_TRUE(sent.ok) << sent.json;
  EXPECT_EQ(*typed, "\x1b[200~two\nlines [201~done\x1b[201~\r");

  for (const char* blank : {"", "   ", "\t\n", "\xe2\x80\x83"}) {  // the last: an em space
    auto refused = call("interject_stage", {{"sessionId", "no-such-session"}, {"message", blank}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.json, "\"Message cannot be empty\"");
  }
}

TEST_F(TerminalInputCommands, ResizeReachesTheProgramInARealTerminal) {
  auto started = call("start_run_terminal", {{"taskId", kTaskId}, {"command", ""}});
  ASSERT_TRUE(started.ok) << started.json;
  const std::string id = nlohmann::json::parse(started.json)["sessionId"];
  auto resized = call("pty_resize", {{"sessionId", id}, {"cols", 120}, {"rows", 40}});
  ASSERT_TRUE(resized.ok) << resized.json;
  ASSERT_TRUE(call("pty_write", {{"sessionId", id}, {"data", "stty size > size.txt\r"}}).ok);
  EXPECT_TRUE(support::eventually([&] { return read_text(root_ / "size.txt") == "40 120\n"; }))
      << read_text(root_ / "size.txt");

  EXPECT_FALSE(call("pty_resize", {{"sessionId", id}, {"cols", 70000}, {"rows", 40}}).ok);
  auto no_size = add_session("agent-1", "review");
  auto refused = call("pty_resize", {{"sessionId", "agent-1"}, {"cols", 80}, {"rows", 24}});
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.json.starts_with("\"Failed to resize PTY: ")) << refused.json;
  ASSERT_TRUE(state_->teardown_task_sessions(kTaskId));
}

}  // namespace
}  // namespace korvane::sessions::testing
