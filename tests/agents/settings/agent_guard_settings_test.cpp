// The per-session settings file: which hooks each stage gets, that every path
// survives the agent CLI's shell as one word whatever it holds, and where and
// how the file is written.
#include "agents/settings/agent_guard_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "store/app_services/installed_paths.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::agent_settings {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const fs::path kExe = "/opt/korvane/korvane";

// A missing text is recorded as a failure and gives a null JSON value, so the optional is never
// read while it is empty.
json settings_of(std::string_view stage, const fs::path& cwd, std::string_view owner, const GuardSettingsInputs& in) {
  auto text = agent_guard_settings_text(stage, cwd, owner, in);
  EXPECT_TRUE(text);
  return text ? json::parse(*text) : json();
}

// Takes the first hook command of each PreToolUse entry in file order, so comparing the lists
// checks the order of the guards as well as their text.
std::vector<std::string> commands_of(const json& settings) {
  std::vector<std::string> commands;
  for (const auto& entry : settings["hooks"]["PreToolUse"]) commands.push_back(entry["hooks"][0]["command"]);
  return commands;
}

TEST(AgentGuardSettings, EachStageGetsTheMemoryGuardAndItsOwnGuard) {
  // The program that runs the guards, the home folder that the memory guard protects, and no
  // status-line helper.
  const GuardSettingsInputs in{kExe, fs::path("/home/b"), std::nullopt};
  struct Case {
    std::string stage;
    fs::path cwd;
    std::vector<std::string> commands;
  };
  const std::string memory =
      "'/opt/korvane/korvane' __memory-write-guard --deny-dir '/home/b/.claude/projects' --task-id 't1'";
  // Builds the expected command of the task record guard. Naming a main folder also moves the task
  // folder into the worktree and puts --main-task-dir ahead of --stage, since the order of the
  // arguments is compared too.
  const auto record_guard = [](std::string_view stage, std::string_view main_folder = "") {
    std::string command =
        "'/opt/korvane/korvane' __taskmd-write-guard --task-dir '/w/t1/.korvane/tasks/t1' --task-id 't1'";
    if (!main_folder.empty()) {
      command =
          "'/opt/korvane/korvane' __taskmd-write-guard --task-dir '/p/.korvane-worktrees/t1/.korvane/tasks/t1' "
          "--task-id 't1' --main-task-dir '" +
          std::string(main_folder) + "'";
    }
    return command + " --stage '" + std::string(stage) + "'";
  };
  // The stage name and the working folder together choose the guards. A folder directly below
  // .korvane-worktrees leads back to the main checkout: /p/.korvane-worktrees/t1 gives
  // /p/.korvane/tasks/t1, while /w/t1 has no such parent and gets no --main-task-dir. Review runs
  // get the read guard in .review-base but not in /p/elsewhere, and "Design" is not "design", so
  // it gets the memory guard alone.
  const std::vector<Case> cases = {
      {"design",
       "/w/t1",
       {memory, "'/opt/korvane/korvane' __design-write-guard --allow-dir '/w/t1/.korvane/tasks/t1'",
        record_guard("design")}},
      {"release", "/w/t1", {memory, record_guard("release")}},
      // Every stage session with write tools; its records through the worktree and in the main checkout.
      {"architecture", "/w/t1", {memory, record_guard("architecture")}},
      {"implementation", "/w/t1", {memory, record_guard("implementation")}},
      {"implementation", "/p/.korvane-worktrees/t1", {memory, record_guard("implementation", "/p/.korvane/tasks/t1")}},
      {"review", "/w/t1", {memory, record_guard("review")}},
      {"review-run",
       "/p/.korvane-worktrees/.review-base",
       {memory,
        "'/opt/korvane/korvane' __review-read-guard --allow-dir '/p/.korvane-worktrees/.review-base' "
        "--repo-dir '/p' --review-id 't1'"}},
      {"review-run", "/p/elsewhere", {memory}},
      {"Design", "/w/t1", {memory}},
      {"scope", "/w/t1", {memory}},
      {"chat", "/w/t1", {memory}},
  };
  for (const auto& c : cases) {
    const json settings = settings_of(c.stage, c.cwd, "t1", in);
    EXPECT_EQ(commands_of(settings), c.commands) << c.stage << " in " << c.cwd;
    // Entry 0 is the memory guard in each case, and it is asked before the tools that write.
    EXPECT_EQ(settings["hooks"]["PreToolUse"][0]["matcher"], "Write|Edit|MultiEdit|NotebookEdit");
    // The inputs name no helper, so the key is left out entirely.
    EXPECT_FALSE(settings.contains("statusLine"));
  }
  // The read guard is entry 1, after the memory guard, and has a matcher of its own: the reading
  // tools and Bash, which can read files as well.
  EXPECT_EQ(
      settings_of("review-run", "/p/.korvane-worktrees/.review-base", "t1", in)["hooks"]["PreToolUse"][1]["matcher"],
      "Read|NotebookRead|Grep|Glob|Bash");
}

