// Reading config.yaml text: document shape, section defaults, null forms, key rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "store/config/config_file.h"

namespace korvane::config {
namespace {

// A failed parse is recorded along with the text and the error, and a default configuration is
// returned so that the remaining checks still run.
KorvaneConfig read_ok(const std::string& text) {
  auto file = parse_config_yaml(text);
  EXPECT_TRUE(file.has_value()) << text << "\n-> " << (file ? "" : file.error());
  return file ? file->korvane : KorvaneConfig{};
}

// The counterpart of `read_ok`: it expects a refusal and returns the message, which callers search
// for a part of the expected wording.
std::string read_error(const std::string& text) {
  auto file = parse_config_yaml(text);
  EXPECT_FALSE(file.has_value()) << text;
  return file ? std::string() : file.error();
}

// The required version is already in place, so an error comes from the lines under test. Those
// lines go inside the `korvane` mapping and need two spaces of indentation.
std::string body(const std::string& lines) { return "korvane:\n  version: '1.0'\n" + lines; }

TEST(ConfigReader, DocumentShapeFailures) {
  // `korvane:` with nothing after it gets as far as the missing version, like `{}`, while a
  // written `null` or `~` is refused as the wrong type. A repeated key is an error; the last one
  // does not win.
  struct Case {
    std::string text;
    std::string contains;
  } cases[] = {
      {"", "missing field `korvane`"},
      {"# only a comment\n\n", "missing field `korvane`"},
      {"version: '1.0'\ntheme: dark\n", "missing field `korvane`"},
      {"korvane:\n", "missing field `version`"},
      {"korvane: {}\n", "missing field `version`"},
      {"korvane: null\n", "expected struct KorvaneConfig"},
      {"korvane: ~\n", "expected struct KorvaneConfig"},
      {"- a\n- b\n", "expected struct KorvaneConfigFile"},
      {"~\n", "expected struct KorvaneConfigFile"},
      {"korvane:\n  version: [1]\n", "expected a string"},
      {"korvane:\n  version: '1'\nkorvane:\n  version: '2'\n", "duplicate field `korvane`"},
      {body("  theme: dark\n  theme: dark\n"), "duplicate field `theme`"},
      {body("  repo: plain\n"), "expected struct RepoConfig"},
      {body("  repo: ''\n"), "expected struct RepoConfig"},
      {"korvane:\n  version: '1'\n---\nkorvane:\n  version: '2'\n", ""},
      {"korvane: [unclosed\n", ""},
  };
  for (const auto& c : cases) {
    const std::string error = read_error(c.text);
    EXPECT_NE(error.find(c.contains), std::string::npos) << c.text << "\n-> " << error;
  }
}

TEST(ConfigReader, ScalarsTakeTheirTextAndThemeDefaults) {
  // A text field takes the scalar as written: `1.0` stays "1.0" and is not turned into a number
  // and back.
  EXPECT_EQ(read_ok("korvane:\n  version: 1.0\n").version, "1.0");
  EXPECT_EQ(read_ok("korvane:\n  version: 2\n").version, "2");
  EXPECT_EQ(read_ok("korvane:\n  version:\n").version, "");
  EXPECT_EQ(read_ok(body("")).theme, "dark");
  EXPECT_EQ(read_ok(body("  theme:\n")).theme, "");
  // The theme is a plain text field and not an optional one, so the word null is its value.
  EXPECT_EQ(read_ok(body("  theme: null\n")).theme, "null");
  // Keys are case-sensitive, so `Theme` is an unknown key and the default theme stays.
  EXPECT_EQ(read_ok(body("  Theme: light\n")).theme, "dark");
  EXPECT_EQ(read_ok(body("  theme: loud\n")).theme, "loud");  // reading never validates
}

TEST(ConfigReader, OnlyVersionLeavesEverySectionUnset) {
  const KorvaneConfig config = read_ok("korvane:\n  version: '1.0'\n");
  // Only the version is set on the expected value. Comparing whole objects shows that every other
  // field is at its struct default.
  KorvaneConfig expected;
  expected.version = "1.0";
  EXPECT_EQ(config, expected);
}

// Each section: absent and null forms give none; an empty mapping gives its defaults.
TEST(ConfigReader, SectionsAbsentNullAndEmpty) {
  const char* null_forms[] = {"", " ~", " null", " Null", " NULL"};
  const char* sections[] = {"repo",          "defaults",    "agents", "concurrency", "context_monitor",
                            "design_system", "permissions", "team",   "user"};
  // Each of the nine sections is tried with each of the five forms, 45 documents in all, and the
  // result must match a file that lacks the section.
  for (const char* section : sections) {
    for (const char* form : null_forms) {
      const KorvaneConfig config = read_ok(body(std::string("  ") + section + ":" + form + "\n"));
      KorvaneConfig expected;
      expected.version = "1.0";
      EXPECT_EQ(config, expected) << section << ":" << form;
    }
  }
  ::unsetenv("KORVANE_MAX_CONCURRENT_SESSIONS");
  // The variable has to be unset before this read, because an empty concurrency section takes its
  // process limit from it.
  const KorvaneConfig empty =
      read_ok(body("  repo: {}\n  defaults: {}\n  agents: {}\n  concurrency: {}\n  context_monitor: {}\n"
                   "  design_system: {}\n  permissions: {}\n  team: {}\n  user: {}\n"));
  EXPECT_EQ(empty.repo, RepoConfig{});
  EXPECT_EQ(empty.defaults, default_defaults_config());
  EXPECT_EQ(empty.defaults->mode, "human-in-the-loop");
  EXPECT_EQ(empty.defaults->completion_mode, "merge");
  EXPECT_EQ(empty.agents, AgentsConfig{});
  EXPECT_EQ(empty.concurrency, (ConcurrencyConfig{50, 2}));
  EXPECT_EQ(empty.context_monitor, (ContextMonitorConfig{"attentive", 120, false}));
  EXPECT_EQ(empty.design_system, (DesignSystemConfig{"local", "brand/design-tokens.json", std::nullopt}));
  EXPECT_EQ(empty.permissions, (PermissionsConfig{true, true, true}));
  // An empty `team` is an empty JSON object, which is distinct from the unset one that the null
  // forms give.
  EXPECT_EQ(empty.team, nlohmann::json::object());
  EXPECT_EQ(empty.user, UserConfig{});
}

TEST(ConfigReader, SectionValueForms) {
  // One document covers several rules: `True` and `FALSE` count as booleans, numbers are accepted
  // where text is expected, and camelCase keys are unknown here.
  auto c =
      read_ok(body("  defaults:\n    completion_mode: pull_request\n    base_branch: 2024\n"
                   "    auto_push_enabled: True\n    offline_override: FALSE\n    worktree_assets: []\n"
                   "    baseBranch: dev\n    autoPushEnabled: false\n"
                   "  repo:\n    languages: [12, 'rust']\n    name: ~\n"
                   "  agents:\n    architect: {}\n"
                   "  user:\n    github_handle: 12345\n"
                   "  permissions:\n    deny: [rm]\n    tier3_workflow_writes: false\n"));
  // `mode` was not written, so it takes its default even though other keys of the section are set.
  EXPECT_EQ(c.defaults->mode, "human-in-the-loop");
  EXPECT_EQ(c.defaults->completion_mode, "pull_request");
  EXPECT_EQ(c.defaults->base_branch, "2024");
  // The camelCase `autoPushEnabled: false` is ignored, so the snake_case `True` stands.
  EXPECT_TRUE(c.defaults->auto_push_enabled);
  EXPECT_FALSE(c.defaults->offline_override);
  EXPECT_EQ(c.defaults->worktree_assets, TextList{});
  EXPECT_EQ(c.repo->languages, (TextList{"12", "rust"}));
  EXPECT_EQ(c.repo->name, std::nullopt);
  EXPECT_EQ(c.agents->product_manager, std::nullopt);
  EXPECT_EQ(c.agents->architect, ArchitectAgentConfig{});
  EXPECT_EQ(c.user->github_handle, "12345");
  // The unknown `deny` is skipped, and the two tiers not written stay true.
  EXPECT_EQ(c.permissions, (PermissionsConfig{true, true, false}));

  EXPECT_EQ(read_ok(body("  defaults:\n    mode:\n")).defaults->mode, "");
  // `base_branch` is optional, so null means unset here, unlike in the theme, where it is read as
  // text.
  EXPECT_EQ(read_ok(body("  defaults:\n    base_branch: null\n")).defaults->base_branch, std::nullopt);
  EXPECT_EQ(read_ok(body("  agents:\n    product-manager:\n      detail_level:\n")).agents->product_manager,
            ProductManagerAgentConfig{""});
  // This agent's key is written with a hyphen in the file, whereas field names such as
  // `detail_level` use an underscore.
  EXPECT_EQ(read_ok(body("  agents:\n    product-manager: {}\n")).agents->product_manager,
            ProductManagerAgentConfig{"standard"});
  // The camelCase handle is ignored, yet the section itself was written, so it is present with
  // nothing set.
  EXPECT_EQ(read_ok(body("  user:\n    githubHandle: x\n")).user, UserConfig{});
  // Reading checks types and not permitted values, so "loud" and 9 retries come through. `0x10` is
  // hexadecimal for 16.
  auto loaded =
      read_ok(body("  context_monitor:\n    sensitivity: loud\n    max_nudge_frequency: 5\n"
                   "  concurrency:\n    max_retries: 9\n    max_processes: 0x10\n"));
  EXPECT_EQ(loaded.context_monitor, (ContextMonitorConfig{"loud", 5, false}));
  EXPECT_EQ(loaded.concurrency, (ConcurrencyConfig{16, 9}));
}

// Every radix of an unsigned 32-bit key: decimal, 0x, 0o and 0b, up to the largest value.
TEST(ConfigReader, UnsignedKeysTakeEveryRadix) {
  // Each spelling is tried in all three numeric keys. Worked values: `0x1F` is 1*16 + 15 = 31,
  // `0o17` is 1*8 + 7 = 15 and `0b101` is 4 + 1 = 5.
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"7", 7},
      {"0x1F", 31},
      {"0o17", 15},
      {"0b101", 5},
      {"+0b1", 1},
      {"0b0", 0},
      {"0xFFFFFFFF", 4294967295u},
      {"0b11111111111111111111111111111111", 4294967295u},
  };
  for (const auto& [written, expected] : cases) {
    const auto loaded =
        read_ok(body(std::string("  context_monitor:\n    max_nudge_frequency: ") + written +
                     "\n  concurrency:\n    max_processes: " + written + "\n    max_retries: " + written + "\n"));
    EXPECT_EQ(loaded.context_monitor->max_nudge_frequency, expected) << written;
    EXPECT_EQ(loaded.concurrency->max_processes, expected) << written;
    EXPECT_EQ(loaded.concurrency->max_retries, expected) << written;
  }
  // A one followed by 32 zeros is 2^32, one above the limit. It is still recognised as an integer,
  // so the message gives its decimal value and calls the value invalid, not the type.
  EXPECT_NE(read_error(body("  concurrency:\n    max_retries: 0b100000000000000000000000000000000\n"))
                .find("invalid value: integer `4294967296`, expected u32"),
            std::string::npos);
  EXPECT_NE(read_error(body("  concurrency:\n    max_retries: -0b1\n")).find("expected u32"), std::string::npos);
  // 2 is not a binary digit, so the scalar is treated as text and the error is about the type, not
  // the range.
  EXPECT_NE(
      read_error(body("  concurrency:\n    max_retries: 0b2\n")).find("invalid type: string \"0b2\", expected u32"),
      std::string::npos);
}

