// The project path of a GitLab issue address, for the GitLab CLI's --repo.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::mcp {

// "group/sub/project" of "https://gitlab.example/group/sub/project/-/issues/42":
// the leading schemes and the host removed, the text before the first
// "/-/issues/" (possibly empty); none without a "/" after the host or without
// "/-/issues/".
std::optional<std::string> gitlab_project_path(std::string_view url);

}  // namespace korvane::mcp
