// Reading the decimal number that starts a text, as headings and names carry them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane {

// The ASCII digits at the start read as a number; none when there are none or
// the number exceeds 32 bits.
std::optional<std::uint32_t> take_leading_digits(std::string_view text);

}  // namespace korvane
