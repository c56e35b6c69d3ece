// The five markdown views of the memory (project-facts.md, builder-preferences.md,
// decisions.md, workflows.md, mistakes.md): the active entries of each category,
// best first, one line each. Rendered purely from the entries; written in place of
// the old file through the atomic writer, skipped when unchanged, and the hash of
// each written text recorded as its emit hash in project.json.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "store/memory/memory_lock.h"
#include "records/memory_entry/memory_entry.h"

namespace korvane::memory {

class MemoryEntriesCache;

// In regeneration order.
inline constexpr std::array<std::string_view, 5> kMemoryViewFiles{"project-facts.md", "builder-preferences.md",
                                                                  "decisions.md", "workflows.md", "mistakes.md"};

// Whether `name` is one of the five bare view file names.
bool is_memory_view_file(std::string_view name);

// "- [id] **summary** -- content less one final full stop. [source: task, importance: 0.5]"
std::string memory_entry_line(const records::MemoryEntry& entry);

// The view's text: heading, then per category "## Label", its active entries in
// memory_entry_order, a blank line. An unknown file name gives "# Memory\n\n".
std::string render_memory_markdown(const std::vector<records::MemoryEntry>& entries, std::string_view file);

// Each file name paired with its rendered text, in the order given.
std::vector<std::pair<std::string, std::string>> render_memory_views(const std::vector<records::MemoryEntry>& entries,
                                                                     const std::vector<std::string>& files);

// Writes one view under .korvane/memory/ (nothing when the bytes are already the
// same) and records its emit hash. The error is the bare cause.
Result<void> write_memory_view(const std::filesystem::path& root, std::string_view file, std::string_view text,
                               const MemoryLock& held);

// All five views from `entries`, in order; the first failure stops and is returned
// ("{failure} {file}: {cause}"); the views written before it keep their
// new text and their hashes are recorded.
Result<void> regenerate_memory_views(const std::filesystem::path& root,
                                     const std::vector<records::MemoryEntry>& entries, const MemoryLock& held,
                                     std::string_view failure = "Failed to regenerate");

// Only the named views (bare file names among kMemoryViewFiles, in that order),
// as regenerate_memory_views does for all five.
Result<void> regenerate_memory_views(const std::filesystem::path& root,
                                     const std::vector<records::MemoryEntry>& entries,
                                     const std::vector<std::string_view>& files, const MemoryLock& held,
                                     std::string_view failure = "Failed to regenerate");

// Loads entries.jsonl and regenerates the views from it (for repairs that wrote
// the file as JSON values), under the memory lock taken here.
Result<void> regenerate_memory_views_from_file(MemoryEntriesCache& cache, const std::filesystem::path& root);

}  // namespace korvane::memory
