// Keyed file locks: a recursive mutex per canonical path, and the per-user lock
// file taken by the first hold of a thread and let go by its last.
#include "store/state/keyed_file_lock.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/dirs.h"
#include "platform/file_lock.h"
#include "store/state/key_lock_map.h"

namespace korvane::state {

namespace fs = std::filesystem;

struct KeyedFileLock::Entry {
  std::recursive_mutex mutex;
  // Both touched only by the thread that holds `mutex`.
  int depth = 0;
  std::optional<platform::HeldLockFile> file;
};

namespace {

KeyLockMap<KeyedFileLock::Entry>& entries() {
  // Never destroyed: threads may still take locks while the process ends.
  static auto* map = new KeyLockMap<KeyedFileLock::Entry>("keyed file locks poisoned");
  return *map;
}

// One spelling per file, whatever way the caller reached it (links, "..", a
// trailing separator), so that two callers and two processes meet on one key.
fs::path canonical_key(const fs::path& guarded) {
  std::error_code error;
  fs::path key = fs::weakly_canonical(guarded, error);
  if (error) key = fs::absolute(guarded, error).lexically_normal();
  if (!key.has_filename() && key.has_relative_path()) key = key.parent_path();
  return key;
}

// FNV-1a, 64 bits: fixed by its definition, so every build names a lock file alike.
std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

constexpr std::size_t kMaxReadablePart = 64;

// The last component in letters, digits, '.', '-' and '_' only, for a reader of the folder.
std::string readable_part(const fs::path& canonical) {
  std::string out;
  for (char c : canonical.filename().string()) {
    if (out.size() == kMaxReadablePart) break;
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    out += plain ? c : '_';
  }
  return out;
}

}  // namespace

std::string lock_file_name(const fs::path& canonical) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::uint64_t hash = fnv1a(canonical.string());
  std::string name(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) name[static_cast<std::size_t>(i)] = kHex[hash & 0xF];
  return name + "-" + readable_part(canonical) + ".lock";
}

Result<KeyedFileLock> lock_guarded_path(const fs::path& guarded) {
  const fs::path key = canonical_key(guarded);
  // In the application's lock order (store/state/state.h) after the sync lock and before
  // the members' locks. Within it: the table of entries is let go inside
  // get_or_insert before the entry's own mutex is taken; then, under that mutex,
  // the lock file (flock).
  auto entry = KORVANE_TRY(entries().get_or_insert(key.string()));
  entry->mutex.lock();
  if (entry->depth == 0) {
    if (auto folder = platform::user_lock_dir()) {
      auto file = platform::HeldLockFile::acquire(*folder / lock_file_name(key));
      if (!file) {
        entry->mutex.unlock();
        return fail("Failed to lock " + key.filename().string() + ": " + file.error());
      }
      entry->file.emplace(std::move(*file));
    }
  }
  ++entry->depth;
  return KeyedFileLock(std::move(entry));
}

KeyedFileLock::~KeyedFileLock() {
  if (!entry_) return;
  if (--entry_->depth == 0) entry_->file.reset();
  entry_->mutex.unlock();
}

}  // namespace korvane::state