TEST(AgentGuardSettings, TheStatusLineAloneOrNothingAtAll) {
  // With no home folder, helper or marker there is nothing to set. The answer is then an empty
  // optional and not an empty JSON object.
  EXPECT_EQ(agent_guard_settings_text("scope", "/w", "t1", {kExe, std::nullopt, std::nullopt}), std::nullopt);
  // The whole text is compared, which fixes the layout too: two-space indent, no "hooks" key and
  // no newline at the end.
  EXPECT_EQ(
      agent_guard_settings_text("scope", "/w", "t1", {kExe, std::nullopt, fs::path("/d/bin/korvane-statusline")}),
      "{\n  \"statusLine\": {\n    \"command\": \"'/d/bin/korvane-statusline'\",\n    \"type\": \"command\"\n  }\n}");
}

TEST(AgentGuardSettings, AnAgentWithKorvanesToolsHoldsItsFirstTurnForThem) {
  // The fourth input is the marker path, and it alone adds the SessionStart hook. Home and helper
  // are left empty so that nothing else appears in the settings.
  const GuardSettingsInputs in{kExe, std::nullopt, std::nullopt, fs::path("/s/t1/settings-a.tools-listed")};
  const json settings = settings_of("scope", "/w", "t1", in);
  // Every start of the session: fresh or resumed, so no matcher.
  ASSERT_EQ(settings["hooks"]["SessionStart"].size(), 1u) << settings.dump();
  const json& entry = settings["hooks"]["SessionStart"][0];
  EXPECT_FALSE(entry.contains("matcher"));
  ASSERT_EQ(entry["hooks"].size(), 1u);
  EXPECT_EQ(entry["hooks"][0]["type"], "command");
  // The limit is passed in milliseconds: 590000 is 590 seconds.
  EXPECT_EQ(entry["hooks"][0]["command"],
            "'/opt/korvane/korvane' __await-agent-tools --marker '/s/t1/settings-a.tools-listed' --limit-ms '590000'");
  // The CLI's own time-out, in seconds, must not cut the wait short.
  EXPECT_GT(std::chrono::seconds(entry["hooks"][0]["timeout"].get<int>()), kAwaitToolsLimit);
  // Without a home folder there is no memory guard, and "scope" has no guard of its own, so the
  // event is absent and not an empty list.
  EXPECT_FALSE(settings["hooks"].contains("PreToolUse"));
  // With the guards as well, each under its own event.
  const json guarded = settings_of("design", "/w/t1", "t1", {kExe, fs::path("/home/b"), std::nullopt, in.tools_marker});
  // The memory guard, the design guard and the task record guard.
  EXPECT_EQ(guarded["hooks"]["PreToolUse"].size(), 3u);
  EXPECT_EQ(guarded["hooks"]["SessionStart"], settings["hooks"]["SessionStart"]);
}

