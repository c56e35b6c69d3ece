// Line splitting: line feeds, carriage returns before them, and the last line.
#include "base/text_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

TEST(TextLines, SplitsAtLineFeedsAndKeepsTheLastLine) {
  const std::pair<std::string_view, std::vector<std::string_view>> cases[] = {
      {"", {""}}, {"a", {"a"}}, {"a\n", {"a", ""}}, {"a\r\nb\r\n\r\nc", {"a", "b", "", "c"}}, {"a\rb\n", {"a\rb", ""}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(split_lines(text), lines) << std::string(text);
}

}  // namespace
}  // namespace korvane
