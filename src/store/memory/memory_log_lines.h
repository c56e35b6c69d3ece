// The two JSON-lines logs of the memory folder (usage and feedback) as their
// sweeps read them: the rotated generation first, then the live log, each
// line trimmed, blank ones left out.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

#include "base/result.h"

namespace korvane::memory {

struct LogLine {
  std::string_view text;    // trimmed, never empty
  bool rotated = false;     // from <name>.1
  std::size_t ends_at = 0;  // the byte offset just past the line in its file
};

// Visits <name>.1, then <name>, in the memory folder; a missing file, or one
// reached through a link (after a warning), is passed over. "Failed to read
// {path}: {e}".
Result<void> visit_log_lines(const std::filesystem::path& root, std::string_view name,
                             const std::function<void(const LogLine&)>& visit);

}  // namespace korvane::memory
