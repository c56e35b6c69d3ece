// Link-safe recursive removal and reading over openat/unlinkat and O_NOFOLLOW.
#include "platform/tree_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string_view>
#include <vector>

#include "base/io_error.h"
#include "base/read_text_file.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;

struct Walk {
  std::string first_error;
  void note(const fs::path& path, int error) {
    if (first_error.empty()) first_error = path.string() + ": " + io_error_text(error);
  }
};

void remove_entry(int parent_fd, const char* name, const fs::path& path, Walk& walk);

// The names in the open folder `dir_fd` (left open), without "." and ".."; 0 or the errno of the listing.
int list_names(int dir_fd, std::vector<std::string>& names) {
  const int list_fd = ::dup(dir_fd);
  DIR* dir = list_fd >= 0 ? ::fdopendir(list_fd) : nullptr;
  if (dir == nullptr) {
    const int error = errno;
    if (list_fd >= 0) ::close(list_fd);
    return error;
  }
  while (dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  return 0;
}

// Empties the open folder `dir_fd` (taken over and closed here).
void remove_contents(int dir_fd, const fs::path& path, Walk& walk) {
  std::vector<std::string> names;
  if (const int error = list_names(dir_fd, names); error != 0) {
    walk.note(path, error);
    ::close(dir_fd);
    return;
  }
  for (const auto& name : names) remove_entry(dir_fd, name.c_str(), path / name, walk);
  ::close(dir_fd);
}

// Removes the old matching regular files under the open folder `dir_fd`
// (taken over and closed here), descending only into real folders. The folder
// stays open through its listing, so each entry is looked at relative to it.
void remove_old_files_in(int dir_fd, const fs::path& path, const std::function<bool(std::string_view)>& matches,
                         std::time_t cutoff, Walk& walk, std::size_t& removed) {
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    walk.note(path, errno);
    ::close(dir_fd);
    return;
  }
  std::vector<std::string> folders;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    // A project's thousands of task folders and files cost no look of their own: a folder the
    // listing names is opened as one (a link in its place is refused), and a regular file whose
    // name does not match stays whatever its age.
    if (entry->d_type == DT_DIR) {
      folders.emplace_back(name);
      continue;
    }
    if (entry->d_type == DT_REG && !matches(name)) continue;
    struct stat status {};
    if (::fstatat(dir_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      folders.emplace_back(name);
    } else if (S_ISREG(status.st_mode) && status.st_mtime < cutoff && matches(name)) {
      if (::unlinkat(dir_fd, entry->d_name, 0) == 0) {
        ++removed;
      } else if (errno != ENOENT) {
        walk.note(path / name, errno);
      }
    }
  }
  for (const auto& name : folders) {
    const int child = ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) {
      // Gone since the listing, or swapped for a link or a file: nothing of ours to look into.
      if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR) walk.note(path / name, errno);
      continue;
    }
    remove_old_files_in(child, path / name, matches, cutoff, walk, removed);
  }
  ::closedir(dir);
}

void remove_entry(int parent_fd, const char* name, const fs::path& path, Walk& walk) {
  struct stat status {};
  if (::fstatat(parent_fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) walk.note(path, errno);
    return;
  }
  if (S_ISDIR(status.st_mode)) {
    const int child = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) {
      walk.note(path, errno);
      return;
    }
    remove_contents(child, path, walk);
    if (::unlinkat(parent_fd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) walk.note(path, errno);
    return;
  }
  if (::unlinkat(parent_fd, name, 0) != 0 && errno != ENOENT) walk.note(path, errno);
}

}  // namespace

Result<void> remove_tree_no_follow(const fs::path& path) {
  Walk walk;
  fs::path parent = path.parent_path();
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") {
    return fail(path.string() + ": " + io_error_text(EINVAL));
  }
  const int parent_fd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) {
    if (errno == ENOENT) return {};
    return fail(path.string() + ": " + io_error_text(errno));
  }
  remove_entry(parent_fd, name.c_str(), path, walk);
  ::close(parent_fd);
  if (!walk.first_error.empty()) return fail(walk.first_error);
  return {};
}

Result<std::size_t> remove_old_files_no_follow(const fs::path& folder,
                                               const std::function<bool(std::string_view)>& name_matches,
                                               std::chrono::seconds older_than) {
  const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd < 0) {
    if (errno == ENOENT) return std::size_t{0};
    return fail(folder.string() + ": " + io_error_text(errno));
  }
  const std::time_t cutoff = std::time(nullptr) - static_cast<std::time_t>(older_than.count());
  Walk walk;
  std::size_t removed = 0;
  remove_old_files_in(dir_fd, folder, name_matches, cutoff, walk, removed);
  if (!walk.first_error.empty()) return fail(walk.first_error);
  return removed;
}

std::expected<std::optional<std::string>, int> read_file_no_follow(const fs::path& path) {
  auto content = read_regular_file(path);
  if (content) return std::optional<std::string>(std::move(*content));
  switch (content.error().kind) {
    case FileReadFailure::Kind::not_regular: return std::unexpected(EINVAL);
    case FileReadFailure::Kind::too_large: return std::unexpected(EFBIG);
    case FileReadFailure::Kind::system: break;
  }
  if (content.error().error_number == ENOENT) return std::optional<std::string>();
  return std::unexpected(content.error().error_number);
}

}  // namespace korvane::platform
