// The front end's configuration: reading the write_config argument, converting it to the
// stored form, and the camelCase form the front end reads back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/codec/command_args.h"
#include "store/config/config_file.h"
#include "store/config/config_input.h"
#include "store/config/config_input_convert.h"

namespace korvane::config {
namespace {

// When `maxProcesses` is left out of a concurrency section, this variable supplies its default, so
// the value 50 expected below holds only while the variable is unset.
constexpr const char* kEnv = "KORVANE_MAX_CONCURRENT_SESSIONS";

// Tests go through `read()`, which runs both argument paths and compares them, or through `ok()`,
// which also expects success and unwraps the value.
class ConfigInput : public ::testing::Test {
 protected:
  // Clearing before each test keeps a value from the calling shell out of the expected defaults.
  // Clearing after it covers a test that a fatal assertion ends before its own `unsetenv`.
  void SetUp() override { ::unsetenv(kEnv); }
  void TearDown() override { ::unsetenv(kEnv); }

  // Both argument paths must agree; the parsed-value path is the one the channel uses.
  static Result<KorvaneConfigInput> read(const std::string& config_text) {
    // The text is pasted in unquoted, so it has to be complete JSON by itself: a string argument
    // must bring its own quotes, as the `"x"` failure case does.
    const std::string args_text = "{\"config\":" + config_text + "}";
    auto from_value = write_config_argument(nlohmann::json::parse(args_text));
    auto args = codec::CommandArgs::parse(args_text);
    EXPECT_TRUE(args.has_value()) << args_text;
    // `EXPECT_TRUE` records a failure but lets the function go on, so this guard keeps `*args`
    // from being read when parsing failed.
    if (args) {
      auto from_text = write_config_argument(*args);
      EXPECT_EQ(from_text.has_value(), from_value.has_value()) << config_text;
      // When only one path succeeds neither branch runs; the comparison of `has_value()` above has
      // already recorded that mismatch.
      if (from_text && from_value) {
        EXPECT_EQ(*from_text, *from_value) << config_text;
      } else if (!from_text && !from_value) {
        EXPECT_EQ(from_text.error(), from_value.error()) << config_text;
      }
    }
    return from_value;
  }

