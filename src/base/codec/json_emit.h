// Writing free JSON values as text: compact (no white space) or pretty (two spaces,
// ": ", no final line break); floats in their shortest form with a fraction or exponent,
// non-finite as null; `json` objects in byte order of keys, `ordered_json` as inserted.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace korvane::codec {

std::string to_compact_json(const nlohmann::json& value);
std::string to_pretty_json(const nlohmann::json& value);
std::string to_compact_json(const nlohmann::ordered_json& value);
std::string to_pretty_json(const nlohmann::ordered_json& value);

}  // namespace korvane::codec

namespace korvane {
using codec::to_compact_json;
using codec::to_pretty_json;
}  // namespace korvane
