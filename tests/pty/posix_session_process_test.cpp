// Stopping a real program in a pseudo-terminal: a graceful stop sends Ctrl-C
// and kills after the grace period even when the program ignores it; an
// immediate stop kills without Ctrl-C; the destroy path waits for the end.
#include "pty/posix_session_process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/text_files.h"

namespace korvane::pty {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class StoppingAProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvane-stop-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Notes each Ctrl-C and keeps running, as an agent busy with a tool might.
    auto terminal = platform::PosixPty::spawn(
        {.program = "sh",
         .args = {"-c", "trap 'echo INT >> " + (dir_ / "seen").string() + "' INT; echo > " +
                            (dir_ / "ready").string() + "; while :; do sleep 0.05; done"}});
    ASSERT_TRUE(terminal) << terminal.error();
    terminal_ = std::move(*terminal);
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(dir_ / "ready") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(dir_ / "ready"));
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string seen() const { return support::read_text(dir_ / "seen"); }

  fs::path dir_;
  std::shared_ptr<platform::PosixPty> terminal_;
};

TEST_F(StoppingAProgram, GracefulStopInterruptsThenKillsAfterTheGrace) {
  auto process = posix_session_process(terminal_, 300ms);
  auto asked = std::chrono::steady_clock::now();
  process->begin_stop(StopKind::graceful);
  auto exit_code = terminal_->wait_exit(10s);
  ASSERT_TRUE(exit_code) << exit_code.error();
  EXPECT_EQ(*exit_code, std::optional<int>(128 + 9));
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 300ms);
  EXPECT_EQ(seen(), "INT\n");
}

TEST_F(StoppingAProgram, ImmediateStopKillsWithoutInterrupt) {
  auto process = posix_session_process(terminal_, 10s);
  process->begin_stop(StopKind::immediate);
  auto exit_code = terminal_->wait_exit(5s);
  ASSERT_TRUE(exit_code) << exit_code.error();
  EXPECT_EQ(*exit_code, std::optional<int>(128 + 9));
  EXPECT_EQ(seen(), "");
}

TEST_F(StoppingAProgram, DestroyPathReturnsOnceTheProgramHasEnded) {
  auto process = posix_session_process(terminal_);
  ASSERT_TRUE(process->kill_for_destroy(5s));
  EXPECT_EQ(terminal_->wait_exit(0ms).value(), std::optional<int>(128 + 9));
}

}  // namespace
}  // namespace korvane::pty
