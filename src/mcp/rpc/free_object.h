// Results assembled as free JSON objects write their members in ascending byte
// order of their names, at every level; records inside them keep their own order.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvane::mcp {

// A free object whose values may hold records (already in their ordered form).
inline nlohmann::ordered_json free_object(std::vector<std::pair<std::string, nlohmann::ordered_json>> members) {
  std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (auto& [name, value] : members) out[name] = std::move(value);
  return out;
}

// A free value without records: `json` keeps its objects sorted by name already.
inline nlohmann::ordered_json free_value(const nlohmann::json& value) { return nlohmann::ordered_json(value); }

}  // namespace korvane::mcp
