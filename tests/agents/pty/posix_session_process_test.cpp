// Stopping a real program tree in a pseudo-terminal: a graceful stop asks the
// program's group to end (SIGTERM) and kills the whole tree after the grace
// period when it will not; once the program itself has ended, the delayed kill
// leaves what it started to the drop of the session, or, under the session
// reaper, that has ended with the program; an immediate stop and the
// destroy path kill everything at once. After every stop nothing of the
// session's processes survives.
#include "agents/pty/posix_session_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "platform/containment/session_containment.h"
#include "support/session_processes.h"
#include "support/temp_folder.h"

namespace korvane::pty {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::eventually;
using support::is_running;
using support::running_in_session;

class StoppingAProgram : public ::testing::Test {
 protected:
  // Starts `script` under sh in a terminal; it must write "ready" to $DIR/ready.
  // Callers wrap it in ASSERT_NO_FATAL_FAILURE: a test must not go on without its terminal.
  void start(const std::string& script) {
    auto terminal = platform::PosixPty::spawn(
        {.program = "sh", .args = {"-c", script}, .env_set = {{"DIR", dir_.path().string()}}});
    ASSERT_TRUE(terminal) << terminal.error();
    terminal_ = std::move(*terminal);
    ASSERT_TRUE(eventually([&] { return fs::exists(dir_.path() / "ready"); }));
  }

  std::string seen() const { return support::read_text(dir_.path() / "seen"); }
  pid_t grandchild() const { return support::pid_from_file(dir_.path() / "grandchild"); }
  bool session_gone() const {
    return eventually([&] { return running_in_session(terminal_->pid()).empty(); });
  }

  support::TempFolder dir_;
  std::shared_ptr<platform::PosixPty> terminal_;
};

// Notes each request to end and keeps running, as an agent busy with a tool
// might; its grandchild (started with &) ignores the request too.
constexpr const char* kStubborn =
    "trap 'echo TERM >> \"$DIR/seen\"' TERM; (trap '' TERM; exec sleep 300) & echo $! > \"$DIR/grandchild\"; "
    "echo > \"$DIR/ready\"; while :; do sleep 0.05; done";

TEST_F(StoppingAProgram, GracefulStopAsksTheGroupToEndThenKillsTheWholeTree) {
  ASSERT_NO_FATAL_FAILURE(start(kStubborn));
  const pid_t left_behind = grandchild();
  ASSERT_GT(left_behind, 0);
  auto process = posix_session_process(terminal_);
  process->begin_stop(StopKind::graceful, 300ms);
  auto exit_code = terminal_->wait_exit(20s);
  ASSERT_TRUE(exit_code) << exit_code.error();
  EXPECT_EQ(*exit_code, std::optional<int>(128 + 9));
  EXPECT_EQ(seen(), "TERM\n");
  EXPECT_TRUE(eventually([&] { return !is_running(left_behind); }));
  EXPECT_TRUE(session_gone());
}

TEST_F(StoppingAProgram, AProgramThatEndsInTheGraceLeavesItsSurvivorsToTheDrop) {
  // Without the session reaper (its fallback): the program ends on the request; its grandchild does not.
  const auto reaper = platform::session_reaper_setup();
  platform::use_session_reaper(std::nullopt);
  ASSERT_NO_FATAL_FAILURE(
      start("sh -c 'trap \"\" TERM HUP; echo $$ > \"$DIR/grandchild\"; exec sleep 300' & "
            "while [ ! -s \"$DIR/grandchild\" ]; do sleep 0.01; done; echo > \"$DIR/ready\"; "
            "while :; do sleep 0.05; done"));
  platform::use_session_reaper(reaper);
  const pid_t left_behind = grandchild();
  ASSERT_GT(left_behind, 0);
  auto grace_over = std::make_shared<std::promise<void>>();
  const std::future<void> graced = grace_over->get_future();
  auto process = posix_session_process(terminal_, [grace_over] { grace_over->set_value(); });
  // A grace the program's own end comes well within, even on a loaded machine.
  process->begin_stop(StopKind::graceful, 1s);
  auto exit_code = terminal_->wait_exit(20s);
  ASSERT_TRUE(exit_code) << exit_code.error();
  EXPECT_EQ(*exit_code, std::optional<int>(128 + 15));
  // Past the grace: the delayed kill saw the program had ended and did nothing.
  ASSERT_EQ(graced.wait_for(60s), std::future_status::ready);
  EXPECT_TRUE(is_running(left_behind));
  process.reset();
  EXPECT_TRUE(eventually([&] { return !is_running(left_behind); }));
  EXPECT_TRUE(session_gone());
}

TEST_F(StoppingAProgram, UnderTheReaperWhatAProgramLeavesEndsWithIt) {
  if (!platform::session_reaper_setup()) GTEST_SKIP() << "sessions here are not led by the reaper";
  ASSERT_NO_FATAL_FAILURE(
      start("sh -c 'trap \"\" TERM HUP; echo $$ > \"$DIR/grandchild\"; exec sleep 300' & "
            "while [ ! -s \"$DIR/grandchild\" ]; do sleep 0.01; done; echo > \"$DIR/ready\"; "
            "trap 'exit 5' TERM; while :; do sleep 0.05; done"));
  const pid_t left_behind = grandchild();
  ASSERT_GT(left_behind, 0);
  auto process = posix_session_process(terminal_);
  process->begin_stop(StopKind::graceful, 10s);
  // The program's own exit code, and its grandchild already gone when it is told.
  EXPECT_EQ(terminal_->wait_exit(20s).value(), std::optional<int>(5));
  EXPECT_FALSE(is_running(left_behind));
  EXPECT_TRUE(session_gone());
}

TEST_F(StoppingAProgram, ImmediateStopKillsTheTreeWithoutAskingFirst) {
  ASSERT_NO_FATAL_FAILURE(start(kStubborn));
  const pid_t left_behind = grandchild();
  auto process = posix_session_process(terminal_);
  process->begin_stop(StopKind::immediate, 0ms);
  // Killed before the stop returned: nothing of the session is running now.
  EXPECT_TRUE(running_in_session(terminal_->pid()).empty());
  EXPECT_FALSE(is_running(left_behind));
  EXPECT_EQ(terminal_->wait_exit(20s).value(), std::optional<int>(128 + 9));
  EXPECT_EQ(seen(), "");
}

TEST_F(StoppingAProgram, DestroyPathReturnsOnceTheWholeTreeHasEnded) {
  ASSERT_NO_FATAL_FAILURE(start(kStubborn));
  const pid_t left_behind = grandchild();
  auto process = posix_session_process(terminal_);
  ASSERT_TRUE(process->kill_for_destroy(5s));
  EXPECT_EQ(terminal_->wait_exit(0ms).value(), std::optional<int>(128 + 9));
  EXPECT_FALSE(is_running(left_behind));
  EXPECT_TRUE(running_in_session(terminal_->pid()).empty());
}

}  // namespace
}  // namespace korvane::pty
