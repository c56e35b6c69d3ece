// The memory folder, its guarded paths and the entries read as JSON objects.
#include "store/memory/memory_store.h"

#include <exception>
#include <system_error>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "base/codec/json_emit.h"
#include "base/text_lines.h"
#include "base/utf8.h"
#include "store/memory/memory_entries.h"
#include "store/store_paths/store_path.h"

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

namespace {

// An entry object as the sweeps read it: an object with a text id.
std::optional<nlohmann::json> entry_object_of(std::string_view line) {
  if (!is_valid_utf8(line)) return std::nullopt;
  auto value = nlohmann::json::parse(line, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  const auto id = value.find("id");
  if (id == value.end() || !id->is_string()) return std::nullopt;
  return value;
}

}  // namespace

Result<MemoryEntryObjects> load_memory_entry_objects(const std::filesystem::path& root) {
  MemoryEntryObjects loaded;
  const std::optional<std::string> text = KORVANE_TRY(read_memory_entries_bytes(root));
  if (!text) return loaded;
  for (std::string_view line : split_lines(*text)) {
    line = trim_white_space(line);
    if (line.empty()) continue;
    if (auto entry = entry_object_of(line)) {
      loaded.entries.push_back(std::move(*entry));
    } else {
      loaded.unread_lines.emplace_back(line);
    }
  }
  return loaded;
}

Result<std::vector<nlohmann::json>> load_memory_entries(const std::filesystem::path& root) {
  MemoryEntryObjects loaded = KORVANE_TRY(load_memory_entry_objects(root));
  return std::move(loaded.entries);
}

Result<void> write_memory_entry_objects(const std::filesystem::path& root, const std::vector<nlohmann::json>& entries,
                                        const std::vector<std::string>& unread_lines) {
  std::string text;
  for (const nlohmann::json& entry : entries) {
    try {
      text += to_compact_json(entry) + "\n";
    } catch (const std::exception& e) {
      // A text that is not UTF-8 cannot be written as JSON; nothing is replaced then.
      return fail(std::string("Failed to serialise memory entry: ") + e.what());
    }
  }
  return replace_memory_entries_text(root, text, unread_lines);
}

}  // namespace korvane::memory
