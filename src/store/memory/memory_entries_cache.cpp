// The kept versions of entries.jsonl of one state, a few projects at most.
#include "store/memory/memory_entries_cache.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "store/state/state.h"

namespace korvane::memory {
namespace {

// Coarse file-system clocks advance in ticks of a few milliseconds; a second
// leaves room for any of them and for clocks set by a network file system.
constexpr std::int64_t kSettleNs = 1'000'000'000;

// Each kept version holds a store's bytes and records; a window rarely shows
// more than one project, so a handful is plenty.
constexpr std::size_t kMostKept = 4;

// A parsed store holds nearly three times its file (the bytes, the records'
// own copies of their texts and the records themselves): 184 MB for a store
// of 68 MB. A quarter of a gigabyte keeps one store of that size with
// a few small ones beside it, and a second large project replaces the first
// rather than doubling what the program holds for windows not shown. The
// store in use is kept whatever its size (up to the 128 MiB a read allows):
// it is the one a listing would parse again at every call.
constexpr std::size_t kMostKeptBytes = std::size_t{256} << 20;

// The heap bytes a text owns: none while it fits in the string itself.
std::size_t owned_bytes(const std::string& text) {
  const auto* inside = reinterpret_cast<const char*>(&text);
  const char* data = text.data();
  if (data >= inside && data < inside + sizeof(std::string)) return 0;
  return text.capacity() + 1;
}

std::size_t owned_bytes(const std::optional<std::string>& text) { return text ? owned_bytes(*text) : 0; }

std::string key_of(const std::filesystem::path& file) { return file.lexically_normal().string(); }

template <typename Versions>
auto find_locked(Versions& versions, const std::string& key) {
  return std::find_if(versions.begin(), versions.end(), [&](const auto& v) { return v.key == key; });
}

bool has_settled(const platform::FileStamp& stamp, std::int64_t stamped_at_ns) {
  return std::max(stamp.modified_ns, stamp.changed_ns) + kSettleNs < stamped_at_ns;
}

}  // namespace

struct MemoryEntriesCache::KeptVersion {
  std::string key;
  SharedMemoryEntries parsed;
  std::optional<platform::FileStamp> stamp;
  std::int64_t stamped_at_ns = 0;
  StampTaken taken = StampTaken::around_read;
  std::size_t footprint = 0;
};

MemoryEntriesCache::MemoryEntriesCache() : bounds_(default_memory_entries_bounds()) {}

MemoryEntriesCache::~MemoryEntriesCache() = default;

MemoryEntriesCache& memory_entries_cache(state::AppState& state) { return state.kept.get<MemoryEntriesCache>(); }

SharedMemoryEntries MemoryEntriesCache::settled(const std::filesystem::path& file, const platform::FileStamp& stamp) {
  const std::string key = key_of(file);
  std::lock_guard guard(mutex_);
  const auto version = find_locked(versions_, key);
  if (version == versions_.end() || !version->stamp || *version->stamp != stamp || stamp.is_link) return nullptr;
  if (version->taken == StampTaken::around_read && !has_settled(stamp, version->stamped_at_ns)) return nullptr;
  return version->parsed;
}

SharedMemoryEntries MemoryEntriesCache::with_bytes(const std::filesystem::path& file, std::string_view bytes) {
  const std::string key = key_of(file);
  SharedMemoryEntries parsed;
  {
    std::lock_guard guard(mutex_);
    if (const auto version = find_locked(versions_, key); version != versions_.end()) parsed = version->parsed;
  }
  // Compared outside the lock: the version is immutable and held here.
  if (!parsed || parsed->bytes != bytes) return nullptr;
  return parsed;
}

MemoryEntriesBounds default_memory_entries_bounds() { return {kMostKept, kMostKeptBytes}; }

MemoryEntriesBounds MemoryEntriesCache::set_bounds(MemoryEntriesBounds bounds) {
  std::lock_guard guard(mutex_);
  return std::exchange(bounds_, bounds);
}

std::size_t memory_entries_footprint(const ParsedMemoryEntries& parsed) {
  std::size_t bytes = sizeof parsed + owned_bytes(parsed.bytes);
  bytes += parsed.entries.capacity() * sizeof(records::MemoryEntry);
  for (const records::MemoryEntry& entry : parsed.entries) {
    bytes += owned_bytes(entry.id) + owned_bytes(entry.category) + owned_bytes(entry.summary) +
             owned_bytes(entry.content) + owned_bytes(entry.source_task_id) + owned_bytes(entry.created_at) +
             owned_bytes(entry.updated_at) + owned_bytes(entry.last_used_at) + owned_bytes(entry.supersedes) +
             owned_bytes(entry.superseded_by);
  }
  bytes += parsed.lines.capacity() * sizeof(MemoryLineSpan);
  bytes += parsed.unread_lines.capacity() * sizeof(std::string);
  for (const std::string& line : parsed.unread_lines) bytes += owned_bytes(line);
  bytes += parsed.unread_notes.capacity() * sizeof(UnreadLineNote);
  for (const UnreadLineNote& note : parsed.unread_notes) bytes += owned_bytes(note.error);
  bytes += parsed.duplicate_ids.capacity() * sizeof(std::string);
  for (const std::string& id : parsed.duplicate_ids) bytes += owned_bytes(id);
  return bytes;
}

void MemoryEntriesCache::keep(const std::filesystem::path& file, SharedMemoryEntries parsed,
                              std::optional<platform::FileStamp> stamp, StampTaken taken) {
  // Counted before the lock: a pass over every record of a large store.
  const std::size_t footprint = parsed ? memory_entries_footprint(*parsed) : 0;
  KeptVersion version{key_of(file), std::move(parsed), stamp, platform::file_clock_now_ns(), taken, footprint};
  std::vector<KeptVersion> dropped;  // released outside the lock: they may be large
  std::lock_guard guard(mutex_);
  for (auto at = versions_.begin(); at != versions_.end();) {
    if (at->key == version.key) {
      dropped.push_back(std::move(*at));
      at = versions_.erase(at);
    } else {
      ++at;
    }
  }
  versions_.push_back(std::move(version));
  std::size_t held = 0;
  for (const KeptVersion& kept_version : versions_) held += kept_version.footprint;
  while (versions_.size() > 1 && (versions_.size() > bounds_.versions || held > bounds_.bytes)) {
    held -= versions_.front().footprint;
    dropped.push_back(std::move(versions_.front()));
    versions_.erase(versions_.begin());
  }
}

std::shared_ptr<ParsedMemoryEntries> MemoryEntriesCache::take(const std::filesystem::path& file,
                                                              const ParsedMemoryEntries* expected) {
  const std::string key = key_of(file);
  std::lock_guard guard(mutex_);
  const auto found = find_locked(versions_, key);
  // Held only here (the lock keeps anyone from copying it meanwhile): no reader sees it change.
  if (found == versions_.end() || found->parsed.get() != expected || found->parsed.use_count() != 1) return nullptr;
  // Made as a changeable object (parse or write), shared read-only while kept.
  auto taken = std::const_pointer_cast<ParsedMemoryEntries>(std::move(found->parsed));
  versions_.erase(found);
  return taken;
}

void MemoryEntriesCache::forget(const std::filesystem::path& file) {
  const std::string key = key_of(file);
  SharedMemoryEntries dropped;  // released outside the lock: it may be large
  std::lock_guard guard(mutex_);
  const auto found = find_locked(versions_, key);
  if (found == versions_.end()) return;
  dropped = std::move(found->parsed);
  versions_.erase(found);
}

void MemoryEntriesCache::clear() {
  std::vector<KeptVersion> dropped;  // released outside the lock: they may be large
  std::lock_guard guard(mutex_);
  dropped.swap(versions_);
}

}  // namespace korvane::memory
