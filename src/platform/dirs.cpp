// POSIX lookup of the user's folders.
#include "platform/dirs.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/io_error.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// Folder variables with a relative value are ignored, as the XDG rules ask.
std::optional<fs::path> absolute_env_folder(const char* name) {
  auto value = env_value(name);
  if (!value || value->front() != '/') return std::nullopt;
  return fs::path(*value);
}

std::optional<fs::path> password_database_home() {
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
    return fs::path(found->pw_dir);
  }
}

}  // namespace

std::optional<fs::path> home_dir() {
  if (auto home = env_value("HOME")) return fs::path(*home);
  return password_database_home();
}

std::optional<fs::path> user_korvane_dir() {
  if (auto home = home_dir()) return *home / ".korvane";
  return fallback_user_korvane_dir();
}

// A fixed shared path such as "/tmp/.korvane" could be pre-created or replaced
// by a link by any local user, who would then read or plant the preferences.
// The fallback is therefore named per user and must pass private_user_dir.
std::optional<fs::path> fallback_user_korvane_dir() {
  if (auto runtime = absolute_env_folder("XDG_RUNTIME_DIR")) return private_user_dir(*runtime / "korvane");
  const fs::path temporary = absolute_env_folder("TMPDIR").value_or(fs::path("/tmp"));
  return private_user_dir(temporary / ("korvane-" + std::to_string(::getuid())));
}

std::optional<fs::path> user_private_subdir(std::string_view name) {
  auto user_folder = user_korvane_dir();
  if (!user_folder) return std::nullopt;
  if (!ensure_private_user_folder(*user_folder)) return std::nullopt;
  return private_user_dir(*user_folder / name);
}

std::optional<fs::path> user_lock_dir() { return user_private_subdir("locks"); }

Result<void> ensure_private_user_folder(const fs::path& folder) {
  std::error_code error;
  if (const fs::path parent = folder.parent_path(); !parent.empty() && !fs::exists(parent, error)) {
    fs::create_directories(parent, error);
    if (error) return fail(io_error_text(error));
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(io_error_text(errno));
  // Followed if it is a link: one in the user's own home is the user's choice.
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return fail(io_error_text(errno));
  if (!S_ISDIR(status.st_mode)) return fail(io_error_text(ENOTDIR));
  // Best effort: the files inside are created 0600 either way.
  if ((status.st_mode & 077) != 0 && status.st_uid == ::geteuid())
    (void)::chmod(folder.c_str(), status.st_mode & 07700);
  return {};
}

std::optional<fs::path> app_data_dir() {
  if (auto data_home = absolute_env_folder("XDG_DATA_HOME")) return *data_home / "korvane";
  if (auto home = home_dir()) return *home / ".local" / "share" / "korvane";
  return std::nullopt;
}

std::optional<fs::path> private_user_dir(const fs::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) return std::nullopt;
  return path;
}

}  // namespace korvane::platform
