// Golden-table helpers: read a record from text and from a parsed value tree, and give its
// compact written form or the reader's message, so one table row checks both paths.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "base/codec/json_parse.h"
#include "base/codec/record.h"

namespace korvane::records::golden {

inline constexpr const char* kSame = "";      // value path: the text message without position
inline constexpr const char* kSkip = "skip";  // value path not comparable (syntax, duplicates)

struct Case {
  std::string input;
  std::string expected;  // compact written form, or the error text
  std::string value_expected = kSame;
};

template <class T>
std::string read_text(std::string_view input) {
  auto record = codec::from_text<T>(input);
  return record ? codec::to_compact(*record) : record.error().text();
}

template <class T>
std::string read_value(std::string_view input) {
  auto tree = codec::parse_json(input);
  if (!tree) return "unparsable: " + tree.error().text();
  auto record = codec::from_value<T>(*tree);
  return record ? codec::to_compact(*record) : record.error().text();
}

inline std::string without_position(const std::string& text) {
  const auto at = text.rfind(" at line ");
  return at == std::string::npos ? text : text.substr(0, at);
}

template <class T>
void run_cases(std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(read_text<T>(c.input), c.expected);
    if (c.value_expected == kSkip) continue;
    const std::string expected_value = c.value_expected.empty() ? without_position(c.expected) : c.value_expected;
    EXPECT_EQ(read_value<T>(c.input), expected_value);
  }
}

}  // namespace korvane::records::golden
