// The report carries the violations twice: as JSON for tools that parse it and
// as lines for the agent that reads it.
#include "pipeline/validators/rule_violation.h"

#include <nlohmann/json.hpp>

#include "base/error_prefixes.h"

namespace korvane::validators {

nlohmann::json violations_to_json(const Violations& violations) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& violation : violations)
    list.push_back({{"code", violation.code}, {"message", violation.message}, {"hint", violation.hint}});
  return list;
}

std::string format_taskmd_violations(const Violations& violations) {
  std::string text = error_prefix::with_prefix(error_prefix::kTaskMdStructure, "");
  // Plain json keeps object keys in byte order: "code", "hint", "message".
  text += violations_to_json(violations).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text += "\n\n";
  for (const auto& violation : violations) {
    text += "- " + violation.message + " (" + violation.code + ")\n";
    text += "  Hint: " + violation.hint + "\n";
  }
  return text;
}

}  // namespace korvane::validators
