// Starting agents with the stand-in agent CLI (tests/tools/fake-claude, first
// on PATH as `claude`) in real pseudo-terminals: the command line it gets, its
// environment and priority, the version gate, the ledger row and the
// conversation's owner, the private files it is handed and their removal with
// the session, and that nothing of a stopped session keeps running.
#include "agents/pty/agent_spawn.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "echo_dispatcher.h"
#include "agents/tokens/agent_tokens.h"
#include "mcp/server/start_mcp_server.h"
#include "platform/containment/run_marks.h"
#include "agents/pty/agent_command.h"
#include "agents/pty/live_session.h"
#include "store/pty_manager/pty_manager.h"
#include "agents/pty/run_history.h"
#include "agents/pty/system_prompt_file.h"
#include "agents/session_ledger/session_ledger.h"
#include "support/build_paths.h"
#include "support/scoped_env.h"

namespace korvane::pty {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using support::ScopedEnv;

const std::string kContextDir = "/nonexistent/korvane-test-context";

// Regular files below the folder, as paths relative to it. The error_code overloads make a missing
// folder give an empty list instead of an exception, so "no file left" also holds where the folder
// was never created.
std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file()) names.push_back(fs::relative(it->path(), folder).string());
  return names;
}

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  // Zero stands for a missing file, which no expected mode equals. lstat gives the mode of a link
  // itself, not of its target.
  return ::lstat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

// The nice value, field 19 of /proc/<pid>/stat.
int nice_of(pid_t pid) {
  const std::string text = support::read_text("/proc/" + std::to_string(pid) + "/stat");
  // The second field is the program's name in parentheses and may itself hold spaces or
  // parentheses, so counting starts after the last ")". Skipping two characters lands on field 3.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  // Field 3 is read at index 3, so the loop stops with field 19 in hand.
  for (int index = 3; index <= 19 && fields >> field; ++index) {}
  return std::stoi(field);
}

class AgentSpawn : public testing::LiveSessionTest {
 protected:
  void SetUp() override {
    LiveSessionTest::SetUp();
    state_->services()->installed->context_drop_dir.set(kContextDir);
    fs::create_directories(root_ / "bin");
    fs::create_symlink(fs::path(support::source_dir()) / "tests" / "tools" / "fake-claude", root_ / "bin" / "claude");
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "runtime");
    // A runtime folder is meant to be open to its owner only, which is what XDG_RUNTIME_DIR
    // promises to programs.
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    env_.emplace_back("PATH", (root_ / "bin").string() + ":" + std::getenv("PATH"));
    env_.emplace_back("HOME", (root_ / "home").string());
    env_.emplace_back("XDG_RUNTIME_DIR", (root_ / "runtime").string());
    env_.emplace_back("FAKE_CLAUDE_RECORD", record_file().string());
    env_.emplace_back("FAKE_CLAUDE_STEPS", std::nullopt);
    env_.emplace_back("FAKE_CLAUDE_VERSION", std::nullopt);
    env_.emplace_back("FAKE_CLAUDE_VERSION_EXIT", std::nullopt);
    env_.emplace_back("FAKE_CLAUDE_KNOWN_SESSIONS", std::nullopt);
  }
  void TearDown() override {
    // The server stops first, then the environment goes back, and the base class clears up last.
    if (server_) server_->stop();
    env_.clear();
    LiveSessionTest::TearDown();
  }

  fs::path record_file() const { return root_ / "record.json"; }
  json record() const { return json::parse(support::read_text(record_file())); }
  bool recorded() const { return fs::exists(record_file()); }

  // This puts a second guard on a name SetUp has already set; the latest value counts until the
  // guards are undone.
  void steps(const json& steps) { env_.emplace_back("FAKE_CLAUDE_STEPS", steps.dump()); }

  StageSpawnParams params(std::string stage = "implementation") const {
    StageSpawnParams p;
    p.cwd = root_;
    p.task_id = std::string(support::kTaskId);
    p.stage = std::move(stage);
    p.prompt = "Fix the login";
    p.system_prompt = "You are the implementer.";
    p.permission_mode = "bypassPermissions";
    p.max_turns = 200;
    return p;
  }

  // Spawned, registered and kept for the end-of-test scan of its processes.
  std::shared_ptr<PtySession> spawn_agent(const StageSpawnParams& p, std::optional<std::string> resume = std::nullopt,
                                          std::uint32_t retry_count = 0) {
    auto session = spawn_stage_pty(app_, p, std::move(resume), retry_count);
    EXPECT_TRUE(session) << session.error();
    if (!session) return nullptr;
    // Spawning does not register the session. The caller has to put it into the manager, as is
    // done here.
    EXPECT_TRUE(state_->pty_manager.lock()->insert_session_with_limit(*session));
    spawned_.push_back(*session);
    return *session;
  }

  // The session has ended and left the manager.
  void wait_for_end(const std::shared_ptr<PtySession>& session) {
    // The exit event can come before the session leaves the manager, so both are waited for, in
    // this order.
    ASSERT_TRUE(exit_of(session->session_id())) << output_of(session->session_id());
    ASSERT_TRUE(support::eventually([&] { return !in_manager(session->session_id()); }));
  }

  std::vector<records::SessionLedgerRow> ledger() const {
    // A ledger that cannot be loaded counts as one without rows.
    return session_ledger::load_session_ledger(root_).value_or(std::vector<records::SessionLedgerRow>{});
  }

  void start_mcp_server() {
    mcp::ServerOptions options;
    options.dispatcher = std::make_shared<mcp::testing::EchoDispatcher>();
    auto started = mcp::start_app_mcp_server(*state_, std::move(options));
    ASSERT_TRUE(started) << started.error();
    server_ = *started;
  }

  struct EnvList {
    // The guards are held by pointer so that a growing vector does not move them.
    std::vector<std::unique_ptr<ScopedEnv>> held;
    // The same name may be set more than once. Undone from the newest to the oldest, each guard
    // restores the value it found, and the first one brings back the original; in the other order
    // a test value would remain.
    void emplace_back(std::string name, std::optional<std::string> value) {
      held.push_back(std::make_unique<ScopedEnv>(std::move(name), std::move(value)));
    }
    void clear() {
      while (!held.empty()) held.pop_back();  // put back in reverse order
    }
  } env_;
  std::shared_ptr<mcp::McpServer> server_;
};

