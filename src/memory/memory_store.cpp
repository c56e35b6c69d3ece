// The memory folder, its guarded paths and the entries read as JSON objects.
#include "memory/memory_store.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "codec/json_emit.h"
#include "codec/json_lines.h"
#include "store_paths/store_path.h"

namespace korvane::memory {
std::filesystem::path memory_folder(const std::filesystem::path& root) { return root / ".korvane" / "memory"; }

Result<std::filesystem::path> writable_memory_file(const std::filesystem::path& root, std::string_view name) {
  return store_paths::writable_store_path(root / ".korvane", std::filesystem::path("memory") / name);
}

std::optional<std::filesystem::path> readable_memory_file(const std::filesystem::path& root, std::string_view name) {
  return store_paths::readable_store_path(root / ".korvane", std::filesystem::path("memory") / name);
}

Result<state::KeyedFileLock> lock_memory_counts(const std::filesystem::path& root) {
  // The same key as lock_memory: the folder stands for all memory files.
  return state::lock_guarded_path(memory_folder(root));
}

Result<std::vector<nlohmann::json>> load_memory_entries(const std::filesystem::path& root) {
  if (!readable_memory_file(root, "entries.jsonl")) return std::vector<nlohmann::json>();

  std::vector<nlohmann::json> entries = KORVANE_TRY(codec::read_json_lines(memory_folder(root) / "entries.jsonl"));
  std::erase_if(entries, [](const nlohmann::json& entry) {
    return !entry.is_object() || !entry.contains("id") || !entry["id"].is_string();
  });
  return entries;
}

}  // namespace korvane::memory
