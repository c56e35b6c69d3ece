// The pull interface every record reader is written against. The JSON text reader, the
// reader of parsed values and (later) the YAML tree reader implement it, so one reading
// algorithm per record serves every input and gives the same messages everywhere.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/codec/codec_error.h"

namespace korvane::codec {

// Kind of the value that stands next.
enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object, Other };

// Which compound kinds a reader accepts where it calls enter().
enum Accept : unsigned { kAcceptObject = 1, kAcceptArray = 2 };

// A number as the input held it: integers that fit 64 bits stay integers.
struct Number {
  enum class Type : std::uint8_t { Unsigned, Signed, Float };
  Type type = Type::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;

  Found found() const {
    switch (type) {
      case Type::Unsigned: return Found::of_unsigned(u);
      case Type::Signed: return Found::of_signed(i);
      case Type::Float: break;
    }
    return Found::of_float(f);
  }
};

// Requirements on a source. `Cursor` is the state of one open object or array.
//
// Each read_* call reads the value that stands next or fails with "invalid type: <found>,
// expected <what>". error() makes an error positioned where the source stands (text
// sources) so that range checks done after a read point just past the value.
template <class S>
concept RecordSource = requires(S& s, typename S::Cursor& cursor, std::string& text, std::string_view what,
                                std::string message, std::span<const std::string_view> names) {
  typename S::Cursor;
  { s.is_text() } -> std::same_as<bool>;
  // Whether an object's keys come in the order they were written (text), or in an
  // order of the source's own (a value tree's byte order).
  { s.keeps_key_order() } -> std::same_as<bool>;
  { s.peek() } -> std::same_as<CodecResult<Kind>>;
  { s.take_null() } -> std::same_as<CodecResult<bool>>;
  { s.read_bool(what) } -> std::same_as<CodecResult<bool>>;
  { s.read_number(what) } -> std::same_as<CodecResult<Number>>;
  { s.read_string(text, what) } -> std::same_as<CodecResult<void>>;
  { s.read_free() } -> std::same_as<CodecResult<nlohmann::json>>;
  // A member the record does not know, with its objects' members in the order they came.
  { s.read_unknown() } -> std::same_as<CodecResult<nlohmann::ordered_json>>;
  // An enumeration member by name (string or single-key object form): index into names.
  { s.read_variant(names) } -> std::same_as<CodecResult<std::size_t>>;
  // Opens an object or array (as `accept` allows) and returns which one it was.
  { s.enter(kAcceptObject, what, cursor) } -> std::same_as<CodecResult<Kind>>;
  { s.next_key(cursor) } -> std::same_as<CodecResult<std::optional<std::string_view>>>;
  { s.colon() } -> std::same_as<CodecResult<void>>;
  { s.skip() } -> std::same_as<CodecResult<void>>;
  { s.leave_object(cursor) } -> std::same_as<CodecResult<void>>;
  { s.object_error(cursor, message) } -> std::same_as<CodecError>;
  { s.next_element(cursor) } -> std::same_as<CodecResult<bool>>;
  { s.leave_array(cursor) } -> std::same_as<CodecResult<void>>;
  { s.leave_record_array(cursor) } -> std::same_as<CodecResult<void>>;
  { s.array_error(cursor, message) } -> std::same_as<CodecError>;
  { s.error(message) } -> std::same_as<CodecError>;
};

}  // namespace korvane::codec
