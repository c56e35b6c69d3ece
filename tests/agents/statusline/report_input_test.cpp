// The capped read of the report: whole up to the cap, nothing consumed past
// it, interrupted reads repeated.
#include "agents/statusline/report_input.h"

#include <atomic>
#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace korvane::statusline {
namespace {

// A pipe whose write end is fed from a thread, so inputs larger than the pipe's buffer work.
class FedPipe {
 public:
  explicit FedPipe(std::string data) : data_(std::move(data)) {
    std::signal(SIGPIPE, SIG_IGN);  // the reader may close before the writer is done
    EXPECT_EQ(::pipe2(fds_, O_CLOEXEC), 0);
    writer_ = std::thread([this] {
      std::size_t put = 0;
      while (put < data_.size()) {
        const ssize_t n = ::write(fds_[1], data_.data() + put, data_.size() - put);
        if (n <= 0) break;
        put += static_cast<std::size_t>(n);
      }
      ::close(fds_[1]);
    });
  }
  ~FedPipe() {
    ::close(fds_[0]);  // unblocks a writer that was not read to the end
    writer_.join();
  }
  int read_end() const { return fds_[0]; }

 private:
  std::string data_;
  int fds_[2] = {-1, -1};
  std::thread writer_;
};

std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

TEST(ReadReportInput, ReadsToTheEndOrTheCapAndLeavesTheRestUnread) {
  struct Case {
    std::size_t size;
    std::size_t expected;
  };
  const Case cases[] = {
      {0, 0},
      {1, 1},
      {65536, 65536},
      {kMaxReportBytes - 1, kMaxReportBytes - 1},
      {kMaxReportBytes, kMaxReportBytes},
      {kMaxReportBytes + 1, kMaxReportBytes},
      {3 * kMaxReportBytes, kMaxReportBytes},
  };
  for (const auto& c : cases) {
    const std::string data = pattern(c.size);
    FedPipe pipe(data);
    EXPECT_EQ(read_report_input(pipe.read_end()), data.substr(0, c.expected)) << c.size;
    if (c.size > c.expected) {
      // The byte after the cap is still in the pipe.
      char next = 0;
      ASSERT_EQ(::read(pipe.read_end(), &next, 1), 1);
      EXPECT_EQ(next, data[c.expected]);
    }
  }
}

TEST(ReadReportInput, HonoursASmallerCap) {
  FedPipe pipe("0123456789");
  EXPECT_EQ(read_report_input(pipe.read_end(), 4), "0123");
}

TEST(ReadReportInput, ReadErrorKeepsNothingAndDoesNotHang) { EXPECT_EQ(read_report_input(-1), ""); }

std::atomic<int> interruptions{0};
void count_interruption(int) { interruptions.fetch_add(1); }

TEST(ReadReportInput, RepeatsInterruptedReads) {
  struct sigaction action {};
  action.sa_handler = count_interruption;  // no SA_RESTART: a blocked read returns EINTR
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  std::string got;
  std::atomic<bool> finished{false};
  std::thread reader([&] {
    // The runner may have started us with the signal blocked.
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr);
    got = read_report_input(fds[0]);
    finished = true;
  });
  // Interrupt the reader while it waits on the empty pipe, then feed it.
  for (int i = 0; i < 20 && !finished; ++i) {
    ::pthread_kill(reader.native_handle(), SIGUSR1);
    ::usleep(1000);
  }
  ASSERT_EQ(::write(fds[1], "{\"a\":1}", 7), 7);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  ::sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_GT(interruptions.load(), 0);
  EXPECT_EQ(got, "{\"a\":1}");
}

}  // namespace
}  // namespace korvane::statusline
