// The per-folder summary cache of the task list.
#include "store/task_store/task_file_cache.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace korvane::task_store {
namespace {

// Asked with the relative path written into a buffer on the stack: a warm
// listing is two of these a task, and a path object would allocate for each.
std::optional<platform::FileStamp> stamp_below(const platform::FolderStamps& tasks, std::string_view name,
                                               std::string_view file) {
  std::array<char, 512> relative;
  // The sum counts the slash, and `>=` keeps one char for the closing zero. With "task.md" a name
  // of 503 chars makes 511 and fits; one of 504 makes 512 and takes the allocating way.
  if (name.size() + 1 + file.size() >= relative.size()) {
    return tasks.stamp(std::string(name).append("/").append(file).c_str());
  }
  char* end = std::copy(name.begin(), name.end(), relative.data());
  *end++ = '/';
  end = std::copy(file.begin(), file.end(), end);
  *end = '\0';
  return tasks.stamp(relative.data());
}

}  // namespace

TaskFileStamps stamp_task_files(const platform::FolderStamps& tasks, std::string_view name) {
  return {stamp_below(tasks, name, "task.md"), stamp_below(tasks, name, "state.json")};
}

std::uint64_t TaskSummaryCache::begin_listing() {
  std::unique_lock held(mutex_);
  // Numbers start at 1, above the 0 of a new Entry.
  return ++listings_;
}

std::shared_ptr<const records::TaskSummary> TaskSummaryCache::kept(std::string_view folder, std::string_view device_id,
                                                                   const TaskFileStamps& stamps,
                                                                   std::uint64_t listing) {
  std::shared_lock held(mutex_);
  auto found = entries_.find(folder);
  // A mismatch leaves the old entry in place but unmarked, so finish() of this listing drops it
  // unless keep() replaces it or a later listing marks it.
  if (found == entries_.end() || found->second.stamps != stamps || found->second.device_id != device_id) return nullptr;
  auto& marked = found->second.listing;
  // Raises the mark and never lowers it, as other lookups may do the same under the shared lock:
  // listing 7 turns a 5 into 7, listing 6 leaves a 7 alone. A failed exchange reloads `seen`, so
  // the test runs again on the fresh value.
  for (auto seen = marked.load(std::memory_order_relaxed);
       seen < listing && !marked.compare_exchange_weak(seen, listing, std::memory_order_relaxed);) {}
  return found->second.summary;
}

void TaskSummaryCache::keep(std::string_view folder, std::string_view device_id, const TaskFileStamps& stamps,
                            std::int64_t read_at_ns, std::uint64_t listing, records::TaskSummary summary) {
  // With a read at 10 s the limit is 8 s: a file last changed at 7.9 s is kept, one changed at
  // exactly 8 s is not.
  const std::int64_t settled_before = read_at_ns - kStampTrustWindowNs;
  const auto settled = [&](const std::optional<platform::FileStamp>& stamp) {
    return stamp && stamp->changed_ns < settled_before && stamp->modified_ns < settled_before;
  };
  if (!settled(stamps.document) || !settled(stamps.state)) {
    std::unique_lock held(mutex_);
    // The entry kept earlier goes too, so an unsettled folder is read again by the next listing.
    if (auto found = entries_.find(folder); found != entries_.end()) entries_.erase(found);
    return;
  }
  // Allocated before the lock is taken, to keep the exclusive hold short.
  auto kept = std::make_shared<const records::TaskSummary>(std::move(summary));
  std::unique_lock held(mutex_);
  // An Entry holds an atomic and cannot be copied or moved, so it is built in place and then
  // filled.
  auto& entry = entries_.try_emplace(std::string(folder)).first->second;
  entry.stamps = stamps;
  entry.device_id = device_id;
  entry.listing.store(listing, std::memory_order_relaxed);
  entry.summary = std::move(kept);
}

void TaskSummaryCache::finish(std::uint64_t listing) {
  std::unique_lock held(mutex_);
  std::erase_if(entries_,
                [&](const auto& entry) { return entry.second.listing.load(std::memory_order_relaxed) < listing; });
}

void TaskSummaryCache::clear() {
  std::unique_lock held(mutex_);
  // `listings_` keeps counting, so a pass still running never shares its number with a later one.
  entries_.clear();
}

std::size_t TaskSummaryCache::size() const {
  std::shared_lock held(mutex_);
  return entries_.size();
}

}  // namespace korvane::task_store
