// JsonTextSource: the strict pull reader over the whole text of one JSON document.
// Strict RFC 8259: only space, tab, line feed and carriage return as white space, strict
// UTF-8 in strings (paired surrogate escapes only), nesting limited to 127 levels.
// Errors carry the line (from 1) and byte column of where reading stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/codec/codec_error.h"
#include "base/codec/record_source.h"

namespace korvane::codec {

class JsonTextSource {
 public:
  struct Options {
    // Errors without a position, and the value-tree rules where text and value reading
    // differ (enumerations, surplus array elements): for argument text that the caller
    // would otherwise have parsed into a value tree first.
    bool value_rules = false;
    // Levels already open around this text (for a piece cut out of a larger document).
    int outer_depth = 0;
  };

  explicit JsonTextSource(std::string_view text) : JsonTextSource(text, Options{}) {}
  JsonTextSource(std::string_view text, Options options);

  struct Cursor {
    bool first = true;
    std::size_t count = 0;  // keys or elements met so far
  };

  bool is_text() const { return !value_rules_; }
  bool keeps_key_order() const { return true; }

  CodecResult<Kind> peek();
  CodecResult<bool> take_null();
  CodecResult<bool> read_bool(std::string_view what);
  CodecResult<Number> read_number(std::string_view what);
  CodecResult<void> read_string(std::string& out, std::string_view what);
  CodecResult<nlohmann::json> read_free();
  CodecResult<nlohmann::ordered_json> read_unknown();
  CodecResult<std::size_t> read_variant(std::span<const std::string_view> names);

  CodecResult<Kind> enter(unsigned accept, std::string_view what, Cursor& cursor);
  // The next key of an open object (valid until the next call), none at its end.
  CodecResult<std::optional<std::string_view>> next_key(Cursor& cursor);
  CodecResult<void> colon();
  // Skips one well-formed value; its nesting does not count against the limit.
  CodecResult<void> skip();
  CodecResult<void> leave_object(Cursor& cursor);
  CodecError object_error(Cursor& cursor, std::string message);
  CodecResult<bool> next_element(Cursor& cursor);
  CodecResult<void> leave_array(Cursor& cursor);
  CodecResult<void> leave_record_array(Cursor& cursor);
  CodecError array_error(Cursor& cursor, std::string message);
  CodecError error(std::string message);

  // Only white space may follow the value: "trailing characters" otherwise.
  CodecResult<void> finish();

  // Byte offset of the next unread byte.
  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }

 private:
  bool skip_white_space();  // false at the end of the text
  CodecError error_at(const char* at, std::string_view message) const;
  CodecError peek_error(std::string_view message) const;  // at the byte that stands next
  CodecError here_error(std::string_view message) const;  // just after the last byte read
  CodecResult<void> ident(std::string_view rest);
  CodecResult<Number> number(bool negative);
  CodecResult<std::string_view> string_body(std::string& buffer);
  CodecResult<void> escape(std::string& buffer);
  CodecResult<std::uint32_t> hex4();
  CodecError invalid_type_here(std::string_view what);
  CodecResult<void> enter_level();
  CodecResult<nlohmann::json> value();
  CodecResult<void> end_of_object();
  CodecResult<void> end_of_array();
  CodecResult<std::size_t> read_variant_value_rules(std::span<const std::string_view> names);

  const char* begin_;
  const char* p_;
  const char* end_;
  int remaining_depth_;
  bool value_rules_;
  std::string key_buffer_;
};

}  // namespace korvane::codec
