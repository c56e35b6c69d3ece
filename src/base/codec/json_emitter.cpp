// The JSON writer: string escaping, number forms and the two layouts.
#include "base/codec/json_emitter.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "base/codec/json_plain_run.h"
#include "base/codec/float_text.h"

namespace korvane::codec {
namespace {

// Builds JSON text in one growing string, driven step by step: begin_object, then key and one
// value for each member, then end_object, with arrays alike but without keys. A stack of open
// containers tells before_value and key whether a comma is due and, in the pretty layout, how far
// to indent. write_free walks a finished tree through these same public steps, so a free value and
// a hand-driven one get the same commas, escapes and number forms.
const char kEscapeHexDigits[] = "0123456789abcdef";

void append_escaped_valid(std::string& out, std::string_view text, bool& clean) {
  const char* p = text.data();
  const char* end = p + text.size();
  // Marks the first byte not yet copied. Plain bytes and valid multi-byte characters are only
  // stepped over, then copied in one append when an escape or the end is reached.
  const char* run = p;
  while (p < end) {
    p += json_plain_run(p, end);
    if (p == end) break;
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x80) {
      const auto decoded = decode_utf8_char(text, static_cast<std::size_t>(p - text.data()));
      if (decoded) {
        p += decoded->length;
        continue;
      }
      // The output now holds a partial text, which the caller must drop when it sees clean as
      // false.
      out.append(run, p);
      clean = false;
      return;
    }
    out.append(run, p);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += kEscapeHexDigits[c >> 4];
        out += kEscapeHexDigits[c & 0xF];
    }
    ++p;
    run = p;
  }
  out.append(run, p);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  // Taken after the opening quote, so the resize below drops the failed attempt but keeps the
  // quote and what was written before it.
  const std::size_t mark = out.size();
  bool clean = true;
  append_escaped_valid(out, text, clean);
  if (!clean) {
    // Rare: start over on the repaired text.
    out.resize(mark);
    const std::string repaired = sanitize_utf8(text);
    append_escaped_valid(out, repaired, clean);
  }
  out += '"';
}

void JsonEmitter::new_line() {
  out_ += '\n';
  // The depth is that of the stack at this moment, so callers push or pop before they call.
  out_.append(levels_.size() * 2, ' ');
}

void JsonEmitter::before_value() {
  // A value in an object follows its key, which has already placed the comma, and a top-level
  // value needs none.
  if (levels_.empty() || !levels_.back().array) return;
  Level& level = levels_.back();
  if (!level.empty) out_ += ',';
  level.empty = false;
  if (pretty_) new_line();
}

void JsonEmitter::begin_object() {
  before_value();
  out_ += '{';
  levels_.push_back({false, true});
}

void JsonEmitter::key(std::string_view name) {
  Level& level = levels_.back();
  if (!level.empty) out_ += ',';
  level.empty = false;
  if (pretty_) new_line();
  append_json_string(out_, name);
  out_ += pretty_ ? ": " : ":";
}

void JsonEmitter::end_object() {
  const bool empty = levels_.back().empty;
  // Popped before the line break, so the bracket lines up with the line that opened it. An empty
  // object stays {} on one line.
  levels_.pop_back();
  if (pretty_ && !empty) new_line();
  out_ += '}';
}

void JsonEmitter::begin_array() {
  before_value();
  out_ += '[';
  levels_.push_back({true, true});
}

void JsonEmitter::end_array() {
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  if (pretty_ && !empty) new_line();
  out_ += ']';
}

void JsonEmitter::null() {
  before_value();
  out_ += "null";
}

void JsonEmitter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonEmitter::integer(std::int64_t value) {
  before_value();
  // Enough for the longest case, the 20 characters of -9223372036854775808.
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

void JsonEmitter::unsigned_integer(std::uint64_t value) {
  before_value();
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

void JsonEmitter::floating(double value) {
  before_value();
  append_float(out_, value);
}

void JsonEmitter::string(std::string_view text) {
  before_value();
  append_json_string(out_, text);
}

template <class J>
void JsonEmitter::write_free(const J& value) {
  using value_t = nlohmann::detail::value_t;
  switch (value.type()) {
    case value_t::null:
    case value_t::discarded: null(); return;
    case value_t::boolean: boolean(value.template get<bool>()); return;
    case value_t::number_integer: integer(value.template get<std::int64_t>()); return;
    // Kept apart from the signed case, as values above INT64_MAX would not survive a signed read.
    case value_t::number_unsigned: unsigned_integer(value.template get<std::uint64_t>()); return;
    case value_t::number_float: floating(value.template get<double>()); return;
    case value_t::string: string(value.template get_ref<const std::string&>()); return;
    case value_t::array:
      begin_array();
      for (const auto& item : value) write_free(item);
      end_array();
      return;
    case value_t::object:
      begin_object();
      for (auto it = value.begin(); it != value.end(); ++it) {
        key(it.key());
        write_free(it.value());
      }
      end_object();
      return;
    case value_t::binary:
      // JSON has no binary type, so the bytes become an array of numbers: 0x01 0xff gives [1,255]
      // in the compact layout.
      begin_array();
      for (const auto byte : value.get_binary()) unsigned_integer(byte);
      end_array();
      return;
  }
}

void JsonEmitter::value(const nlohmann::json& value) { write_free(value); }

void JsonEmitter::value(const nlohmann::ordered_json& value) { write_free(value); }

}  // namespace korvane::codec
