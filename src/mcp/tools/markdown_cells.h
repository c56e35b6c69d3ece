// Text that stands in a cell of a markdown table.
#pragma once

#include <string>
#include <string_view>

namespace korvane::mcp {

// Every "|" as "\|"; nothing else is escaped.
std::string escape_table_pipes(std::string_view text);

}  // namespace korvane::mcp
