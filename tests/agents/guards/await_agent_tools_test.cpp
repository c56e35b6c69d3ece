// The session-start wait for the agent's tools, through the real executable:
// it ends when the marker appears (once the grace from the marker's own time
// has passed), at the limit when it never does, and at once when it cannot
// wait; never with output or a failing code.
#include "agents/guards/await_agent_tools.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "agents/guards/guard_fixture.h"

namespace korvane::guards {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::GuardRun;

// Runs the wait as a child process and judges it by exit code, output and elapsed time. wait_for
// puts the command word before the options, feeds a session-start request and times the run;
// expect_quiet_success then demands exit code zero and two empty streams. The steady clock
// measures how long a run took, while the system clock places its end against the marker's file
// time. Where the limit is 60 s, upper bounds of 30 s or less show that something other than the
// limit ended the wait. The tests without the fixture call grace_left and parse_await_limit
// directly.
class AwaitAgentTools : public testing::GuardTest {
 protected:
  struct Timed {
    GuardRun run;
    Clock::duration took;
  };

  Timed wait_for(std::vector<std::string> options) const {
    // The options are taken by value, so this insertion does not change the caller's list.
    options.insert(options.begin(), std::string(kAwaitAgentToolsWord));
    const auto started = Clock::now();
    // `this->` is needed because the new variable `run` already hides the method of that name
    // here.
    GuardRun run = this->run(std::move(options), "{\"hook_event_name\":\"SessionStart\",\"source\":\"startup\"}");
    // The elapsed time includes starting the child process, which is why the upper bounds in the
    // tests are wide.
    return {std::move(run), Clock::now() - started};
  }

  static void expect_quiet_success(const Timed& timed, const std::string& what) {
    EXPECT_TRUE(timed.run.exited_zero()) << what << ": " << timed.run.err;
    EXPECT_EQ(timed.run.out, "") << what;
    EXPECT_EQ(timed.run.err, "") << what;
  }
};

// File times come from the kernel's coarse clock, which may lag a tick behind.
constexpr auto kFileClockTick = 10ms;

std::chrono::system_clock::time_point written_at(const std::string& file) {
  // A file clock may tick finer than the system clock, and a finer time point does not convert by
  // itself, hence the cast.
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(fs::last_write_time(file)));
}

TEST_F(AwaitAgentTools, AFreshMarkerEndsTheWaitOnceItsGraceHasPassed) {
  // The marker exists before the child starts, so only the rest of its grace can hold the session
  // back.
  const std::string marker = make_file("s/settings-a.tools-listed", "");
  const Timed timed = wait_for({"--marker", marker, "--limit-ms", "60000"});
  // Read from the system clock because the marker's file time can be compared with that one, not
  // with the steady clock.
  const auto ended = std::chrono::system_clock::now();
  expect_quiet_success(timed, "present");
  EXPECT_GE(ended, written_at(marker) + kAwaitGrace - kFileClockTick) << "the answer was given no time to arrive";
  EXPECT_LT(timed.took, 30s);
}

TEST_F(AwaitAgentTools, AMarkerThatAppearsLaterEndsTheWaitThen) {
  make_dir("s");
  const std::string marker = root_ + "/s/settings-a.tools-listed";
  constexpr auto kAppearsAfter = 400ms;
  // wait_for blocks this thread until the child ends, so the marker has to come from a second one.
  std::thread listing([&] {
    std::this_thread::sleep_for(kAppearsAfter);
    make_file("s/settings-a.tools-listed", "");
  });
  const Timed timed = wait_for({"--marker", marker, "--limit-ms", "60000"});
  const auto ended = std::chrono::system_clock::now();
  // Joined only after the end time is taken, so the join does not count. Without it the destructor
  // of a joinable thread would terminate the test program.
  listing.join();
  expect_quiet_success(timed, "late");
  EXPECT_GE(timed.took, kAppearsAfter);
  EXPECT_GE(ended, written_at(marker) + kAwaitGrace - kFileClockTick) << "the answer was given no time to arrive";
  EXPECT_LT(timed.took, 30s) << "the wait ran on after the marker appeared";
}

