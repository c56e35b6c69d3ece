// write_config: what is stored, what is refused, and what a save sets off
// (base-branch publishing, sync restart, the agent CLI grant, auto-push,
// analytics), observed through recording services and the real files.
#include <gtest/gtest.h>

#include <optional>

#include "commands/config/config_write_services.h"
#include "store/config/config_file.h"
#include "config_command_fixture.h"
#include "support/recording_telemetry.h"
#include "services/telemetry/telemetry.h"
#include "git/worktree/git_fixture.h"
#include "support/test_services.h"

namespace korvane::commands {
namespace {

namespace fs = std::filesystem;
using testing::ConfigCommandTest;
using testing::read_text;
using testing::write_text;

// Shared by the fixture and the recording service through one shared_ptr, so a test can read after
// the call what a save set off. The vectors keep call order, and an empty one means the step was
// not reached.
struct Recorded {
  std::vector<std::string> published;
  std::vector<std::string> restarted;
  std::vector<bool> auto_push;
  int tracked = 0;
};

// Takes the place of the side effects of a save. Each override notes its value or counts the call
// and does nothing else, so no branch is published and no sync restarted. The handle, state and
// path arguments are dropped, so these tests can't tell which ones were passed.
class RecordingServices : public ConfigWriteServices {
 public:
  explicit RecordingServices(std::shared_ptr<Recorded> log) : log_(std::move(log)) {}
  void publish_base_branch(const platform::AppHandlePtr&, const fs::path&, std::string branch) override {
    log_->published.push_back(std::move(branch));
  }
  void restart_sync_orchestrator(const platform::AppHandlePtr&, state::AppState&, const fs::path&,
                                 std::string base_branch) override {
    log_->restarted.push_back(std::move(base_branch));
  }
  void store_auto_push(state::AppState&, bool enabled) override { log_->auto_push.push_back(enabled); }
  void track_settings_changed(state::AppState&) override { ++log_->tracked; }

 private:
  std::shared_ptr<Recorded> log_;
};

// A configuration argument with the given defaults section (JSON text).
std::string config_args(const std::string& defaults, const std::string& extra = "") {
  // Both arguments are pasted in unescaped. `extra` lands right after the defaults value, so it
  // must be empty or start with a comma: config_args("{}", R"(,"team":{})") ends in
  // "defaults":{},"team":{}}}.
  return R"({"config":{"version":"1.0","theme":"dark","defaults":)" + defaults + extra + "}}";
}

// base_json is raw JSON: a branch name brings its own quotes, and a bare null sends no branch.
std::string defaults_with_base(const std::string& base_json) {
  return R"({"mode":"agentic","completionMode":"merge","baseBranch":)" + base_json + "}";
}

class WriteConfigTest : public ConfigCommandTest {
 protected:
  void SetUp() override {
    ConfigCommandTest::SetUp();
    // The recorder goes in before the project is opened, so nothing from that point on reaches the
    // services it replaces.
    support::change_services(*state_, [this](app_services::Services& services) {
      services.config_writes = std::make_shared<RecordingServices>(log_);
    });
    open_project();
  }

  // Reads the file from disk instead of asking read_config, so it shows what the save really
  // wrote. An unreadable file fails the test without stopping it: the caller goes on with an empty
  // config. error() is evaluated only when the expectation fails.
  config::KorvaneConfig stored() {
    auto file = config::read_config_file(korvane_);
    EXPECT_TRUE(file.has_value()) << file.error();
    return file ? file->korvane : config::KorvaneConfig{};
  }

