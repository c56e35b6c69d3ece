// The backlog tools' rows of the dispatcher's table.
#include "mcp/backlog_tools/backlog_tools.h"

#include <memory>

namespace korvane::mcp {

// Fills in the handlers of the three backlog tools, two of them plain functions and the listing a
// lambda that carries its own cache.
void add_backlog_tools(ToolTable& table) {
  // The shared pointer keeps the cache alive between calls, and copies of the handler share one
  // cache and one mutex.
  table["korvane_list_backlog_candidates"].handler =
      [kept = std::make_shared<KeptCandidates>()](const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
        return list_backlog_candidates(*kept, app, arguments);
      };
  table["korvane_update_backlog_item"].handler = update_backlog_item_tool;
  table["korvane_complete_grooming"].handler = complete_grooming;
}

}  // namespace korvane::mcp
