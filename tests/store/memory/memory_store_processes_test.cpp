// Two korvane processes and the threads of this one writing one project's
// memory at once lose nothing: every entry, every metadata change and the views
// that show them are there at the end.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "store/memory/memory_entries.h"
#include "store/memory/memory_metadata.h"
#include "store/memory/memory_views.h"
#include "store/memory/memory_writes.h"
#include "platform/process.h"
#include "support/build_paths.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::memory {
namespace {

// Sets three writers on one project root: two child processes, each run by its own thread, and a
// thread of this process that uses the in-process store. A start file holds the writers back until
// it exists, so their read-modify-writes overlap. After the joins the test checks exact totals,
// which a single overwritten change would lower, and then compares the view on disk with one
// rendered afresh.
constexpr int kEach = 25;

TEST(MemoryStoreProcesses, ConcurrentWritersLoseNothing) {
  MemoryEntriesCache cache;
  const support::TempFolder project;
  const auto root = project.path();
  const auto start = root / "start";
  std::vector<std::optional<Result<platform::ProcessResult>>> others(2);
  std::vector<std::thread> threads;
  for (std::size_t n = 0; n < others.size(); ++n) {
    // n is captured by value because the loop goes on changing it. The vector has its full size
    // already, so each thread fills its own slot and no lock is needed.
    threads.emplace_back([&, n] {
      others[n] = platform::run_process(
          {.program = support::build_bin_dir() + "/memory_store_writer",
           .args = {root.string(), std::to_string(kEach), "proc" + std::to_string(n), start.string()},
           .time_limit = std::chrono::milliseconds(120000)});
    });
  }
  threads.emplace_back([&] {
    while (!std::filesystem::exists(start)) std::this_thread::yield();
    for (int i = 0; i < kEach; ++i) {
      auto stored =
          memory_store_insert(nullptr, cache, root, "pattern", {"here-" + std::to_string(i), "c", 0.5f}, "here");
      EXPECT_TRUE(stored) << stored.error();
      auto counted =
          update_project_memory_meta(root, [](ProjectMemoryMeta& meta) { ++meta.tasks_since_consolidation; });
      EXPECT_TRUE(counted) << counted.error();
    }
  });
  support::write_text(start, "go");
  for (auto& thread : threads) thread.join();

  for (const auto& other : others) {
    // An empty slot or a process that could not be run stops the test here, before its result is
    // dereferenced.
    ASSERT_TRUE(other && other->has_value());
    EXPECT_TRUE((*other)->success()) << (*other)->err;
  }
  const auto entries = *load_memory_entry_records(cache, root);
  std::set<std::string> summaries;
  for (const auto& entry : entries) summaries.insert(entry.summary);
  // Three writers with 25 entries each give 75. The set of summaries must also reach 75, so a
  // duplicate cannot stand in for a lost entry.
  EXPECT_EQ(entries.size(), 3u * kEach);
  EXPECT_EQ(summaries.size(), 3u * kEach);

  const ProjectMemoryMeta meta = load_project_memory_meta(root);
  // The counter is raised by this process alone, giving 25, and the failures come from the two
  // children alone, giving 50. Both live in the same metadata, so each side could overwrite the
  // other's change.
  EXPECT_EQ(meta.tasks_since_consolidation, static_cast<std::uint32_t>(kEach));
  ASSERT_TRUE(meta.consolidation_failures);
  EXPECT_EQ(meta.consolidation_failures->size(), 2u * kEach);
  // The last writer's views are those of the final entries, and their hashes match.
  const std::string facts = support::read_text(root / ".korvane/memory/project-facts.md");
  EXPECT_EQ(facts, render_memory_markdown(entries, "project-facts.md"));
  EXPECT_EQ(meta.last_emit_hashes->at("project-facts.md"), sha256_hex(facts));
}

}  // namespace
}  // namespace korvane::memory
