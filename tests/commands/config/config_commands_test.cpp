// The configuration commands by name: argument decoding, reply forms, the
// open-project requirement and what each command leaves on disk.
#include <gtest/gtest.h>

#include "commands/config/config_commands.h"
#include "store/config/config_file.h"
#include "config_command_fixture.h"

namespace korvane::commands {
namespace {

namespace fs = std::filesystem;
using testing::ConfigCommandTest;
using testing::read_text;
using testing::write_text;

constexpr const char* kDefaultReply =
    R"({"version":"1.0","theme":"dark",)"
    R"("repo":{"name":null,"languages":null,"frameworks":null,"testRunner":null,"runCommand":null,"ciCd":null},)"
    R"("defaults":{"mode":"human-in-the-loop","autoPushEnabled":false,"offlineOverride":false,)"
    R"("completionMode":"merge"},"agents":null,"concurrency":null,)"
    R"("contextMonitor":{"sensitivity":"attentive","maxNudgeFrequency":120,"autoUpdateArtifacts":false},)"
    R"("designSystem":null,"permissions":{"tier1ReadInspections":true,"tier2ScopedFilesystem":true,)"
    R"("tier3WorkflowWrites":true},"team":null})";

TEST_F(ConfigCommandTest, EveryProjectCommandNeedsAnOpenProject) {
  const std::pair<const char*, const char*> calls[] = {
      {"read_config", "{}"},
      {"reset_config", "{}"},
      {"write_config", R"({"config":{"version":"1.0"}})"},
      {"set_github_handle", R"({"handle":"octocat"})"},
      {"validate_korvane_dir", "{}"},
      {"clear_cache", "{}"},
      {"remove_korvane_dir", R"({"confirmName":"shop"})"},
  };
  for (const auto& [command, args] : calls) {
    const auto reply = call(command, args);
    EXPECT_FALSE(reply.ok) << command;
    EXPECT_EQ(reply.json, R"("No repository path set. Open a repository first.")") << command;
  }
  EXPECT_TRUE(fs::exists(korvane_));
  EXPECT_FALSE(fs::exists(korvane_ / "config.yaml"));
}

TEST_F(ConfigCommandTest, UnknownCommandsAreLeftToOthers) {
  platform::InvokeRequest request{"list_tasks", "{}"};
  platform::InvokeReply reply = [](bool, std::string) { ADD_FAILURE() << "answered"; };
  EXPECT_FALSE(dispatch_config_command(app_, request, reply));
}

TEST_F(ConfigCommandTest, ReadingWithoutAFileAnswersTheDefaultsAndWritesNothing) {
  open_project();
  const auto reply = call("read_config");
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, kDefaultReply);
  EXPECT_FALSE(fs::exists(korvane_ / "config.yaml"));
}

TEST_F(ConfigCommandTest, ReadingAnswersTheStoredUserAndReportsParseFailures) {
  open_project();
  write_text(korvane_ / "config.yaml", "korvane:\n  version: '2'\n  user:\n    github_handle: octocat\n");
  auto reply = call("read_config");
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, R"({"version":"2","theme":"dark","repo":null,"defaults":null,"agents":null,)"
                        R"("concurrency":null,"contextMonitor":null,"designSystem":null,"permissions":null,)"
                        R"("team":null,"user":{"githubHandle":"octocat"}})");

  write_text(korvane_ / "config.yaml", "korvane:\n  theme: dark\n  theme: light\n");
  reply = call("read_config");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json, R"("Failed to parse config.yaml: korvane: duplicate field `theme` at line 3 column 3")");
}

TEST_F(ConfigCommandTest, ResetWritesTheDefaultDocumentOverAHandEditedOne) {
  open_project();
  write_text(korvane_ / "config.yaml",
             "korvane:\n  version: '9'\n  theme: light\n  user:\n    github_handle: octocat\n");
  const auto reply = call("reset_config");
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, kDefaultReply);
  EXPECT_EQ(read_text(korvane_ / "config.yaml"), config::render_config_yaml(config::default_config()));
}

