// The user-level settings operations over real files: shapes, the builder's rules,
// empty files, and a settings file that is a link.
#include "agents/mcp_consent/claude_user_settings.h"

#include <nlohmann/json.hpp>

#include "home_fixture.h"

namespace korvane::mcp_consent {
namespace {

using ClaudeUserSettings = HomeFixture;
using nlohmann::json;

// The builder's own rules, older forms of ours among them, all stay.
TEST_F(ClaudeUserSettings, AddKeepsEveryRuleAndAddsOursOnce) {
  // The "z" member stands first and the number 7 sits among the rules, so the checks below also
  // show that a rewrite sorts the members and carries over entries that are not strings.
  put(settings(), R"j({"z":1,"permissions":{"allow":["Bash(ls:*)","mcp__korvane__*","mcp__korvane__korvane_remember",)j"
                  R"("mcp__korvane__other",7],"deny":["x"]}})");
  ASSERT_TRUE(add_mcp_allow_rule(home_));
  // The second call reads what the first one wrote. The expected array ends in a single
  // "mcp__korvane", so it must find the rule and append nothing.
  ASSERT_TRUE(add_mcp_allow_rule(home_));
  const std::string text = *read(settings());
  EXPECT_EQ(json::parse(text)["permissions"]["allow"],
            (json{"Bash(ls:*)", "mcp__korvane__*", "mcp__korvane__korvane_remember", "mcp__korvane__other", 7,
                  "mcp__korvane"}));
  EXPECT_EQ(json::parse(text)["permissions"]["deny"], json{"x"});
  EXPECT_TRUE(text.starts_with("{\n  \"permissions\": {\n    \"allow\": [")) << text;  // sorted members
  EXPECT_FALSE(text.ends_with("\n"));

  // A rule that is already there keeps its place: it stays before "mine" instead of moving to the
  // end.
  put(settings(), R"({"permissions":{"allow":["mcp__korvane","mine"]}})");
  ASSERT_TRUE(add_mcp_allow_rule(home_));
  EXPECT_EQ(json::parse(*read(settings()))["permissions"]["allow"], (json{"mcp__korvane", "mine"}));
}

TEST_F(ClaudeUserSettings, RemoveDropsEmptiedMembersAndLeavesOthers) {
  // Removal takes the "mcp__korvane__*" form as well. That empties allow, which empties
  // permissions, and both members go, leaving only "model".
  put(settings(), R"({"model":"x","permissions":{"allow":["mcp__korvane","mcp__korvane__*"]}})");
  ASSERT_TRUE(remove_mcp_allow_rule(home_));
  EXPECT_EQ(json::parse(*read(settings())), (json{{"model", "x"}}));

  // The empty deny list was not emptied by the removal, so it stays and keeps permissions alive.
  put(settings(), R"({"permissions":{"allow":["mine","mcp__korvane"],"deny":[]}})");
  ASSERT_TRUE(remove_mcp_allow_rule(home_));
  EXPECT_EQ(json::parse(*read(settings())), (json{{"permissions", {{"allow", {"mine"}}, {"deny", json::array()}}}}));

  // With no settings file there is nothing to remove: the call succeeds and must not create one.
  std::filesystem::remove(settings());
  ASSERT_TRUE(remove_mcp_allow_rule(home_));
  EXPECT_FALSE(std::filesystem::exists(settings()));
}

TEST_F(ClaudeUserSettings, ShapeErrorsLeaveTheFileAlone) {
  const std::pair<const char*, const char*> cases[] = {
      {"[1,2]", "settings.json root is not an object"},
      {R"({"permissions":[]})", "permissions is not an object"},
      {R"({"permissions":{"allow":{}}})", "permissions.allow is not an array"},
  };
  for (const auto& [text, message] : cases) {
    put(settings(), text);
    auto added = add_mcp_allow_rule(home_);
    ASSERT_FALSE(added) << text;
    EXPECT_EQ(added.error(), message);
    auto removed = remove_mcp_allow_rule(home_);
    ASSERT_FALSE(removed) << text;
    EXPECT_EQ(removed.error(), message);
    EXPECT_EQ(read(settings()), text);
  }
  // The lookup is more lenient than the two writers: valid JSON of the wrong shape answers "not
  // present" instead of giving an error.
  put(settings(), "[1,2]");
  EXPECT_EQ(mcp_allow_rule_present(home_, "mcp__korvane"), false);
}

TEST_F(ClaudeUserSettings, AnEmptyFileIsAnObjectOnlyForThePromptFlag) {
  put(settings(), "  \n");
  auto present = mcp_allow_rule_present(home_, "mcp__korvane");
  // This asks whether the result holds a value at all, not whether the rule is present.
  ASSERT_FALSE(present);
  EXPECT_TRUE(present.error().starts_with("Failed to parse settings.json: ")) << present.error();
  EXPECT_FALSE(add_mcp_allow_rule(home_));
  ASSERT_TRUE(ensure_skip_dangerous_mode_prompt(home_));
  EXPECT_EQ(read(settings()), "{\n  \"skipDangerousModePermissionPrompt\": true\n}");
}

TEST_F(ClaudeUserSettings, ARewriteKeepsALinkedSettingsFileAndItsMode) {
  const auto real = home_ / "dotfiles/claude-settings.json";
  put(real, R"({"a":1})");
  // The mode is set explicitly so that the last check does not depend on the umask under which
  // put() created the file.
  std::filesystem::permissions(real, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::create_directories(settings().parent_path());
  std::filesystem::create_symlink(real, settings());
  ASSERT_TRUE(add_mcp_allow_rule(home_));
  // Renaming a new file over settings.json would turn the link into a plain file and leave the
  // real one unchanged.
  EXPECT_TRUE(std::filesystem::is_symlink(settings()));
  EXPECT_EQ(json::parse(*read(real))["permissions"]["allow"], json{"mcp__korvane"});
  EXPECT_EQ(std::filesystem::status(real).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace korvane::mcp_consent