TEST(ConfigReader, TypeErrorsFailTheWholeFile) {
  // Quoting makes a scalar text, so 'true' and '4' are refused where a boolean or a number is
  // expected, and `yes` is not a boolean either. Null does not fall back to the default for a
  // boolean. The last row uses a sequence as a key, which cannot name a field.
  struct Case {
    std::string section;
    std::string contains;
  } cases[] = {
      {"  defaults:\n    auto_push_enabled: yes\n", "expected a boolean"},
      {"  defaults:\n    auto_push_enabled: 'true'\n", "expected a boolean"},
      {"  defaults:\n    auto_push_enabled: ~\n", "expected a boolean"},
      {"  defaults:\n    offline_override:\n", "expected a boolean"},
      {"  defaults:\n    worktree_assets: .env\n", "expected a sequence"},
      {"  defaults:\n    worktree_assets: [[a]]\n", "expected a string"},
      {"  defaults:\n    base_branch: a\n    base_branch: b\n", "duplicate field `base_branch`"},
      {"  design_system:\n    path: a\n    path: b\n", "duplicate field `path`"},
      {"  permissions:\n    tier2_scoped_filesystem:\n", "expected a boolean"},
      {"  agents:\n    architect:\n      focus_areas: security\n", "expected a sequence"},
      {"  concurrency:\n    max_retries: -1\n", "expected u32"},
      {"  concurrency:\n    max_processes: '4'\n", "expected u32"},
      {"  concurrency:\n    max_processes: 1.5\n", "expected u32"},
      {"  concurrency:\n    max_processes: 4294967296\n", "invalid value"},
      {"  user: ''\n", "expected struct UserConfig"},
      {"  permissions: [a]\n", "expected struct PermissionsConfig"},
      {"  agents:\n    architect: x\n", "expected struct ArchitectAgentConfig"},
      {"  context_monitor: 3\n", "expected struct ContextMonitorConfig"},
      {"  defaults:\n    ? [a]\n    : b\n", "expected field identifier"},
  };
  // There is no partial result: one wrong value in any section makes the whole parse fail.
  for (const auto& c : cases) {
    const std::string error = read_error(body(c.section));
    EXPECT_NE(error.find(c.contains), std::string::npos) << c.section << "\n-> " << error;
  }
}