TEST_F(ConfigCommandTest, ResetWithoutTheProjectFolderCreatesNothing) {
  open_project();
  fs::remove_all(korvane_);
  const auto reply = call("reset_config");
  EXPECT_FALSE(reply.ok);
  EXPECT_TRUE(reply.json.starts_with(R"("Failed to write config.yaml: )")) << reply.json;
  EXPECT_FALSE(fs::exists(korvane_));
}

TEST_F(ConfigCommandTest, GithubHandleIsTrimmedStoredAndAnswered) {
  open_project();
  auto reply = call("set_github_handle", R"({"handle":"  octo-cat  "})");
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, R"("octo-cat")");
  auto stored = config::read_config_file(korvane_);
  ASSERT_TRUE(stored.has_value()) << stored.error();
  EXPECT_EQ(stored->korvane.user->github_handle, "octo-cat");
  EXPECT_EQ(stored->korvane.version, "1.0");  // a missing file starts from the defaults

  const std::string before = read_text(korvane_ / "config.yaml");
  for (const char* bad : {R"({"handle":"octo--cat"})", R"({"handle":"-octo"})", R"({"handle":"   "})"}) {
    reply = call("set_github_handle", bad);
    EXPECT_FALSE(reply.ok) << bad;
    EXPECT_EQ(reply.json, R"("must be a valid GitHub username")") << bad;
  }
  EXPECT_EQ(read_text(korvane_ / "config.yaml"), before);

  write_text(korvane_ / "config.yaml", "korvane: [unclosed\n");
  reply = call("set_github_handle", R"({"handle":"octocat"})");
  EXPECT_TRUE(reply.json.starts_with(R"("Failed to parse config.yaml: )")) << reply.json;
  EXPECT_EQ(read_text(korvane_ / "config.yaml"), "korvane: [unclosed\n");

  reply = call("set_github_handle", "{}");
  EXPECT_EQ(reply.json, R"("invalid args `handle` for command `set_github_handle`: )"
                        R"(command set_github_handle missing required key handle")");
}

TEST_F(ConfigCommandTest, ValidationReplyListsIssuesInOrder) {
  open_project();
  write_text(korvane_ / "config.yaml", "korvane:\n  version: '1.0'\n  theme: blue\n");
  const auto reply = call("validate_korvane_dir");
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json,
            R"({"valid":false,"issues":["Missing directory: tasks/","Missing directory: design-system/",)"
            R"("Missing directory: project-profile/","Missing directory: checkpoints/","Missing directory: bugs/",)"
            R"("Missing directory: releases/","Missing directory: memory/","Missing directory: backlog/",)"
            R"("Missing directory: chats/","config.yaml validation error: Invalid theme: \"blue\". )"
            R"(Must be \"dark\", \"light\", or \"system\"","Missing file: README.md"]})");
}

TEST_F(ConfigCommandTest, ClearCacheEmptiesCheckpointsAndAnswersNull) {
  open_project();
  EXPECT_EQ(call("clear_cache").json, "null");  // no folder: nothing made
  EXPECT_FALSE(fs::exists(korvane_ / "checkpoints"));
  write_text(korvane_ / "checkpoints/a.json", "{}");
  write_text(korvane_ / "checkpoints/deep/nested/b.json", "{}");
  const auto reply = call("clear_cache");
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.json, "null");
  EXPECT_TRUE(fs::is_directory(korvane_ / "checkpoints"));
  EXPECT_TRUE(fs::is_empty(korvane_ / "checkpoints"));
}

TEST_F(ConfigCommandTest, PermissionTierRulesComeInTheirListOrder) {
  const auto reply = call("get_permission_tier_rules");
  ASSERT_TRUE(reply.ok);
  const auto rules = nlohmann::ordered_json::parse(reply.json);
  std::vector<std::string> keys;
  for (const auto& [key, value] : rules.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"tier1ReadInspections", "tier2ScopedFilesystem", "tier3WorkflowWrites", "deny"}));
  EXPECT_EQ(rules["tier1ReadInspections"].size(), 16u);
  EXPECT_EQ(rules["tier1ReadInspections"].front(), "Bash(git status:*)");
  EXPECT_EQ(rules["tier2ScopedFilesystem"],
            nlohmann::ordered_json({"Read(.korvane/**)", "Edit(.korvane/**)", "Read(.korvane-worktrees/**)",
                                    "Edit(.korvane-worktrees/**)"}));
  EXPECT_EQ(rules["tier3WorkflowWrites"].size(), 11u);
  EXPECT_EQ(rules["tier3WorkflowWrites"].back(), "Bash(git worktree:remove:*)");
  EXPECT_EQ(rules["deny"].size(), 18u);
  EXPECT_EQ(rules["deny"].back(), "Bash(claude:*)");
}

}  // namespace
}  // namespace korvane::commands
