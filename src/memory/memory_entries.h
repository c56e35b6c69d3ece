// The memory entries as records: entries.jsonl read line by line (a line that
// does not read as a MemoryEntry is skipped with a warning), rewritten whole in
// one atomic step, and saved together with the five markdown views.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "memory/memory_categories.h"
#include "memory/memory_lock.h"
#include "records/memory_entry/memory_entry.h"

namespace korvane::memory {

using records::MemoryEntry;
using records::parse_memory_entry;
using records::serialize_memory_entry;

std::filesystem::path entries_jsonl_path(const std::filesystem::path& root);

// File order; a missing file is an empty list. "Failed to read entries.jsonl: {}".
// Lines that do not parse: warning "[memory] skipping unparseable entries.jsonl line"
// with `line` (1-based) and `error`.
Result<std::vector<MemoryEntry>> load_memory_entry_records(const std::filesystem::path& root);

// entries.jsonl only, atomically; skipped when the text equals the file's bytes.
// "Failed to create memory directory: {}", "Failed to serialise memory entry: {}",
// "Failed to write entries.jsonl: {}", "Failed to atomically rename entries.jsonl: {}".
Result<void> write_memory_entries(const std::filesystem::path& root, const std::vector<MemoryEntry>& entries,
                                  const MemoryLock& held);

// write_memory_entries, then regenerate_memory_views (its "Failed to regenerate {}: {}").
Result<void> save_memory_entries(const std::filesystem::path& root, const std::vector<MemoryEntry>& entries,
                                 const MemoryLock& held);

}  // namespace korvane::memory
