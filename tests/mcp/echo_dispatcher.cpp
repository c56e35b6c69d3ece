// The echo answers of the test dispatcher.
#include "echo_dispatcher.h"

#include "base/codec/json_emit.h"
#include "mcp/rpc/empty_dispatcher.h"

namespace korvane::mcp::testing {
namespace {

// Answers a tool call with a value built from the call itself, so that a test can compare what the
// server passed on with what it sent. call_tool notes the name under the mutex, then picks a
// branch by that name and hands the result to the callback before it returns. calls() copies the
// notes under the same mutex, so a test thread may ask while the server is still at work.
std::string access_name(Access access) {
  switch (access) {
    case Access::read_only: return "read_only";
    case Access::orchestrator: return "orchestrator";
    case Access::agent: return "agent";
  }
  return "?";
}

}  // namespace

std::vector<McpToolDefinition> EchoDispatcher::list_tools(const Caller& caller) {
  std::vector<McpToolDefinition> tools{
      {"korvane_echo",
       "Echoes the call",
       {{"type", "object"}, {"properties", nlohmann::json::object()}},
       McpToolAnnotations{true}},
      {"korvane_fail", "Always fails", {{"type", "object"}}, std::nullopt},
  };
  // Drops the last entry, korvane_fail, so an agent is shown only korvane_echo. The order of the
  // list matters: a tool added at the end would become the hidden one.
  if (caller.is_agent) tools.pop_back();
  return tools;
}

void EchoDispatcher::call_tool(ToolCall call, AsyncRuntime&, ToolDone done) {
  {
    // The inner block frees the lock before `done` runs. A callback that asked for calls() would
    // otherwise lock the same non-recursive mutex twice.
    std::lock_guard held(mutex_);
    calls_.push_back(call.name);
  }
  if (call.name == "echo") {
    nlohmann::json echo = {{"name", call.name},
                           {"arguments", call.arguments},
                           {"is_agent", call.caller.is_agent},
                           {"stage", call.caller.stage ? nlohmann::json(*call.caller.stage) : nlohmann::json()},
                           {"access", access_name(call.caller.access.access)}};
    if (call.caller.access.agent && call.caller.access.agent->task_id)
      echo["task_id"] = *call.caller.access.agent->task_id;
    return done(std::vector<McpContent>{McpContent::of_text(to_compact_json(echo))});
  }
  if (call.name == "fail") return done(fail(std::string("boom")));
  if (call.name == "raw") {
    // A missing `text` gives an empty string; one that is present has to be a JSON string, because
    // get throws for other types.
    std::string text = call.arguments.is_object() && call.arguments.contains("text")
                           ? call.arguments["text"].get<std::string>()
                           : std::string();
    // The presence of the key is enough, whatever its value. The bytes FF and FE occur in no valid
    // UTF-8 text, so the server receives a result it can't emit unchanged as JSON.
    if (call.arguments.contains("invalid_utf8")) text += "\xff\xfe";
    return done(std::vector<McpContent>{McpContent::of_text(text)});
  }
  done(fail(tool_not_implemented(call.name)));
}

std::vector<McpResource> EchoDispatcher::list_resources() {
  return {{"korvane://x", "X", "A resource", "text/markdown"}};
}

Result<McpContent> EchoDispatcher::read_resource(std::string_view uri, const Caller&) {
  if (uri == "korvane://x") return McpContent{"text", "# X", std::nullopt, "text/markdown"};
  return fail("Unknown resource URI: " + std::string(uri));
}

std::vector<std::string> EchoDispatcher::calls() const {
  std::lock_guard held(mutex_);
  return calls_;
}

}  // namespace korvane::mcp::testing
