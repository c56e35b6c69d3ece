// Tracking through an installed client, the throttle and RFC 3339 instants.
#include "services/telemetry/telemetry.h"

#include <gtest/gtest.h>

#include <mutex>

#include <nlohmann/json.hpp>

#include "base/logging/log_capture.h"
#include "store/state/state.h"
#include "support/recording_telemetry.h"

namespace korvane::telemetry {
namespace {

TEST(Track, DropsEventsWithoutAClientAndForwardsWithOne) {
  auto app = state::AppState::create();
  track(*app, "task.created", {{"task_id", "t"}});
  EXPECT_EQ(telemetry_user_folder(*app), std::nullopt);
  auto client = std::make_shared<support::RecordingTelemetry>("/tmp/korvane-user");
  *app->telemetry.lock() = client;
  track(*app, "task.created", {{"task_id", "t"}});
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

TEST(TelemetryThrottle, AllowsOncePerIntervalAndKey) {
  using std::chrono::hours;
  EXPECT_TRUE(telemetry_throttle_allows("throttle.test", "a", hours(1)));
  EXPECT_FALSE(telemetry_throttle_allows("throttle.test", "a", hours(1)));
  EXPECT_TRUE(telemetry_throttle_allows("throttle.test", "b", hours(1)));
  EXPECT_TRUE(telemetry_throttle_allows("throttle.other", "a", hours(1)));
  EXPECT_TRUE(telemetry_throttle_allows("throttle.test", "a", std::chrono::nanoseconds(0)));
}

}  // namespace
}  // namespace korvane::telemetry
