// Message builders of the record codec.
#include "base/codec/codec_error.h"

#include <charconv>

#include "base/codec/float_text.h"

namespace korvane::codec {
namespace {

void append_number(std::string& out, auto value) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  out.append(buf, end);
}

const char kHex[] = "0123456789abcdef";

// Found strings are quoted the way a debug print quotes them: quote, backslash and the
// common controls escaped by letter, other controls as \u{hex}.
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    unsigned code = 0;
    if (c < 0x20 || c == 0x7F) {
      code = c;
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      code = static_cast<unsigned char>(text[++i]);  // C1 controls
    } else {
      out += static_cast<char>(c);
      continue;
    }
    out += "\\u{";
    if (code >= 0x10) out += kHex[code >> 4];
    out += kHex[code & 0xF];
    out += '}';
  }
  out += '"';
}

}  // namespace

std::string CodecError::text() const {
  if (!pos) return message;
  std::string out = message;
  out += " at line ";
  append_number(out, pos->line);
  out += " column ";
  append_number(out, pos->column);
  return out;
}

Found Found::of_bool(bool b) {
  Found f;
  f.kind = Kind::Bool;
  f.boolean = b;
  return f;
}

Found Found::of_unsigned(std::uint64_t u) {
  Found f;
  f.kind = Kind::Unsigned;
  f.unsigned_value = u;
  return f;
}

Found Found::of_signed(std::int64_t i) {
  Found f;
  f.kind = Kind::Signed;
  f.signed_value = i;
  return f;
}

Found Found::of_float(double d) {
  Found f;
  f.kind = Kind::Float;
  f.float_value = d;
  return f;
}

Found Found::of_string(std::string_view s) {
  Found f;
  f.kind = Kind::String;
  f.string_value = std::string(s);
  return f;
}

Found Found::sequence() {
  Found f;
  f.kind = Kind::Sequence;
  return f;
}

Found Found::map() {
  Found f;
  f.kind = Kind::Map;
  return f;
}

std::string Found::describe() const {
  std::string out;
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return boolean ? "boolean `true`" : "boolean `false`";
    case Kind::Unsigned:
      out = "integer `";
      append_number(out, unsigned_value);
      out += '`';
      return out;
    case Kind::Signed:
      out = "integer `";
      append_number(out, signed_value);
      out += '`';
      return out;
    case Kind::Float:
      out = "floating point `";
      append_float(out, float_value);
      out += '`';
      return out;
    case Kind::String:
      out = "string ";
      append_quoted(out, string_value);
      return out;
    case Kind::Sequence: return "sequence";
    case Kind::Map: return "map";
  }
  return out;
}

std::string invalid_type(const Found& found, std::string_view what) {
  std::string out = "invalid type: ";
  out += found.describe();
  out += ", expected ";
  out += what;
  return out;
}

std::string invalid_value(const Found& found, std::string_view what) {
  std::string out = "invalid value: ";
  out += found.describe();
  out += ", expected ";
  out += what;
  return out;
}

std::string missing_field(std::string_view key) {
  std::string out = "missing field `";
  out += key;
  out += '`';
  return out;
}

std::string duplicate_field(std::string_view key) {
  std::string out = "duplicate field `";
  out += key;
  out += '`';
  return out;
}

std::string invalid_length(std::size_t index, std::string_view name, std::size_t fields) {
  std::string out = "invalid length ";
  append_number(out, index);
  out += ", expected struct ";
  out += name;
  out += " with ";
  append_number(out, fields);
  out += fields == 1 ? " element" : " elements";
  return out;
}

std::string fewer_elements(std::size_t length) {
  std::string out = "invalid length ";
  append_number(out, length);
  out += ", expected fewer elements in array";
  return out;
}

std::string unknown_variant(std::string_view found, std::span<const std::string_view> names) {
  std::string out = "unknown variant `";
  out += found;
  if (names.empty()) {
    out += "`, there are no variants";
    return out;
  }
  out += "`, expected ";
  if (names.size() == 2) {
    out += '`';
    out += names[0];
    out += "` or `";
    out += names[1];
    out += '`';
    return out;
  }
  if (names.size() > 2) out += "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

std::string not_a_variant(const Found& found) { return invalid_type(found, "string or map"); }

std::string untagged(std::string_view name) {
  std::string out = "data did not match any variant of untagged enum ";
  out += name;
  return out;
}

std::string struct_words(std::string_view name) {
  std::string out = "struct ";
  out += name;
  return out;
}

}  // namespace korvane::codec
