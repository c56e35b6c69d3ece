// Splitting text into its lines: at line feeds, a carriage return before one dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Every line, the last one also when empty ("a\n" gives "a" and ""); views into `text`.
std::vector<std::string_view> split_lines(std::string_view text);

// The texts with `separator` between each two.
std::string join_texts(const std::vector<std::string>& texts, std::string_view separator);

}  // namespace korvane
