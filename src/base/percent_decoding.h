// Percent-decoding of URL parts: "%XX" becomes its byte; a "%" without two hex
// digits after it stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

enum class PlusSign { kept, space };  // space: form encoding, where "+" is a blank

std::string percent_decode(std::string_view text, PlusSign plus = PlusSign::kept);

}  // namespace korvane
