// The hook request: standard input read whole, parsed as one JSON value, and the
// members the guards read from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace korvane::guards {

// All of standard input up to its end; none when it cannot be read.
std::optional<std::string> read_standard_input();

// The request parsed strictly as one JSON value; none when it is not valid JSON.
std::optional<nlohmann::json> parse_hook_request(std::string_view text);

// The text member `key` of a JSON object; none for a non-object, a missing member or a non-text.
const std::string* text_member(const nlohmann::json& object, std::string_view key);

// The path a write tool is about to write: `file_path` of Write, Edit and MultiEdit,
// `notebook_path` of NotebookEdit; none for other tools or a missing, non-text or empty path.
std::optional<std::string> hook_write_path(const nlohmann::json& request);

}  // namespace korvane::guards
