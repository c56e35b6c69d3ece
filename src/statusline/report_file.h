// Storing a session report as <session id>.json through a temporary file and a rename.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace korvane::statusline {

// Writes text to a new <folder>/.<session id>.<pid>.<random>.tmp and renames it over
// <folder>/<session id>.json, so a reader sees the old or the new file whole.
// On failure the temporary file is removed and the final file is untouched.
// No flush to disk: the file is a live gauge reading, replaced every turn.
Result<void> store_context_report(const std::filesystem::path& folder, std::string_view session_id,
                                  std::string_view text, long pid);

}  // namespace korvane::statusline
