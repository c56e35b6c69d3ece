// One gitignore glob compiled for matching slash-separated relative paths:
// "*", "?" and "[...]" never match "/", "**" spans folders where it stands as
// a whole path component, "{a,b}" alternates, "\" escapes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace korvane::gitignore {

class Glob {
 public:
  // Fails with the reason the pattern is not a glob ("unclosed character class; missing ']'").
  static Result<Glob> compile(std::string_view pattern);

  bool matches(std::string_view path) const;

  struct Token {
    enum class Kind {
      literal,
      any_char,
      star,
      match_all,
      recursive_prefix,
      recursive_suffix,
      recursive_middle,
      char_class
    };
    Kind kind = Kind::literal;
    std::string literal;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
  };
  using Sequence = std::vector<Token>;

 private:
  std::vector<Sequence> alternatives_;  // the pattern with its "{...}" groups expanded
};

}  // namespace korvane::gitignore
