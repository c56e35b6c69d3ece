// Writers of findings.jsonl never lose each other's change: two threads of
// this process and a second korvane process record findings and move them at
// once, while a reader checks that every read of the file succeeds.
#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <thread>

#include "findings_fixture.h"
#include "platform/process.h"
#include "reviews/store/finding_ledger.h"
#include "reviews/store/finding_lifecycle.h"
#include "support/build_paths.h"

namespace korvane::reviews::testing {
namespace {

// Three writers, two threads here and one child process, each record this many findings and move
// every one to task_created, while a fourth thread keeps loading the file. Every change rewrites
// shared state, so a lost update would show as fewer than 3 * 30 = 90 findings or as one still
// open. The results are examined after all threads have been joined.
constexpr int kFindingsEach = 30;

class FindingsConcurrencyTest : public ReviewStoreFolderTest {
 protected:
  // The tag goes into the path, the claim and the actor, so the final check can tell whether a
  // move landed on a finding of the same writer.
  void record_and_move(const std::string& tag) {
    for (int i = 0; i < kFindingsEach; ++i) {
      FindingReport report;
      report.review_id = "RUN-1";
      report.lens = "security";
      report.locator = {"src/" + tag + ".cpp", 1, std::nullopt, std::nullopt, "x"};
      report.assertion = tag + " claim " + std::to_string(i);
      report.rationale = "here";
      auto recorded = record_finding(root(), report);
      ASSERT_TRUE(recorded) << recorded.error();
      auto moved =
          apply_finding_transition(root(), recorded->id, records::FindingStatus::task_created, std::nullopt, tag);
      ASSERT_TRUE(moved) << moved.error();
    }
  }
};

TEST_F(FindingsConcurrencyTest, TwoProcessesAndTwoThreadsWritingTheFindingsLoseNothing) {
  const fs::path start = root() / "start";
  std::optional<Result<platform::ProcessResult>> other;
  std::thread process([&] {
    other = platform::run_process({.program = support::build_bin_dir() + "/findings_store_writer",
                                   .args = {root().string(), std::to_string(kFindingsEach), "proc", start.string()},
                                   .env_set = {{"HOME", home_.path().string()}},
                                   .time_limit = std::chrono::milliseconds(120000)});
  });
  // The flag is atomic because two threads use it at once; the plain counters belong to the reader
  // until it is joined.
  std::atomic<bool> done{false};
  int unreadable = 0, reads = 0;
  std::thread reader([&] {
    while (!done) {
      ++reads;
      if (!load_findings(root())) ++unreadable;
    }
  });
  support::write_text(start, "go");
  std::thread agent([&] { record_and_move("agent"); });
  record_and_move("front");
  agent.join();
  process.join();
  // Set after the writers have finished, so the reader overlaps all of their work; without it the
  // join below would never return.
  done = true;
  reader.join();

  // A failing ASSERT returns at once, so it must follow the joins: destroying a std::thread that
  // is still joinable ends the program.
  ASSERT_TRUE(other && other->has_value());
  EXPECT_TRUE((*other)->success()) << (*other)->err;
  EXPECT_EQ(unreadable, 0) << "of " << reads << " reads";
  const auto findings = stored_findings();
  EXPECT_EQ(findings.size(), 3u * kFindingsEach);
  std::set<std::string> claims, ids;
  for (const auto& f : findings) {
    claims.insert(f.assertion);
    ids.insert(f.id);
    EXPECT_EQ(f.status, records::FindingStatus::task_created) << f.assertion;
    ASSERT_EQ(f.history.size(), 1u) << f.assertion;
    EXPECT_TRUE(f.assertion.starts_with(*f.history[0].actor)) << f.assertion;
  }
  EXPECT_EQ(claims.size(), 3u * kFindingsEach);
  EXPECT_EQ(ids.size(), 3u * kFindingsEach);
  EXPECT_FALSE(fs::exists(file("findings.jsonl.unparsed")));
}

}  // namespace
}  // namespace korvane::reviews::testing
