// The real dispatcher over a real application state (a temporary project with
// task folders) and a real runtime: calls start on its blocking pool as the
// server starts them. Handlers are test handlers registered under real tool
// names; a Gate holds one inside until the test opens it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/asio.h"

#include "mcp/raw_http.h"  // kPatience, the safety limit of every wait
#include "mcp/tools/app_dispatcher.h"
#include "platform/headless/headless_shell.h"
#include "records/task_state/state_json.h"
#include "store/state/async_mutex.h"
#include "store/state/async_runtime.h"
#include "store/state/state.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::mcp::testing {

using nlohmann::json;

// Polls `done` until it holds or the patience runs out.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds patience = kPatience) {
  const auto limit = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Closed until opened once; a handler waits inside it.
class Gate {
 public:
  void open() {
    std::lock_guard held(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  // False when the patience ran out first.
  bool pass(std::chrono::milliseconds patience = kPatience) {
    std::unique_lock held(mutex_);
    return opened_.wait_for(held, patience, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// What the handlers did, in order: "start <tag>", "end <tag>".
class HandlerLog {
 public:
  void add(std::string line) {
    std::lock_guard held(mutex_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> lines() const {
    std::lock_guard held(mutex_);
    return lines_;
  }
  bool has(const std::string& line) const {
    auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

inline Caller orchestrator_caller() {
  Caller caller;
  caller.access.access = Access::orchestrator;
  return caller;
}

// A session opened with role "agent" under the shared token.
inline Caller agent_caller(std::optional<std::string> stage) {
  Caller caller = orchestrator_caller();
  caller.is_agent = true;
  caller.stage = std::move(stage);
  return caller;
}

// A request with an agent's own token, as the server makes it.
inline Caller bound_agent_caller(agent_tokens::AgentBinding binding) {
  Caller caller;
  caller.is_agent = true;
  caller.stage = binding.stage;
  caller.access.access = Access::agent;
  caller.access.agent = std::move(binding);
  return caller;
}

inline std::string text_of(const ToolOutcome& outcome) {
  if (!outcome) return "error: " + outcome.error();
  if (outcome->empty() || !outcome->front().text) return "(no text)";
  return *outcome->front().text;
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = state::AppState::create();
    ASSERT_TRUE(state_->set_repo_path(project_.path()));
    shell_ = std::make_shared<platform::HeadlessShell>(state_);
    runtime_ = std::make_unique<AsyncRuntime>(AsyncRuntime::Threads{2, 16});
  }
  void TearDown() override {
    for (auto& [tag, gate] : gates_) gate->open();
    runtime_->stop();
  }

  std::shared_ptr<AppDispatcher> make_dispatcher(ToolTable table) {
    return std::make_shared<AppDispatcher>(shell_, std::move(table), AppDispatcherParts{});
  }

  // Starts a call on the blocking pool; the future holds its answer.
  std::future<ToolOutcome> call(const std::shared_ptr<AppDispatcher>& dispatcher, std::string name, json arguments,
                                Caller caller = orchestrator_caller()) {
    auto answer = std::make_shared<std::promise<ToolOutcome>>();
    auto arrival = answer->get_future();
    ToolCall tool{std::move(name), std::move(arguments), std::move(caller)};
    boost::asio::post(runtime_->blocking_pool(), [this, dispatcher, tool = std::move(tool), answer]() mutable {
      dispatcher->call_tool(std::move(tool), *runtime_,
                            [answer](ToolOutcome outcome) { answer->set_value(std::move(outcome)); });
    });
    return arrival;
  }

  ToolOutcome call_now(const std::shared_ptr<AppDispatcher>& dispatcher, std::string name, json arguments,
                       Caller caller = orchestrator_caller()) {
    auto arrival = call(dispatcher, std::move(name), std::move(arguments), std::move(caller));
    if (arrival.wait_for(kPatience) != std::future_status::ready) return fail("(no answer in time)");
    return arrival.get();
  }

  // The gate of `tag`, made on first use.
  std::shared_ptr<Gate> gate(const std::string& tag) {
    std::lock_guard held(gates_mutex_);
    auto& slot = gates_[tag];
    if (!slot) slot = std::make_shared<Gate>();
    return slot;
  }

  // Logs start and end under the call's `tag` and waits in the tag's gate when
  // the call asks for it (`"hold": true`).
  ToolHandler gated_handler() {
    return [this](const platform::AppHandlePtr&, const json& arguments) -> ToolOutcome {
      const std::string tag = arguments.value("tag", "");
      log_.add("start " + tag);
      if (arguments.value("hold", false) && !gate(tag)->pass()) return fail("gate never opened: " + tag);
      log_.add("end " + tag);
      return tool_text_result("done " + tag);
    };
  }

  std::uint32_t write_count() const { return state_->write_calls_in_flight.load(); }

  // True when nobody holds the task's lock (taken and given back at once).
  bool task_lock_free(const std::string& task_id) {
    auto mutex = state_->lock_for_task(task_id);
    return mutex && (*mutex)->try_lock().has_value();
  }

  std::filesystem::path make_task(const std::string& id, const std::string& stage) {
    const auto folder = project_.path() / ".korvane" / "tasks" / id;
    records::StateJson task;
    task.id = id;
    task.status = "active";
    task.stage = stage;
    task.created_at = "2026-01-02T03:04:05Z";
    task.updated_at = "2026-01-02T03:04:05Z";
    support::write_text(folder / "state.json", records::serialize_state_json(task));
    return folder;
  }

  support::TempFolder project_;
  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<platform::HeadlessShell> shell_;
  std::unique_ptr<AsyncRuntime> runtime_;
  HandlerLog log_;
  std::mutex gates_mutex_;
  std::map<std::string, std::shared_ptr<Gate>> gates_;
};

}  // namespace korvane::mcp::testing
