// entries.jsonl as this state last read or wrote it, kept per project: a
// store of a hundred thousand entries is parsed once, not at every listing and
// edit. A kept copy is used only while it is known to be what the file holds:
// the file's stamp (device, inode, size, change times) matches one taken around
// the read of those very bytes and is old enough that a later write within the
// same clock tick cannot hide behind it; otherwise the file is read again and
// its bytes compared with the kept ones before the kept entries are trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_stamp.h"
#include "records/memory_entry/memory_entry.h"

namespace korvane::state {
class AppState;
}

namespace korvane::memory {

// Where one entry's line sits in the file's bytes. `size` is 0 when the line is
// not exactly the entry's own compact form (a hand edit with other spacing or
// key order): such an entry is written from the record, never copied.
struct MemoryLineSpan {
  std::size_t offset = 0;
  std::size_t size = 0;
};

// A line that did not read as an entry: its 1-based number and why.
struct UnreadLineNote {
  std::size_t line = 0;
  std::string error;
};

// One version of entries.jsonl, parsed. Shared read-only between the callers
// that loaded it; a change makes a new one.
struct ParsedMemoryEntries {
  std::string bytes;
  std::vector<records::MemoryEntry> entries;
  std::vector<MemoryLineSpan> lines;  // one per entry
  std::vector<std::string> unread_lines;
  std::vector<UnreadLineNote> unread_notes;
  std::vector<std::string> duplicate_ids;
  // The bytes are exactly each entry's own form and a line feed, entry after
  // entry: nothing else to keep aside or put in its form, so a change of one
  // entry can replace its line alone.
  bool exact_form = false;
};

using SharedMemoryEntries = std::shared_ptr<const ParsedMemoryEntries>;

// How a kept version's stamp was taken.
enum class StampTaken {
  // Before and after a read of its bytes, unchanged: trusted once settled.
  around_read,
  // Just after this process renamed its own text into place, under the memory
  // lock: trusted at once. The file is a new inode then, and a stamp just
  // looked at makes the system give the next change a finer time.
  after_own_write,
};

// The bytes a parsed version holds: its text, its records with the texts they
// own, and its line table and unread lines.
std::size_t memory_entries_footprint(const ParsedMemoryEntries& parsed);

// How much is kept at most: a count of versions and the bytes they hold
// together. The version kept last always stays, whatever it holds alone; the
// others go, the one kept longest ago first, until both bounds are met.
struct MemoryEntriesBounds {
  std::size_t versions = 0;
  std::size_t bytes = 0;
};
MemoryEntriesBounds default_memory_entries_bounds();

// The kept versions of one application state (its project, and the few opened
// before it while they last): two states in one process never trust what the
// other read. Every call is safe from any thread.
class MemoryEntriesCache {
 public:
  MemoryEntriesCache();
  ~MemoryEntriesCache();
  MemoryEntriesCache(const MemoryEntriesCache&) = delete;
  MemoryEntriesCache& operator=(const MemoryEntriesCache&) = delete;

  // The kept version of `file` when its stamp is the one recorded with it and
  // that stamp has settled (no write can still share it); none otherwise.
  SharedMemoryEntries settled(const std::filesystem::path& file, const platform::FileStamp& stamp);

  // The kept version of `file` when it holds exactly `bytes`; none otherwise.
  SharedMemoryEntries with_bytes(const std::filesystem::path& file, std::string_view bytes);

  // Keeps `parsed` as the version of `file`. `stamp` is none when no stamp
  // stands for these bytes (the file changed during the read): the next load
  // compares bytes.
  void keep(const std::filesystem::path& file, SharedMemoryEntries parsed, std::optional<platform::FileStamp> stamp,
            StampTaken taken = StampTaken::around_read);

  // The kept version `expected` of `file`, taken out for a change in place:
  // only while it is still the kept one and nobody else holds it (a listing
  // may). The caller holds the memory lock and keeps it again once the file
  // holds its new bytes, or drops it.
  std::shared_ptr<ParsedMemoryEntries> take(const std::filesystem::path& file, const ParsedMemoryEntries* expected);

  // Drops whatever is kept for `file` (its bytes are about to change).
  void forget(const std::filesystem::path& file);

  // Drops every kept version: the project they were read for is left.
  void clear();

  // Sets the bounds the next keep applies (a test makes them small) and
  // answers the ones they replace.
  MemoryEntriesBounds set_bounds(MemoryEntriesBounds bounds);

 private:
  struct KeptVersion;
  std::mutex mutex_;
  std::vector<KeptVersion> versions_;  // the most recently kept last
  MemoryEntriesBounds bounds_;
};

// The cache of `state`, made at the first call and gone with the state.
MemoryEntriesCache& memory_entries_cache(state::AppState& state);

}  // namespace korvane::memory
