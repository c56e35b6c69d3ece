// UTF-8 text: strict validation, decoding, white space, trimming and safe cutting.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// Strict UTF-8: no overlong forms, no surrogates (U+D800..U+DFFF), nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

struct DecodedChar {
  char32_t code_point;
  std::size_t length;  // bytes taken, 1..4
};

// The character that starts at `pos`; none at the end or when the bytes there are not strict UTF-8.
std::optional<DecodedChar> decode_utf8_char(std::string_view text, std::size_t pos);

// Every character of the text; none when it is not strict UTF-8.
std::optional<std::u32string> decode_utf8(std::string_view text);

// Appends the UTF-8 form of a scalar value (surrogates and values above U+10FFFF become U+FFFD).
void append_utf8(std::string& out, char32_t code_point);

// The Unicode White_Space property.
bool is_white_space(char32_t code_point);

// The text without White_Space characters at either end; input assumed valid UTF-8.
std::string_view trim_white_space(std::string_view text);

// The text with every maximal invalid subpart replaced by U+FFFD.
std::string sanitize_utf8(std::string_view text);

// The first `max_chars` characters (all of the text when it has fewer).
std::string_view truncate_chars(std::string_view text, std::size_t max_chars);

// The longest start of at most `max_bytes` bytes that does not end inside a character.
std::string_view head_bytes_at_boundary(std::string_view text, std::size_t max_bytes);

// The longest end of at most `max_bytes` bytes that does not begin inside a character.
std::string_view tail_bytes_at_boundary(std::string_view text, std::size_t max_bytes);

}  // namespace korvane
