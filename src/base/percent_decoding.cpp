// The one percent-decoder of URL paths and form-encoded queries.
#include "base/percent_decoding.h"

namespace korvane {
namespace {

// Copies the text in one pass from left to right, testing both digits of an escape before
// converting it, so -1 never enters the sum.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view text, PlusSign plus) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plus == PlusSign::space) {
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      // "%2F" gives 2 * 16 + 15 = 47, the byte of "/".
      bytes.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
      // Decoded bytes are not looked at again, so "%2541" ends as "%41".
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  return bytes;
}

}  // namespace korvane
