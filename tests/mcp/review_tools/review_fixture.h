// A project that is a real git repository with a review store: runs written
// to reviews.jsonl, findings read back from findings.jsonl.
#pragma once

#include "agent_server_fixture.h"
#include "base/codec/record_lines.h"
#include "records/review/finding.h"
#include "records/review/review.h"
#include "reviews/store/review_store.h"
#include "git/worktree/git_runner.h"

namespace korvane::mcp::testing {

// Fixture for tests that seed review runs and read back what the server stored. Runs and findings
// go through the store's own load and save functions, so a test sees what was persisted and not
// the server's memory.
class ReviewStoreTest : public AgentServerTest {
 protected:
  // ASSERT_TRUE leaves only this helper; the test itself goes on after a failed command, with the
  // failure recorded.
  void git(std::vector<std::string> args) {
    auto out = worktree::run_git(project_.path(), std::move(args), "git", {});
    ASSERT_TRUE(out) << out.error();
  }
  // Commits the files and answers the commit id.
  std::string commit(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, text] : files) support::write_text(project_.path() / name, text);
    git({"add", "-A", "--", "."});
    // The identity is passed with -c so that the commit does not depend on the machine's git
    // configuration.
    git({"-c", "user.name=Tester", "-c", "user.email=tester@example.com", "commit", "-q", "-m", "files"});
    auto head = worktree::run_git(project_.path(), {"rev-parse", "HEAD"}, "git rev-parse", {});
    EXPECT_TRUE(head) << head.error();
    return head ? *head : std::string();
  }
  void init_repository() { git({"init", "-q", "-b", "main"}); }

  // Builds a run in memory only; nothing reaches the disk until store_runs. Two lenses give two
  // running legs, and an empty list gives a run without legs.
  records::Review run(std::string id, std::vector<std::string> lenses, std::optional<std::string> commit = {}) {
    records::Review review;
    review.id = std::move(id);
    review.scope = records::ScopeFreeform{"everything"};
    review.lenses = lenses;
    review.status = records::ReviewRunStatus::running;
    review.created_at = "2026-01-01T00:00:00Z";
    review.started_at = "2026-01-01T00:00:01Z";
    for (const auto& lens : lenses)
      review.legs.push_back({lens, records::ReviewRunStatus::running, "2026-01-01T00:00:01Z", std::nullopt});
    review.reviewed_commit = std::move(commit);
    return review;
  }
  void store_runs(const std::vector<records::Review>& runs) {
    ASSERT_TRUE(reviews::save_reviews(project_.path(), runs));
  }
  std::vector<records::Review> stored_runs() {
    auto runs = reviews::load_reviews(project_.path());
    EXPECT_TRUE(runs) << runs.error();
    return runs ? *runs : std::vector<records::Review>{};
  }
  std::vector<records::Finding> stored_findings() {
    auto findings = reviews::load_findings(project_.path());
    EXPECT_TRUE(findings) << findings.error();
    return findings ? *findings : std::vector<records::Finding>{};
  }
  // The marker keeps a findings file that was never written apart from one that is empty.
  std::string findings_text() {
    const auto path = reviews::reviews_folder(project_.path()) / "findings.jsonl";
    return std::filesystem::exists(path) ? support::read_text(path) : std::string("(none)");
  }
};

}  // namespace korvane::mcp::testing
