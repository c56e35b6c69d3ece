// A project with the application over it, the stand-in agent CLI on PATH
// playing the backlog groomer from a role script, the grooming queue installed
// behind the backlog's entry points, and the application's own MCP tools on
// loopback when a test serves them. The monitor timings are scaled down and
// put back after each test; grooming's log lines are captured.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/monitors/monitor_timings.h"
#include "agents/monitors/session_watch.h"
#include "pipeline/backlog/backlog_grooming.h"
#include "pipeline/backlog/backlog_store.h"
#include "pipeline/backlog_grooming/grooming_launch.h"
#include "pipeline/backlog_grooming/grooming_notices.h"
#include "pipeline/backlog_grooming/grooming_queue.h"
#include "pipeline/chat_launch/launch_fixture.h"
#include "commands/table/command_table.h"
#include "base/logging/log_capture.h"
#include "mcp/wiring/app_mcp_dispatcher.h"
#include "support/command_call.h"
#include "support/session_processes.h"
#include "support/text_files.h"
#include "support/test_services.h"

namespace korvane::backlog_grooming::testing {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

// Every log line of this program, from all threads (monitors log on their own).
inline logging::LogCapture& process_log() {
  static const std::shared_ptr<logging::LogCapture> capture = [] {
    auto [pipeline, made] = logging::LogCapture::pipeline();
    EXPECT_TRUE(logging::install_pipeline(pipeline)) << "another pipeline was installed first";
    return made;
  }();
  return *capture;
}

class GroomingTest : public chat_launch::testing::AgentStartTest {
 protected:
  void SetUp() override {
    AgentStartTest::SetUp();
    process_log().clear();
    support::change_services(*state_, [](app_services::Services& services) {
      auto& timings = services.monitor_timings;
      timings.grooming_poll = 20ms;
      timings.grooming_polls = 100000;  // never given up on unless a test says so
      timings.grooming_slow_poll = 40ms;
      timings.grooming_resume_delay = 10ms;
      services.grooming = grooming_hooks();
    });
    fs::create_directories(root_ / "role-scripts");
    env("FAKE_CLAUDE_ROLE_SCRIPTS", (root_ / "role-scripts").string());
  }
  void TearDown() override {
    reopen_grooming_after_exit();
    end_all_groomers();
    AgentStartTest::TearDown();
  }

  // The groomer launches play these runs in launch order, the last one again after.
  void groomer_runs(const json& runs) {
    support::write_text(root_ / "role-scripts" / "backlog-groomer.json", json{{"runs", runs}}.dump());
  }
  void serve_real_tools() { start_mcp_server(mcp::app_mcp_dispatcher(app_)); }
  void scale_give_up(std::uint32_t polls) {
    support::change_services(
        *state_, [polls](app_services::Services& services) { services.monitor_timings.grooming_polls = polls; });
  }

  support::CommandAnswer call(const std::string& name, const json& args = json::object()) {
    return support::call_command(commands::dispatch_any_command, app_, name, args.dump());
  }
  // A new item through the command; its id.
  std::string create(const std::string& raw_text) {
    auto answer = call("create_backlog_item", {{"rawText", raw_text}});
    EXPECT_TRUE(answer.ok) << answer.json;
    return answer.ok ? answer.value()["id"].get<std::string>() : std::string();
  }

  fs::path backlog() const { return root_ / ".korvane" / "backlog"; }
  backlog::BacklogItem item(const std::string& id) const {
    auto loaded = backlog::load_backlog_item(backlog(), id);
    EXPECT_TRUE(loaded) << loaded.error();
    return loaded ? *loaded : backlog::BacklogItem{};
  }
  void put_item(const backlog::BacklogItem& made) {
    fs::create_directories(backlog());
    support::write_text(backlog() / (made.id + ".md"), backlog::render_backlog_item(made));
  }
  static backlog::BacklogItem item_of(const std::string& id, const std::string& status,
                                      const std::string& created_at = "2026-01-01T00:00:00Z") {
    backlog::BacklogItem made;
    made.id = id;
    made.raw_text = "Idea " + id;
    made.title = "Idea " + id;
    made.type = "task";
    made.grooming_status = status;
    made.created_at = created_at;
    return made;
  }
  bool settles_as(const std::string& id, const std::string& status) {
    return support::eventually([&] {
      auto loaded = backlog::load_backlog_item(backlog(), id);
      return loaded && loaded->grooming_status == status;
    });
  }
  static std::vector<std::string> event_types(const backlog::BacklogItem& made) {
    std::vector<std::string> types;
    for (const auto& event : made.events) types.push_back(event.type);
    return types;
  }

  // The queue as it stands.
  backlog::GroomingQueue queue() { return *state_->grooming_queue.lock(); }
  std::vector<std::string> queued() {
    auto ids = queue().queued_ids;
    return {ids.begin(), ids.end()};
  }
  std::uint64_t running() { return queue().running_count; }

  // Item id -> session id of every live groomer session, each kept for the
  // end-of-test check that nothing of it is left.
  std::map<std::string, std::string> live_groomers() {
    std::map<std::string, std::string> found;
    std::vector<std::string> ids;
    {
      auto manager = state_->pty_manager.lock();
      for (const auto& [id, session] : manager->sessions()) {
        if (session->stage() != kGroomerRole || session->state() != pty::SessionState::live) continue;
        found[session->task_id().substr(std::string("backlog-groomer-").size())] = id;
        ids.push_back(id);
      }
    }
    for (const auto& id : ids)
      if (!kept_.contains(id)) kept_.insert(id), registered(id);
    return found;
  }
  bool groomers_become(std::size_t count) {
    return support::eventually([&] { return live_groomers().size() == count; });
  }
  // Ends the agent grooming `item_id`, as a builder's stop or a crash would.
  void end_groomer(const std::string& item_id) {
    const auto live = live_groomers();
    ASSERT_TRUE(live.contains(item_id)) << item_id;
    const std::string session_id = live.at(item_id);
    ASSERT_TRUE(agent_monitors::reap_session(*state_, session_id, "test"));
    ASSERT_TRUE(support::eventually([&] { return !in_manager(session_id); }));
  }
  // Nothing queued is launched any more, every groomer is ended and its monitor has let go.
  void end_all_groomers() {
    state_->grooming_queue.lock()->queued_ids.clear();
    support::eventually([&] {
      for (const auto& [item_id, session_id] : live_groomers())
        agent_monitors::reap_session(*state_, session_id, "test");
      return live_groomers().empty();
    });
    support::eventually([&] { return running() == 0; });
  }

  // Grooming's lines so far, each ending with a line break.
  static std::string grooming_log() {
    std::string lines;
    for (const auto& event : process_log().events())
      if (event.target == kGroomingLogTarget) lines += event.message + "\n";
    return lines;
  }
  static std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
  }

  // Steps of the stand-in.
  static json tool(const std::string& name, const json& arguments = json::object()) {
    return {{"toolCall", {{"name", name}, {"arguments", arguments}}}};
  }
  static json wait_forever() { return {{"waitForever", true}}; }
  static json exit_with(int code) { return {{"exit", code}}; }

  std::set<std::string> kept_;
};

}  // namespace korvane::backlog_grooming::testing