  // Initialised with the fixture, so it exists when SetUp hands it to the recorder; gtest builds a
  // new fixture per test, so each log starts empty.
  std::shared_ptr<Recorded> log_ = std::make_shared<Recorded>();
};

TEST_F(WriteConfigTest, StoresTheCleanedInputAndKeepsTheBuildersHandle) {
  // The handle stands only in the stored file and never in the request, so finding it afterwards
  // shows that the save carried it over.
  write_text(korvane_ / "config.yaml", "korvane:\n  version: '1.0'\n  user:\n    github_handle: octocat\n");
  // Text is trimmed and blank list items are dropped: "  develop  " becomes "develop", and of "
  // .env ", "" and " " only ".env" is left.
  const auto reply = call("write_config", config_args(R"({"baseBranch":"  develop  ",)"
                                                      R"("worktreeAssets":[" .env ",""," "]})",
                                                      R"(,"team":{"b":1,"a":[true]})"));
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, "null");
  const config::KorvaneConfig config = stored();
  ASSERT_TRUE(config.defaults.has_value());
  EXPECT_EQ(config.defaults->base_branch, "develop");
  EXPECT_EQ(config.defaults->worktree_assets, config::TextList{".env"});
  ASSERT_TRUE(config.user.has_value());
  EXPECT_EQ(config.user->github_handle, "octocat");
  // Pairs that start with a string build an object and {true} builds the array [true]. The request
  // sends b before a, which makes no difference to the comparison.
  EXPECT_EQ(config.team, nlohmann::json({{"a", {true}}, {"b", 1}}));
}

TEST_F(WriteConfigTest, AnUnparsableStoredFileLosesItsIdentity) {
  write_text(korvane_ / "config.yaml", "korvane: [unclosed\n");
  // An old file that doesn't parse is no reason to refuse the save; there is just no user section
  // to take over from it.
  ASSERT_TRUE(call("write_config", config_args("{}")).ok);
  EXPECT_FALSE(stored().user.has_value());
}

// An editor's config.yaml (a blank line holding a tab inside the mapping and another
// last, CR LF line ends), saved from Settings as the page does it, keeps the builder's
// comment and a newer version's key, and the next run reads the change.
TEST_F(WriteConfigTest, ASaveOverAnEditorsFileKeepsWhatItHoldsThroughARestart) {
  // The last line, a space and a tab, has no line end; the checks below depend on that.
  const std::string file =
      "# Ask Dana first.\r\nkorvane:\r\n  version: '1.0'\r\n\t\r\n  theme: dark\r\n"
      "  newer_key: from a newer version\r\n \t";
  write_text(korvane_ / "config.yaml", file);
  const auto read = call("read_config");
  ASSERT_TRUE(read.ok) << read.json;
  nlohmann::json edited = nlohmann::json::parse(read.json);
  edited["theme"] = "light";
  // The request holds both sides of the edit: `config` with the light theme and `loaded` with the
  // config as it was read, still dark.
  const nlohmann::json args = {{"config", edited}, {"loaded", nlohmann::json::parse(read.json)}};
  const auto saved = call("write_config", args.dump());
  ASSERT_TRUE(saved.ok) << saved.json;

  std::string expected = file;
  // 11 is the length of "theme: dark". The new value is one character longer, so the text after it
  // moves by one.
  expected.replace(expected.find("theme: dark"), 11, "theme: light");
  const std::string written = read_text(korvane_ / "config.yaml");
  // Up to newer_key the file must match byte for byte, comment, tab line and CR LF included. The
  // rest is only searched for single lines, which leaves room for keys the save may add.
  EXPECT_TRUE(written.starts_with(expected.substr(0, expected.find("newer_key")))) << written;
  EXPECT_NE(written.find("  newer_key: from a newer version\r\n"), std::string::npos) << written;
  // The closing blank line must now have a line end of its own, CR LF like the lines above it.
  EXPECT_NE(written.find("\r\n \t\r\n"), std::string::npos) << written;

  // A new AppState and shell stand for the next run: nothing the first state holds can answer
  // here, so "light" has to come from the file.
  auto restarted = state::AppState::create();
  auto app = std::make_shared<platform::HeadlessShell>(restarted);
  ASSERT_TRUE(restarted->set_repo_path(root_).has_value());
  const auto again = support::call_command(dispatch_config_command, app, "read_config", "{}");
  ASSERT_TRUE(again.ok) << again.json;
  EXPECT_EQ(again.value()["theme"], "light");
}

TEST_F(WriteConfigTest, RefusedInputLeavesEverythingAsItWas) {
  write_text(korvane_ / "config.yaml", "korvane:\n  version: '7'\n");
  const std::string before = read_text(korvane_ / "config.yaml");
  // Pairs of raw arguments and the exact reply, which is a JSON string with its quotes escaped.
  // The arguments stay text because a parsed object could not hold `theme` twice. Values are
  // matched by case ("Dark" is refused), and the errors name fields in snake_case though the
  // request uses camelCase.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"config":{"version":"1.0","theme":"Dark","defaults":{"mode":"solo"}}})",
       R"("Invalid theme: \"Dark\". Must be \"dark\", \"light\", or \"system\"")"},
      {config_args(R"({"completionMode":"squash"})"),
       R"("Invalid defaults.completion_mode: \"squash\". Must be \"merge\" or \"pull_request\"")"},
      {config_args("{}", R"(,"concurrency":{"maxProcesses":1,"maxRetries":6})"),
       R"("Invalid concurrency.max_retries: 6. Must be at most 5")"},
      {"{}", R"("invalid args `config` for command `write_config`: command write_config missing required key config")"},
      {R"({"config":{"version":"1.0","theme":"dark","theme":"light"}})",
       R"("invalid args `config` for command `write_config`: duplicate field `theme`")"},
  };
  for (const auto& [args, error] : cases) {
    const auto reply = call("write_config", args);
    EXPECT_FALSE(reply.ok) << args;
    EXPECT_EQ(reply.json, error) << args;
  }
  // Together these show that input is checked before the first side effect: the config file is
  // untouched, no agent grant was created and no service was called.
  EXPECT_EQ(read_text(korvane_ / "config.yaml"), before);
  EXPECT_FALSE(fs::exists(root_ / ".claude"));
  EXPECT_TRUE(log_->published.empty() && log_->restarted.empty() && log_->auto_push.empty());
  EXPECT_EQ(log_->tracked, 0);
}

