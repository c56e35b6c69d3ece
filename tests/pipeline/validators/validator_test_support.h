// Violations as "code: message" lines, so a table states a whole result in one value.
#pragma once

#include <string>
#include <vector>

#include "pipeline/validators/rule_violation.h"

namespace korvane::validators {

inline std::vector<std::string> code_messages(const Violations& violations) {
  std::vector<std::string> lines;
  for (const auto& v : violations) lines.push_back(v.code + ": " + v.message);
  return lines;
}

}  // namespace korvane::validators