TEST(AgentArguments, TheTableInItsOrder) {
  StageSpawnParams p;
  p.prompt = "do it";
  p.permission_mode = "plan";
  p.max_turns = 12;
  const fs::path prompt = "/run/u/korvane-sysprompt-x.txt";

  // A new conversation: the id is given with --session-id, the prompt follows as a plain argument,
  // and no option without a value appears.
  AgentArgumentInputs bare{.params = p, .claude_session_uuid = "u-1", .system_prompt_file = prompt};
  EXPECT_EQ(agent_arguments(bare),
            (std::vector<std::string>{"--session-id", "u-1", "do it", "--append-system-prompt-file", prompt,
                                      "--permission-mode", "plan", "--max-turns", "12"}));

  p.print_mode = true;
  // An empty prompt is still passed as an argument of its own, so the expected list has an ""
  // after the resume id.
  p.prompt = "";
  p.exclude_dynamic_sections = true;
  p.model = "opus";
  p.effort = "high";
  p.disallowed_tools = std::vector<std::string>{"Read", "Write"};
  AgentArgumentInputs full{.params = p,
                           .resume_session_id = "r-9",
                           .claude_session_uuid = "unused",
                           .system_prompt_file = prompt,
                           .mcp_config_file = fs::path("/h/.korvane/agent-config/mcp-1.json"),
                           .settings_file = fs::path("/h/.korvane/agent-settings/t/s.json")};
  EXPECT_EQ(agent_arguments(full), (std::vector<std::string>{"-p",
                                                             "--resume",
                                                             "r-9",
                                                             "",
                                                             "--append-system-prompt-file",
                                                             prompt,
                                                             "--permission-mode",
                                                             "plan",
                                                             "--max-turns",
                                                             "12",
                                                             "--exclude-dynamic-system-prompt-sections",
                                                             "--model",
                                                             "opus",
                                                             "--effort",
                                                             "high",
                                                             "--mcp-config",
                                                             "/h/.korvane/agent-config/mcp-1.json",
                                                             "--disallowedTools",
                                                             "Read,Write",
                                                             "--settings",
                                                             "/h/.korvane/agent-settings/t/s.json"}));

  // An empty list is treated like a missing one. The flag is left out rather than passed with an
  // empty value.
  p.disallowed_tools = std::vector<std::string>{};
  const auto none = agent_arguments({.params = p, .claude_session_uuid = "u", .system_prompt_file = prompt});
  EXPECT_EQ(std::count(none.begin(), none.end(), "--disallowedTools"), 0);
}

