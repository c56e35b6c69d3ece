// Reading and atomically rewriting the agent CLI's JSON settings files.
#include "store/config/claude_settings_document.h"
#include "base/read_text_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/utf8.h"
#include "base/codec/json_emit.h"
#include "base/codec/json_parse.h"

namespace korvane::config {

namespace fs = std::filesystem;
using nlohmann::json;

Result<std::optional<std::string>> read_settings_text(const fs::path& file, std::string_view name, FileLinks links) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return std::optional<std::string>();
  auto text = read_text_file(file, {.links = links});
  if (!text) return fail("Failed to read " + std::string(name) + ": " + text.error());
  return std::optional<std::string>(std::move(*text));
}

Result<json> parse_settings_text(const std::string& text, std::string_view name, EmptySettingsText empty) {
  if (empty == EmptySettingsText::is_empty_object && trim_white_space(text).empty()) return json::object();
  auto parsed = parse_json(text);
  if (!parsed) return fail("Failed to parse " + std::string(name) + ": " + parsed.error().text());
  return std::move(*parsed);
}

Result<json> load_settings_object(const fs::path& file, std::string_view name, EmptySettingsText empty,
                                  FileLinks links) {
  auto text = KORVANE_TRY(read_settings_text(file, name, links));
  json document = text ? KORVANE_TRY(parse_settings_text(*text, name, empty)) : json::object();
  if (!document.is_object()) return fail(std::string(name) + " root is not an object");
  return document;
}

Result<void> write_settings_document(const fs::path& file, const json& document, std::string_view name) {
  std::string text;
  try {
    text = to_pretty_json(document);
  } catch (const std::exception& error) {
    return fail("Failed to serialize " + std::string(name) + ": " + error.what());
  }
  // Writing onto the link's target keeps a builder's linked settings file linked.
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
    return fail("Failed to write " + std::string(name) + ": " + io_error_text(written.error().error_number));
  }
  return {};
}

bool is_stale_mcp_rule(const json& entry) {
  if (!entry.is_string()) return false;
  const auto& text = entry.get_ref<const std::string&>();
  return text == "mcp__korvane__*" || text.starts_with("mcp__korvane__korvane_");
}

}  // namespace korvane::config
