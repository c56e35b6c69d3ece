// A reader for the TOML manifests the scanner looks into (Cargo.toml,
// pyproject.toml), as a JSON tree. Numbers and dates are kept as their text;
// the scanner only reads keys and string elements.
#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace korvane::project_knowledge {

// The document as a tree of objects, arrays and strings (booleans as booleans).
// Fails with a short reason and line number on text that is not TOML.
Result<nlohmann::json> parse_toml(std::string_view text);

}  // namespace korvane::project_knowledge
