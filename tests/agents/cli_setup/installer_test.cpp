// Installing through the npm stand-in (tests/tools/npm): the command line it
// gets, the CLI found afterwards without PATH changing, the failure messages;
// updating through a stand-in `claude`; and the instructions without npm.
#include "agents/cli/cli_installer.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "agents/cli/agent_cli.h"
#include "cli_fixture.h"
#include "commands/agent_cli_setup/agent_cli_setup_commands.h"
#include "commands/app_info/app_info_commands.h"
#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/build_paths.h"
#include "support/command_call.h"

namespace korvane::agent_cli {
namespace {

class Installer : public CliFixture {
 protected:
  std::shared_ptr<platform::HeadlessShell> shell_ =
      std::make_shared<platform::HeadlessShell>(state::AppState::create());
  std::filesystem::path record_ = temp_.path() / "npm-calls";
  std::filesystem::path prefix_ = temp_.path() / "npm-global";
  support::ScopedEnv record_env_{"NPM_STANDIN_RECORD", record_.string()};
  support::ScopedEnv prefix_env_{"NPM_STANDIN_PREFIX", prefix_.string()};
  support::ScopedEnv fail_env_{"NPM_STANDIN_FAIL", std::nullopt};

  // Runs before the members are destroyed, so no worker still running a command can outlive the
  // temporary folder or the changed environment.
  void TearDown() override { shell_->wait_for_workers(); }

  support::CommandAnswer call(const std::string& name) {
    return support::call_command(commands::dispatch_agent_cli_setup_command, shell_, name);
  }
  // Compares the answer's JSON text, so an error answer counts as not installed too.
  bool installed() {
    return support::call_command(commands::dispatch_app_info_command, shell_, "check_claude_installed").json == "true";
  }
};

TEST_F(Installer, InstallsWithNpmAndFindsTheNewCliWithoutARestart) {
  const std::string path = bin_.string() + ":" + support::source_dir() + "/tests/tools";
  support::ScopedEnv with_npm("PATH", path);
  EXPECT_FALSE(installed());

  auto answer = call("install_claude_code");
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, "null");
  // One line for each npm run: the install, then the question where global programs go. The second
  // answer is how the new CLI is found in a folder that PATH doesn't name.
  EXPECT_EQ(read(record_), "install -g @anthropic-ai/claude-code\nprefix -g\n");
  EXPECT_TRUE(installed());
  EXPECT_EQ(resolve_claude_cli()->program, prefix_ / "bin/claude");
  EXPECT_EQ(std::getenv("PATH"), path);  // the search folder is korvane's own

  // A second install reports the same prefix again; the search folders must still hold its bin
  // folder once, not twice.
  ASSERT_TRUE(call("install_claude_code").ok);
  const auto folders = cli_search_folders();
  EXPECT_EQ(std::count(folders.begin(), folders.end(), prefix_ / "bin"), 1);
}

TEST_F(Installer, FailuresAndAMissingNpmAnswerWhatToDo) {
  support::ScopedEnv with_npm("PATH", support::source_dir() + "/tests/tools");
  // The EACCES output has to be turned into advice about npm's global folder rather than shown as
  // it came.
  support::ScopedEnv failing("NPM_STANDIN_FAIL",
                             "npm ERR! code EACCES\nnpm ERR! permission denied, mkdir '/usr/lib/x'");
  auto refused = call("install_claude_code");
  ASSERT_FALSE(refused.ok);
  EXPECT_TRUE(refused.value().get<std::string>().starts_with("npm could not write to its global folder"));

  support::ScopedEnv without_npm("PATH", bin_.string());
  refused = call("install_claude_code");
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.value(),
            "npm was not found, so korvane cannot install Claude Code by itself. Install Node.js 18 or newer (it "
            "brings npm), then run this in your terminal:\n\nnpm install -g @anthropic-ai/claude-code");
}

TEST_F(Installer, UpdatesThroughTheCli) {
  auto refused = call("update_claude_code");
  EXPECT_EQ(refused.value(),
            "Claude Code is not on this machine's PATH, so korvane could not update it. Install Claude Code, then "
            "try again \u2014 or run `claude update` in your terminal.");

  const auto record = temp_.path() / "claude-calls";
  // Appends instead of overwriting, so the exact match on one "update" line also proves that the
  // CLI ran once and with no other argument.
  program("claude", "echo \"$*\" >> '" + record.string() + "'; exit 0");
  auto updated = call("update_claude_code");
  ASSERT_TRUE(updated.ok) << updated.json;
  EXPECT_EQ(read(record), "update\n");

  // Replaces the script of the same name. The cause is printed on stderr, so the answer shows that
  // this stream is read when a failure is explained.
  program("claude", "echo 'fatal: could not resolve host: storage.example' >&2; exit 1");
  EXPECT_EQ(call("update_claude_code").value(),
            "Network error while updating Claude Code. Check your connection and try again.");
}

