// The memory view's commands as the front end calls them, through the whole
// command table: the reads' limit, detection's reply form, the action's
// spellings, and a resolution with its event.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commands/table/command_table.h"
#include "store/memory/memory_entries.h"
#include "store/memory/memory_entries_cache.h"
#include "store/memory/memory_lock.h"
#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/command_call.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Calls go through the full command table, not one area's dispatcher, so a command missing from
// the table fails here as well.
class MemoryEditCommands : public ::testing::Test {
 protected:
  support::TempFolder temp_;
  fs::path root_ = temp_.path();
  fs::path memory_ = root_ / ".korvane" / "memory";
  std::shared_ptr<state::AppState> state_ = state::AppState::create();
  std::shared_ptr<platform::HeadlessShell> shell_ = std::make_shared<platform::HeadlessShell>(state_);

  void SetUp() override { ASSERT_TRUE(state_->set_repo_path(root_)); }
  support::CommandAnswer call(const std::string& name, const json& args = json::object()) {
    auto answer = support::call_command(dispatch_any_command, shell_, name, args.dump());
    EXPECT_TRUE(answer.handled) << name;
    return answer;
  }
  // Saves one decision, which appears in decisions.md. The save is given the held lock, and it
  // uses the cache belonging to state_, the same state the commands run on.
  void seed_entries() {
    records::MemoryEntry entry;
    entry.id = "01A";
    entry.category = "decision";
    entry.summary = "Use Ninja";
    entry.content = "Builds are quick.";
    entry.source_task_id = "task-1";
    entry.created_at = entry.updated_at = "2026-01-02T03:04:05Z";
    auto held = memory::lock_memory(root_);
    ASSERT_TRUE(held.has_value());
    ASSERT_TRUE(memory::save_memory_entries(memory::memory_entries_cache(*state_), root_, {entry}, *held).has_value());
  }
};

TEST_F(MemoryEditCommands, RecentReadsDefaultTo20AndNeverMoreThan100) {
  EXPECT_EQ(call("get_recent_memory_reads").json, "[]");
  std::string log;
  // 150 lines are more than the cap of 100, so both the default and the cap cut something off.
  // Times rise with the number: entry 149 gets minute 2 and second 29, the newest. A stamp takes
  // 21 bytes with its terminator, so 32 are enough.
  for (int at = 0; at < 150; ++at) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2026-01-01T00:%02d:%02dZ", at / 60, at % 60);
    log += R"({"entryId":"e)" + std::to_string(at) + R"(","taskId":"t","stage":"s","timestamp":")" + stamp + "\"}\n";
  }
  support::write_text(memory_ / "usage.log.jsonl", log);

  const auto defaulted = call("get_recent_memory_reads");
  ASSERT_EQ(defaulted.value().size(), 20u);
  // The log lines' keys in their order, newest first.
  EXPECT_TRUE(defaulted.json.starts_with(
      R"([{"entryId":"e149","taskId":"t","stage":"s","timestamp":"2026-01-01T00:02:29Z"},{"entryId":"e148",)"))
      << defaulted.json;
  // A limit that is too high is lowered without an error. Zero is taken literally and gives
  // nothing, null counts as not given and yields 20, and a negative number is refused.
  EXPECT_EQ(call("get_recent_memory_reads", {{"limit", 500}}).value().size(), 100u);
  EXPECT_EQ(call("get_recent_memory_reads", {{"limit", 0}}).json, "[]");
  EXPECT_EQ(call("get_recent_memory_reads", {{"limit", nullptr}}).value().size(), 20u);
  EXPECT_FALSE(call("get_recent_memory_reads", {{"limit", -1}}).ok);

  // The log is still on disk, but without an open repository the command refuses instead of
  // returning an empty list.
  ASSERT_TRUE(state_->clear_repo_path());
  auto closed = call("get_recent_memory_reads");
  EXPECT_FALSE(closed.ok);
  EXPECT_EQ(closed.value(), "No repository path set. Open a repository first.");
}

