// The per-folder summary cache of the task list.
#include "task_store/task_file_cache.h"
#include <algorithm>

namespace korvane::task_store {

// Keeps task summaries by folder and reuses one only while both file stamps and the device id
// still match. A listing takes a number from begin_listing, hands it to kept and keep for its
// folders, and ends with finish, which drops entries it did not mark. One mutex guards the map and
// the counter.
TaskFileStamps stamp_task_files(const platform::FolderStamps& tasks, const std::filesystem::path& name) {
  return {tasks.stamp(name / "task.md"), tasks.stamp(name / "state.json")};
}

std::uint64_t TaskSummaryCache::begin_listing() {
  std::lock_guard held(mutex_);
  return ++listings_;
}

std::shared_ptr<const records::TaskSummary> TaskSummaryCache::kept(const std::filesystem::path& folder,
                                                                   std::string_view device_id,
                                                                   const TaskFileStamps& stamps,
                                                                   std::uint64_t listing) {
  std::lock_guard held(mutex_);
  auto found = entries_.find(folder.native());
  if (found == entries_.end() || found->second.stamps != stamps || found->second.device_id != device_id)
    return nullptr;
  // Overlapping listings must not lower the mark: an entry at 7 that listing 6 asks for stays at 7
  // and survives finish(7).
  found->second.listing = std::max(found->second.listing, listing);
  return found->second.summary;
}

void TaskSummaryCache::keep(const std::filesystem::path& folder, std::string_view device_id,
                            const TaskFileStamps& stamps, std::int64_t read_at_ns, std::uint64_t listing,
                            records::TaskSummary summary) {
  // A file that changed shortly before the read could change again under an equal stamp, so both
  // of its times must be older than this window.
  const std::int64_t settled_before = read_at_ns - kStampTrustWindowNs;
  const auto settled = [&](const std::optional<platform::FileStamp>& stamp) {
    return stamp && stamp->changed_ns < settled_before && stamp->modified_ns < settled_before;
  };
  std::lock_guard held(mutex_);
  if (!settled(stamps.document) || !settled(stamps.state)) {
    // Erasing also drops an older summary, so the next lookup misses and the files are read again.
    entries_.erase(folder.native());
    return;
  }
  entries_.insert_or_assign(folder.native(),
                            Entry{stamps, std::string(device_id), listing,
                                  std::make_shared<const records::TaskSummary>(std::move(summary))});
}

void TaskSummaryCache::finish(std::uint64_t listing) {
  std::lock_guard held(mutex_);
  std::erase_if(entries_, [&](const auto& entry) { return entry.second.listing < listing; });
}

void TaskSummaryCache::clear() {
  std::lock_guard held(mutex_);
  entries_.clear();
}

std::size_t TaskSummaryCache::size() const {
  std::lock_guard held(mutex_);
  return entries_.size();
}

}  // namespace korvane::task_store
