// findings_store_writer <project root> <count> <tag> <start file>: a second
// korvane process for the findings store tests. It waits for <start file> (so
// both processes write at once), then records <count> findings whose claims
// are "<tag> claim <i>" and moves each to task_created, every one a
// read-modify-write of findings.jsonl.
// Exit 0 when every write succeeded, 1 at the first failure (printed), 64 on bad usage.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "reviews/store/finding_ledger.h"
#include "reviews/store/finding_lifecycle.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: findings_store_writer <root> <count> <tag> <start file>\n", stderr);
    return 64;
  }
  const std::filesystem::path root = argv[1];
  const int count = std::stoi(argv[2]);
  const std::string tag = argv[3];
  while (!std::filesystem::exists(argv[4])) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 0; i < count; ++i) {
    korvane::reviews::FindingReport report;
    report.review_id = "RUN-1";
    report.lens = "security";
    report.locator = {"src/" + tag + ".cpp", 1, std::nullopt, std::nullopt, "x"};
    report.assertion = tag + " claim " + std::to_string(i);
    report.rationale = "from another process";
    auto recorded = korvane::reviews::record_finding(root, report);
    if (!recorded) {
      std::fprintf(stderr, "%s\n", recorded.error().c_str());
      return 1;
    }
    auto moved = korvane::reviews::apply_finding_transition(
        root, recorded->id, korvane::records::FindingStatus::task_created, std::nullopt, tag);
    if (!moved) {
      std::fprintf(stderr, "%s\n", moved.error().c_str());
      return 1;
    }
  }
  return 0;
}
