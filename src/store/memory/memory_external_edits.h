// Hand edits of the five memory views: a view whose bytes no longer hash to the
// emit hash of the program's last write of it is recorded as a pending edit in
// project.json, and the builder resolves it by taking the edited file into the
// entries (reload: each edited line matched to the entry it came from,
// take_in_edited_view) or by rendering it again from the entries (overwrite).
#pragma once

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/codec/record.h"
#include "store/memory/memory_lock.h"
#include "store/memory/memory_metadata.h"
#include "platform/shell.h"

namespace korvane::memory {

class MemoryEntriesCache;

enum class ExternalEditAction { reload, overwrite };

// The views changed since the program last wrote them, in view order; each one
// replaces the file's earlier pending record at the end of the stored list. A
// view without a recorded hash gets its current hash as its baseline. Nothing is
// read or written without a memory folder. Runs under the memory lock, so it
// never sees a view between the store's write and its hash. entries.jsonl comes
// last, without a last known hash and never stored as pending, while some of its
// lines do not read as an entry or an id is held twice, and entries.jsonl.unparsed
// after it while that file holds lines; both with `setAsideLines`, the count of
// lines no entry was read from. Errors: the lock's, the metadata save's.
Result<std::vector<PendingExternalEdit>> detect_external_edits(MemoryEntriesCache& cache,
                                                               const std::filesystem::path& root);

// The resolution's body under the caller's memory lock: "Unknown memory filename: {}",
// the entries' read and write errors, "Failed to read {} for reload: {}",
// "Failed to re-emit {} after reload: {}", "Failed to re-emit {}: {}", the
// metadata save's error. The file's pending records are cleared last.
Result<void> apply_external_edit_action(MemoryEntriesCache& cache, const std::filesystem::path& root,
                                        std::string_view file, bool overwrite, const MemoryLock& held);

// apply_external_edit_action under the memory lock, then memory:entries-changed
// ({"action":"external-edit-resolved","file":…}) emitted while the lock is held;
// an emit failure is ignored. The caller holds memory_store_mutex.
Result<void> resolve_external_edit(const platform::AppHandlePtr& app, MemoryEntriesCache& cache,
                                   const std::filesystem::path& root, std::string_view file, ExternalEditAction action);

// The reply of detect_external_edits: compact, keys in record order,
// `lastKnownHash` left out when absent.
std::string pending_external_edits_json(const std::vector<PendingExternalEdit>& edits);

}  // namespace korvane::memory

namespace korvane::codec {

template <>
struct EnumSpec<memory::ExternalEditAction> {
  static constexpr std::array<std::string_view, 2> names{"reload", "overwrite"};
};

}  // namespace korvane::codec
