// What tools/list gives a caller: the whole catalogue to the orchestrating client,
// and to an agent session the agent tools with only its own stage's context tool.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/rpc/caller.h"
#include "mcp/rpc/protocol_records.h"

namespace korvane::mcp {

// The entries of `catalogue` that an agent sees, in catalogue order: the agent
// tools, of the context tools only `allowed_context_tool` (none: no context tool).
std::vector<McpToolDefinition> filter_agent_tools(std::vector<McpToolDefinition> catalogue,
                                                  std::optional<std::string_view> allowed_context_tool);

// The listing for `caller`, from a freshly built catalogue: all 73 entries for a
// non-agent, 50 for an agent whose stage has a context tool, 49 otherwise.
std::vector<McpToolDefinition> list_tools_for(const Caller& caller);

// tools/list's result text for `caller`, written once per kind of caller (the
// orchestrating client; an agent by the one context tool its stage sees) and kept
// for the life of the program, since the catalogue is part of it.
std::shared_ptr<const std::string> kept_tools_list_text(const Caller& caller);

}  // namespace korvane::mcp
