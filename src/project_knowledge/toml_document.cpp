// A cursor over the text; each value kind has one reader. Redefining a key is
// refused as TOML requires, so a broken manifest reads as "no manifest".
#include "project_knowledge/toml_document.h"

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/utf8.h"

namespace korvane::project_knowledge {
namespace {

using nlohmann::json;

// Reads TOML text into one JSON object in a single forward pass. All readers share the cursor
// `pos_`: each starts on the first character of its piece and, on success, leaves the cursor just
// behind it. The main loop takes one header or key/value pair per round; a header picks the table
// that the following pairs fill. A failure travels up unchanged through every caller and ends the
// read, so no partial document is returned. An instance serves one read, since the cursor is never
// set back to the start.
class TomlReader {
 public:
  // Only a view is kept, so the text must outlive the reader. The resulting JSON owns copies of
  // its strings.
  explicit TomlReader(std::string_view text) : text_(text) {}

  Result<json> read() {
    json root = json::object();
    // Points into `root`. Appending to an array of tables may move its earlier elements, but that
    // happens only in read_header, whose result replaces this pointer before the next pair is
    // stored.
    json* table = &root;
    while (true) {
      skip_blank_lines();
      if (at_end()) return root;
      if (peek() == '[') {
        auto header = read_header(root);
        if (!header) return fail(header.error());
        table = *header;
      } else {
        auto pair = read_key_value(*table);
        if (!pair) return fail(pair.error());
      }
      // Holds for headers and pairs alike: `a = 1 b = 2` is refused because something other than a
      // comment follows the value.
      if (auto end = end_of_line(); !end) return fail(end.error());
    }
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  // Past the end this gives '\0', which matches no character the scanning loops accept, so they
  // stop there without a bounds check of their own.
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  bool starts_with(std::string_view token) const { return text_.substr(pos_).starts_with(token); }

  std::string error(std::string_view reason) const {
    std::size_t line = 1;
    // The line is counted up to the cursor, so a duplicate key is reported where its value ends.
    // The size test matters because an escape cut off by the end of the text leaves the cursor one
    // past the end.
    for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) line += text_[i] == '\n';
    return std::string(reason) + " at line " + std::to_string(line);
  }

  void skip_spaces() {
    while (peek() == ' ' || peek() == '\t') ++pos_;
  }
  // Stops in front of the line break, which end_of_line still has to see.
  void skip_comment() {
    if (peek() != '#') return;
    while (!at_end() && peek() != '\n') ++pos_;
  }
  void skip_blank_lines() {
    for (;;) {
      skip_spaces();
      skip_comment();
      if (peek() == '\r') ++pos_;
      if (peek() != '\n') return;
      ++pos_;
    }
  }
  // Inside arrays line breaks and comments are white space.
  void skip_array_space() {
    for (;;) {
      skip_spaces();
      skip_comment();
      if (peek() == '\r' || peek() == '\n') {
        ++pos_;
        continue;
      }
      return;
    }
  }
  Result<void> end_of_line() {
    skip_spaces();
    skip_comment();
    if (peek() == '\r') ++pos_;
    if (at_end()) return {};
    if (peek() != '\n') return fail(error("expected the end of the line"));
    ++pos_;
    return {};
  }

  static bool bare_key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  }

  // Dots split only outside quotes: `a . "b.c"` gives the two keys `a` and `b.c`. On success there
  // is at least one key, which callers rely on for `back()` and `size() - 1`, and blanks behind
  // the last key are already skipped.
  Result<std::vector<std::string>> read_key_path() {
    std::vector<std::string> path;
    for (;;) {
      skip_spaces();
      if (peek() == '"' || peek() == '\'') {
        auto text = read_single_line_string();
        if (!text) return fail(text.error());
        path.push_back(std::move(*text));
      } else {
        const std::size_t start = pos_;
        while (bare_key_char(peek())) ++pos_;
        if (start == pos_) return fail(error("expected a key"));
        path.emplace_back(text_.substr(start, pos_ - start));
      }
      skip_spaces();
      if (peek() != '.') return path;
      ++pos_;
    }
  }