TEST(AwaitGrace, CountsFromTheMarkersTime) {
  // A fixed time keeps the cases independent of the real clock. With 50 ms gone, the grace less 50
  // ms must be left; after an hour it is zero, not negative.
  const auto written = std::chrono::system_clock::time_point(std::chrono::hours(500'000));
  const struct {
    std::chrono::milliseconds since_written;
    std::chrono::milliseconds left;
  } cases[] = {
      {0ms, kAwaitGrace}, {50ms, kAwaitGrace - 50ms},
      {kAwaitGrace, 0ms}, {1h, 0ms},  // the listing was answered long before the hook looked
      {-1h, kAwaitGrace},             // a clock set back: never more than the grace
  };
  for (const auto& c : cases)
    EXPECT_EQ(grace_left(written, written + c.since_written), c.left) << c.since_written.count() << " ms";
}

TEST_F(AwaitAgentTools, AMarkerThatNeverComesEndsTheWaitAtTheLimit) {
  make_dir("s");
  const Timed timed = wait_for({"--marker", root_ + "/s/never", "--limit-ms", "500"});
  expect_quiet_success(timed, "never");
  // The limit must be waited out in full: a marker that never comes is no reason to stop before
  // 500 ms.
  EXPECT_GE(timed.took, 500ms);
  EXPECT_LT(timed.took, 30s);
  EXPECT_FALSE(fs::exists(root_ + "/s/never")) << "the wait only looks";
}

TEST_F(AwaitAgentTools, WhatCannotBeWaitedForLetsTheSessionStartAtOnce) {
  make_file("plain", "x");
  // This path is never created, so an option list wrongly accepted with a 60 s limit would really
  // wait and break the 10 s bound. The value 600001 is one above the longest accepted limit, and a
  // name of 300 characters exceeds the 255 bytes that common file systems allow.
  const std::string missing = root_ + "/missing";
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"no options", {}},
      {"no marker", {"--limit-ms", "60000"}},
      {"empty marker", {"--marker", "", "--limit-ms", "60000"}},
      {"no limit", {"--marker", missing}},
      {"limit without value", {"--marker", missing, "--limit-ms"}},
      {"empty limit", {"--marker", missing, "--limit-ms", ""}},
      {"negative limit", {"--marker", missing, "--limit-ms", "-1"}},
      {"limit with a unit", {"--marker", missing, "--limit-ms", "60s"}},
      {"limit with a sign", {"--marker", missing, "--limit-ms", "+60000"}},
      {"limit with space", {"--marker", missing, "--limit-ms", " 60000"}},
      {"limit past every clock", {"--marker", missing, "--limit-ms", "99999999999999999999999"}},
      {"limit above the longest", {"--marker", missing, "--limit-ms", "600001"}},
      {"a path through a plain file", {"--marker", root_ + "/plain/marker", "--limit-ms", "60000"}},
      {"a name too long", {"--marker", root_ + "/" + std::string(300, 'n'), "--limit-ms", "60000"}},
  };
  for (const auto& [what, options] : cases) {
    const Timed timed = wait_for(options);
    expect_quiet_success(timed, what);
    EXPECT_LT(timed.took, 10s) << what << ": the limit of 60 s would have been waited out";
  }
}

TEST(AwaitLimit, OnlyPlainDecimalMillisecondsUpToTheLongestLimit) {
  EXPECT_EQ(parse_await_limit("0"), 0ms);
  EXPECT_EQ(parse_await_limit("12000"), 12000ms);
  EXPECT_EQ(parse_await_limit("600000"), kAwaitLongestLimit);
  // Leading zeros do not switch to octal, where 012 would be 10.
  EXPECT_EQ(parse_await_limit("0012"), 12ms);
  // Refused values give nullopt rather than 0, since "0" is itself a valid limit. The list
  // includes a digit outside ASCII, and "-0", whose value would be in range but whose sign is not
  // allowed.
  for (std::string_view bad : {"", "600001", "1e3", "12.5", "-0", "٣", "12 ", "0x10"})
    EXPECT_EQ(parse_await_limit(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace korvane::guards
