// The repository an issue's web address names, for the trackers' CLIs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::mcp {

inline constexpr std::string_view kGitHubHost = "github.com";

// "owner/repository" of an address on the public GitHub host: one leading
// "https://", then one "http://", taken off; then "github.com/" must follow and
// the first two "/"-separated parts of the rest are the answer. None when
// fewer than two parts remain or the host is another.
std::optional<std::string> github_repo_from_url(std::string_view url);

// The project path (subgroups included) of a GitLab issue address: every
// leading "https://", then every leading "http://", taken off, the host up to
// the first "/" dropped, and the text before the first "/-/issues/" (which may
// be empty). None without a "/" or without "/-/issues/".
std::optional<std::string> gitlab_project_path(std::string_view url);

}  // namespace korvane::mcp
