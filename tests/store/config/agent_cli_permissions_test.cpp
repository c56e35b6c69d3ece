// The project's agent CLI permission settings: merges that keep the builder's rules and keys,
// tier switches, stale MCP forms, broken files left alone, and the trust flag.
#include "store/config/agent_cli_permissions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"

namespace korvane::config {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the permission merge, the sweep and the trust change on real files and checks the result as
// bytes or as parsed JSON. The fixture gives each test a fresh project root; a test seeds raw
// settings text, calls a function on that root and reads the files back. Byte comparison shows
// that a file was left alone or how it was laid out, while parsed comparison ignores the order of
// object members.
class AgentCliPermissions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests running in parallel apart; clearing first drops
    // leftovers from an earlier process with the same id.
    root_ = fs::temp_directory_path() / ("korvane-cli-perm-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path settings() const { return root_ / ".claude" / "settings.json"; }
  fs::path local_settings() const { return root_ / ".claude" / "settings.local.json"; }
  // The stream is a temporary, so the text is flushed and the file closed when the statement ends,
  // before the code under test opens it.
  static void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  json settings_json() const { return json::parse(read(settings())); }

  fs::path root_;
};

constexpr PermissionTiers kAllOn{true, true, true};

std::vector<std::string> all_rules(std::span<const std::string_view> list) { return {list.begin(), list.end()}; }

TEST_F(AgentCliPermissions, FreshProjectGetsEveryTierThenMcpRuleAndDenyList) {
  ASSERT_TRUE(apply_claude_permission_rules(root_, kAllOn));
  const auto rules = get_permission_tier_rules();
  std::vector<std::string> expected = all_rules(rules.tier1_read_inspections);
  for (auto list : {rules.tier2_scoped_filesystem, rules.tier3_workflow_writes}) {
    expected.insert(expected.end(), list.begin(), list.end());
  }
  // The MCP rule comes after the tier rules and belongs to no tier, so the total is 31 + 1 = 32.
  expected.push_back("mcp__korvane");
  const json document = settings_json();
  EXPECT_EQ(document["permissions"]["allow"].get<std::vector<std::string>>(), expected);
  EXPECT_EQ(document["permissions"]["deny"].get<std::vector<std::string>>(), all_rules(rules.deny));
  // Both sides above are built from get_permission_tier_rules, so a rule lost there would go
  // unnoticed without these literal counts.
  EXPECT_EQ(expected.size(), 32u);
  EXPECT_EQ(rules.deny.size(), 18u);
  const std::string text = read(settings());
  EXPECT_NE(text.back(), '\n');
  for (const auto& entry : fs::directory_iterator(settings().parent_path())) {
    EXPECT_FALSE(is_atomic_write_temporary(entry.path().filename().string())) << entry.path();
  }

  // A second apply changes nothing.
  ASSERT_TRUE(apply_claude_permission_rules(root_, kAllOn));
  EXPECT_EQ(read(settings()), text);
}

TEST_F(AgentCliPermissions, EachTierSwitchRemovesOnlyItsRulesAndKeepsForeignKeys) {
  const auto rules = get_permission_tier_rules();
  const std::span<const std::string_view> tiers[] = {rules.tier1_read_inspections, rules.tier2_scoped_filesystem,
                                                     rules.tier3_workflow_writes};
  for (int off = 0; off < 3; ++off) {
    SCOPED_TRACE(off);
    // The seed mixes entries that must survive (Mine(1), the number 7, ask, env, zeta) with a tier
    // 2 rule given twice and two stale MCP forms; the plain mcp__korvane rule is absent.
    write(settings(),
          R"j({"zeta":{"b":1,"a":2},"permissions":{"ask":["x"],"allow":["Read(.korvane/**)","Mine(1)",7,)j"
          R"j("Bash(git add:*)","Read(.korvane/**)","Bash(ls:*)","mcp__korvane__*","mcp__korvane__korvane_get_task"],)j"
          R"j("deny":["Custom(deny)","Bash(sudo:*)"]},"env":{"K":"v"}})j");
    // The parenthesised conditional below yields the member itself, so the assignment turns off
    // one tier in switches: off = 1 clears only tier2_scoped_filesystem.
    PermissionTiers switches = kAllOn;
    (off == 0   ? switches.tier1_read_inspections
     : off == 1 ? switches.tier2_scoped_filesystem
                : switches.tier3_workflow_writes) = false;
    ASSERT_TRUE(apply_claude_permission_rules(root_, switches));
    const json document = settings_json();
    EXPECT_EQ(document["zeta"], json::parse(R"({"a":2,"b":1})"));
    EXPECT_EQ(document["env"], json::parse(R"({"K":"v"})"));
    EXPECT_EQ(document["permissions"]["ask"], json::parse(R"(["x"])"));
    const json& allow = document["permissions"]["allow"];
    EXPECT_EQ(allow[0], off == 1 ? json("Mine(1)") : json("Read(.korvane/**)"));
    int mcp = 0;
    for (const auto& entry : allow) {
      // The number 7 is still in the list, and get<std::string> would throw on it.
      if (!entry.is_string()) continue;
      const auto text = entry.get<std::string>();
      EXPECT_TRUE(std::find(tiers[off].begin(), tiers[off].end(), text) == tiers[off].end()) << text;
      EXPECT_FALSE(text.starts_with("mcp__korvane__")) << text;
      mcp += text == "mcp__korvane";
    }
    EXPECT_EQ(mcp, 1);
    EXPECT_TRUE(std::find(allow.begin(), allow.end(), json(7)) != allow.end());
    for (int on = 0; on < 3; ++on) {
      if (on == off) continue;
      for (auto rule : tiers[on]) EXPECT_TRUE(std::find(allow.begin(), allow.end(), json(rule)) != allow.end());
    }
    const json& deny = document["permissions"]["deny"];
    EXPECT_EQ(deny[0], "Custom(deny)");
    // The 18 built-in rules plus Custom(deny): Bash(sudo:*) was already stored and is not added a
    // second time.
    EXPECT_EQ(deny.size(), 19u);
    // Members come back sorted by key.
    const std::string text = read(settings());
    EXPECT_LT(text.find("\"env\""), text.find("\"permissions\""));
    EXPECT_LT(text.find("\"permissions\""), text.find("\"zeta\""));
  }
}

TEST_F(AgentCliPermissions, BrokenOrForeignShapedSettingsAreLeftUntouched) {
  const struct {
    const char* text;
    const char* error_start;
  } cases[] = {
      {R"({"permissions": {"allow": [)", "Failed to parse settings.json: "},
      {"<<<<<<< HEAD\n{}\n=======\n{}\n>>>>>>> theirs\n", "Failed to parse settings.json: "},
      {"[1, 2]", "settings.json root is not an object"},
      {R"({"permissions": []})", "permissions is not an object"},
      {R"({"permissions": {"allow": {}}})", "permissions.allow is not an array"},
      {R"({"permissions": {"allow": [], "deny": "x"}})", "permissions.deny is not an array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write(settings(), c.text);
    auto applied = apply_claude_permission_rules(root_, kAllOn);
    ASSERT_FALSE(applied);
    EXPECT_TRUE(applied.error().starts_with(c.error_start)) << applied.error();
    EXPECT_EQ(read(settings()), c.text);
  }
  // Whitespace alone counts as an empty document, not as a parse failure. The {} switches leave
  // every tier off, and the MCP rule is still granted.
  write(settings(), " \n\t ");
  ASSERT_TRUE(apply_claude_permission_rules(root_, {}));
  EXPECT_EQ(settings_json()["permissions"]["allow"], json::parse(R"(["mcp__korvane"])"));
}

TEST_F(AgentCliPermissions, LocalSettingsRewrittenOnlyWhenAStaleFormIsSwept) {
  // The odd spacing and the final newline would not survive a rewrite, so equal bytes show that
  // the file was left alone.
  const std::string clean = "{\"z\": 1,\n   \"permissions\": {\"allow\": [\"mcp__korvane\", \"Mine\"]}}\n";
  write(local_settings(), clean);
  ASSERT_TRUE(apply_claude_permission_rules(root_, kAllOn));
  EXPECT_EQ(read(local_settings()), clean);

  write(local_settings(),
        R"({"z":1,"permissions":{"allow":["mcp__korvane__*","mcp__korvane","mcp__korvane__korvane_x","Mine"]}})");
  // The two stale forms go while the plain rule and Mine stay; the rewrite sorts the members,
  // indents by two spaces and ends without a newline.
  ASSERT_TRUE(sweep_local_agent_settings(root_));
  EXPECT_EQ(
      read(local_settings()),
      "{\n  \"permissions\": {\n    \"allow\": [\n      \"mcp__korvane\",\n      \"Mine\"\n    ]\n  },\n  \"z\": 1\n}");

  // A broken local file fails the sweep only; the project's settings are still written.
  write(local_settings(), "");
  // An empty local file is a parse failure, unlike the blank settings.json in the test above.
  auto swept = sweep_local_agent_settings(root_);
  ASSERT_FALSE(swept);
  EXPECT_TRUE(swept.error().starts_with("Failed to parse settings.local.json: ")) << swept.error();
  // Removed so that finding it again at the end proves that the next apply wrote it.
  fs::remove(settings());
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(apply_claude_permission_rules(root_, kAllOn));
  EXPECT_TRUE(::testing::internal::GetCapturedStderr().starts_with(
      "Warning: Failed to sweep stale korvane entries from .claude/settings.local.json: Failed to parse"));
  EXPECT_TRUE(fs::exists(settings()));
  EXPECT_EQ(read(local_settings()), "");
}

TEST_F(AgentCliPermissions, ConfiguredTiersComeFromConfigFile) {
  // A config.yaml that does not parse turns every tier off, leaving only the MCP rule. With no
  // config folder every tier is on, so 31 rules join it to make 32.
  write(root_ / ".korvane" / "config.yaml", "permissions: [unclosed\n");
  ASSERT_TRUE(apply_configured_permission_rules(root_));
  EXPECT_EQ(settings_json()["permissions"]["allow"], json::parse(R"(["mcp__korvane"])"));
  fs::remove_all(root_ / ".korvane");
  ASSERT_TRUE(apply_configured_permission_rules(root_));
  EXPECT_EQ(settings_json()["permissions"]["allow"].size(), 32u);
}

TEST_F(AgentCliPermissions, TrustDialogKeepsOtherProjectMembers) {
  // root_ plays the home folder here, and the second argument is the key under projects.
  const fs::path file = root_ / ".claude.json";
  write(file, R"({"other":true,"projects":{"/p/one":{"keep":"yes","hasTrustDialogAccepted":false}}})");
  ASSERT_TRUE(accept_claude_trust_dialog(root_, "/p/one"));
  ASSERT_TRUE(accept_claude_trust_dialog(root_, "/p/two"));
  // /p/one keeps its other member while its flag turns from false to true; /p/two had no entry and
  // gets one holding the flag alone.
  EXPECT_EQ(json::parse(read(file)), json::parse(R"({"other":true,"projects":{)"
                                                 R"("/p/one":{"hasTrustDialogAccepted":true,"keep":"yes"},)"
                                                 R"("/p/two":{"hasTrustDialogAccepted":true}}})"));
  write(file, R"({"projects":{"/p/one":[]}})");
  auto accepted = accept_claude_trust_dialog(root_, "/p/one");
  ASSERT_FALSE(accepted);
  EXPECT_EQ(accepted.error(), "~/.claude.json projects entry is not an object");
  EXPECT_EQ(read(file), R"({"projects":{"/p/one":[]}})");
}

}  // namespace
}  // namespace korvane::config
