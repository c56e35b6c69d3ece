// save_memory_entries.
#include "memory/memory_entries_save.h"

#include <exception>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "codec/json_emit.h"
#include "memory/memory_store.h"

namespace korvane::memory {

Result<void> save_memory_entries(const std::filesystem::path& root, const std::vector<nlohmann::json>& entries) {
  const std::filesystem::path file = KORVANE_TRY(writable_memory_file(root, "entries.jsonl"));
  std::string text;
  for (const nlohmann::json& entry : entries) {
    try {
      text += to_compact_json(entry) + "\n";
    } catch (const std::exception& e) {
      // A text that is not UTF-8 cannot be written as JSON; nothing is replaced then.
      return fail(std::string("Failed to serialise memory entry: ") + e.what());
    }
  }
  std::error_code error;
  std::filesystem::create_directories(memory_folder(root), error);
  if (error) return fail("Failed to create memory directory: " + io_error_text(error.value()));
  return write_file_atomic(file, text);
}

}  // namespace korvane::memory
