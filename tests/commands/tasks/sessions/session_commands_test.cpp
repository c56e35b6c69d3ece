// The session commands through their dispatcher: the agent starts hand their
// arguments to the launcher and its answer or error back unchanged, abort_stage
// of an unknown id succeeds, the run-terminal commands answer their JSON, and
// the blocking program runner gives the child's status and output.
#include <map>

#include "commands/tasks/sessions/program_runner.h"
#include "base/logging/log_capture.h"
#include "session_fixture.h"

namespace korvane::sessions::testing {
namespace {

// Checks the session commands at their JSON edge: call() sends arguments as text through the
// dispatcher and notes whether the command was taken, whether it succeeded, and the exact reply.
// Agent, chat and build starts end in a recording launcher, so these tests can inspect what was
// passed on without running an agent. Run terminals are real shells, which the fixture kills after
// each test. The last test needs no fixture and calls the program runner directly.
class SessionCommands : public SessionCommandTest {};

TEST_F(SessionCommands, StageAgentStartPassesItsArgumentsAndAnswersTheResult) {
  auto reply =
      call("start_stage_agent",
           {{"taskId", kTaskId}, {"stage", "review"}, {"mode", "approve_initial"}, {"resumeSessionId", "resume-1"}});
  ASSERT_TRUE(reply.handled);
  ASSERT_TRUE(reply.ok) << reply.json;
  // Compares the raw text, so the order of the keys and the absence of spaces are part of what is
  // checked.
  EXPECT_EQ(reply.json, "{\"sessionId\":\"session-1\",\"taskId\":\"" + kTaskId + "\"}");
  ASSERT_EQ(session_launcher_->starts.size(), 1u);
  const auto& start = session_launcher_->starts[0];
  EXPECT_EQ(start.task_id, kTaskId);
  EXPECT_EQ(start.stage, "review");
  EXPECT_EQ(start.mode, "approve_initial");
  EXPECT_EQ(start.resume, "resume-1");

  // Leaves out both optional arguments. They must reach the launcher as nullopt and not as empty
  // strings, which would look like a given mode or resume id.
  auto bare = call("start_stage_agent", {{"taskId", kTaskId}, {"stage", "design"}});
  ASSERT_TRUE(bare.ok) << bare.json;
  EXPECT_EQ(session_launcher_->starts[1].mode, std::nullopt);
  EXPECT_EQ(session_launcher_->starts[1].resume, std::nullopt);
}

TEST_F(SessionCommands, AgentStartErrorsComeBackUnchanged) {
  // The error stays set after a start has failed with it, so one assignment serves both the stage
  // and the chat start.
  session_launcher_->next_error = "All agent slots busy (3/3). Retry later.";
  auto stage = call("start_stage_agent", {{"taskId", kTaskId}, {"stage", "review"}});
  EXPECT_FALSE(stage.ok);
  // An error is answered as a JSON string too, so the quotes belong to the expected text.
  EXPECT_EQ(stage.json, "\"All agent slots busy (3/3). Retry later.\"");
  auto chat = call("start_chat_session", {{"chatId", "chat-7"}});
  EXPECT_FALSE(chat.ok);
  EXPECT_EQ(chat.json, "\"All agent slots busy (3/3). Retry later.\"");
}

TEST_F(SessionCommands, ChatAndBuildStartsAnswerWithTheirOwnIds) {
  auto chat = call("start_chat_session", {{"chatId", "chat-7"}, {"resumeSessionId", "r"}});
  ASSERT_TRUE(chat.ok) << chat.json;
  // The session id comes from the recording launcher; the chat id is the one that was sent, under
  // its own key instead of taskId.
  EXPECT_EQ(chat.json, R"({"sessionId":"chat-session","chatId":"chat-7"})");
  auto build = call("start_build_session", {{"buildId", "build-2"}});
  ASSERT_TRUE(build.ok) << build.json;
  EXPECT_EQ(build.json, R"({"sessionId":"build-session","buildId":"build-2"})");
  ASSERT_EQ(session_launcher_->chats.size(), 1u);
  EXPECT_EQ(session_launcher_->chats[0].second, "r");
  ASSERT_EQ(session_launcher_->builds.size(), 1u);
  // The second member of a recorded start is its resume id, and none was sent for the build.
  EXPECT_EQ(session_launcher_->builds[0].second, std::nullopt);
}

TEST_F(SessionCommands, MissingArgumentsAreRejectedBeforeAnythingRuns) {
  auto reply = call("start_stage_agent", {{"stage", "review"}});
  // The command counts as taken even though it fails: handled speaks of the name, ok of the
  // outcome.
  ASSERT_TRUE(reply.handled);
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.json.find("invalid args `taskId` for command `start_stage_agent`"), std::string::npos) << reply.json;
  EXPECT_TRUE(session_launcher_->starts.empty());
  // Here the command is missing and not the task id. The manager must still be empty afterwards,
  // so no shell was started on the way to the error.
  EXPECT_FALSE(call("start_run_terminal", {{"taskId", kTaskId}}).ok);
  EXPECT_TRUE(state_->pty_manager.lock()->sessions().empty());
}

TEST_F(SessionCommands, AbortOfAnUnknownSessionSucceeds) {
  add_session("agent-1", "implementation");
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  // The capture applies to this thread and has to be in place before the call, or the log entry
  // would be missed.
  logging::ScopedThreadPipeline scoped(pipeline);
  auto reply = call("abort_stage", {{"sessionId", "no-such-session"}});
  std::vector<std::string> crumbs;
  // Other log events may be captured as well, so the entries are narrowed to the "pty" category
  // before the exact comparison.
  for (const auto& event : capture->events())
    if (event.field("category") == "pty") crumbs.push_back(event.message);
  EXPECT_EQ(crumbs, std::vector<std::string>{"abort_stage: no-such-session"});
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, "null");
  auto manager = state_->pty_manager.lock();
  // The other session is still live: an unknown id must not stop a session that was not named.
  EXPECT_EQ(manager->count_live_sessions(), 1u);
}

