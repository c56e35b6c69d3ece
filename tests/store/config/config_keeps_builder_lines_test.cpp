// A settings save keeps what the builder wrote into config.yaml that the
// program does not manage: comments, blank lines, unknown keys at any level and
// the indentation of untouched lines; only changed values are written anew, a
// value taken away goes (a changed one keeps the comment at the end of its line),
// and a file the merge cannot follow gets the canonical
// form. A reset replaces the whole file.
#include <gtest/gtest.h>

#include <string>

#include "store/config/config_file.h"
#include "store/config/config_update.h"
#include "store/config/config_write.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::config {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBuildersFile =
    "# Project settings for korvane.\n"
    "# Ask Dana before changing the base branch.\n"
    "korvane:\n"
    "    version: '1.0'\n"
    "    theme: dark   # the team likes it dark\n"
    "\n"
    "    # Filled by the scanner.\n"
    "    repo:\n"
    "        name: widgets\n"
    "        languages:\n"
    "        - rust   # and some C\n"
    "        frameworks: null\n"
    "        test_runner: null\n"
    "        run_command: null\n"
    "        ci_cd: null\n"
    "    defaults:\n"
    "        mode: human-in-the-loop\n"
    "        base_branch: main   # protected\n"
    "        auto_push_enabled: false\n"
    "        offline_override: false\n"
    "        completion_mode: merge\n"
    "        worktree_assets:\n"
    "        - .env\n"
    "        review_reminder: weekly   # read by our own script\n"
    "    context_monitor:\n"
    "        sensitivity: attentive\n"
    "        max_nudge_frequency: 120\n"
    "        auto_update_artifacts: false\n"
    "    permissions:\n"
    "        tier1_read_inspections: true\n"
    "        tier2_scoped_filesystem: true\n"
    "        tier3_workflow_writes: true\n"
    "    user: null\n"
    "    house_rules:\n"
    "      - keep it small\n"
    "# End of the korvane section.\n"
    "deploy:\n"
    "  target: staging\n";

class ConfigKeepsBuilderLines : public ::testing::Test {
 protected:
  fs::path dir() const { return folder_.path(); }
  std::string text() const { return support::read_text(dir() / "config.yaml"); }
  void put(const std::string& content) { support::write_text(dir() / "config.yaml", content); }
  KorvaneConfig stored() {
    auto loaded = load_config(dir());
    EXPECT_TRUE(loaded) << loaded.error();
    return loaded ? *loaded : KorvaneConfig{};
  }

 private:
  support::TempFolder folder_;
};

TEST_F(ConfigKeepsBuilderLines, ASettingsSaveChangesOnlyItsValuesAndKeepsEverythingElse) {
  put(kBuildersFile);
  KorvaneConfig input = stored();
  input.theme = "light";
  input.defaults->base_branch = "trunk";
  input.defaults->worktree_assets.reset();  // taken away in the settings
  input.concurrency = ConcurrencyConfig{.max_processes = 4, .max_retries = 2};
  auto saved = store_config_input(dir(), input);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->new_base_branch, "trunk");

  EXPECT_EQ(text(),
            "# Project settings for korvane.\n"
            "# Ask Dana before changing the base branch.\n"
            "korvane:\n"
            "    version: '1.0'\n"
            "    theme: light   # the team likes it dark\n"
            "\n"
            "    # Filled by the scanner.\n"
            "    repo:\n"
            "        name: widgets\n"
            "        languages:\n"
            "        - rust   # and some C\n"
            "        frameworks: null\n"
            "        test_runner: null\n"
            "        run_command: null\n"
            "        ci_cd: null\n"
            "    defaults:\n"
            "        mode: human-in-the-loop\n"
            "        base_branch: trunk   # protected\n"
            "        auto_push_enabled: false\n"
            "        offline_override: false\n"
            "        completion_mode: merge\n"
            "        review_reminder: weekly   # read by our own script\n"
            "    context_monitor:\n"
            "        sensitivity: attentive\n"
            "        max_nudge_frequency: 120\n"
            "        auto_update_artifacts: false\n"
            "    permissions:\n"
            "        tier1_read_inspections: true\n"
            "        tier2_scoped_filesystem: true\n"
            "        tier3_workflow_writes: true\n"
            "    user: null\n"
            "    house_rules:\n"
            "      - keep it small\n"
            "    agents: null\n"
            "    concurrency:\n"
            "      max_processes: 4\n"
            "      max_retries: 2\n"
            "    design_system: null\n"
            "    team: null\n"
            "# End of the korvane section.\n"
            "deploy:\n"
            "  target: staging\n");
  KorvaneConfig expected = input;
  expected.user.reset();
  EXPECT_EQ(stored(), expected);

  // The same save again changes nothing.
  const std::string once = text();
  ASSERT_TRUE(store_config_input(dir(), input));
  EXPECT_EQ(text(), once);
}

TEST_F(ConfigKeepsBuilderLines, AChangeUnderTheLockKeepsTheFileAsWellAndAResetReplacesIt) {
  put(kBuildersFile);
  auto changed = update_config_file(dir(), [](KorvaneConfig& config) -> Result<void> {
    config.defaults->worktree_assets = TextList{".env", "config/local.toml"};
    return {};
  });
  ASSERT_TRUE(changed) << changed.error();
  const std::string after = text();
  EXPECT_NE(after.find("# Ask Dana before changing the base branch.\n"), std::string::npos);
  EXPECT_NE(after.find("        base_branch: main   # protected\n"), std::string::npos);
  EXPECT_NE(after.find("        worktree_assets:\n        - .env\n        - config/local.toml\n"), std::string::npos)
      << after;
  EXPECT_NE(after.find("deploy:\n  target: staging\n"), std::string::npos);

  auto reset = reset_config_file(dir());
  ASSERT_TRUE(reset) << reset.error();
  EXPECT_EQ(text(), render_config_yaml(default_config()));
}

TEST_F(ConfigKeepsBuilderLines, AFileTheMergeCannotFollowGetsTheCanonicalForm) {
  for (const std::string& file : {std::string("korvane: {version: '1.0', theme: dark}\n"),
                                  std::string("%YAML 1.2\n---\nkorvane:\n  version: '1.0'\n"),
                                  std::string("korvane:\n  version: '1.0'\n  theme: &t dark\n  extra: *t\n")}) {
    SCOPED_TRACE(file);
    put(file);
    KorvaneConfig input = stored();
    input.theme = "light";
    ASSERT_TRUE(store_config_input(dir(), input));
    EXPECT_EQ(stored().theme, "light");
    auto read_back = parse_config_yaml(text());
    ASSERT_TRUE(read_back) << text();
  }
}

}  // namespace
}  // namespace korvane::config
