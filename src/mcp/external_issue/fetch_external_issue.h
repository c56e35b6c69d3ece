// korvane_fetch_external_issue, a row of the dispatcher's table: reads an issue
// of GitHub, GitLab, Jira or Linear through the tracker's own CLI with the
// builder's credentials. What the CLI printed, or why it could not run, comes
// back as an ordinary text telling the agent to ask the builder instead.
#pragma once

#include <chrono>

#include "mcp/tools/tool_handler.h"

namespace korvane::mcp {

struct ExternalIssueLimits {
  std::chrono::milliseconds fetch{std::chrono::seconds(30)};
};

inline constexpr std::string_view kOptionLikeIssueId = "Invalid source_id: an issue id must not begin with \"-\"";

void add_external_issue_tool(ToolTable& table, ExternalIssueLimits limits = {});

WaitingToolHandler fetch_external_issue_tool(ExternalIssueLimits limits);

}  // namespace korvane::mcp