TEST(AgentArguments, TheLengthCheckCountsBytesAndSeparators) {
  // 7 + 100 + 1 + (32767 - 108) bytes: exactly the limit.
  std::vector<std::string> args{std::string(100, 'a'), std::string(32767 - 108, 'b')};
  EXPECT_TRUE(check_command_line_length(args));
  // One byte more makes 32768, the first length refused; 32767 itself still passes.
  args[1] += 'b';
  auto refused = check_command_line_length(args);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Cannot start the Claude Code session: the assembled command line is 32768 characters, over this "
            "platform's 32767-character limit. This is caused by an oversized prompt or context. Reduce the task "
            "size and try again.");
  // "é" is two bytes: one character short of the limit in letters, over it in bytes.
  args[1] = std::string(32767 - 108 - 2, 'b') + "\xC3\xA9\xC3\xA9";
  // In bytes this is 108 + 32657 + 4 = 32769, over the limit. Counted in letters it would be 108 +
  // 32657 + 2 = 32767 and would pass.
  EXPECT_FALSE(check_command_line_length(args));
}

TEST(AgentArguments, TheDiagnosticLineShowsNoArgumentsOrSecrets) {
  StageSpawnParams p;
  // Five letters but six bytes, since "é" takes two; prompt_len below is 6.
  p.prompt = "héllo";
  p.system_prompt = "abc";
  p.permission_mode = "plan";
  p.max_turns = 50;
  EXPECT_EQ(spawn_diagnostic_line(p),
            "[spawn_stage_pty] prompt_len=6 system_prompt_len=3 permission=plan max_turns=50 has_mcp=false "
            "disallowed=None");
  p.disallowed_tools = std::vector<std::string>{"Read", "Write"};
  p.mcp_binding = agent_tokens::AgentBinding{"t", "review", "stage"};
  // Of the binding only its presence is shown, and of the prompts only their lengths, while the
  // tool names appear in full.
  EXPECT_TRUE(spawn_diagnostic_line(p).ends_with("has_mcp=true disallowed=Some([\"Read\", \"Write\"])"));
}

// What the agent's environment is told on top of the application's own: each
// name once, so the pseudo-terminal layer's replacement of inherited values is
// the only place a builder's export of the same name can meet it.
TEST(AgentCommand, TheEnvironmentHoldsKorvanesSettingsOnce) {
  // The CLI may be a script run by an interpreter. The script's path is then a leading argument
  // and has to come before the agent's own.
  const agent_cli::ResolvedCli cli{.program = "/usr/bin/node", .leading_args = {"/opt/claude/cli.js"}};
  const auto command = build_agent_command(cli, {"--session-id", "u-1"}, "/work/tree", fs::path(kContextDir));
  EXPECT_EQ(command.program, "/usr/bin/node");
  EXPECT_EQ(command.args, (std::vector<std::string>{"/opt/claude/cli.js", "--session-id", "u-1"}));
  EXPECT_EQ(command.working_dir, fs::path("/work/tree"));
  EXPECT_TRUE(command.below_normal_priority);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"CLAUDE_CODE_DISABLE_WORKFLOWS", "1"},
      {"MCP_CONNECTION_NONBLOCKING", "false"},
      {"MCP_CONNECT_TIMEOUT_MS", "590000"},
      {"KORVANE_CONTEXT_DIR", kContextDir},
  };
  EXPECT_EQ(command.env_set, expected);
}

