// What tells one version of a file from another without reading it: its
// identity (device and inode) with its size and change times.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace korvane::platform {

struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // content change
  std::int64_t changed_ns = 0;   // inode change: any write, rename into place or chmod
  bool is_link = false;          // the path itself is a symbolic link (never followed)
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the path itself, a symbolic link not followed; none when it cannot be read.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

// Stamps of paths below one folder, looked up from the folder itself, so the
// folder's own path is not walked again for each of many files.
class FolderStamps {
 public:
  explicit FolderStamps(const std::filesystem::path& folder);
  ~FolderStamps();
  FolderStamps(const FolderStamps&) = delete;
  FolderStamps& operator=(const FolderStamps&) = delete;

  // As file_stamp for `folder / relative`; none when the folder could not be opened.
  std::optional<FileStamp> stamp(const std::filesystem::path& relative) const;
  // The same for a relative path already in the system's form, which a path object would allocate for.
  std::optional<FileStamp> stamp(const char* relative) const;

 private:
  int fd_ = -1;
};

// The file system's clock as change times use it, in nanoseconds.
std::int64_t file_clock_now_ns();

}  // namespace korvane::platform
