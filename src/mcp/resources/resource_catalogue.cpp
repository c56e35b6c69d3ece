// The catalogue's exact entries.
#include "mcp/resources/resource_catalogue.h"

namespace korvane::mcp {

// Builds the list from fixed text on each call without looking at the open project, so an entry
// does not mean its file exists. The URIs must agree with the forms read_mcp_resource accepts: an
// entry added here can be read only once it has a branch there.
std::vector<McpResource> list_mcp_resources() {
  return {
      {"korvane://tasks/{id}", "Task document", "Full task.md content for a specific task", "text/markdown"},
      {"korvane://tasks/{id}/architecture", "Task architecture", "Architecture artifacts for a specific task",
       "text/markdown"},
      {"korvane://tasks/{id}/design", "Task design", "Design artifacts for a specific task", "text/markdown"},
      {"korvane://config", "Project configuration",
       "config.yaml contents when available, otherwise project path and status", "application/json"},
      {"korvane://design-system", "Design system",
       "Design tokens and guidelines from .korvane/design-system/design-tokens.json", "application/json"},
      {"korvane://repo-profile", "Repository profile",
       "Detected project files: package.json, Cargo.toml, tsconfig.json", "application/json"},
  };
}

}  // namespace korvane::mcp
