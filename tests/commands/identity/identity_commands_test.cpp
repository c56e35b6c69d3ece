// get_builder_identity over a temporary home, and resolve_github_identity's
// order of sources on a real repository with the stand-in gh on PATH.
#include "commands/identity/identity_commands.h"

#include <gtest/gtest.h>

#include "base/rfc3339_instant.h"
#include "platform/headless/headless_shell.h"
#include "platform/process.h"
#include "store/state/state.h"
#include "support/build_paths.h"
#include "support/command_call.h"
#include "support/scoped_env.h"
#include "support/session_processes.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::commands {
namespace {

namespace fs = std::filesystem;

class IdentityCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(repo_ / ".korvane");
    fs::create_directories(gh_dir_);
    git({"init", "-q"});
  }
  // Runs git inside the repository through -C. A failed ASSERT only leaves this helper, so the
  // test goes on after it, marked as failed.
  void git(std::vector<std::string> args) {
    args.insert(args.begin(), {"-C", repo_.string()});
    auto ran = platform::run_process({.program = "git", .args = args});
    ASSERT_TRUE(ran && ran->success());
  }
  support::CommandAnswer call(const std::string& name) {
    return support::call_command(dispatch_identity_command, shell_, name);
  }
  void open() { ASSERT_TRUE(state_->set_repo_path(repo_)); }

  // Has to stay the first member: the paths and environment values below are built from it in
  // order of declaration. The environment is in place before the state and the shell are created.
  support::TempFolder home_;
  fs::path repo_ = home_.path() / "repo";
  fs::path gh_dir_ = home_.path() / "gh";
  support::ScopedEnv home_env_{"HOME", home_.path().string()};
  support::ScopedEnv gh_env_{"KORVANE_FAKE_GH_DIR", gh_dir_.string()};
  support::ScopedEnv path_env_{"PATH", support::source_dir() + "/tests/tools/fake-gh:/usr/bin:/bin"};
  // Names a file that no test here writes, so the global user.name of whoever runs the tests can't
  // turn up as a handle.
  support::ScopedEnv git_config_{"GIT_CONFIG_GLOBAL", (home_.path() / "gitconfig").string()};
  std::shared_ptr<state::AppState> state_ = state::AppState::create();
  std::shared_ptr<platform::HeadlessShell> shell_ = std::make_shared<platform::HeadlessShell>(state_);
};

TEST_F(IdentityCommands, BuilderIdentityFromTheCacheOrTheLocalStandIn) {
  // No repository is open and no cache file exists; this command needs neither to answer.
  auto local = call("get_builder_identity").value();
  EXPECT_EQ(local["source"], "device-id");
  EXPECT_EQ(local["displayName"], "Local builder");
  EXPECT_TRUE(local["login"].is_null() && local["email"].is_null() && local["avatarUrl"].is_null());
  ASSERT_TRUE(local["resolvedAt"].is_string());
  EXPECT_TRUE(local["resolvedAt"].get<std::string>().ends_with("+00:00")) << local["resolvedAt"];
  EXPECT_TRUE(parse_rfc3339(local["resolvedAt"].get<std::string>())) << local["resolvedAt"];

  // The stored file has no login and no avatar; the reply still carries both keys, as null.
  support::write_text(
      home_.path() / ".korvane/identity.json",
      R"({"source":"git_config","display_name":"Builder One","email":"b@x.io","resolved_at":"2025-01-02T03:04:05Z"})");
  EXPECT_EQ(call("get_builder_identity").json,
            R"({"source":"git-config","login":null,"displayName":"Builder One","email":"b@x.io","avatarUrl":null,)"
            R"("resolvedAt":"2025-01-02T03:04:05+00:00"})");
}

