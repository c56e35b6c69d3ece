// The kept versions of entries.jsonl, a few projects at most.
#include "memory/memory_entries_cache.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace korvane::memory {
namespace {

// Coarse file-system clocks advance in ticks of a few milliseconds; a second
// leaves room for any of them and for clocks set by a network file system.
constexpr std::int64_t kSettleNs = 1'000'000'000;

// Each kept version holds a store's bytes and records; a window rarely shows
// more than one project, so a handful is plenty.
constexpr std::size_t kMostKept = 4;

struct KeptVersion {
  std::string key;
  SharedMemoryEntries parsed;
  std::optional<platform::FileStamp> stamp;
  std::int64_t stamped_at_ns = 0;
  StampTaken taken = StampTaken::around_read;
};

struct Kept {
  std::mutex mutex;
  std::vector<KeptVersion> versions;  // the most recently kept last
};

Kept& kept() {
  static Kept instance;
  return instance;
}

std::string key_of(const std::filesystem::path& file) { return file.lexically_normal().string(); }

KeptVersion* find_locked(Kept& all, const std::string& key) {
  const auto found =
      std::find_if(all.versions.begin(), all.versions.end(), [&](const KeptVersion& v) { return v.key == key; });
  return found == all.versions.end() ? nullptr : &*found;
}

bool settled(const platform::FileStamp& stamp, std::int64_t stamped_at_ns) {
  return std::max(stamp.modified_ns, stamp.changed_ns) + kSettleNs < stamped_at_ns;
}

}  // namespace

SharedMemoryEntries settled_memory_entries(const std::filesystem::path& file, const platform::FileStamp& stamp) {
  Kept& all = kept();
  const std::string key = key_of(file);
  std::lock_guard guard(all.mutex);
  const KeptVersion* version = find_locked(all, key);
  if (!version || !version->stamp || *version->stamp != stamp || stamp.is_link) return nullptr;
  if (version->taken == StampTaken::around_read && !settled(stamp, version->stamped_at_ns)) return nullptr;
  return version->parsed;
}

SharedMemoryEntries memory_entries_with_bytes(const std::filesystem::path& file, std::string_view bytes) {
  Kept& all = kept();
  const std::string key = key_of(file);
  SharedMemoryEntries parsed;
  {
    std::lock_guard guard(all.mutex);
    if (const KeptVersion* version = find_locked(all, key)) parsed = version->parsed;
  }
  // Compared outside the lock: the version is immutable and held here.
  if (!parsed || parsed->bytes != bytes) return nullptr;
  return parsed;
}

void keep_memory_entries(const std::filesystem::path& file, SharedMemoryEntries parsed,
                         std::optional<platform::FileStamp> stamp, StampTaken taken) {
  Kept& all = kept();
  KeptVersion version{key_of(file), std::move(parsed), stamp, platform::file_clock_now_ns(), taken};
  std::vector<KeptVersion> dropped;  // released outside the lock: they may be large
  std::lock_guard guard(all.mutex);
  for (auto at = all.versions.begin(); at != all.versions.end();) {
    if (at->key == version.key) {
      dropped.push_back(std::move(*at));
      at = all.versions.erase(at);
    } else {
      ++at;
    }
  }
  if (all.versions.size() >= kMostKept) {
    dropped.push_back(std::move(all.versions.front()));
    all.versions.erase(all.versions.begin());
  }
  all.versions.push_back(std::move(version));
}

std::shared_ptr<ParsedMemoryEntries> take_memory_entries(const std::filesystem::path& file,
                                                        const ParsedMemoryEntries* expected) {
  Kept& all = kept();
  const std::string key = key_of(file);
  std::lock_guard guard(all.mutex);
  const auto found =
      std::find_if(all.versions.begin(), all.versions.end(), [&](const KeptVersion& v) { return v.key == key; });
  // Held only here (the lock keeps anyone from copying it meanwhile): no reader sees it change.
  if (found == all.versions.end() || found->parsed.get() != expected || found->parsed.use_count() != 1) return nullptr;
  // Made as a changeable object (parse or write), shared read-only while kept.
  auto taken = std::const_pointer_cast<ParsedMemoryEntries>(std::move(found->parsed));
  all.versions.erase(found);
  return taken;
}

void forget_memory_entries(const std::filesystem::path& file) {
  Kept& all = kept();
  const std::string key = key_of(file);
  SharedMemoryEntries dropped;  // released outside the lock: it may be large
  std::lock_guard guard(all.mutex);
  const auto found =
      std::find_if(all.versions.begin(), all.versions.end(), [&](const KeptVersion& v) { return v.key == key; });
  if (found == all.versions.end()) return;
  dropped = std::move(found->parsed);
  all.versions.erase(found);
}

}  // namespace korvane::memory
