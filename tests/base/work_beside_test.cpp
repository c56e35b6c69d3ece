// Work started beside the caller: on a thread of its own, and on the caller's when none can start.
#include "base/work_beside.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

namespace korvane {
namespace {

TEST(WorkBeside, RunsOnAThreadOfItsOwn) {
  const std::thread::id caller = std::this_thread::get_id();
  auto outcome = start_beside([] { return std::this_thread::get_id(); });
  EXPECT_NE(outcome.get(), caller);
}

// The process's address space capped just above what it uses: a new thread's stack no longer fits.
bool cap_address_space() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return false;
  unsigned long pages = 0;
  const bool read = std::fscanf(statm, "%lu", &pages) == 1;
  std::fclose(statm);
  if (!read) return false;
  const rlim_t cap = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (2u << 20);
  const rlimit limit{cap, cap};
  return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

enum ChildOutcome { kRanOnTheCaller = 0, kWrong = 1, kThreadsStillStart = 2, kNoCap = 3 };

TEST(WorkBeside, WithNoThreadToStartItRunsWhenTheOutcomeIsAskedFor) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!cap_address_space()) ::_exit(kNoCap);
    // Stacks of threads that ended are kept for new ones: held by waiting threads, the last of
    // them taken, no thread can start.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<std::thread> holders;
    try {
      while (holders.size() < 64) holders.emplace_back([released] { released.wait(); });
    } catch (const std::system_error&) {}
    if (holders.size() == 64) ::_exit(kThreadsStillStart);
    const std::thread::id caller = std::this_thread::get_id();
    bool ran = false;
    try {
      auto outcome = start_beside([&ran] {
        ran = true;
        return std::this_thread::get_id();
      });
      const bool waited = !ran;
      const bool on_the_caller = outcome.get() == caller;
      release.set_value();
      for (std::thread& holder : holders) holder.join();
      ::_exit(waited && on_the_caller && ran ? kRanOnTheCaller : kWrong);
    } catch (...) {
      ::_exit(kWrong);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kThreadsStillStart || WEXITSTATUS(status) == kNoCap)
    GTEST_SKIP() << "this machine starts a thread under a capped address space";
  EXPECT_EQ(WEXITSTATUS(status), kRanOnTheCaller);
}

}  // namespace
}  // namespace korvane
