// Writers of one chat record never lose each other's insight: threads of this
// process (front-end command and agent side) and a second korvane process all
// append to one file while a reader checks that every read parses.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "chat_fixture.h"
#include "pipeline/chats/chat_store.h"
#include "platform/process.h"
#include "support/build_paths.h"

namespace korvane::chats::testing {
namespace {

constexpr int kEach = 60;

ChatInsight insight_of(const std::string& id) {
  return {.id = id, .kind = "finding", .title = id, .summary = "s", .recorded_at = "2026-02-01T00:00:00Z"};
}

TEST_F(ChatRecordsTest, ThreadsAndAnotherProcessAppendingToOneChatLoseNothing) {
  answer("create_chat", {{"record", chat_value("shared", "x")}});
  const fs::path start = root() / "start";
  std::optional<Result<platform::ProcessResult>> other;
  std::thread process([&] {
    other = platform::run_process({.program = support::build_bin_dir() + "/chat_record_writer",
                                   .args = {root().string(), "shared", std::to_string(kEach), "proc", start.string()},
                                   .env_set = {{"HOME", home_.path().string()}},
                                   .time_limit = std::chrono::milliseconds(120000)});
  });
  std::thread agent([&] {
    for (int i = 0; i < kEach; ++i) {
      auto added = append_agent_chat_insight(*state_, root(), "shared", insight_of("agent-" + std::to_string(i)));
      EXPECT_TRUE(added) << added.error();
    }
  });
  std::atomic<bool> done{false};
  int unreadable = 0, reads = 0;
  std::thread reader([&] {
    while (!done) {
      ++reads;
      if (!read_chat_record(chats() / "shared.json")) ++unreadable;
    }
  });
  support::write_text(start, "go");
  for (int i = 0; i < kEach; ++i) {
    auto reply =
        call("append_chat_insight", {{"chatId", "shared"}, {"insight", insight_value("front-" + std::to_string(i))}});
    EXPECT_TRUE(reply.ok) << reply.json;
    // The title changes too, so a lost insight cannot hide behind an unchanged file.
    call("update_chat_title", {{"chatId", "shared"}, {"title", std::to_string(i)}, {"userRenamed", false}});
  }
  agent.join();
  process.join();
  done = true;
  reader.join();

  ASSERT_TRUE(other && other->has_value());
  EXPECT_TRUE((*other)->success()) << (*other)->err;
  EXPECT_EQ(unreadable, 0) << "of " << reads << " reads";
  auto record = read_chat_record(chats() / "shared.json");
  ASSERT_TRUE(record) << record.error();
  std::set<std::string> ids;
  for (const auto& insight : record->insights) ids.insert(insight.id);
  EXPECT_EQ(ids.size(), 3u * kEach);
  EXPECT_EQ(record->insights.size(), 3u * kEach);
  EXPECT_EQ(record->title, std::to_string(kEach - 1));
  EXPECT_EQ(entries(chats()), std::vector<std::string>{"shared.json"});
}

}  // namespace
}  // namespace korvane::chats::testing