TEST(ConfigReader, UnknownKeysAndAliases) {
  // Unknown keys are skipped both beside `korvane` and inside it, but an anchor within one still
  // counts: `base` is unknown, yet `*d` brings its `mode: agentic` into `defaults`.
  auto c = read_ok(
      "extra:\n  deep: [1, {a: [b]}]\n"
      "korvane:\n  version: '1.0'\n  future: {x: [1, 2]}\n  contextMonitor: {sensitivity: off}\n"
      "  base: &d\n    mode: agentic\n  defaults: *d\n");
  EXPECT_EQ(c.context_monitor, std::nullopt);
  EXPECT_EQ(c.defaults->mode, "agentic");
}

TEST(ConfigReader, TeamKeepsYamlTyping) {
  // Unlike the text fields, `team` keeps the type of each scalar: the quoted '1' stays a string
  // while 2, true, null and 1.5 become JSON values of their own kind.
  auto c = read_ok(body("  team:\n    b: '1'\n    a: 2\n    c: [true, null, 1.5]\n"));
  EXPECT_EQ(*c.team, (nlohmann::json{{"a", 2}, {"b", "1"}, {"c", {true, nullptr, 1.5}}}));
}

TEST(ConfigReader, MaxProcessesFromEnvironment) {
  struct Case {
    const char* value;  // nullptr: unset
    std::uint32_t expected;
  } cases[] = {{"8", 8},      {"+8", 8}, {"0", 0},    {"4294967295", 4294967295u},
               {nullptr, 50}, {"", 50},  {"-1", 50},  {" 8", 50},
               {"8.0", 50},   {"+", 50}, {"abc", 50}, {"4294967296", 50}};
  // The variable accepts digits with an optional plus. A leading space, a fraction or 4294967296,
  // one above the limit, gives 50 without an error, whereas the same overflow written in the file
  // fails the parse.
  for (const auto& c : cases) {
    // `setenv` needs a real string, so a null pointer in the table selects `unsetenv` instead.
    if (c.value) {
      ::setenv("KORVANE_MAX_CONCURRENT_SESSIONS", c.value, 1);
    } else {
      ::unsetenv("KORVANE_MAX_CONCURRENT_SESSIONS");
    }
    EXPECT_EQ(read_ok(body("  concurrency: {}\n")).concurrency->max_processes, c.expected)
        << (c.value ? c.value : "(unset)");
    // A limit written in the file wins over the variable, whatever the variable holds.
    EXPECT_EQ(read_ok(body("  concurrency:\n    max_processes: 3\n")).concurrency->max_processes, 3u);
  }
  ::unsetenv("KORVANE_MAX_CONCURRENT_SESSIONS");
}

// The file arrives from other builders: alias bombs and deep nesting are refused, not expanded.
TEST(ConfigReader, HostileStructureIsRefused) {
  // `a0` holds ten scalars and every later list names the one before it ten times, so `a1` stands
  // for 100 and `a8` for 10^9, from only nine short lines.
  std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i < 9; ++i) {
    const std::string n = std::to_string(i), p = std::to_string(i - 1);
    bomb += "a" + n + ": &a" + n + " [*a" + p + ", *a" + p + ", *a" + p + ", *a" + p + ", *a" + p + ", *a" + p +
            ", *a" + p + ", *a" + p + ", *a" + p + ", *a" + p + "]\n";
  }
  // The lists stand ahead of `korvane` because YAML requires an anchor to come before the alias
  // that uses it.
  EXPECT_FALSE(parse_config_yaml(bomb + body("  team: *a8\n")).has_value());
  // The 500 opening brackets are matched by 500 closing ones, so the text is well formed and the
  // refusal is about its depth.
  EXPECT_FALSE(parse_config_yaml(body("  team: " + std::string(500, '[') + std::string(500, ']') + "\n")).has_value());
}

}  // namespace
}  // namespace korvane::config
