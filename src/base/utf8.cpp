// Strict UTF-8 decoding (the well-formed byte table of Unicode, chapter 3) and helpers on top.
#include "base/utf8.h"

namespace korvane {
namespace {

// Checks, decodes, trims, repairs and cuts UTF-8 by byte position. scan_char alone decides what is
// well formed; validation, decoding and sanitizing reach it directly or through decode_utf8_char
// and advance by the length it reports. truncate_chars and the two byte-cutting functions do not
// decode: they look only for continuation bytes, so their cuts are sure to fall between whole
// characters only in valid text. The string_view results point into the caller's buffer and must
// not outlive it.
constexpr char32_t kReplacement = 0xFFFD;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed sequence at `pos`, or the length of the maximal
// invalid subpart there (at least 1) with `valid` false.
std::size_t scan_char(std::string_view text, std::size_t pos, bool& valid, char32_t& code_point) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  const std::size_t left = text.size() - pos;
  // Read without a bounds check, so `pos` must be less than text.size().
  const unsigned char lead = bytes[0];
  // `code_point` is written only on the two paths that set `valid`; after a failure it must not be
  // used.
  valid = false;
  if (lead < 0x80) {
    valid = true;
    code_point = lead;
    return 1;
  }
  std::size_t need;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    // A stray continuation byte, C0, C1 or F5..FF starts nothing. Consuming one byte keeps a
    // caller's loop moving.
    return 1;
  }
  // Strips the length marker from the lead: need 2, 3 and 4 give the masks 0x1F, 0x0F and 0x07.
  char32_t value = lead & (0xFF >> (need + 1));
  for (std::size_t i = 1; i < need; ++i) {
    // Cut off by the end of the text: E2 82 alone returns 2, so both bytes count as one invalid
    // subpart.
    if (i >= left) return i;
    const unsigned char byte = bytes[i];
    const bool in_range = i == 1 ? (byte >= low && byte <= high) : is_continuation(byte);
    // The offending byte is not consumed, since it may start a character itself: in E2 41 only E2
    // is invalid and 'A' is read next.
    if (!in_range) return i;
    value = (value << 6) | (byte & 0x3F);
  }
  valid = true;
  code_point = value;
  return need;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  bool valid;
  char32_t code_point;
  for (std::size_t pos = 0; pos < text.size();) {
    // ASCII runs are the common case.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    pos += scan_char(text, pos, valid, code_point);
    if (!valid) return false;
  }
  return true;
}

std::optional<DecodedChar> decode_utf8_char(std::string_view text, std::size_t pos) {
  // A `pos` inside a character also yields nothing, because a continuation byte is no valid lead.
  if (pos >= text.size()) return std::nullopt;
  bool valid;
  char32_t code_point = 0;
  const std::size_t length = scan_char(text, pos, valid, code_point);
  if (!valid) return std::nullopt;
  return DecodedChar{code_point, length};
}

std::optional<std::u32string> decode_utf8(std::string_view text) {
  std::u32string out;
  // A character takes at least one byte, so the byte count is an upper bound for the characters.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto decoded = decode_utf8_char(text, pos);
    if (!decoded) return std::nullopt;
    out.push_back(decoded->code_point);
    pos += decoded->length;
  }
  return out;
}

void append_utf8(std::string& out, char32_t code_point) {
  if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) code_point = kReplacement;
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    // U+20AC shows the split: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto decoded = decode_utf8_char(text, begin);
    if (!decoded || !is_white_space(decoded->code_point)) break;
    begin += decoded->length;
  }
  std::size_t end = text.size();
  // `begin` bounds this walk, so a text of nothing but white space ends as an empty view.
  while (end > begin) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    const auto decoded = decode_utf8_char(text, start);
    // The length check rejects a character that stops short of `end`, as with surplus continuation
    // bytes after it.
    if (!decoded || start + decoded->length != end || !is_white_space(decoded->code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string sanitize_utf8(std::string_view text) {
  std::string out;
  // Only a first estimate: one invalid byte grows to the three bytes of U+FFFD.
  out.reserve(text.size());
  bool valid;
  char32_t code_point;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = scan_char(text, pos, valid, code_point);
    if (valid) {
      out.append(text.substr(pos, length));
    } else {
      append_utf8(out, kReplacement);
    }
    pos += length;
  }
  return out;
}

std::string_view truncate_chars(std::string_view text, std::size_t max_chars) {
  std::size_t pos = 0;
  for (std::size_t count = 0; pos < text.size() && count < max_chars; ++count) {
    // Steps over one lead byte, then its continuation bytes. In "aéb" with max_chars 2, `pos` goes
    // 1, then 3.
    ++pos;
    while (pos < text.size() && is_continuation(static_cast<unsigned char>(text[pos]))) ++pos;
  }
  return text.substr(0, pos);
}

std::string_view head_bytes_at_boundary(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[end] is the first byte left out and exists, as the text is longer than max_bytes. For
  // "aéb" (61 C3 A9 62) and 2, it is A9, so the cut moves back to 1.
  std::size_t end = max_bytes;
  while (end > 0 && is_continuation(static_cast<unsigned char>(text[end]))) --end;
  return text.substr(0, end);
}

std::string_view tail_bytes_at_boundary(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // Moves forward, so the result may be shorter than max_bytes but not longer: "aéb" with 2 starts
  // at A9 and ends up as "b".
  std::size_t begin = text.size() - max_bytes;
  while (begin < text.size() && is_continuation(static_cast<unsigned char>(text[begin]))) ++begin;
  return text.substr(begin);
}

}  // namespace korvane