TEST_F(AgentSpawn, AFreshAgentGetsItsCommandLineEnvironmentLedgerRowAndOwner) {
  // TERM is unset here, so the value the agent reports below must have been supplied by the spawn.
  ScopedEnv no_term("TERM", std::nullopt);
  auto p = params();
  p.print_mode = true;
  p.disallowed_tools = std::vector<std::string>{"Read", "Write"};
  auto session = spawn_agent(p);
  ASSERT_TRUE(session);
  wait_for_end(session);

  const json seen = record();
  const std::string uuid = *session->launch().claude_session_uuid;
  // The length of a UUID written with its hyphens.
  EXPECT_EQ(uuid.size(), 36u);
  const auto argv = seen["argv"].get<std::vector<std::string>>();
  ASSERT_GE(argv.size(), 6u);
  EXPECT_EQ(argv[0], "-p");
  EXPECT_EQ(argv[1], "--session-id");
  EXPECT_EQ(argv[2], uuid);
  EXPECT_EQ(argv[3], "Fix the login");
  EXPECT_EQ(argv[4], "--append-system-prompt-file");
  EXPECT_TRUE(fs::path(argv[5]).filename().string().starts_with("korvane-sysprompt-")) << argv[5];
  EXPECT_EQ(fs::path(argv[5]).parent_path(), root_ / "runtime");
  EXPECT_NE(std::find(argv.begin(), argv.end(), "Read,Write"), argv.end());
  // These parameters carry no MCP binding, so no configuration file is passed.
  EXPECT_EQ(std::find(argv.begin(), argv.end(), "--mcp-config"), argv.end());
  EXPECT_EQ(seen["env"]["CLAUDE_CODE_DISABLE_WORKFLOWS"], "1");
  EXPECT_EQ(seen["env"]["KORVANE_CONTEXT_DIR"], kContextDir);
  EXPECT_EQ(seen["env"]["TERM"], "xterm-256color");
  EXPECT_EQ(fs::path(seen["cwd"].get<std::string>()), root_);
  EXPECT_NE(output_of(session->session_id()).find("fake-claude ready"), std::string::npos);

  const auto rows = ledger();
  ASSERT_EQ(rows.size(), 1u);
  // The row ties the conversation's uuid to its owner and to the pseudo-terminal session that
  // started it.
  EXPECT_EQ(rows[0], (records::SessionLedgerRow{uuid, "stage", std::string(support::kTaskId), "implementation",
                                                session->started_at(), session->session_id()}));
  ASSERT_EQ(emitted("context:session").size(), 1u);
  for (const auto& emit : shell_->emits()) {
    if (emit.event != "context:session") continue;
    // The payload is compared as text, which also fixes the order of its members.
    EXPECT_EQ(emit.payload_json, "{\"claudeSessionUuid\":\"" + uuid + "\",\"ownerKind\":\"stage\",\"ownerId\":\"" +
                                     std::string(support::kTaskId) +
                                     "\",\"stage\":\"implementation\",\"resumed\":false}");
  }
  // The map is copied and the lock let go at the end of this statement, so the checks do not hold
  // it.
  const auto owners = *state_->context_sessions.lock();
  ASSERT_EQ(owners.count(uuid), 1u);
  EXPECT_EQ(owners.at(uuid).owner_id, support::kTaskId);
  EXPECT_EQ(state_->context_sessions_by_cwd.lock()->count(root_.string()), 1u);
  EXPECT_EQ(session->launch().spawn_params, std::nullopt);  // retry_count 0 == max_retries 0
}

// What the agent wrote is kept beside the live stream, so a pane that opens
// later can show it; the run terminal keeps its own the same way.
TEST_F(AgentSpawn, TheAgentsOutputIsKeptForAPaneThatOpensLater) {
  steps(json::array({{{"print", "first screen of the agent\n"}}}));
  auto session = spawn_agent(params());
  ASSERT_TRUE(session);
  // The history exists as soon as the spawn returns, before any output has arrived.
  ASSERT_TRUE(session->run_history());
  wait_for_end(session);
  // By now the session has left the manager; the history is still readable because the test holds
  // the session.
  EXPECT_NE(session->run_history()->contents().find("first screen of the agent"), std::string::npos)
      << output_of(session->session_id());
}

