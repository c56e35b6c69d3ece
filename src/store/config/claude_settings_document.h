// One JSON settings file of the agent CLI, read whole and rewritten whole: every member this
// program does not touch survives, and a rewrite never leaves a torn file behind.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/read_text_file.h"
#include "base/result.h"

namespace korvane::config {

// How a file holding only white space is taken.
enum class EmptySettingsText { is_empty_object, is_parse_error };

// The file's text; none when it does not exist. `name` is the file as messages show it
// ("settings.json"): "Failed to read <name>: …". A project's settings come from its
// repository, so a link there is refused; the builder's own settings follow theirs.
Result<std::optional<std::string>> read_settings_text(const std::filesystem::path& file, std::string_view name,
                                                      FileLinks links = FileLinks::refused);

// "Failed to parse <name>: …" with the parser's message.
Result<nlohmann::json> parse_settings_text(const std::string& text, std::string_view name, EmptySettingsText empty);

// The document for a rewrite: a missing file is `{}`; "<name> root is not an object".
Result<nlohmann::json> load_settings_object(const std::filesystem::path& file, std::string_view name,
                                            EmptySettingsText empty, FileLinks links = FileLinks::refused);

// Pretty-printed with members sorted by key, through a temporary file renamed over the one
// a link points at, keeping its mode. "Failed to serialize <name>: …", "Failed to write <name>: …".
Result<void> write_settings_document(const std::filesystem::path& file, const nlohmann::json& document,
                                     std::string_view name);

// Entries of an allow list that grant this program's MCP tools in a form no longer used:
// the wildcard "mcp__korvane__*" and the per-tool "mcp__korvane__korvane_<tool>".
bool is_stale_mcp_rule(const nlohmann::json& entry);

}  // namespace korvane::config