TEST_F(SessionCommands, AbortStopsAnAgentSession) {
  add_session("agent-1", "implementation");
  ASSERT_TRUE(call("abort_stage", {{"sessionId", "agent-1"}}).ok);
  auto manager = state_->pty_manager.lock();
  // The aborted session is still found in the manager, now marked as stopped.
  EXPECT_EQ(manager->get_session("agent-1").value()->state(), pty::SessionState::stopped);
}

TEST_F(SessionCommands, RunTerminalCommandsAnswerTheirJson) {
  write_text(root_ / "Cargo.toml", "[package]\n");
  auto suggested = call("suggest_run_command", {{"taskId", kTaskId}});
  ASSERT_TRUE(suggested.ok) << suggested.json;
  EXPECT_EQ(suggested.json, "\"cargo run\"");
  // With the file gone the same call answers null, so the suggestion follows what is on disk at
  // that moment. Null is a successful reply, not an error.
  std::filesystem::remove(root_ / "Cargo.toml");
  EXPECT_EQ(call("suggest_run_command", {{"taskId", kTaskId}}).json, "null");

  auto started = call("start_run_terminal", {{"taskId", kTaskId}, {"command", "true"}});
  ASSERT_TRUE(started.ok) << started.json;
  auto answer = nlohmann::json::parse(started.json);
  EXPECT_EQ(answer["taskId"], kTaskId);
  EXPECT_EQ(answer["sessionId"], run_session_of(kTaskId).value_or(""));
}

TEST_F(SessionCommands, SessionListNamesEverySessionWithItsStatusAndCommand) {
  EXPECT_EQ(call("list_pty_sessions", nlohmann::json::object()).json, "[]");
  add_session("a-agent", "implementation");
  add_session("b-stopped", "review");
  {
    // The block gives the manager's lock back before the commands below, which need it themselves.
    auto manager = state_->pty_manager.lock();
    pty::stop_session(*manager->get_session("b-stopped").value());
  }
  // The sleep keeps the terminal busy while the list is taken; the command text is expected back
  // in its entry.
  auto started = call("start_run_terminal", {{"taskId", kTaskId}, {"command", "sleep 30"}});
  ASSERT_TRUE(started.ok) << started.json;
  const std::string run_id = nlohmann::json::parse(started.json)["sessionId"];

  auto listed = call("list_pty_sessions", nlohmann::json::object());
  ASSERT_TRUE(listed.ok) << listed.json;
  auto sessions = nlohmann::json::parse(listed.json);
  // Entries are looked up by id, so the test does not depend on the order of the list.
  std::map<std::string, nlohmann::json> by_id;
  for (const auto& session : sessions) by_id[session["sessionId"]] = session;
  ASSERT_EQ(by_id.size(), 3u) << listed.json;
  EXPECT_EQ(by_id["a-agent"]["status"], "running");
  EXPECT_EQ(by_id["b-stopped"]["status"], "failed");  // stopped, process not yet ended
  // Parsing and dumping both sides puts the keys in the same sorted order. This checks the full
  // set of keys and values, but not the order in which they were sent.
  EXPECT_EQ(by_id[run_id].dump(), nlohmann::json::parse(R"({"claudeSessionUuid":null,"command":"sleep 30",)"
                                                        R"("sessionId":")" +
                                                        run_id +
                                                        R"(","stage":"run",)"
                                                        R"("status":"running","taskId":")" +
                                                        kTaskId + R"("})")
                                      .dump());
  // The order of the last keys is checked here on the raw reply, because the sorted comparison
  // above cannot see it.
  EXPECT_NE(listed.json.find(R"("stage":"run","command":"sleep 30","claudeSessionUuid":null})"), std::string::npos)
      << listed.json;
}

TEST_F(SessionCommands, OtherCommandsAreNotTakenAndBadArgumentTextIsRefused) {
  EXPECT_FALSE(call("start_review", {{"taskId", kTaskId}}).handled);
  // Built by hand because call() dumps a JSON value and so always sends well-formed text. This
  // text breaks off after the colon.
  platform::InvokeRequest request{"abort_stage", "{\"sessionId\":"};
  // The optional tells a missing answer from a negative one: a plain false could also mean that
  // reply was never called.
  std::optional<std::pair<bool, std::string>> answer;
  platform::InvokeReply reply = [&](bool ok, std::string json) { answer.emplace(ok, json); };
  ASSERT_TRUE(commands::tasks::dispatch_session_command(app_, request, reply));
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->first);
  EXPECT_TRUE(answer->second.starts_with("\"invalid args for command abort_stage: ")) << answer->second;
}

TEST(RunProgramBlocking, GivesTheExitStatusAndBothOutputs) {
  // With sh -c, the argument after the script becomes $0 and is not run. The script writes to both
  // streams without newlines, so the exact texts below show that the two are kept apart.
  auto ran = commands::tasks::run_program_blocking("sh", {"-c", "printf out; printf err >&2; exit 3", "ignored"});
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->code(), std::optional<int>(3));
  EXPECT_EQ(ran->out, "out");
  EXPECT_EQ(ran->err, "err");

  // A program that cannot be found gives an error result, not a finished run with an exit status
  // such as the 127 a shell would report.
  auto missing = commands::tasks::run_program_blocking("korvane-no-such-program", {});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos) << missing.error();
}

}  // namespace
}  // namespace korvane::sessions::testing
