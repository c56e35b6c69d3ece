// Collecting the memory's unreadable lines for the builder to see.
#include "store/memory/memory_set_aside.h"

#include "store/memory/memory_entries.h"
#include "store/memory/memory_entries_cache.h"

namespace korvane::memory {

Result<std::vector<store_paths::SetAsideLine>> memory_set_aside_lines(MemoryEntriesCache& cache,
                                                                      const std::filesystem::path& root) {
  const SharedMemoryEntries parsed = KORVANE_TRY(load_shared_memory_entries(cache, root));
  std::vector<store_paths::SetAsideLine> lines;
  for (std::size_t at = 0; at < parsed->unread_lines.size() && at < parsed->unread_notes.size(); ++at) {
    lines.push_back(
        store_paths::set_aside_line("memory/entries.jsonl", parsed->unread_notes[at].line, parsed->unread_lines[at]));
  }
  auto kept = KORVANE_TRY(
      store_paths::read_set_aside_lines(root / ".korvane", std::filesystem::path("memory") / "entries.jsonl"));
  lines.insert(lines.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
  return lines;
}

}  // namespace korvane::memory
