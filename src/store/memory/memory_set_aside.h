// The memory's lines that no entry could be read from, wherever they stand: in
// entries.jsonl itself until the next rewrite, and in entries.jsonl.unparsed after
// it. The health, the external-edit report and the memory view name them, so no
// memory is lost without a word.
#pragma once

#include <filesystem>
#include <vector>

#include "base/result.h"
#include "store/store_paths/unread_lines.h"

namespace korvane::memory {

class MemoryEntriesCache;

// The unread lines of entries.jsonl first ("memory/entries.jsonl"), then those kept
// in entries.jsonl.unparsed, each with its line number. Errors: the entries' read
// errors, "Failed to read entries.jsonl.unparsed: {cause}".
Result<std::vector<store_paths::SetAsideLine>> memory_set_aside_lines(MemoryEntriesCache& cache,
                                                                      const std::filesystem::path& root);

}  // namespace korvane::memory
