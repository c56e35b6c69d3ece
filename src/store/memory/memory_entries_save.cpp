// save_memory_entries over JSON objects.
#include "store/memory/memory_entries_save.h"

#include <nlohmann/json.hpp>

#include "store/memory/memory_lock.h"
#include "store/memory/memory_store.h"
#include "store/memory/memory_views.h"
#include "records/memory_entry/memory_entry.h"

namespace korvane::memory {

Result<void> save_memory_entries(const std::filesystem::path& root, const std::vector<nlohmann::json>& entries) {
  KORVANE_TRY(writable_memory_file(root, "entries.jsonl"));
  const MemoryLock held = KORVANE_TRY(lock_memory(root));
  // The lines of the file as it stands that are no entry object are kept aside,
  // not dropped by this rewrite.
  const MemoryEntryObjects current = KORVANE_TRY(load_memory_entry_objects(root));
  std::vector<records::MemoryEntry> records;
  for (const nlohmann::json& entry : entries) {
    if (auto record = codec::from_value<records::MemoryEntry>(entry)) records.push_back(std::move(*record));
  }
  KORVANE_TRY(write_memory_entry_objects(root, entries, current.unread_lines));
  return regenerate_memory_views(root, records, held);
}

}  // namespace korvane::memory
