// A real repository with a bare origin, opened as the project of a fresh
// application state, and the application's own dispatcher over it: tool calls
// start on its blocking pool as the server starts them, with the task's lock.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/asio.h"

#include "mcp/raw_http.h"
#include "mcp/tools/app_dispatcher.h"
#include "mcp/wiring/app_mcp_dispatcher.h"
#include "records/task_state/state_json.h"
#include "store/state/async_runtime.h"
#include "commands/tasks/closing/closing_fixture.h"

namespace korvane::mcp::testing {

namespace fs = std::filesystem;
using closing::testing::kTaskId;
using nlohmann::json;
using worktree::testing::read_text;
using worktree::testing::write_text;

inline constexpr std::string_view kTask = kTaskId;

// The text of a one-item result, or "error: " and the failure text.
inline std::string text_of(const ToolOutcome& outcome) {
  if (!outcome) return "error: " + outcome.error();
  if (outcome->size() != 1 || !outcome->front().text) return "<not one text item>";
  return *outcome->front().text;
}

class TaskToolsTest : public closing::testing::ClosingTest {
 protected:
  void SetUp() override {
    ClosingTest::SetUp();
    runtime_ = std::make_unique<AsyncRuntime>(AsyncRuntime::Threads{2, 4});
    dispatcher_ = app_mcp_dispatcher(app_);
  }
  void TearDown() override {
    runtime_->stop();
    ClosingTest::TearDown();
  }

  // One call as the server makes it, answered on the blocking pool.
  ToolOutcome call(std::string name, json arguments, Caller caller = orchestrator()) {
    auto answer = std::make_shared<std::promise<ToolOutcome>>();
    auto arrival = answer->get_future();
    ToolCall tool{std::move(name), std::move(arguments), std::move(caller)};
    boost::asio::post(runtime_->blocking_pool(), [this, tool = std::move(tool), answer]() mutable {
      dispatcher_->call_tool(std::move(tool), *runtime_,
                             [answer](ToolOutcome outcome) { answer->set_value(std::move(outcome)); });
    });
    if (arrival.wait_for(kPatience) != std::future_status::ready) return fail("(no answer in time)");
    return arrival.get();
  }
  std::string call_text(std::string name, json arguments, Caller caller = orchestrator()) {
    return text_of(call(std::move(name), std::move(arguments), std::move(caller)));
  }

  static Caller orchestrator() {
    Caller caller;
    caller.access.access = Access::orchestrator;
    return caller;
  }

  // A task of `stage` at phase 0 of 3, task.md holding `body` after its front matter (not committed).
  void write_task_with(std::string_view stage, std::string_view body, std::string_view mode = "null") {
    auto task = base_state("active", stage);
    task.phase = 0;
    task.total_phases = 3;
    write_task(task, false);
    write_text(folder() / "task.md", "---\nkorvane:\n  id: " + std::string(kTask) +
                                         "\n  type: task\n  status: active\n  stage: " + std::string(stage) +
                                         "\n  phase: 0\n  total_phases: 3\n  mode: " + std::string(mode) + "\n---\n\n" +
                                         std::string(body));
  }

  std::unique_ptr<AsyncRuntime> runtime_;
  std::shared_ptr<McpDispatcher> dispatcher_;
};

}  // namespace korvane::mcp::testing
