// Reading git's configuration listing and the files behind it.
#include "git/identity/git_config_listing.h"

#include <algorithm>
#include <cstdlib>

namespace korvane::identity {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileOrigin = "file:";

// A variable set to the empty string counts as unset. The text is copied at once because the
// pointer from getenv may not outlive a later change to the environment.
std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The file of an origin, placed against the repository; none for an origin that is no file.
std::optional<fs::path> origin_file(std::string_view origin, const fs::path& repository) {
  // Origins such as "command line:" have no file to watch. For the repository /work/app,
  // "file:.git/config" becomes /work/app/.git/config, while an absolute path is kept as it is.
  if (!origin.starts_with(kFileOrigin)) return std::nullopt;
  const fs::path file(origin.substr(kFileOrigin.size()));
  return file.is_absolute() ? file : repository / file;
}

// Compared in lower case because git lists section and variable names that way; the condition
// between them, as in "includeif.gitdir:~/Work/.path", keeps its own case.
bool is_include_key(std::string_view key) {
  return key == "include.path" || (key.starts_with("includeif.") && key.ends_with(".path"));
}

// Where git reads an include from: "~/" in the home folder, a relative path beside the
// file that names it; none when git would place it by something else.
std::optional<fs::path> include_target(const GitConfigEntry& entry, const fs::path& repository,
                                       const GitConfigPlaces& places) {
  if (!entry.value || entry.value->empty()) return std::nullopt;
  const std::string_view path = *entry.value;
  if (path.starts_with("~/")) {
    if (!places.home) return std::nullopt;
    // Both characters of "~/" must go: a remaining leading slash would make the right side
    // absolute, and operator/ would then drop the home folder.
    return *places.home / path.substr(2);
  }
  // "~name/" needs another user's home folder and "%(prefix)/" git's install location, neither of
  // which GitConfigPlaces holds.
  if (path.starts_with("~") || path.starts_with("%(")) return std::nullopt;
  if (fs::path(path).is_absolute()) return fs::path(path);
  // A relative include needs a file to stand beside. Named in /home/dev/.gitconfig, "work.inc"
  // becomes /home/dev/work.inc; given on the command line, it has no such file and yields none.
  auto including = origin_file(entry.origin, repository);
  if (!including) return std::nullopt;
  return including->parent_path() / path;
}

}  // namespace

// Three NUL-terminated fields make one entry: scope, origin, then the key and value joined by a
// newline. Fields are collected as views into the input and copied once the third arrives. Empty
// input is a valid listing with no entries.
std::optional<std::vector<GitConfigEntry>> parse_git_config_listing(std::string_view bytes) {
  std::vector<GitConfigEntry> entries;
  std::vector<std::string_view> fields;
  while (!bytes.empty()) {
    const auto end = bytes.find('\0');
    // Every field ends in NUL, so a tail without one means the listing was cut off; a partial
    // answer is refused rather than returned.
    if (end == std::string_view::npos) return std::nullopt;
    fields.push_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
    if (fields.size() < 3) continue;
    GitConfigEntry entry{.scope = std::string(fields[0]), .origin = std::string(fields[1])};
    const std::string_view setting = fields[2];
    // Only the first newline separates: "user.name\nocto" splits into key and value, and later
    // newlines belong to the value. No newline at all means the key was written without "=", which
    // leaves value unset.
    if (const auto newline = setting.find('\n'); newline == std::string_view::npos) {
      entry.key = std::string(setting);
    } else {
      entry.key = std::string(setting.substr(0, newline));
      entry.value = std::string(setting.substr(newline + 1));
    }
    if (entry.key.empty()) return std::nullopt;
    entries.push_back(std::move(entry));
    fields.clear();
  }
  // One or two fields left over mean the listing stopped inside an entry.
  if (!fields.empty()) return std::nullopt;
  return entries;
}

std::optional<std::string> last_git_config_value(const std::vector<GitConfigEntry>& entries, std::string_view key) {
  // Git lists settings in the order it reads them and the later one wins, so a local user.name is
  // found before the global one when searching from the back.
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (entry->key == key) return entry->value.value_or(std::string());
  }
  return std::nullopt;
}

GitConfigPlaces current_git_config_places() {
  GitConfigPlaces places;
  if (auto home = environment_text("HOME")) places.home = fs::path(*home);
  // GIT_CONFIG_GLOBAL replaces both the XDG file and ~/.gitconfig, so neither of them is added
  // beside it.
  if (auto global = environment_text("GIT_CONFIG_GLOBAL")) {
    places.global_files.emplace_back(*global);
  } else {
    if (auto xdg = environment_text("XDG_CONFIG_HOME")) {
      places.global_files.push_back(fs::path(*xdg) / "git" / "config");
    } else if (places.home) {
      places.global_files.push_back(*places.home / ".config" / "git" / "config");
    }
    if (places.home) places.global_files.push_back(*places.home / ".gitconfig");
  }
  // Watched even when GIT_CONFIG_NOSYSTEM leaves it unread: one file too many costs a stat.
  places.system_file = environment_text("GIT_CONFIG_SYSTEM").value_or("/etc/gitconfig");
  return places;
}

std::optional<std::vector<fs::path>> files_behind_git_config(const std::vector<GitConfigEntry>& entries,
                                                             const fs::path& repository,
                                                             const GitConfigPlaces& places) {
  // The environment's files go in before any entry is seen: a file that is missing or empty is the
  // origin of no entry.
  std::vector<fs::path> files = places.global_files;
  files.push_back(places.system_file);
  bool repository_read = false;
  bool worktree_read = false;
  bool worktree_config_on = false;
  for (const auto& entry : entries) {
    repository_read = repository_read || entry.scope == "local";
    worktree_read = worktree_read || entry.scope == "worktree";
    // The key's mere presence counts, whatever its value, which errs towards answering none.
    worktree_config_on = worktree_config_on || entry.key == "extensions.worktreeconfig";
    if (auto file = origin_file(entry.origin, repository)) files.push_back(std::move(*file));
    if (!is_include_key(entry.key)) continue;
    // Tested before the target is placed, since a placeable path does not help: switching branches
    // changes the answer without touching any configuration file.
    if (entry.key.starts_with("includeif.onbranch:")) return std::nullopt;
    auto target = include_target(entry, repository, places);
    if (!target) return std::nullopt;
    // Added whether or not the include applies or the file exists, because an include that
    // contributes no setting never appears as an origin.
    files.push_back(std::move(*target));
  }
  // A config.worktree that is turned on but still empty or missing is not listed, so
  // nothing would show it appearing.
  if (!repository_read || (worktree_config_on && !worktree_read)) return std::nullopt;
  // Each setting adds its origin again, so ten settings in .git/config give ten equal paths.
  // unique drops only neighbours, hence the sort first.
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

}  // namespace korvane::identity
