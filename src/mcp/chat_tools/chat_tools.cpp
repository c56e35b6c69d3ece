// The chat and build tools' rows of the dispatcher's table.
#include "mcp/chat_tools/chat_tools.h"

namespace korvane::mcp {

void add_chat_tools(ToolTable& table) {
  add_session_title_tools(table);
  add_record_insight_tool(table);
}

}  // namespace korvane::mcp
