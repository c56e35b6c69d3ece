// The analytics commands over a real preferences file in a temporary home, a
// recording analytics client (or none) and the headless shell's emits; and the
// front-end error report handed to a recording crash reporter.
#include "commands/telemetry/telemetry_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/logging/crash_reporter.h"
#include "platform/headless/headless_shell.h"
#include "store/preferences/preferences.h"
#include "store/state/state.h"
#include "support/command_call.h"
#include "support/recording_crash_reporter.h"
#include "support/recording_telemetry.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace korvane::commands {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Members are built in declaration order: the folder exists before HOME points into it, and HOME
// is set before the state and shell are created. Destruction runs backwards, so the folder goes
// last. Keep that order when adding members.
class TelemetryCommands : public ::testing::Test {
 protected:
  support::TempFolder home_;
  support::ScopedEnv home_env_{"HOME", home_.path().string()};
  std::shared_ptr<state::AppState> state_ = state::AppState::create();
  std::shared_ptr<platform::HeadlessShell> shell_ = std::make_shared<platform::HeadlessShell>(state_);

  fs::path user_folder() const { return home_.path() / ".korvane"; }
  // Calls dispatch_telemetry_command directly, so a name it does not handle fails here even when
  // the test looks only at the JSON. The check is non-fatal and says nothing about success; each
  // test examines `ok`, `json` or `value()` itself.
  support::CommandAnswer call(const std::string& name, const std::string& args = "{}") {
    auto answer = support::call_command(dispatch_telemetry_command, shell_, name, args);
    EXPECT_TRUE(answer.handled) << name;
    return answer;
  }
  // The state and the test share one client object, so a test can read back what a command did to
  // it. A test that needs the state without this client must make its calls first.
  std::shared_ptr<support::RecordingTelemetry> install_client() {
    auto client = std::make_shared<support::RecordingTelemetry>(user_folder());
    *state_->telemetry.lock() = client;
    return client;
  }
  // Returns the whole history in emit order, not just what is new since the last call. Payloads
  // are parsed, so comparisons do not depend on key order or spacing.
  std::vector<json> mode_changes() const {
    std::vector<json> payloads;
    for (const auto& emit : shell_->emits()) {
      if (emit.event == "korvane:telemetry-mode-changed") payloads.push_back(json::parse(emit.payload_json));
    }
    return payloads;
  }
};

TEST_F(TelemetryCommands, ModeAndRecordingAreStoredSwitchTheClientAndAreAnnounced) {
  auto client = install_client();
  auto set = call("telemetry_set_mode", R"({"mode":"minimal"})");
  ASSERT_TRUE(set.ok) << set.json;
  EXPECT_EQ(set.json, "null");
  EXPECT_TRUE(client->restricted());
  // The command named only the mode and no preferences file had been written before, so
  // `session_recording = true` here is the default being filled in.
  EXPECT_EQ(load_preferences(user_folder()), (Preferences{.mode = "minimal", .session_recording = true}));

  ASSERT_TRUE(call("telemetry_set_session_recording", R"({"enabled":false})").ok);
  EXPECT_EQ(load_preferences(user_folder()), (Preferences{.mode = "minimal", .session_recording = false}));
  // Compared as text, which pins the key names and their order for the front end.
  EXPECT_EQ(call("telemetry_get_recording_state").json, R"({"mode":"minimal","sessionRecording":false})");

  ASSERT_TRUE(call("telemetry_set_mode", R"({"mode":"standard"})").ok);
  EXPECT_FALSE(client->restricted());
  // Each successful change announces both values, including the second, where only recording
  // changed. The last entry shows that returning to standard leaves recording off.
  EXPECT_EQ(mode_changes(), (std::vector<json>{{{"mode", "minimal"}, {"sessionRecording", true}},
                                               {{"mode", "minimal"}, {"sessionRecording", false}},
                                               {{"mode", "standard"}, {"sessionRecording", false}}}));
}

TEST_F(TelemetryCommands, RefusalsChangeNothingAndAnnounceNothing) {
  auto client = install_client();
  // Mode names are case-sensitive: "Minimal" is refused although "minimal" is accepted, and the
  // message repeats the input as given.
  auto unknown = call("telemetry_set_mode", R"({"mode":"Minimal"})");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value(), "Invalid telemetry mode: Minimal");
  EXPECT_FALSE(fs::exists(user_folder() / "preferences.yaml"));
  EXPECT_FALSE(client->restricted());

  // A file where the per-user folder belongs: the write fails and the call with it.
  support::TempFolder other_home;
  // Overrides the fixture's HOME for the rest of the test, while user_folder() still names the
  // first home. The stream below sits in its own braces so that the file is closed before the
  // commands run.
  support::ScopedEnv home{"HOME", other_home.path().string()};
  { std::ofstream(other_home.path() / ".korvane") << "not a folder"; }
  EXPECT_FALSE(call("telemetry_set_session_recording", R"({"enabled":false})").ok);
  EXPECT_FALSE(call("telemetry_set_mode", R"({"mode":"minimal"})").ok);
  EXPECT_FALSE(client->restricted()) << "the client follows only a stored mode";
  // Since the whole history is read, this covers the unknown mode as well as both failed writes.
  EXPECT_TRUE(mode_changes().empty());
}