// A recording program in place of korvane: every argument on a line of its own.
class QuotedCommands : public ::testing::Test {
 protected:
  // The folder name holds an apostrophe, both forms of command substitution, a variable, a
  // semicolon and double quotes. The program's folder adds a space, so the first word of each
  // command is put to the test too.
  void SetUp() override {
    // Everything the agent CLI's shell could take apart or expand.
    project_ = temp_.path() / "it's $(touch PWNED) `touch PWNED` $HOME;x \"q\"";
    fs::create_directories(project_);
    exe_ = temp_.path() / "bin dir $(x)" / "korvane";
    fs::create_directories(exe_.parent_path());
    // The script prints the arguments exactly as the shell handed them over. One that was split in
    // two would show up as two lines.
    support::write_text(exe_, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
    // The commands start the program by its path, so the script needs the execute permission.
    fs::permissions(exe_, fs::perms::owner_all);
  }

  // Runs the command as a shell would and returns the arguments that the script received, one per
  // output line: "a\nb\n" gives {"a", "b"}. The working folder is temp_, so a "touch PWNED" that
  // got expanded would leave its file there. A failed run is recorded as a failure and its command
  // is printed.
  std::vector<std::string> run_through_shell(const std::string& command) {
    auto ran = platform::run_process({.program = "/bin/sh", .args = {"-c", command}, .working_dir = temp_.path()});
    EXPECT_TRUE(ran && ran->success()) << command << (ran ? ran->err : ran.error());
    std::vector<std::string> words;
    std::string_view out = ran ? std::string_view(ran->out) : "";
    while (!out.empty()) {
      auto end = out.find('\n');
      words.emplace_back(out.substr(0, end));
      // The last line may lack a newline. Then end is npos, and npos + 1 would wrap to 0, remove
      // nothing and keep the loop running for ever.
      out.remove_prefix(end == std::string_view::npos ? out.size() : end + 1);
    }
    return words;
  }

  support::TempFolder temp_;
  fs::path project_, exe_;
};

TEST_F(QuotedCommands, EveryPathReachesTheGuardAsOneWordAndNothingIsExpanded) {
  // An apostrophe in the home folder as well: left as it is, it would end the single-quoted word
  // early.
  const fs::path home = temp_.path() / "home's";
  const json settings = settings_of("release", project_, "task-1", {exe_, home, std::nullopt});
  const auto commands = commands_of(settings);
  ASSERT_EQ(commands.size(), 2u);
  // The script does not print its own name, so the expected words begin with the guard's
  // subcommand.
  EXPECT_EQ(run_through_shell(commands[0]),
            (std::vector<std::string>{"__memory-write-guard", "--deny-dir", (home / ".claude" / "projects").string(),
                                      "--task-id", "task-1"}));
  EXPECT_EQ(run_through_shell(commands[1]),
            (std::vector<std::string>{"__taskmd-write-guard", "--task-dir",
                                      (project_ / ".korvane" / "tasks" / "task-1").string(), "--task-id", "task-1",
                                      "--stage", "release"}));
  // In the task's worktree, the main checkout's folder goes as one word too.
  const fs::path worktree = project_ / ".korvane-worktrees" / "task-1";
  const auto in_worktree = commands_of(settings_of("implementation", worktree, "task-1", {exe_, home, std::nullopt}));
  ASSERT_EQ(in_worktree.size(), 2u);
  EXPECT_EQ(run_through_shell(in_worktree[1]),
            (std::vector<std::string>{"__taskmd-write-guard", "--task-dir",
                                      (worktree / ".korvane" / "tasks" / "task-1").string(), "--task-id", "task-1",
                                      "--main-task-dir", (project_ / ".korvane" / "tasks" / "task-1").string(),
                                      "--stage", "implementation"}));
  // These are the folders where an expanded "touch PWNED" could leave its file: the one the shell
  // ran in, and the project itself.
  EXPECT_FALSE(fs::exists(temp_.path() / "PWNED"));
  EXPECT_FALSE(fs::exists(project_ / "PWNED"));
}

TEST_F(QuotedCommands, TheSessionStartWaitGetsItsMarkerAsOneWord) {
  const fs::path marker = project_ / "settings-x.tools-listed";
  // "chat" with no home folder yields no guards, so the wait command is all there is to run.
  const json settings = settings_of("chat", project_, "c1", {exe_, std::nullopt, std::nullopt, marker});
  EXPECT_EQ(run_through_shell(settings["hooks"]["SessionStart"][0]["hooks"][0]["command"]),
            (std::vector<std::string>{"__await-agent-tools", "--marker", marker.string(), "--limit-ms", "590000"}));
  EXPECT_FALSE(fs::exists(temp_.path() / "PWNED"));
  EXPECT_FALSE(fs::exists(project_ / "PWNED"));
}

TEST_F(QuotedCommands, TheStatusLineCommandRunsTheHelperAtItsOddPath) {
  const json settings = settings_of("scope", project_, "t", {exe_, std::nullopt, exe_});
  // The recording script stands in for the helper. It gets no arguments and prints nothing, so the
  // list is empty; that it was found and started at all is checked by run_through_shell.
  EXPECT_EQ(run_through_shell(settings["statusLine"]["command"]), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(temp_.path() / "PWNED"));
}

// Points HOME at the temporary folder, so the files land there and not in the real home. The
// member order matters: home_ is built from the path of temp_, which must exist first.
class WrittenSettings : public ::testing::Test {
 protected:
  support::TempFolder temp_;
  support::ScopedEnv home_{"HOME", temp_.path().string()};
  app_services::InstalledPaths installed_;  // no status-line helper
};

// lstat looks at the path itself and does not follow a link. The mask drops the file-type bits and
// keeps the permissions, so the value can be compared with 0600 or 0700.
mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

TEST_F(WrittenSettings, OneNewPrivateFilePerSessionInAPrivateFolder) {
  auto first = write_agent_guard_settings("design", "/w/t1", "t1", installed_, false);
  auto second = write_agent_guard_settings("design", "/w/t1", "t1", installed_, false);
  // There are two layers: the call may fail, or it may succeed with no file to write. Both are
  // ruled out before **first is read as the path.
  ASSERT_TRUE(first && *first) << (first ? "no file" : first.error());
  ASSERT_TRUE(second && *second);
  // The arguments were identical, so the name must be new on each call; two sessions of one task
  // do not share a file.
  EXPECT_NE(**first, **second);
  EXPECT_EQ((*first)->parent_path(), temp_.path() / ".korvane" / "agent-settings" / "t1");
  EXPECT_EQ(mode_of(**first), 0600u);
  // The owner's folder and the agent-settings folder above it are both closed to other users.
  EXPECT_EQ(mode_of((*first)->parent_path()), 0700u);
  EXPECT_EQ(mode_of((*first)->parent_path().parent_path()), 0700u);
  const json settings = json::parse(support::read_text(**first));
  EXPECT_EQ(settings["hooks"]["PreToolUse"].size(), 3u) << "the memory, design and task record guards";

  remove_agent_guard_settings(**first);
  EXPECT_FALSE(fs::exists(**first));
  EXPECT_TRUE(fs::exists((*first)->parent_path()));  // the other session's file is still there
  // The owner's folder goes with the last file in it, not with the first removal.
  remove_agent_guard_settings(**second);
  EXPECT_FALSE(fs::exists((*second)->parent_path()));
}

TEST_F(WrittenSettings, TheWaitingSessionsMarkerLivesBesideItsFileAndGoesWithIt) {
  // A stage without guards of its own and no status line still gets the file.
  auto waiting = write_agent_guard_settings("scope", "/w", "t2", installed_, true);
  // A second session of the same owner, to show that the marker belongs to one session and not to
  // the folder.
  auto other = write_agent_guard_settings("scope", "/w", "t2", installed_, true);
  ASSERT_TRUE(waiting && *waiting) << (waiting ? "no file" : waiting.error());
  ASSERT_TRUE(other && *other);
  // The marker's path is worked out from the settings file's path alone, so the code that waits
  // and the code that cleans up agree on it without storing it.
  const fs::path marker = tools_listed_marker_path(**waiting);
  EXPECT_EQ(marker.parent_path(), (*waiting)->parent_path());
  EXPECT_NE(marker, tools_listed_marker_path(**other));
  EXPECT_NE(marker, **waiting);
  const json settings = json::parse(support::read_text(**waiting));
  // The path in the hook command has to be the one computed above; otherwise the agent would wait
  // for a marker that appears somewhere else.
  EXPECT_NE(settings["hooks"]["SessionStart"][0]["hooks"][0]["command"].get<std::string>().find("--marker '" +
                                                                                                marker.string() + "'"),
            std::string::npos)
      << settings.dump();

  // The test creates the marker by hand. Removing the settings file must take it along, or the
  // leftover marker would keep the folder from being emptied.
  support::write_text(marker, "");
  remove_agent_guard_settings(**waiting);
  EXPECT_FALSE(fs::exists(**waiting));
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_TRUE(fs::exists((*other)->parent_path()));
  support::write_text(tools_listed_marker_path(**other), "");
  remove_agent_guard_settings(**other);
  EXPECT_FALSE(fs::exists((*other)->parent_path())) << "the folder goes once its last session's files are gone";
}

TEST_F(WrittenSettings, AnOwnerIdThatIsNotOneFileNameIsRefused) {
  // The owner id becomes the name of a folder. These would climb out of the settings folder, add a
  // level to it, or name no folder of their own.
  for (std::string owner : {"../t1", "a/b", "..", ".", ""}) {
    auto written = write_agent_guard_settings("scope", "/w", owner, installed_, false);
    ASSERT_FALSE(written) << owner;
    EXPECT_TRUE(written.error().starts_with("Failed to create memory guard dir: ")) << written.error();
  }
  EXPECT_FALSE(fs::exists(temp_.path() / "t1"));
}

}  // namespace
}  // namespace korvane::agent_settings