struct BaseBranchCase {
  // Also becomes the end of the test's name, so it must be unique in the table and use only
  // letters, digits and underscores.
  const char* name;
  // With nullopt the test writes no config file at all, so the save is the project's first.
  std::optional<std::string> stored;  // defaults.base_branch before the save
  std::string sent;                   // the JSON value sent as baseBranch
  std::vector<std::string> published;
  std::vector<std::string> restarted;
};

// gtest finds this by argument-dependent lookup; without it a failing case would be printed as the
// bytes of the struct.
void PrintTo(const BaseBranchCase& c, std::ostream* out) { *out << c.name; }

class BaseBranchChangeTest : public WriteConfigTest, public ::testing::WithParamInterface<BaseBranchCase> {};

TEST_P(BaseBranchChangeTest, PublishesAndRestartsOnlyOnARealChange) {
  const BaseBranchCase& c = GetParam();
  // The checked-out branch is what a cleared base branch falls back to.
  korvane::worktree::testing::isolate_git_environment();
  // `-b trunk` fixes the branch name whatever git's own default is, and the `-c` options give the
  // commit an author without any git config. The empty commit gives the branch a first commit to
  // point to.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"init", "-q", "-b", "trunk"},
        {"-c", "user.name=T", "-c", "user.email=t@korvane.invalid", "commit", "-q", "--allow-empty", "-m", "start"}}) {
    auto git = platform::run_process({.program = "git", .args = std::move(args), .working_dir = root_});
    ASSERT_TRUE(git && git->success());
  }
  if (c.stored) {
    write_text(korvane_ / "config.yaml",
               "korvane:\n  version: '1.0'\n  defaults:\n    base_branch: '" + *c.stored + "'\n");
  }
  const auto reply = call("write_config", config_args(defaults_with_base(c.sent)));
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(log_->published, c.published);
  EXPECT_EQ(log_->restarted, c.restarted);
  // These two steps follow each save, whether or not the branch changed. The request has no
  // autoPushEnabled, and that is handed on as false.
  EXPECT_EQ(log_->auto_push, std::vector<bool>{false});
  EXPECT_EQ(log_->tracked, 1);
}

