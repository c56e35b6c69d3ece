// Stops at the first byte that is not an ASCII digit; overflow is refused, not wrapped.
#include "base/leading_digits.h"

#include <limits>

namespace korvane {

std::optional<std::uint32_t> take_leading_digits(std::string_view text) {
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace korvane
