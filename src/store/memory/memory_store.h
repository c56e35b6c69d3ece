// The memory store's files under <root>/.korvane/memory that agents' feedback
// and the consolidator touch: the entries (entries.jsonl, one entry a line),
// the metadata (project.json) and the feedback log (feedback.log.jsonl). Entries
// are also read as JSON objects here for the sweeps; the records, views and
// metadata have their own headers. Every rewrite holds the memory lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "store/memory/memory_metadata.h"
#include "store/state/keyed_file_lock.h"

namespace korvane::memory {

std::filesystem::path memory_folder(const std::filesystem::path& root);

// <memory folder>/<name> for a write, never through a link on the way from
// .korvane: "Refused .korvane/memory/<name>: <link> is a symbolic link".
Result<std::filesystem::path> writable_memory_file(const std::filesystem::path& root, std::string_view name);

// <memory folder>/<name> for a read; none (after a warning) when a link is on the way.
std::optional<std::filesystem::path> readable_memory_file(const std::filesystem::path& root, std::string_view name);

// The memory lock (lock_memory) as a bare keyed lock, for the older callers:
// one lock for every memory file, so the sweeps of two korvane processes never
// count one line twice and no rewrite is lost.
Result<state::KeyedFileLock> lock_memory_counts(const std::filesystem::path& root);

// Every entry object with a text `id`, archived ones included, in file order;
// the other non-blank lines (not JSON, not an object, no text id, not UTF-8) in
// `unread_lines`, so that a rewrite keeps them aside. None when the file is
// reached through a link. The typed reader is load_memory_entries_file
// (memory_entries.h).
struct MemoryEntryObjects {
  std::vector<nlohmann::json> entries;
  std::vector<std::string> unread_lines;
};
Result<MemoryEntryObjects> load_memory_entry_objects(const std::filesystem::path& root);

// load_memory_entry_objects' entries.
Result<std::vector<nlohmann::json>> load_memory_entries(const std::filesystem::path& root);

// entries.jsonl rewritten from the objects, one compact line each, the unread
// lines kept aside first (replace_memory_entries_text). The caller holds the
// memory lock. "Failed to serialise memory entry: {}" (nothing written) and the
// errors of replace_memory_entries_text.
Result<void> write_memory_entry_objects(const std::filesystem::path& root, const std::vector<nlohmann::json>& entries,
                                        const std::vector<std::string>& unread_lines);

}  // namespace korvane::memory
