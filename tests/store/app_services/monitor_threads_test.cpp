// Stopping the monitors of a services value: a sleeping monitor is woken at
// once, the stop waits for every running one to leave, and none starts after.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "store/app_services/monitor_threads.h"

namespace korvane::app_services {
namespace {

using namespace std::chrono_literals;

TEST(MonitorThreads, AStopWakesASleepingMonitorAndWaitsUntilItHasLeft) {
  MonitorThreads monitors;
  ASSERT_TRUE(monitors.enter());
  std::atomic<bool> went_on{true};
  std::thread monitor([&] {
    // An hour's poll: only the stop can end this sleep within the test.
    went_on = monitors.sleep(std::chrono::hours(1));
    monitors.leave();
  });
  EXPECT_TRUE(monitors.stop_and_join(std::chrono::minutes(1)));
  EXPECT_EQ(monitors.running(), 0u);
  monitor.join();
  EXPECT_FALSE(went_on) << "the monitor was told to go on after the stop";
  EXPECT_FALSE(monitors.enter()) << "a monitor started after the stop";
  EXPECT_FALSE(monitors.sleep(1h));
}

TEST(MonitorThreads, AStopReportsAMonitorThatDoesNotLeaveInTime) {
  MonitorThreads monitors;
  ASSERT_TRUE(monitors.enter());
  EXPECT_FALSE(monitors.stop_and_join(10ms));
  EXPECT_EQ(monitors.running(), 1u);
  monitors.leave();
  EXPECT_TRUE(monitors.stop_and_join(0ms));
}

TEST(MonitorThreads, ASleepWithoutAStopLastsItsPeriod) {
  MonitorThreads monitors;
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(monitors.sleep(20ms));
  EXPECT_GE(std::chrono::steady_clock::now() - before, 20ms);
}

}  // namespace
}  // namespace korvane::app_services
