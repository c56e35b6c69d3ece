// Two korvane processes changing one store at once: 200 findings, 200 run
// reports and 200 memory votes are each kept exactly once, because every
// change takes the store's keyed lock from its read to its rewrite (and the
// feedback sweep reads and advances its cursor under it).
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/memory/memory_store.h"
#include "platform/process.h"
#include "reviews/store/review_store.h"
#include "support/build_paths.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr int kEach = 100;
const char* const kTags[] = {"w0", "w1"};

class StoreProcesses : public ::testing::Test {
 protected:
  fs::path root() const { return project_.path(); }

  // Both writers started on `kind`, let go together, and waited for.
  void run_two_writers(const std::string& kind) {
    const fs::path start = root() / ("start-" + kind);
    std::optional<Result<platform::ProcessResult>> results[2];
    std::thread writers[2];
    for (int w = 0; w < 2; ++w) {
      writers[w] = std::thread([&, w] {
        results[w] =
            platform::run_process({.program = support::build_bin_dir() + "/store_change_writer",
                                   .args = {kind, root().string(), std::to_string(kEach), kTags[w], start.string()},
                                   .time_limit = std::chrono::milliseconds(120000)});
      });
    }
    std::ofstream(start) << "go";
    for (auto& writer : writers) writer.join();
    for (const auto& result : results) {
      ASSERT_TRUE(result && result->has_value());
      EXPECT_TRUE((*result)->success()) << (*result)->err;
    }
  }

  support::TempFolder project_;
  const support::ScopedEnv home_{"HOME", project_.path().string()};  // the per-user lock folder
};

TEST_F(StoreProcesses, FindingsOfTwoProcessesAreAllKept) {
  run_two_writers("findings");
  auto findings = reviews::load_findings(root());
  ASSERT_TRUE(findings) << findings.error();
  std::set<std::string> assertions;
  for (const auto& finding : *findings) assertions.insert(finding.assertion);
  EXPECT_EQ(findings->size(), 2u * kEach);
  EXPECT_EQ(assertions.size(), 2u * kEach);
}

TEST_F(StoreProcesses, ReportsOfTwoProcessesAreAllKept) {
  std::vector<records::Review> runs;
  for (const char* tag : kTags) {
    for (int i = 0; i < kEach; ++i) {
      records::Review run;
      run.id = std::string(tag) + "-" + std::to_string(i);
      run.created_at = "2026-02-01T00:00:00Z";
      runs.push_back(run);
    }
  }
  ASSERT_TRUE(reviews::save_reviews(root(), runs));
  run_two_writers("reports");
  auto stored = reviews::load_reviews(root());
  ASSERT_TRUE(stored) << stored.error();
  ASSERT_EQ(stored->size(), 2u * kEach);
  std::vector<std::string> unreported;
  for (const auto& run : *stored)
    if (!run.report || run.report->summary != "by " + run.id) unreported.push_back(run.id);
  EXPECT_EQ(unreported, std::vector<std::string>{});
}

TEST_F(StoreProcesses, VotesOfTwoProcessesAreCountedOnce) {
  fs::create_directories(memory::memory_folder(root()));
  std::ofstream(memory::memory_folder(root()) / "entries.jsonl") << R"({"id":"e1","summary":"s"})"
                                                                 << "\n";
  run_two_writers("votes");
  auto entries = memory::load_memory_entries(root());
  ASSERT_TRUE(entries) << entries.error();
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ(entries->front().value("helpfulCount", 0), 2 * kEach);
  // Every vote carries one timestamp: the cursor stands on it and passes none by twice.
  EXPECT_EQ(memory::load_project_memory_meta(root()).feedback_sweep_cursor, "2026-02-01T00:00:00Z");
}

}  // namespace
}  // namespace korvane
