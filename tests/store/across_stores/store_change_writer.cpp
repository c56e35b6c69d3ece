// store_change_writer <findings|reports|votes> <project root> <count> <tag> <start file>:
// a second korvane process for the store tests. It waits for <start file> (so
// both processes change the store at once), then makes <count> changes, each a
// read-modify-write of the store: findings records the new finding "<tag>-<i>",
// reports stores a report on the run "<tag>-<i>", votes records one helpful vote
// on the memory entry "e1". Exit 0 when all succeeded, 1 at the first failure
// (printed), 64 on bad usage.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "store/memory/memory_feedback.h"
#include "reviews/store/finding_ledger.h"
#include "reviews/store/review_runs.h"
#include "without_value.h"

namespace {

using korvane::Result;

Result<void> change(const std::string& kind, const std::filesystem::path& root, const std::string& name) {
  if (kind == "findings") {
    korvane::reviews::FindingReport report{.review_id = "r1", .lens = "security", .assertion = name, .rationale = "r"};
    report.locator.file = "src/a.cpp";
    report.locator.line = 1;
    return korvane::testing::without_value(korvane::reviews::record_finding(root, report));
  }
  if (kind == "reports")
    return korvane::testing::without_value(
        korvane::reviews::store_review_report(root, name, "by " + name, korvane::records::ReviewReportSource::agent));
  return korvane::memory::record_memory_feedback(root, {{"e1", name, "scope", "helpful", "2026-02-01T00:00:00Z"}});
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc == 6 ? argv[1] : "";
  if (kind != "findings" && kind != "reports" && kind != "votes") {
    std::fputs("usage: store_change_writer <findings|reports|votes> <root> <count> <tag> <start file>\n", stderr);
    return 64;
  }
  const std::filesystem::path root = argv[2];
  const int count = std::stoi(argv[3]);
  const std::string tag = argv[4];
  while (!std::filesystem::exists(argv[5])) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 0; i < count; ++i) {
    if (auto changed = change(kind, root, tag + "-" + std::to_string(i)); !changed) {
      std::fprintf(stderr, "%s\n", changed.error().c_str());
      return 1;
    }
  }
  return 0;
}
