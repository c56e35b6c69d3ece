// A bare pipe would end the cell early and shift the rest of the row.
#include "mcp/tools/markdown_cells.h"

namespace korvane::mcp {

std::string escape_table_pipes(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '|') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace korvane::mcp