TEST_F(AgentSpawn, AResumedAgentGetsNoLedgerRowAndTheReaderSeesAPhantomResume) {
  env_.emplace_back("FAKE_CLAUDE_KNOWN_SESSIONS", "known-id");
  auto resumed = spawn_agent(params(), "known-id");
  ASSERT_TRUE(resumed);
  wait_for_end(resumed);
  const auto argv = record()["argv"].get<std::vector<std::string>>();
  EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + 3),
            (std::vector<std::string>{"--resume", "known-id", "Fix the login"}));
  // A resumed session keeps the conversation's id and gets no new one. Its owner is announced
  // again, but the ledger gains no row.
  EXPECT_EQ(resumed->launch().claude_session_uuid, "known-id");
  EXPECT_TRUE(ledger().empty());
  ASSERT_EQ(emitted("context:session").size(), 1u);
  EXPECT_EQ(emitted("context:session")[0]["resumed"], true);

  // A resume of a conversation the CLI does not know is replaced at once by a
  // fresh agent: announced with "pty:retrying", no "pty:exit" of its own.
  auto phantom = spawn_agent(params(), "gone-id");
  ASSERT_TRUE(phantom);
  ASSERT_TRUE(support::eventually([&] { return !emitted("pty:retrying").empty(); }))
      << output_of(phantom->session_id());
  EXPECT_NE(output_of(phantom->session_id()).find("No conversation found with session ID: gone-id"), std::string::npos);
  const json retrying = emitted("pty:retrying")[0];
  // The replacement does not count as a retry: the number stays 0, and it happens although these
  // parameters set no retries.
  EXPECT_EQ(retrying["retryCount"], 0);
  EXPECT_EQ(retrying["previousSessionId"], phantom->session_id());
  const std::string replacement = retrying["sessionId"].get<std::string>();
  ASSERT_TRUE(exit_of(replacement)) << output_of(replacement);
  // The phantom's own exit must stay silent, or a listener would take the run for finished while
  // its replacement is at work.
  for (const auto& payload : emitted("pty:exit")) EXPECT_NE(payload["sessionId"], phantom->session_id());
  // The replacement has written its own record over the phantom's, and it starts a new
  // conversation instead of resuming.
  const auto fresh = record()["argv"].get<std::vector<std::string>>();
  EXPECT_EQ(fresh[0], "--session-id");
  ASSERT_TRUE(support::eventually([&] { return !in_manager(replacement); }));
}

TEST_F(AgentSpawn, TheRunStageGetsNoLedgerRowNoOwnerAndNoEvent) {
  // An ordinary run under the run stage: the agent starts and writes its record, but nothing ties
  // its conversation to the task.
  auto session = spawn_agent(params(std::string(kRunStage)));
  ASSERT_TRUE(session);
  wait_for_end(session);
  EXPECT_TRUE(recorded());
  EXPECT_TRUE(ledger().empty());
  EXPECT_TRUE(emitted("context:session").empty());
  EXPECT_TRUE(state_->context_sessions.lock()->empty());
}

TEST_F(AgentSpawn, TheRetryCopyStaysOnlyWhileRetriesAreLeft) {
  auto p = params();
  // With two retries allowed, a session at retry count 1 keeps its parameters for another start.
  // At count 2 none is left and the copy is dropped.
  p.max_retries = 2;
  auto first = spawn_agent(p, std::nullopt, 1);
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->launch().spawn_params);
  EXPECT_EQ(first->launch().spawn_params->prompt, p.prompt);
  EXPECT_EQ(first->launch().spawn_params->max_retries, 2u);
  EXPECT_EQ(first->launch().retry_count, 1u);
  auto last = spawn_agent(p, std::nullopt, 2);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->launch().spawn_params, std::nullopt);
  wait_for_end(first);
  wait_for_end(last);
}

