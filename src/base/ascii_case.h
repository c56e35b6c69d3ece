// ASCII lower- and upper-casing: A-Z only, every other byte (UTF-8 sequences too) kept,
// whatever locale the process has set.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text);

constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ascii_upper(std::string_view text);

}  // namespace korvane
