// File stamps from lstat(2), or fstatat(2) below an open folder.
#include "platform/file_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <time.h>

namespace korvane::platform {

namespace {

// Turns the system's stat records into FileStamp values, by full path or relative to a folder held
// open. Both lookups leave a final symbolic link unfollowed and pass through stamp_of, so their
// stamps compare equal for an unchanged file. Clock readings share the same nanosecond conversion:
// 2 s and 5 ns give 2000000005.
std::int64_t nanoseconds(const struct timespec& at) {
  return static_cast<std::int64_t>(at.tv_sec) * 1'000'000'000 + at.tv_nsec;
}

FileStamp stamp_of(const struct stat& info) {
  return FileStamp{static_cast<std::uint64_t>(info.st_dev),
                   static_cast<std::uint64_t>(info.st_ino),
                   static_cast<std::uint64_t>(info.st_size),
                   nanoseconds(info.st_mtim),
                   nanoseconds(info.st_ctim),
                   S_ISLNK(info.st_mode)};
}

}  // namespace

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return stamp_of(info);
}

// O_PATH gives a descriptor good for lookups without read permission on the folder. A failed open
// leaves -1, which stamp reports as no stamp.
FolderStamps::FolderStamps(const std::filesystem::path& folder)
    : fd_(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

FolderStamps::~FolderStamps() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<FileStamp> FolderStamps::stamp(const std::filesystem::path& relative) const {
  return stamp(relative.c_str());
}

std::optional<FileStamp> FolderStamps::stamp(const char* relative) const {
  if (fd_ < 0) return std::nullopt;
  struct stat info {};
  // An absolute path would make fstatat ignore fd_, so callers must pass relative ones.
  if (::fstatat(fd_, relative, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return stamp_of(info);
}

std::int64_t file_clock_now_ns() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return nanoseconds(now);
}

}  // namespace korvane::platform
