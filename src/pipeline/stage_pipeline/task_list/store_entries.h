// The entries of the task store folder as a listing walks them, kept while
// the folder keeps the stamp it had when they were read: adding, removing or
// renaming a task folder changes the store folder's own change times, so an
// unchanged stamp means an unchanged list of entries, in the order the folder
// gave them. A stamp changed too recently to trust is never kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_stamp.h"

namespace korvane::stage_pipeline {

struct StoreEntry {
  enum class Kind { other, folder, link } kind = Kind::other;  // link: the entry itself is a symbolic link
  std::string path;
};
using StoreEntryList = std::vector<StoreEntry>;

class StoreEntries {
 public:
  // Every entry of `tasks_dir`, "." and ".." left out; none when the folder
  // cannot be read. `store` is the folder opened for this listing, and its
  // stamp is taken before the entries are read.
  std::shared_ptr<const StoreEntryList> entries(const std::filesystem::path& tasks_dir,
                                                const platform::FolderStamps& store, std::int64_t read_at_ns);
  void clear();

 private:
  std::mutex mutex_;
  // The store listed last: one project's store is listed over and over.
  std::string folder_;
  platform::FileStamp stamp_;
  std::shared_ptr<const StoreEntryList> kept_;
};

}  // namespace korvane::stage_pipeline
