// The agent CLI's permission rules for a project: the built-in tiers the builder switches on or
// off, the fixed deny list and the rule that lets agents call this program's MCP tools, merged
// into `.claude/settings.json` without disturbing the builder's own rules.
#pragma once

#include <array>
#include <filesystem>
#include <span>
#include <string_view>

#include "base/result.h"
#include "store/config/permission_tiers.h"

namespace korvane::config {

// The built-in rule lists, each in the order it is applied.
struct PermissionTierRules {
  std::span<const std::string_view> tier1_read_inspections;
  std::span<const std::string_view> tier2_scoped_filesystem;
  std::span<const std::string_view> tier3_workflow_writes;
  std::span<const std::string_view> deny;
};

PermissionTierRules get_permission_tier_rules();

// Rewrites `<root>/.claude/settings.json`: rules of tiers that are off leave `permissions.allow`,
// rules of tiers that are on and "mcp__korvane" are appended once, stale MCP forms go, the deny
// list is completed (never shortened). Then sweeps settings.local.json; a failed sweep is only
// reported on standard error. Shape and parse errors leave the file as it was.
Result<void> apply_claude_permission_rules(const std::filesystem::path& project_root, const PermissionTiers& tiers);

// apply_claude_permission_rules with the tiers `<root>/.korvane/config.yaml` grants.
Result<void> apply_configured_permission_rules(const std::filesystem::path& project_root);

// Drops stale MCP forms from `<root>/.claude/settings.local.json`; the file is rewritten only
// when something was removed.
Result<void> sweep_local_agent_settings(const std::filesystem::path& project_root);

// Sets `projects.<project path>.hasTrustDialogAccepted` in `<home>/.claude.json`.
Result<void> accept_claude_trust_dialog(const std::filesystem::path& home, const std::filesystem::path& project_path);

}  // namespace korvane::config