TEST_F(AgentSpawn, TheVersionGate) {
  struct Case {
    std::optional<std::string> version;
    std::string exit_code;
    bool passes;
  };
  // The gate blocks only a version it can read and finds too old. No output, a failing exit code
  // or other text lets the agent start. The parts compare as numbers: 347 is above 98 although it
  // sorts before it as text, and 1.9.999 is below 2.1.98.
  const std::vector<Case> cases = {{"2.1.98 (Claude Code)", "0", true},
                                   {"2.1.347 (Claude Code)", "0", true},
                                   {"", "0", true},
                                   {"2.1.98", "1", true},
                                   {"not a version", "0", true},
                                   {"2.1.97", "0", false},
                                   {"1.9.999 (Claude Code)", "0", false}};
  std::size_t started = 0;
  for (const auto& c : cases) {
    ScopedEnv version("FAKE_CLAUDE_VERSION", c.version);
    ScopedEnv exit_code("FAKE_CLAUDE_VERSION_EXIT", c.exit_code);
    // Telemetry adds up over the whole table, so each row is measured against the count before it.
    const auto before = telemetry_->of("agent.version_blocked").size();
    auto spawned = spawn_stage_pty(app_, params(), std::nullopt, 0);
    EXPECT_EQ(spawned.has_value(), c.passes) << c.version.value_or("");
    if (spawned) {
      EXPECT_TRUE(state_->pty_manager.lock()->insert_session_with_limit(*spawned));
      ++started;
      // The session is held until the end of the test, and with it its prompt file; that is why
      // the file count below equals the number started.
      spawned_.push_back(*spawned);
      wait_for_end(*spawned);
      EXPECT_EQ(telemetry_->of("agent.version_blocked").size(), before);
      continue;
    }
    // The message names only the part before the first space, while the event carries the whole
    // string. Without a space, find gives npos and substr returns all of it.
    const std::string word = c.version->substr(0, c.version->find(' '));
    EXPECT_EQ(spawned.error(), "Claude Code " + word +
                                   " is too old for korvane, which needs version 2.1.98 or newer. Update Claude Code "
                                   "by running `claude update` in your terminal, then re-check.");
    const auto blocked = telemetry_->of("agent.version_blocked");
    ASSERT_EQ(blocked.size(), before + 1);
    EXPECT_EQ(blocked.back(), (json{{"detected_version", *c.version}, {"minimum_version", "2.1.98"}}));
    // Only the prompt files of the sessions that started (they go with their sessions).
    EXPECT_EQ(files_in(root_ / "runtime").size(), started);
  }
}

TEST_F(AgentSpawn, WithoutTheCliOnAnAbsolutePathEntryNothingStarts) {
  // A `claude` reachable only through a relative entry is a file of the worktree, never the CLI.
  ScopedEnv path("PATH", "bin::.:/usr/bin:/bin");
  // The working directory belongs to the whole process, so it is put back right after the spawn,
  // before an assertion could leave the test.
  const fs::path saved = fs::current_path();
  fs::current_path(root_);
  fs::copy_file(root_ / "bin" / "claude", root_ / "claude");
  auto spawned = spawn_stage_pty(app_, params(), std::nullopt, 0);
  fs::current_path(saved);
  ASSERT_FALSE(spawned);
  EXPECT_EQ(spawned.error(), "Claude Code CLI not found. Install it with: npm install -g @anthropic-ai/claude-code");
  EXPECT_FALSE(recorded());
}

TEST_F(AgentSpawn, ACliThatCannotBeExecutedStartsNothingAndLeavesNoFile) {
  fs::remove(root_ / "bin" / "claude");
  // The file exists and is executable, so the lookup finds it and only its execution fails. The
  // "No such file or directory" in the error is about the interpreter.
  support::write_text(root_ / "bin" / "claude", "#!/nonexistent/interpreter\n");
  fs::permissions(root_ / "bin" / "claude", fs::perms::owner_all);
  auto spawned = spawn_stage_pty(app_, params(), std::nullopt, 0);
  ASSERT_FALSE(spawned);
  EXPECT_TRUE(spawned.error().starts_with("Failed to spawn claude process: ")) << spawned.error();
  EXPECT_NE(spawned.error().find("No such file or directory"), std::string::npos) << spawned.error();
  // A failed start has to take back the private files prepared for it and must leave no ledger row
  // for a conversation that never began.
  EXPECT_TRUE(files_in(root_ / "runtime").empty());
  EXPECT_TRUE(files_in(root_ / "home" / ".korvane" / "agent-settings").empty());
  EXPECT_TRUE(ledger().empty());
}

