// The sync's commit of given paths and the review checkout run their git within
// the limits they are handed (the services' of the state they work for): a hook
// of the repository that hangs ends the call at those limits, where the
// built-in ones would have waited the hook out and reported success.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "git/sync/commit_paths.h"
#include "git/worktree/git_fixture.h"
#include "git/worktree/hung_hook.h"
#include "reviews/store/review_checkout.h"

namespace korvane::reviews {
namespace {

using namespace std::chrono_literals;
using worktree::GitTimeLimits;
using worktree::testing::GitRepoTest;
using worktree::testing::HungHook;

class CheckoutGitLimitsTest : public GitRepoTest {};

struct LimitedCall {
  const char* what;
  const char* hook;  // the hook the call's git runs, which hangs far past the limit
  std::function<bool(const std::filesystem::path& repo, const GitTimeLimits& limits)> succeeded;
};

TEST_F(CheckoutGitLimitsTest, AHangingHookEndsTheCallAtTheLimitsItIsGiven) {
  // Far short of the hook's minute; each call's limits count only once its hook runs.
  const GitTimeLimits limits{.hook_commands = 4000ms, .plumbing = 4000ms};
  const LimitedCall calls[] = {
      {"the sync's commit of given paths", "pre-commit",
       [](const std::filesystem::path& repo, const GitTimeLimits& given) {
         support::write_text(repo / "src/app.txt", "changed\n");
         auto committed = sync::commit_paths(repo, {"src/app.txt"}, "sync: the app", given);
         return committed && *committed;
       }},
      {"the review checkout", "post-checkout",
       [](const std::filesystem::path& repo, const GitTimeLimits& given) {
         return prepare_review_checkout(repo, "main", std::nullopt, given).has_value();
       }},
  };
  for (const LimitedCall& call : calls) {
    SCOPED_TRACE(call.what);
    const std::filesystem::path records = root_ / call.hook;
    std::filesystem::create_directories(records);
    const HungHook hook(repo_, call.hook, records);
    const std::string head = rev("HEAD");
    EXPECT_FALSE(call.succeeded(repo_, hook.outlasted(limits)));
    EXPECT_TRUE(hook.group_gone());
    EXPECT_EQ(rev("HEAD"), head);
    std::filesystem::remove(repo_ / ".git" / "hooks" / call.hook);
  }
}

}  // namespace
}  // namespace korvane::reviews
