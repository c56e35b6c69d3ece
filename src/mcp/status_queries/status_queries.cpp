// The status query tools' rows and the documents' text form.
#include "mcp/status_queries/status_queries.h"

#include <memory>

#include <nlohmann/json.hpp>

namespace korvane::mcp {

// Binds both tool names to their handlers. Calls to the project handler share one KeptTaskCount
// through a shared pointer, which also keeps the lambda copyable although the struct holds a
// mutex.
void add_status_query_tools(ToolTable& table) {
  table["korvane_get_stage_status"].handler = get_stage_status;
  table["korvane_get_project_status"].handler =
      [kept = std::make_shared<KeptTaskCount>()](const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
        return get_project_status(*kept, app, arguments);
      };
}

std::string status_document_text(const nlohmann::json& document) {
  return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace korvane::mcp
