// list_context_readings over the state the gauge fills: empty, one member per
// session with its newest reading, and the refusal of a poisoned map.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "agents/sessions/context_gauge.h"
#include "agents/sessions/context_session.h"
#include "commands/context_readings/context_readings_commands.h"
#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/command_call.h"
#include "support/temp_folder.h"

namespace korvane::commands {
namespace {

namespace fs = std::filesystem;

// The fixture sends usage reports in through files and reads them back through the command
// dispatcher, so a test sees the same JSON answer a caller gets. Both paths share one AppState
// through the shell. GoogleTest builds a new fixture object for each test.
class ListContextReadings : public ::testing::Test {
 protected:
  support::TempFolder temp_;
  // Must stay declared before shell_, whose initialiser reads it: members are built in declaration
  // order.
  std::shared_ptr<state::AppState> state_ = state::AppState::create();
  std::shared_ptr<platform::HeadlessShell> shell_ = std::make_shared<platform::HeadlessShell>(state_);

  void report(const std::string& id, int percent) {
    const fs::path file = temp_.path() / (id + ".json");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the ingest below reads the file. A second report for the same id truncates the first one's
    // file.
    std::ofstream(file) << R"({"session_id":")" << id << R"(","timestamp":"T","context_window":{"used_percentage":)"
                        << percent << "}}";
    ASSERT_EQ(agent_sessions::ingest_context_reading(*state_, shell_, file), context_gauge::IngestOutcome::stored);
  }
  support::CommandAnswer list() {
    return support::call_command(dispatch_context_readings_command, shell_, "list_context_readings");
  }
};

TEST_F(ListContextReadings, OneMemberPerSessionWithItsNewestReading) {
  auto empty = list();
  ASSERT_TRUE(empty.handled && empty.ok);
  EXPECT_EQ(empty.json, "{}");

  agent_sessions::register_context_session(*state_, "a", "stage", "task-1", "design", "");
  agent_sessions::register_context_session(*state_, "b", "chat", "chat-9", "chat", "");
  report("a", 10);
  report("a", 30);
  report("b", 5);
  auto all = list();
  ASSERT_TRUE(all.ok) << all.json;
  const auto value = all.value();
  ASSERT_EQ(value.size(), 2u);
  // Two reports came in for "a", 10 and then 30, and only the later value is left.
  EXPECT_EQ(value["a"]["usedPercent"], 30.0);
  EXPECT_EQ(value["a"]["claudeSessionUuid"], "a");
  EXPECT_EQ(value["b"]["ownerId"], "chat-9");
  EXPECT_EQ(value["b"].size(), 10u);
}

TEST_F(ListContextReadings, APoisonedMapIsRefused) {
  try {
    // The guard lives inside the try block, so the exception unwinds through it while the lock is
    // held. That is what poisons the map; a throw after its release would not.
    auto held = state_->context_readings.lock();
    throw std::runtime_error("a holder fails");
  } catch (const std::runtime_error&) {}
  auto refused = list();
  ASSERT_TRUE(refused.handled);
  // Handled but not ok: the command name was recognised, and the failure comes back as an answer,
  // not as an exception in the test.
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value(), "context_readings mutex poisoned: poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace korvane::commands
