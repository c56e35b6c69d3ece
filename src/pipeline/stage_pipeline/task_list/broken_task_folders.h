// The task folders the listing leaves out because their files cannot be read,
// each remembered with the stamps of its files, so a broken folder is reported
// once and again only after its files change.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>

#include "store/task_store/task_file_cache.h"

namespace korvane::stage_pipeline {

class BrokenTaskFolders {
 public:
  // Remembers the folder as broken with these stamps: true when it was not
  // remembered so (new, or its files changed since), the time to report it.
  bool first_sight(const std::filesystem::path& folder, const task_store::TaskFileStamps& stamps,
                   std::uint64_t listing);
  // The folder reads again: a later break is reported anew.
  void forget(const std::filesystem::path& folder);
  // Drops the folders no listing since `listing` has seen (deleted ones).
  void finish(std::uint64_t listing);

 private:
  struct Entry {
    task_store::TaskFileStamps stamps;
    std::uint64_t listing = 0;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace korvane::stage_pipeline
