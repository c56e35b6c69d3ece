// A settings save keeps what the builder wrote into config.yaml that the
// program does not manage: comments, blank lines, unknown keys at any level and
// the indentation of untouched lines; only changed values are written anew, a
// value taken away goes (a changed one keeps the comment at the end of its line).
// An editor's file (tab lines, CR LF, document markers) is followed as the reader
// reads it; a file the merge cannot follow gets the canonical form only when that
// drops nothing, and the save is refused otherwise. A reset replaces the whole file.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "store/config/config_file.h"
#include "store/config/config_update.h"
#include "store/config/config_write.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::config {
namespace {

namespace fs = std::filesystem;

// The layout differs on purpose from the plain form: four-space indentation, list dashes in the
// column of their key, comments after values, and unknown keys at three levels (`review_reminder`,
// `house_rules`, `deploy`). Four managed sections are absent: `agents`, `concurrency`,
// `design_system` and `team`.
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

// `text()` and `put()` work on the raw file while `stored()` goes through the loader, so a test
// can check the exact bytes and the meaning separately. Each test has its own folder object.
class ConfigKeepsBuilderLines : public ::testing::Test {
 protected:
  fs::path dir() const { return folder_.path(); }
  std::string text() const { return support::read_text(dir() / "config.yaml"); }
  void put(const std::string& content) { support::write_text(dir() / "config.yaml", content); }
  // A failed load is recorded and replaced by a default configuration, so the failed result is
  // never dereferenced and the test runs on.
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
  // Starting from the loaded values matters: fields left alone equal what the file holds, so any
  // change to their lines would be the save's doing.
  KorvaneConfig input = stored();
  input.theme = "light";
  input.defaults->base_branch = "trunk";
  input.defaults->worktree_assets.reset();  // taken away in the settings
  // The file has no concurrency section, so the save has to add one rather than edit a line.
  input.concurrency = ConcurrencyConfig{.max_processes = 4, .max_retries = 2};
  auto saved = store_config_input(dir(), input);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->new_base_branch, "trunk");

  // The added sections go after `house_rules`, the last entry of the `korvane` mapping, and before
  // the comment at column zero. Their keys follow the file's four spaces, with nested lines two
  // further in. `worktree_assets` goes together with its item, while `review_reminder` directly
  // below it stays.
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
  // The file says `user: null`, so the stored configuration must come back without a user section.
  KorvaneConfig expected = input;
  expected.user.reset();
  EXPECT_EQ(stored(), expected);

  // The same save again changes nothing.
  const std::string once = text();
  // The second save finds the sections that the first one added, and must neither add them again
  // nor reformat them.
  ASSERT_TRUE(store_config_input(dir(), input));
  EXPECT_EQ(text(), once);
}

TEST_F(ConfigKeepsBuilderLines, AChangeUnderTheLockKeepsTheFileAsWellAndAResetReplacesIt) {
  put(kBuildersFile);
  // The callback edits the loaded configuration in place and returns success. `config.defaults->`
  // relies on the file having a defaults section, which `kBuildersFile` does.
  auto changed = update_config_file(dir(), [](KorvaneConfig& config) -> Result<void> {
    config.defaults->worktree_assets = TextList{".env", "config/local.toml"};
    return {};
  });
  ASSERT_TRUE(changed) << changed.error();
  const std::string after = text();
  EXPECT_NE(after.find("# Ask Dana before changing the base branch.\n"), std::string::npos);
  EXPECT_NE(after.find("        base_branch: main   # protected\n"), std::string::npos);
  // The new item takes the style of the list it joins, with its dash in the same column as the key
  // instead of indented below it.
  EXPECT_NE(after.find("        worktree_assets:\n        - .env\n        - config/local.toml\n"), std::string::npos)
      << after;
  EXPECT_NE(after.find("deploy:\n  target: staging\n"), std::string::npos);

  auto reset = reset_config_file(dir());
  ASSERT_TRUE(reset) << reset.error();
  // The file must equal the canonical text byte for byte, so not even the `deploy` section outside
  // `korvane` survives a reset.
  EXPECT_EQ(text(), render_config_yaml(default_config()));
}

TEST_F(ConfigKeepsBuilderLines, AFileTheMergeCannotFollowGetsTheCanonicalFormWhenThatDropsNothing) {
  // Both files are valid YAML in forms the merge does not edit, a mapping in braces and an
  // explicit `?` key. They hold managed keys only and no comments, so a rewrite loses nothing.
  for (const std::string& file : {std::string("korvane: {version: '1.0', theme: dark}\n"),
                                  std::string("? korvane\n: {version: '1.0', theme: dark}\n")}) {
    SCOPED_TRACE(file);
    put(file);
    KorvaneConfig input = stored();
    input.theme = "light";
    ASSERT_TRUE(store_config_input(dir(), input));
    EXPECT_EQ(stored().theme, "light");
    // Comparing with the canonical rendering shows that the file was written anew and not patched
    // in place.
    EXPECT_EQ(text(), render_config_yaml(stored()));
  }
}