  // A failed read is recorded and a default input is returned, so the calling test carries on and
  // its later comparisons run against that default.
  static KorvaneConfigInput ok(const std::string& config_text) {
    auto value = read(config_text);
    EXPECT_TRUE(value.has_value()) << config_text << ": " << (value ? "" : value.error());
    return value.value_or(KorvaneConfigInput{});
  }
};

// Everything except the version stays at the struct's own defaults. Comparing a whole input with
// this value therefore also shows that reading set no other field.
KorvaneConfigInput version_one() {
  KorvaneConfigInput input;
  input.version = "1";
  return input;
}

TEST_F(ConfigInput, TopLevelKeysAndArrayForm) {
  EXPECT_EQ(ok(R"({"version":"1"})"), version_one());
  // For these sections null means the same as leaving the key out. `theme` differs: the failure
  // cases below refuse null for it.
  EXPECT_EQ(ok(R"({"version":"1","repo":null,"team":null})"), version_one());
  // An array gives the fields by position, starting with the version; positions missing at the end
  // take their defaults.
  EXPECT_EQ(ok(R"(["1"])"), version_one());
  // File-form spellings and a user section are not part of the input.
  EXPECT_EQ(ok(R"({"version":"1","context_monitor":{"sensitivity":"quiet"},"design_system":{},)"
               R"("user":{"github_handle":"x"}})"),
            version_one());
  EXPECT_EQ(ok(R"({"version":"1","theme":"blue"})").theme, "blue");

  // An empty object is not the same as null: the section is present and holds its defaults.
  const auto repo = ok(R"({"version":"1","repo":{}})");
  ASSERT_TRUE(repo.repo.has_value());
  EXPECT_EQ(*repo.repo, RepoConfigInput{});

  // Position 2 is `repo` and position 3 is `defaults`. The null leaves the first unset, `{}` fills
  // the second with defaults, and the array ends before `agents`.
  const auto array = ok(R"(["1","light",null,{}])");
  EXPECT_EQ(array.theme, "light");
  EXPECT_FALSE(array.repo.has_value());
  EXPECT_EQ(array.defaults, DefaultsConfigInput{});
  EXPECT_FALSE(array.agents.has_value());

  // All ten positions are used here. Position 8 is `permissions`, itself in array form: `[false]`
  // sets the first tier and the other two stay true. Position 9 is `team`.
  const auto full = ok(R"(["1","system",null,null,null,null,null,null,[false],{"z":1}])");
  EXPECT_EQ(full.permissions, (PermissionsConfigInput{false, true, true}));
  EXPECT_EQ(full.team, nlohmann::json({{"z", 1}}));
}

TEST_F(ConfigInput, TeamIsKeptAsGiven) {
  // `team` has no fixed shape, so scalars are valid too; `0` and `false` must not be mistaken for
  // an unset section.
  for (const char* team : {R"({"members":[1,2]})", "[]", R"("x")", "0", "false"}) {
    const auto input = ok(std::string(R"({"version":"1","team":)") + team + "}");
    EXPECT_EQ(input.team, nlohmann::json::parse(team)) << team;
  }
}

TEST_F(ConfigInput, SectionDefaultsAndIgnoredKeys) {
  // `completion_mode` is the file's spelling and so an unknown key here, and a null `baseBranch`
  // means unset. Neither moves the section away from its defaults.
  const auto defaults = ok(R"({"version":"1","defaults":{"completion_mode":"pull_request","baseBranch":null}})");
  EXPECT_EQ(defaults.defaults, DefaultsConfigInput{});

  const auto permissions = ok(R"({"version":"1","permissions":{"tier2ScopedFilesystem":false,"deny":["x"]}})");
  EXPECT_EQ(permissions.permissions, (PermissionsConfigInput{true, false, true}));
  EXPECT_EQ(ok(R"({"version":"1","permissions":{}})").permissions, PermissionsConfigInput{});

  // `product-manager` is the file's key and is skipped, so its `detailLevel` has no effect.
  // `focusAreas` does not belong to this agent, which leaves it present with defaults only.
  const auto agents = ok(R"({"version":"1","agents":{"productManager":{"focusAreas":["x"]},)"
                         R"("product-manager":{"detailLevel":"high"}}})");
  ASSERT_TRUE(agents.agents.has_value());
  EXPECT_EQ(agents.agents->product_manager, ProductManagerAgentConfigInput{});
  EXPECT_FALSE(agents.agents->architect.has_value());
  // In array form position 0 is the product manager and position 1 the architect. `detailLevel` is
  // no architect field and is ignored.
  const auto architect = ok(R"({"version":"1","agents":[null,{"focusAreas":["api"],"detailLevel":"x"}]})");
  EXPECT_FALSE(architect.agents->product_manager.has_value());
  EXPECT_EQ(architect.agents->architect, (ArchitectAgentConfigInput{TextList{"api"}}));

  EXPECT_EQ(ok(R"({"version":"1","contextMonitor":{}})").context_monitor, ContextMonitorConfigInput{});
  EXPECT_EQ(ok(R"({"version":"1","contextMonitor":{"sensitivity":"loud"}})").context_monitor->sensitivity, "loud");
  EXPECT_EQ(ok(R"({"version":"1","designSystem":{}})").design_system, DesignSystemConfigInput{});

  // Out-of-range values read; the write's validation refuses them.
  EXPECT_EQ(ok(R"({"version":"1","concurrency":{"maxRetries":6}})").concurrency, (ConcurrencyConfigInput{50, 6}));
  // A written 0 is kept; it does not stand for "use the default of 50".
  EXPECT_EQ(ok(R"({"version":"1","concurrency":{"maxProcesses":0}})").concurrency->max_processes, 0u);
  // This is the largest unsigned 32-bit value, 2^32 - 1. The next one, 4294967296, is among the
  // failures below.
  EXPECT_EQ(ok(R"({"version":"1","concurrency":{"maxProcesses":4294967295}})").concurrency->max_processes, 4294967295u);

  // The positions are name, languages, frameworks and test runner. Null leaves languages unset
  // while `[]` gives an empty list, and the last two fields stay unset because the array stops
  // after four.
  const auto repo = ok(R"({"version":"1","repo":["app",null,[],"npm test"]})");
  EXPECT_EQ(repo.repo, (RepoConfigInput{"app", std::nullopt, TextList{}, "npm test", std::nullopt, std::nullopt}));
}

TEST_F(ConfigInput, ProcessLimitDefaultFollowsEnvironment) {
  struct Case {
    const char* value;
    std::uint32_t expected;
  };
  // A leading plus is accepted and 0 is taken literally. A word or a negative number does not fail
  // the read but falls back to 50.
  for (const Case& c : {Case{"+8", 8}, Case{"0", 0}, Case{"eight", 50}, Case{"-1", 50}, Case{"", 50}}) {
    ::setenv(kEnv, c.value, 1);
    EXPECT_EQ(ok(R"({"version":"1","concurrency":{}})").concurrency->max_processes, c.expected) << c.value;
  }
  ::unsetenv(kEnv);
  EXPECT_EQ(ok(R"({"version":"1","concurrency":[]})").concurrency->max_processes, 50u);
}

TEST_F(ConfigInput, FailuresNameTheFirstBadValue) {
  struct Case {
    const char* config;
    const char* reason;
  };
  // In the row with two bad values, `agents` precedes `theme` both in the text and in the sorted
  // key order of `nlohmann::json`, so either order of visiting meets the `agents` error first.
  const std::vector<Case> cases = {
      {"{}", "missing field `version`"},
      {R"({"version":null})", "invalid type: null, expected a string"},
      {R"({"version":1})", "invalid type: integer `1`, expected a string"},
      {R"({"version":"1","theme":null})", "invalid type: null, expected a string"},
      {R"({"version":"1","agents":5,"theme":7})", "invalid type: integer `5`, expected struct AgentsConfigInput"},
      {R"("x")", "invalid type: string \"x\", expected struct KorvaneConfigInput"},
      {"null", "invalid type: null, expected struct KorvaneConfigInput"},
      {"[]", "invalid length 0, expected struct KorvaneConfigInput with 10 elements"},
      {R"(["1","dark",null,null,null,null,null,null,null,null,null])",
       "invalid length 11, expected fewer elements in array"},
      {R"({"version":"1","permissions":{"tier1ReadInspections":null}})", "invalid type: null, expected a boolean"},
      {R"({"version":"1","defaults":{"mode":null}})", "invalid type: null, expected a string"},
      {R"({"version":"1","designSystem":{"path":null}})", "invalid type: null, expected a string"},
      {R"({"version":"1","contextMonitor":{"maxNudgeFrequency":30.5}})",
       "invalid type: floating point `30.5`, expected u32"},
      {R"({"version":"1","concurrency":{"maxProcesses":-1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"version":"1","concurrency":{"maxProcesses":4294967296}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"version":"1","repo":{"languages":["typescript",3]}})", "invalid type: integer `3`, expected a string"},
      {R"({"version":"1","repo":{"languages":"ts"}})", "invalid type: string \"ts\", expected a sequence"},
      {R"({"version":"1","repo":[null,null,null,null,null,null,null]})",
       "invalid length 7, expected fewer elements in array"},
      {R"({"version":"1","agents":{"architect":"x"}})",
       "invalid type: string \"x\", expected struct ArchitectAgentConfigInput"},
  };
  for (const Case& c : cases) {
    const auto result = read(c.config);
    // The assertion is fatal because the next line reads `error()`, which needs a failed result.
    ASSERT_FALSE(result.has_value()) << c.config;
    EXPECT_EQ(result.error(), std::string("invalid args `config` for command `write_config`: ") + c.reason) << c.config;
  }
  // This calls the function directly, since `read()` always wraps its text in a `config` key and
  // could not produce an argument without one.
  EXPECT_EQ(write_config_argument(nlohmann::json::object()).error(),
            "invalid args `config` for command `write_config`: command write_config missing required key config");
}

TEST_F(ConfigInput, ConversionCleansDefaultsOnly) {
  struct Case {
    std::optional<std::string> base_branch;
    std::optional<TextList> assets;
    std::optional<std::string> stored_branch;
    std::optional<TextList> stored_assets;
  };
  // Trimming covers Unicode spaces such as U+00A0 and U+3000 but leaves inner spaces alone. A
  // branch of blanks becomes unset, whereas a list of blank entries becomes an empty list, not an
  // unset one.
  const std::vector<Case> cases = {
      {" \t\r\n ", std::nullopt, std::nullopt, std::nullopt},
      {"  feature/my branch  ", TextList{}, "feature/my branch", TextList{}},
      {"\u00a0main\u3000", TextList{" ", "", "\t"}, "main", TextList{}},
      {std::nullopt, TextList{" a ", "", "b", "\u3000c/d\u00a0"}, std::nullopt, TextList{"a", "b", "c/d"}},
  };
  for (const Case& c : cases) {
    DefaultsConfigInput in{"agentic", c.base_branch, true, true, "pull_request", c.assets};
    EXPECT_EQ(normalize_defaults_section(in),
              (DefaultsConfig{"agentic", c.stored_branch, true, true, "pull_request", c.stored_assets}));
  }

  // The input mixes sections that are partly filled, empty and absent, so one comparison covers
  // filled-in defaults and sections that must stay unset.
  auto input = ok(R"({"version":"2","theme":"light","repo":{"name":" x "},"agents":{"architect":{}},)"
                  R"("concurrency":{"maxProcesses":3},"contextMonitor":{"sensitivity":"off"},)"
                  R"("designSystem":{"lastUpdated":"t"},"permissions":[true,false],"team":{"a":1}})");
  const KorvaneConfig stored = config_input_to_stored(input);
  KorvaneConfig expected;
  expected.version = "2";
  expected.theme = "light";
  // The spaces around `x` survive: trimming applies to the defaults section and not to the repo
  // name.
  expected.repo = RepoConfig{" x ", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  expected.agents = AgentsConfig{std::nullopt, ArchitectAgentConfig{}};
  // Only `maxProcesses` was sent as 3; the 2 is the default for retries.
  expected.concurrency = ConcurrencyConfig{3, 2};
  expected.context_monitor = ContextMonitorConfig{"off", 120, false};
  expected.design_system = DesignSystemConfig{"local", "brand/design-tokens.json", "t"};
  expected.permissions = PermissionsConfig{true, false, true};
  expected.team = nlohmann::json{{"a", 1}};
  EXPECT_EQ(stored, expected);
  // The input had no defaults section, and the conversion must not invent one.
  EXPECT_FALSE(stored.defaults.has_value());
  EXPECT_FALSE(stored.user.has_value());
}

TEST_F(ConfigInput, FrontendFormGolden) {
  KorvaneConfig bare;
  // In the bare form unset sections are written as null, but `user` is left out altogether.
  bare.version = "1";
  EXPECT_EQ(config_to_frontend_json(bare),
            R"({"version":"1","theme":"dark","repo":null,"defaults":null,"agents":null,"concurrency":null,)"
            R"("contextMonitor":null,"designSystem":null,"permissions":null,"team":null})");

  KorvaneConfig some = bare;
  some.repo = RepoConfig{"app", TextList{"c++"}, std::nullopt, std::nullopt, "make", std::nullopt};
  // Unset `baseBranch` and `worktreeAssets` are left out of the output, unlike the unset repo
  // fields, which appear as null.
  some.defaults = DefaultsConfig{};
  some.agents = AgentsConfig{ProductManagerAgentConfig{}, std::nullopt};
  some.design_system = DesignSystemConfig{};
  // `zeta` is given first but comes out after `alpha`, at the inner level too, because
  // `nlohmann::json` keeps object keys sorted.
  some.team = nlohmann::json::parse(R"({"zeta":1,"alpha":{"y":2,"b":3}})");
  some.user = UserConfig{};
  EXPECT_EQ(config_to_frontend_json(some),
            R"({"version":"1","theme":"dark","repo":{"name":"app","languages":["c++"],"frameworks":null,)"
            R"("testRunner":null,"runCommand":"make","ciCd":null},"defaults":{"mode":"human-in-the-loop",)"
            R"("autoPushEnabled":false,"offlineOverride":false,"completionMode":"merge"},)"
            R"("agents":{"productManager":{"detailLevel":"standard"},"architect":null},"concurrency":null,)"
            R"("contextMonitor":null,"designSystem":{"source":"local","path":"brand/design-tokens.json",)"
            R"("lastUpdated":null},"permissions":null,"team":{"alpha":{"b":3,"y":2},"zeta":1},"user":{}})");

  some.user->github_handle = "octo";
  EXPECT_EQ(config_to_frontend_value(some)["user"], nlohmann::json({{"githubHandle", "octo"}}));
}

// What the front end reads back, sent again unchanged, stores the same configuration; and
// the stored form survives the file.
TEST_F(ConfigInput, FrontendFormRoundTrip) {
  // The result is compared as a string, so this text must already have the output's key order, its
  // explicit null for `ciCd` and sorted keys inside `team`.
  const std::string sent =
      R"({"version":"1","theme":"system","repo":{"name":"app","languages":["ts",""],"frameworks":[],)"
      R"("testRunner":"vitest","runCommand":"npm run dev","ciCd":null},"defaults":{"mode":"agentic",)"
      R"("baseBranch":"main","autoPushEnabled":true,"offlineOverride":false,"completionMode":"pull_request",)"
      R"("worktreeAssets":[".env"]},"agents":{"productManager":{"detailLevel":"high"},)"
      R"("architect":{"focusAreas":["api"]}},"concurrency":{"maxProcesses":4,"maxRetries":5},)"
      R"("contextMonitor":{"sensitivity":"quiet","maxNudgeFrequency":30,"autoUpdateArtifacts":true},)"
      R"("designSystem":{"source":"figma","path":"tokens.json","lastUpdated":"2026-01-01T00:00:00Z"},)"
      R"("permissions":{"tier1ReadInspections":true,"tier2ScopedFilesystem":false,"tier3WorkflowWrites":true},)"
      R"("team":{"lead":"x","members":[1,"two",null]}})";
  KorvaneConfig stored = config_input_to_stored(ok(sent));
  EXPECT_EQ(config_to_frontend_json(stored), sent);

  // The user section is set on the stored form directly, because the input has no way to carry
  // one.
  stored.user = UserConfig{"octo"};
  const auto reread = parse_config_yaml(render_config_yaml(stored));
  ASSERT_TRUE(reread.has_value()) << reread.error();
  EXPECT_EQ(reread->korvane, stored);
  const std::string shown = config_to_frontend_json(reread->korvane);
  // `substr` drops the closing brace of the sent text. The appended piece adds the user section
  // and ends in two braces, one for `user` and one for the whole object.
  EXPECT_EQ(shown, sent.substr(0, sent.size() - 1) + R"(,"user":{"githubHandle":"octo"}})");
  // The user section the front end sees is not taken back from it.
  EXPECT_FALSE(config_input_to_stored(ok(shown)).user.has_value());
}

}  // namespace
}  // namespace korvane::config
