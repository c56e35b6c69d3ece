// Tracking through an installed client, the throttle and RFC 3339 instants.
#include "services/telemetry/telemetry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/logging/log_capture.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "support/recording_telemetry.h"

namespace korvane::telemetry {
namespace {

// Exercises tracking, breadcrumbs and the throttle against an application state made for each
// test. A tracked event goes to whichever client is in the state's telemetry slot, a breadcrumb
// goes to the log, and the throttle reads the clock from the state's services. The throttle test
// replaces that clock and moves it by hand, so no test has to wait.
TEST(Track, DropsEventsWithoutAClientAndForwardsWithOne) {
  auto app = state::AppState::create();
  // With no client installed the event is dropped, not held: only the two later events are counted
  // below.
  track(*app, "task.created", {{"task_id", "t"}});
  EXPECT_EQ(telemetry_user_folder(*app), std::nullopt);
  auto client = std::make_shared<support::RecordingTelemetry>("/tmp/korvane-user");
  *app->telemetry.lock() = client;
  track(*app, "task.created", {{"task_id", "t"}});
  // Properties that are not an object still give an event, which reaches the client with an object
  // in their place.
  track(*app, "odd", nlohmann::json::array());
  ASSERT_EQ(client->events().size(), 2u);
  EXPECT_EQ(client->events()[0].first, "task.created");
  EXPECT_EQ(client->events()[0].second, (nlohmann::json{{"task_id", "t"}}));
  EXPECT_TRUE(client->events()[1].second.is_object());
  EXPECT_EQ(telemetry_user_folder(*app), std::filesystem::path("/tmp/korvane-user"));
}

TEST(AddBreadcrumb, IsAnInfoEventWithItsCategory) {
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scoped(pipeline);
  add_breadcrumb("project", "open_project: /work/repo");
  auto events = capture->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, logging::Level::Info);
  EXPECT_EQ(events[0].message, "open_project: /work/repo");
  EXPECT_EQ(events[0].field("category"), "project");
}

TEST(TelemetryThrottle, AllowsOncePerIntervalAndKeyOnTheServicesClock) {
  using std::chrono::hours;
  // The clock function holds its own pointer to this value, so the test moves time by assigning
  // through it. It starts at zero, and the first call must be allowed even then.
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  const auto state_on_the_clock = [&now] {
    app_services::Services services;
    services.clock.steady = [now] { return *now; };
    return state::AppState::create(std::move(services));
  };
  auto app = state_on_the_clock();
  // The name and the key together select the remembered time: changing either one gives a fresh
  // allowance.
  EXPECT_TRUE(telemetry_throttle_allows(*app, "throttle.test", "a", hours(1)));
  EXPECT_FALSE(telemetry_throttle_allows(*app, "throttle.test", "a", hours(1)));
  EXPECT_TRUE(telemetry_throttle_allows(*app, "throttle.test", "b", hours(1)));
  EXPECT_TRUE(telemetry_throttle_allows(*app, "throttle.other", "a", hours(1)));
  // A zero interval lets the call through even though no time has passed since the last one.
  EXPECT_TRUE(telemetry_throttle_allows(*app, "throttle.test", "a", std::chrono::nanoseconds(0)));

  *now += hours(1) - std::chrono::nanoseconds(1);
  // One nanosecond short of the hour is refused and the full hour is allowed. The refusal here
  // must not restart the interval, or the call after the next nanosecond would be refused too.
  EXPECT_FALSE(telemetry_throttle_allows(*app, "throttle.test", "a", hours(1)));
  *now += std::chrono::nanoseconds(1);
  EXPECT_TRUE(telemetry_throttle_allows(*app, "throttle.test", "a", hours(1)));

  // Another state, on the same clock, keeps times of its own.
  auto other = state_on_the_clock();
  EXPECT_TRUE(telemetry_throttle_allows(*other, "throttle.test", "a", hours(1)));
}

}  // namespace
}  // namespace korvane::telemetry
