// Link-safe recursive removal and reading over openat/unlinkat and O_NOFOLLOW.
#include "platform/tree_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// Empties the open folder `dir_fd` (taken over and closed here).
void remove_contents(int dir_fd, const fs::path& path, Walk& walk) {
  const int list_fd = ::dup(dir_fd);
  DIR* dir = list_fd >= 0 ? ::fdopendir(list_fd) : nullptr;
  if (dir == nullptr) {
    walk.note(path, errno);
    if (list_fd >= 0) ::close(list_fd);
    ::close(dir_fd);
    return;
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  for (const auto& name : names) remove_entry(dir_fd, name.c_str(), path / name, walk);
  ::close(dir_fd);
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
  const int parent_fd =
      ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) {
    if (errno == ENOENT) return {};
    return fail(path.string() + ": " + io_error_text(errno));
  }
  remove_entry(parent_fd, name.c_str(), path, walk);
  ::close(parent_fd);
  if (!walk.first_error.empty()) return fail(walk.first_error);
  return {};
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
