// A consolidation end to end: a project in a temporary folder with one task,
// the real MCP server with the application's own tools, and the stand-in agent
// CLI (tests/tools/fake-claude) as the consolidator, playing the steps a test
// gives it. The state's services carry the consolidation hook and a fast poll.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "agents/monitors/monitor_timings.h"
#include "pipeline/chat_launch/launch_fixture.h"
#include "mcp/wiring/app_mcp_dispatcher.h"
#include "store/memory/memory_metadata.h"
#include "store/memory/memory_service.h"
#include "knowledge/memory_consolidation/consolidation_launch.h"
#include "knowledge/memory_consolidation/consolidation_trigger.h"
#include "agents/pty/session_lookup.h"
#include "support/manual_clock.h"
#include "support/task_project.h"
#include "support/test_services.h"

namespace korvane::memory_consolidation::testing {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

inline const std::string kTask(support::kTaskId);

class ConsolidationTest : public chat_launch::testing::AgentStartTest {
 protected:
  void SetUp() override {
    AgentStartTest::SetUp();
    auto timings = state_->services()->monitor_timings;
    timings.consolidation_poll = 50ms;
    support::set_monitor_timings(*state_, timings);
    support::change_services(
        *state_, [](app_services::Services& services) { services.consolidation_trigger = consolidation_trigger(); });
    write_task("completed", "full");
    support::write_text(folder_ / "task.md", support::task_document("release"));
  }

  void TearDown() override {
    stop_every_session();
    AgentStartTest::TearDown();
  }

  // korvane's MCP server with the application's own tools.
  void start_app_mcp() { start_mcp_server(mcp::app_mcp_dispatcher(app_)); }

  // The consolidator's time limit, counted on `limit_clock_`: it strikes only
  // once the test moves that clock past it.
  void set_limit(std::chrono::milliseconds limit) {
    auto timings = state_->services()->monitor_timings;
    timings.consolidation_limit = limit;
    support::change_services(*state_, [&](app_services::Services& services) {
      services.monitor_timings = timings;
      services.clock.steady = limit_clock_.reader();
    });
  }
  support::ManualClock limit_clock_;

  // The task's state file with this status and workflow tier (none when empty).
  void write_task(const std::string& status, const std::string& tier, const std::string& stage = "release") {
    records::StateJson task;
    task.id = kTask;
    task.status = status;
    task.stage = stage;
    if (!tier.empty()) task.workflow = records::WorkflowClassification{.tier = tier};
    write_state(task);
  }
  records::StateJson task_state() const { return disk_state(); }

  std::optional<std::uint16_t> port() {
    auto known = state_->mcp_port();
    return known ? std::optional<std::uint16_t>(*known) : std::nullopt;
  }
  std::optional<std::string> token() {
    auto known = state_->mcp_token();
    return known ? std::optional<std::string>(*known) : std::nullopt;
  }

  Result<std::string> start_direct() {
    auto started = start_consolidation_session(app_, *state_, root_, kTask, port(), token());
    if (started) keep_session();
    return started;
  }

  // The live consolidator session of the task, kept for the end-of-test scan of its processes.
  std::optional<std::string> live_consolidator() {
    auto manager = state_->pty_manager.lock();
    auto found = pty::live_task_sessions(
        *manager, kTask, [](const pty::PtySession& session) { return session.stage() == kConsolidationStage; });
    if (found.empty()) return std::nullopt;
    if (std::find(spawned_.begin(), spawned_.end(), found.front()) == spawned_.end()) spawned_.push_back(found.front());
    return found.front()->session_id();
  }
  void keep_session() { (void)live_consolidator(); }

  // The payloads of `event` for the task, once `count` of them have come.
  std::vector<json> events_of(const std::string& event, std::size_t count = 1) {
    std::vector<json> found;
    support::eventually([&] {
      found.clear();
      for (auto& payload : emitted(event))
        if (payload.value("taskId", "") == kTask) found.push_back(payload);
      return found.size() >= count;
    });
    return found;
  }

  std::vector<memory::ConsolidationFailure> failures() {
    return memory::load_project_memory_meta(root_).consolidation_failures.value_or(
        std::vector<memory::ConsolidationFailure>{});
  }

  static json tool(const std::string& name, const json& arguments) {
    return {{"toolCall", {{"name", name}, {"arguments", arguments}}}};
  }
  // What the stand-in got back from its calls, in order, once it has made `count` of them.
  std::vector<json> tool_results(std::size_t count) {
    std::vector<json> results;
    support::eventually([&] {
      results.clear();
      if (!recorded()) return false;
      auto parsed = json::parse(support::read_text(record_file()), nullptr, false);
      if (!parsed.is_object()) return false;
      for (const auto& entry : parsed.value("toolResults", json::array())) results.push_back(entry);
      return results.size() >= count;
    });
    return results;
  }
  static std::string text_of(const json& entry) {
    const json& content = entry["result"].value("content", json::array());
    return content.empty() ? std::string() : content[0].value("text", "");
  }
  static bool answered_without_error(const json& entry) {
    return entry.contains("result") && !entry["result"].contains("error") && !entry["result"].value("isError", false);
  }

  void stop_every_session() {
    std::vector<std::string> ids;
    {
      auto manager = state_->pty_manager.lock();
      for (const auto& [id, session] : manager->sessions()) ids.push_back(id);
    }
    for (const auto& id : ids) {
      auto found = state_->pty_manager.lock()->get_session(id);
      if (found && (*found)->launch().child_pid &&
          std::find(spawned_.begin(), spawned_.end(), *found) == spawned_.end())
        spawned_.push_back(*found);
      pty::kill_session_by_id(*state_->pty_manager.lock(), id);
    }
  }
};

}  // namespace korvane::memory_consolidation::testing
