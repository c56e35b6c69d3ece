// memory_store_writer <project root> <count> <tag> <start file>: a second korvane
// process for the memory store tests. It waits for <start file> (so the writers
// run at once), then inserts <count> entries with the summaries <tag>-0 … and
// records a consolidation failure after each, both read-modify-writes of the
// memory files. Exit 0 when every write succeeded, 1 at the first failure
// (printed), 64 on bad usage.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "store/memory/memory_entries_cache.h"
#include "store/memory/memory_metadata.h"
#include "store/memory/memory_writes.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: memory_store_writer <root> <count> <tag> <start file>\n", stderr);
    return 64;
  }
  const std::filesystem::path root = argv[1];
  const int count = std::stoi(argv[2]);
  const std::string tag = argv[3];
  korvane::memory::MemoryEntriesCache cache;
  while (!std::filesystem::exists(argv[4])) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 0; i < count; ++i) {
    const std::string summary = tag + "-" + std::to_string(i);
    auto stored =
        korvane::memory::memory_store_insert(nullptr, cache, root, "pattern", {summary, "from a process", 0.5f}, tag);
    if (!stored) {
      std::fprintf(stderr, "%s\n", stored.error().c_str());
      return 1;
    }
    if (auto recorded = korvane::memory::record_consolidation_failure(root, tag, summary); !recorded) {
      std::fprintf(stderr, "%s\n", recorded.error().c_str());
      return 1;
    }
  }
  return 0;
}