  // The table a dotted path leads to, creating missing ones; the last element
  // of an array of tables stands for the array.
  Result<json*> descend(json& from, const std::vector<std::string>& keys, std::size_t count) {
    json* node = &from;
    for (std::size_t i = 0; i < count; ++i) {
      // Indexing a missing key inserts null. read_value never produces null, so a null here means
      // the key is new and may become a table.
      json& next = (*node)[keys[i]];
      if (next.is_null()) next = json::object();
      // After `[[a]]`, a header `[a.b]` puts `b` into the latest element of `a`.
      if (next.is_array() && !next.empty() && next.back().is_object()) {
        node = &next.back();
      } else if (next.is_object()) {
        node = &next;
      } else {
        return fail(error("key \"" + keys[i] + "\" is not a table"));
      }
    }
    return node;
  }

  Result<json*> read_header(json& root) {
    const bool array_of_tables = starts_with("[[");
    pos_ += array_of_tables ? 2 : 1;
    auto keys = read_key_path();
    if (!keys) return fail(keys.error());
    if (array_of_tables ? !starts_with("]]") : peek() != ']') return fail(error("unclosed table header"));
    pos_ += array_of_tables ? 2 : 1;
    // Leads to the parent only; the last key is handled below because its rules depend on the kind
    // of header.
    auto parent = descend(root, *keys, keys->size() - 1);
    if (!parent) return fail(parent.error());
    json& slot = (**parent)[keys->back()];
    if (array_of_tables) {
      if (slot.is_null()) slot = json::array();
      if (!slot.is_array()) return fail(error("key \"" + keys->back() + "\" is not an array of tables"));
      slot.push_back(json::object());
      return &slot.back();
    }
    if (slot.is_null()) slot = json::object();
    if (!slot.is_object()) return fail(error("key \"" + keys->back() + "\" is not a table"));
    return &slot;
  }

  Result<void> read_key_value(json& table) {
    auto keys = read_key_path();
    if (!keys) return fail(keys.error());
    if (peek() != '=') return fail(error("expected '='"));
    ++pos_;
    skip_spaces();
    auto value = read_value();
    if (!value) return fail(value.error());
    auto parent = descend(table, *keys, keys->size() - 1);
    if (!parent) return fail(parent.error());
    if ((*parent)->contains(keys->back())) return fail(error("key \"" + keys->back() + "\" defined twice"));
    (**parent)[keys->back()] = std::move(*value);
    return {};
  }

  Result<json> read_value() {
    const char c = peek();
    if (c == '"' || c == '\'') {
      // Three quotes must be looked for first, or the opening of a multi-line string would read as
      // an empty string followed by a stray quote.
      auto text = starts_with("\"\"\"") || starts_with("'''") ? read_multi_line_string() : read_single_line_string();
      if (!text) return fail(text.error());
      return json(std::move(*text));
    }
    if (c == '[') return read_array();
    if (c == '{') return read_inline_table();
    const std::size_t start = pos_;
    const auto bare_end = [this] {
      return at_end() || peek() == ',' || peek() == ']' || peek() == '}' || peek() == '\n' || peek() == '\r' ||
             peek() == '#' || peek() == ' ' || peek() == '\t';
    };
    while (!bare_end()) ++pos_;
    // A local date and its time may be parted by one space: 1979-05-27 07:32:00.
    if (pos_ - start == 10 && text_[start + 4] == '-' && peek() == ' ' && peek(1) >= '0' && peek(1) <= '9') {
      // `1979-05-27` is ten characters with '-' at index 4. Requiring a digit behind the space
      // keeps `1979-05-27 # note` a plain date, while `1979-05-27 07:32:00` becomes one token
      // including its space.
      ++pos_;
      while (!bare_end()) ++pos_;
    }
    std::string_view token = text_.substr(start, pos_ - start);
    if (token.empty()) return fail(error("expected a value"));
    if (token == "true") return json(true);
    if (token == "false") return json(false);
    // Numbers and dates stay as written: `port = 8080` yields the string "8080", so whoever uses
    // the result has to convert it.
    return json(std::string(token));
  }

  Result<json> read_array() {
    ++pos_;
    json array = json::array();
    for (;;) {
      skip_array_space();
      // Checked at the start of each round, so it ends an empty array and also one with a trailing
      // comma, as in `[1, 2, ]`.
      if (peek() == ']') {
        ++pos_;
        return array;
      }
      auto element = read_value();
      if (!element) return fail(element.error());
      array.push_back(std::move(*element));
      skip_array_space();
      if (peek() == ',') {
        ++pos_;
      } else if (peek() != ']') {
        return fail(error("expected ',' or ']'"));
      }
    }
  }

