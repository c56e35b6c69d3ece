// Comparing a presented secret (a bearer token, a window's bridge token) with the
// expected one, so that the time taken tells an attacker nothing about the prefix.
#pragma once

#include <string_view>

namespace korvane {

// Equal length and equal bytes; the time taken does not depend on where they differ.
bool tokens_equal(std::string_view presented, std::string_view expected);

}  // namespace korvane
