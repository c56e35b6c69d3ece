// The memory store's writing operations: insert, update, supersede and archive
// of one entry. Each takes the memory lock (or runs under the caller's token),
// loads entries.jsonl, changes it, rewrites it atomically, regenerates the five
// views with their emit hashes and, given an application handle, emits
// `memory:entries-changed` on the main thread without waiting. When the entries
// were stored but a view could not be written, the error names the stored entry:
// "Failed to regenerate {file}: {cause} (entry {id} was stored)".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "store/memory/memory_lock.h"
#include "platform/shell.h"
#include "records/memory_entry/memory_entry.h"

namespace korvane::memory {

class MemoryEntriesCache;

// The entry an operation wrote and the markdown view it belongs to.
struct StoredMemory {
  std::string entry_id;
  std::string view_file;  // "project-facts.md", "decisions.md", …
  records::MemoryEntry entry;
};

struct MemoryText {
  std::string summary;
  std::string body;
  float importance = 0.5f;
};

// An update's values; an absent one is left unchanged.
struct MemoryChange {
  std::optional<std::string> summary;
  std::optional<std::string> body;
  std::optional<float> importance;
};

// Below 0 gives 0, above 1 gives 1, NaN gives 0.5.
float clamp_importance(float importance);

// "Unknown memory category: {}" before any file is read.
Result<StoredMemory> memory_store_insert(const platform::AppHandlePtr& app, MemoryEntriesCache& cache,
                                         const std::filesystem::path& root, std::string_view category,
                                         const MemoryText& text, std::string_view source_task_id);
// Update, supersede and archive act on every entry of the id: an id held by
// two lines (a merge, a hand edit) is listed twice, and each is changed. The
// entry answered is the first. Lines of entries.jsonl that do not read are kept
// in entries.jsonl.unparsed by the rewrite.
// "Memory entry not found: {}", "Unknown memory category: {}".
Result<StoredMemory> memory_store_update(const platform::AppHandlePtr& app, MemoryEntriesCache& cache,
                                         const std::filesystem::path& root, std::string_view entry_id,
                                         const MemoryText& text);
Result<StoredMemory> memory_store_update(const platform::AppHandlePtr& app, MemoryEntriesCache& cache,
                                         const std::filesystem::path& root, std::string_view entry_id,
                                         const MemoryChange& change);
// The old entry archived with supersededBy; the new one appended, in the old category.
Result<StoredMemory> memory_store_supersede(const platform::AppHandlePtr& app, MemoryEntriesCache& cache,
                                            const std::filesystem::path& root, std::string_view old_entry_id,
                                            const MemoryText& text, std::string_view source_task_id);
Result<StoredMemory> memory_store_archive(const platform::AppHandlePtr& app, MemoryEntriesCache& cache,
                                          const std::filesystem::path& root, std::string_view entry_id);

// The same four under a memory lock the caller already holds.
Result<StoredMemory> memory_store_insert(const platform::AppHandlePtr& app, MemoryEntriesCache& cache,
                                         const MemoryLock& held, std::string_view category, const MemoryText& text,
                                         std::string_view source_task_id);
Result<StoredMemory> memory_store_update(const platform::AppHandlePtr& app, MemoryEntriesCache& cache,
                                         const MemoryLock& held, std::string_view entry_id, const MemoryChange& change);
Result<StoredMemory> memory_store_supersede(const platform::AppHandlePtr& app, MemoryEntriesCache& cache,
                                            const MemoryLock& held, std::string_view old_entry_id,
                                            const MemoryText& text, std::string_view source_task_id);
Result<StoredMemory> memory_store_archive(const platform::AppHandlePtr& app, MemoryEntriesCache& cache,
                                          const MemoryLock& held, std::string_view entry_id);

// One element of the listing.
struct MemoryEntryListing {
  records::MemoryEntry entry;
  std::string file;
  std::string category_label;
};

// Entries with a known category (archived ones only when asked), in memory_entry_order.
Result<std::vector<MemoryEntryListing>> memory_store_list(MemoryEntriesCache& cache, const std::filesystem::path& root,
                                                          bool include_archived);

// The listing as the reply's compact JSON array: each entry's members in record
// order, then `file` and `categoryLabel` (memory_entry_view_value's form),
// written in one buffer: a store of a hundred thousand entries is not built
// as a value tree first.
std::string memory_listing_json_text(const std::vector<MemoryEntryListing>& listed);

// memory_store_list's listing as that text, straight from the shared entries:
// each entry's stored line is copied when it is already in the entry's own
// form, so a large store is neither copied as records nor written anew.
Result<std::string> memory_store_listing_text(MemoryEntriesCache& cache, const std::filesystem::path& root,
                                              bool include_archived);

// Emits memory:entries-changed {action, id, file} on the main thread; never fails
// towards the caller (failures are logged). Nothing without a handle.
void emit_memory_entries_changed(const platform::AppHandlePtr& app, std::string_view action, std::string_view id,
                                 std::string_view file);

}  // namespace korvane::memory
