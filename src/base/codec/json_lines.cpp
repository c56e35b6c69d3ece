// Splitting, parsing and reading JSON-lines files.
#include "base/codec/json_lines.h"

#include <cerrno>

#include <nlohmann/json.hpp>

#include "base/read_text_file.h"
#include "base/codec/json_parse.h"

namespace korvane::codec {
namespace {

// Cuts a text at its line feeds, drops the blank lines and parses the rest one by one, so a line
// that fails costs just itself and is reported through the callback if one is set. The lines are
// views into the text, which must outlive them, while the parsed values own their data.
bool is_blank(std::string_view line) {
  for (char c : line) {
    if (c != ' ' && c != '\t' && c != '\r') return false;
  }
  return true;
}

}  // namespace

std::vector<JsonLine> json_lines_of(std::string_view text) {
  std::vector<JsonLine> lines;
  std::size_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    ++number;
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (!is_blank(line)) lines.push_back({number, line});
    // After a last line without a break this passes the size and ends the loop; a final line feed
    // adds no extra line.
    start = end + 1;
  }
  return lines;
}

std::vector<nlohmann::json> parse_json_lines(std::string_view text, const SkippedLine& skipped) {
  std::vector<nlohmann::json> values;
  for (const auto& line : json_lines_of(text)) {
    auto value = parse_json(line.text);
    if (value) {
      values.push_back(std::move(*value));
    } else if (skipped) {
      skipped(line.number, value.error());
    }
  }
  return values;
}

Result<std::string> read_json_lines_text(const std::filesystem::path& file) {
  auto text = read_regular_file(file, {.max_bytes = file_limits::log});
  if (text) {
    // Left in place, the mark would make the first line fail to parse.
    drop_byte_order_mark(*text);
    return std::move(*text);
  }
  if (text.error().kind == FileReadFailure::Kind::system && text.error().error_number == ENOENT) return std::string();
  return fail("Failed to read " + file.filename().string() + ": " + text.error().cause);
}

Result<std::vector<nlohmann::json>> read_json_lines(const std::filesystem::path& file, const SkippedLine& skipped) {
  const std::string text = KORVANE_TRY(read_json_lines_text(file));
  return parse_json_lines(text, skipped);
}

}  // namespace korvane::codec
