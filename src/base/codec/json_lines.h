// JSON-lines files (append-only logs): one JSON value per line. Blank lines and lines that
// do not hold exactly one JSON value are skipped, so a torn or hand-damaged line never
// hides the others.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "base/codec/codec_error.h"

namespace korvane::codec {

// Told about each skipped line: its number (from 1) and why it did not read.
using SkippedLine = std::function<void(std::size_t line_number, const CodecError& error)>;

// The non-blank lines, without their line break (a final "\r" is left to the reader, which
// takes it as white space), each with its number from 1.
struct JsonLine {
  std::size_t number;
  std::string_view text;
};
std::vector<JsonLine> json_lines_of(std::string_view text);

// The values of the lines that parse, in file order.
std::vector<nlohmann::json> parse_json_lines(std::string_view text, const SkippedLine& skipped = {});

// The whole file as text (no link followed, at most the log size limit); a missing
// file reads as empty. Other failures:
// "Failed to read <name>: <cause>".
Result<std::string> read_json_lines_text(const std::filesystem::path& file);

// read_json_lines_text, then parse_json_lines.
Result<std::vector<nlohmann::json>> read_json_lines(const std::filesystem::path& file, const SkippedLine& skipped = {});

}  // namespace korvane::codec
