// What `git config --list -z --show-scope --show-origin` says about a repository:
// each setting with its scope and origin, the value git answers for one key, and
// the files whose change could change that answer.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::identity {

struct GitConfigEntry {
  std::string scope;                 // "system", "global", "local", "worktree", "command"
  std::string origin;                // "file:<path>" (relative to the repository), "command line:", ...
  std::string key;                   // as git lists it: section and name in lower case
  std::optional<std::string> value;  // none for a key written without "="
  bool operator==(const GitConfigEntry&) const = default;
};

// The entries of the listing's bytes in order; none when they are not in its form.
std::optional<std::vector<GitConfigEntry>> parse_git_config_listing(std::string_view bytes);

// The value `git config <key>` prints: that of the last entry of the key; none when no
// entry has it. A key without "=" counts as the empty value.
std::optional<std::string> last_git_config_value(const std::vector<GitConfigEntry>& entries, std::string_view key);

// Where git looks for configuration outside the repository, as the environment says.
struct GitConfigPlaces {
  std::optional<std::filesystem::path> home;
  std::vector<std::filesystem::path> global_files;  // each read when present
  std::filesystem::path system_file;
};

// The places of the current environment: GIT_CONFIG_GLOBAL, else ~/.gitconfig and the
// XDG file; GIT_CONFIG_SYSTEM, else /etc/gitconfig.
GitConfigPlaces current_git_config_places();

// Every file the listing of `repository` depends on: the files it names as origins,
// the places of the environment (present or not, so that one appearing is seen) and
// the targets of include.path and includeIf.*.path. None when its answer hangs on
// something no file stamp shows: no repository configuration was read (not a
// repository), an include on the checked-out branch, an include that cannot be
// placed, or a per-worktree configuration that may exist without being listed.
std::optional<std::vector<std::filesystem::path>> files_behind_git_config(const std::vector<GitConfigEntry>& entries,
                                                                          const std::filesystem::path& repository,
                                                                          const GitConfigPlaces& places);

}  // namespace korvane::identity
