// The memory entries as records: entries.jsonl read line by line, rewritten
// whole in one atomic step, and saved together with the five markdown views. A
// line that does not read as a MemoryEntry (a field of the wrong type, a value
// that is not an object, a torn last line, bytes that are not UTF-8) hides no
// other line, and a rewrite keeps it in entries.jsonl.unparsed first.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "store/memory/memory_categories.h"
#include "store/memory/memory_entries_cache.h"
#include "store/memory/memory_lock.h"
#include "records/memory_entry/memory_entry.h"

namespace korvane::memory {

using records::MemoryEntry;
using records::parse_memory_entry;
using records::serialize_memory_entry;

std::filesystem::path entries_jsonl_path(const std::filesystem::path& root);

// The bytes of entries.jsonl as they stand; none when the file is missing or
// reached through a link. "Failed to read entries.jsonl: {}".
Result<std::optional<std::string>> read_memory_entries_bytes(const std::filesystem::path& root);

// entries.jsonl as read: the entries in file order, the lines that did not read
// (trimmed, as their bytes stand) and the ids held by more than one entry.
struct MemoryEntriesFile {
  std::vector<MemoryEntry> entries;
  std::vector<std::string> unread_lines;
  std::vector<std::string> duplicate_ids;
  // The version the entries were copied from (its bytes empty for a missing
  // file): a rewrite under the same lock compares with its bytes instead of
  // reading the file again, and copies the lines of the entries left unchanged.
  SharedMemoryEntries source;
};

// entries.jsonl as read, shared and never copied: the version `cache` kept from
// an earlier load or write while the file still holds it, else the file parsed
// (and kept there). The loads and writes below read and keep through the cache
// they are given, the one of the state they work for (memory_entries_cache).
// Warnings and errors as load_memory_entries_file.
Result<SharedMemoryEntries> load_shared_memory_entries(MemoryEntriesCache& cache, const std::filesystem::path& root);

// A missing file is an empty one. "Failed to read entries.jsonl: {}" only when
// the file cannot be read at all. Each line that does not read: warning
// "[memory] skipping unparseable entries.jsonl line" with `line` (1-based) and
// `error`; ids held twice: warning "[memory] entries.jsonl holds one id more
// than once" with `ids`.
Result<MemoryEntriesFile> load_memory_entries_file(MemoryEntriesCache& cache, const std::filesystem::path& root);

// load_memory_entries_file's entries.
Result<std::vector<MemoryEntry>> load_memory_entry_records(MemoryEntriesCache& cache,
                                                           const std::filesystem::path& root);

// The lines of the file as it stands that `reads` refuses, appended to
// entries.jsonl.unparsed (warning "[memory] kept unparseable lines aside before
// a rewrite"), then `text` written atomically, skipped when it equals the
// file's bytes. "Failed to keep the unparseable lines of entries.jsonl in
// entries.jsonl.unparsed: {}" (nothing written then), "Failed to create memory
// directory: {}", "Failed to create/write entries.jsonl.tmp: {}", "Failed to
// atomically rename entries.jsonl: {}". The caller holds the memory lock.
// `current`, when given, is what the file holds (read under the lock the caller still holds).
// No cache is told: a state's cache finds the new file by its stamp, as it
// finds one a merge or another process wrote.
Result<void> replace_memory_entries_text(const std::filesystem::path& root, std::string_view text,
                                         const std::vector<std::string>& unread_lines,
                                         std::optional<std::string_view> current = std::nullopt);

// entries.jsonl only, from the records: the lines the file's last load could not
// read (`unread_lines`) kept aside first; the overload without them reads the
// file again to find them. "Failed to serialise memory entry: {}" and the errors
// of replace_memory_entries_text.
Result<void> write_memory_entries(MemoryEntriesCache& cache, const std::filesystem::path& root,
                                  const std::vector<MemoryEntry>& entries, const std::vector<std::string>& unread_lines,
                                  const MemoryLock& held);
Result<void> write_memory_entries(MemoryEntriesCache& cache, const std::filesystem::path& root,
                                  const std::vector<MemoryEntry>& entries, const MemoryLock& held);
// The entries of a file loaded under `held`: its unread lines kept aside, and
// its bytes, not the disk, compared with the new text.
Result<void> write_memory_entries(MemoryEntriesCache& cache, const std::filesystem::path& root,
                                  const std::vector<MemoryEntry>& entries, const MemoryEntriesFile& loaded,
                                  const MemoryLock& held);

// The same for a loaded file whose records are not needed afterwards: they
// move into the version kept for the next load, which is answered (the views
// can be rendered from it).
Result<SharedMemoryEntries> write_loaded_memory_entries(MemoryEntriesCache& cache, const std::filesystem::path& root,
                                                        MemoryEntriesFile&& loaded, const MemoryLock& held);

// A change of a few entries in place, for a store loaded under `held` whose
// file is in exact form (ParsedMemoryEntries::exact_form): the kept version
// itself, taken out for the change (none when it is not in that form or
// another caller still holds it; the caller then loads a copy and rewrites).
std::shared_ptr<ParsedMemoryEntries> take_exact_memory_entries(MemoryEntriesCache& cache, SharedMemoryEntries loaded,
                                                               const MemoryLock& held);

// The taken version's entries at `changed` (ascending positions, changed by
// the caller) written into its bytes, the file replaced by them atomically,
// and the version kept again and answered. On an error the version is dropped
// and the file left as it was. Errors as write_memory_entries.
Result<SharedMemoryEntries> write_memory_entries_in_place(MemoryEntriesCache& cache,
                                                          std::shared_ptr<ParsedMemoryEntries> version,
                                                          const std::vector<std::size_t>& changed,
                                                          const MemoryLock& held);

// write_memory_entries, then regenerate_memory_views (its "Failed to regenerate {}: {}").
Result<void> save_memory_entries(MemoryEntriesCache& cache, const std::filesystem::path& root,
                                 const std::vector<MemoryEntry>& entries, const MemoryLock& held);

}  // namespace korvane::memory
