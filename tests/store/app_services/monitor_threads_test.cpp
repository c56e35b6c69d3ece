// Stopping the monitors of a services value: a sleeping monitor is woken at
// once, the stop waits for every running one to leave, and none starts after;
// and the count of each running monitor's waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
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

// What a test that waits for the monitors' next polls reads: each running
// monitor's waits by its thread, one that has not waited yet only in the count,
// and nothing of one that has left (a stale count would never grow).
TEST(MonitorThreads, TheWaitsOfEachRunningMonitorAreCountedUntilItLeaves) {
  MonitorThreads monitors;
  ASSERT_TRUE(monitors.enter());
  std::promise<std::thread::id> waited_twice;
  std::promise<void> leave;
  std::thread monitor([&] {
    EXPECT_TRUE(monitors.sleep(0ms));
    EXPECT_TRUE(monitors.sleep(0ms));
    waited_twice.set_value(std::this_thread::get_id());
    leave.get_future().wait();
    monitors.leave();
  });
  const std::thread::id id = waited_twice.get_future().get();
  ASSERT_TRUE(monitors.enter());  // a second one, yet to wait
  auto waits = monitors.waits();
  EXPECT_EQ(waits.running, 2u);
  EXPECT_EQ(waits.begun, (std::map<std::thread::id, std::uint64_t>{{id, 2}}));
  leave.set_value();
  monitor.join();
  monitors.leave();
  waits = monitors.waits();
  EXPECT_EQ(waits.running, 0u);
  EXPECT_TRUE(waits.begun.empty());
}

}  // namespace
}  // namespace korvane::app_services