// The cache file keeps its own spellings (snake_case sources, any offset); the answer
// always names the source with hyphens and the time in UTC with a zero offset.
TEST_F(IdentityCommands, BuilderIdentityAnswersTheCachedFileInTheViewsForm) {
  struct Case {
    std::string stored_source, stored_time, source, time;
  };
  // The offset is taken off the clock time: 05:04:05 at +02:00 is 03:04:05 in UTC. Fractions come
  // out in groups of three digits, so .12 is padded to .120, while six and nine digits stay as
  // they are and a whole second gets no fraction.
  const std::vector<Case> cases = {
      {"github", "2025-01-02T03:04:05+00:00", "github", "2025-01-02T03:04:05+00:00"},
      {"git_config", "2025-01-02T05:04:05.12+02:00", "git-config", "2025-01-02T03:04:05.120+00:00"},
      {"device_id", "2025-01-02T03:04:05.000001Z", "device-id", "2025-01-02T03:04:05.000001+00:00"},
      {"github", "2025-01-02T03:04:05.000000001Z", "github", "2025-01-02T03:04:05.000000001+00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored_source + " " + c.stored_time);
    support::write_text(home_.path() / ".korvane/identity.json",
                        R"({"source":")" + c.stored_source + R"(","login":"octo","display_name":"Octo",)" +
                            R"("resolved_at":")" + c.stored_time + R"(","posthog_aliased":true})");
    auto answer = call("get_builder_identity").value();
    EXPECT_EQ(answer["source"], c.source);
    EXPECT_EQ(answer["login"], "octo");
    EXPECT_EQ(answer["resolvedAt"], c.time);
  }
  // A time that is not one makes the file unreadable, as any other malformed member does.
  support::write_text(home_.path() / ".korvane/identity.json",
                      R"({"source":"github","display_name":"Octo","resolved_at":"yesterday"})");
  EXPECT_EQ(call("get_builder_identity").value()["displayName"], "Local builder");
}

// Sources are added from the weakest to the strongest while the earlier ones stay in place, so
// each change of answer shows that the new source wins: git's user.name, then gh, then the
// configured handle.
TEST_F(IdentityCommands, GithubHandleSourcesInOrder) {
  EXPECT_EQ(call("resolve_github_identity").value(), "No repository path set. Open a repository first.");
  open();
  // Nothing anywhere: null.
  EXPECT_EQ(call("resolve_github_identity").json, "null");

  git({"config", "user.name", "octo-cat"});
  EXPECT_EQ(call("resolve_github_identity").json, R"({"handle":"octo-cat","source":"git-user-name"})");

  support::write_text(gh_dir_ / "api-user.out", R"({"login":"signed-in","name":"S","email":null,"avatar_url":null})");
  EXPECT_EQ(call("resolve_github_identity").json, R"({"handle":"signed-in","source":"gh-api"})");

  // A double hyphen makes the configured handle invalid. It is passed over without an error, and
  // the next source, gh, answers.
  support::write_text(repo_ / ".korvane/config.yaml",
                      "korvane:\n  version: '1.0'\n  user:\n    github_handle: bad--handle\n");
  EXPECT_EQ(call("resolve_github_identity").json, R"({"handle":"signed-in","source":"gh-api"})");

  support::write_text(repo_ / ".korvane/config.yaml",
                      "korvane:\n  version: '1.0'\n  user:\n    github_handle: my-handle\n");
  // The earlier calls have already run gh, so the log is compared with its state just before the
  // call and not with an empty one.
  const auto calls_before = support::read_text(gh_dir_ / "calls.log");
  EXPECT_EQ(call("resolve_github_identity").json, R"({"handle":"my-handle","source":"config"})");
  EXPECT_EQ(support::read_text(gh_dir_ / "calls.log"), calls_before) << "a configured handle needs no gh run";
}

// gh answers that name no valid login, a signed-out gh and a gh that hangs all
// end in the handle resolution's later steps; the hung gh is stopped, not left behind.
TEST_F(IdentityCommands, GhWithoutAUsableLoginFallsBackToTheHandleResolution) {
  open();
  git({"config", "user.name", "octo-cat"});
  const std::string fallback = R"({"handle":"octo-cat","source":"git-user-name"})";
  // In turn: an empty login, a number, a login with an underscore, cut-off JSON and no output at
  // all. None may surface as an error or as a handle.
  for (const char* output : {R"({"login":""})", R"({"login":7})", R"({"login":"bad_login"})", "{", ""}) {
    support::write_text(gh_dir_ / "api-user.out", output);
    EXPECT_EQ(call("resolve_github_identity").json, fallback) << output;
  }
  support::write_text(gh_dir_ / "api-user.out", R"({"login":"signed-in"})");
  // The output still names a valid login, so the exit status alone must be enough to reject it.
  support::write_text(gh_dir_ / "api-user.exit", "1");
  EXPECT_EQ(call("resolve_github_identity").json, fallback) << "signed out";

  // With the failing status gone, only the hang can be the cause of the fallback below.
  fs::remove(gh_dir_ / "api-user.exit");
  const fs::path hang = gh_dir_ / "api-user.run";
  // $PPID is the process that started this script, which the test takes as gh's pid. `exec` turns
  // the shell itself into the sleep, so no further process comes between them.
  support::write_text(hang, "#!/bin/sh\necho $PPID > \"$KORVANE_FAKE_GH_DIR/gh.pid\"\nexec sleep 60\n");
  fs::permissions(hang, fs::perms::owner_all);
  EXPECT_EQ(call("resolve_github_identity").json, fallback) << "gh past its limit";
  const pid_t gh = support::pid_from_file(gh_dir_ / "gh.pid");
  // Must be ruled out first: kill with pid 0 addresses the caller's own process group and would
  // succeed.
  ASSERT_NE(gh, 0);
  // Signal 0 sends nothing and only asks whether the process exists. A killed but unreaped child
  // still exists, so ESRCH shows that it was waited for too. errno is copied at once, before
  // another call can change it.
  const int signalled = ::kill(gh, 0);
  const int error = errno;
  EXPECT_TRUE(signalled == -1 && error == ESRCH) << "gh was left unreaped";
  // The sleep is a process of its own and may take a moment longer to go, so this is polled and
  // not checked once.
  EXPECT_TRUE(support::eventually([&] { return support::running_in_session(gh).empty(); }));
  EXPECT_FALSE(fs::exists(home_.path() / ".korvane/identity.json")) << "the command leaves the cache alone";
}

}  // namespace
}  // namespace korvane::commands
