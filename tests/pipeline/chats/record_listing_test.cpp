// Listing reads only finished record files: temporary files of unfinished
// writes, other extensions and damaged records are passed over, the last with
// one line on the error output, and no folder is no record.
#include <gtest/gtest.h>

#include <string>

#include "chat_fixture.h"
#include "pipeline/chats/chat_store.h"

namespace korvane::chats::testing {
namespace {

// Both list commands run before any write, so an absent folder has to give an empty array instead
// of an error, and reading must not create .korvane as a side effect.
TEST_F(ChatRecordsTest, NoChatsFolderListsNothingAndCreatesNothing) {
  EXPECT_EQ(answer("list_chats"), json::array());
  EXPECT_EQ(answer("list_builds"), json::array());
  EXPECT_FALSE(fs::exists(root() / ".korvane"));
}

TEST_F(ChatRecordsTest, OnlyFinishedRecordFilesAreListed) {
  answer("create_chat", {{"record", chat_value("c1", "Kept")}});
  // The decoys are exact copies of this valid record, so only their file names can keep them out
  // of the list. broken.json is the reverse case: an accepted name holding JSON that is cut off.
  const std::string record = support::read_text(chats() / "c1.json");
  support::write_text(chats() / "notes.txt", record);
  support::write_text(chats() / "UPPER.JSON", record);
  support::write_text(chats() / "c2.json.tmp", record);
  support::write_text(chats() / ".c3.json.0123456789abcdef.tmp", record);
  support::write_text(chats() / "broken.json", "{\"chatId\":");

  ::testing::internal::CaptureStderr();
  // The capture surrounds the listing alone, so anything printed while the chat was created is not
  // counted.
  const json listed = answer("list_chats");
  const std::string errors = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(listed.size(), 1u) << listed;
  EXPECT_EQ(listed[0]["title"], "Kept");
  // Only the prefix with the path is fixed; the reason after the colon may vary. The single
  // newline checked next also shows that the wrongly named files are passed over without a
  // message.
  EXPECT_TRUE(errors.starts_with("[chats] skipping " + (chats() / "broken.json").string() + ": ")) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

TEST_F(ChatRecordsTest, AWriteLeavesOnlyTheRecordFileBehind) {
  answer("create_chat", {{"record", chat_value("c1", "x")}});
  for (int i = 0; i < 5; ++i)
    answer("update_chat_title", {{"chatId", "c1"}, {"title", std::to_string(i)}, {"userRenamed", false}});
  // One create and five title updates all go to the same record, so a leftover from any of the six
  // writes would show up here or in the locks folder.
  EXPECT_EQ(entries(chats()), std::vector<std::string>{"c1.json"});
  EXPECT_EQ(entries(home_.path() / ".korvane" / "locks"), std::vector<std::string>{});
}

// The agent's title names an existing chat until the builder renames it by hand.
TEST_F(ChatRecordsTest, TheAgentsTitleNamesAKnownChatAndYieldsToAManualRename) {
  EXPECT_EQ(apply_agent_chat_title(*state_, root(), "c1", "From the agent").error(), "chat_id not found: c1");
  EXPECT_FALSE(fs::exists(chats()));

  answer("create_chat", {{"record", chat_value("c1", "x")}});
  auto stored_title = apply_agent_chat_title(*state_, root(), "c1", "From the agent");
  ASSERT_TRUE(stored_title) << stored_title.error();
  EXPECT_TRUE(*stored_title);
  EXPECT_EQ(stored(chats() / "c1.json")["title"], "From the agent");

  answer("update_chat_title", {{"chatId", "c1"}, {"title", "Builder's"}, {"userRenamed", true}});
  const std::string before = support::read_text(chats() / "c1.json");
  stored_title = apply_agent_chat_title(*state_, root(), "c1", "Agent again");
  ASSERT_TRUE(stored_title) << stored_title.error();
  // A title that yields is a successful result holding false, unlike an unknown chat, which is an
  // error. The unchanged text shows that the manual title stayed on disk.
  EXPECT_FALSE(*stored_title);
  EXPECT_EQ(support::read_text(chats() / "c1.json"), before);

  EXPECT_EQ(append_agent_chat_insight(*state_, root(), "nobody", {}).error(), "chat_id not found: nobody");
  EXPECT_FALSE(fs::exists(chats() / "nobody.json"));
}

}  // namespace
}  // namespace korvane::chats::testing
