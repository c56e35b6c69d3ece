// The length of the run of bytes a JSON string holds as they are: printable ASCII other
// than `"` and `\`. The reader and the writer both stop only at the bytes after it (a
// quote, an escape, a control or the first byte of a multi-byte character), so the run
// is found eight bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace korvane::codec {

inline std::size_t json_plain_run(const char* begin, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const char* p = begin;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    // Each term is nonzero exactly when some byte of the word is of its kind: below
    // 0x20, a quote, a backslash, or 0x80 and above.
    const std::uint64_t control = (word - kOnes * 0x20) & ~word;
    const std::uint64_t quote = ((word ^ (kOnes * '"')) - kOnes) & ~(word ^ (kOnes * '"'));
    const std::uint64_t backslash = ((word ^ (kOnes * '\\')) - kOnes) & ~(word ^ (kOnes * '\\'));
    if (((control | quote | backslash) & kHighs) != 0 || (word & kHighs) != 0) break;
    p += 8;
  }
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
    ++p;
  }
  return static_cast<std::size_t>(p - begin);
}

}  // namespace korvane::codec