TEST_F(TelemetryCommands, EventsAndTheDistinctIdNeedAnAnalyticsClient) {
  // These first calls must come before install_client(). Without a client the id is an error,
  // while tracking still answers null, so a caller need not care whether analytics is running.
  auto no_id = call("telemetry_get_distinct_id");
  EXPECT_FALSE(no_id.ok);
  EXPECT_EQ(no_id.value(), "telemetry not initialised");
  EXPECT_EQ(call("telemetry_track", R"({"eventName":"view.opened","properties":{"a":1}})").json, "null");

  auto client = install_client();
  EXPECT_EQ(call("telemetry_get_distinct_id").value(), "recording-distinct-id");
  // Only a JSON object passes through as properties. An array, a string, null or a missing
  // argument is replaced by an empty object, and the event is still sent.
  const struct {
    const char* properties;  // the argument's JSON, or none
    json sent;
  } cases[] = {
      {R"({"view":"board","count":2})", {{"view", "board"}, {"count", 2}}},
      {"[1,2]", json::object()},
      {"\"text\"", json::object()},
      {"null", json::object()},
      {nullptr, json::object()},
  };
  for (const auto& c : cases) {
    std::string args = R"({"eventName":"view.opened")";
    // A nullptr row leaves the key out, giving {"eventName":"view.opened"}, whereas the "null" row
    // sends an explicit null.
    if (c.properties) args += std::string(R"(,"properties":)") + c.properties;
    ASSERT_EQ(call("telemetry_track", args + "}").json, "null") << args;
  }
  const auto sent = client->of("view.opened");
  // Five rows give five events: the one tracked before the client existed was dropped, not kept
  // for later. Stopping on a mismatch also keeps `cases[i]` below in range.
  ASSERT_EQ(sent.size(), std::size(cases));
  for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i], cases[i].sent) << i;

  EXPECT_EQ(call("telemetry_identify", R"({"userId":"u-1","traits":{"plan":"pro"}})").json, "null");
  EXPECT_EQ(client->events().size(), std::size(cases)) << "identify sends nothing";
}

TEST_F(TelemetryCommands, AFrontEndErrorIsOneErrorEventWithTheStacksGiven) {
  // Sent before the test installs its reporter: the command still answers null, and this report
  // must not turn up in the list checked at the end.
  EXPECT_EQ(call("report_frontend_error", R"({"errorType":"TypeError","message":"x is undefined"})").json, "null");

  auto reporter = std::make_shared<support::RecordingCrashReporter>();
  logging::install_crash_reporter_client(reporter);
  // The stack text ends in a parenthesis and a quote, which would close a plain raw string, hence
  // the `j` delimiter.
  EXPECT_EQ(
      call("report_frontend_error",
           R"j({"errorType":"TypeError","message":"x is undefined","stack":"at f (a.js:1)","componentStack":null})j")
          .json,
      "null");
  EXPECT_EQ(
      call("report_frontend_error", R"({"errorType":"Error","message":"boom","stack":"s","componentStack":"in Board"})")
          .json,
      "null");
  // The reporter is installed through a free function, outside the fixture's state, so it has to
  // be removed by hand or it would stay in place for later tests. The local pointer keeps it
  // readable.
  logging::install_crash_reporter_client(nullptr);

  using Fields = std::vector<std::pair<std::string, std::string>>;
  std::vector<Fields> events;
  for (const auto& report : reporter->reports()) events.push_back(report.tags);
  // Tags are compared as ordered pairs. The null componentStack of the first report yields no tag
  // at all, not an empty one.
  EXPECT_EQ(
      events,
      (std::vector<Fields>{
          {{"exception.type", "TypeError"}, {"exception.value", "x is undefined"}, {"stack", "at f (a.js:1)"}},
          {{"exception.type", "Error"}, {"exception.value", "boom"}, {"stack", "s"}, {"component_stack", "in Board"}},
      }));
}

}  // namespace
}  // namespace korvane::commands
