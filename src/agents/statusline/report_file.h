// Storing a session report as <session id>.json through the shared atomic writer.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace korvane::statusline {

// Replaces <folder>/<session id>.json with try_write_file_atomic (a temporary file
// of its own, random and created exclusively, never through a link; the mode of
// a replaced file kept), so a reader sees the old or the new file whole. On
// failure the temporary file is removed and the final file is untouched. No
// flush to disk: the file is a live gauge reading, replaced every turn.
Result<void> store_context_report(const std::filesystem::path& folder, std::string_view session_id,
                                  std::string_view text);

}  // namespace korvane::statusline
