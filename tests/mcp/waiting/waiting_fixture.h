// A real runtime, a real application state and a headless front end for the
// tools that wait on the builder: the front end records every event and can
// answer one while it is being delivered, before the emit has returned.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/tools/tool_handler.h"
#include "platform/headless/headless_shell.h"
#include "store/state/async_runtime.h"
#include "store/state/state.h"

namespace korvane::mcp::testing {

// A front end whose window answers events as they arrive when told to.
class AnsweringFrontEnd : public platform::HeadlessShell {
 public:
  using Answer = std::function<void(const std::string& event, const nlohmann::json& payload)>;
  using HeadlessShell::HeadlessShell;

  Result<void> emit_to_all(const std::string& event, const std::string& payload_json) override {
    auto sent = HeadlessShell::emit_to_all(event, payload_json);
    Answer answer;
    {
      std::lock_guard held(mutex_);
      answer = answer_;
    }
    if (answer) answer(event, nlohmann::json::parse(payload_json));
    return sent;
  }
  void answer_with(Answer answer) {
    std::lock_guard held(mutex_);
    answer_ = std::move(answer);
  }

 private:
  std::mutex mutex_;
  Answer answer_;
};

// One tool call's answer, awaited from the test thread.
class PendingCall {
 public:
  PendingCall() : future_(promise_->get_future()) {}
  // `held` stands for what the server's record of a call holds (the state):
  // let go as the answer comes, before the test thread is woken.
  ToolDone done(std::shared_ptr<void> held = nullptr) {
    return [promise = promise_, count = count_, held = std::move(held)](ToolOutcome outcome) mutable {
      held.reset();
      if (++*count > 1) {
        ADD_FAILURE() << "the tool answered twice";
        return;
      }
      promise->set_value(std::move(outcome));
    };
  }
  bool answered() const { return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  // A guard against a wait that never ends, not a measurement: the answer
  // normally comes in milliseconds.
  std::optional<ToolOutcome> wait() {
    if (future_.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return std::nullopt;
    return future_.get();
  }

 private:
  std::shared_ptr<std::promise<ToolOutcome>> promise_ = std::make_shared<std::promise<ToolOutcome>>();
  std::shared_ptr<std::atomic<int>> count_ = std::make_shared<std::atomic<int>>(0);
  std::future<ToolOutcome> future_;
};

// The text of a one-item result, or the error text with a marker.
inline std::string outcome_text(const std::optional<ToolOutcome>& outcome) {
  if (!outcome) return "<never answered>";
  if (!*outcome) return "error: " + outcome->error();
  if (outcome->value().size() != 1) return "<" + std::to_string(outcome->value().size()) + " items>";
  return outcome->value()[0].text.value_or("");
}

class WaitingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = state::AppState::create();
    front_end_ = std::make_shared<AnsweringFrontEnd>(state_);
  }
  // As the application's exit: a wait a test left pending is closed, so its
  // parked sender lets go of the call and of what the call holds.
  void TearDown() override {
    if (state_) state_->close_pending_requests();
  }

  // Calls the row `name` of `table` on this thread, which is the front end's
  // main thread: an event is delivered before the emit returns.
  void start(const ToolTable& table, std::string_view name, nlohmann::json arguments, PendingCall& call,
             Caller caller = {}, std::shared_ptr<void> held_by_call = nullptr) {
    auto row = table.find(std::string(name));
    ASSERT_NE(row, table.end()) << name;
    ASSERT_TRUE(row->second.waiting) << name << " is no waiting tool";
    row->second.waiting(WaitingToolCall{front_end_, std::move(arguments), std::move(caller), &runtime_},
                        call.done(std::move(held_by_call)));
  }

  std::vector<nlohmann::json> events(std::string_view name) const {
    front_end_->run_pending();
    std::vector<nlohmann::json> found;
    for (const auto& emit : front_end_->emits())
      if (emit.event == name) found.push_back(nlohmann::json::parse(emit.payload_json));
    return found;
  }

  // Declared first, so it is stopped after the state has let go of its waits.
  AsyncRuntime runtime_{AsyncRuntime::Threads{.workers = 2, .blocking = 2}};
  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<AnsweringFrontEnd> front_end_;
};

}  // namespace korvane::mcp::testing