TEST_F(Installer, AStalledInstallOrUpdateIsStoppedAtItsLimit) {
  const auto pid_file = temp_.path() / "stalled.pid";
  // The shell writes its own pid and then becomes the sleep through exec, so the recorded pid is
  // that of the process that hangs. Without exec it would name only the shell waiting for it.
  const std::string stall = "echo $$ > '" + pid_file.string() + "'; exec sleep 60";
  // Ended: gone, or a zombie awaiting its reaper; waits a little for the kill to land.
  auto stalled_ended = [&] {
    const std::string pid = read(pid_file).substr(0, read(pid_file).find('\n'));
    for (int i = 0; i < 200; ++i) {
      // The state letter stands two characters after the last closing parenthesis: "123 (sleep) S
      // 1" gives S. Searching from the end matters because the program name may itself contain
      // parentheses. A process that is gone has no such file, which reads as empty and counts as
      // ended. 200 rounds of 10 ms allow about two seconds.
      const std::string stat = read("/proc/" + pid + "/stat");
      const auto close = stat.rfind(')');
      if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') return true;
      ::usleep(10000);
    }
    return false;
  };

  program("npm", stall);
  support::ScopedEnv only_stand_ins("PATH", bin_.string());
  // Called directly, not through the command, because only this way can the test pass a short
  // limit. The message tells 500 ms as "1 second", and 1500 ms below as "2 seconds", so a fraction
  // is never shown as zero.
  auto installed = install_claude_code(std::chrono::milliseconds(500));
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error(),
            "Install did not finish within 1 second and was stopped. You can run this in your terminal:\n\n"
            "npm install -g @anthropic-ai/claude-code");
  EXPECT_TRUE(stalled_ended());

  std::filesystem::remove(pid_file);
  program("claude", stall);
  auto updated = update_claude_code(std::chrono::milliseconds(1500));
  ASSERT_FALSE(updated.has_value());
  EXPECT_EQ(updated.error(),
            "Update did not finish within 2 seconds and was stopped. You can run this in your terminal:\n\n"
            "claude update");
  EXPECT_TRUE(stalled_ended());

  // The real limits are checked through their wording alone, since waiting them out would take
  // minutes; whole minutes are told as minutes, not as seconds.
  EXPECT_TRUE(installer_timeout_text("Install", kInstallTimeLimit, kNpmInstallCommand)
                  .starts_with("Install did not finish within 10 minutes and was stopped."));
  EXPECT_TRUE(installer_timeout_text("Update", kUpdateTimeLimit, "claude update")
                  .starts_with("Update did not finish within 5 minutes and was stopped."));
}

TEST(FailureMessages, NameTheCauseOrShowTheOutput) {
  // One row for each branch: a recognised cause gets its own sentence, other output is quoted with
  // its outer blanks trimmed, and output of blanks alone counts as none.
  const struct {
    std::string output;
    std::string install;
  } installs[] = {
      {"npm ERR! code ENOTFOUND\nnpm ERR! network request failed",
       "Network error while downloading the installer. Check your connection and try again."},
      {"  something odd  \n",
       "Install failed:\nsomething odd\n\nIf this keeps failing, run from your terminal:\n"
       "npm install -g @anthropic-ai/claude-code"},
      {" \n",
       "Install failed with no output. You can run this in your terminal:\n\n"
       "npm install -g @anthropic-ai/claude-code"},
  };
  for (const auto& c : installs) EXPECT_EQ(describe_install_failure(c.output), c.install) << c.output;

  const struct {
    std::string output;
    std::string update;
  } updates[] = {
      {"sh: claude: No such file or directory",
       "Claude Code is not on this machine's PATH, so korvane could not "
       "update it. Install Claude Code, then try again \u2014 or run "
       "`claude update` in your terminal."},
      {"Temporary failure in name resolution",
       "Network error while updating Claude Code. Check your connection and try again."},
      {"locked\n", "Update failed:\nlocked\n\nIf this keeps failing, run from your terminal:\nclaude update"},
      {"", "Update failed with no output. You can run this in your terminal:\n\nclaude update"},
  };
  for (const auto& c : updates) EXPECT_EQ(describe_update_failure(c.output), c.update) << c.output;
}

}  // namespace
}  // namespace korvane::agent_cli
