// The GitHub repository an issue's web address names, for the GitHub CLI's --repo
// (the GitLab rule is the handler frame's gitlab_project_path).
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

}  // namespace korvane::mcp