TEST_F(AgentSpawn, OverTheLengthLimitNothingStartsAndNoFileIsLeft) {
  // Every argument but the prompt has a fixed length: measure it with paths of the same lengths.
  auto p = params();
  p.prompt.clear();
  // The random part of each file name is imitated by 26 characters and the uuid by 36; only the
  // lengths matter here.
  const fs::path prompt_file =
      system_prompt_folder() / ("korvane-sysprompt-" + platform::own_run_mark() + "-" + std::string(26, 'x') + ".txt");
  const fs::path settings_file = root_ / "home" / ".korvane" / "agent-settings" / std::string(support::kTaskId) /
                                 ("settings-" + platform::own_run_mark() + "-" + std::string(26, 'x') + ".json");
  const auto base = agent_arguments({.params = p,
                                     .claude_session_uuid = std::string(36, 'u'),
                                     .system_prompt_file = prompt_file,
                                     .settings_file = settings_file});
  // One separator goes between neighbouring arguments, so there is one fewer than arguments. The
  // empty prompt is among them and its separator is already counted, so a prompt of n bytes adds
  // exactly n.
  std::size_t base_length = 7 + base.size() - 1;
  for (const auto& arg : base) base_length += arg.size();

  // This fills the command line to the limit exactly, so it must still start.
  p.prompt = std::string(kCommandLineLimit - base_length, 'a');
  auto fits = spawn_agent(p);
  ASSERT_TRUE(fits);
  wait_for_end(fits);

  p.prompt = std::string(kCommandLineLimit - base_length - 1, 'a') + "\xC3\xA9";  // one byte over
  // The first agent has already written record.json. With a new name, the missing file proves that
  // the second agent never ran.
  env_.emplace_back("FAKE_CLAUDE_RECORD", (root_ / "second.json").string());
  auto refused = spawn_stage_pty(app_, p, std::nullopt, 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Cannot start the Claude Code session: the assembled command line is 32768 characters, over this "
            "platform's 32767-character limit. This is caused by an oversized prompt or context. Reduce the task "
            "size and try again.");
  EXPECT_FALSE(fs::exists(root_ / "second.json"));
  // The files go when the last reference to the session does. After that, anything left in the
  // folders would have come from the refused start.
  fits.reset();
  spawned_.clear();
  EXPECT_TRUE(files_in(root_ / "runtime").empty()) << ::testing::PrintToString(files_in(root_ / "runtime"));
  EXPECT_TRUE(files_in(root_ / "home" / ".korvane" / "agent-settings").empty());
}

TEST_F(AgentSpawn, TheAgentRunsBelowNormalPriority) {
  // The agent sleeps for a minute so that its /proc entry is still there when the nice value is
  // read.
  steps(json::array({{{"sleep", 60000}}}));
  auto session = spawn_agent(params());
  ASSERT_TRUE(session);
  ASSERT_TRUE(support::eventually([&] { return recorded(); }));
  EXPECT_EQ(nice_of(static_cast<pid_t>(*session->launch().child_pid)), 10);
  stop_session(*session);
  wait_for_end(session);
}

TEST_F(AgentSpawn, TheMcpConfigurationIsAPrivateFileGoneWithTheSessionAndItsTokenWithIt) {
  start_mcp_server();
  // One tool call proves that the token works, and the sleep then keeps the session alive while
  // its file and token are examined.
  steps(json::array({{{"toolCall", {{"name", "echo"}, {"arguments", json::object()}}}}, {{"sleep", 60000}}}));
  auto p = params("review");
  p.mcp_binding = agent_tokens::AgentBinding{std::string(support::kTaskId), "review", "stage"};
  auto session = spawn_agent(p);
  ASSERT_TRUE(session);
  // The record may exist before the answer is in it. A missing toolResults reads as null, which
  // counts as empty, so the wait goes on.
  ASSERT_TRUE(support::eventually([&] { return recorded() && !record()["toolResults"].empty(); }))
      << output_of(session->session_id());

  const json seen = record();
  const auto argv = seen["argv"].get<std::vector<std::string>>();
  auto at = std::find(argv.begin(), argv.end(), "--mcp-config");
  ASSERT_NE(at, argv.end());
  const fs::path file = *(at + 1);
  EXPECT_EQ(seen["mcpConfigSource"], "file");
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(file.parent_path()), 0700u);
  const std::string authorization = seen["mcpConfig"]["mcpServers"]["korvane"]["headers"]["Authorization"];
  const std::string token = authorization.substr(std::string("Bearer ").size());
  // Command lines can be read by other processes, so the token may appear only in the private
  // file.
  for (const auto& arg : argv) EXPECT_EQ(arg.find(token), std::string::npos) << arg;
  // The echo answers with the identity the server found for the caller, which shows that the token
  // was resolved to this task and to agent access.
  const std::string text = seen["toolResults"][0]["result"]["content"][0]["text"];
  EXPECT_EQ(json::parse(text)["task_id"], std::string(support::kTaskId)) << text;
  EXPECT_EQ(json::parse(text)["access"], "agent") << text;

  auto tokens = state_->mcp_handle.lock()->value().agent_tokens;
  EXPECT_EQ(tokens->size(), 1u);
  EXPECT_TRUE(tokens->find(token));
  stop_session(*session);
  // File and token are gone as soon as the stop returns; the end of the process is waited for only
  // afterwards.
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(tokens->find(token));
  EXPECT_EQ(tokens->size(), 0u);
  wait_for_end(session);
}

