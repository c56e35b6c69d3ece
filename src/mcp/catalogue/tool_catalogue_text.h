// The catalogue's JSON text exactly as kept in tool_catalogue.json, embedded into
// the program at build time (the generated source defines it).
#pragma once

#include <string_view>

namespace korvane::mcp {

std::string_view tool_catalogue_json();

}  // namespace korvane::mcp
