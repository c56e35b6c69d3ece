// Reading and rewriting the agent CLI's user settings. A rewrite goes through
// a temporary file renamed over the real one (a torn settings file would lose
// the builder's settings), onto the file a link points at, with its mode kept.
#include "agents/mcp_consent/claude_user_settings.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/utf8.h"
#include "base/codec/json_emit.h"
#include "base/codec/json_parse.h"
#include "store/config/claude_settings_document.h"

namespace korvane::mcp_consent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using config::EmptySettingsText;
constexpr std::string_view kSettingsName = "settings.json";

fs::path settings_file(const fs::path& folder) { return folder / ".claude" / "settings.json"; }

Result<std::optional<std::string>> read_text(const fs::path& file) {
  return config::read_settings_text(file, kSettingsName, FileLinks::followed);
}

Result<json> parse_text(const std::string& text, EmptySettingsText empty) {
  return config::parse_settings_text(text, kSettingsName, empty);
}

Result<json> load_for_rewrite(const fs::path& file, EmptySettingsText empty) {
  return config::load_settings_object(file, kSettingsName, empty, FileLinks::followed);
}

Result<void> create_claude_folder(const fs::path& folder) {
  const fs::path claude = folder / ".claude";
  std::error_code error;
  fs::create_directories(claude, error);
  if (error) return fail("Failed to create " + claude.string() + ": " + io_error_text(error));
  return {};
}

Result<void> write_document(const fs::path& file, const json& document) {
  return config::write_settings_document(file, document, kSettingsName);
}

bool is_stale_form(const json& entry) { return config::is_stale_mcp_rule(entry); }

bool is_rule(const json& entry, std::string_view rule) {
  return entry.is_string() && entry.get_ref<const std::string&>() == rule;
}

}  // namespace

Result<bool> mcp_allow_rule_present(const fs::path& folder, std::string_view rule) {
  auto text = KORVANE_TRY(read_text(settings_file(folder)));
  if (!text) return false;
  const json document = KORVANE_TRY(parse_text(*text, EmptySettingsText::is_parse_error));
  if (!document.is_object()) return false;
  auto permissions = document.find("permissions");
  if (permissions == document.end() || !permissions->is_object()) return false;
  auto allow = permissions->find("allow");
  if (allow == permissions->end() || !allow->is_array()) return false;
  for (const auto& entry : *allow) {
    if (is_rule(entry, rule)) return true;
  }
  return false;
}

Result<void> add_mcp_allow_rule(const fs::path& folder) {
  KORVANE_TRY(create_claude_folder(folder));
  const fs::path file = settings_file(folder);
  json document = KORVANE_TRY(load_for_rewrite(file, EmptySettingsText::is_parse_error));
  json& permissions = document["permissions"];
  if (permissions.is_null()) permissions = json::object();
  if (!permissions.is_object()) return fail("permissions is not an object");
  json& allow = permissions["allow"];
  if (allow.is_null()) allow = json::array();
  if (!allow.is_array()) return fail("permissions.allow is not an array");
  // Every rule already there is the builder's to keep, the older forms of ours too.
  bool present = false;
  for (const auto& entry : allow) present = present || is_rule(entry, kMcpAllowRule);
  if (!present) allow.push_back(std::string(kMcpAllowRule));
  return write_document(file, document);
}

Result<void> remove_mcp_allow_rule(const fs::path& folder) {
  const fs::path file = settings_file(folder);
  auto text = KORVANE_TRY(read_text(file));
  if (!text) return {};
  json document = KORVANE_TRY(parse_text(*text, EmptySettingsText::is_parse_error));
  if (!document.is_object()) return fail("settings.json root is not an object");
  auto permissions = document.find("permissions");
  if (permissions == document.end()) return {};
  if (!permissions->is_object()) return fail("permissions is not an object");
  if (auto allow = permissions->find("allow"); allow != permissions->end()) {
    if (!allow->is_array()) return fail("permissions.allow is not an array");
    json kept = json::array();
    for (auto& entry : *allow) {
      if (!is_stale_form(entry) && !is_rule(entry, kMcpAllowRule)) kept.push_back(std::move(entry));
    }
    if (kept.empty()) {
      permissions->erase("allow");
    } else {
      *allow = std::move(kept);
    }
  }
  if (permissions->empty()) document.erase("permissions");
  return write_document(file, document);
}

Result<void> ensure_skip_dangerous_mode_prompt(const fs::path& folder) {
  KORVANE_TRY(create_claude_folder(folder));
  const fs::path file = settings_file(folder);
  json document = KORVANE_TRY(load_for_rewrite(file, EmptySettingsText::is_empty_object));
  document["skipDangerousModePermissionPrompt"] = true;
  return write_document(file, document);
}

}  // namespace korvane::mcp_consent
