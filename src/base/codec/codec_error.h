// Errors of the record codec: where a read failed, the fixed message grammar and the
// words that describe a value that was found where another kind was expected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::codec {

struct Pos {
  std::uint32_t line;    // from 1
  std::uint32_t column;  // in bytes from the start of the line
};

struct CodecError {
  std::string message;
  std::optional<Pos> pos;  // only on errors from text
  std::string path;        // field path of the failing value ("stages.scope.status"), for logs
  // The message, with " at line L column C" when a position is known.
  std::string text() const;
};

template <class T>
using CodecResult = std::expected<T, CodecError>;

inline std::unexpected<CodecError> codec_fail(CodecError error) {
  return std::unexpected<CodecError>(std::move(error));
}

// A value found where another kind was expected, as the messages word it.
struct Found {
  enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Sequence, Map };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
  std::string string_value;

  static Found null() { return {}; }
  static Found of_bool(bool b);
  static Found of_unsigned(std::uint64_t u);
  static Found of_signed(std::int64_t i);
  static Found of_float(double f);
  static Found of_string(std::string_view s);
  static Found sequence();
  static Found map();

  // "null", "boolean `true`", "integer `-7`", "floating point `1000.0`", `string "a\"b"`,
  // "sequence", "map".
  std::string describe() const;
};

std::string invalid_type(const Found& found, std::string_view what);
std::string invalid_value(const Found& found, std::string_view what);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
// "invalid length 2, expected struct BuilderIdentity with 7 elements"
std::string invalid_length(std::size_t index, std::string_view name, std::size_t fields);
// "invalid length 5, expected fewer elements in array"
std::string fewer_elements(std::size_t length);
// "unknown variant `x`, expected one of `a`, `b`, `c`" / "expected `a` or `b`"
std::string unknown_variant(std::string_view found, std::span<const std::string_view> names);
// The one rule of every source where an enumeration is expected: a value that is
// neither its name as a string nor an object of one name and the value null
// (another kind, or an object of any other size): "invalid type: <found>,
// expected string or map".
std::string not_a_variant(const Found& found);
// "data did not match any variant of untagged enum <Name>"
std::string untagged(std::string_view name);

// "struct <Name>", the expected-kind words of a record.
std::string struct_words(std::string_view name);

// Syntax messages of the text reader.
namespace syntax {
inline constexpr std::string_view kEofValue = "EOF while parsing a value";
inline constexpr std::string_view kEofObject = "EOF while parsing an object";
inline constexpr std::string_view kEofList = "EOF while parsing a list";
inline constexpr std::string_view kEofString = "EOF while parsing a string";
inline constexpr std::string_view kExpectedValue = "expected value";
inline constexpr std::string_view kExpectedIdent = "expected ident";
inline constexpr std::string_view kExpectedColon = "expected `:`";
inline constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
inline constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
inline constexpr std::string_view kTrailingComma = "trailing comma";
inline constexpr std::string_view kTrailingCharacters = "trailing characters";
inline constexpr std::string_view kKeyMustBeString = "key must be a string";
inline constexpr std::string_view kInvalidNumber = "invalid number";
inline constexpr std::string_view kNumberOutOfRange = "number out of range";
inline constexpr std::string_view kInvalidEscape = "invalid escape";
inline constexpr std::string_view kInvalidUnicode = "invalid unicode code point";
inline constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
inline constexpr std::string_view kRecursionLimit = "recursion limit exceeded";
}  // namespace syntax

}  // namespace korvane::codec

namespace korvane {
using codec::CodecError;
using codec::CodecResult;
using codec::Pos;
}  // namespace korvane
