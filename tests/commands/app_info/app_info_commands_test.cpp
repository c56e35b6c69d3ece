// The information commands, with a stand-in agent CLI on PATH that prints the
// version line it is given, or with no CLI at all.
#include "commands/app_info/app_info_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/build_paths.h"
#include "support/command_call.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace korvane::commands {
namespace {

class AppInfo : public ::testing::Test {
 protected:
  support::TempFolder bin_;
  support::ScopedEnv path_{"PATH", bin_.path().string()};
  std::shared_ptr<platform::HeadlessShell> shell_ =
      std::make_shared<platform::HeadlessShell>(state::AppState::create());

  void install_claude(const std::string& script_body) {
    auto path = bin_.path() / "claude";
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before it is made executable and run. Opening it again replaces the old script, which lets
    // one test install several in turn.
    std::ofstream(path) << "#!/bin/sh\n" << script_body << "\n";
    ::chmod(path.c_str(), 0755);
  }
  nlohmann::json call(const std::string& name, const std::string& args = "{}") {
    auto answer = support::call_command(dispatch_app_info_command, shell_, name, args);
    // Expects success, so tests of a refused command use call_command directly instead of this
    // helper.
    EXPECT_TRUE(answer.handled && answer.ok) << name << " " << answer.json;
    return answer.value();
  }
};

TEST_F(AppInfo, GreetAndFixedFacts) {
  EXPECT_EQ(call("greet", R"({"name":"Ada"})"), "Hello, Ada! Welcome to korvane.");
  EXPECT_EQ(call("greet", R"({"name":""})"), "Hello, ! Welcome to korvane.");
  auto refused = support::call_command(dispatch_app_info_command, shell_, "greet", R"({"name":5})");
  EXPECT_EQ(refused.value(), "invalid args `name` for command `greet`: invalid type: integer `5`, expected a string");
  // Compares the raw JSON text, which fixes the order of the keys as well as their values.
  EXPECT_EQ(support::call_command(dispatch_app_info_command, shell_, "get_build_info").json,
            R"({"version":"1.3.0","buildTimestamp":"2026-07-29T16:23:02Z","environment":"production"})");
}

// The text built into the program is the repository's CHANGELOG.md byte for byte,
// as markdown with the release headings the about view reads.
TEST_F(AppInfo, TheChangelogIsTheRepositorysFileAsBuilt) {
  std::ifstream file(support::source_dir() + "/CHANGELOG.md", std::ios::binary);
  // The extra parentheses around the first argument keep this from being read as a function
  // declaration.
  const std::string on_disk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto first = call("get_changelog");
  ASSERT_TRUE(first.is_string());
  const std::string text = first.get<std::string>();
  EXPECT_EQ(text, on_disk);
  EXPECT_EQ(call("get_changelog"), first);
  EXPECT_TRUE(text.starts_with("# Changelog\n")) << text.substr(0, 40);
  EXPECT_NE(text.find("\n## [Unreleased]\n"), std::string::npos);
  // Builds the heading from the version constant, so raising the version without adding its
  // release heading to the changelog fails here.
  EXPECT_NE(text.find("\n## [" + std::string(kApplicationVersion) + "] - "), std::string::npos)
      << "the current version has its release heading";
  EXPECT_TRUE(text.ends_with("\n"));
}

TEST_F(AppInfo, WithoutTheCli) {
  // Nothing has been installed in the folder on PATH. The missing CLI is reported as null and as
  // the verdict unknown, not as an error or as too old.
  EXPECT_EQ(call("check_claude_installed"), false);
  EXPECT_EQ(support::call_command(dispatch_app_info_command, shell_, "get_engine_version").json,
            R"({"claudeCode":null,"korvane":"1.3.0"})");
  EXPECT_EQ(
      support::call_command(dispatch_app_info_command, shell_, "check_claude_version").json,
      R"({"verdict":"unknown","installed":null,"minimum":"2.1.98","recommended":"2.1.196","belowRecommended":false})");
}

TEST_F(AppInfo, VersionVerdicts) {
  const struct {
    const char* line;
    const char* verdict;
    bool below_recommended;
  } cases[] = {
      {"2.1.98 (Claude Code)", "ok", true},
      {"2.1.97", "tooOld", true},
      {"2.1.196", "ok", false},
      {"10.0.0", "ok", false},
      {"2.1", "unknown", false},
      {"v2.1.98", "unknown", false},
  };
  for (const auto& c : cases) {
    // The quoted spaces and the second line are noise that the command has to drop: the version
    // below must equal the bare line.
    install_claude(std::string("echo '  ") + c.line + "  '; echo second line");
    EXPECT_EQ(call("check_claude_installed"), true);
    auto check = call("check_claude_version");
    EXPECT_EQ(check["verdict"], c.verdict) << c.line;
    EXPECT_EQ(check["belowRecommended"], c.below_recommended) << c.line;
    EXPECT_EQ(call("get_engine_version")["claudeCode"], c.line);
  }
  // The script is present but fails, and its version must then read as null, as if there were no
  // CLI.
  install_claude("exit 3");
  EXPECT_EQ(call("get_engine_version")["claudeCode"], nullptr);
}

}  // namespace
}  // namespace korvane::commands
