// The builder's GitHub handle: configured in config.yaml, else the cached
// GitHub login of the identity file, else git's user.name or a GitHub no-reply
// user.email, taking only a candidate that passes the login rule.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::state {
class AppState;
}

namespace korvane::identity {

struct ResolvedHandle {
  std::string handle;
  std::string source;  // "config", "gh-api", "git-user-name", "git-user-email"
  bool operator==(const ResolvedHandle&) const = default;
};

// 1 to 39 ASCII letters, digits and single inner hyphens, starting with a letter or digit.
bool is_valid_github_login(std::string_view candidate);

// "must be a valid GitHub username" unless the text passes the login rule.
Result<void> validate_github_handle(std::string_view handle);

// user.github_handle of <root>/.korvane/config.yaml, trimmed; none when unset or unreadable.
std::optional<std::string> configured_github_handle(const std::filesystem::path& root);

// What `git -C root config key` prints, trimmed; none when unset, failing, blank or not
// UTF-8. The key as git lists it (section and name in lower case: "user.name"). Read
// from the repository's listing the state keeps, so asking again costs no git child
// while its configuration files are unchanged.
std::optional<std::string> git_config_value(state::AppState& state, const std::filesystem::path& root,
                                            std::string_view key);

// The first candidate that passes, with its source; none when no step gives one.
std::optional<ResolvedHandle> resolve_github_handle_with_source(state::AppState& state,
                                                                const std::filesystem::path& root);

// The handle alone; "No GitHub handle found" when there is none.
Result<std::string> resolve_github_handle(state::AppState& state, const std::filesystem::path& root);

}  // namespace korvane::identity