// Branches are compared after trimming, so "  develop  " over "develop" is no change. Clearing a
// stored branch publishes nothing, as there is no name to publish, yet sync restarts on the
// checked-out trunk. With no branch before or after, nothing happens, though the fallback would be
// trunk there too.
INSTANTIATE_TEST_SUITE_P(
    Saves, BaseBranchChangeTest,
    ::testing::Values(BaseBranchCase{"FirstBaseBranch", std::nullopt, R"("  develop ")", {"develop"}, {"develop"}},
                      BaseBranchCase{"SameBranch", "develop", R"("develop")", {}, {}},
                      BaseBranchCase{"OnlySpacesDiffer", "develop", R"("  develop  ")", {}, {}},
                      BaseBranchCase{"OtherBranch", "develop", R"("main")", {"main"}, {"main"}},
                      BaseBranchCase{"Cleared", "develop", "null", {}, {"trunk"}},
                      BaseBranchCase{"BlankedOut", "develop", R"("   ")", {}, {"trunk"}},
                      BaseBranchCase{"NoneEither", std::nullopt, "null", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriteConfigTest, HandsOnTheAutoPushSwitchAsStored) {
  ASSERT_TRUE(call("write_config", config_args(R"({"autoPushEnabled":true})")).ok);
  ASSERT_TRUE(call("write_config", config_args(R"({"autoPushEnabled":false})")).ok);
  // A config with neither theme nor defaults is accepted, and its absent switch counts as off. It
  // comes after a save of false, so the third entry also shows that an unchanged value is handed
  // on again.
  ASSERT_TRUE(call("write_config", R"({"config":{"version":"1.0"}})").ok);
  EXPECT_EQ(log_->auto_push, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(log_->tracked, 3);
}

TEST_F(WriteConfigTest, RefreshesTheAgentGrantFromTheSavedTiers) {
  ASSERT_TRUE(call("write_config", config_args("{}", R"(,"permissions":{"tier1ReadInspections":false,)"
                                                     R"("tier2ScopedFilesystem":true,"tier3WorkflowWrites":false})"))
                  .ok);
  const auto settings = nlohmann::json::parse(read_text(root_ / ".claude/settings.json"));
  // With only the second tier on, the allow list is exactly these five entries; arrays compare in
  // order, so moving one fails the test too.
  EXPECT_EQ(settings["permissions"]["allow"],
            nlohmann::json({"Read(.korvane/**)", "Edit(.korvane/**)", "Read(.korvane-worktrees/**)",
                            "Edit(.korvane-worktrees/**)", "mcp__korvane"}));
  // Only the number of deny rules is pinned, so adding or removing one means changing it here.
  EXPECT_EQ(settings["permissions"]["deny"].size(), 18u);
}

TEST_F(WriteConfigTest, AGrantThatCannotBeWrittenOnlyWarns) {
  // An array is valid JSON but not the object the grant is merged into, so the refresh fails while
  // the save itself can go through.
  write_text(root_ / ".claude/settings.json", "[]");
  ::testing::internal::CaptureStderr();
  const auto reply = call("write_config", config_args("{}"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(reply.ok) << reply.json;
  EXPECT_NE(err.find("Warning: Failed to refresh .claude/settings.json grant: settings.json root is not an object\n"),
            std::string::npos)
      << err;
  // The odd file is left as it was instead of being replaced, and the failed grant does not keep
  // the save from being tracked.
  EXPECT_EQ(read_text(root_ / ".claude/settings.json"), "[]");
  EXPECT_EQ(log_->tracked, 1);
}

// The only test here that lets a save reach the real analytics throttle.
TEST_F(ConfigCommandTest, SavesWithinTwoSecondsRecordOneSettingsEvent) {
  open_project();
  auto client = std::make_shared<support::RecordingTelemetry>(fs::path());
  *state_->telemetry.lock() = client;
  ASSERT_TRUE(call("write_config", config_args("{}")).ok);
  // This save differs from the first, so the single event comes from the throttle and not from an
  // unchanged config. Both calls must finish within its two seconds.
  ASSERT_TRUE(call("write_config", config_args(R"({"mode":"agentic"})")).ok);
  const std::pair<std::string, nlohmann::json> expected = {"settings.changed", {{"surface", "settings"}}};
  EXPECT_EQ(client->events(), (std::vector<std::pair<std::string, nlohmann::json>>{expected}));
}

}  // namespace
}  // namespace korvane::commands
