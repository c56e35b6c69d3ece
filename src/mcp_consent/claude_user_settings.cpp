// Reading and rewriting the agent CLI's user settings. A rewrite goes through
// a temporary file renamed over the real one (a torn settings file would lose
// the builder's settings), onto the file a link points at, with its mode kept.
#include "mcp_consent/claude_user_settings.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/utf8.h"
#include "codec/json_emit.h"
#include "codec/json_parse.h"

namespace korvane::mcp_consent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

enum class EmptyText { is_empty_object, is_parse_error };

fs::path settings_file(const fs::path& folder) { return folder / ".claude" / "settings.json"; }

// The file's text; none when it does not exist.
Result<std::optional<std::string>> read_text(const fs::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return std::optional<std::string>();
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("Failed to read settings.json: " + io_error_text(errno));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("Failed to read settings.json: " + io_error_text(errno));
  return std::optional<std::string>(std::move(text));
}

Result<json> parse_text(const std::string& text, EmptyText empty) {
  if (empty == EmptyText::is_empty_object && trim_white_space(text).empty()) return json::object();
  auto parsed = parse_json(text);
  if (!parsed) return fail("Failed to parse settings.json: " + parsed.error().text());
  return std::move(*parsed);
}

// The settings document for a rewrite: a missing file is `{}`; the root must be an object.
Result<json> load_for_rewrite(const fs::path& file, EmptyText empty) {
  auto text = KORVANE_TRY(read_text(file));
  json document = text ? KORVANE_TRY(parse_text(*text, empty)) : json::object();
  if (!document.is_object()) return fail("settings.json root is not an object");
  return document;
}

Result<void> create_claude_folder(const fs::path& folder) {
  const fs::path claude = folder / ".claude";
  std::error_code error;
  fs::create_directories(claude, error);
  if (error) return fail("Failed to create " + claude.string() + ": " + io_error_text(error));
  return {};
}

Result<void> write_document(const fs::path& file, const json& document) {
  const std::string text = to_pretty_json(document);
  fs::path target = file;
  std::error_code error;
  if (fs::is_symlink(file, error)) {
    auto resolved = fs::canonical(file, error);
    if (!error) target = resolved;
  }
  mode_t mode = kPublicFileMode;
  struct stat status {};
  if (::stat(target.c_str(), &status) == 0) mode = status.st_mode & 07777;
  if (auto written = try_write_file_atomic(target, text, mode); !written) {
    return fail("Failed to write settings.json: " + io_error_text(written.error().error_number));
  }
  return {};
}

bool is_stale_form(const json& entry) {
  if (!entry.is_string()) return false;
  const auto& text = entry.get_ref<const std::string&>();
  return text == kMcpWildcardRule || text.starts_with("mcp__korvane__korvane_");
}

bool is_rule(const json& entry, std::string_view rule) {
  return entry.is_string() && entry.get_ref<const std::string&>() == rule;
}

}  // namespace

Result<bool> mcp_allow_rule_present(const fs::path& folder, std::string_view rule) {
  auto text = KORVANE_TRY(read_text(settings_file(folder)));
  if (!text) return false;
  const json document = KORVANE_TRY(parse_text(*text, EmptyText::is_parse_error));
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
  json document = KORVANE_TRY(load_for_rewrite(file, EmptyText::is_parse_error));
  json& permissions = document["permissions"];
  if (permissions.is_null()) permissions = json::object();
  if (!permissions.is_object()) return fail("permissions is not an object");
  json& allow = permissions["allow"];
  if (allow.is_null()) allow = json::array();
  if (!allow.is_array()) return fail("permissions.allow is not an array");
  json kept = json::array();
  bool present = false;
  for (auto& entry : allow) {
    if (is_stale_form(entry)) continue;
    present = present || is_rule(entry, kMcpAllowRule);
    kept.push_back(std::move(entry));
  }
  if (!present) kept.push_back(std::string(kMcpAllowRule));
  allow = std::move(kept);
  return write_document(file, document);
}

Result<void> remove_mcp_allow_rule(const fs::path& folder) {
  const fs::path file = settings_file(folder);
  auto text = KORVANE_TRY(read_text(file));
  if (!text) return {};
  json document = KORVANE_TRY(parse_text(*text, EmptyText::is_parse_error));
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
  json document = KORVANE_TRY(load_for_rewrite(file, EmptyText::is_empty_object));
  document["skipDangerousModePermissionPrompt"] = true;
  return write_document(file, document);
}

}  // namespace korvane::mcp_consent
