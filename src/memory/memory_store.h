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
#include "memory/memory_metadata.h"
#include "state/keyed_file_lock.h"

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

// Every entry object with a text `id`, archived ones included; unparseable lines
// skipped, none when the file is reached through a link. The typed reader is
// load_memory_entry_records (memory_entries.h).
Result<std::vector<nlohmann::json>> load_memory_entries(const std::filesystem::path& root);

}  // namespace korvane::memory