TEST_F(AgentSpawn, NoProcessOfAStoppedSessionSurvivesNorAnyOfItsFiles) {
  // The hardest agent to stop: it ignores SIGTERM, has a process of its own below it and never
  // ends by itself.
  steps(json::array({{{"ignoreSigterm", true}}, {{"grandchild", true}}, {{"waitForever", true}}}));
  auto session = spawn_agent(params("design"));
  ASSERT_TRUE(session);
  ASSERT_TRUE(support::eventually([&] { return recorded() && record().contains("grandchildPid"); }));
  // Both pids are taken while the session runs, since they are needed after it has gone.
  const pid_t leader = static_cast<pid_t>(*session->launch().child_pid);
  const pid_t grandchild = record()["grandchildPid"].get<pid_t>();
  EXPECT_TRUE(support::is_running(grandchild));
  const auto argv = record()["argv"].get<std::vector<std::string>>();
  const fs::path settings = *(std::find(argv.begin(), argv.end(), "--settings") + 1);
  const fs::path prompt = *(std::find(argv.begin(), argv.end(), "--append-system-prompt-file") + 1);
  EXPECT_EQ(mode_of(settings), 0600u);
  EXPECT_EQ(mode_of(prompt), 0600u);
  EXPECT_EQ(support::read_text(prompt), "You are the implementer.");
  // The design stage's settings file carries a write guard, so this file too has to be private and
  // short-lived.
  EXPECT_NE(support::read_text(settings).find("__design-write-guard"), std::string::npos);

  stop_session(*session);
  // The private files go with the stop itself and do not wait for an agent that is slow to die.
  EXPECT_FALSE(fs::exists(prompt));
  EXPECT_FALSE(fs::exists(settings));
  // SIGTERM is ignored: only the tree kill after the grace period ends it.
  wait_for_end(session);
  // The leader's process session is searched as a whole, and the grandchild is checked by its pid
  // as well, in case it no longer belongs to that session.
  EXPECT_TRUE(support::eventually([&] { return support::running_in_session(leader).empty(); }));
  EXPECT_TRUE(support::eventually([&] { return !support::is_running(grandchild); }));
}

TEST_F(AgentSpawn, AWatchdogStartsOnlyWithALimit) {
  steps(json::array({{{"sleep", 60000}}}));
  auto p = params();
  // One second of quiet against a sleep of sixty: only the watchdog can end this agent soon, which
  // both the flag and the exit reason must show.
  p.idle_timeout_secs = 1;
  auto limited = spawn_agent(p);
  ASSERT_TRUE(limited);
  wait_for_end(limited);
  EXPECT_TRUE(limited->timed_out_flag()->load());
  EXPECT_EQ((*exit_of(limited->session_id()))["reason"], "timedOut");

  // At 1.5 s this agent is quiet for longer than the limit above, so a watchdog carried over or
  // started by default would have struck. It ends by itself instead.
  steps(json::array({{{"sleep", 1500}}}));
  auto unlimited = spawn_agent(params());
  ASSERT_TRUE(unlimited);
  wait_for_end(unlimited);
  EXPECT_FALSE(unlimited->timed_out_flag()->load());
  EXPECT_NE((*exit_of(unlimited->session_id()))["reason"], "timedOut");
}

}  // namespace
}  // namespace korvane::pty
