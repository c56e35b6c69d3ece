// Merging the project's permission rules into the agent CLI's settings files.
#include "store/config/agent_cli_permissions.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/io_error.h"
#include "base/utf8.h"
#include "store/config/claude_settings_document.h"

namespace korvane::config {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kMcpAllowRule = "mcp__korvane";

constexpr std::array<std::string_view, 16> kTier1 = {
    "Bash(git status:*)",  "Bash(git log:*)",       "Bash(git diff:*)",
    "Bash(git show:*)",    "Bash(git rev-parse:*)", "Bash(git branch:--show-current)",
    "Bash(git remote:-v)", "Bash(git remote)",      "Bash(ls:*)",
    "Bash(cat:*)",         "Bash(readlink:*)",      "Bash(pwd:*)",
    "Bash(which:*)",       "Bash(head:*)",          "Bash(tail:*)",
    "Bash(wc:*)"};

constexpr std::array<std::string_view, 4> kTier2 = {"Read(.korvane/**)", "Edit(.korvane/**)",
                                                    "Read(.korvane-worktrees/**)", "Edit(.korvane-worktrees/**)"};

constexpr std::array<std::string_view, 11> kTier3 = {
    "Bash(git add:*)",          "Bash(git commit:*)",       "Bash(git push:*)",           "Bash(git fetch:*)",
    "Bash(git checkout:-b*)",   "Bash(git checkout:*)",     "Bash(git worktree:add*)",    "Bash(git worktree:list*)",
    "Bash(git worktree:prune)", "Bash(git worktree:move*)", "Bash(git worktree:remove:*)"};

constexpr std::array<std::string_view, 18> kDeny = {"Bash(rm:*)",
                                                    "Bash(git reset --hard:*)",
                                                    "Bash(git reset:--hard*)",
                                                    "Bash(git push:--force*)",
                                                    "Bash(git push:-f*)",
                                                    "Bash(git push --force-with-lease:*)",
                                                    "Bash(git branch:-D*)",
                                                    "Bash(git branch:--delete*)",
                                                    "Bash(git clean:-f*)",
                                                    "Bash(git clean:-d*)",
                                                    "Bash(git checkout:--force*)",
                                                    "Bash(git worktree:remove --force*)",
                                                    "Bash(sudo:*)",
                                                    "Bash(curl:*)",
                                                    "Bash(wget:*)",
                                                    "Bash(brew:*)",
                                                    "Bash(claude)",
                                                    "Bash(claude:*)"};

bool is_string(const json& entry, std::string_view text) {
  return entry.is_string() && entry.get_ref<const std::string&>() == text;
}

bool holds_string(const json& list, std::string_view text) {
  return std::any_of(list.begin(), list.end(), [&](const json& entry) { return is_string(entry, text); });
}

template <std::size_t N>
bool in_list(const std::array<std::string_view, N>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

bool is_managed(std::string_view text) {
  return in_list(kTier1, text) || in_list(kTier2, text) || in_list(kTier3, text);
}

std::vector<std::string_view> selected_rules(const PermissionTiers& tiers) {
  std::vector<std::string_view> selected;
  if (tiers.tier1_read_inspections) selected.insert(selected.end(), kTier1.begin(), kTier1.end());
  if (tiers.tier2_scoped_filesystem) selected.insert(selected.end(), kTier2.begin(), kTier2.end());
  if (tiers.tier3_workflow_writes) selected.insert(selected.end(), kTier3.begin(), kTier3.end());
  return selected;
}

// Member `key` of `parent`, inserted as `fresh` when missing; null when it has another type.
json* member_of_type(json& parent, const std::string& key, json fresh) {
  auto found = parent.find(key);
  if (found == parent.end()) return &(parent[key] = std::move(fresh));
  return found->type() == fresh.type() ? &*found : nullptr;
}

void merge_allow(json& allow, const std::vector<std::string_view>& selected) {
  json kept = json::array();
  for (auto& entry : allow) {
    if (is_stale_mcp_rule(entry)) continue;
    if (entry.is_string()) {
      const auto& text = entry.get_ref<const std::string&>();
      if (is_managed(text) && std::find(selected.begin(), selected.end(), text) == selected.end()) continue;
    }
    kept.push_back(std::move(entry));
  }
  for (std::string_view rule : selected) {
    if (!holds_string(kept, rule)) kept.push_back(std::string(rule));
  }
  if (!holds_string(kept, kMcpAllowRule)) kept.push_back(std::string(kMcpAllowRule));
  allow = std::move(kept);
}

Result<void> create_claude_folder(const fs::path& root) {
  std::error_code error;
  fs::create_directories(root / ".claude", error);
  if (error) return fail("Failed to create .claude/: " + io_error_text(error));
  return {};
}

}  // namespace

PermissionTierRules get_permission_tier_rules() { return {kTier1, kTier2, kTier3, kDeny}; }

Result<void> apply_claude_permission_rules(const fs::path& project_root, const PermissionTiers& tiers) {
  KORVANE_TRY(create_claude_folder(project_root));
  const fs::path file = project_root / ".claude" / "settings.json";
  json document = KORVANE_TRY(load_settings_object(file, "settings.json", EmptySettingsText::is_empty_object));
  json* permissions = member_of_type(document, "permissions", json::object());
  if (!permissions) return fail("permissions is not an object");
  json* allow = member_of_type(*permissions, "allow", json::array());
  if (!allow) return fail("permissions.allow is not an array");
  json* deny = member_of_type(*permissions, "deny", json::array());
  if (!deny) return fail("permissions.deny is not an array");
  merge_allow(*allow, selected_rules(tiers));
  for (std::string_view rule : kDeny) {
    if (!holds_string(*deny, rule)) deny->push_back(std::string(rule));
  }
  KORVANE_TRY(write_settings_document(file, document, "settings.json"));
  if (auto swept = sweep_local_agent_settings(project_root); !swept) {
    std::cerr << "Warning: Failed to sweep stale korvane entries from .claude/settings.local.json: " << swept.error()
              << '\n';
  }
  return {};
}

Result<void> apply_configured_permission_rules(const fs::path& project_root) {
  return apply_claude_permission_rules(project_root, configured_permission_tiers(project_root / ".korvane"));
}

Result<void> sweep_local_agent_settings(const fs::path& project_root) {
  constexpr std::string_view name = "settings.local.json";
  const fs::path file = project_root / ".claude" / "settings.local.json";
  auto text = KORVANE_TRY(read_settings_text(file, name));
  if (!text) return {};
  json document = KORVANE_TRY(parse_settings_text(*text, name, EmptySettingsText::is_parse_error));
  if (!document.is_object()) return {};
  auto permissions = document.find("permissions");
  if (permissions == document.end() || !permissions->is_object()) return {};
  auto allow = permissions->find("allow");
  if (allow == permissions->end() || !allow->is_array()) return {};
  const auto before = allow->size();
  json kept = json::array();
  for (auto& entry : *allow) {
    if (!is_stale_mcp_rule(entry)) kept.push_back(std::move(entry));
  }
  if (kept.size() == before) return {};
  *allow = std::move(kept);
  return write_settings_document(file, document, name);
}

Result<void> accept_claude_trust_dialog(const fs::path& home, const fs::path& project_path) {
  constexpr std::string_view name = "~/.claude.json";
  const fs::path file = home / ".claude.json";
  json document = KORVANE_TRY(load_settings_object(file, name, EmptySettingsText::is_empty_object));
  json* projects = member_of_type(document, "projects", json::object());
  if (!projects) return fail("~/.claude.json projects is not an object");
  const std::string key = sanitize_utf8(project_path.string());
  json* entry = member_of_type(*projects, key, json::object());
  if (!entry) return fail("~/.claude.json projects entry is not an object");
  (*entry)["hasTrustDialogAccepted"] = true;
  return write_settings_document(file, document, name);
}

}  // namespace korvane::config
