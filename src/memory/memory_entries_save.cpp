// save_memory_entries over JSON objects.
#include "memory/memory_entries_save.h"

#include <exception>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "codec/json_emit.h"
#include "memory/memory_lock.h"
#include "memory/memory_store.h"
#include "memory/memory_views.h"
#include "records/memory_entry/memory_entry.h"

namespace korvane::memory {

Result<void> save_memory_entries(const std::filesystem::path& root, const std::vector<nlohmann::json>& entries) {
  const std::filesystem::path file = KORVANE_TRY(writable_memory_file(root, "entries.jsonl"));
  const MemoryLock held = KORVANE_TRY(lock_memory(root));
  std::string text;
  std::vector<records::MemoryEntry> records;
  for (const nlohmann::json& entry : entries) {
    try {
      text += to_compact_json(entry) + "\n";
    } catch (const std::exception& e) {
      // A text that is not UTF-8 cannot be written as JSON; nothing is replaced then.
      return fail(std::string("Failed to serialise memory entry: ") + e.what());
    }
    if (auto record = codec::from_value<records::MemoryEntry>(entry)) records.push_back(std::move(*record));
  }
  std::error_code error;
  std::filesystem::create_directories(memory_folder(root), error);
  if (error) return fail("Failed to create memory directory: " + io_error_text(error.value()));
  // Unchanged bytes are not written again: no watcher event, no git noise.
  if (auto current = read_file_bytes(file, {.max_bytes = file_limits::log}); !current || *current != text)
    KORVANE_TRY(write_file_atomic(file, text));
  return regenerate_memory_views(root, records, held);
}

}  // namespace korvane::memory
