// The sign-in probe against a stand-in `claude`: signed in, not signed in,
// unrelated failures (with how they ended), more output than a pipe holds, a CLI
// that is slow to start and then hangs past the limit (and is gone afterwards),
// and a CLI that is missing or cannot start; each answer also with the CLI led by
// the session reaper, as the application starts it.
#include "agents/cli/signin_probe.h"

#include <signal.h>

#include <optional>

#include "cli_fixture.h"
#include "commands/agent_cli_setup/agent_cli_setup_commands.h"
#include "platform/containment/session_containment.h"
#include "platform/headless/headless_shell.h"
#include "platform/process_tail.h"
#include "store/state/state.h"
#include "support/build_paths.h"
#include "support/command_call.h"

namespace korvane::agent_cli {
namespace {

using namespace std::chrono_literals;

class SigninProbe : public CliFixture {};

// The probe's CLI led by the session reaper, as the application starts it (the launcher
// answers the reaper's word), for the scope.
class UnderTheSessionReaper {
 public:
  explicit UnderTheSessionReaper(bool reaped) {
    if (reaped)
      platform::use_session_reaper(platform::SessionReaperSetup{.launcher = support::build_bin_dir() + "/korvane"});
  }
  ~UnderTheSessionReaper() { platform::use_session_reaper(std::nullopt); }
  UnderTheSessionReaper(const UnderTheSessionReaper&) = delete;
  UnderTheSessionReaper& operator=(const UnderTheSessionReaper&) = delete;
};

TEST_F(SigninProbe, AnswersByExitAndOutput) {
  const std::string big = "head -c 200000 /dev/zero | tr '\\0' x; echo; ";
  const struct {
    std::string body;
    std::string reason;
    std::string detail_start;  // empty: detail null
  } cases[] = {
      {"echo pong; exit 0", "ok", ""},
      {"echo 'Error: Invalid API Key · Please run /login' >&2; exit 1", "unauthenticated",
       "Error: Invalid API Key · Please run /login"},
      {"echo 'HTTP 401'; exit 1", "unauthenticated", "HTTP 401"},
      // What it printed, and how it ended beside it.
      {"echo 'disk full'; exit 1", "unknown", "disk full\n(claude -p ping ended with exit code 1)"},
      // Silence says only how the CLI ended, which the detail then tells.
      {"exit 1", "unknown", "claude -p ping ended with exit code 1 and printed nothing"},
      // Well past what a pipe holds: read while the CLI runs, or it never ends.
      {big + "echo 'Not authenticated' >&2; exit 1", "unauthenticated", "\u2026"},
      {"kill -9 $$", "unknown", "claude -p ping "},
      {"echo partial; kill -9 $$", "unknown", "partial\n(claude -p ping "},
  };
  for (bool reaped : {false, true}) {
    const UnderTheSessionReaper reaper(reaped);
    for (const auto& c : cases) {
      program("claude", c.body);
      const auto status = probe_claude_signin(project_);
      const std::string where = c.body + (reaped ? " (under the reaper)" : "");
      EXPECT_EQ(status.reason, c.reason) << where;
      EXPECT_EQ(status.authenticated, c.reason == "ok") << where;
      if (c.reason == "ok") {
        EXPECT_EQ(status.detail, std::nullopt) << where;
      } else if (c.detail_start.empty()) {
        EXPECT_EQ(status.detail, "") << where;
      } else {
        ASSERT_TRUE(status.detail) << where;
        EXPECT_TRUE(status.detail->starts_with(c.detail_start)) << *status.detail << " " << where;
      }
    }
  }
  program("claude", big + "echo 'Not authenticated' >&2; exit 1");
  const auto long_detail = *probe_claude_signin(project_).detail;
  EXPECT_TRUE(long_detail.ends_with("\nNot authenticated")) << long_detail.substr(long_detail.size() - 40);
  EXPECT_EQ(long_detail.size(), std::string("\u2026").size() + 400);
}

TEST_F(SigninProbe, AsksOnePingInTheProjectFolderWithoutATerminal) {
  const auto record = temp_.path() / "record";
  program("claude", "echo \"$*\" > '" + record.string() + "'; pwd >> '" + record.string() +
                        "'; if [ -t 0 ]; then echo tty >> '" + record.string() + "'; fi; exit 0");
  EXPECT_EQ(signin_status_json(probe_claude_signin(project_)), R"({"authenticated":true,"reason":"ok","detail":null})");
  EXPECT_EQ(read(record), "-p ping --output-format text --max-turns 1\n" + project_.string() + "\n");
}

// The limit counts from the moment the CLI has started (its pid written), on a clock the
// test hands in: a CLI slow to start on a busy machine is never cut short before it ran.
TEST_F(SigninProbe, AHangingCliTimesOutAndIsGone) {
  const UnderTheSessionReaper reaper(true);
  const auto pid_file = temp_.path() / "pid";
  program("claude", "sleep 3; echo $$ > '" + pid_file.string() + "'; exec sleep 300");
  using Clock = std::chrono::steady_clock;
  const Clock::time_point origin{};
  std::optional<Clock::time_point> started;
  auto since_start = [&] {
    if (!started && read(pid_file).ends_with("\n")) started = Clock::now();
    return started ? origin + (Clock::now() - *started) : origin;
  };
  const auto status = probe_claude_signin(project_, 1s, since_start);
  EXPECT_EQ(signin_status_json(status),
            R"({"authenticated":false,"reason":"timeout","detail":"claude -p ping did not return within 60 seconds"})");
  ASSERT_TRUE(started) << "the probe ended before the CLI had started";
  const pid_t pid = std::stoi(read(pid_file));
  EXPECT_NE(::kill(pid, 0), 0);  // killed and reaped, not left as a zombie
}

TEST_F(SigninProbe, AMissingOrUnstartableCli) {
  EXPECT_EQ(signin_status_json(probe_claude_signin(project_)),
            R"({"authenticated":false,"reason":"spawn_failed","detail":"claude was not found on PATH"})");
  program("claude", "exit 0");
  const auto status = probe_claude_signin(temp_.path() / "no-such-project");
  EXPECT_EQ(status.reason, "spawn_failed");
  EXPECT_TRUE(status.detail->starts_with("Failed to launch claude: cannot enter working folder")) << *status.detail;
}

TEST_F(SigninProbe, TheCommandProbesTheGivenFolderOffTheMainThread) {
  auto shell = std::make_shared<platform::HeadlessShell>(state::AppState::create());
  const auto record = temp_.path() / "cwd";
  program("claude", "pwd > '" + record.string() + "'; echo 'please run claude login'; exit 2");
  auto answer = support::call_command(commands::dispatch_agent_cli_setup_command, shell, "check_claude_authenticated",
                                      nlohmann::json{{"projectPath", project_.string()}}.dump());
  ASSERT_TRUE(answer.handled && answer.ok) << answer.json;
  EXPECT_EQ(answer.json, R"({"authenticated":false,"reason":"unauthenticated","detail":"please run claude login"})");
  EXPECT_EQ(read(record), project_.string() + "\n");
  shell->wait_for_workers();
}

TEST(OutputTail, TrimsAndKeepsTheLast400BytesOnACharacterBoundary) {
  EXPECT_EQ(output_tail("  short \n"), "short");
  EXPECT_EQ(output_tail(" \n "), "");
  EXPECT_EQ(output_tail(std::string(400, 'a')), std::string(400, 'a'));
  EXPECT_EQ(output_tail(std::string(600, 'a') + std::string(400, 'b')), "\u2026" + std::string(400, 'b'));
  // "é" is two bytes; the 400th byte from the end falls inside one.
  const std::string tail = output_tail(std::string(10, 'a') + "é" + std::string(399, 'b'));
  EXPECT_EQ(tail, "\u2026" + std::string(399, 'b'));
}

TEST(ProcessOutputLimit, KeepsOnlyTheLastBytesOfEachStream) {
  platform::ProcessCommand command{.program = "/bin/sh",
                                   .args = {"-c",
                                            "head -c 300000 /dev/zero | tr '\\0' x; printf END; "
                                            "head -c 5000 /dev/zero | tr '\\0' y >&2"}};
  auto ran = platform::run_process_keeping_tail(command, 1000);
  ASSERT_TRUE(ran && ran->success());
  EXPECT_EQ(ran->out, std::string(997, 'x') + "END");
  EXPECT_EQ(ran->err, std::string(1000, 'y'));
}

}  // namespace
}  // namespace korvane::agent_cli
