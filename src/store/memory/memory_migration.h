// The one-time conversion of an older project's markdown memory (the five view
// files with one bullet per item) into entries.jsonl: the files are copied into
// .migration-backup/<stamp>/, parsed, written as entries, the views re-rendered
// and the migration recorded in project.json so that it never runs twice. A file
// that is not UTF-8 is migrated once with replacement characters, its own bytes
// kept in the backup; a retry after a failure reuses the earlier backup folder.
#pragma once

#include <cstddef>
#include <filesystem>

#include "base/result.h"
#include "store/memory/memory_lock.h"

namespace korvane::memory {

class MemoryEntriesCache;

struct LegacyMigrationReport {
  std::size_t parsed = 0;
  std::size_t written = 0;
  std::filesystem::path backup_dir;
};

// Whether some legacy file has a line beginning "- **" (read lossily when it is
// not UTF-8; a file reached through a link is passed over).
bool has_legacy_memory(const std::filesystem::path& root);

// The legacy check of a project: nothing once entries.jsonl exists or a
// migration is recorded, or when no legacy file holds an entry; otherwise the
// migration under the memory lock (taken here, after a check without it, so the
// cheap common case takes no lock). Errors of the lock and of the migration,
// each logged as "[memory] initialize_if_needed: migration failed".
Result<void> migrate_legacy_memory_if_needed(MemoryEntriesCache& cache, const std::filesystem::path& root);

// The migration itself, under the caller's memory lock. "Failed to create memory
// directory: {}", "Failed to create migration backup dir: {}", "Failed to read
// {name}: {}", "Failed to back up {name}: {}", the errors of write_memory_entries,
// "Failed to re-emit {name}: {}", the metadata save's error.
Result<LegacyMigrationReport> migrate_legacy_memory(MemoryEntriesCache& cache, const std::filesystem::path& root,
                                                    const MemoryLock& held);

}  // namespace korvane::memory
