// One broken rule of an agent submission, and the single refusal text in which a
// tool reports every violation of a submission to the agent.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace korvane::validators {

struct RuleViolation {
  std::string code;     // fixed per rule, lower-case snake_case
  std::string message;  // what is wrong, naming the position and the offending value
  std::string hint;     // how to fix it
  bool operator==(const RuleViolation&) const = default;
};

// Empty: the submission passes. Otherwise in the order the rules ran.
using Violations = std::vector<RuleViolation>;

// One object per violation with the keys "code", "hint", "message".
nlohmann::json violations_to_json(const Violations& violations);

// "ERR_TASKMD_STRUCTURE: " + the compact JSON array + two line feeds + per
// violation "- {message} ({code})" and "  Hint: {hint}", each ending in a line feed.
std::string format_taskmd_violations(const Violations& violations);

}  // namespace korvane::validators
