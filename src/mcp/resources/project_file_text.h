// Reading one of the open project's files for an agent. A repository can
// commit symbolic links, so a file is read only where it really lies inside
// the project folder: a link out of it (config.yaml -> ~/.ssh/id_rsa) is refused.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::mcp {

inline constexpr std::string_view kOutsideProject = "the path leads outside the project folder";

// The file's whole text, strict UTF-8; on failure the cause alone ("No such
// file or directory (os error 2)", "stream did not contain valid UTF-8",
// kOutsideProject) for the caller's prefix.
Result<std::string> read_project_text(const std::filesystem::path& project_root, const std::filesystem::path& file);

}  // namespace korvane::mcp
