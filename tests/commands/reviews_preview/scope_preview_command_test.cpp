// preview_review_scope through its command area: the open project's root, the
// scope argument's decoding, the ScopePreview answer, and the git work done on
// a worker rather than on the calling (window) thread.
#include "commands/reviews/preview/scope_preview_commands.h"

#include <gtest/gtest.h>

#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/command_call.h"
#include "git/worktree/git_fixture.h"

namespace korvane::commands {
namespace {

using worktree::testing::GitCallRecorder;

// Sends preview_review_scope to the dispatcher of its own area and compares the raw JSON answers.
// The shell shares state_ with the test, so setting or leaving out the repository path there
// decides whether a project is open. A recorder on the test's thread shows that git did not run
// there.
class ScopePreviewCommand : public worktree::testing::GitRepoTest {
 protected:
  void TearDown() override {
    // Workers may still be using the project folder, so they are waited for before the base
    // fixture is torn down.
    shell_->wait_for_workers();
    GitRepoTest::TearDown();
  }
  support::CommandAnswer call(const std::string& args) {
    return support::call_command(dispatch_review_preview_command, shell_, "preview_review_scope", args);
  }

  std::shared_ptr<state::AppState> state_ = state::AppState::create();
  std::shared_ptr<platform::HeadlessShell> shell_ = std::make_shared<platform::HeadlessShell>(state_);
};

TEST_F(ScopePreviewCommand, AnswersThePreviewOfTheOpenProjectFromAWorker) {
  ASSERT_TRUE(state_->set_repo_path(repo_));
  GitCallRecorder on_this_thread;  // sees only git started on the calling thread
  auto answer = call(R"({"scope": {"kind": "paths", "paths": ["src"]}})");
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, R"({"pathsCount":1,"wholeRepo":false,"description":"Reviewing 1 explicit path(s): src."})");
  // The preview has been answered by now, so an empty list means that any git it needed was
  // started on another thread.
  EXPECT_TRUE(on_this_thread.calls().empty());

  // An unknown tag is a successful answer that carries a problem object, not a refusal; the flag
  // stays true and pathsCount is 0.
  answer = call(R"({"scope": {"kind": "release", "release": "v9"}})");
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, R"({"pathsCount":0,"wholeRepo":false,"description":"",)"
                         R"("problem":{"kind":"unknownReleaseTag","tag":"v9","recentTags":[]}})");
}

TEST_F(ScopePreviewCommand, RefusesWithoutAProjectOrWithAScopeThatDoesNotDecode) {
  // This scope has a known kind, and the reply names the missing project, not the arguments.
  auto closed = call(R"({"scope": {"kind": "freeform", "description": "all"}})");
  EXPECT_FALSE(closed.ok);
  EXPECT_EQ(closed.value(), std::string(state::kNoRepositoryPath));

  ASSERT_TRUE(state_->set_repo_path(repo_));
  auto missing = call("{}");
  EXPECT_FALSE(missing.ok);
  // Looks for the offending word alone, so the decoder's wording can change without breaking the
  // test.
  EXPECT_NE(missing.json.find("scope"), std::string::npos) << missing.json;
  auto unknown = call(R"({"scope": {"kind": "everything"}})");
  EXPECT_FALSE(unknown.ok);
  EXPECT_NE(unknown.json.find("everything"), std::string::npos) << unknown.json;

  // A name from another area must be reported as not handled, even with a project open.
  EXPECT_FALSE(support::call_command(dispatch_review_preview_command, shell_, "list_reviews").handled);
}

}  // namespace
}  // namespace korvane::commands
