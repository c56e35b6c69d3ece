// toml++ reads the text; this file only turns its tree into the JSON shape the
// scanner walks. Redefining a key is refused as TOML requires, so a broken
// manifest reads as "no manifest".
#include "knowledge/project_knowledge/toml_document.h"

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <toml++/toml.h>

namespace korvane::project_knowledge {
namespace {

using nlohmann::json;

// Where each line starts, so a value's source position leads back to its text.
class LineStarts {
 public:
  explicit LineStarts(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') starts_.push_back(i + 1);
    }
  }

  // The bare token that starts at a 1-based line and code-point column, as the
  // manifest wrote it (1_000, 0x1F, a date with a space before its time).
  std::string token_at(const toml::source_position& at) const {
    if (at.line == 0 || at.line > starts_.size() || at.column == 0) return {};
    std::size_t pos = starts_[at.line - 1];
    for (toml::source_index column = 1; column < at.column && pos < text_.size() && text_[pos] != '\n'; ++column) {
      ++pos;  // past the lead byte, then past the continuation bytes of the same code point
      while (pos < text_.size() && (static_cast<unsigned char>(text_[pos]) & 0xC0) == 0x80) ++pos;
    }
    const auto bare_end = [&](std::size_t i) {
      const char c = text_[i];
      return c == ',' || c == ']' || c == '}' || c == '\n' || c == '\r' || c == '#' || c == ' ' || c == '\t';
    };
    const std::size_t start = pos;
    while (pos < text_.size() && !bare_end(pos)) ++pos;
    // A local date and its time may be parted by one space: 1979-05-27 07:32:00.
    if (pos - start == 10 && text_[start + 4] == '-' && pos + 1 < text_.size() && text_[pos] == ' ' &&
        text_[pos + 1] >= '0' && text_[pos + 1] <= '9') {
      ++pos;
      while (pos < text_.size() && !bare_end(pos)) ++pos;
    }
    return std::string(text_.substr(start, pos - start));
  }

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
};

json to_json(const toml::node& node, const LineStarts& lines);

json table_to_json(const toml::table& table, const LineStarts& lines) {
  json object = json::object();
  for (const auto& [key, value] : table) object[std::string(key.str())] = to_json(value, lines);
  return object;
}

// Numbers and dates are kept as their text: the scanner never reads them, and the
// text is what a reader of the manifest would recognise.
json scalar_text(const toml::node& node, const LineStarts& lines) {
  std::string token = lines.token_at(node.source().begin);
  // Every number and date starts with one of these; anything else means the position
  // did not lead back to the value, and the library's own spelling stands in.
  if (!token.empty() && std::string_view("0123456789+-in").find(token.front()) != std::string_view::npos) {
    return json(token);
  }
  std::ostringstream formatted;
  node.visit([&](const auto& value) { formatted << value; });
  return json(formatted.str());
}

json to_json(const toml::node& node, const LineStarts& lines) {
  if (const auto* table = node.as_table()) return table_to_json(*table, lines);
  if (const auto* array = node.as_array()) {
    json out = json::array();
    for (const auto& element : *array) out.push_back(to_json(element, lines));
    return out;
  }
  if (const auto* text = node.as_string()) return json(text->get());
  if (const auto* flag = node.as_boolean()) return json(flag->get());
  return scalar_text(node, lines);
}

}  // namespace

Result<nlohmann::json> parse_toml(std::string_view text) {
  try {
    const toml::table document = toml::parse(text);
    return table_to_json(document, LineStarts(text));
  } catch (const toml::parse_error& error) {
    return fail(std::string(error.description()) + " at line " + std::to_string(error.source().begin.line));
  }
}

}  // namespace korvane::project_knowledge
