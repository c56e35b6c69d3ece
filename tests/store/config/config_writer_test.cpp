// The canonical written form: the default document byte for byte, and read-then-write
// giving back the same bytes.
#include <gtest/gtest.h>

#include <string>

#include "store/config/config_file.h"

namespace korvane::config {
namespace {

// Pins the exact text the writer produces: key order, indentation, quoting and which unset values
// appear as null. The default document is compared byte for byte in both directions, a fully
// filled one must come back unchanged, and shortened or loosely written input must turn into the
// canonical form. Most checks go through rewrite(), which parses a text and renders the result.
constexpr const char* kDefaultDocument =
    "korvane:\n"
    "  version: '1.0'\n"
    "  theme: dark\n"
    "  repo:\n"
    "    name: null\n"
    "    languages: null\n"
    "    frameworks: null\n"
    "    test_runner: null\n"
    "    run_command: null\n"
    "    ci_cd: null\n"
    "  defaults:\n"
    "    mode: human-in-the-loop\n"
    "    auto_push_enabled: false\n"
    "    offline_override: false\n"
    "    completion_mode: merge\n"
    "  agents: null\n"
    "  concurrency: null\n"
    "  context_monitor:\n"
    "    sensitivity: attentive\n"
    "    max_nudge_frequency: 120\n"
    "    auto_update_artifacts: false\n"
    "  design_system: null\n"
    "  permissions:\n"
    "    tier1_read_inspections: true\n"
    "    tier2_scoped_filesystem: true\n"
    "    tier3_workflow_writes: true\n"
    "  team: null\n"
    "  user: null\n";

// A text that doesn't parse is recorded as a failure and gives an empty string, so the caller's
// comparison fails too instead of reading a missing value.
std::string rewrite(const std::string& text) {
  auto file = parse_config_yaml(text);
  EXPECT_TRUE(file.has_value()) << text << "\n-> " << (file ? "" : file.error());
  return file ? render_config_yaml(file->korvane) : std::string();
}

TEST(ConfigWriter, DefaultDocumentByteForByte) {
  // Unset values are not all treated alike: the repo fields are written as null, while base_branch
  // and worktree_assets are left out of defaults altogether.
  EXPECT_EQ(render_config_yaml(default_config()), kDefaultDocument);
  EXPECT_EQ(rewrite(kDefaultDocument), kDefaultDocument);
  EXPECT_EQ(parse_config_yaml(kDefaultDocument)->korvane, default_config());
}

TEST(ConfigWriter, EverySectionFilledIsAFixedPoint) {
  // The quotes here are needed: plain 12 would read as a number, and the colon and space in 'npm
  // run dev: web' would start a mapping. An empty list stays [] and does not turn into null, which
  // stands for unset.
  const std::string full =
      "korvane:\n"
      "  version: '2'\n"
      "  theme: light\n"
      "  repo:\n"
      "    name: my app\n"
      "    languages:\n"
      "    - rust\n"
      "    - '12'\n"
      "    frameworks: []\n"
      "    test_runner: cargo test\n"
      "    run_command: 'npm run dev: web'\n"
      "    ci_cd: github-actions\n"
      "  defaults:\n"
      "    mode: agentic\n"
      "    base_branch: main\n"
      "    auto_push_enabled: true\n"
      "    offline_override: true\n"
      "    completion_mode: pull_request\n"
      "    worktree_assets:\n"
      "    - .env\n"
      "    - config/ünïcode.local\n"
      "  agents:\n"
      "    product-manager:\n"
      "      detail_level: standard\n"
      "    architect:\n"
      "      focus_areas: null\n"
      "  concurrency:\n"
      "    max_processes: 4\n"
      "    max_retries: 2\n"
      "  context_monitor:\n"
      "    sensitivity: quiet\n"
      "    max_nudge_frequency: 30\n"
      "    auto_update_artifacts: true\n"
      "  design_system:\n"
      "    source: local\n"
      "    path: brand/design-tokens.json\n"
      "    last_updated: '2026-01-02'\n"
      "  permissions:\n"
      "    tier1_read_inspections: true\n"
      "    tier2_scoped_filesystem: false\n"
      "    tier3_workflow_writes: true\n"
      "  team:\n"
      "    a:\n"
      "    - 1\n"
      "    - x\n"
      "    b: true\n"
      "  user:\n"
      "    github_handle: ab-12\n";
  EXPECT_EQ(rewrite(full), full);
}

TEST(ConfigWriter, NormalisedForms) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      // Only a version: all eleven keys come back.
      {"korvane:\n  version: 1.0\n",
       "korvane:\n  version: '1.0'\n  theme: dark\n  repo: null\n  defaults: null\n  agents: null\n"
       "  concurrency: null\n  context_monitor: null\n  design_system: null\n  permissions: null\n"
       "  team: null\n  user: null\n"},
  };
  // The unquoted 1.0 must keep its text and come back as '1.0', not shortened to 1. Missing
  // sections stay null and are not filled with defaults; only theme gets its default, dark.
  for (const auto& c : cases) EXPECT_EQ(rewrite(c.in), c.out) << c.in;

  // Section bodies as written, for sections read from the given text.
  struct Section {
    // A section that is present but empty differs from a missing one: defaults: {} gains its
    // default values, and agents: {} lists both agents as null. Keys the section doesn't know,
    // such as baseBranch or deny, are dropped. The team section is free-form, so its content is
    // kept, with map keys sorted at each level: b, a becomes a, b, and d, c becomes c, d.
    std::string in;
    std::string out;
  } sections[] = {
      {"  defaults: {}\n",
       "  defaults:\n    mode: human-in-the-loop\n    auto_push_enabled: false\n    offline_override: false\n"
       "    completion_mode: merge\n"},
      {"  defaults:\n    baseBranch: dev\n",
       "  defaults:\n    mode: human-in-the-loop\n    auto_push_enabled: false\n    offline_override: false\n"
       "    completion_mode: merge\n"},
      {"  user: {}\n", "  user: {}\n"},
      {"  permissions:\n    deny: [rm -rf]\n",
       "  permissions:\n    tier1_read_inspections: true\n    tier2_scoped_filesystem: true\n"
       "    tier3_workflow_writes: true\n"},
      {"  team:\n    b: 1\n    a: {d: 1, c: 2}\n", "  team:\n    a:\n      c: 2\n      d: 1\n    b: 1\n"},
      {"  team: []\n", "  team: []\n"},
      {"  agents: {}\n", "  agents:\n    product-manager: null\n    architect: null\n"},
      {"  repo:\n    name: \"yes\"\n    run_command: \"a\\nb\"\n",
       "  repo:\n    name: 'yes'\n    languages: null\n    frameworks: null\n    test_runner: null\n"
       "    run_command: |-\n      a\n      b\n    ci_cd: null\n"},
  };
  for (const auto& s : sections) {
    // The repo case shows two string forms: "yes" stays quoted so that it can't read as a boolean,
    // and the two-line command becomes a |- block, whose minus sign keeps a final newline from
    // being added.
    const std::string out = rewrite("korvane:\n  version: '1'\n" + s.in);
    // The other sections are rendered around the one under test, so its body is searched for
    // within the whole document.
    EXPECT_NE(out.find(s.out), std::string::npos) << s.in << "\n-> " << out;
    // Normalising must settle in one pass: rewriting the canonical output changes nothing more.
    EXPECT_EQ(rewrite(out), out) << out;
  }
}

}  // namespace
}  // namespace korvane::config
