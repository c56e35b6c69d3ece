// The per-user private temporary folder of the guards.
#include "agents/guards/log_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace korvane::guards {

namespace {

// An empty TMPDIR fails the test on its first character, just as an unset one fails the null test,
// and both give /tmp.
std::string temporary_folder() {
  const char* tmpdir = std::getenv("TMPDIR");
  // A relative TMPDIR would put the folder wherever the agent CLI happens to run.
  if (tmpdir != nullptr && tmpdir[0] == '/') return tmpdir;
  return "/tmp";
}

// lstat judges the entry itself, so a link to a folder fails S_ISDIR. The mask covers group and
// other bits: 0700 & 077 is 0 and passes, 0750 & 077 is 050 and fails.
bool is_private_folder(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

}  // namespace

bool is_safe_path_component(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool ensure_private_folder(const std::string& parent, std::string_view name) {
  if (!is_safe_path_component(name)) return false;
  std::string path = parent;
  if (!path.ends_with('/')) path += '/';
  path += name;
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
  return false;
}

// For effective user 1000 and no TMPDIR the result is /tmp/korvane-1000. mkdir makes only this
// last folder, so a missing temporary folder gives none.
std::optional<std::string> private_temp_root() {
  std::string root = temporary_folder();
  if (!root.ends_with('/')) root += '/';
  root += "korvane-";
  root += std::to_string(::geteuid());
  if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  // EEXIST tells nothing about the entry's type, owner or mode, so this check must follow mkdir.
  if (!is_private_folder(root)) return std::nullopt;
  return root;
}

}  // namespace korvane::guards
