// The store folder's entries, read with the file system's own iteration and
// its entry types, as the listing has always walked them.
#include "pipeline/stage_pipeline/task_list/store_entries.h"

#include <system_error>

#include "store/task_store/task_file_cache.h"

namespace korvane::stage_pipeline {
namespace {

namespace fs = std::filesystem;

// The entries, or none when the folder cannot be opened; an error part way
// ends the list there, and `whole` tells.
std::optional<StoreEntryList> read_entries(const fs::path& tasks_dir, bool& whole) {
  std::error_code ec;
  fs::directory_iterator entries(tasks_dir, ec);
  if (ec) return std::nullopt;
  StoreEntryList list;
  whole = true;
  for (auto it = entries; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) {
      whole = false;
      break;
    }
    std::error_code type_ec;
    StoreEntry::Kind kind = StoreEntry::Kind::other;
    if (it->is_symlink(type_ec)) {
      kind = StoreEntry::Kind::link;
    } else if (it->is_directory(type_ec)) {
      kind = StoreEntry::Kind::folder;
    }
    list.push_back({kind, it->path().native()});
  }
  if (ec) whole = false;
  return list;
}

}  // namespace

std::shared_ptr<const StoreEntryList> StoreEntries::entries(const fs::path& tasks_dir,
                                                            const platform::FolderStamps& store,
                                                            std::int64_t read_at_ns) {
  const std::optional<platform::FileStamp> stamp = store.stamp(".");
  const std::int64_t settled_before = read_at_ns - task_store::kStampTrustWindowNs;
  const bool trusted = stamp && stamp->changed_ns < settled_before && stamp->modified_ns < settled_before;
  {
    std::lock_guard held(mutex_);
    if (trusted && kept_ && folder_ == tasks_dir.native() && stamp_ == *stamp) return kept_;
  }
  bool whole = false;
  auto read = read_entries(tasks_dir, whole);
  if (!read) return nullptr;
  auto list = std::make_shared<const StoreEntryList>(std::move(*read));
  std::lock_guard held(mutex_);
  if (trusted && whole) {
    folder_ = tasks_dir.native();
    stamp_ = *stamp;
    kept_ = list;
  } else if (folder_ == tasks_dir.native()) {
    kept_.reset();
  }
  return list;
}

void StoreEntries::clear() {
  std::lock_guard held(mutex_);
  folder_.clear();
  kept_.reset();
}

}  // namespace korvane::stage_pipeline