TEST_F(ConfigKeepsBuilderLines, AFileTheMergeCannotFollowIsLeftAsItIsWhenTheSaveWouldDropAnything) {
  // Each pair is a file and the phrase its refusal must contain, with lines counted from 1. The
  // first file has an unknown key aliasing the very value being changed; the others would lose a
  // comment or an unknown key in a rewrite.
  const std::pair<std::string, std::string> cases[] = {
      {"korvane:\n  version: '1.0'\n  theme: &t dark\n  extra: *t\n", "the key `korvane.extra` on line 4"},
      {"# Ours.\n? korvane\n: {version: '1.0', theme: dark}\n", "a comment on line 1"},
      {"korvane: {version: '1.0', theme: dark, newer: 1}\n", "the key `korvane.newer` on line 1"},
  };
  for (const auto& [file, kept] : cases) {
    SCOPED_TRACE(file);
    put(file);
    KorvaneConfig input = stored();
    input.theme = "light";
    auto saved = store_config_input(dir(), input);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Failed to write config.yaml: the save cannot keep " + kept +
                                 " in place, so nothing was written; make this change in config.yaml itself");
    // The refusal must come before any writing, so the file is still identical byte for byte.
    EXPECT_EQ(text(), file);
  }
}

// Whether every line of `expected` stands in `text`, in order (the save may add the
// sections the file lacked).
bool lines_kept_in_order(const std::string& expected, const std::string& text) {
  // `at` is where the next search in `text` begins and `from` is the start of the next expected
  // line. `at` only moves forward, so lines that have changed places are not found.
  std::size_t at = 0;
  std::size_t from = 0;
  while (from < expected.size()) {
    const std::size_t end = expected.find('\n', from);
    // The line end is part of the line searched for, and a last line without one runs to the end:
    // "a\nb" is looked up as "a\n" and then "b". This also makes a changed line end count as a
    // lost line.
    const std::string line = expected.substr(from, end == std::string::npos ? std::string::npos : end + 1 - from);
    at = text.find(line, at);
    if (at == std::string::npos) return false;
    // Moving past the match means that a line occurring twice in the expected text must occur
    // twice in the written one.
    at += line.size();
    from = end == std::string::npos ? expected.size() : end + 1;
  }
  return true;
}

// The name becomes the suffix of the test name, so it may hold only letters, digits and
// underscores. The test replaces the first "theme: dark" it finds, which is why there must be
// exactly one.
struct EditorsFile {
  const char* name;
  std::string text;  // holds "theme: dark" once
};

// GoogleTest finds this function through the namespace of the type and prints the short name in
// place of the object's raw bytes.
void PrintTo(const EditorsFile& c, std::ostream* out) { *out << c.name; }

// The base fixture already derives from `::testing::Test`, so only the parameter interface is
// added; the file helpers are shared with the tests above.
class ConfigKeepsAnEditorsFile : public ConfigKeepsBuilderLines, public ::testing::WithParamInterface<EditorsFile> {};

// The file as an editor leaves it: a blank line holding a tab (inside the mapping or as the
// last line), CR LF line ends, document markers, a tab after a list dash. A save keeps every
// line of it, and a later reader (another process, after a restart) finds the change.
TEST_P(ConfigKeepsAnEditorsFile, ASaveChangesOnlyItsLine) {
  const std::string original = GetParam().text;
  put(original);
  // The configuration as first read is kept apart from the edited copy: it is passed to the save,
  // and the reread values are compared with it at the end.
  const KorvaneConfig loaded = stored();
  KorvaneConfig input = loaded;
  input.theme = "light";
  auto saved = store_config_input(dir(), input, loaded);
  ASSERT_TRUE(saved) << saved.error();

  std::string expected = original;
  // The 11 is the length of "theme: dark". Whatever follows on that line, such as a comment or a
  // carriage return, stays in the expected text.
  expected.replace(expected.find("theme: dark"), 11, "theme: light");
  const std::string written = text();
  EXPECT_TRUE(lines_kept_in_order(expected, written)) << written;
  auto read_back = read_config_file(dir());
  ASSERT_TRUE(read_back) << read_back.error();
  EXPECT_EQ(read_back->korvane.theme, "light");
  KorvaneConfig unchanged = read_back->korvane;
  // With the theme put back, the reread configuration must equal the first one, which shows that
  // no other value moved.
  unchanged.theme = "dark";
  EXPECT_EQ(unchanged, loaded);
}

// Every file holds the unknown key `newer_key`, which the canonical form would drop. Falling back
// to that form is thus ruled out, and a save can succeed only if the merge follows the file's own
// layout.
INSTANTIATE_TEST_SUITE_P(
    Files, ConfigKeepsAnEditorsFile,
    ::testing::Values(
        EditorsFile{"TabLineInsideTheMapping",
                    "# Ask Dana first.\nkorvane:\n  version: '1.0'\n\t\n  theme: dark   # ours\n \t \n"
                    "  newer_key: from a newer version\n  defaults:\n    mode: agentic\n  \t\n"
                    "    base_branch: main\n"},
        EditorsFile{"TabLineLast", "korvane:\n  version: '1.0'\n  # ours\n  theme: dark\n  newer_key: 1\n\t"},
        EditorsFile{"TabLineLastWithItsLineEnd", "korvane:\n  version: '1.0'\n  theme: dark\n  newer_key: 1\n \t\n"},
        EditorsFile{"CrLfLineEnds",
                    "# ours\r\nkorvane:\r\n  version: '1.0'\r\n\t\r\n  theme: dark\r\n  newer_key: 1\r\n"},
        EditorsFile{"DocumentMarkers",
                    "%YAML 1.2\n# ours\n---\nkorvane:\n  version: '1.0'\n  theme: dark\n  newer_key: 1\n...\n# end\n"},
        EditorsFile{
            "TabsInItsValues",
            "korvane:\n  version: '1.0'\n  theme: dark\t# ours\n  newer_tab:\tx\n  defaults:\n    worktree_assets:\n"
            "    -\t.env\n  newer_key: |\n   \tindented by a tab\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::config
