// The matrix curator's working context: one Markdown document with the current
// review map, the fixed lens family, the project profile, a two-level overview
// of the project's folders and what the curator is to do. Built fresh from the
// disk at every call.
#pragma once

#include <filesystem>
#include <string>

namespace korvane::curator {

// Never fails: a part that cannot be read is replaced by a fixed text.
std::string build_curator_context(const std::filesystem::path& root);

}  // namespace korvane::curator