  Result<json> read_inline_table() {
    ++pos_;
    json table = json::object();
    skip_spaces();
    if (peek() == '}') {
      ++pos_;
      return table;
    }
    // Only blanks and tabs are skipped between pairs, so a line break here is an error. After a
    // comma another key is required: `{a = 1, }` fails with "expected a key".
    for (;;) {
      if (auto pair = read_key_value(table); !pair) return fail(pair.error());
      skip_spaces();
      if (peek() == '}') {
        ++pos_;
        return table;
      }
      if (peek() != ',') return fail(error("expected ',' or '}'"));
      ++pos_;
      skip_spaces();
    }
  }

  Result<void> read_escape(std::string& out) {
    // Entered with the cursor on the backslash; this steps over it.
    ++pos_;
    const char c = peek();
    ++pos_;
    switch (c) {
      case 'b': out += '\b'; return {};
      case 't': out += '\t'; return {};
      case 'n': out += '\n'; return {};
      case 'f': out += '\f'; return {};
      case 'r': out += '\r'; return {};
      case '"': out += '"'; return {};
      case '\\': out += '\\'; return {};
      case 'u':
      case 'U': {
        const std::size_t digits = c == 'u' ? 4 : 8;
        // The loop below indexes the text directly, so the digits must be known to exist first.
        if (pos_ + digits > text_.size()) return fail(error("short unicode escape"));
        std::uint32_t code = 0;
        for (std::size_t i = 0; i < digits; ++i) {
          const char h = text_[pos_ + i];
          code <<= 4;
          if (h >= '0' && h <= '9') code |= static_cast<std::uint32_t>(h - '0');
          else if (h >= 'a' && h <= 'f') code |= static_cast<std::uint32_t>(h - 'a' + 10);
          else if (h >= 'A' && h <= 'F') code |= static_cast<std::uint32_t>(h - 'A' + 10);
          else return fail(error("bad unicode escape"));
        }
        pos_ += digits;
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return fail(error("bad unicode escape"));
        append_utf8(out, static_cast<char32_t>(code));
        return {};
      }
      default: return fail(error("bad escape"));
    }
  }

  Result<std::string> read_single_line_string() {
    const char quote = peek();
    ++pos_;
    std::string out;
    for (;;) {
      if (at_end() || peek() == '\n') return fail(error("unclosed string"));
      const char c = peek();
      if (c == quote) {
        ++pos_;
        return out;
      }
      // In single quotes a backslash is ordinary text: 'C:\new' keeps all six characters.
      if (c == '\\' && quote == '"') {
        if (auto escaped = read_escape(out); !escaped) return fail(escaped.error());
        continue;
      }
      out += c;
      ++pos_;
    }
  }

  Result<std::string> read_multi_line_string() {
    const char quote = peek();
    const std::string delimiter(3, quote);
    pos_ += 3;
    if (peek() == '\r') ++pos_;
    if (peek() == '\n') ++pos_;  // a line break right after the opening is dropped
    std::string out;
    for (;;) {
      if (at_end()) return fail(error("unclosed string"));
      if (starts_with(delimiter)) {
        // Up to two quotes right before the closing three belong to the content.
        std::size_t run = 0;
        while (peek(run) == quote) ++run;
        // The delimiter just matched, so `run` is at least 3 and the subtraction cannot wrap.
        // Three quotes add none and advance 3; five add two and advance 5. With more, the cursor
        // stops after five and the rest is left to the caller.
        out.append(std::min<std::size_t>(run - 3, 2), quote);
        pos_ += std::min<std::size_t>(run, 5);
        return out;
      }
      const char c = peek();
      if (c == '\\' && quote == '"') {
        // A backslash at a line end joins the lines.
        std::size_t after = pos_ + 1;
        while (after < text_.size() && (text_[after] == ' ' || text_[after] == '\t')) ++after;
        // A backslash followed by blanks and then other text is not a join; it falls through to
        // read_escape, which refuses it.
        if (after < text_.size() && (text_[after] == '\n' || text_[after] == '\r')) {
          // Skips blank lines and the next line's indentation too, so `a \` followed by an
          // indented `b` gives `a b`.
          pos_ = after;
          while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
          continue;
        }
        if (auto escaped = read_escape(out); !escaped) return fail(escaped.error());
        continue;
      }
      out += c;
      ++pos_;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

Result<nlohmann::json> parse_toml(std::string_view text) { return TomlReader(text).read(); }

}  // namespace korvane::project_knowledge
