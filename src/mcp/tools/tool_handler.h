// What the tool-call dispatcher's table holds: the ordinary handlers, which run
// to their end on a blocking-pool thread, the few tools that wait (on the
// builder's answer or an outside program) and answer later, and the answers a
// read tool keeps, given without the pool.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/rpc/caller.h"
#include "mcp/rpc/dispatcher.h"
#include "platform/shell.h"

namespace korvane {
class AsyncRuntime;
}

namespace korvane::mcp {

// Why a call that needs the application state could not run.
inline constexpr std::string_view kNoApplicationState = "Application state is not available";

// One item of type "text": the result of almost every tool.
inline std::vector<McpContent> tool_text_result(std::string text) { return {McpContent::of_text(std::move(text))}; }

// An ordinary handler: the application handle and the call's arguments (an
// object, or any other value, which then holds no arguments).
using ToolHandler = std::function<ToolOutcome(const platform::AppHandlePtr& app, const nlohmann::json& arguments)>;

// A tool that waits: answers `done` exactly once, from any thread, and gives
// up when `caller.abandoned` fires. It must not hold the calling thread while
// it waits; `runtime` runs its timers and continuations.
struct WaitingToolCall {
  platform::AppHandlePtr app;
  nlohmann::json arguments;
  Caller caller;
  AsyncRuntime* runtime = nullptr;
};
using WaitingToolHandler = std::function<void(WaitingToolCall call, ToolDone done)>;

// A read tool's answer from what the process keeps in memory, asked on one of the
// server's own threads before the call goes to the pool: none when it would have to
// read a file or wait, and the ordinary handler then answers.
using KeptAnswer =
    std::function<std::optional<ToolOutcome>(const platform::AppHandlePtr& app, const nlohmann::json& arguments)>;

// One row of the dispatcher's table: exactly one of `handler` and `waiting` is
// set; `kept` only beside a handler, which gives the same answer.
struct ToolEntry {
  ToolHandler handler;
  WaitingToolHandler waiting;
  KeptAnswer kept;
};
using ToolTable = std::unordered_map<std::string, ToolEntry, std::hash<std::string>, std::equal_to<>>;

}  // namespace korvane::mcp
