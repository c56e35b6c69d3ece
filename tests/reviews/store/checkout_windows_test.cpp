// Windows of one project starting its first review at once: each is its own
// korvane process, the checkout is made once and every window is pinned to it.
#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "base/utf8.h"
#include "platform/process.h"
#include "support/build_paths.h"
#include "git/worktree/git_fixture.h"

namespace korvane::reviews {
namespace {

using worktree::testing::GitRepoTest;
namespace fs = std::filesystem;

using ReviewCheckoutWindowsTest = GitRepoTest;

// Races four preparer processes on one repository, with one thread waiting for each, then checks
// that every one succeeded and printed main's tip. Each is handed the path of a start file, which
// is written only after all the threads have been created.
TEST_F(ReviewCheckoutWindowsTest, WindowsStartingTheFirstReviewAtOnceShareOneCheckout) {
  constexpr int kWindows = 4;
  const std::string tip = rev("main");
  const fs::path start = root_ / "start";
  // Sized up front, so each thread fills its own slot and needs no lock.
  std::vector<std::optional<Result<platform::ProcessResult>>> outcomes(kWindows);
  std::vector<std::thread> windows;
  for (int i = 0; i < kWindows; ++i) {
    windows.emplace_back([&, i] {
      outcomes[i] = platform::run_process({.program = support::build_bin_dir() + "/review_checkout_preparer",
                                           .args = {repo_.string(), "main", start.string()},
                                           .time_limit = std::chrono::milliseconds(120000)});
    });
  }
  support::write_text(start, "go");
  // Joining comes before the first ASSERT, which returns early: destroying a thread that is still
  // joinable would end the process.
  for (auto& window : windows) window.join();

  for (int i = 0; i < kWindows; ++i) {
    ASSERT_TRUE(outcomes[i] && outcomes[i]->has_value()) << i;
    const platform::ProcessResult& result = **outcomes[i];
    EXPECT_TRUE(result.success()) << "window " << i << ": " << result.err;
    EXPECT_EQ(trim_white_space(result.out), tip) << i;
  }
  const fs::path checkout = repo_ / ".korvane-worktrees" / ".review-base";
  EXPECT_EQ(git(checkout, {"rev-parse", "HEAD"}), tip);
  const std::string listed = git(repo_, {"worktree", "list", "--porcelain"});
  std::size_t worktrees = 0;
  // The blank after "worktree" keeps the folder name .korvane-worktrees from being counted.
  for (std::size_t at = listed.find("worktree "); at != std::string::npos; at = listed.find("worktree ", at + 1))
    ++worktrees;
  // Two entries are the main checkout, which git lists too, and the one shared checkout.
  EXPECT_EQ(worktrees, 2u) << listed;
}

}  // namespace
}  // namespace korvane::reviews
