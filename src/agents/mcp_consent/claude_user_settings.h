// The agent CLI's settings file `<folder>/.claude/settings.json` as far as MCP
// consent touches it: the allow rule of this program's MCP server and the
// pre-accepted bypass-permissions prompt. Rewrites keep every other member
// (objects come back with their members sorted by key).
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace korvane::mcp_consent {

inline constexpr std::string_view kMcpAllowRule = "mcp__korvane";
inline constexpr std::string_view kMcpWildcardRule = "mcp__korvane__*";

// Whether `permissions.allow` holds the string `rule`; a missing file gives
// false. Errors: "Failed to read settings.json: …", "Failed to parse settings.json: …".
Result<bool> mcp_allow_rule_present(const std::filesystem::path& folder, std::string_view rule);

// Appends "mcp__korvane" unless it is there, removing nothing; always rewrites the file.
Result<void> add_mcp_allow_rule(const std::filesystem::path& folder);

// Drops "mcp__korvane" and the stale forms, then an emptied `allow` and an
// emptied `permissions`; a missing file or no `permissions` writes nothing.
Result<void> remove_mcp_allow_rule(const std::filesystem::path& folder);

// Sets `skipDangerousModePermissionPrompt` to true; an empty file counts as `{}`.
Result<void> ensure_skip_dangerous_mode_prompt(const std::filesystem::path& folder);

}  // namespace korvane::mcp_consent
