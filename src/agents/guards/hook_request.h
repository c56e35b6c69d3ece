// The hook request: standard input read whole, checked as one JSON value, and the
// members the guards read from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace korvane::guards {

// All of standard input up to its end; none when it cannot be read.
std::optional<std::string> read_standard_input();

// The members the guards judge, read from text that must be one strict JSON value: the
// text members of the request object and of its object `tool_input`. Every other member
// is checked and skipped without a nesting limit, so no depth can hide the tool or its
// path. A value other than an object gives null; none when the text is not valid JSON.
std::optional<nlohmann::json> parse_hook_request(std::string_view text);

// The text member `key` of a JSON object; none for a non-object, a missing member or a non-text.
const std::string* text_member(const nlohmann::json& object, std::string_view key);

// The path a write tool is about to write: `file_path` of Write, Edit and MultiEdit,
// `notebook_path` of NotebookEdit; none for other tools or a missing, non-text or empty path.
std::optional<std::string> hook_write_path(const nlohmann::json& request);

}  // namespace korvane::guards
