// The memory of broken task folders and their file stamps.
#include "pipeline/stage_pipeline/task_list/broken_task_folders.h"

#include <unordered_map>

namespace korvane::stage_pipeline {

bool BrokenTaskFolders::first_sight(const std::filesystem::path& folder, const task_store::TaskFileStamps& stamps,
                                    std::uint64_t listing) {
  std::lock_guard held(mutex_);
  auto [entry, added] = entries_.try_emplace(folder.string(), Entry{stamps, listing});
  // Refreshed on a repeat sighting too; otherwise finish would drop a folder that is still broken,
  // and the next listing would report it again.
  entry->second.listing = listing;
  if (added) return true;
  if (entry->second.stamps == stamps) return false;
  entry->second.stamps = stamps;
  return true;
}

void BrokenTaskFolders::forget(const std::filesystem::path& folder) {
  std::lock_guard held(mutex_);
  entries_.erase(folder.string());
}

void BrokenTaskFolders::finish(std::uint64_t listing) {
  std::lock_guard held(mutex_);
  // Strictly older entries go: finish(7) drops a folder last seen by listing 6 and keeps those
  // seen by 7 or by a later one.
  std::erase_if(entries_, [&](const auto& entry) { return entry.second.listing < listing; });
}

}  // namespace korvane::stage_pipeline