TEST_F(MemoryEditCommands, AHandEditIsDetectedAndOverwrittenThroughTheTable) {
  seed_entries();
  // Files written by a save count as known, so only a change made after it is reported.
  EXPECT_EQ(call("detect_external_edits").json, "[]");
  support::write_text(memory_ / "decisions.md", "# changed by hand\n");

  auto detected = call("detect_external_edits");
  ASSERT_TRUE(detected.ok) << detected.json;
  const json edits = detected.value();
  ASSERT_EQ(edits.size(), 1u);
  // Checked on the raw text, because parsing into json sorts the keys and would hide their order.
  EXPECT_TRUE(detected.json.starts_with(R"([{"file":"decisions.md","detectedAt":")")) << detected.json;
  EXPECT_NE(detected.json.find(R"(","lastKnownHash":")"), std::string::npos);
  EXPECT_TRUE(detected.json.ends_with("\"}]"));
  EXPECT_EQ(edits[0]["currentHash"].get<std::string>().size(), 64u);

  // The action is sent here as an object with one key and a null value; a plain string such as
  // "reload" is accepted as well.
  auto resolved = call("resolve_external_edit", {{"file", "decisions.md"}, {"action", {{"overwrite", nullptr}}}});
  ASSERT_TRUE(resolved.ok) << resolved.json;
  EXPECT_EQ(resolved.json, "null");
  // Overwriting writes the file anew from the stored entries, so the seeded summary is back and
  // the hand-written line no longer counts as an edit.
  EXPECT_NE(support::read_text(memory_ / "decisions.md").find("Use Ninja"), std::string::npos);
  const auto emits = shell_->emits();
  ASSERT_FALSE(emits.empty());
  // Only the last event is looked at, so others may come before it.
  EXPECT_EQ(emits.back().event, "memory:entries-changed");
  EXPECT_EQ(call("detect_external_edits").json, "[]");
}

TEST_F(MemoryEditCommands, OnlyTheTwoActionWordsAreAccepted) {
  seed_entries();
  const std::string prefix = "invalid args `action` for command `resolve_external_edit`: ";
  struct Case {
    json action;
    std::string reason;
  };
  // The words must match in case, and an empty string is reported as an unknown word. A number and
  // null fail earlier, by their type, with a different message.
  const Case cases[] = {
      {"Reload", "unknown variant `Reload`, expected `reload` or `overwrite`"},
      {"OVERWRITE", "unknown variant `OVERWRITE`, expected `reload` or `overwrite`"},
      {"", "unknown variant ``, expected `reload` or `overwrite`"},
      {7, "invalid type: integer `7`, expected string or map"},
      {nullptr, "invalid type: null, expected string or map"},
  };
  for (const auto& c : cases) {
    auto answer = call("resolve_external_edit", {{"file", "decisions.md"}, {"action", c.action}});
    EXPECT_FALSE(answer.ok) << c.action;
    EXPECT_EQ(answer.value(), prefix + c.reason) << c.action;
  }
  // The object form needs exactly one key, and its value must be null: a value of 1, no key and
  // two keys are all refused. Only the start of the message is pinned here.
  for (const json& bad : {json{{"reload", 1}}, json::object(), json{{"reload", nullptr}, {"overwrite", nullptr}}}) {
    auto answer = call("resolve_external_edit", {{"file", "decisions.md"}, {"action", bad}});
    EXPECT_FALSE(answer.ok) << bad;
    EXPECT_TRUE(answer.value().get<std::string>().starts_with(prefix)) << answer.json;
  }
  // The action is valid this time, so the arguments parse and the refusal comes from the file
  // name, without the "invalid args" prefix.
  auto unknown = call("resolve_external_edit", {{"file", "notes.md"}, {"action", "reload"}});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value(), "Unknown memory filename: notes.md");
  // Nobody changed the file, and resolving it is still accepted.
  EXPECT_TRUE(call("resolve_external_edit", {{"file", "decisions.md"}, {"action", "reload"}}).ok);
}

}  // namespace
}  // namespace korvane::commands
