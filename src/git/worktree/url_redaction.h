// Credentials written into remote URLs never reach a log, a message or a report.
#pragma once

#include <string>
#include <string_view>

namespace korvane::worktree {

// After every "://": when an "@" comes before any of tab, space, '"', '#', '\'',
// '/' or '?', the characters between "://" and that "@" become
// "<credentials-redacted>"; everything else is copied unchanged.
std::string redact_url_credentials(std::string_view text);

}  // namespace korvane::worktree
